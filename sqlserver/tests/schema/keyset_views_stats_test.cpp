// The connection's keyset table (made once with an unguessable name, ids handed out and
// deleted, only its own table dropped), the kwexstore change counters, views dropped and
// read back, and UPDATE STATISTICS with the caller's options checked.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_object_names.h"
#include "schema/mss_dbms_stats.h"
#include "schema/mss_locators.h"
#include "schema/mss_table_list.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssKeysetTable = Scripted;
using MssKwxCounters = Scripted;
using MssViews = Scripted;
using MssDbmsStats = Scripted;
using MssTableList = Scripted;
using MssUuidPopulation = Scripted;
using MssLocators = Scripted;

// The create reads this before it builds its own statement. A COLLATION_NAME row under the
// DEFAULTS keyword decides the collation of STR_VAL, and the two keyword placeholders are both
// bound to DEFAULTS.
constexpr const char* kDefaultsRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

// Stands in for the connection's random source, so the token at the end of the table name is known
// beforehand and the expected CREATE TABLE text can be written out in full.
uint64_t fixed_token(DB_INSTANCE*) { return 4242; }

TEST_F(MssKeysetTable, MadeOnceHandedOutDeletedAndOnlyItsOwnDropped) {
  open_ready();
  inst_->random = fixed_token;
  // Before the table exists nothing can be handed out or deleted.
  int32_t id = -1;
  // Both refusals come from the connection's own state: no statement is scripted for them, and
  // keyset_table is still empty.
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_delete_keyset(inst_, 0), QO_NOT_SET_UP);
  VYRWCHAR name[227] = {};
  // The name goes back through the caller's buffer, so a null buffer is refused before a statement
  // is sent. The create that follows still starts from a clean state.
  EXPECT_EQ(DB_keysettable_create(inst_, nullptr), QO_FAILURE);

  odbc_.expect(kDefaultsRows);
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  // This row becomes the COLLATE clause of STR_VAL in the statement below. The next test gives no
  // row, and there the clause is simply missing.
  odbc_.row({"DEFAULTS", "COLLATION_NAME", "Latin1_General_CS_AS"});
  // The parts are the prefix, the connection's vyr_id, the database and the token, so a vyr_id of
  // 5 would give ##keyset_5_gisdb_4242. In SQL Server a leading ## makes a global temporary table,
  // which other sessions can see, so the name has to differ between connections.
  const std::string table = "##keyset_" + std::to_string(inst_->vyr_id) + "_gisdb_4242";
  odbc_.expect(("CREATE TABLE [" + table +
                "] (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,     STR_VAL NVARCHAR(256) COLLATE "
                "Latin1_General_CS_AS, DBL_VAL DOUBLE PRECISION, DATE_VAL DATETIME)")
                   .c_str());
  ASSERT_EQ(DB_keysettable_create(inst_, name), 0);
  EXPECT_EQ(N(name), table) << "the documented prefix stays first, the token last";
  // A second create on the connection: the same name, no statement.
  VYRWCHAR again[227] = {};
  // Neither the defaults query nor a CREATE TABLE is scripted here. The name has to come from the
  // record that the first create left in inst_->keyset_table.
  ASSERT_EQ(DB_keysettable_create(inst_, again), 0);
  EXPECT_EQ(N(again), table);

  // Ids from 0 upwards; a delete of one runs on the primary connection and forgets it.
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
  EXPECT_EQ(id, 1);
  const std::string del = "DELETE FROM [" + table + "] WHERE KEYSET_ID = ?";
  odbc_.expect(del.c_str());
  // The id travels as a parameter while the table name is part of the text, so one statement text
  // serves both this delete and the one for id 7.
  odbc_.binds({"1"});
  ASSERT_EQ(DB_keysettable_delete_keyset(inst_, 1), 0);
  EXPECT_NE(odbc_.params_log().find("1=1;"), std::string::npos) << odbc_.params_log();
  // The list held 0 and 1. Deleting 1 must take out that entry and not simply the first one, which
  // is why the remaining value is checked too.
  ASSERT_EQ(inst_->keyset_ids.size(), 1u);
  EXPECT_EQ(inst_->keyset_ids[0], 0);
  // An id never handed out: the DELETE runs, the list stays.
  odbc_.expect(del.c_str());
  odbc_.binds({"7"});
  ASSERT_EQ(DB_keysettable_delete_keyset(inst_, 7), 0);
  EXPECT_EQ(inst_->keyset_ids.size(), 1u);

  // Another connection's keyset table, named from outside, is never dropped.
  const std::u16string stranger = u"##keyset_99_gisdb_1";
  // The name has the right shape but differs from the one recorded on the connection. It is
  // refused with no DROP scripted, and the record of the connection's own table must survive the
  // refusal.
  EXPECT_EQ(DB_keysettable_remove(inst_, stranger.c_str()), QO_KEYSET_DROP_FAILED);
  EXPECT_EQ(inst_->keyset_table, msstest::W(table));

  // A failed drop keeps the record; a good one forgets the table and its ids.
  const std::string drop = "DROP TABLE [" + table + "]";
  odbc_.expect(drop.c_str());
  // The return code is the same as for a foreign name, so the log is what tells the two apart: it
  // carries the table's name and the server's error number.
  odbc_.fail("42000", 3701, "cannot drop the table");
  EXPECT_EQ(DB_keysettable_remove(inst_, name), QO_KEYSET_DROP_FAILED);
  EXPECT_NE(log_text().find("Unable to drop keyset table " + table), std::string::npos);
  EXPECT_NE(log_text().find("DBMS error code: 3701"), std::string::npos);
  EXPECT_EQ(inst_->keyset_ids.size(), 1u);
  odbc_.expect(drop.c_str());
  // The retry with the same name can work because the failed drop left keyset_table filled. Had
  // the record been cleared then, this name would no longer match and the table would stay behind.
  ASSERT_EQ(DB_keysettable_remove(inst_, name), 0);
  EXPECT_TRUE(inst_->keyset_table.empty());
  EXPECT_TRUE(inst_->keyset_ids.empty());
  // After the drop the connection is back where it began, and ids are refused until another
  // create.
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP);
}

