// Id generators: a registration's table, procedures and base row; an existing table of
// another layout; the system objects' ids starting above 32 bits; clearing, setting and
// resetting a type.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssGenerators = Scripted;

// A registration of another database and owner than the administrative ones (gisdb.vyr):
// its generator lives beside its table.
DB_REGINFO registration() {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"landdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  return r;
}

constexpr const char* kTable =
    "CREATE TABLE [landdb].[gis].[i12] ( id_type INTEGER NOT NULL, base_id BIGINT NOT NULL, num_ids INTEGER NOT NULL, "
    "last_id BIGINT, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))";

std::string procedure_start(const char* verb, const char* name, const char* base_type) {
  std::string get = std::string(verb) + " PROCEDURE [gis].[i12_get_ids] @id_type INTEGER, @num_requested_ids INTEGER, "
                    "@base_id " + base_type + " OUTPUT, @num_obtained_ids INTEGER OUTPUT AS ";
  std::string ret = std::string(verb) + " PROCEDURE [gis].[i12_return_ids] @id_type INTEGER, @base_id " + base_type +
                    ", @num_ids INTEGER AS ";
  return std::string(name) == "get" ? get : ret;
}

// The scripted driver takes a statement by its whole text: the procedures' texts are the
// resource files', checked on their own; here their start says which form is sent.
void expect_procedures(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst, const char* verb, bool bigint) {
  for (bool get : {true, false}) {
    std::u16string text = mss::db_sql_object_text(
        inst, get ? "i_get_ids" : "i_return_ids",
        {{"verb", vyr::core::widen(verb)},
         {"procedure", get ? u"[gis].[i12_get_ids]" : u"[gis].[i12_return_ids]"},
         {"table", u"[landdb].[gis].[i12]"},
         {"base_type", bigint ? u"BIGINT" : u"INTEGER"}});
    const std::string narrow = vyr::core::narrow(text);
    EXPECT_EQ(narrow.rfind(procedure_start(verb, get ? "get" : "return", bigint ? "BIGINT" : "INTEGER"), 0), 0u)
        << narrow;
    odbc.expect(narrow.c_str());
  }
}

TEST_F(MssGenerators, ARegistrationsGeneratorStartsAbove32Bits) {
  open_ready();
  const DB_REGINFO reg = registration();
  odbc_.expect(kTable);
  expect_procedures(odbc_, inst_, "CREATE", true);
  // the start id goes out whole, not cut to 32 bits
  odbc_.expect(
      "INSERT INTO landdb.gis.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 3000000001, -1, 3000000001)");
  EXPECT_EQ(mss::db_generator_init(inst_, 2, &reg, nullptr, true, 3000000001LL), 0);
}

