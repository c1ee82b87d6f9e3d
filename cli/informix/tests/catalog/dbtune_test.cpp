// DBTUNE on Informix: the system tables' storage record read from the table (or the
// installation's file when there is none), an older table completed by its migration, an
// import that makes a missing table and loads it as one unit, and the texts a write
// refuses before any row goes. Rows go through the installed routines, whose integer
// answers are fetched and mapped.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Runs the DBTUNE calls of the Informix backend against a scripted connection and a temporary
// installation folder: reading the storage record, migrating, importing, inserting, listing and
// exporting. Each test queues the SQL in the order it will be sent, and where a file takes part it
// is written to the folder first. Writes go through an insert routine, and a row that exists
// already goes on to the update routine. The log of commits and rollbacks shows whether a write
// was kept as one unit.
constexpr const char* kCheck = "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune";
// Both keywords' rows come back in one result ordered by parameter only, so the keyword column has
// to decide which of two rows for a parameter counts.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
constexpr const char* kInsert = "{call VYRSCRIPT:vyr.insert_dbtune (?,?,?)}";
// The tests that insert queue this right after the insert, and give it binds only where a row
// exists already.
constexpr const char* kUpdate = "{call VYRSCRIPT:vyr.update_dbtune (?,?,?)}";
constexpr const char* kTruncate = "{ call VYRSCRIPT:vyr.truncate_dbtune( ) }";
// Serves both as a stored value in the scripted rows and as the built-in value that a migration is
// expected to insert.
constexpr const char* kTable = "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW";
constexpr const char* kIndex = "FILLFACTOR 90";

using Rows = std::vector<std::vector<std::string>>;

class InformixDbtune : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // The installation folder is found through this variable, and the files are read from its etc
    // folder, so it has to be set before a test makes a call that reads one.
    setenv("DIZUVEV", dir_.c_str(), 1);
    // The folder has to exist before write_file is called, which creates files but no folders.
    std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
    open_ready();
    odbc_.reset();
  }
  void TearDown() override {
    // The environment belongs to the process, so a value left here would lead later tests to this
    // test's folder.
    unsetenv("DIZUVEV");
    Scripted::TearDown();
  }
  // Ties the statement to the first connection. The query that checks for the table is queued
  // directly on odbc_ instead, which leaves its connection open.
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // A routine's integer answers, one per execution, the last repeating.
  void answers(const std::vector<const char*>& values) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    for (size_t i = 0; i < values.size(); ++i) {
      // The step to the next execution comes between two values and not before the first: {"0",
      // "-100"} answers 0 to the first row and -100 to the second.
      if (i) odbc_.next_execution();
      odbc_.row({values[i]});
    }
  }
  // A file of the etc folder holding one keyword's parameters.
  void write_file(const char* file, const char16_t* keyword, const std::vector<std::pair<const char16_t*, const char16_t*>>& params) {
    std::vector<DBTUNE_PARAM_INFO> list(params.size());
    // The texts are copied because config_string points to characters that can be written to.
    std::vector<std::u16string> values;
    for (const auto& p : params) values.emplace_back(p.second);
    // A second pass on purpose: the pointers are taken once the vector of texts is full, since
    // growing it would move the strings and leave earlier pointers dangling.
    for (size_t i = 0; i < params.size(); ++i) {
      vyr::core::wcopy(list[i].parameter_name, DBTUNE_NAME_LEN, params[i].first);
      list[i].config_string = values[i].data();
    }
    DBTUNE_KEYWORD_INFO k{};
    vyr::core::wcopy(k.keyword, DBTUNE_NAME_LEN, keyword);
    k.num_parameters = int32_t(list.size());
    // The keyword borrows the parameters and they borrow their texts, so all of these locals have
    // to live until the write below returns.
    k.parameters = list.data();
    DBTUNE_KEYWORD_INFO* keywords[] = {&k};
    ASSERT_EQ(MUB_dbtuneinfo_write_file(keywords, 1, vyr::core::widen(dir_ + "/etc/" + file).c_str()), 0);
  }
  // Builds the expected log of n ends on the first connection: with "commit" and 2 it is the same
  // commit entry twice, each closed by a semicolon.
  std::string ends(const char* kind, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(kind) + " " + std::to_string(first_) + ";";
    return out;
  }
};

