// DBTUNE on DB2: a keyword read with its DEFAULTS fallback, the parameter list, rows
// written and deleted through the engine's procedures with their result codes mapped, a
// file of the installation's etc folder exported and imported (a name leading out of it
// refused, an unreadable file changing nothing), and the system tables' storage record.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_routines.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kKeywordRead =
    "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";
constexpr const char* kInsertCall = "call VYR.vyr_insert_dbtune (?,?,?,?,?)";
constexpr const char* kUpdateCall = "call VYR.vyr_update_dbtune (?,?,?,?,?)";
constexpr const char* kDeleteCall = "call VYR.vyr_delete_dbtune (?,?,?,?)";
constexpr const char* kTruncateCall = "call VYR.vyr_trunc_dbtune (?,?)";
constexpr const char* kAllRows = "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE ORDER BY keyword";

std::string N(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// One keyword of a file or request with its parameters.
struct Keyword {
  DBTUNE_KEYWORD_INFO info{};
  std::vector<DBTUNE_PARAM_INFO> params;
  std::vector<std::u16string> values;
  Keyword(const char16_t* keyword, std::vector<std::pair<const char16_t*, const char16_t*>> rows) {
    vyr::core::wcopy(info.keyword, DBTUNE_NAME_LEN, keyword);
    values.reserve(rows.size());
    for (auto& [name, value] : rows) {
      values.push_back(value);
      DBTUNE_PARAM_INFO p{};
      vyr::core::wcopy(p.parameter_name, DBTUNE_NAME_LEN, name);
      params.push_back(p);
    }
    for (size_t i = 0; i < params.size(); ++i) params[i].config_string = values[i].data();
    info.num_parameters = static_cast<int32_t>(params.size());
    info.parameters = params.data();
  }
};

class Db2Dbtune : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    home_ = vyr::core::temp_path() + "/db2_dbtune_" + std::to_string(::getpid());
    std::filesystem::create_directories(home_ + "/etc");
    setenv("DIZUVEV", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home_);
    db2test::Db2OpenTest::TearDown();
  }
  // A call's execution: its inputs and two outputs, the result code it answers.
  void expect_call_run(std::vector<std::string> inputs, const char* code) {
    inputs.push_back("<out>");
    inputs.push_back("<out>");
    scripted_db2().binds(inputs);
    scripted_db2().output(int(inputs.size()) - 1, code);
    scripted_db2().output(int(inputs.size()), "refused by the procedure");
  }
  // An import of MYKW's two rows: the table emptied, then each row's insert call, the
  // second answering `second`; the update call after them.
  void expect_import_of_two_rows(const char* second) {
    auto& odbc = scripted_db2();
    odbc.expect(kTruncateCall);
    odbc.output(1, "0");
    odbc.output(2, "");
    odbc.expect(kInsertCall);
    expect_call_run({"MYKW", "B_STORAGE", "IN TS1"}, "0");
    odbc.next_execution();
    expect_call_run({"MYKW", "A_STORAGE", "IN ADDS"}, second);
    odbc.expect(kUpdateCall);
  }
  void expect_rows_columns() {
    scripted_db2().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
  }
  std::string home_;
};

TEST_F(Db2Dbtune, AKeywordWithOnlyDefaultsRowsReadsAsDefaults) {
  auto& odbc = scripted_db2();
  odbc.expect(kKeywordRead);
  odbc.binds({"MYKW", "DEFAULTS"});
  expect_rows_columns();
  odbc.row({"DEFAULTS", "B_STORAGE", "IN GISSPACE"});
  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(inst_, 0, u"mykw", &k), 0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(N(k->name), "DEFAULTS");
  EXPECT_EQ(k->own_rows, 0);
  EXPECT_EQ(N(vyr::common::db_dbtune_param_get_string(k, 0)), "IN GISSPACE");
  // A built-in default stands where no row gives a value.
  EXPECT_EQ(N(vyr::common::db_dbtune_param_get_string(k, 25)), "80");

  odbc.expect(kKeywordRead);
  odbc.binds({"MYKW", "DEFAULTS"});
  expect_rows_columns();
  odbc.row({"DEFAULTS", "B_STORAGE", "IN GISSPACE"});
  EXPECT_EQ(vyr::common::db_dbtune_get_defaults_keyword(inst_, u"mykw", &k), QO_KEYWORD_NO_ROWS);
}

TEST_F(Db2Dbtune, TheParameterListHoldsTheLiveParametersInTheirOrder) {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_parameters(nullptr, &names, &count), 0);
  ASSERT_EQ(count, 72);
  EXPECT_EQ(N(names[0]), "B_STORAGE");
  EXPECT_EQ(N(names[25]), "MAX_CACHED_CURSORS");
  EXPECT_EQ(N(names[71]), "UI_TERRAIN_TEXT");
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_NE(N(names[i]), "SESSION_TEMP_TABLE");
    EXPECT_NE(N(names[i]), "XML_IDX_FULLTEXT_UPD_COMMIT");
  }
  MUB_dbtune_free_parameter_list(names, count);
}