TEST_F(MssKeysetTable, AFailedCreateIsLoggedAndLeavesNoName) {
  open_ready();
  inst_->random = fixed_token;
  // No row follows the binds, so no collation is set. That leaves a blank before the comma after
  // NVARCHAR(256) in the expected statement.
  odbc_.expect(kDefaultsRows);
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  const std::string table = "##keyset_" + std::to_string(inst_->vyr_id) + "_gisdb_4242";
  odbc_.expect(("CREATE TABLE [" + table +
                "] (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,     STR_VAL NVARCHAR(256) , DBL_VAL DOUBLE "
                "PRECISION, DATE_VAL DATETIME)")
                   .c_str());
  // 2714 is the server's answer when an object of that name exists already. The name must not be
  // recorded then: a later create would hand it out, and a later remove would drop a table this
  // connection did not make.
  odbc_.fail("42S01", 2714, "There is already an object named that");
  VYRWCHAR name[227] = {};
  EXPECT_NE(DB_keysettable_create(inst_, name), 0);
  EXPECT_NE(log_text().find("Unable to create keyset table " + table), std::string::npos);
  EXPECT_TRUE(inst_->keyset_table.empty());

  // Made at last, it goes away with the connection's release.
  odbc_.expect(("CREATE TABLE [" + table +
                "] (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,     STR_VAL NVARCHAR(256) , DBL_VAL DOUBLE "
                "PRECISION, DATE_VAL DATETIME)")
                   .c_str());
  // The retry is scripted with the CREATE TABLE alone, without a second read of the defaults. The
  // fixed token gives the same name as in the failed attempt.
  ASSERT_EQ(DB_keysettable_create(inst_, name), 0);
  // The drop is scripted ahead of the release because the release itself sends it. The test makes
  // no call to DB_keysettable_remove.
  odbc_.expect(("DROP TABLE [" + table + "]").c_str());
  ASSERT_EQ(DB_connection_release(inst_), 0);
  EXPECT_TRUE(inst_->keyset_table.empty());
}

TEST_F(MssKwxCounters, OneCounterBoundAsGivenAndTheListGrowing) {
  open_ready();
  const char* one = "SELECT last_modified_count FROM gisdb.vyr.KWX_tables_last_modified WHERE table_name = ?";
  odbc_.expect(one);
  odbc_.binds({"KWX_Items"});
  odbc_.column("last_modified_count", SQL_INTEGER, 10, 0, true);
  // The value is above 2147483647, the largest signed 32-bit number, although the column is
  // described as SQL_INTEGER. Squeezed into a signed 32-bit integer it would turn into -294967296,
  // so the counter has to be read as unsigned or wider.
  odbc_.row({"4000000000"});
  uint32_t counter = 1;
  ASSERT_EQ(DB_kwxtable_get_timestamp(inst_, u"KWX_Items", &counter), 0);
  EXPECT_EQ(counter, 4000000000u);
  EXPECT_NE(odbc_.params_log().find("1=KWX_Items;"), std::string::npos) << odbc_.params_log();

  odbc_.expect(one);
  odbc_.binds({"KWX_none"});
  odbc_.column("last_modified_count", SQL_INTEGER, 10, 0, true);
  // A result set without rows means the table has no counter. The caller gets the same code as
  // when the counter table itself is missing, the case below, but only that second case is checked
  // for a log entry.
  EXPECT_EQ(DB_kwxtable_get_timestamp(inst_, u"KWX_none", &counter), QO_TABLE_NOEXIST);
  odbc_.expect(one);
  odbc_.binds({"KWX_Items"});
  odbc_.fail("42S02", 208, "Invalid object name");
  EXPECT_EQ(DB_kwxtable_get_timestamp(inst_, u"KWX_Items", &counter), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("Error in DB_kwxtable_get_timestamp(), SQL: "), std::string::npos);

  const char* all = "SELECT table_name, last_modified_count FROM gisdb.vyr.KWX_tables_last_modified";
  odbc_.expect(all);
  odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
  odbc_.column("last_modified_count", SQL_INTEGER, 10, 0, true);
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = -1;
  // An empty result is a success. Count goes from -1 to 0 and the list stays null, so the caller
  // has nothing to free.
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(inst_, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  // Eleven rows: room for ten, then twenty.
  odbc_.expect(all);
  odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
  odbc_.column("last_modified_count", SQL_INTEGER, 10, 0, true);
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back("KWX_t" + std::to_string(i));
  // Row 5 has a NULL counter, which must read as 0. The others hold three times their index, so
  // row 10 gives 30. The string from to_string lives until the end of the full expression, so its
  // pointer is valid throughout the row() call.
  for (int i = 0; i < 11; ++i) odbc_.row({names[i].c_str(), i == 5 ? nullptr : std::to_string(i * 3).c_str()});
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 11);
  // The eleventh entry is the first one past the initial room for ten, so it shows that the list
  // grew and that the new slot was filled properly.
  EXPECT_EQ(N(list[10].table_name), "KWX_t10");
  EXPECT_EQ(list[10].last_modified_count, 30u);
  EXPECT_EQ(list[5].last_modified_count, 0u);
  std::free(list);
}