TEST_F(MssGenerators, NamesOfTheRegistrationsObjects) {
  open_ready();
  mss::IdGeneratorNames n;
  ASSERT_EQ(mss::db_generator_names(inst_, u"landdb", u"gis", 12, &n), 0);
  EXPECT_EQ(n.table, u"landdb.gis.i12");
  EXPECT_EQ(n.get_ids, u"landdb.gis.i12_get_ids");
  EXPECT_EQ(n.return_ids, u"landdb.gis.i12_return_ids");
  EXPECT_EQ(n.table_ddl, u"[landdb].[gis].[i12]");
  EXPECT_EQ(n.get_ids_ddl, u"[gis].[i12_get_ids]");
  EXPECT_EQ(n.return_ids_ddl, u"[gis].[i12_return_ids]");
  ASSERT_EQ(mss::db_generator_names(inst_, nullptr, u"gis", 12, &n), 0);
  EXPECT_EQ(n.get_ids, u"gis.i12_get_ids");
  EXPECT_EQ(n.table_ddl, u"[gis].[i12]");
  // a part that is no plain name never reaches a statement
  struct Case {
    const char16_t *database, *owner;
  } refused[] = {{u"landdb", u""}, {u"landdb", nullptr}, {u"landdb", u"gis.x"}, {u"landdb", u"gis]; DROP TABLE x--"},
                 {u"land db", u"gis"}, {u"a.b", u"gis"}};
  for (const Case& c : refused)
    EXPECT_EQ(mss::db_generator_names(inst_, c.database, c.owner, 12, &n), QO_INVALID_NAME)
        << vyr::core::narrow(c.owner ? c.owner : u"(null)");
  DB_REGINFO bad = registration();
  vyr::core::wcopy(bad.owner, DB_REGINFO_NAME_LEN, u"gis;x");
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(mss::db_generator_init(inst_, 2, &bad, nullptr, true, 1), QO_INVALID_NAME);
  EXPECT_EQ(mss::db_generator_clear_ids(inst_, 2, &bad), QO_INVALID_NAME);
  EXPECT_EQ(mss::db_generator_set_base(inst_, 2, bad.database_name, bad.owner, 12, 5), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

TEST_F(MssGenerators, StorageTextAndExistingTables) {
  open_ready();
  const DB_REGINFO reg = registration();
  // the I_STORAGE text follows the table; an existing generator table is used
  odbc_.expect(
      "CREATE TABLE [landdb].[gis].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT NULL, "
      "last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id)) ON [IDS]");
  odbc_.fail("42S01", 2714, "There is already an object named 'i12' in the database.");
  odbc_.expect("SELECT id_type, base_id, num_ids, last_id from landdb.gis.i12");
  expect_procedures(odbc_, inst_, "CREATE", false);
  odbc_.fail("42S01", 2729, "Procedure 'i12_get_ids' group number 1 already exists in the database.");
  odbc_.expect("INSERT INTO landdb.gis.i12 (id_type, base_id, num_ids, last_id) VALUES       (1001, 1, -1, 1)");
  EXPECT_EQ(mss::db_generator_init(inst_, 1001, &reg, u"ON [IDS]", false, 1), 0);
  // a table of that name with other columns: -38, and the error of the CREATE is kept
  odbc_.expect(kTable);
  odbc_.fail("42S01", 2714, "There is already an object named 'i12' in the database.");
  odbc_.expect("SELECT id_type, base_id, num_ids, last_id from landdb.gis.i12");
  odbc_.fail("42S22", 207, "Invalid column name 'num_ids'.");
  EXPECT_EQ(mss::db_generator_init(inst_, 1, &reg, nullptr, true, 1), QO_COLUMN_NOEXIST);
  EXPECT_NE(msstest::N(inst_->common.xerr.message).find("already an object named 'i12'"), std::string::npos);
  // no generator for other types
  for (int32_t type : {0, 13, 999, 1000})
    EXPECT_EQ(mss::db_generator_init(inst_, type, &reg, nullptr, true, 1), QO_FAILURE) << type;
}

TEST_F(MssGenerators, SystemObjectIdsStartAbove32Bits) {
  open_ready();
  odbc_.expect("select 1 from gisdb.vyr.VYR_object_ids where id_type = 8");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_object_ids'.");
  odbc_.expect(
      "CREATE TABLE gisdb.vyr.VYR_object_ids ( id_type INTEGER NOT NULL, base_id BIGINT NOT NULL, object_type VARCHAR "
      "(30) NOT NULL, CONSTRAINT object_ids_pk PRIMARY KEY (id_type))");
  odbc_.expect("INSERT INTO gisdb.vyr.VYR_object_ids (id_type, base_id,  object_type) VALUES (8, 2147483648, 'STATES')");
  // a fresh instance: the procedure that hands the ids out is made with its table
  odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
  odbc_.binds({"8", "0", "<out>"});
  odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.VYR_get_primary_oid'.");
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst_, "VYR_get_primary_oid", {{"verb", u"CREATE"}}))
                   .c_str());
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_get_primary_oid TO PUBLIC");
  EXPECT_EQ(mss::db_generator_init(inst_, 8, nullptr, nullptr, true, 2147483648LL), 0);
  // a row already there stays as it is
  odbc_.expect("select 1 from gisdb.vyr.VYR_object_ids where id_type = 12");
  odbc_.row({"1"});
  EXPECT_EQ(mss::db_generator_init_object_ids(inst_, 12, 5), 0);
}

