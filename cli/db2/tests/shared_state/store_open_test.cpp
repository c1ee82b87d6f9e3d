// The shared state's open and close on DB2's store over the scripted driver: the
// listener's creation makes the missing catalogue sequences and shared-state tables and
// the service's lock file, a server takes its connection id from the sequence and writes
// its process row, and its close removes its locks and (in the client's process) its row.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "shared_state/db2_store.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/env.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kSequences[][3] = {
    {"VYR.LAYER_ID_GENERATOR", "LAYER_ID", "LAYERS"},
    {"VYR.TABLE_ID_GENERATOR", "REGISTRATION_ID", "TABLE_REGISTRY"},
    {"VYR.RASTERCOLUMN_ID_GENERATOR", "RASTERCOLUMN_ID", "RASTER_COLUMNS"},
    {"VYR.STATE_ID_GENERATOR", "STATE_ID", "STATES"},
    {"VYR.VERSION_ID_GENERATOR", "VERSION_ID", "VERSIONS"},
    {"VYR.METADATA_ID_GENERATOR", "RECORD_ID", "METADATA"},
    {"VYR.LOCATOR_ID_GENERATOR", "LOCATOR_ID", "LOCATORS"},
    {"VYR.CONNECTION_ID_GENERATOR", nullptr, nullptr},
};
constexpr const char* kTables[] = {"LAYER_LOCKS",         "STATE_LOCKS",     "TABLE_LOCKS",      "OBJECT_LOCKS",
                                   "PROCESS_INFORMATION", "TABLES_MODIFIED", "LINEAGES_MODIFIED"};

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class Db2StoreOpen : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    service_ = "db2svc" + std::to_string(::getpid());
    lock_file_ = vyr::core::temp_path() + "/VYR_10.3_" + service_ + "_dezor_shared_mutex";
  }
  void TearDown() override {
    if (master_) SM_master_destroy(master_);
    db2test::Db2OpenTest::TearDown();
  }
  // A procedure call of the store on the autonomous connection: its inputs, the two
  // outputs, its answer code.
  void expect_call(const char* sql, std::vector<std::string> inputs, const char* code = "0") {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(autonomous_);
    inputs.push_back("<out>");
    inputs.push_back("<out>");
    scripted_db2().binds(inputs);
    const int n = int(inputs.size());
    scripted_db2().output(n - 1, code);
    scripted_db2().output(n, "");
  }
  // The probes that find a table already made in today's layout.
  void expect_current_layout(const std::string& table) {
    auto& odbc = scripted_db2();
    const std::string name = "GISDB.VYR." + table;
    if (table.find("_LOCKS") != std::string::npos) {
      odbc.expect(("SELECT lock_time FROM " + name).c_str());
      odbc.column("LOCK_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false);
    } else if (table == "PROCESS_INFORMATION") {
      expect_constraint_count("0");
      odbc.expect(("SELECT app_id FROM " + name).c_str());
      odbc.column("APP_ID", SQL_VARCHAR, 128, 0, false);
    }
  }
  void expect_constraint_count(const char* count) {
    auto& odbc = scripted_db2();
    odbc.expect("SELECT COUNT(*) FROM SYSCAT.TABCONST WHERE TABSCHEMA = ? AND TABNAME = ? AND CONSTNAME = ? ");
    odbc.on_connection(autonomous_);
    odbc.binds({"VYR", "PROCESS_INFORMATION", "PROCESS_UK"});
    odbc.column("1", SQL_INTEGER, 10, 0, false);
    odbc.row({count});
  }
  // The purge of the creation and of the listener's end.
  void expect_purge() { expect_call("call VYR.vyr_purge_pinfo (?,?,?)", {"GISDB"}); }
  SM_HANDLE* master_ = nullptr;
  std::string service_, lock_file_;
};