TEST(InformixDbtuneParameters, TheLiveParametersAreListedTextOnesFirst) {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  // The list is built in, so no instance is needed to ask for it.
  ASSERT_EQ(DB_dbtune_get_parameters(nullptr, &names, &count), 0);
  std::vector<std::u16string> listed;
  for (int32_t i = 0; i < count; ++i) listed.push_back(vyr::core::wstr(names[i]));
  // The names were copied above, since this call frees both the strings and the array.
  MUB_dbtune_free_parameter_list(names, count);
  // 62 less the three obsolete ones; the one number comes last.
  ASSERT_EQ(listed.size(), 59u);
  EXPECT_EQ(listed.front(), u"B_STORAGE");
  EXPECT_EQ(listed.back(), u"MAX_CACHED_CURSORS");
  for (const char16_t* gone : {u"B_INDEX_SHAPE", u"A_INDEX_SHAPE", u"SESSION_TEMP_TABLE"})
    EXPECT_EQ(std::count(listed.begin(), listed.end(), gone), 0) << vyr::core::narrow(gone);
}

TEST_F(InformixDbtune, TheStorageRecordTakesTheKeywordsRowsOverTheDefaultsRows) {
  odbc_.expect(kCheck);
  expect(kKeywordRows);
  odbc_.binds({"DATA_DICTIONARY", "DEFAULTS"});
  // DEFAULTS comes first here and still loses: the row of DATA_DICTIONARY for the same parameter
  // gives the slot its text. STATES_INDEX has a row under DEFAULTS alone, so FILLFACTOR 80 is
  // used.
  odbc_.row({"DEFAULTS", "B_STORAGE", kTable});
  odbc_.row({"DATA_DICTIONARY", "B_STORAGE", "IN dbs2 EXTENT SIZE 32"});
  odbc_.row({"DEFAULTS", "STATES_INDEX", "FILLFACTOR 80"});
  odbc_.row({"DATA_DICTIONARY", "STATES_TABLE", "IN dbs2 EXTENT SIZE 64"});
  auto st = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  // The keyword is passed in lower case and bound in upper case.
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"data_dictionary", st.get()), 0);
  EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_FILLED);
  struct Slot {
    int slot;
    const char16_t* text;
  } slots[] = {
      {DB_SYSTAB_B_STORAGE, u"IN dbs2 EXTENT SIZE 32"},
      {DB_SYSTAB_STATES_TABLE, u"IN dbs2 EXTENT SIZE 64"},
      {DB_SYSTAB_STATES_INDEX, u"FILLFACTOR 80"},
      // No row: empty, not the built-in default.
      {DB_SYSTAB_B_INDEX_USER, u""},
      {DB_SYSTAB_VERSIONS_TABLE, u""},
  };
  for (const Slot& s : slots) EXPECT_EQ(vyr::core::wstr(st->text[s.slot]), s.text) << s.slot;
  odbc_.reset();

  // Neither the keyword nor DEFAULTS has a row: the record stays empty.
  odbc_.expect(kCheck);
  expect(kKeywordRows);
  odbc_.binds({"EMPTY_KEYWORD", "DEFAULTS"});
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"EMPTY_KEYWORD", st.get()), 0);
  EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_EMPTY);
  // The record still held the texts of the first read, so the call has to clear it even when no
  // row is found.
  EXPECT_EQ(st->text[DB_SYSTAB_B_STORAGE][0], 0);
}

TEST_F(InformixDbtune, WithoutTheTableTheStorageRecordComesFromTheInstallationsFile) {
  // The file has the fixed name dbtune.vyr, and its keyword must be the one asked for below.
  write_file("dbtune.vyr", u"DATA_DICTIONARY", {{u"B_STORAGE", u"EXTENT SIZE 32 NEXT SIZE 32 LOCK MODE ROW"}});
  auto st = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  odbc_.expect(kCheck);
  // The missing table shows up when the check is prepared, and error -206 is what turns the read
  // to the file.
  odbc_.fail_prepare("42S02", -206, "The specified table (dbtune) is not in the database.");
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", st.get()), 0);
  EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(vyr::core::wstr(st->text[DB_SYSTAB_B_STORAGE]), u"EXTENT SIZE 32 NEXT SIZE 32 LOCK MODE ROW");

  // With neither the table nor a folder to search, the read fails with QO_TABLE_NOEXIST, and the
  // record filled a moment ago goes back to empty.
  unsetenv("DIZUVEV");
  odbc_.expect(kCheck);
  odbc_.fail_prepare("42S02", -206, "The specified table (dbtune) is not in the database.");
  EXPECT_EQ(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", st.get()), QO_TABLE_NOEXIST);
  EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_EMPTY);
}

