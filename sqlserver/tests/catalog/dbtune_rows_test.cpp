// DBTUNE rows on SQL Server: the keyword and row listings with the keywords hidden by
// server level and binary-storage rule, the migration that removes old rows and completes
// the built-in keywords as one unit of work, and the system tables' storage record from
// the table, from the installation's file and on Azure SQL Database.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "dbtune_migrated_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/dbtune_records.h"

namespace {

using msstest::N;
using MssDbtuneRows = msstest::Scripted;

// Hides a keyword as a whole as soon as one of its rows names a native type, since the subselect
// collects keywords and not rows. The run of blanks belongs to the statement text the tests
// expect.
constexpr const char* kHideNative =
    " WHERE keyword NOT IN (select keyword from gisdb.vyr.VYR_dbtune WHERE config_string=     'GEOMETRY' OR "
    "config_string = 'GEOGRAPHY')";

// Copies the names into strings before the list is released, so the result outlives the call's
// memory. The return code goes out through rc, which lets a test compare the list in one
// expression and check the code afterwards.
std::vector<std::string> keywords_of(DB_INSTANCE* inst, int* rc) {
  VYRWCHAR** names = nullptr;
  int32_t count = -1;
  *rc = DB_dbtune_get_keywords(inst, &names, &count);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(N(names[i]));
  MUB_dbtune_free_keyword_list(names, count);
  return out;
}

TEST_F(MssDbtuneRows, KeywordsHideNativeStorageBelowLevelFour) {
  open_ready();
  struct Case {
    int32_t level;
    std::string sql;
  };
  const Case cases[] = {{3, std::string("SELECT DISTINCT keyword FROM gisdb.vyr.VYR_dbtune") + kHideNative},
                        {6, "SELECT DISTINCT keyword FROM gisdb.vyr.VYR_dbtune"}};
  for (const Case& c : cases) {
    // The level is set by hand on the open connection, so both statements are tested without
    // connecting again.
    inst_->server_version_level = c.level;
    odbc_.expect(c.sql.c_str());
    odbc_.row({"DEFAULTS"});
    odbc_.row({"LOGFILE_DEFAULTS"});
    int rc = 1;
    EXPECT_EQ(keywords_of(inst_, &rc), (std::vector<std::string>{"DEFAULTS", "LOGFILE_DEFAULTS"})) << c.level;
    EXPECT_EQ(rc, 0);
  }
  odbc_.expect("SELECT DISTINCT keyword FROM gisdb.vyr.VYR_dbtune");
  // A table without rows is a success with an empty list, unlike the missing table below, where
  // the list is empty too but the server's error 208 comes back as QO_TABLE_NOEXIST. The return
  // code is what tells the two apart.
  odbc_.column("keyword", SQL_WVARCHAR, 32, 0, false);  // and no row
  int rc = 1;
  EXPECT_TRUE(keywords_of(inst_, &rc).empty());
  EXPECT_EQ(rc, 0);
  odbc_.expect("SELECT DISTINCT keyword FROM gisdb.vyr.VYR_dbtune");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_dbtune'.");
  EXPECT_EQ(keywords_of(inst_, &rc).size(), 0u);
  EXPECT_EQ(rc, QO_TABLE_NOEXIST);
}

// What a listing gives: records of consecutive rows of one keyword, the texts copied.
std::string listing(DB_INSTANCE* inst, const char16_t* keyword, const char16_t* parameter, int* rc) {
  // A pointer that is neither null nor usable: when the count is 0, the check further down proves
  // that the call itself set the list to null. It is not dereferenced here, because the loop runs
  // only for a positive count.
  DBTUNE_KEYWORD_INFO** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(1);
  int32_t count = -1;
  *rc = DB_dbtune_get_list(inst, keyword, parameter, &list, &count);
  std::string out;
  for (int32_t k = 0; k < count; ++k) {
    out += N(list[k]->keyword) + ":";
    for (int32_t p = 0; p < list[k]->num_parameters; ++p)
      out += " " + N(list[k]->parameters[p].parameter_name) + "=" + N(list[k]->parameters[p].config_string);
    out += ";";
  }
  if (count == 0) EXPECT_EQ(list, nullptr);
  MUB_dbtunekeywordinfo_free_list(list, count);
  return out;
}

TEST_F(MssDbtuneRows, ListingsByKeywordParameterOrAll) {
  open_ready();
  struct Case {
    const char* what;
    const char16_t* keyword;
    const char16_t* parameter;
    int32_t level;
    int32_t binary_allowed;
    std::string sql;
    std::vector<std::string> bound;  // the names, folded
  };
  const std::string select = "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune";
  // Naming a keyword drops both the hiding and the ordering. Without one, the rows must come
  // ordered by keyword, because records are built from consecutive rows. A null and an empty
  // keyword both mean all. The hiding conditions add up: level 3 contributes the two native types
  // and a disallowed binary storage contributes VYRBINARY, joined in one subselect.
  const Case cases[] = {
      {"one row", u"defaults", u"b_storage", 6, 1, select + "     where keyword = ? AND parameter_name = ?",
       {"DEFAULTS", "B_STORAGE"}},
      {"one keyword", u"defaults", nullptr, 6, 1, select + "     where keyword = ?", {"DEFAULTS"}},
      {"all on level 6", nullptr, nullptr, 6, 1, select + " ORDER BY keyword"},
      {"all without binary storage", u"", nullptr, 6, 0,
       select +
           " WHERE keyword NOT IN (select keyword from gisdb.vyr.VYR_dbtune WHERE config_string =         "
           "N'VYRBINARY') ORDER BY keyword"},
      {"all on level 3 without binary storage", nullptr, nullptr, 3, 0,
       select +
           " WHERE keyword NOT IN (select keyword from gisdb.vyr.VYR_dbtune WHERE config_string=     'GEOMETRY' OR "
           "config_string = 'GEOGRAPHY' OR config_string = 'VYRBINARY') ORDER BY keyword"},
  };
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    inst_->common.hooks.binary_storage_allowed = c.binary_allowed;
    odbc_.expect(c.sql.c_str());
    if (!c.bound.empty()) odbc_.binds(c.bound);
    // The same three rows answer each case. The first two make one record although their keywords
    // differ in case, and the record keeps the first spelling, DEFAULTS. Parameters stay in row
    // order, B before A, and a null text is listed as an empty one.
    odbc_.row({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
    odbc_.row({"defaults", "A_STORAGE", nullptr});
    odbc_.row({"MYKEY", "B_STORAGE", "ON [K]"});
    int rc = 1;
    EXPECT_EQ(listing(inst_, c.keyword, c.parameter, &rc),
              "DEFAULTS: B_STORAGE=ON [GIS] A_STORAGE=;MYKEY: B_STORAGE=ON [K];")
        << c.what;
    EXPECT_EQ(rc, 0) << c.what;
  }
  // names go out as parameters, folded
  EXPECT_NE(odbc_.params_log().find("1=DEFAULTS;2=B_STORAGE;\n1=DEFAULTS;\n"), std::string::npos)
      << odbc_.params_log();
  // A keyword that has no rows is not an error: the result has its columns but no row, and the
  // caller gets an empty list with return code 0.
  odbc_.expect((select + "     where keyword = ?").c_str());
  odbc_.binds({"NOSUCH"});
  for (const char* column : {"keyword", "parameter_name", "config_string"})
    odbc_.column(column, SQL_WVARCHAR, 32, 0, true);
  int rc = 1;
  EXPECT_EQ(listing(inst_, u"NOSUCH", nullptr, &rc), "");
  EXPECT_EQ(rc, 0);
}

// Counts exact keywords, while the delete it triggers takes in the wider pattern 'ZUT_%'.
// ZUT_GAZETTEER, for instance, does not make the count rise but is removed once one of the counted
// rows exists.
constexpr const char* kOldRowsCount =
    "SELECT count(*) FROM gisdb.vyr.VYR_dbtune  WHERE keyword = 'ZUT_METADATAFEATURES' OR  keyword = "
    "'ZUT_METADATADEFAULTS' OR  keyword = 'ZUT_METADATARELATIONSHIPS2' OR  keyword = 'ZUT_METADATAWORDINDEX2' OR  "
    "parameter_name LIKE 'XML_TAGS_%'";
// The insert and the update take the same three parameters in the same order: keyword, parameter
// name, text. A row refused by the first can therefore be given to the second unchanged.
constexpr const char* kInsertCall = "{ call gisdb.vyr.VYR_dbtune_def_insert (?, ?, ?) }";
constexpr const char* kUpdateCall = "{ call gisdb.vyr.VYR_dbtune_def_update (?, ?, ?) }";

// Scripts the statements in the order the migration issues them. The first delete is expected only
// when old rows were counted; the next two are expected either way. The insert is bound to each
// migrated built-in row, whereas the update gets no values, as no insert fails in this script.
void expect_cleanup(vyr::odbc::ScriptedOdbc& odbc, const char* old_rows) {
  odbc.expect(kOldRowsCount);
  odbc.row({old_rows});
  if (std::string(old_rows) != "0")
    odbc.expect(
        "DELETE FROM gisdb.vyr.VYR_dbtune WHERE keyword like 'ZUT_%' OR  parameter_name LIKE 'XML_TAGS_%'");
  odbc.expect("DELETE FROM gisdb.vyr.VYR_dbtune WHERE parameter_name LIKE '%TEXT_IN_ROW'");
  odbc.expect("DELETE FROM gisdb.vyr.VYR_dbtune WHERE parameter_name LIKE '%MS_SPINDEX'");
  odbc.expect(kInsertCall);
  for (const std::vector<std::string>& row : msstest::migrated_builtin_rows()) odbc.binds(row);
  odbc.expect(kUpdateCall);
}

// Moves on by one character after each hit, so overlapping hits count: "aa" is found twice in
// "aaa". The parts searched for here cannot overlap themselves, so each hit is one parameter or
// one warning.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A built-in keyword in the table gets only the parameters it lacks; one with no row is
// written in full with the built-in defaults; a keyword of the user's is left alone. The
// whole migration is committed once, at its end.
TEST_F(MssDbtuneRows, MigrationCompletesTheBuiltinKeywordsInOneUnitOfWork) {
  open_ready();
  inst_->server_version_level = 6;
  expect_cleanup(odbc_, "2");
  odbc_.expect("SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune ORDER BY keyword");
  // Three kinds of row: two parameters of a built-in keyword, one of them in lower case to show
  // that i_storage counts as I_STORAGE, and a keyword of the user's. The script has no row for any
  // other built-in keyword, so those must be written in full.
  odbc_.row({"DATA_DICTIONARY", "B_STORAGE", "ON [SYS]"});
  odbc_.row({"DATA_DICTIONARY", "i_storage", "ON [SYS]"});
  odbc_.row({"MYKEY", "B_STORAGE", "ON [K]"});
  // Taken after the connection is open, so that commits made while opening do not count towards
  // the migration's one.
  const int commits = odbc_.counts().commits;
  DBTUNE_ERROR_INFO error{};
  ASSERT_EQ(DB_dbtune_table_migrate(inst_, nullptr, &error), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  const std::string params = odbc_.params_log();
  // the parameters the keyword has stay as they are
  EXPECT_EQ(params.find("1=DATA_DICTIONARY;2=B_STORAGE;"), std::string::npos);
  EXPECT_EQ(params.find("1=DATA_DICTIONARY;2=I_STORAGE;"), std::string::npos);
  EXPECT_NE(params.find("1=DATA_DICTIONARY;2=B_INDEX_USER;3=WITH FILLFACTOR = 75;"), std::string::npos);
  EXPECT_NE(params.find("1=DATA_DICTIONARY;2=B_CLUSTER_ROWID;3=0;"), std::string::npos);
  EXPECT_EQ(params.find("MYKEY"), std::string::npos);
  // keywords of their own defaults, written in full; obsolete parameters never
  EXPECT_NE(params.find("1=ZUT_GAZETTEER;2=XML_COLUMN_STORAGE;3=VYR_XML;"), std::string::npos);
  EXPECT_NE(params.find("1=NETWORK_DEFAULTS;2=D_CLUSTER_ALL;3=0;"), std::string::npos);
  EXPECT_NE(params.find("1=NETWORK_GEOGRAPHY;2=UI_NETWORK_TEXT;3=User Interface description for SQL Server "
                        "GEOGRAPHY;"),
            std::string::npos);
  EXPECT_NE(params.find("1=TERRAIN_VYRBINARY::EMBEDDED;2=GEOMETRY_STORAGE;3=VYRBINARY;"), std::string::npos);
  // Searched without a keyword in front, so the check covers the rows of all keywords written by
  // the migration.
  EXPECT_EQ(params.find("2=LD_INDEX_1;"), std::string::npos);
  EXPECT_EQ(params.find("2=S_INDEX_1;"), std::string::npos);
  // LOGFILE_DEFAULTS had no row: its ten live parameters, a warning each
  EXPECT_EQ(occurrences(params, "1=LOGFILE_DEFAULTS;"), 10u);
  EXPECT_NE(params.find("1=LOGFILE_DEFAULTS;2=SESSION_TEMP_TABLE;3=1;"), std::string::npos);
  const std::string log = log_text();
  // Ten warnings against the ten rows written above: one warning for each parameter added.
  EXPECT_EQ(occurrences(log, "not found in keyword \"LOGFILE_DEFAULTS\""), 10u);
  EXPECT_NE(log.find("WARNING: Config parameter \"B_INDEX_USER\" not found in keyword \"DATA_DICTIONARY\"."),
            std::string::npos);
  // DEFAULTS: 109 live parameters
  EXPECT_EQ(occurrences(params, "1=DEFAULTS;"), 109u);
  EXPECT_EQ(params.find("1=DEFAULTS;2=ISOLATION_LEVEL;"), std::string::npos);
  EXPECT_EQ(params.find("1=DEFAULTS;2=STATES_TABLE;"), std::string::npos);
}

// A row that can be neither added nor changed ends the migration: the old rows' delete
// and the rows written before are rolled back, never committed, and the row is reported.
TEST_F(MssDbtuneRows, AFailedMigrationCommitsNothing) {
  open_ready();
  inst_->server_version_level = 3;
  odbc_.expect(kOldRowsCount);
  odbc_.row({"1"});
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_dbtune WHERE keyword like 'ZUT_%' OR  parameter_name LIKE 'XML_TAGS_%'");
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_dbtune WHERE parameter_name LIKE '%TEXT_IN_ROW'");
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_dbtune WHERE parameter_name LIKE '%MS_SPINDEX'");
  odbc_.expect(kInsertCall);
  // The insert and the update are bound to the same row, which shows the sequence: the update is
  // tried after the insert fails, and when it fails too the migration ends.
  odbc_.binds({"DEFAULTS", "F_STORAGE", ""});
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  odbc_.expect(kUpdateCall);
  odbc_.binds({"DEFAULTS", "F_STORAGE", ""});
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  // Level 3 also applies to the migration's own listing: keywords with native storage are left out
  // of it, as in the listings for clients.
  odbc_.expect((std::string("SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune") +
                kHideNative + " ORDER BY keyword")
                   .c_str());
  const int commits = odbc_.counts().commits, rollbacks = odbc_.counts().rollbacks;
  DBTUNE_ERROR_INFO error{};
  EXPECT_NE(DB_dbtune_table_migrate(inst_, nullptr, &error), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);
  // Asks for more rollbacks than before and not for an exact number; what matters is that at least
  // one happened and that the commit count above did not move.
  EXPECT_GT(odbc_.counts().rollbacks, rollbacks);
  EXPECT_EQ(N(error.keyword), "DEFAULTS");
  EXPECT_EQ(N(error.parameter_name), "F_STORAGE");
  // The server's message must outlast the rollback, which runs after the failure and could
  // otherwise leave the caller without the cause.
  EXPECT_NE(N(inst_->common.xerr.message).find("would be truncated"), std::string::npos);
}

// Reads the asked keyword and its fallback in one statement. Since the order is by parameter name,
// rows of the two keywords can alternate, and the keyword column is needed to tell them apart.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

// Scripts the test for the table, which asks for two names in turn. No row is given in either
// case, so the table counts as present when the statement succeeds, not when it holds data. Error
// 208 on the first name ends the test, and the second is then not asked.
void expect_dbtune_table(vyr::odbc::ScriptedOdbc& odbc, bool there) {
  odbc.expect("select keyword from gisdb.vyr.VYR_dbtune");
  if (!there) {
    odbc.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_dbtune'.");
    return;
  }
  odbc.expect("select keyword from vyr.dbtune");
}

TEST_F(MssDbtuneRows, SystemTableStorageFromTheTable) {
  open_ready();
  inst_->server_version_level = 6;
  expect_dbtune_table(odbc_, true);
  odbc_.expect(kKeywordRows);
  odbc_.binds({"DATA_DICTIONARY", "DEFAULTS"});
  odbc_.row({"DATA_DICTIONARY", "B_STORAGE", "ON [SYS]"});
  odbc_.row({"DATA_DICTIONARY", "STATES_INDEX", "WITH FILLFACTOR = 90"});
  odbc_.row({"DEFAULTS", "XML_INDEX_TAGS_TABLE", "ON [XML]"});
  auto config = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  // An arbitrary starting value, so that the filled state checked below must have been written by
  // the call.
  config->state = 7;
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", config.get()), 0);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_FILLED);
  // The texts come from three places. B_STORAGE and STATES_INDEX have rows under DATA_DICTIONARY,
  // and the tags table is found under DEFAULTS. VERSIONS_INDEX has no row at all and gets the
  // built-in WITH FILLFACTOR = 75, while STATES_TABLE, also without a row, stays empty.
  EXPECT_EQ(N(config->text[DB_SYSTAB_B_STORAGE]), "ON [SYS]");
  EXPECT_EQ(N(config->text[DB_SYSTAB_STATES_INDEX]), "WITH FILLFACTOR = 90");
  EXPECT_EQ(N(config->text[DB_SYSTAB_XML_INDEX_TAGS_TABLE]), "ON [XML]");
  EXPECT_EQ(N(config->text[DB_SYSTAB_VERSIONS_INDEX]), "WITH FILLFACTOR = 75");
  EXPECT_EQ(N(config->text[DB_SYSTAB_STATES_TABLE]), "");
}

// Without the table the installation's file holds the texts; on Azure SQL Database the
// record is usable even when the file cannot be read, its index texts a single blank.
TEST_F(MssDbtuneRows, SystemTableStorageWithoutTheTable) {
  open_ready();
  // The directory must exist first, because opening an ofstream does not create one. The stream on
  // the next line is a temporary, so the file is flushed and closed before the storage record is
  // read.
  std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
  std::ofstream(dir_ + "/etc/dbtune.vyr") << "##DATA_DICTIONARY\nB_STORAGE \"ON [FILE]\"\nEND\n";
  auto config = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  expect_dbtune_table(odbc_, false);
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", config.get()), 0);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(N(config->text[DB_SYSTAB_B_STORAGE]), "ON [FILE]");
  EXPECT_EQ(inst_->common.xerr.code, 0) << "a missing table is no error here";

  // With the file gone neither source is left. The record still holds the texts of the first read,
  // so the empty state expected next shows that a failed read resets it.
  std::remove((dir_ + "/etc/dbtune.vyr").c_str());
  expect_dbtune_table(odbc_, false);
  EXPECT_NE(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", config.get()), 0);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_EMPTY);
  EXPECT_NE(log_text().find("WARNING: ("), std::string::npos);
  EXPECT_NE(log_text().find("Unable to read system table storage config from"), std::string::npos);

  // Set for this one call and put back right after it, so that the last step and the closing of
  // the connection run as on an ordinary server.
  inst_->azure = 1;
  expect_dbtune_table(odbc_, false);
  DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", config.get());
  inst_->azure = 0;
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_FILLED);
  // A single blank is not the same as an empty text: it stands in the index slots where a built-in
  // text would otherwise be, such as the fill factor VERSIONS_INDEX got in the test before.
  // B_STORAGE, which is no index slot, stays empty.
  for (int slot : {DB_SYSTAB_B_INDEX_USER, DB_SYSTAB_B_INDEX_ROWID, DB_SYSTAB_STATES_INDEX,
                   DB_SYSTAB_STATE_LINEAGES_INDEX, DB_SYSTAB_VERSIONS_INDEX, DB_SYSTAB_MVTABLES_MODIFIED_INDEX,
                   DB_SYSTAB_XML_INDEX_TAGS_INDEX})
    EXPECT_EQ(N(config->text[slot]), " ") << slot;
  EXPECT_EQ(N(config->text[DB_SYSTAB_B_STORAGE]), "");

  // a failing existence test is returned
  odbc_.expect("select keyword from gisdb.vyr.VYR_dbtune");
  // Error 229 does not mean a missing table, so neither the second name nor the file is tried;
  // this one statement is all the script holds.
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  EXPECT_NE(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", config.get()), 0);
  EXPECT_NE(log_text().find("DB_read_system_tab_storage_config() ERROR: Reading dbtune table ("), std::string::npos);
}

}  // namespace