TEST_F(Db2Dbtune, RowsAreWrittenThroughTheProceduresAndTheirCodesMapped) {
  struct Case {
    const char* insert_code;
    const char* update_code;  // null: the update is not run
    int answer;
  };
  const Case cases[] = {
      {"0", nullptr, 0},
      {"-20062", "0", 0},
      {"-20062", "-20025", -25},
      {"-20062", "-803", QO_DB_IO_ERROR},
  };
  auto& odbc = scripted_db2();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.insert_code) + "/" + (c.update_code ? c.update_code : "-"));
    Keyword kw(u"mykw", {{u"b_storage", u"IN TS1"}});
    DBTUNE_KEYWORD_INFO* records[] = {&kw.info};
    odbc.expect(kInsertCall);
    expect_call_run({"MYKW", "B_STORAGE", "IN TS1"}, c.insert_code);
    odbc.expect(kUpdateCall);
    if (c.update_code) expect_call_run({"MYKW", "B_STORAGE", "IN TS1"}, c.update_code);
    const size_t mark = odbc.transactions().size();
    DBTUNE_ERROR_INFO error{};
    EXPECT_EQ(DB_dbtune_insert(inst_, records, 1, 1, &error), c.answer);
    const std::string ended = odbc.transactions().substr(mark);
    if (c.answer == 0) {
      EXPECT_EQ(ended, "commit " + std::to_string(primary_) + ";");
      continue;
    }
    EXPECT_EQ(ended, "rollback " + std::to_string(primary_) + ";");
    EXPECT_EQ(N(error.keyword), "MYKW");
    EXPECT_EQ(N(error.parameter_name), "B_STORAGE");
    EXPECT_EQ(N(error.config_string), "IN TS1");
    EXPECT_EQ(N(inst_->common.xerr.text), "Error executing stored procedure VYR.vyr_update_dbtune");
  }
  // A storage text that would end its DDL is refused before any call.
  Keyword bad(u"mykw", {{u"B_STORAGE", u"IN TS1; DROP TABLE VYR.LAYERS"}});
  DBTUNE_KEYWORD_INFO* records[] = {&bad.info};
  DBTUNE_ERROR_INFO error{};
  EXPECT_EQ(DB_dbtune_insert(inst_, records, 1, 1, &error), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(N(error.parameter_name), "B_STORAGE");
}

