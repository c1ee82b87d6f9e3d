// Registration reads for the shared-state manager: the row read into a record, no row
// as "not registered", names as literals with their quotes doubled, keyset tables never
// looked up, a view that is gone forgotten, and the shared-state manager's cache keyed
// by names under the database's case rule.
#include <algorithm>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../mss_session_script.h"
#include "store_calls.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/sm_registration.h"

namespace {

using msstest::N;
using msstest::Scripted;
using msstest::store;
using namespace vyr::sqlserver;


class MssRegistrations : public Scripted {};

constexpr const char* kColumns =
    "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
    "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE ";

void describe(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"table_name", "owner", "database_name", "rowid_column", "description"})
    odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc.column("object_flags", SQL_INTEGER, 10, 0, false);
  odbc.column("registration_date", SQL_INTEGER, 10, 0, false);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc.column("imv_view_name", SQL_WVARCHAR, 128, 0, true);
}

TEST_F(MssRegistrations, ById) {
  open_ready();
  odbc_.expect((std::string(kColumns) + "registration_id = 44").c_str());
  describe(odbc_);
  odbc_.row({"44", "parcels", "editor1", "gisdb", "OBJECTID", nullptr, "6", "2000000000", "DEFAULTS", nullptr, nullptr});
  DB_REGINFO r{};
  ASSERT_EQ(store().registration_get_by_id(inst_, 44, &r), 0);
  EXPECT_STREQ(r.tag, "ReG");
  EXPECT_EQ(r.registration_id, 44);
  EXPECT_EQ(N(r.table_name), "parcels");
  EXPECT_EQ(N(r.database_name), "gisdb");
  EXPECT_EQ(N(r.description), "") << "a NULL text stays empty";
  EXPECT_EQ(r.object_flags, 6);
  EXPECT_EQ(r.registration_date, 2000000000);
  EXPECT_EQ(r.minimum_id, 1) << "a NULL minimum id reads as 1";
  odbc_.expect((std::string(kColumns) + "registration_id = 45").c_str());
  describe(odbc_);
  EXPECT_EQ(store().registration_get_by_id(inst_, 45, &r), QO_TABLE_NOREGISTERED);
}