TEST_F(Db2StoreOpen, MasterCreateMakesWhatIsMissingThenPurgesAndMakesTheLockFile) {
  auto& odbc = scripted_db2();
  for (const auto& s : kSequences) {
    odbc.expect(("SELECT PREVVAL FOR " + std::string(s[0]) + " FROM SYSIBM.SYSDUMMY1").c_str());
    odbc.on_connection(primary_);
    if (std::string(s[0]) != "VYR.STATE_ID_GENERATOR") continue;
    // The state ids' sequence is missing: made one above the largest state id.
    odbc.fail_prepare("42704", -204, "SQL0204N  \"VYR.STATE_ID_GENERATOR\" is an undefined name.");
    odbc.expect("SELECT MAX(STATE_ID) FROM GISDB.VYR.STATES");
    odbc.column("1", SQL_BIGINT, 19, 0, true);
    odbc.row({"41"});
    odbc.expect("CREATE SEQUENCE VYR.STATE_ID_GENERATOR AS BIGINT INCREMENT BY 1 START WITH 42 NOCYCLE NOCACHE ");
    odbc.expect("GRANT USAGE ON SEQUENCE VYR.STATE_ID_GENERATOR TO PUBLIC");
  }
  for (const char* t : kTables) {
    const std::string name = std::string("GISDB.VYR.") + t;
    odbc.expect(("SELECT COUNT(*) FROM " + name).c_str());
    odbc.column("1", SQL_BIGINT, 19, 0, false);
    if (std::string(t) != "LINEAGES_MODIFIED") {
      // The stamps table of today's layout holds its six rows.
      odbc.row({std::string(t) == "TABLES_MODIFIED" ? "6" : "0"});
      expect_current_layout(t);
      continue;
    }
    odbc.fail("42S02", -204, "SQL0204N  \"VYR.LINEAGES_MODIFIED\" is an undefined name.");
    odbc.expect(("CREATE TABLE " + name +
                 "   (lineage_name       BIGINT NOT NULL,  time_last_modified  TIMESTAMP NOT NULL, CONSTRAINT "
                 "lineages_mod_pk PRIMARY KEY (lineage_name) ) IN VYR_SPACE")
                    .c_str());
    odbc.expect(("GRANT SELECT ON " + name + " TO PUBLIC").c_str());
  }
  expect_purge();
  DB_SYSTAB_STORAGE_CONFIG storage{};
  storage.state = DB_SYSTAB_STORAGE_FILLED;
  const char16_t in_space[] = u"IN VYR_SPACE";
  std::copy(std::begin(in_space), std::end(in_space), storage.text[DB_SYSTAB_B_STORAGE]);
  ASSERT_EQ(SM_master_create(inst_, service_.c_str(), nullptr, &storage, &master_, nullptr), 0);
  ASSERT_NE(master_, nullptr);
  EXPECT_TRUE(file_exists(lock_file_)) << lock_file_;
  EXPECT_NE(odbc.transactions().find("commit " + std::to_string(primary_)), std::string::npos)
      << "the creation commits its work: " << odbc.transactions();

  // A server process opens the service's lock file and takes its id from the sequence.
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.on_connection(primary_);
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"7"});
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, service_.c_str(), nullptr, 0, 0, 60, nullptr, &sm, nullptr), 0);
  EXPECT_EQ(inst_->vyr_id, 7);
  EXPECT_EQ(SM_shared_info(sm, 28), 7);
  // Its process row through the procedure, then its close leaves the row to the purge.
  expect_call(" call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)",
              {"7", std::to_string(::getpid()), "N", "HOSTA", "node-a", "Y"});
  EXPECT_EQ(SM_pinfo_add(sm, 7, "HOSTA", "node-a", 1, 0), 0);
  expect_call(" call VYR.vyr_del_lyrLkbyId (?,?,?) ", {"7"});
  expect_call("call VYR.vyr_del_stLk_byId (?,?,?)", {"7"});
  expect_call("call VYR.vyr_del_tabLkbyId (?,?,?)", {"7"});
  expect_call("call VYR.vyr_del_objLkbyId (?,?,?)", {"7"});
  EXPECT_EQ(SM_server_close(sm, 1), 0);
  expect_purge();
  EXPECT_EQ(SM_master_destroy(master_), 0);
  master_ = nullptr;
  EXPECT_FALSE(file_exists(lock_file_)) << "the listener's end removes its lock file";
}

TEST_F(Db2StoreOpen, AFailedSequenceProbeEndsTheCreationWithoutAHandleOrLockFile) {
  auto& odbc = scripted_db2();
  // The layer ids' sequence cannot be probed: the creation ends with -1.
  odbc.expect("SELECT PREVVAL FOR VYR.LAYER_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.fail_prepare("42501", -551, "SQL0551N  \"EDITOR1\" does not have the required authorization");
  EXPECT_EQ(SM_master_create(inst_, service_.c_str(), nullptr, nullptr, &master_, nullptr), QO_FAILURE);
  EXPECT_EQ(master_, nullptr);
  EXPECT_FALSE(file_exists(lock_file_));
}

TEST_F(Db2StoreOpen, AServerWithoutTheSequenceGetsNoHandle) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.fail("42704", -204, "SQL0204N  \"VYR.CONNECTION_ID_GENERATOR\" is an undefined name.");
  SM_HANDLE* sm = nullptr;
  EXPECT_EQ(SM_server_open(inst_, service_.c_str(), nullptr, 1, 0, 60, nullptr, &sm, nullptr), QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(sm, nullptr);
}

TEST_F(Db2StoreOpen, AServerBeforeTheListenerFindsNoLockFile) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"8"});
  SM_HANDLE* sm = nullptr;
  EXPECT_EQ(SM_server_open(inst_, service_.c_str(), nullptr, 0, 0, 60, nullptr, &sm, nullptr), QO_SHARED_MUTEX);
  EXPECT_EQ(sm, nullptr);
}