// Every call succeeds: the procedures answer a NULL code.
// Every call succeeds: the procedures answer a NULL code; the table's rows (ordered by
// keyword) are the ones given.
class EveryCallWrites : public vyr::odbc::ScriptedModel {
 public:
  explicit EveryCallWrites(std::vector<std::vector<std::string>> rows = {}) : rows_(std::move(rows)) {}
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override { return answer(sql); }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>&,
                                    const std::string&) override {
    return answer(sql);
  }

 private:
  vyr::odbc::ScriptedAnswer answer(const std::string& sql) const {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    if (sql.rfind("SELECT keyword, parameter_name, config_string", 0) == 0) {
      for (const char* c : {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"}) a.columns.push_back({c, SQL_VARCHAR, 2048});
      a.rows = rows_;
    }
    return a;
  }
  std::vector<std::vector<std::string>> rows_;
};

TEST_F(Db2Dbtune, ALoadWithoutAFileWritesEveryBuiltInKeywordWithItsParameters) {
  EveryCallWrites model;
  scripted_db2().model(&model);
  DBTUNE_ERROR_INFO error{};
  ASSERT_EQ(DB_dbtune_insert(inst_, nullptr, 0, 0, &error), 0);
  scripted_db2().model(nullptr);
  const std::string log = scripted_db2().params_log();
  auto rows_of = [&](const std::string& keyword) {
    int n = 0;
    for (size_t at = log.find("1=" + keyword + ";"); at != std::string::npos; at = log.find("1=" + keyword + ";", at + 1))
      n += at == 0 || log[at - 1] == '\n';
    return n;
  };
  const std::pair<const char*, int> keywords[] = {
      {"DEFAULTS", 49},          {"LOGFILE_DEFAULTS", 6},       {"DATA_DICTIONARY", 12},
      {"NETWORK_DEFAULTS", 14},  {"NETWORK_DEFAULTS::NETWORK", 10}, {"NETWORK_DEFAULTS::DESC", 10},
      {"TOPOLOGY_DEFAULTS", 13}, {"TOPOLOGY_DEFAULTS::DIRTYAREAS", 12}, {"ZUT_GAZETTEER", 2},
      {"TERRAIN_DEFAULTS", 10},  {"TERRAIN_DEFAULTS::EMBEDDED", 9},
  };
  for (const auto& [keyword, count] : keywords) EXPECT_EQ(rows_of(keyword), count) << keyword;
  // The built-in defaults, and a keyword's own where it has one.
  for (const char* row :
       {"1=DEFAULTS;2=B_RUNSTATS;3=YES;", "1=DEFAULTS;2=BLOB_OPTION;3=LOGGED NOT COMPACT;",
        "1=NETWORK_DEFAULTS;2=COMMENT;3=The base system initialization parameters for NETWORK_DEFAULTS;",
        "1=NETWORK_DEFAULTS;2=UI_NETWORK_TEXT;3=The network default configuration;",
        "1=TOPOLOGY_DEFAULTS;2=UI_TOPOLOGY_TEXT;3=The topology default configuration;",
        "1=TERRAIN_DEFAULTS;2=UI_TERRAIN_TEXT;3=The terrains default configuration;",
        "1=ZUT_GAZETTEER;2=XML_DOC_VAL_LOB_SIZE;3=1M;", "1=DATA_DICTIONARY;2=STATES_TABLE;3=;"})
    EXPECT_NE(log.find(row), std::string::npos) << row;
  EXPECT_EQ(log.find("SESSION_TEMP_TABLE"), std::string::npos) << "obsolete parameters are never written";
}

TEST_F(Db2Dbtune, TheMigrationRemovesObsoleteRowsAndCompletesTheBuiltInKeywords) {
  EveryCallWrites model({{"DEFAULTS", "B_STORAGE", "IN GISSPACE"}, {"MYKW", "A_STORAGE", "IN ADDS"}});
  scripted_db2().model(&model);
  const size_t mark = scripted_db2().transactions().size();
  DBTUNE_ERROR_INFO error{};
  ASSERT_EQ(DB_dbtune_table_migrate(inst_, nullptr, &error), 0);
  scripted_db2().model(nullptr);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  EXPECT_NE(scripted_db2().statements().find("DELETE FROM GISDB.VYR.DBTUNE WHERE parameter_name = "
                                             "'XML_IDX_FULLTEXT_UPD_COMMIT' OR parameter_name = 'SESSION_TEMP_TABLE'"),
            std::string::npos);
  const std::string log = scripted_db2().params_log();
  // DEFAULTS keeps its row and gets the 48 it lacks; a keyword of the user's is left alone;
  // a built-in keyword the table lacks is written in full.
  EXPECT_EQ(log.find("1=DEFAULTS;2=B_STORAGE;"), std::string::npos);
  EXPECT_NE(log.find("1=DEFAULTS;2=B_INDEX_SHAPE;3=;"), std::string::npos);
  EXPECT_EQ(log.find("1=MYKW;"), std::string::npos);
  EXPECT_NE(log.find("1=TOPOLOGY_DEFAULTS;2=UI_TOPOLOGY_TEXT;3=The topology default configuration;"),
            std::string::npos);
}

TEST_F(Db2Dbtune, DeletingRowsMapsTheProcedureAnswer) {
  EXPECT_EQ(DB_dbtune_delete_data(inst_, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"", nullptr), QO_INVALID_PARAM_VALUE);
  auto& odbc = scripted_db2();
  odbc.expect(kDeleteCall);
  expect_call_run({"MYKW", "<null>"}, "0");
  size_t mark = odbc.transactions().size();
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"mykw", nullptr), 0);
  EXPECT_EQ(odbc.transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  odbc.expect(kDeleteCall);
  expect_call_run({"MYKW", "B_STORAGE"}, "-21002");
  mark = odbc.transactions().size();
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"mykw", u"b_storage"), -1002);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -21002);
  EXPECT_EQ(odbc.transactions().substr(mark), "");
}