TEST_F(MssViews, DropOwnOthersAndMissingViews) {
  open_ready();
  // A name without an owner gets the connection's user as owner. Both parts are folded to upper
  // case and put in brackets.
  odbc_.expect("drop view [EDITOR1].[PARCEL_V]");
  ASSERT_EQ(DB_view_drop(inst_, u"parcel_v"), 0);

  // Another user's view that exists but may not be dropped; then one that is not there.
  odbc_.expect("drop view [GIS].[PARCEL_V]");
  odbc_.fail("42S02", 3701, "Cannot drop the view");
  // Error 3701 covers both a missing view and one the user may not drop, so a second statement
  // decides. WHERE 1 = 0 fetches no rows but still makes the server resolve the name. Success here
  // means the view exists and the answer is QO_NO_PERMISSIONS; error 208 in the next case means
  // QO_VIEW_NOEXIST.
  odbc_.expect("SELECT * FROM [GIS].[PARCEL_V] WHERE 1 = 0");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_view_drop(inst_, u"gis.parcel_v"), QO_NO_PERMISSIONS);
  odbc_.expect("drop view [GIS].[GONE]");
  odbc_.fail("42S02", 3701, "Cannot drop the view");
  odbc_.expect("SELECT * FROM [GIS].[GONE] WHERE 1 = 0");
  odbc_.fail("42S02", 208, "Invalid object name");
  EXPECT_EQ(DB_view_drop(inst_, u"gis.gone"), QO_VIEW_NOEXIST);

  // Names are parts, never statement text; a view of another database is refused.
  EXPECT_EQ(DB_view_drop(inst_, u"gis.v; drop table x"), QO_INVALID_NAME);
  // Three parts are read as database, owner and view. The connection works in gisdb, so otherdb is
  // refused before a statement is sent.
  EXPECT_EQ(DB_view_drop(inst_, u"otherdb.gis.v"), QO_INVALID_DATABASE);
}

TEST_F(MssViews, DefinitionAndMultiversionedView) {
  open_ready();
  // The name is bound as the caller wrote it, gis.v in lower case, and object_id() resolves it on
  // the server. That differs from the drop, which folds the parts and puts them in the text.
  const char* definition = "SELECT definition FROM sys.sql_modules WHERE object_id = object_id(?)";
  odbc_.expect(definition);
  odbc_.binds({"gis.v"});
  // A size of 0 describes a long text column whose length is not known in advance. The definition
  // therefore comes back in memory allocated for the caller, who frees it.
  odbc_.column("definition", SQL_WLONGVARCHAR, 0, 0, true);
  odbc_.row({"CREATE VIEW v AS SELECT a FROM t"});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"gis.v", &text), 0);
  EXPECT_EQ(N(text), "CREATE VIEW v AS SELECT a FROM t");
  std::free(text);
  EXPECT_NE(odbc_.params_log().find("1=gis.v;"), std::string::npos) << odbc_.params_log();

  odbc_.expect(definition);
  odbc_.binds({"gis.none"});
  odbc_.column("definition", SQL_WLONGVARCHAR, 0, 0, true);
  // No row at all means there is no such view. A row whose definition is NULL, as for gis.hidden
  // below, means the module exists but its text is withheld, which is reported as missing
  // permission.
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"gis.none", &text), QO_VIEW_NOEXIST);
  odbc_.expect(definition);
  odbc_.binds({"gis.hidden"});
  odbc_.column("definition", SQL_WLONGVARCHAR, 0, 0, true);
  odbc_.row({nullptr});
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"gis.hidden", &text), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_get_view_definition(inst_, nullptr, &text), QO_INVALID_POINTER);

  const char* mv =
      "SELECT table_name from gisdb.vyr.VYR_table_registry WHERE imv_view_name = ?           AND database_name = ? "
      "and owner = ?";
  odbc_.expect(mv);
  // gis.parcels_evw is split and folded to upper case, and the database comes from the connection.
  // The bind order is view, database, owner, which is not the order in which the parts of a name
  // are written.
  odbc_.binds({"PARCELS_EVW", "GISDB", "GIS"});
  odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"PARCELS"});
  VYRWCHAR table[160] = {};
  ASSERT_EQ(DB_is_mv_view(inst_, u"gis.parcels_evw", table), 0);
  EXPECT_EQ(N(table), "PARCELS");
  EXPECT_NE(odbc_.params_log().find("1=PARCELS_EVW;2=GISDB;3=GIS;"), std::string::npos) << odbc_.params_log();
  odbc_.expect(mv);
  odbc_.binds({"PLAIN_V", "GISDB", "GIS"});
  odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
  // A view that is not registered is no error: the call returns 0 with an empty name. The buffer
  // still holds PARCELS from the call before, so this also shows that it is cleared when no row
  // comes.
  ASSERT_EQ(DB_is_mv_view(inst_, u"gis.plain_v", table), 0);
  EXPECT_EQ(N(table), "");
}

