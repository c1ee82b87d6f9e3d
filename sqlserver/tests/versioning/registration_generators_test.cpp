// The generators a registration lacks: made by the table's owner after the highest row
// id in use, never for another user.
#include <cstdint>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_mv_view.h"
#include "versioning/mss_registration_generators.h"
#include "vyr/core/wstring.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssRegistrationGenerators = Scripted;

DB_REGINFO registration(const char16_t* owner) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  r.object_flags = DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  return r;
}

// The generator's procedures, made under the registration's owner; its table sits in
// the registration's database.
void expect_procedures(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst, const char16_t* base_type = u"INTEGER",
                       bool exist = false, const std::u16string& owner = u"vyr") {
  for (bool get : {true, false}) {
    odbc.expect(vyr::core::narrow(mss::db_sql_object_text(inst, get ? "i_get_ids" : "i_return_ids",
                                                          {{"verb", u"CREATE"},
                                                           {"procedure", u"[" + owner + u"]." +
                                                                             (get ? u"[i12_get_ids]" : u"[i12_return_ids]")},
                                                           {"table", u"[gisdb].[" + owner + u"].[i12]"},
                                                           {"base_type", base_type}}))
                    .c_str());
  if (exist) odbc.fail("42S01", 2714, "There is already an object named 'i12_get_ids' in the database.");
  }
}

std::string ids_table(const char* type = "INTEGER", const std::string& owner = "vyr") {
  return "CREATE TABLE [gisdb].[" + owner + "].[i12] ( id_type INTEGER NOT NULL, base_id " + type +
         " NOT NULL, num_ids INTEGER NOT NULL, last_id " + type +
         ", CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))";
}

TEST_F(MssRegistrationGenerators, TheOwnerMakesTheRowIdGeneratorAfterTheHighestId) {
  open_ready();
  const DB_REGINFO r = registration(u"vyr");
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.vyr.parcels");
  odbc_.column("c", SQL_BIGINT, 19, 0, true);
  odbc_.row({"740"});
  odbc_.expect(
      "CREATE TABLE [gisdb].[vyr].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT NULL, "
      "last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
  expect_procedures(odbc_, inst_);
  odbc_.expect("INSERT INTO gisdb.vyr.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 741, -1, 741)");
  msstest::expect_generator_grants(odbc_, inst_, "vyr", 12);
  odbc_.binds({"vyr", "parcels"});
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), 0);
}

TEST_F(MssRegistrationGenerators, AnotherUserMakesNone) {
  open_ready();
  const DB_REGINFO r = registration(u"editor9");
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), QO_NOT_OWNER);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing is read or made for another user's table";
}

// A raster column's raster ids start after its highest raster (not below its minimum),
// its band ids after its highest band, in the one generator table of the registration;
// a column stored in the DBMS's raster type has neither.
TEST_F(MssRegistrationGenerators, TheRasterColumnGetsItsRasterAndBandIds) {
  open_ready();
  // The raster-column stamp a server gives: unchanged while no raster column changes, so
  // the column read first serves every later lookup whatever the clock does.
  static int64_t raster_stamp = 1;
  inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return raster_stamp; };
  DB_REGINFO r = rastertest::raster_registration(12, u"parcels");
  rastertest::expect_rastercolumn_rows(
      odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
      {rastertest::rastercolumn_row()});
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  odbc_.expect("SELECT MAX(raster_id) FROM [gisdb].[EDITOR1].[VYR_ras_7]");
  odbc_.row({"41"});
  odbc_.expect(ids_table("INTEGER", "EDITOR1").c_str());
  expect_procedures(odbc_, inst_, u"INTEGER", false, u"EDITOR1");
  odbc_.expect("INSERT INTO gisdb.EDITOR1.i12 (id_type, base_id, num_ids, last_id) VALUES       (3, 42, -1, 42)");
  msstest::expect_generator_grants(odbc_, inst_, "EDITOR1", 12);
  odbc_.binds({"EDITOR1", "parcels"});
  odbc_.expect("SELECT MAX(rasterband_id) FROM [gisdb].[EDITOR1].[VYR_bnd_7]");
  odbc_.row({nullptr});
  odbc_.expect(ids_table("INTEGER", "EDITOR1").c_str());
  odbc_.fail("42S01", 2714, "There is already an object named 'i12' in the database.");
  odbc_.expect("SELECT id_type, base_id, num_ids, last_id from gisdb.EDITOR1.i12");
  expect_procedures(odbc_, inst_, u"INTEGER", true, u"EDITOR1");
  odbc_.expect("INSERT INTO gisdb.EDITOR1.i12 (id_type, base_id, num_ids, last_id) VALUES       (4, 1, -1, 1)");
  msstest::expect_generator_grants(odbc_, inst_, "EDITOR1", 12);
  odbc_.binds({"EDITOR1", "parcels"});
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), 0);
  EXPECT_EQ(odbc_.faults(), "");
  // the DBMS's raster type keeps its own ids: the column changed kind, and with it the stamp
  ++raster_stamp;
  rastertest::expect_rastercolumn_rows(
      odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
      {rastertest::rastercolumn_row("7", "EDITOR1", false, "196608")});
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), 0);
}