// The base tables' parameters the network, topology and terrain keywords carry.
const std::vector<std::pair<const char*, const char*>> kBaseParams = {
    {"B_STORAGE", kTable},  {"B_INDEX_USER", kIndex}, {"B_INDEX_ROWID", kIndex},      {"B_RTREE", ""},
    {"A_STORAGE", kTable},  {"A_INDEX_USER", kIndex}, {"A_INDEX_ROWID", kIndex},      {"A_INDEX_STATEID", kIndex},
    {"A_RTREE", ""},        {"D_STORAGE", kTable},    {"D_INDEX_DELETED_AT", kIndex}, {"D_INDEX_STATE_ROWID", kIndex},
};

TEST_F(InformixDbtune, AMigrationCompletesTheBuiltInKeywordsAndRewritesNothingElse) {
  // What the table holds after the obsolete rows went: every built-in keyword complete
  // but DEFAULTS without MAX_CACHED_CURSORS and no NETWORK_DEFAULTS at all, and a keyword
  // of the admin's own.
  Rows rows;
  // Rows here have two columns, keyword and parameter: the migration compares names and does not
  // read the values.
  auto add = [&](const char* keyword, const std::vector<const char*>& names) {
    for (const char* n : names) rows.push_back({keyword, n});
  };
  std::vector<const char*> base;
  for (const auto& p : kBaseParams) base.push_back(p.first);
  // Works on a copy, so the extra parameter of one keyword does not turn up in the next.
  auto base_and = [&](const char* more) {
    std::vector<const char*> v = base;
    v.push_back(more);
    return v;
  };
  // The keywords are added in alphabetical order, as the ORDER BY of the query returns them; a new
  // one belongs in its place in that order.
  add("DATA_DICTIONARY", {"B_STORAGE", "B_INDEX_USER", "B_INDEX_ROWID", "STATE_LINEAGES_TABLE", "STATES_TABLE",
                          "STATES_INDEX", "VERSIONS_TABLE", "VERSIONS_INDEX", "MVTABLES_MODIFIED_TABLE",
                          "MVTABLES_MODIFIED_INDEX", "XML_INDEX_TAGS_TABLE", "XML_INDEX_TAGS_INDEX"});
  add("DEFAULTS", {"B_STORAGE", "B_INDEX_USER", "B_INDEX_ROWID", "B_INDEX_TO_DATE", "B_RTREE", "A_STORAGE",
                   "A_INDEX_USER", "A_INDEX_ROWID", "A_INDEX_STATEID", "A_RTREE", "D_STORAGE", "D_INDEX_DELETED_AT",
                   "D_INDEX_STATE_ROWID", "S_STORAGE", "USE_EXCLUSIVE_LOCKING", "RAS_STORAGE", "RAS_INDEX_ID",
                   "BND_STORAGE", "BND_INDEX_ID", "BND_INDEX_COMPOSITE", "AUX_STORAGE", "AUX_INDEX_COMPOSITE",
                   "BLK_STORAGE", "BLK_LOB_STORAGE", "BLK_INDEX_COMPOSITE", "XML_DOC_STORAGE", "XML_DOC_LOB_STORAGE",
                   "XML_DOC_VAL_LOB_STORAGE", "XML_IDX_STORAGE", "XML_IDX_TEXT_TAG_STORAGE", "XML_IDX_INDEX_ID",
                   "XML_IDX_INDEX_TAG", "XML_IDX_INDEX_DOUBLE", "XML_IDX_INDEX_STRING", "XML_IDX_FULLTEXT_TYPE",
                   "XML_IDX_FULLTEXT_PARAMS", "XML_IDX_FULLTEXT_STORAGE", "UI_TEXT"});
  add("LOGFILE_DEFAULTS",
      {"LD_STORAGE", "LD_INDEX_DATA_ID", "LD_INDEX_ROWID", "LF_STORAGE", "SESSION_INDEX", "SESSION_STORAGE"});
  // This keyword has a single parameter and yet no insert is expected for it, since only built-in
  // keywords are completed.
  add("MY_KEYWORD", {"B_STORAGE"});
  add("NETWORK_DEFAULTS::DESC", base);
  add("NETWORK_DEFAULTS::NETWORK", base);
  add("TERRAIN_DEFAULTS", base_and("UI_TERRAIN_TEXT"));
  add("TERRAIN_DEFAULTS::EMBEDDED", base);
  add("TOPOLOGY_DEFAULTS", base_and("UI_TOPOLOGY_TEXT"));
  add("TOPOLOGY_DEFAULTS::DIRTYAREAS", base);

  // The backslash makes the underscore literal, so the pattern takes names that end in
  // _INDEX_SHAPE, such as B_INDEX_SHAPE and A_INDEX_SHAPE.
  expect("DELETE FROM vyr.dbtune WHERE parameter_name LIKE '%\\_INDEX_SHAPE' ESCAPE '\\' OR parameter_name = "
         "'SESSION_TEMP_TABLE'");
  odbc_.row_count(4);
  expect("SELECT keyword, parameter_name FROM vyr.dbtune order by keyword");
  odbc_.column("keyword", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("parameter_name", SQL_WVARCHAR, 32, 0, false);
  for (const auto& r : rows) odbc_.row({r[0].c_str(), r[1].c_str()});
  expect(kInsert);
  // One prepared insert runs fifteen times: this missing parameter, the twelve base parameters of
  // NETWORK_DEFAULTS, then its comment and its text. The binds are listed in the order of the
  // executions.
  odbc_.binds({"DEFAULTS", "MAX_CACHED_CURSORS", "80"});
  for (const auto& [name, value] : kBaseParams) odbc_.binds({"NETWORK_DEFAULTS", name, value});
  // The network keyword's comment and text are its own.
  odbc_.binds({"NETWORK_DEFAULTS", "COMMENT", "The base system initialization parameters for NETWORK_DEFAULTS"});
  odbc_.binds({"NETWORK_DEFAULTS", "UI_NETWORK_TEXT", "The network default configuration"});
  // A single answer is enough for all fifteen, as the last one repeats.
  answers({"0"});
  // No binds and no answer: every insert succeeds, so no row goes through the update.
  expect(kUpdate);
  DBTUNE_ERROR_INFO error{};
  ASSERT_EQ(DB_dbtune_table_migrate(inst_, nullptr, &error), 0);
  EXPECT_EQ(odbc_.transactions(), ends("commit", 2)) << "the delete's and the migration's own";
  EXPECT_NE(log_text().find("WARNING: Config parameter \"MAX_CACHED_CURSORS\" not found in keyword \"DEFAULTS\"."),
            std::string::npos);
}

TEST_F(InformixDbtune, AnImportMakesAMissingTableWithTheDataDictionarysStorageAndLoadsIt) {
  // The two files have separate roles: dbtune.vyr supplies the storage clause for the table to be
  // made, and gis.vyr holds the rows to be loaded.
  write_file("dbtune.vyr", u"DATA_DICTIONARY", {{u"B_STORAGE", u"EXTENT SIZE 32 NEXT SIZE 32 LOCK MODE ROW"}});
  write_file("gis.vyr", u"MY_KEYWORD", {{u"B_STORAGE", u"IN dbs3"}, {u"A_STORAGE", u"IN dbs4"}});
  expect(kTruncate);
  // This answer of the truncate leads to making the table, where -20025 in the test of a failing
  // import ends the call.
  answers({"-20037"});
  // The check is asked again to find the storage for the new table; as it fails, the clause comes
  // from the file and ends the CREATE TABLE below.
  odbc_.expect(kCheck);
  odbc_.fail_prepare("42S02", -206, "The specified table (dbtune) is not in the database.");
  expect("CREATE TABLE VYRSCRIPT:vyr.dbtune (keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, "
         "config_string CHAR(2048), UNIQUE (keyword,parameter_name) CONSTRAINT dbtune_uk) EXTENT SIZE 32 NEXT SIZE "
         "32 LOCK MODE ROW");
  // The grant follows the creation and precedes the rows, so every user can read the new table.
  expect("GRANT SELECT ON VYRSCRIPT:vyr.dbtune TO PUBLIC");
  expect(kInsert);
  odbc_.binds({"MY_KEYWORD", "B_STORAGE", "IN dbs3"});
  odbc_.binds({"MY_KEYWORD", "A_STORAGE", "IN dbs4"});
  answers({"0"});
  expect(kUpdate);
  ASSERT_EQ(DB_instance_import_dbtune(inst_, u"gis.vyr", 1), 0);
  // Looks for the absence of a rollback only; how many commits the creation and the load take is
  // left open.
  EXPECT_EQ(odbc_.transactions().find("rollback"), std::string::npos) << odbc_.transactions();
}

TEST_F(InformixDbtune, AnImportFailingHalfWayLeavesTheTableAsItWas) {
  write_file("gis.vyr", u"MY_KEYWORD", {{u"B_STORAGE", u"IN dbs3"}, {u"A_STORAGE", u"IN dbs4"}});
  // The answers of the three routines for one import. An empty list of inserts means that neither
  // the insert nor the update is expected.
  struct Case {
    const char* truncated;
    std::vector<const char*> inserted;
    const char* updated;
    int code;
  } cases[] = {
      // The second row is there already and its update is refused.
      {"0", {"0", "-100"}, "-20025", QO_NO_PERMISSIONS},
      // The table cannot be emptied: nothing is loaded.
      {"-20025", {}, nullptr, QO_NO_PERMISSIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    expect(kTruncate);
    answers({c.truncated});
    if (!c.inserted.empty()) {
      expect(kInsert);
      odbc_.binds({"MY_KEYWORD", "B_STORAGE", "IN dbs3"});
      odbc_.binds({"MY_KEYWORD", "A_STORAGE", "IN dbs4"});
      answers(c.inserted);
      expect(kUpdate);
      // Only A_STORAGE gets here. B_STORAGE was answered with 0 and is in, while -100 sends the
      // second row to the update, whose -20025 then fails the import.
      odbc_.binds({"MY_KEYWORD", "A_STORAGE", "IN dbs4"});
      answers({c.updated});
    }
    EXPECT_EQ(DB_instance_import_dbtune(inst_, u"gis.vyr", 1), c.code);
    // The one commit is the update's start, before the import sent anything.
    const std::string first_commit = "commit " + std::to_string(first_) + ";";
    // Without a position rfind gives the last occurrence, so 0 means that this commit opens the
    // log and no later one follows on the connection.
    EXPECT_EQ(odbc_.transactions().rfind(first_commit), 0u) << odbc_.transactions();
    // The rollback takes back the emptying of the table together with the rows loaded so far.
    EXPECT_NE(odbc_.transactions().find("rollback"), std::string::npos);
    odbc_.reset();
  }
}

TEST_F(InformixDbtune, ARowThatIsThereAlreadyTakesTheNewValueThroughTheUpdate) {
  std::u16string value = u"IN dbs5";
  DBTUNE_PARAM_INFO param{};
  vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, u"b_storage");
  // The parameter only borrows the text, so value has to outlive the insert.
  param.config_string = value.data();
  DBTUNE_KEYWORD_INFO k{};
  // Both names are given in lower case and are expected in upper case in the binds of the insert
  // and of the update.
  vyr::core::wcopy(k.keyword, DBTUNE_NAME_LEN, u"my_keyword");
  k.num_parameters = 1;
  k.parameters = &param;
  DBTUNE_KEYWORD_INFO* list[] = {&k};
  expect(kInsert);
  odbc_.binds({"MY_KEYWORD", "B_STORAGE", "IN dbs5"});
  // The duplicate as the routine answers it.
  answers({"-100"});
  // The update takes the same three values in the same order as the insert that was refused.
  expect(kUpdate);
  odbc_.binds({"MY_KEYWORD", "B_STORAGE", "IN dbs5"});
  answers({"0"});
  EXPECT_EQ(DB_dbtune_insert(inst_, list, 1, 1, nullptr), 0);
  // The refused insert and the update that follows are one unit with one commit.
  EXPECT_EQ(odbc_.transactions(), ends("commit", 1));
  EXPECT_EQ(inst_->common.xerr.code, 0) << "the insert's refusal is not the call's error";
}

TEST_F(InformixDbtune, AWriteRefusesATextItsDdlCannotTakeBeforeAnyRowGoes) {
  // Each value would end up in the text of a DDL statement, where it cannot be bound. A semicolon
  // would start a second statement, two dashes would hide what follows, and an open quote or a
  // closing parenthesis would change where the clause ends.
  struct Case {
    const char16_t* parameter;
    const char16_t* value;
  } cases[] = {
      {u"B_STORAGE", u"EXTENT SIZE 16; DROP TABLE vyr.layers"},
      {u"B_STORAGE", u"IN dbs1 -- EXTENT SIZE 16"},
      // Informix's own clauses: balanced quotes, its words only.
      {u"B_STORAGE", u"IN 'dbs1"},
      {u"STATES_TABLE", u"EXTENT SIZE 16 EXECUTE PROCEDURE vyr.drop_all()"},
      // The full-text parameters stay inside their list.
      {u"XML_IDX_FULLTEXT_PARAMS", u"delete='deferred') IN dbs1 ("},
      {u"XML_IDX_FULLTEXT_PARAMS", u"delete='deferred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.value));
    std::u16string value = c.value;
    DBTUNE_PARAM_INFO ok{}, bad{};
    vyr::core::wcopy(ok.parameter_name, DBTUNE_NAME_LEN, u"A_STORAGE");
    std::u16string fine = u"IN dbs2";
    ok.config_string = fine.data();
    vyr::core::wcopy(bad.parameter_name, DBTUNE_NAME_LEN, c.parameter);
    bad.config_string = value.data();
    // The good parameter comes first: as no statement is sent at all, the whole list must have
    // been checked before the first row.
    DBTUNE_PARAM_INFO params[] = {ok, bad};
    DBTUNE_KEYWORD_INFO k{};
    vyr::core::wcopy(k.keyword, DBTUNE_NAME_LEN, u"my_keyword");
    k.num_parameters = 2;
    k.parameters = params;
    DBTUNE_KEYWORD_INFO* list[] = {&k};
    DBTUNE_ERROR_INFO error{};
    EXPECT_EQ(DB_dbtune_insert(inst_, list, 1, 1, &error), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(odbc_.statements(), "");
    // The error record names the keyword in upper case, as it would have been stored, with the
    // parameter that was refused.
    EXPECT_EQ(vyr::core::wstr(error.keyword), u"MY_KEYWORD");
    EXPECT_EQ(vyr::core::wstr(error.parameter_name), c.parameter);
  }
  // A full-text index's parameters of Informix's form are taken as they are.
  std::u16string value = u"delete='deferred'";
  DBTUNE_PARAM_INFO param{};
  vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, u"XML_IDX_FULLTEXT_PARAMS");
  param.config_string = value.data();
  DBTUNE_KEYWORD_INFO k{};
  vyr::core::wcopy(k.keyword, DBTUNE_NAME_LEN, u"MY_KEYWORD");
  k.num_parameters = 1;
  k.parameters = &param;
  DBTUNE_KEYWORD_INFO* list[] = {&k};
  expect(kInsert);
  // The value is bound and not written into the statement, so its quotes arrive unchanged and are
  // not doubled.
  odbc_.binds({"MY_KEYWORD", "XML_IDX_FULLTEXT_PARAMS", "delete='deferred'"});
  answers({"0"});
  expect(kUpdate);
  EXPECT_EQ(DB_dbtune_insert(inst_, list, 1, 1, nullptr), 0);
  EXPECT_EQ(odbc_.transactions(), ends("commit", 1));
}

}  // namespace

namespace {

// The order brings the rows of one keyword together, which is how several rows become one record.
constexpr const char* kAllRowsByKeyword =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune ORDER BY keyword";

// Takes over the temporary folder and the open connection of the base fixture and adds results
// with all three columns.
class InformixDbtuneLists : public InformixDbtune {
 protected:
  // Queues the statement with its rows; a test whose query has markers adds the binds afterwards,
  // to the statement queued last.
  void expect_rows(const char* sql, const Rows& rows) {
    expect(sql);
    odbc_.column("keyword", SQL_VARCHAR, 32, 0, false);
    odbc_.column("parameter_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("config_string", SQL_VARCHAR, 2048, 0, true);
    for (const auto& r : rows) odbc_.row({r[0].c_str(), r[1].c_str(), r[2].c_str()});
  }
};

TEST_F(InformixDbtuneLists, KeywordsAndRowsAreListedByWhatTheClientNames) {
  expect("SELECT DISTINCT keyword FROM VYRSCRIPT:vyr.dbtune");
  odbc_.column("keyword", SQL_VARCHAR, 32, 0, false);
  odbc_.row({"DEFAULTS"});
  odbc_.row({"MYKW"});
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_keyword_list(inst_, &names, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(vyr::core::narrow(names[1]), "MYKW");
  // The names and their array belong to the caller and go back through the library's own function.
  MUB_dbtune_free_keyword_list(names, count);

  struct Case {
    const char* what;
    const char16_t* keyword;
    const char16_t* parameter;
    const char* sql;
    std::vector<std::string> binds;
    Rows rows;
    // Counts keywords and not rows: the three rows of the first case belong to DEFAULTS and MYKW
    // and make two records.
    int32_t records;
  } cases[] = {
      {"every row", nullptr, nullptr, kAllRowsByKeyword, {},
       {{"DEFAULTS", "B_STORAGE", kTable}, {"MYKW", "B_STORAGE", "IN dbs1"}, {"MYKW", "A_STORAGE", "IN dbs2"}}, 2},
      {"a keyword's rows", u"mykw", nullptr,
       "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ?", {"MYKW"},
       {{"MYKW", "B_STORAGE", "IN dbs1"}}, 1},
      {"one parameter", u"mykw", u"b_storage",
       "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? AND "
       "parameter_name = ?",
       {"MYKW", "B_STORAGE"}, {{"MYKW", "B_STORAGE", "IN dbs1"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_rows(c.sql, c.rows);
    if (!c.binds.empty()) odbc_.binds(c.binds);
    DBTUNE_KEYWORD_INFO** list = nullptr;
    count = 0;
    ASSERT_EQ(DB_dbtune_get_list(inst_, c.keyword, c.parameter, &list, &count), 0);
    ASSERT_EQ(count, c.records);
    // The last record has to carry the keyword of the last row, so the list keeps the order of the
    // result.
    EXPECT_EQ(vyr::core::narrow(list[count - 1]->keyword), c.rows.back()[0]);
    MUB_dbtunekeywordinfo_free_list(list, count);
  }
  EXPECT_EQ(odbc_.faults(), "");
  // A missing output is refused up front, with no statement queued for the call.
  EXPECT_EQ(DB_dbtune_get_list(inst_, nullptr, nullptr, nullptr, &count), QO_INVALID_POINTER);
  EXPECT_EQ(DB_dbtune_get_keywords(nullptr, &names, &count), QO_INVALID_POINTER);
}

TEST_F(InformixDbtuneLists, ARefusedListIsAnsweredWithNothingHandedOut) {
  expect(kAllRowsByKeyword);
  odbc_.fail_prepare("S0002", -206, "The specified table (dbtune) is not in the database.");
  // A pointer that is not null but never followed, with a count of 7: both must be overwritten, or
  // a caller would try to free a list it was not given.
  DBTUNE_KEYWORD_INFO** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(this);
  int32_t count = 7;
  EXPECT_NE(DB_dbtune_get_list(inst_, nullptr, nullptr, &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(InformixDbtuneLists, TheExportWritesTheRowsToAFileOfTheEtcFolderOnly) {
  expect_rows(kAllRowsByKeyword, {{"MYKW", "B_STORAGE", "IN dbs1"}, {"MYKW", "A_STORAGE", "IN dbs2"}});
  ASSERT_EQ(DB_instance_export_dbtune(inst_, u"round.vyr"), 0);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  // The file is read back with the library's reader, so the check covers its form as well as its
  // presence.
  ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &count, vyr::core::widen(dir_ + "/etc/round.vyr").c_str(), 0), 0);
  bool found = false;
  for (int32_t i = 0; i < count; ++i)
    if (vyr::core::narrow(list[i]->keyword) == "MYKW") found = list[i]->num_parameters == 2;
  MUB_dbtunekeywordinfo_free_list(list, count);
  EXPECT_TRUE(found) << "the keyword's two rows are in the file";

  // A name leading out of the folder writes nothing.
  expect_rows(kAllRowsByKeyword, {{"MYKW", "B_STORAGE", "IN dbs1"}});
  EXPECT_EQ(DB_instance_export_dbtune(inst_, u"../out.vyr"), QO_INVALID_PARAM_VALUE);
  // Seen from the etc folder, ../out.vyr is out.vyr in the installation folder itself, and that is
  // where the check looks.
  EXPECT_FALSE(std::ifstream(dir_ + "/out.vyr").good());
}

}  // namespace