TEST_F(MssRegistrations, ByPartsQuotesNamesAndSkipsKeysets) {
  open_ready();
  const std::string where = std::string(kColumns) +
                            "table_name = N'O''HARA' AND owner = N'EDITOR1' AND database_name = N'GISDB'";
  odbc_.expect(where.c_str());
  describe(odbc_);
  odbc_.row({"46", "o'hara", "editor1", "gisdb", "OBJECTID", nullptr, "2", "1", nullptr, "500", "o_hara_v"});
  // The view of the row is probed; it is gone, so its name is forgotten.
  odbc_.expect("select top 1 1 from gisdb.editor1.o_hara_v");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.editor1.o_hara_v'.");
  DB_REGINFO r{};
  // The qualified name is split into its parts first, each in the DBMS's case.
  ASSERT_EQ(store().registration_get_by_name(inst_, u"gisdb.editor1.o'hara", &r), 0);
  EXPECT_EQ(r.minimum_id, 500);
  EXPECT_EQ(N(r.imv_view_name), "");
  const size_t sent = odbc_.statements().size();
  for (const char16_t* keyset : {u"##keyset_12_3", u"##KEYSET_9"})
    EXPECT_EQ(store().registration_get_by_parts(inst_, u"tempdb", u"dbo", keyset, &r), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(store().registration_get_by_name(inst_, u"tempdb.dbo.##keyset_12_3", &r), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(odbc_.statements().size(), sent) << "keyset tables are not looked up";
}

// A part in brackets or double quotes, as DDL names a table, is the name itself inside
// them: the registry row is found by the bare name, its case kept and a doubled closing
// character made single.
TEST_F(MssRegistrations, BracketedAndQuotedPartsAreComparedBare) {
  struct Case {
    const char16_t* name;
    const char* where;
  } cases[] = {
      {u"[gisdb].[editor1].[COUNTRIES]", "table_name = N'COUNTRIES' AND owner = N'editor1' AND database_name = N'gisdb'"},
      {u"gisdb.\"Editor1\".[O'Hara]", "table_name = N'O''Hara' AND owner = N'Editor1' AND database_name = N'GISDB'"},
      {u"[gisdb].[editor1].[a]]b]", "table_name = N'a]b' AND owner = N'editor1' AND database_name = N'gisdb'"},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    odbc_.expect((std::string(kColumns) + c.where).c_str());
    describe(odbc_);
    odbc_.row({"12", "COUNTRIES", "EDITOR1", "GISDB", "OBJECTID", nullptr, "3", "1", nullptr, nullptr, nullptr});
    DB_REGINFO r{};
    ASSERT_EQ(store().registration_get_by_name(inst_, c.name, &r), 0) << odbc_.faults();
    EXPECT_EQ(r.registration_id, 12);
  }
  const size_t sent = odbc_.statements().size();
  DB_REGINFO r{};
  EXPECT_EQ(store().registration_get_by_parts(inst_, u"tempdb", u"dbo", u"[##keyset_12_3]", &r), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(odbc_.statements().size(), sent) << "a bracketed keyset table is not looked up either";
}

// A registration's ids come from its generator in the registration's database and owner
// schema: a block taken, a peek, a missing generator, a range given back, and counts past
// 32 bits or a name that is none refused before any call.
TEST_F(MssRegistrations, IdsFromTheGenerator) {
  open_ready();
  odbc_.expect("{call landdb.gis.i44_get_ids (?,?,?,?)}");
  odbc_.binds({"2", "400", "<out>", "<out>"});
  odbc_.output(3, "5000000001");
  odbc_.output(4, "400");
  int64_t first = 0, obtained = 0;
  ASSERT_EQ(store().registration_ids_get(inst_, u"landdb", u"gis", 44, 2, 400, &first, &obtained), 0);
  EXPECT_EQ(first, 5000000001LL);
  EXPECT_EQ(obtained, 400);
  EXPECT_EQ(odbc_.params_log().substr(odbc_.params_log().rfind("1=")), "1=2;2=400;3=<out>;4=<out>;\n");
  odbc_.expect("{call landdb.gis.i44_get_ids (?,?,?,?)}");
  odbc_.binds({"1003", "1", "<out>", "<out>"});
  odbc_.fail("42000", 2812, "Could not find stored procedure 'landdb.gis.i44_get_ids'.");
  EXPECT_EQ(store().registration_ids_get(inst_, u"landdb", u"gis", 44, 1003, 1, &first, &obtained), QO_TABLE_NOEXIST);
  EXPECT_EQ(obtained, 0);
  odbc_.expect("{call landdb.gis.i44_return_ids (?, ?, ? )}");
  odbc_.binds({"2", "5000000006", "395"});
  EXPECT_EQ(store().registration_ids_return(inst_, u"landdb", u"gis", 44, 2, 5000000006LL, 395), 0);
  EXPECT_EQ(odbc_.params_log().substr(odbc_.params_log().rfind("1=")), "1=2;2=5000000006;3=395;\n");
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(store().registration_ids_get(inst_, u"landdb", u"gis", 44, 2, 1LL << 32, &first, &obtained), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store().registration_ids_return(inst_, u"landdb", u"gis", 44, 2, 1, 1LL << 32), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store().registration_ids_get(inst_, u"landdb", u"gis (x)", 44, 2, 1, &first, &obtained), QO_INVALID_NAME);
  EXPECT_EQ(store().registration_ids_return(inst_, u"land;db", u"gis", 44, 2, 1, 1), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// The manager's cache holds the row as the registry spells it ("gisdb", "editor1"); a
// second look-up spelled as the first ("GISDB", "EDITOR1") hits it unless the database is
// case-sensitive (where the registry is asked again, and a name in other case is
// another table). The case rule unknown is the back-end's default: without case. Parts in
// brackets or double quotes, as DDL names a table, hit it by their bare names, as the
// registry read compares them.
TEST_F(MssRegistrations, CacheLookUpsUnderTheCaseRule) {
  struct Case {
    int32_t case_rule;
    const char16_t* database;
    const char16_t* owner;
    const char16_t* table;
    const char* read;  // the registry read of the second look-up; null: a cache hit
  } cases[] = {
      {2, u"GISDB", u"EDITOR1", u"PARCELS", nullptr},
      {2, u"gisdb", u"EDITOR1", u"Parcels", nullptr},
      {0, u"GISDB", u"EDITOR1", u"PARCELS", nullptr},
      {1, u"GISDB", u"EDITOR1", u"PARCELS",
       "table_name = N'PARCELS' AND owner = N'EDITOR1' AND database_name = N'GISDB'"},
      {2, u"GISDB", u"EDITOR1", u"ROADS", "table_name = N'ROADS' AND owner = N'EDITOR1' AND database_name = N'GISDB'"},
      {2, u"[GISDB]", u"[EDITOR1]", u"[PARCELS]", nullptr},
      {2, u"\"gisdb\"", u"EDITOR1", u"\"Parcels\"", nullptr},
      {1, u"[gisdb]", u"\"editor1\"", u"[parcels]", nullptr},
      {1, u"[gisdb]", u"[editor1]", u"[Parcels]",
       "table_name = N'Parcels' AND owner = N'editor1' AND database_name = N'gisdb'"},
      {2, u"[GISDB]", u"[EDITOR1]", u"[ROADS]",
       "table_name = N'ROADS' AND owner = N'EDITOR1' AND database_name = N'GISDB'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case rule " + std::to_string(c.case_rule) + " " + N(c.database) + "." + N(c.owner) + "." +
                 N(c.table));
    close();
    open_ready();
    inst_->installed = 1;
    inst_->system_tables = 1;
    inst_->case_rule = c.case_rule;
    odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc_.binds({"12", "1", "<out>"});
    odbc_.output(3, "41");
    SM_HANDLE* sm = nullptr;
    // Stamps are read once an hour: the second look-up reads none.
    ASSERT_EQ(SM_server_open(inst_, "", "", 1, 0, 3600, "", &sm, nullptr), 0);
    odbc_.expect("SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified");
    odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"VYR_table_registry", "2026-03-04 05:06:07"});
    odbc_.expect((std::string(kColumns) +
                  "table_name = N'PARCELS' AND owner = N'EDITOR1' AND database_name = N'GISDB'")
                     .c_str());
    describe(odbc_);
    odbc_.row({"44", "parcels", "editor1", "gisdb", "OBJECTID", nullptr, "6", "2000000000", "DEFAULTS", nullptr,
               nullptr});
    DB_REGINFO r{};
    ASSERT_EQ(SM_registration_find(sm, u"GISDB", u"EDITOR1", u"PARCELS", &r), 0);
    ASSERT_EQ(r.registration_id, 44);
    const size_t sent = odbc_.statements().size();
    if (c.read) {
      odbc_.expect((std::string(kColumns) + c.read).c_str());
      describe(odbc_);
    }
    EXPECT_EQ(SM_registration_find(sm, c.database, c.owner, c.table, &r), c.read ? QO_TABLE_NOREGISTERED : 0);
    // A hit sends nothing; a read is the scripted one above (on its own connection).
    if (!c.read) EXPECT_EQ(odbc_.statements().size(), sent) << "a hit reads no registry row";
    EXPECT_EQ(r.registration_id, c.read ? 0 : 44);
    // the connection's locks and process row go at its end (vyr id 41)
    for (const char* kind : {"layer", "state", "table", "object"}) {
      odbc_.expect((std::string("{ call gisdb.vyr.VYR_") + kind + "_lock_def_delete_user (?) }").c_str());
      odbc_.binds({"41"});
    }
    odbc_.expect("{ call gisdb.vyr.VYR_pinfo_def_delete (?) }");
    odbc_.binds({"41"});
    SM_server_close(sm, 1);
  }
}

// The shared-state manager draws XML document ids from the column's generator: the store
// finds the column's id by its name and, for a restart, the largest stored document id.
// Without them no document could be inserted through the server.
TEST_F(MssRegistrations, XmlColumnIdAndLargestDocumentIdThroughTheStore) {
  open_ready();
  SqlServerSharedStateStore store;
  const char* by_name =
      "SELECT column_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? AND column_name = ?";
  odbc_.expect(by_name);
  odbc_.binds({"12", "deed"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  int32_t column_id = 0;
  ASSERT_EQ(store.xml_column_id(inst_, 12, u"deed", &column_id), 0);
  EXPECT_EQ(column_id, 3);
  odbc_.expect(by_name);
  odbc_.binds({"12", "NAME"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(store.xml_column_id(inst_, 12, u"NAME", &column_id), QO_NOT_XML_COLUMN) << "no such XML column";
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  EXPECT_NE(std::find(bound.begin(), bound.end(), "1=12;2=deed;"), bound.end()) << ::testing::PrintToString(bound);

  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  const char* largest = "SELECT COALESCE(MAX(vyr_xml_id), 0) FROM [gisdb].[EDITOR1].[vyr_xml_doc3]";
  odbc_.expect(largest);
  odbc_.column("largest", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1040"});
  int64_t id = -1;
  ASSERT_EQ(store.xml_largest_doc_id(inst_, &reg, 3, &id), 0);
  EXPECT_EQ(id, 1040);
  EXPECT_EQ(odbc_.faults(), "");
}

// A binary layer's feature ids come from its table's registration: the layer's table
// is read by the layer's id, and a layer that is gone is named so.
TEST_F(MssRegistrations, LayerTableByTheLayersId) {
  open_ready();
  constexpr const char* kRead = "SELECT database_name, owner, table_name FROM gisdb.vyr.VYR_layers WHERE layer_id = ";
  odbc_.expect((std::string(kRead) + "5").c_str());
  for (const char* c : {"database_name", "owner", "table_name"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"GISDB", "EDITOR1", "PARCELS"});
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  ASSERT_EQ(store().layer_table(inst_, 5, database, owner, table), 0);
  EXPECT_EQ(N(database), "GISDB");
  EXPECT_EQ(N(owner), "EDITOR1");
  EXPECT_EQ(N(table), "PARCELS");
  odbc_.expect((std::string(kRead) + "6").c_str());
  for (const char* c : {"database_name", "owner", "table_name"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  EXPECT_EQ(store().layer_table(inst_, 6, database, owner, table), QO_LAYER_NOEXIST);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