// With INT64TYPES on and an administrative release of 103002 or later the ids are
// BIGINT; the registration's keyword gives the table its I_STORAGE text, and a keyword
// DBTUNE lacks makes nothing.
TEST_F(MssRegistrationGenerators, IdWidthAndStorageFollowTheSettings) {
  struct Case {
    const char* name;
    const char* release;
    const char* keyword_rows;  // the I_STORAGE value of PARCELS, null: the keyword has no rows
    const char* type;
    int rc;
  };
  const Case cases[] = {
      {"current release, storage text", "103006", "ON [IDS]", "BIGINT", 0},
      {"before 64-bit ids", "103001", "", "INTEGER", 0},
      {"a keyword DBTUNE lacks", "103006", nullptr, nullptr, QO_DBTUNE_KEYWORD_NOTFOUND},
      {"a storage text that is not one", "103006", "ON [IDS]; DROP TABLE x", nullptr, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (inst_) DB_instance_close(inst_);
    inst_ = nullptr;
    odbc_.reset();
    open_ready();
    DB_SERVER_CONFIG config{};
    config.int64types = 1;
    inst_->server_config = &config;
    DB_REGINFO r = registration(u"vyr");
    vyr::core::wcopy(r.config_keyword, DB_REGINFO_NAME_LEN, u"PARCELS");
    odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.vyr.parcels");
    odbc_.column("c", SQL_BIGINT, 19, 0, true);
    odbc_.row({"740"});
    odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
    for (const char* n : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(n, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({"10", "3", "0", c.release, "10.3.1 kwexstore", "93001"});
    odbc_.expect(
        "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
        "ORDER BY parameter_name");
    odbc_.binds({"PARCELS", "DEFAULTS"});
    if (c.keyword_rows) odbc_.row({"PARCELS", "I_STORAGE", c.keyword_rows});
    if (c.type) {
      std::string create = ids_table(c.type);
      if (c.keyword_rows[0]) create += std::string(" ") + c.keyword_rows;
      odbc_.expect(create.c_str());
      expect_procedures(odbc_, inst_, std::string(c.type) == "BIGINT" ? u"BIGINT" : u"INTEGER");
      odbc_.expect("INSERT INTO gisdb.vyr.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 741, -1, 741)");
      msstest::expect_generator_grants(odbc_, inst_, "vyr", 12);
      odbc_.binds({"vyr", "parcels"});
    }
    EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), c.rc);
    EXPECT_EQ(odbc_.faults(), "");
    inst_->server_config = nullptr;
  }
}

// The registered columns of parcels as the server's column registry gives them: a
// number, an XML column with a document table and one of the DBMS's own XML type.
int32_t parcels_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO columns[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"doc", u"native"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_XML, DB_CT_XML};
  for (int i = 0; i < 3; ++i) {
    columns[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(columns[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    columns[i].vyr_type = types[i];
    columns[i].column_size = 10;
  }
  *out = columns;
  *count = 3;
  return 0;
}

// Each XML column with a document table gets its document ids (1000 + its id) after its
// highest document, not below its minimum id; a column of the DBMS's XML type has none.
TEST_F(MssRegistrationGenerators, XmlColumnsWithDocumentTablesGetTheirDocumentIds) {
  open_ready();
  inst_->common.hooks.column_defs_hook = &parcels_columns;
  DB_REGINFO r = registration(u"vyr");
  r.object_flags = DB_REG_XML;
  constexpr const char* kColumn =
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns WHERE "
      "registration_id = ? AND column_name = ?";
  auto expect_column = [&](const char* id, const char* name, const char* minimum, const char* flags) {
    odbc_.expect(kColumn);
    odbc_.binds({"12", name});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
    odbc_.row({id, name, nullptr, minimum, nullptr, flags});
  };
  expect_column("3", "doc", "50", "128");
  odbc_.expect("SELECT MAX(vyr_xml_id) FROM [gisdb].[vyr].[vyr_xml_doc3]");
  odbc_.row({"70"});
  odbc_.expect(ids_table().c_str());
  expect_procedures(odbc_, inst_);
  odbc_.expect("INSERT INTO gisdb.vyr.i12 (id_type, base_id, num_ids, last_id) VALUES       (1003, 71, -1, 71)");
  msstest::expect_generator_grants(odbc_, inst_, "vyr", 12);
  odbc_.binds({"vyr", "parcels"});
  expect_column("4", "native", "1", "64");
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// The upgrade of a registration's generator alters both procedures to the BIGINT form.
TEST_F(MssRegistrationGenerators, UpgradeAltersBothProceduresToBigint) {
  open_ready();
  const DB_REGINFO r = registration(u"vyr");
  for (bool get : {true, false})
    odbc_.expect(vyr::core::narrow(mss::db_sql_object_text(inst_, get ? "i_get_ids" : "i_return_ids",
                                                           {{"verb", u"ALTER"},
                                                            {"procedure", get ? u"[vyr].[i12_get_ids]"
                                                                              : u"[vyr].[i12_return_ids]"},
                                                            {"table", u"[gisdb].[vyr].[i12]"},
                                                            {"base_type", u"BIGINT"}}))
                     .c_str());
  EXPECT_EQ(mss::db_generator_upgrade_procedures(inst_, &r), 0);
}

// A part of a dotted name without its brackets.
std::vector<std::string> name_parts(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '.') parts.emplace_back();
    else if (c != '[' && c != ']') parts.back() += c;
  }
  return parts;
}

// The word after `verb` in the first line of `text` that starts with it (or holds it,
// for the trigger's indented EXECUTE lines).
std::string name_after(const std::string& text, const std::string& verb, size_t from = 0) {
  const size_t at = text.find(verb, from);
  if (at == std::string::npos) return {};
  const size_t start = at + verb.size();
  return text.substr(start, text.find_first_of(" \n", start) - start);
}

// A row inserted through the multiversioned view takes its id from the procedure the
// view's trigger calls: it must be the one the generator made, in the registration's
// database and owner schema, whatever the administrative schema is.
TEST_F(MssRegistrationGenerators, TheViewTriggerCallsTheProceduresTheGeneratorMade) {
  open_ready();
  DB_REGINFO r = registration(u"editor1");
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, vyr::core::wstr(inst_->current_database));
  const size_t from = odbc_.statements().size();
  odbc_.expect(ids_table("INTEGER", "editor1").c_str());
  expect_procedures(odbc_, inst_, u"INTEGER", false, u"editor1");
  odbc_.expect("INSERT INTO gisdb.editor1.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 1, -1, 1)");
  ASSERT_EQ(mss::db_generator_init(inst_, 2, &r, nullptr, false, 1), 0);
  EXPECT_EQ(odbc_.faults(), "");
  const std::string sent = odbc_.statements().substr(from);

  SQL_STRING s;
  db_sql_string_init(&s);
  ASSERT_EQ(mss::db_mv_row_id_allocation(&s, &r, u"@next_row_id"), 0);
  const std::string trigger = vyr::core::narrow(s.text);
  db_sql_string_free(&s);

  const std::string made_get = name_after(sent, "CREATE PROCEDURE ");
  const std::string made_give = name_after(sent, "CREATE PROCEDURE ", sent.find(made_get) + made_get.size());
  const std::string called_get = name_after(trigger, "EXECUTE ");
  const std::string called_give = name_after(trigger, "EXECUTE ", trigger.find(called_get) + called_get.size());
  ASSERT_FALSE(made_get.empty());
  ASSERT_FALSE(called_give.empty());
  // CREATE PROCEDURE names no database: it makes the procedure in the current one.
  const std::string current = vyr::core::narrow(vyr::core::wstr(inst_->current_database));
  for (const auto& [made, called] : {std::pair{made_get, called_get}, std::pair{made_give, called_give}}) {
    std::vector<std::string> object = name_parts(made);
    object.insert(object.begin(), current);
    EXPECT_EQ(name_parts(called), object) << made << " / " << called;
  }
  EXPECT_EQ(name_parts(called_get), (std::vector<std::string>{"gisdb", "editor1", "i12_get_ids"}));
}

}  // namespace
