// The back-end conformance suite's Informix: instances opened through the driver manager
// and the scripted ODBC driver under the Informix driver name, both connections' set-up,
// the user's read and the look for the engine's tables scripted: the database of a case
// on the rows the DBMS keeps (process rows, locks) holds them, the others' does not. A
// case on kept rows is scripted whole before it starts, its opens included, answered as
// the engine's routines answer (ifx_shared_rows_script.h), and CountRows counts the rows
// the statements sent so far have written. The driver's faults and values bound other
// than the script decided on fail the case.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ifx_scripted.h"
#include "test_bed/ifx_shared_rows_script.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

// The admin database every case opens.
constexpr const char* kDatabase = "gisdb";

class InformixBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(ifxtest::odbc_dir(), ifxtest::registered_drivers());
    if (!odbc_->ok()) {
      *why = odbc_->why();
      return false;
    }
    // A case on kept rows is scripted whole: the statements of its connections interleave.
    rows_ = std::make_unique<ifxtest::InformixSharedRowsScript>(*odbc_);
    int next = odbc_->last_connection() + 1;
    auto open_script = [this, &next] {
      ifxtest::script_open(*odbc_, next, "vyr", true, kDatabase);
      rows_->opened(next);
      next += 2;  // the primary and the secondary connection
    };
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info || !vyr::testing::script_shared_rows_case(info->name(), open_script, *rows_)) rows_.reset();
    return true;
  }
  DB_INSTANCE* Connect() override {
    DB_INSTANCE* inst = open(u"vyr", rows_ ? nullptr : "vyr");
    if (inst && running("ALayerThatIsNotThereReadsNoSuchLayer")) {
      // Without the engine's tables no layer has an id, and geometry_columns lists no
      // such column.
      odbc_->expect(
          "SELECT F_TABLE_SCHEMA,F_TABLE_NAME,F_GEOMETRY_COLUMN FROM gisdb:vyr.geometry_columns WHERE F_TABLE_NAME = ? "
          " AND F_GEOMETRY_COLUMN = ?  AND F_TABLE_SCHEMA = ? ");
      odbc_->on_connection(odbc_->last_connection() - 1);
      odbc_->binds({"no_such_table", "shape", "vyr"});
      for (const char* c : {"f_table_schema", "f_table_name", "f_geometry_column"})
        odbc_->column(c, SQL_WVARCHAR, 128, 0, false);
    }
    // The DBTUNE lists: a keyword written through the engine's routines, listed, deleted
    // and listed again.
    if (inst && running("ADbtuneKeywordIsWrittenListedAndDeleted")) script_dbtune_case(odbc_->last_connection() - 1);
    return inst;
  }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    DB_INSTANCE* inst = open(u"editor1", "editor1");
    if (inst) inst->vyr_id = vyr_id;
    if (inst && running("LogFileExportsAnswerNotEnabledOutsideInitAndEnd")) {
      // editor1 has no log files yet: its list table is not there.
      odbc_->expect(
          "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
          "gisdb:editor1_vyr_logfiles WHERE logfile_name = ?");
      odbc_->on_connection(odbc_->last_connection() - 1);
      odbc_->fail_prepare("S0002", -206, "The specified table (editor1_vyr_logfiles) is not in the database.");
    }
    if (inst && running("ASelectListDescribesItsColumns")) {
      // editor1.parcels as Informix keeps it; a statement without a select list
      // describes nothing, a column the table lacks fails its prepare.
      const int on = odbc_->last_connection() - 1;  // the instance's primary connection
      auto parcels = [&](const char* sql, bool objectid_first) {
        odbc_->expect(sql);
        odbc_->on_connection(on);
        for (int i = 0; i < 2; ++i) {
          const bool objectid = (i == 0) == objectid_first;
          odbc_->column(objectid ? "objectid" : "code", SQL_INTEGER, 10, 0, !objectid);
        }
      };
      parcels("SELECT objectid, code FROM editor1.parcels", true);
      parcels("SELECT code, objectid FROM editor1.parcels WHERE objectid > 5", false);
      odbc_->expect("DELETE FROM editor1.parcels WHERE code = 5");
      odbc_->on_connection(on);
      odbc_->expect("SELECT no_such_column FROM editor1.parcels");
      odbc_->on_connection(on);
      odbc_->fail_prepare("S0022", -217,
                          "Column (no_such_column) not found in any table in the query (or SLV is undefined).");
    }
    if (inst && running("ATableDescribesItsColumns")) {
      // editor1.parcels as the driver describes it, and a table that is not there.
      const int on = odbc_->last_connection() - 1;
      odbc_->expect("SELECT * FROM editor1.parcels");
      odbc_->on_connection(on);
      odbc_->column("objectid", SQL_INTEGER, 10, 0, false);
      odbc_->column("code", SQL_INTEGER, 10, 0, true);
      odbc_->expect("SELECT * FROM editor1.no_such_table");
      odbc_->on_connection(on);
      odbc_->fail_prepare("S0002", -206, "The specified table (editor1.no_such_table) is not in the database.");
    }
    return inst;
  }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) DB_instance_close(inst);
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The rows the scripted statements sent so far have written.
  int64_t CountRows(const std::string& table, int32_t vyr_id) override {
    return rows_ ? rows_->count(table, vyr_id) : -1;
  }
  ~InformixBackendUnderTest() override {
    DisconnectAll();
    if (odbc_) EXPECT_EQ(odbc_->faults(), "") << "the scripted driver saw faults";
    if (rows_)
      EXPECT_EQ(rows_->bound_mismatches({ifxtest::layers_probe(kDatabase)}), "")
          << "values the script did not decide on";
  }

 private:
  // An open of the user; its statements scripted here unless `dbms_user` is null (the
  // case's script holds them).
  DB_INSTANCE* open(const char16_t* user, const char* dbms_user) {
    if (dbms_user) ifxtest::script_open(*odbc_, odbc_->last_connection() + 1, dbms_user, false, kDatabase);
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    hooks.default_database = u"gisdb";
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, nullptr, u"DATABASE=gisdb", user, u"secret", &hooks, 0, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    configs_.back()->layer_cache_size = 10;
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    return rc == 0 ? inst : nullptr;
  }

  // The keyword's row is new (the insert answers 0), its delete finds it, the list after
  // finds none.
  void script_dbtune_case(int on) {
    auto routine = [&](const char* sql, std::vector<std::string> binds) {
      odbc_->expect(sql);
      odbc_->on_connection(on);
      odbc_->binds(binds);
      odbc_->column("(expression)", SQL_INTEGER, 10, 0, false);
      odbc_->row({"0"});
    };
    routine("{call gisdb:vyr.insert_dbtune (?,?,?)}", {"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
    odbc_->expect("{call gisdb:vyr.update_dbtune (?,?,?)}");
    odbc_->on_connection(on);
    const char* list = "SELECT keyword, parameter_name, config_string FROM gisdb:vyr.dbtune WHERE keyword = ?";
    for (bool filled : {true, false}) {
      odbc_->expect(list);
      odbc_->on_connection(on);
      odbc_->binds({"CONFORMANCE_KW"});
      odbc_->column("keyword", SQL_VARCHAR, 32, 0, false);
      odbc_->column("parameter_name", SQL_VARCHAR, 32, 0, false);
      odbc_->column("config_string", SQL_VARCHAR, 2048, 0, true);
      if (!filled) break;
      odbc_->row({"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
      routine("{call gisdb:vyr.delete_dbtune (?,?)}", {"CONFORMANCE_KW", "<null>"});
    }
  }

  static bool running(const char* test) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(test) != std::string::npos;
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::unique_ptr<ifxtest::InformixSharedRowsScript> rows_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<InformixBackendUnderTest>();
}