TEST_F(MssDbmsStats, OptionsOfUpdateStatisticsOnly) {
  // The options become part of the statement text, so the check must accept nothing but the option
  // grammar. A leading WITH is optional and several options may follow each other after commas.
  // Semicolons, both comment forms, quotes and stray words after a valid option are refused.
  struct Case {
    const char16_t* options;
    bool valid;
  } cases[] = {
      {u"FULLSCAN", true},
      {u"WITH SAMPLE 10 PERCENT", true},
      {u"FULLSCAN, NORECOMPUTE", true},
      {u"SAMPLE 5000 ROWS, PERSIST_SAMPLE_PERCENT = ON", true},
      {u"FULLSCAN; DROP TABLE t", false},
      {u"FULLSCAN -- x", false},
      {u"FULLSCAN /* x */", false},
      {u"FULLSCAN EXEC xp_cmdshell", false},
      {u"'x'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mss::db_statistics_options_valid(c.options), c.valid) << N(c.options);
}

TEST_F(MssDbmsStats, TableAndIndexStatementsAndTheirFailures) {
  open_ready();
  // The two blanks before WITH mark the place of the index name, which is absent here. WITH is
  // added because the caller's options lack it; in the next case they bring their own and it must
  // not appear twice.
  odbc_.expect("UPDATE STATISTICS [GISDB].[GIS].[PARCELS]  WITH FULLSCAN");
  ASSERT_EQ(mss::db_table_analyze_schema_object(inst_, u"gis.parcels", nullptr, u"FULLSCAN"), 0);
  odbc_.expect("UPDATE STATISTICS [GISDB].[GIS].[PARCELS] [PARCELS_IX] WITH SAMPLE 10 PERCENT");
  ASSERT_EQ(mss::db_table_analyze_schema_object(inst_, u"gis.parcels", u"PARCELS_IX", u"WITH SAMPLE 10 PERCENT"), 0);
  // The table name is good here and the options are bad, while the next call has it the other way
  // round. Each has its own error code, and no statement is scripted for either.
  EXPECT_EQ(mss::db_table_analyze_schema_object(inst_, u"gis.parcels", nullptr, u"FULLSCAN; DROP TABLE t"),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(mss::db_table_analyze_schema_object(inst_, u"gis.parcels", u"ix]; drop table t --", nullptr),
            QO_INVALID_NAME);

  // A missing statistics object counts as done; any other failure keeps the statement.
  odbc_.expect("UPDATE STATISTICS [GISDB].[GIS].[PARCELS] [PARCELS_IX] ");
  odbc_.fail("42000", 3739, "Cannot UPDATE STATISTICS");
  // Without options the statement ends in a blank after the index name. The expected text has to
  // keep that blank, both here and in the error text checked below.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.parcels", u"PARCELS_IX", nullptr, 0), 0);
  odbc_.expect("UPDATE STATISTICS [GISDB].[GIS].[PARCELS] [PARCELS_IX] ");
  odbc_.fail("42000", 2706, "Table does not exist");
  EXPECT_NE(DB_table_update_dbms_stats(inst_, u"gis.parcels", u"PARCELS_IX", nullptr, 0), 0);
  // The failed statement is kept word for word in the connection's extended error, so a caller can
  // see which table and index were being processed.
  EXPECT_NE(N(inst_->common.xerr.text).find("SQL_stmt=\"UPDATE STATISTICS [GISDB].[GIS].[PARCELS] [PARCELS_IX] \""),
            std::string::npos)
      << N(inst_->common.xerr.message) << " | " << N(inst_->common.xerr.text);

  // A named index with the all-tables mask; no index with a mask without table bits.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.parcels", u"PARCELS_IX", nullptr, 246), QO_INDEX_NOEXIST);
  // The mask selects no table work, so the call succeeds without sending a statement.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.parcels", nullptr, nullptr, 1), 0);
}

TEST_F(MssTableList, SystemObjectsOfTheServerAndTheEngine) {
  open_ready();
  // Owner and name are judged together. VYR_layers is a system table under vyr but not under gis,
  // and an empty owner counts like the engine's own. Owners match in any case, as SYS shows.
  // Engine tables need the whole name, so VYR_layers_copy is an ordinary table, while under dbo a
  // name such as MSsub_identity_range is recognised and Systems is not.
  struct Case {
    const char16_t* owner;
    const char16_t* table;
    int system;
  } cases[] = {
      {u"dbo", u"sysdiagrams", 1},        {u"dbo", u"spt_values", 1},       {u"dbo", u"MSreplication_options", 1},
      {u"dbo", u"dtproperties", 1},       {u"dbo", u"SYNCOBJ_0x12", 1},     {u"dbo", u"MSsub_identity_range", 1},
      {u"dbo", u"parcels", 0},            {u"dbo", u"Systems", 0},          {u"INFORMATION_SCHEMA", u"TABLES", 1},
      {u"SYS", u"objects", 1},            {u"gis", u"VYR_layers", 0},       {u"vyr", u"VYR_layers", 1},
      {u"", u"VYR_table_registry", 1},    {u"vyr", u"ST_GEOMETRY_COLUMNS", 1}, {u"vyr", u"my_table", 0},
      {u"vyr", u"VYR_layers_copy", 0},
  };
  for (const Case& c : cases) {
    int include = -1;
    EXPECT_EQ(mss::db_is_system_object(inst_, c.owner, c.table, &include), c.system) << N(c.owner) << "." << N(c.table);
    // Include starts at -1, so a 0 proves that it was written, for ordinary tables as well as for
    // system tables.
    EXPECT_EQ(include, 0) << N(c.table);
  }
  // VYR_compress_log: a system table, which the engine's administrator still sees.
  int include = -1;
  inst_->administrator = 0;
  EXPECT_EQ(mss::db_is_system_object(inst_, u"vyr", u"VYR_compress_log", &include), 1);
  EXPECT_EQ(include, 0);
  // The return value stays 1 for the administrator and only include changes. A caller that lists
  // tables has to look at both before it leaves one out.
  inst_->administrator = 1;
  EXPECT_EQ(mss::db_is_system_object(inst_, u"vyr", u"VYR_compress_log", &include), 1);
  EXPECT_EQ(include, 1);
}

// Describes the result of the privilege query in the order of its select list. The scripted rows
// below must give their values in that same order.
void list_columns(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"PRIVILEGE_TYPE", "TABLE_SCHEMA", "TABLE_NAME"}) odbc.column(c, SQL_WVARCHAR, 128, 0, true);
}

// Takes over what DB_table_list returned: the names are copied first, then each string and finally
// the pointer array are freed. The caller must not use the pointer again. With a count of 0 and a
// null pointer the result is an empty vector.
std::vector<std::string> listed(VYRWCHAR** names, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(N(names[i]));
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  return out;
}

TEST_F(MssTableList, ByPrivilegesFoldedPerTableWithTheUserBound) {
  open_ready();
  // SELECT alone: every table sp_tables gives, less the system and support tables.
  odbc_.expect("{call sp_tables}");
  for (const char* c : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"})
    odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"gisdb", "GIS", "PARCELS", "TABLE", nullptr});
  odbc_.row({"gisdb", "vyr", "VYR_layers", "TABLE", nullptr});
  odbc_.row({"gisdb", "sys", "objects", "VIEW", nullptr});
  // This one is left out although its owner is GIS, so the owner alone does not decide what the
  // list hides.
  odbc_.row({"gisdb", "GIS", "VYR_private", "TABLE", nullptr});
  // The owner contains a dot. It comes back in double quotes, so the full name still splits into
  // exactly three parts.
  odbc_.row({"gisdb", "odd.owner", "ROADS", "TABLE", nullptr});
  VYRWCHAR** names = nullptr;
  int32_t count = -1;
  // Mask 2 asks for SELECT alone, which needs no look at single privileges. The call further down
  // passes 14, that is 2 + 4 + 8, and asks for SELECT, UPDATE and INSERT together.
  ASSERT_EQ(DB_table_list(inst_, 2, (void*)u"editor1", &count, &names), 0);
  EXPECT_EQ(listed(names, count), (std::vector<std::string>{"gisdb.GIS.PARCELS", "gisdb.\"odd.owner\".ROADS"}));

  // Without a role: a table must show SELECT, UPDATE and INSERT; the user's own tables
  // always do. The user's name and its roles are bound, never part of the text.
  odbc_.expect(
      "select distinct user_name(role_principal_id) from sys.database_role_members       where "
      "is_member(user_name(role_principal_id)) = 1");
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
  // Each role adds one placeholder to the GRANTEE list. One role gives IN (?,'public',?); the
  // roles must therefore be read before the main statement can be built.
  odbc_.row({"gis_editors"});
  odbc_.expect(
      "SELECT 'SELECT' AS PRIVILEGE_TYPE, t.TABLE_SCHEMA, t.TABLE_NAME           FROM INFORMATION_SCHEMA.TABLES t WHERE "
      "t.TABLE_SCHEMA = ? UNION ALL          SELECT p.PRIVILEGE_TYPE, t.TABLE_SCHEMA, t.TABLE_NAME          FROM "
      "INFORMATION_SCHEMA.TABLES t INNER JOIN          INFORMATION_SCHEMA.TABLE_PRIVILEGES p ON (t.TABLE_NAME = "
      "p.TABLE_NAME)          AND (t.TABLE_SCHEMA = p.TABLE_SCHEMA) WHERE t.TABLE_SCHEMA != ? AND          "
      "t.TABLE_SCHEMA != 'dbo' AND t.TABLE_SCHEMA != 'INFORMATION_SCHEMA' AND          p.PRIVILEGE_TYPE in "
      "('SELECT','UPDATE','INSERT') AND p.GRANTEE IN (?,'public',?) ORDER BY t.TABLE_SCHEMA,t.TABLE_NAME");
  // The user's name is needed three times: as the owner of the first branch, as the owner excluded
  // from the second, and as a grantee. The role comes last.
  odbc_.binds({"editor1", "editor1", "editor1", "gis_editors"});
  list_columns(odbc_);
  odbc_.row({"SELECT", "GIS", "HALF"});
  odbc_.row({"UPDATE", "GIS", "HALF"});
  odbc_.row({"SELECT", "GIS", "WHOLE"});
  odbc_.row({"UPDATE", "GIS", "WHOLE"});
  odbc_.row({"INSERT", "GIS", "WHOLE"});
  // One row is enough for the user's own table, because the first branch of the UNION yields a
  // fixed SELECT row for it and no row per privilege.
  odbc_.row({"SELECT", "editor1", "MINE"});
  // HALF lacks INSERT and LAST has nothing but SELECT, so neither is listed. LAST stands at the
  // end on purpose for the maintainer: the final group has no following table to close it and must
  // still be judged by the same rule.
  odbc_.row({"SELECT", "GIS", "LAST"});
  // The user's name is passed in double quotes, yet the binds show it without them. The quotes
  // have to go before the name is compared with schemas and grantees.
  ASSERT_EQ(DB_table_list(inst_, 14, (void*)u"\"editor1\"", &count, &names), 0);
  EXPECT_EQ(listed(names, count), (std::vector<std::string>{"gisdb.GIS.WHOLE", "gisdb.editor1.MINE"}));
  EXPECT_NE(odbc_.params_log().find("1=editor1;2=editor1;3=editor1;4=gis_editors;"), std::string::npos)
      << odbc_.params_log();
}