TEST_F(MssGenerators, ObjectTypesOfTheSystemIds) {
  const char* expected[] = {"LAYERS",   "REGISTERED TABLES", "RASTER COLUMNS", "STATES",
                            "VERSIONS", "METADATA",          "LOCATORS",       "CONNECTIONS"};
  for (int32_t type = 5; type <= 12; ++type) EXPECT_STREQ(mss::db_generator_object_type(type), expected[type - 5]);
  EXPECT_EQ(mss::db_generator_object_type(4), nullptr);
  EXPECT_EQ(mss::db_generator_object_type(13), nullptr);
}

TEST_F(MssGenerators, ClearingTheLastTypeDropsTheGenerator) {
  open_ready();
  const DB_REGINFO reg = registration();
  // another type is left: the table stays
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 2");
  odbc_.expect("SELECT COUNT(*) FROM landdb.gis.i12");
  odbc_.row({"1"});
  EXPECT_EQ(mss::db_generator_clear_ids(inst_, 2, &reg), 0);
  // the last type: table and both procedures go
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 1");
  odbc_.expect("SELECT COUNT(*) FROM landdb.gis.i12");
  odbc_.row({"0"});
  odbc_.expect("DROP TABLE [landdb].[gis].[i12]");
  odbc_.expect("DROP PROCEDURE [gis].[i12_get_ids]");
  odbc_.expect("DROP PROCEDURE [gis].[i12_return_ids]");
  EXPECT_EQ(mss::db_generator_clear_ids(inst_, 1, &reg), 0);
  // already gone
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 1");
  odbc_.fail("42S02", 208, "Invalid object name 'landdb.gis.i12'.");
  EXPECT_EQ(mss::db_generator_clear_ids(inst_, 1, &reg), 0);
}

TEST_F(MssGenerators, SettingAndResettingTheBase) {
  open_ready();
  odbc_.expect("DELETE FROM landdb.gis.i12 WITH (TABLOCKX, HOLDLOCK) WHERE id_type = 1     AND num_ids != -1");
  odbc_.expect("UPDATE landdb.gis.i12 SET base_id = 4294967296 WHERE id_type = 1");
  const int commits = odbc_.counts().commits;
  EXPECT_EQ(mss::db_generator_set_base(inst_, 1, u"landdb", u"gis", 12, 4294967296LL), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 3 AND num_ids <> -1");
  odbc_.expect("UPDATE landdb.gis.i12 SET base_id = 500, last_id = 500 WHERE id_type = 3");
  EXPECT_EQ(mss::db_generator_reset(inst_, 3, u"landdb", u"gis", 12, 500), 0);
  // A registration that never took ids has no generator yet: there is nothing to reset
  // (the generator made at the first request starts after the table's highest id), so a
  // truncated table does not report its truncate as failed.
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 2 AND num_ids <> -1");
  odbc_.fail("42S02", 208, "Invalid object name 'landdb.gis.i12'.");
  EXPECT_EQ(mss::db_generator_reset(inst_, 2, u"landdb", u"gis", 12, 1), 0);
  // Another failure stays one.
  odbc_.expect("DELETE FROM landdb.gis.i12 WHERE id_type = 2 AND num_ids <> -1");
  odbc_.fail("42000", 229, "The DELETE permission was denied on the object 'i12'.");
  EXPECT_EQ(mss::db_generator_reset(inst_, 2, u"landdb", u"gis", 12, 1), QO_NO_PERMISSIONS);
}

}  // namespace

