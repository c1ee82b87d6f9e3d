// The back-end conformance suite's SQL Server: instances opened through the driver
// manager and the scripted ODBC driver, each open's session set-up scripted. The build
// keeps no shared state in the DBMS yet (its facts), so the cases on kept rows do not
// run here: each asserts what the DBMS decides (lock conflicts, the rows it keeps), which
// a driver that plays back this bed's script could only repeat. The driver's faults and
// statements the T-SQL grammar rejects fail the case.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mss_scripted.h"
#include "mss_shared_rows_script.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class SqlServerBackendUnderTest;
struct CaseScript {
  const char* name;
  void (*script)(SqlServerBackendUnderTest& bed, msscase::SharedRowsScript& rows);
};
const std::vector<CaseScript>& case_scripts();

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
    for (const CaseScript& c : case_scripts())
      if (running(c.name)) {
        rows_ = std::make_unique<msscase::SharedRowsScript>(*odbc_);
        c.script(*this, *rows_);
      }
    return true;
  }
  DB_INSTANCE* Connect() override {
    if (!rows_) script_open("vyr");
    return open(u"vyr", 0);
  }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    script_open("editor1");
    DB_INSTANCE* inst = open(u"editor1", vyr_id);
    if (inst && running("LogFileExportsAnswerNotEnabledOutsideInitAndEnd")) {
      // The one lookup that reaches the DBMS: editor1 has made no log files yet.
      odbc_->expect(
          "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, "
          "column_name FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
      odbc_->fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.VYR_logfiles'.");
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
      if (rows_) EXPECT_EQ(rows_->bound_mismatches(), "") << "values the script did not decide on";
      std::string why;
      EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_->statements(), dir_, &why)) << why;
    }
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 public:
  // The session set-up of an open as the user.
  void script_open(const char* session_user) {
    msstest::Session s;
    s.user = session_user;
    msstest::script_session(*odbc_, s);
    msstest::script_read_only_check(*odbc_, s.database);
  }

 private:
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

// The statements of each case on kept rows, in the order the case makes them.
const std::vector<CaseScript>& case_scripts() {
  static const std::vector<CaseScript> table = {
      {"ProcessRowsFollowTheHandle",
       [](SqlServerBackendUnderTest& bed, msscase::SharedRowsScript& rows) {
         bed.script_open("vyr");
         const int32_t a = rows.connection_id();
         bed.script_open("vyr");
         const int32_t b = rows.connection_id();
         rows.register_process(a, "linux", "node'; drop table x; --", 1, 1);
         rows.register_process(b, "linux", "node-b", 1, 1);
         rows.find_process(a);
         rows.close_handle(a, true);
         rows.close_handle(b, true);
       }},
  };
  return table;
}

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<SqlServerBackendUnderTest>();
}