TEST_F(MssUuidPopulation, TableThenAddsRowsWithTheirTableValuesThenNewOnes) {
  open_ready();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // An unversioned table: every row gets a new UUID, nothing else runs.
  odbc_.expect("Update gisdb.GIS.PARCELS set [GUID] = newid()");
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg, u"GUID"), 0);

  // This flag switches the call from the single update above to the four statements scripted
  // below.
  reg.object_flags = 8;
  // The name of the adds table is taken from the same helper as in the backend, built from
  // registration id 12, so the test does not fix its spelling.
  const std::string adds = N(mss::db_make_adds_table_name(inst_, 12, reg.database_name, reg.owner).c_str());
  // The order matters. The base table gets its values first, so that rows of the adds table with
  // the same OBJECTID can copy them. Rows found only in the adds table then get new ones. As
  // newid() gives each row its own value, two versions of such an object 5 would differ, so the
  // last statement sets both to the smaller of the two, compared as text.
  odbc_.expect("Update gisdb.GIS.PARCELS set [GUID] = newid()");
  odbc_.expect(("Update " + adds + " set [GUID] = b.[GUID] from " + adds +
                " a, gisdb.GIS.PARCELS b where a.[OBJECTID] = b.[OBJECTID]")
                   .c_str());
  odbc_.expect(("Update " + adds + " set [GUID] = newid() where [OBJECTID] NOT IN (select [OBJECTID] from "
                "gisdb.GIS.PARCELS)")
                   .c_str());
  odbc_.expect(("Update " + adds + " set [GUID] = a_.[GUID] from " + adds +
                " a inner join (select [OBJECTID], min(cast([GUID] as varchar(38)))         [GUID] from " + adds +
                " group by [OBJECTID] having count(*) > 1) a_ on a.[OBJECTID] = a_.[OBJECTID]")
                   .c_str());
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg, u"GUID"), 0);

  // The first failure ends the sequence; a column name is one identifier.
  odbc_.expect("Update gisdb.GIS.PARCELS set [GUID] = newid()");
  odbc_.fail("42000", 229, "UPDATE permission denied");
  // No further statement is scripted after the failure. Going on would copy values into the adds
  // table that the base table never received.
  EXPECT_NE(DB_table_populate_uuid_column(inst_, &reg, u"GUID"), 0);
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg, u"GUID = null; drop table t --"), QO_INVALID_NAME);
}