namespace {

using MssGeneratorCalls = msstest::Scripted;

// Ids taken through each procedure form, 64-bit where the base is; a type without its
// base row, or a procedure that is not there, is a missing generator.
TEST_F(MssGeneratorCalls, IdsTakenAndGivenBack) {
  open_ready();
  const char* registration = "{call gisdb.vyr.i12_get_ids (?,?,?,?)}";
  odbc_.expect(registration);
  odbc_.binds({"2", "400", "<out>", "<out>"});
  odbc_.output(3, "5000000001");
  odbc_.output(4, "400");
  int64_t base = 0;
  int32_t obtained = 0;
  ASSERT_EQ(mss::db_generator_get_ids(inst_, 2, u"gisdb.vyr.i12_get_ids", 400, &base, &obtained), 0);
  EXPECT_EQ(base, 5000000001LL);
  EXPECT_EQ(obtained, 400);
  EXPECT_NE(odbc_.params_log().find("1=2;2=400;"), std::string::npos) << odbc_.params_log();

  const char* objects = "{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }";
  odbc_.expect(objects);
  odbc_.binds({"8", "1", "<out>"});
  odbc_.output(3, "3000000000");
  ASSERT_EQ(mss::db_generator_get_ids(inst_, 8, u"gisdb.vyr.VYR_get_primary_oid", 1, &base, nullptr), 0);
  EXPECT_EQ(base, 3000000000LL);

  struct Case {
    const char* name;
    const char* base;  // output written, or null when the call fails
    const char* sqlstate;
    int native;
    int rc;
  };
  const Case cases[] = {
      {"no base row", "<null>", nullptr, 0, QO_TABLE_NOEXIST},
      {"procedure missing", nullptr, "42000", 2812, QO_TABLE_NOEXIST},
      {"other failure", nullptr, "42000", 229, QO_NO_PERMISSIONS},
  };
  for (const Case& c : cases) {
    odbc_.expect(registration);
    odbc_.binds({"2", "10", "<out>", "<out>"});
    if (c.base) {
      odbc_.output(3, c.base);
      odbc_.output(4, "0");
    } else {
      odbc_.fail(c.sqlstate, c.native, "failed");
    }
    EXPECT_EQ(mss::db_generator_get_ids(inst_, 2, u"gisdb.vyr.i12_get_ids", 10, &base, &obtained), c.rc) << c.name;
  }
  EXPECT_EQ(mss::db_generator_get_ids(inst_, 99, u"gisdb.vyr.i12_get_ids", 1, &base, &obtained), QO_FAILURE);

  // the 32-bit form: the older cursor procedure's errors mean no generator, and a base
  // past 32 bits is refused
  int32_t narrow = 0;
  odbc_.expect(objects);
  odbc_.binds({"9", "1", "<out>"});
  odbc_.fail("42000", 16930, "The requested row is not in the fetch buffer.");
  EXPECT_EQ(mss::db_generator_get_ids_int(inst_, 9, u"gisdb.vyr.VYR_get_primary_oid", 1, &narrow, nullptr),
            QO_TABLE_NOEXIST);
  odbc_.expect(objects);
  odbc_.binds({"9", "1", "<out>"});
  odbc_.output(3, "3000000000");
  EXPECT_EQ(mss::db_generator_get_ids_int(inst_, 9, u"gisdb.vyr.VYR_get_primary_oid", 1, &narrow, nullptr),
            QO_INVALID_PARAM_VALUE);
  odbc_.expect(objects);
  odbc_.binds({"9", "1", "<out>"});
  odbc_.output(3, "17");
  ASSERT_EQ(mss::db_generator_get_ids_int(inst_, 9, u"gisdb.vyr.VYR_get_primary_oid", 1, &narrow, nullptr), 0);
  EXPECT_EQ(narrow, 17);

  odbc_.expect("{call gisdb.vyr.i12_return_ids (?, ?, ? )}");
  odbc_.binds({"2", "5000000100", "30"});
  EXPECT_EQ(mss::db_generator_return_range(inst_, 2, u"gisdb.vyr.i12_return_ids", 30, 5000000100LL), 0);
  EXPECT_NE(odbc_.params_log().find("1=2;2=5000000100;3=30;"), std::string::npos) << odbc_.params_log();
}

}  // namespace
