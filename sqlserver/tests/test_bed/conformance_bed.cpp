// The back-end conformance suite's SQL Server: instances opened through the driver
// manager and the scripted ODBC driver, each open's session set-up scripted. A case on
// the rows the DBMS keeps (process rows, locks) is scripted whole before it starts: the
// statements its connections send in their order, answered as the installed procedures
// answer (mss_shared_rows_script.h), and CountRows counts the rows the statements sent so
// far have written. What the case shows is the back-end's statements, the values they
// bind and its reading of the answers; the procedures' own texts are checked in
// tests/shared_state. The driver's faults, values bound other than the script decided
// on and statements the T-SQL grammar rejects fail the case.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "layer_rows_script.h"
#include "mss_scripted.h"
#include "mss_shared_rows_script.h"
#include "test_bed/mss_bed_scripts.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/sm_locks.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class SqlServerBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    dir_ = msstest::make_temp_dir();
    setenv("DIZUVEV", dir_.c_str(), 1);
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(msstest::odbc_dir(), msstest::registered_drivers());
    if (!odbc_->ok()) {
      *why = odbc_->why();
      return false;
    }
    // A case on kept rows is scripted whole, its opens included: the statements of its
    // connections interleave.
    rows_ = std::make_unique<msscase::SharedRowsScript>(*odbc_);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info || !vyr::testing::script_shared_rows_case(info->name(), [this] { script_open("vyr"); }, *rows_))
      rows_.reset();
    return true;
  }
  DB_INSTANCE* Connect() override {
    if (!rows_) script_open("vyr");
    DB_INSTANCE* inst = open(u"vyr", 0);
    if (inst && running("ADbtuneKeywordIsWrittenListedAndDeleted")) script_dbtune_case();
    if (inst && running("ALayerThatIsNotThereReadsNoSuchLayer")) {
      // VYR_layers holds no such layer, by id nor by table and column.
      const std::string select = "SELECT " + msstest::kLayerColumns + msstest::kLayerFrom;
      odbc_->expect((select + "ly.layer_id = ? AND ly.srid = sr.srid").c_str());
      odbc_->binds({"987654"});
      msstest::describe_layer_columns(*odbc_);
      odbc_->expect(
          (select + "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? ").c_str());
      odbc_->binds({"gisdb", "no_such_table", "SHAPE"});
      msstest::describe_layer_columns(*odbc_);
    }
    if (inst && running("TheServerSettingsReadNormalised")) {
      odbc_->expect("SELECT prop_name, char_prop_value, num_prop_value FROM gisdb.vyr.VYR_server_config");
      odbc_->row({"STATECACHING", nullptr, "5"});
      odbc_->row({"DEFAULTPRECISION", nullptr, "0"});
      odbc_->expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers");
      odbc_->row({"3"});
    }
    return inst;
  }
  // The keyword's row through the insert procedure, read back, deleted and read again, as
  // the DBTUNE table answers.
  void script_dbtune_case() {
    odbc_->expect("{ call gisdb.vyr.VYR_dbtune_def_insert (?, ?, ?) }");
    odbc_->binds({"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
    odbc_->expect("{ call gisdb.vyr.VYR_dbtune_def_update (?, ?, ?) }");
    const char* list = "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune     where keyword = ?";
    odbc_->expect(list);
    odbc_->binds({"CONFORMANCE_KW"});
    odbc_->row({"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
    odbc_->expect("{ call gisdb.vyr.VYR_dbtune_def_delete (?, ?) }");
    odbc_->binds({"CONFORMANCE_KW", "<null>"});
    odbc_->row_count(1);
    odbc_->expect(list);
    odbc_->binds({"CONFORMANCE_KW"});
    odbc_->column("keyword", SQL_WVARCHAR, 32, 0, false);
    odbc_->column("parameter_name", SQL_WVARCHAR, 32, 0, false);
    odbc_->column("config_string", SQL_WLONGVARCHAR, 1073741823, 0, true);
  }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    script_open("editor1");
    DB_INSTANCE* inst = open(u"editor1", vyr_id);
    if (inst && running("LogFileExportsAnswerNotEnabledOutsideInitAndEnd")) {
      // The one lookup that reaches the DBMS: editor1 has made no log files yet.
      odbc_->expect(
          "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, "
          "column_name FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
      odbc_->binds({"SEL"});  // the case's "sel", named as the engine keeps log file names
      odbc_->fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.VYR_logfiles'.");
    }
    if (inst && running("ASelectListDescribesItsColumns")) {
      // editor1.parcels as SQL Server keeps it.
      odbc_->expect("SELECT objectid, code FROM editor1.parcels");
      odbc_->column("objectid", SQL_INTEGER, 10, 0, false);
      odbc_->column("code", SQL_INTEGER, 10, 0, true);
      odbc_->expect("SELECT code, objectid FROM editor1.parcels WHERE objectid > 5");
      odbc_->column("code", SQL_INTEGER, 10, 0, true);
      odbc_->column("objectid", SQL_INTEGER, 10, 0, false);
      // No select list: prepared again for a keyset cursor, as a statement without one is.
      odbc_->expect("DELETE FROM editor1.parcels WHERE code = 5");
      odbc_->expect("DELETE FROM editor1.parcels WHERE code = 5");
      odbc_->expect("SELECT no_such_column FROM editor1.parcels");
      odbc_->fail_prepare("42S22", 207, "Invalid column name 'no_such_column'.");
    }
    if (inst && running("ATableDescribesItsColumns")) {
      // The catalogue's rows of editor1.parcels, and none of a table that is not there.
      mssbed::Bed bed{*odbc_};
      bed.catalog_columns("PARCELS", {{"objectid", "int", "0", "4", "10", "0", nullptr},
                                      {"code", "int", "1", "4", "10", "0", nullptr}});
      bed.catalog_columns("NO_SUCH_TABLE", {});
    }
    return inst;
  }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) DB_instance_close(inst);
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // No engine tables are read on SQL Server yet.
  // The rows the scripted statements sent so far have written.
  int64_t CountRows(const std::string& table, int32_t vyr_id) override {
    return rows_ ? rows_->count(table, vyr_id) : -1;
  }
  ~SqlServerBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) {
      EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
      if (rows_) {
        EXPECT_EQ(rows_->bound_mismatches(), "") << "values the script did not decide on";
      }
      std::string why;
      EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_->seen_statements(), dir_, &why)) << why;
    }
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  // The session set-up of an open as the user.
  void script_open(const char* session_user) {
    msstest::Session s;
    s.user = session_user;
    msstest::script_session(*odbc_, s);
    msstest::script_read_only_check(*odbc_, s.database);
  }

  static bool running(const char* test) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(test) != std::string::npos;
  }
  // An instance of the user, its session set-up scripted before, initialised with the
  // built-in settings.
  DB_INSTANCE* open(const char16_t* user, int32_t vyr_id) {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::memcpy(hooks.server_part, u"host1", sizeof u"host1");
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"gisdb", user, u"secret", &hooks, 0, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    configs_.back()->layer_cache_size = 10;  // as the settings of an empty layers table give
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    if (rc != 0) return nullptr;
    if (vyr_id) inst->vyr_id = vyr_id;
    return inst;
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::unique_ptr<msscase::SharedRowsScript> rows_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<SqlServerBackendUnderTest>();
}