// The columns in the order of the locator query. The last three may be NULL: a description is
// optional, and the two property columns come from the outer join.
void locator_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("locator_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"name", "owner", "category"}) odbc.column(c, SQL_WVARCHAR, 32, 0, false);
  odbc.column("type", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc.column("property", SQL_WVARCHAR, 32, 0, true);
  odbc.column("prop_value", SQL_WVARCHAR, 255, 0, true);
}

TEST_F(MssLocators, OneLocatorWithItsPropertiesByNameOrId) {
  open_ready();
  const std::string select =
      "SELECT locator_id,name,owner,category,type,l.description, m.property,    m.prop_value FROM "
      "gisdb.vyr.VYR_locators l LEFT JOIN gisdb.vyr.VYR_metadata m ON (l.name = m.object_name) AND    l.owner = "
      "m.object_owner AND m.object_type = 2 WHERE ";
  // owner.name: the owner's case folded, the name's kept; both bound.
  odbc_.expect((select + "name = ? AND owner = ? ORDER BY m.record_id").c_str());
  odbc_.binds({"Roads", "GIS"});
  locator_columns(odbc_);
  // One row arrives per property, with the locator's own columns repeated. The two rows must
  // become one locator with two properties, in the order of record_id.
  odbc_.row({"7", "Roads", "GIS", "Address", "1", nullptr, "Street", "ST_NAME"});
  odbc_.row({"7", "Roads", "GIS", "Address", "1", nullptr, "Zone", "ZIP"});
  DB_LOCATOR_INFO locator{};
  ASSERT_EQ(DB_locator_get_info(inst_, u"gis.Roads", &locator), 0);
  EXPECT_NE(odbc_.params_log().find("1=Roads;2=GIS;"), std::string::npos) << odbc_.params_log();
  EXPECT_EQ(locator.locator_id, 7);
  EXPECT_EQ(N(locator.category), "Address");
  ASSERT_EQ(locator.property_count, 2);
  EXPECT_EQ(N(locator.property_names[1]), "Zone");
  EXPECT_EQ(N(locator.property_values[1]), "ZIP");
  // The caller owns the two property arrays. Each is released with a single free, without freeing
  // the entries one by one.
  std::free(locator.property_names);
  std::free(locator.property_values);

  // Without properties the outer join gives one row of NULLs: count 0, still found.
  odbc_.expect((select + "locator_id = ? ORDER BY m.record_id").c_str());
  odbc_.binds({"8"});
  locator_columns(odbc_);
  odbc_.row({"8", "Parcels", "GIS", "Parcel", "2", "lots", nullptr, nullptr});
  ASSERT_EQ(DB_locator_get_info_by_id(inst_, 8, &locator), 0);
  EXPECT_EQ(locator.property_count, 0);
  // The structure is used again after its arrays were freed. Both the count and the pointer have
  // to be overwritten, or the old pointer would remain next to a new locator.
  EXPECT_EQ(locator.property_names, nullptr);
  EXPECT_EQ(N(locator.description), "lots");

  odbc_.expect((select + "locator_id = ? ORDER BY m.record_id").c_str());
  odbc_.binds({"9"});
  locator_columns(odbc_);
  EXPECT_EQ(DB_locator_get_info_by_id(inst_, 9, &locator), QO_LOCATOR_NOEXIST);
  odbc_.expect((select + "name = ? AND owner = ? ORDER BY m.record_id").c_str());
  // A name without an owner is looked up under the connection's user. The failure is a missing
  // catalogue table, reported as QO_TABLE_NOEXIST, while an empty result for id 9 gives
  // QO_LOCATOR_NOEXIST.
  odbc_.binds({"Roads", "EDITOR1"});
  odbc_.fail("42S02", 208, "Invalid object name");
  EXPECT_EQ(DB_locator_get_info(inst_, u"Roads", &locator), QO_TABLE_NOEXIST);
  EXPECT_NE(odbc_.params_log().find("1=Roads;2=EDITOR1;"), std::string::npos) << odbc_.params_log();
}

TEST_F(MssTableList, ByContentRowsPerSpatialColumnAndRefusedBits) {
  open_ready();
  VYRWCHAR** names = nullptr;
  VYRWCHAR** columns = nullptr;
  int32_t* kinds = nullptr;
  int32_t count = -1;
  // Bit 16 is unknown and gets a log line that names the mask. Bit 1 is refused as well, with the
  // same return code.
  EXPECT_EQ(DB_table_list_tables(inst_, 16, &count, &names, &columns, &kinds), QO_INVALID_PARAM_VALUE);
  EXPECT_NE(log_text().find("Unexpected error in DB_table_list_tables, unknown bitmask 16."), std::string::npos);
  EXPECT_EQ(DB_table_list_tables(inst_, 1, &count, &names, &columns, &kinds), QO_INVALID_PARAM_VALUE);

  msstest::expect_version(odbc_, inst_);
  // Bit 8: one row per geometry or geography column, registered tables and
  // multiversioned views left out by the registry tests; system tables never listed.
  odbc_.expect(
      "SELECT SCHEMA_NAME(o.schema_id) owner, o.name table_name,  c.name column_name, t.name spatial_type F"
      "ROM sys.objects o INNER JOIN sys.columns c INNER JOIN sys.types t ON c.user_type_id = t.user_type_id"
      " AND c.user_type_id = t.user_type_id ON c.object_id = o.object_id WHERE o.type IN ('U','V') AND t.na"
      "me in ('geometry','geography') AND ((has_perms_by_name (QUOTENAME(SCHEMA_NAME(o.schema_id)) + '.' + "
      "o.name,'OBJECT','SELECT') = 1) OR (has_perms_by_name (QUOTENAME(SCHEMA_NAME(o.schema_id)) + '.' + o."
      "name,'OBJECT','INSERT') = 1) OR (has_perms_by_name (QUOTENAME(SCHEMA_NAME(o.schema_id)) + '.' + o.na"
      "me,'OBJECT','UPDATE') = 1) OR (has_perms_by_name (QUOTENAME(SCHEMA_NAME(o.schema_id)) + '.' + o.name"
      ",'OBJECT','DELETE') = 1)) AND NOT EXISTS ( SELECT * FROM  gisdb.vyr.VYR_table_registry r WHERE r.dat"
      "abase_name = 'gisdb' AND r.owner COLLATE CATALOG_DEFAULT  IN (SCHEMA_NAME(o.schema_id), '\"' + SCHEM"
      "A_NAME(o.schema_id) + '\"') AND r.table_name = o.name COLLATE CATALOG_DEFAULT  ) AND NOT EXISTS ( SE"
      "LECT * FROM  gisdb.vyr.VYR_table_registry r WHERE r.database_name = 'gisdb' AND r.owner COLLATE CATA"
      "LOG_DEFAULT  IN (SCHEMA_NAME(o.schema_id), '\"' + SCHEMA_NAME(o.schema_id) + '\"') AND r.imv_view_na"
      "me = o.name  COLLATE CATALOG_DEFAULT  ) ORDER BY owner, table_name, column_name");
  for (const char* c : {"owner", "table_name", "column_name", "spatial_type"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"GIS", "ROADS", "CENTERLINE", "geometry"});
  odbc_.row({"GIS", "ROADS", "ROUTE", "geography"});
  // The query does return this row, and it is dropped afterwards as a system table. Three rows
  // therefore give a count of 2.
  odbc_.row({"vyr", "VYR_layers", "SHAPE", "geometry"});
  ASSERT_EQ(DB_table_list_tables(inst_, 8, &count, &names, &columns, &kinds), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(names[0]), "gisdb.GIS.ROADS");
  EXPECT_EQ(N(columns[1]), "ROUTE");
  // The kind is 2 for geometry and 1 for geography. The three arrays run in parallel, so ROADS
  // appears twice, once for each of its spatial columns.
  EXPECT_EQ(kinds[0], 2);
  EXPECT_EQ(kinds[1], 1);
  // Names and columns hold one allocated string per entry, which must go before the arrays
  // themselves. Kinds is a plain array of numbers and needs one free.
  for (int32_t i = 0; i < count; ++i) {
    std::free(names[i]);
    std::free(columns[i]);
  }
  std::free(names);
  std::free(columns);
  std::free(kinds);

  // Bit 2 on an instance without the engine's tables: empty, no statement.
  inst_->system_tables = 0;
  // The count still holds 2 and names still points to freed memory from the call before. The call
  // must reset both even though it has nothing to read.
  ASSERT_EQ(DB_table_list_tables(inst_, 2, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
}

TEST_F(MssLocators, OnlyLocatorOfATableAndTheLogNameNumber) {
  open_ready();
  const char* others =
      "SELECT record_id from gisdb.vyr.VYR_metadata WHERE object_name = ? AND object_database = ? AND     object_owner = "
      "? AND object_type = 1 AND class_name = N'VYR internal' AND    property = N'Locator ID' AND prop_value <> ?";
  odbc_.expect(others);
  odbc_.binds({"ROADS", "gisdb", "GIS", "7"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  int32_t only = -1;
  // The query looks for records of this table that name a locator other than 7. No row means 7 is
  // the only one, so the answer is 1; the row with record 31 below turns it into 0.
  ASSERT_EQ(mss::db_table_uses_only_locator(inst_, u"ROADS", u"gisdb", u"GIS", 7, &only), 0);
  EXPECT_EQ(only, 1);
  EXPECT_NE(odbc_.params_log().find("1=ROADS;2=gisdb;3=GIS;4=7;"), std::string::npos) << odbc_.params_log();
  odbc_.expect(others);
  odbc_.binds({"ROADS", "gisdb", "GIS", "7"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"31"});
  ASSERT_EQ(mss::db_table_uses_only_locator(inst_, u"ROADS", u"gisdb", u"GIS", 7, &only), 0);
  EXPECT_EQ(only, 0);

  inst_->connection_id = 57;
  EXPECT_EQ(mss::db_log_name_number(inst_), 57);
  inst_->connection_id = 0;
  // Without a connection id the number is built from the process id and a remainder below 10000. A
  // process id of 123456 gives 3456 as the leading part, so the result lies between 34560000 and
  // 34569999. The largest possible value, 99999999, still fits an int32_t.
  const int32_t n = mss::db_log_name_number(inst_);
  EXPECT_EQ(n / 10000, int32_t(getpid() % 10000));
  EXPECT_LT(n % 10000, 10000);
}

}  // namespace