TEST_F(Db2StoreOpen, ADirectConnectCloseRemovesItsProxySessionsRowsAndThenItsOwn) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"9"});
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, service_.c_str(), nullptr, 1, 0, 60, nullptr, &sm, nullptr), 0);
  inst_->proxy_sessions.push_back({12, u"EDITOR2"});
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "}) {
    expect_call(sql, {"12"});
    expect_call(sql, {"9"});
  }
  EXPECT_EQ(SM_server_close(sm, 1), 0);
  inst_->proxy_sessions.clear();
}

TEST_F(Db2StoreOpen, TablesOfAnOlderReleaseAreBroughtToTodaysLayout) {
  auto& odbc = scripted_db2();
  auto& store = vyr::db2::db_shared_state_store();
  // A lock table without lock_time gets the column.
  odbc.expect("SELECT lock_time FROM GISDB.VYR.STATE_LOCKS");
  odbc.fail_prepare("42S22", -206, "SQL0206N  \"LOCK_TIME\" is not valid in the context where it is used.");
  odbc.expect("ALTER TABLE GISDB.VYR.STATE_LOCKS ADD lock_time TIMESTAMP NOT NULL WITH DEFAULT CURRENT TIMESTAMP");
  odbc.on_connection(primary_);
  EXPECT_EQ(store.older_layout_upgrade(inst_, vyr::db2::SystemTable::kStateLocks), 0);
  EXPECT_NE(odbc.transactions().find("commit " + std::to_string(primary_)), std::string::npos);

  // The process table with its unique constraint and a narrow app_id: the check finds
  // both and the upgrade makes both changes, the constraint first.
  expect_constraint_count("1");
  odbc.expect("SELECT app_id FROM GISDB.VYR.PROCESS_INFORMATION");
  odbc.column("APP_ID", SQL_VARCHAR, 32, 0, false);
  EXPECT_EQ(store.pinfo_table_check(inst_), QO_NAME_TOO_LONG);
  odbc.expect("ALTER TABLE GISDB.VYR.PROCESS_INFORMATION DROP CONSTRAINT process_uk");
  odbc.expect("ALTER TABLE GISDB.VYR.PROCESS_INFORMATION ALTER COLUMN app_id SET DATA TYPE VARCHAR(128)");
  EXPECT_EQ(store.pinfo_table_upgrade(inst_), 0);
  EXPECT_EQ(inst_->pinfo_changes, 0);

  // Only the constraint: the check answers -439 and the upgrade drops just that.
  expect_constraint_count("2");
  odbc.expect("SELECT app_id FROM GISDB.VYR.PROCESS_INFORMATION");
  odbc.column("APP_ID", SQL_VARCHAR, 128, 0, false);
  odbc.expect("ALTER TABLE GISDB.VYR.PROCESS_INFORMATION DROP CONSTRAINT process_uk");
  EXPECT_EQ(store.older_layout_upgrade(inst_, vyr::db2::SystemTable::kProcessInformation), 0);

  // A catalogue that cannot be read ends the check with -51 and its diagnostics.
  odbc.expect("SELECT COUNT(*) FROM SYSCAT.TABCONST WHERE TABSCHEMA = ? AND TABNAME = ? AND CONSTNAME = ? ");
  odbc.on_connection(autonomous_);
  odbc.binds({"VYR", "PROCESS_INFORMATION", "PROCESS_UK"});
  odbc.fail("42501", -551, "SQL0551N  \"EDITOR1\" does not have the required authorization");
  EXPECT_EQ(store.pinfo_table_check(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
  EXPECT_EQ(store.lock_time_column_add(inst_, vyr::db2::SystemTable::kProcessInformation), QO_INVALID_PARAM_VALUE);
}

TEST_F(Db2StoreOpen, ThePurgesOfTheSetUpGoThroughTheStore) {
  auto& odbc = scripted_db2();
  const std::string path = vyr::core::temp_path() + "/db2_purge_" + std::to_string(::getpid()) + ".log";
  ::unlink(path.c_str());
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  VYR_ERRLOG* const kept = inst_->common.log;
  inst_->common.log = log;

  expect_purge();
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  expect_purge();
  EXPECT_EQ(DBS_lock_and_process_tables_purge(inst_), 0);
  // An error code of the procedure comes back as the product's code and is logged.
  expect_call("call VYR.vyr_purge_pinfo (?,?,?)", {"GISDB"}, "-20099");
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), -99);
  // DB2 keeps no entries that no instance uses.
  const std::string before = odbc.statements();
  EXPECT_EQ(DBS_shared_tables_purge_unused(inst_), 0);
  // Without the engine's tables nothing is sent.
  inst_->has_system_tables = 0;
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  EXPECT_EQ(DBS_lock_and_process_tables_purge(inst_), 0);
  inst_->has_system_tables = 1;
  EXPECT_EQ(odbc.statements(), before);
  EXPECT_EQ(DB_pinfo_purge_unused(nullptr), QO_INVALID_POINTER);

  inst_->common.log = kept;
  MUB_errlog_close(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path.c_str());
  EXPECT_NE(text.str().find("ERROR in clearing lock and process tables. Error: -99 DBMS error code: 0 "),
            std::string::npos)
      << text.str();
}

}  // namespace
