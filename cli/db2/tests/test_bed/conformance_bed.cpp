// The back-end conformance suite's DB2 over the scripted ODBC driver: each connection
// opened through the driver manager with its set-up statements expected; the cases of
// exports the build does not offer yet are skipped by its manifest. A case on the rows
// the DBMS keeps (process rows, locks) is scripted whole before it starts, its opens
// included, answered as the engine's procedures answer (db2_shared_rows_script.h), and
// CountRows counts the rows the statements sent so far have written; values bound other
// than the script decided on fail the case. Every case's statements are parsed by the
// DB2 grammar.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "logfile/db2_log_condition.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "test_bed/db2_shared_rows_script.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class Db2UnderTest final : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    bool read = false;
    unsupported_ = vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &read);
    if (!read) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    // The build answers the server's questions of it before any connection.
    DB_SERVER_FACTS facts{};
    if (DB_dbms_get_server_facts(&facts) != 0) {
      *why = "no server facts";
      return false;
    }
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      *why = odbc.why();
      return false;
    }
    // A case on kept rows is scripted whole: the statements of its connections interleave.
    odbc.reset();
    rows_ = std::make_unique<db2test::Db2SharedRowsScript>(odbc);
    db2test::script_server_config(odbc);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info ||
        !vyr::testing::script_shared_rows_case(info->name(), [&odbc] { db2test::script_open(odbc, "VYR"); }, *rows_))
      rows_.reset();
    return true;
  }
  // The admin's open over the scripted driver, each statement of its set-up expected.
  DB_INSTANCE* Connect() override {
    DB_INSTANCE* inst = open("VYR", u"vyr");
    if (inst && running("ADbtuneKeywordIsWrittenListedAndDeleted")) script_dbtune_case();
    if (inst && running("ALayerThatIsNotThereReadsNoSuchLayer")) script_missing_layer_case();
    return inst;
  }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    DB_INSTANCE* inst = open("EDITOR1", u"editor1");
    if (inst) inst->vyr_id = vyr_id;
    if (inst && running("LogFileExportsAnswerNotEnabledOutsideInitAndEnd")) script_log_files_case(odbc_of());
    if (inst && running("ATableDescribesItsColumns")) {
      // editor1.parcels as DB2 describes it, and a table that is not there.
      vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
      odbc.expect("SELECT * FROM editor1.parcels");
      odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc.column("CODE", SQL_INTEGER, 10, 0, true);
      odbc.expect("SELECT * FROM editor1.no_such_table");
      odbc.fail_prepare("42S02", -204, "SQL0204N  \"EDITOR1.NO_SUCH_TABLE\" is an undefined name.");
    }
    if (inst && running("ASelectListDescribesItsColumns")) {
      // Two select lists of editor1.parcels, a statement without one, a column it lacks.
      vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
      odbc.expect("SELECT objectid, code FROM editor1.parcels");
      odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc.column("CODE", SQL_INTEGER, 10, 0, true);
      odbc.expect("SELECT code, objectid FROM editor1.parcels WHERE objectid > 5");
      odbc.column("CODE", SQL_INTEGER, 10, 0, true);
      odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc.expect("DELETE FROM editor1.parcels WHERE code = 5");
      odbc.expect("SELECT no_such_column FROM editor1.parcels");
      odbc.fail_prepare("42S22", -206, "SQL0206N  \"NO_SUCH_COLUMN\" is not valid in the context where it is used.");
    }
    return inst;
  }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : open_) DB_instance_close(inst);
    open_.clear();
    // A script of kept rows is checked whole when the case ends.
    if (!rows_) EXPECT_EQ(db2test::scripted_db2().faults(), "");
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The rows the scripted statements sent so far have written.
  int64_t CountRows(const std::string& table, int32_t vyr_id) override {
    return rows_ ? rows_->count(table, vyr_id) : -1;
  }
  ~Db2UnderTest() override {
    DisconnectAll();
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(sent_ + odbc.statements(), &why)) << why;
    if (!rows_) return;
    EXPECT_EQ(odbc.faults(), "") << "the scripted driver saw faults";
    EXPECT_EQ(rows_->bound_mismatches({db2test::kLayersProbe}), "") << "values the script did not decide on";
  }

 private:
  // LAYERS has no row of the layer id, nor of the table and column.
  static void script_missing_layer_case() {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    const std::string select = db2test::kLayerColumns + std::string(db2test::kLayerJoins);
    odbc.expect((select + "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id").c_str());
    odbc.binds({"987654"});
    db2test::declare_layer_columns(odbc);
    odbc.expect((select + "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND "
                          "spatial_column = ?")
                     .c_str());
    odbc.binds({"GISDB", "NO_SUCH_TABLE", "SHAPE"});
    db2test::declare_layer_columns(odbc);
  }
  static bool running(const char* name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(name) != std::string::npos;
  }
  DB_INSTANCE* open(const char* user, const VYRWCHAR* login) {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      ADD_FAILURE() << odbc.why();
      return nullptr;
    }
    if (!rows_) {
      sent_ += odbc.statements();  // what the case sent before, for the grammar
      odbc.reset();
      db2test::script_open(odbc, user);
      db2test::script_server_config(odbc);
    }
    DB_INSTANCE* inst = nullptr;
    const int rc = DB_instance_open(nullptr, nullptr, u"", login, u"vyr-secret", nullptr, 1, &inst, nullptr);
    if (rc != 0) {
      ADD_FAILURE() << "open " << rc;
      DB_instance_close(inst);
      return nullptr;
    }
    open_.push_back(inst);
    // The settings the server hands every instance it opens.
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    configs_.back()->layer_cache_size = 10;
    if (DB_instance_init(inst, configs_.back().get()) != 0) {
      ADD_FAILURE() << "init";
      return nullptr;
    }
    return inst;
  }
  static vyr::odbc::ScriptedOdbc& odbc_of() { return db2test::scripted_db2(); }
  // The statements that reach the DBMS: editor1 has made no log files yet, so the
  // look-up by name and the end's purges find no catalogue.
  static void script_log_files_case(vyr::odbc::ScriptedOdbc& odbc) {
    const char* missing = "SQL0204N  \"EDITOR1.VYR_LOGFILES\" is an undefined name.";
    odbc.expect(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
        "GISDB.EDITOR1.VYR_LOGFILES WHERE logfile_name = ?");
    odbc.binds({"SEL"});  // the case's "sel", named as DB2 folds it
    odbc.fail("42704", -204, missing);
    // (The temporary log files' condition as the build writes it.)
    odbc.expect((std::string("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                             "column_name, logfile_data_db, logfile_data_owner, logfile_data_table FROM "
                             "GISDB.EDITOR1.VYR_LOGFILES WHERE  session_tag = 41 AND") +
                 vyr::core::narrow(vyr::db2::db_log_temporary_condition()))
                    .c_str());
    odbc.fail("42704", -204, missing);
    // Without tables of the connection's own, the orphans of the shared table go.
    odbc.expect(
        "DELETE FROM GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id IN (SELECT DISTINCT b.logfile_data_id "
        "FROM GISDB.EDITOR1.VYR_LOGFILE_DATA b EXCEPT SELECT DISTINCT a.logfile_data_id FROM "
        "GISDB.EDITOR1.VYR_LOGFILES a)");
    odbc.fail("42704", -204, "SQL0204N  \"EDITOR1.VYR_LOGFILE_DATA\" is an undefined name.");
  }
  // The keyword's row through the insert procedure, read back, deleted through the
  // delete procedure and read again, as the DBTUNE table and the procedures answer.
  static void script_dbtune_case() {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    odbc.expect("call VYR.vyr_insert_dbtune (?,?,?,?,?)");
    odbc.binds({"CONFORMANCE_KW", "UI_TEXT", "conformance text", "<out>", "<out>"});
    odbc.output(4, "0");
    odbc.output(5, "");
    odbc.expect("call VYR.vyr_update_dbtune (?,?,?,?,?)");
    const char* list = "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ?";
    for (bool filled : {true, false}) {
      odbc.expect(list);
      odbc.binds({"CONFORMANCE_KW"});
      odbc.column("KEYWORD", SQL_VARCHAR, 32, 0, false);
      odbc.column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
      odbc.column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
      if (!filled) break;
      odbc.row({"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
      odbc.expect("call VYR.vyr_delete_dbtune (?,?,?,?)");
      odbc.binds({"CONFORMANCE_KW", "<null>", "<out>", "<out>"});
      odbc.output(3, "0");
      odbc.output(4, "");
    }
  }
  std::set<std::string> unsupported_;
  std::unique_ptr<db2test::Db2SharedRowsScript> rows_;
  std::string sent_;  // the case's statements before the driver's last reset
  std::vector<DB_INSTANCE*> open_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<Db2UnderTest>();
}