TEST_F(Db2Dbtune, AFileLeadingOutOfTheEtcFolderOrUnreadableChangesNothing) {
  // Nothing is sent for any of these: the script expects no statement.
  for (const char16_t* name : {u"../dbtune.vyr", u"sub/dbtune.vyr", u"sub\\dbtune.vyr", u"/etc/passwd", u"..",
                               u"", u"C:dbtune.vyr", u"dbtune vyr", u"~dbtune.vyr"})
    EXPECT_EQ(DB_instance_import_dbtune(inst_, name, 1), QO_INVALID_PARAM_VALUE);
  // The export reads the rows, then refuses to write outside the folder.
  scripted_db2().expect(kAllRows);
  expect_rows_columns();
  scripted_db2().row({"MYKW", "B_STORAGE", "IN TS1"});
  EXPECT_EQ(DB_instance_export_dbtune(inst_, u"../out.vyr"), QO_INVALID_PARAM_VALUE);
  EXPECT_NE(DB_instance_import_dbtune(inst_, u"missing.vyr", 1), 0);
  // Refused texts in the file: the table is not emptied.
  {
    std::ofstream out(home_ + "/etc/bad.vyr");
    out << "##MYKW\nB_STORAGE \"IN TS1; DROP TABLE X\"\nEND\n";
  }
  EXPECT_NE(DB_instance_import_dbtune(inst_, u"bad.vyr", 1), 0);
  unsetenv("DIZUVEV");
  EXPECT_EQ(DB_instance_import_dbtune(inst_, u"dbtune.vyr", 1), QO_NO_HOME);
}

TEST_F(Db2Dbtune, AnExportedFileImportsAgain) {
  auto& odbc = scripted_db2();
  odbc.expect(kAllRows);
  expect_rows_columns();
  odbc.row({"MYKW", "B_STORAGE", "IN TS1"});
  odbc.row({"MYKW", "A_STORAGE", "IN ADDS"});
  ASSERT_EQ(DB_instance_export_dbtune(inst_, u"round.vyr"), 0);
  ASSERT_TRUE(std::filesystem::exists(home_ + "/etc/round.vyr"));

  expect_import_of_two_rows("0");
  ASSERT_EQ(DB_instance_import_dbtune(inst_, u"round.vyr", 1), 0);
}

// An import whose second row the procedures refuse (its insert finds the row, its update
// is denied), after the table was emptied and a first row written: one rollback takes it
// all back, since the procedures commit nothing of their own, and the table keeps the
// rows it had.
TEST_F(Db2Dbtune, AnImportFailingPartWayLeavesTheTableAsItWas) {
  for (const char* writer : {"vyr_trunc_dbtune", "vyr_insert_dbtune", "vyr_update_dbtune", "vyr_delete_dbtune"})
    EXPECT_EQ(vyr::core::narrow(vyr::db2::db_routine_text(writer)).find("COMMIT"), std::string::npos) << writer;
  {
    std::ofstream out(home_ + "/etc/two.vyr");
    out << "##MYKW\nB_STORAGE \"IN TS1\"\nA_STORAGE \"IN ADDS\"\nEND\n";
  }
  auto& odbc = scripted_db2();
  expect_import_of_two_rows("-20062");
  expect_call_run({"MYKW", "A_STORAGE", "IN ADDS"}, "-20025");
  const size_t mark = odbc.transactions().size();
  EXPECT_EQ(DB_instance_import_dbtune(inst_, u"two.vyr", 1), -25);
  const std::string ended = odbc.transactions().substr(mark);
  EXPECT_EQ(ended.find("commit"), std::string::npos) << ended;
  EXPECT_NE(ended.find("rollback " + std::to_string(primary_) + ";"), std::string::npos) << ended;
}

TEST_F(Db2Dbtune, TheStorageRecordTakesTheKeywordsTextsAndRowOrganization) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT keyword FROM GISDB.VYR.DBTUNE");
  odbc.expect(kKeywordRead);
  odbc.binds({"DATA_DICTIONARY", "DEFAULTS"});
  expect_rows_columns();
  odbc.row({"DATA_DICTIONARY", "B_STORAGE", "IN DICT"});
  odbc.row({"DATA_DICTIONARY", "STATES_TABLE", "IN STATESPACE"});
  DB_SYSTAB_STORAGE_CONFIG st{};
  // The open saw DB2 10.5: its tables are organized by row.
  ASSERT_EQ(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", &st), 0);
  EXPECT_EQ(st.state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(N(st.text[DB_SYSTAB_B_STORAGE]), "IN DICT ORGANIZE BY ROW ");
  EXPECT_EQ(N(st.text[DB_SYSTAB_STATES_TABLE]), "IN STATESPACE ORGANIZE BY ROW ");
  EXPECT_EQ(N(st.text[DB_SYSTAB_STATES_INDEX]), "");
  EXPECT_EQ(N(st.text[DB_SYSTAB_VERSIONS_TABLE]), " ORGANIZE BY ROW ");

  // No table and no file: the record still carries the row organization.
  odbc.expect("SELECT keyword FROM GISDB.VYR.DBTUNE");
  odbc.fail_prepare("42S02", -204, "DBTUNE is an undefined name");
  EXPECT_NE(DB_read_system_tab_storage_config(inst_, u"DATA_DICTIONARY", &st), 0);
  EXPECT_EQ(st.state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(N(st.text[DB_SYSTAB_STATE_LINEAGES_TABLE]), " ORGANIZE BY ROW ");
}

}  // namespace
