// SERVER_CONFIG on DB2: the read with DB2's defaults and the layer cache, the private
// temporary directory, the update-then-insert write and the migration, every text,
// bound value and commit asserted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_routines.h"
#include "vyr/backend_api.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kRead = "SELECT prop_name, char_prop_value, num_prop_value FROM GISDB.VYR.SERVER_CONFIG";
constexpr const char* kLayerCount = "SELECT COUNT(*) FROM GISDB.VYR.LAYERS";
using db2test::kCandidateLayers;
constexpr const char* kUpdate = "call VYR.vyr_update_svrcfg (?,?,?,?,?)";
constexpr const char* kInsert = "call VYR.vyr_insert_svrcfg (?,?,?,?,?)";
constexpr const char* kPropertyCount = "SELECT count(*) FROM GISDB.VYR.SERVER_CONFIG WHERE PROP_NAME = ?";
constexpr const char* kPropertyDelete = "DELETE FROM GISDB.VYR.SERVER_CONFIG WHERE PROP_NAME = ?";

// A private directory of the test's own.
std::string private_dir() {
  char tmpl[] = "/tmp/vyrdb2cfg_XXXXXX";
  // mkdtemp creates the directory with mode 0700 and writes its name into tmpl. It returns null on
  // failure, which becomes an empty string here because a std::string must not be built from null.
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

// Opens the connection as VYR and points VYRTMP at a fresh directory, so that a test can compare
// the temporary directory a read settles on with temp_. The expect_ helpers queue a script, so
// they come before the call that sends the statements.
class Db2ServerConfig : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    temp_ = private_dir();
    ASSERT_FALSE(temp_.empty());
    // Set before the test body runs, because the reads there take their default temporary
    // directory from this variable.
    setenv("VYRTMP", temp_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run after this one.
    unsetenv("VYRTMP");
    // rmdir removes an empty directory and nothing else.
    rmdir(temp_.c_str());
    Db2OpenTest::TearDown();
  }
  void expect_rows(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(kRead);
    scripted_db2().column("PROP_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("CHAR_PROP_VALUE", SQL_VARCHAR, 512, 0, true);
    scripted_db2().column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
    // With no rows the result still has its three columns, which is how an empty table looks to
    // the read. A nullptr cell stands for SQL NULL.
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // LAYERS holds `layers` rows; the Spatial Extender's columns without a layer are on the
  // tables given.
  void expect_layer_count(const char* layers, const std::vector<const char*>& candidates) {
    // The count comes first and the candidate tables second, in the order the read sends them.
    scripted_db2().expect(kLayerCount);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({layers});
    scripted_db2().expect(kCandidateLayers);
    scripted_db2().column("TABLE_SCHEMA", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
    for (const char* t : candidates) scripted_db2().row({"GIS", t});
  }
  std::string temp_;
};

TEST_F(Db2ServerConfig, AnEmptyTableGivesDb2sDefaultsAndALayerCacheOfTheCountedLayers) {
  expect_rows({});
  // 10 layers and two candidate columns (the adds table A12 is none): 12 layers.
  expect_layer_count("10", {"A12", "A12X", "ADDRESSES", "A0"});
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  // The cache is not the plain count: 12 layers give 20 here, and 3 layers give 10 in the next
  // test.
  EXPECT_EQ(cfg.layer_cache_size, 20);
  EXPECT_EQ(cfg.streampoolsize, 3);
  EXPECT_EQ(cfg.allowsessionlogfile, 1);
  EXPECT_EQ(cfg.logfilepoolsize, 0);
  EXPECT_EQ(cfg.maxgridsperfeat, 8000);
  EXPECT_EQ(cfg.defaultprecision, 64);
  EXPECT_EQ(cfg.connections, 999999);
  EXPECT_EQ(vyr::core::narrow(cfg.temp), temp_);
}

TEST_F(Db2ServerConfig, RowsMatchTheirParameterByPrefixAndFlagsReadAsOneOrZero) {
  // A directory from mkdtemp is closed to other users, so the read accepts it, unlike the /tmp of
  // the test further down.
  const std::string other = private_dir();
  expect_rows({{"DEFAULTPRECISION", nullptr, "0"},
               {"READONLY", nullptr, "5"},
               {"ALLOWSESSIONLOGFILE", nullptr, "5"},
               {"MAXBUFCOUNT", nullptr, "77"},
               {"LOGS", "ANY", "9"},
               {"TEMPDIRECTORY", other.c_str(), "0"},
               {"SESSIONLOGPOOLSIZE", nullptr, "4"}});
  expect_layer_count("3", {});
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  // A stored 0 does not replace the default precision, which stays at the 64 an empty table gives.
  EXPECT_EQ(cfg.defaultprecision, 64);
  EXPECT_EQ(cfg.readonly, 1);
  // Unlike READONLY, where 5 reads as 1, this value is kept as stored.
  EXPECT_EQ(cfg.allowsessionlogfile, 5);
  EXPECT_EQ(cfg.minbufobjects, 77);
  EXPECT_EQ(vyr::core::narrow(cfg.logs), "UNUSED");
  EXPECT_EQ(vyr::core::narrow(cfg.temp), other) << "TEMP matched by its prefix";
  EXPECT_EQ(cfg.layer_cache_size, 10);
  // TearDown removes temp_ alone, so the second directory is removed here.
  rmdir(other.c_str());
}

TEST_F(Db2ServerConfig, ATemporaryDirectoryOthersCanWriteIsNeverTaken) {
  // /tmp is everyone's: the table's TEMP is replaced by the user's private directory.
  expect_rows({{"TEMP", "/tmp", "0"}});
  // The count is scripted by hand instead of through expect_layer_count, because with
  // discovery_off set the read does not ask for the candidate tables.
  scripted_db2().expect(kLayerCount);
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  inst_->discovery_off = 1;
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  const std::string temp = vyr::core::narrow(cfg.temp);
  EXPECT_NE(temp, "/tmp");
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory would fail the S_ISDIR check
  // below.
  ASSERT_EQ(lstat(temp.c_str(), &st), 0) << temp;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // 077 masks the group's and others' bits: mode 0700 leaves 0, while 0755 would leave 055.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(Db2ServerConfig, WithoutTheEnginesTablesOnlyTheDefaultsAreRead) {
  inst_->has_system_tables = 0;
  // Opening the connection may already have sent statements, so the text is compared with this
  // copy and not with an empty one.
  const std::string before = scripted_db2().statements();
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
  // No layers are counted without the tables, so the cache size stays 0.
  EXPECT_EQ(cfg.layer_cache_size, 0);
  EXPECT_EQ(vyr::core::narrow(cfg.temp), temp_);
}

TEST_F(Db2ServerConfig, AFailedReadIsTheDbmsError) {
  scripted_db2().expect(kRead);
  // SQLSTATE 42704 with code -204 is DB2's undefined name, which the read returns as
  // QO_TABLE_NOEXIST.
  scripted_db2().fail("42704", -204, "VYR.SERVER_CONFIG is an undefined name");
  DB_SERVER_CONFIG cfg;
  EXPECT_EQ(DB_server_config_read(inst_, 0, &cfg), QO_TABLE_NOEXIST);
}

// The written rows in DB2's order: 35 parameters, MAXGRIDSPERFEAT left out.
std::vector<SERVER_CONFIG_ROW> written_rows(const DB_SERVER_CONFIG& cfg) {
  std::vector<SERVER_CONFIG_ROW> rows;
  SERVER_CONFIG_ROW row;
  // The function fills the row for index i and returns false past the last one, which ends the
  // loop.
  for (int32_t i = 0; db_server_config_write_row(&cfg, i, &row); ++i) {
    const std::string name = row.name;
    // These four names are passed over without ending the loop, so the remaining rows keep their
    // order, and the tests expect the calls in that order.
    if (name == "PRECISION10" || name == "DETECT8XNULLSHAPE" || name == "TRIMLOCKINGTYPE" || name == "MAXGRIDSPERFEAT")
      continue;
    rows.push_back(row);
  }
  return rows;
}

void expect_pool_list(const std::vector<const char*>& names) {
  // An underscore in LIKE matches any single character, so each one meant literally is escaped.
  // The C++ literal doubles the backslash; the SQL text holds one.
  scripted_db2().expect("SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'VYR' AND TABNAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE '\\'");
  scripted_db2().column("TABNAME", SQL_VARCHAR, 128, 0, false);
  for (const char* n : names) scripted_db2().row({n});
}

// Queues one procedure call with three inputs and two outputs. The code goes to parameter 4: "0"
// means stored, "100" that the update found no row, and a negative number an error.
void expect_call(const char* sql, const SERVER_CONFIG_ROW& row, const char* code) {
  scripted_db2().expect(sql);
  // A null text and an empty one are both expected as a bound NULL.
  const std::string text = row.text && row.text[0] ? vyr::core::narrow(row.text) : "<null>";
  scripted_db2().binds({row.name, text, std::to_string(row.number), "<out>", "<out>"});
  scripted_db2().output(4, code);
  scripted_db2().output(5, "");
}

TEST_F(Db2ServerConfig, AWriteIntoAnEmptyTableUpdatesThenInsertsEachParameter) {
  DB_SERVER_CONFIG cfg;
  inst_->has_system_tables = 0;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  const auto rows = written_rows(cfg);
  ASSERT_EQ(rows.size(), 35u);
  EXPECT_STREQ(rows.front().name, "CONNECTIONS");
  EXPECT_STREQ(rows.back().name, "DISABLEDC");
  for (const SERVER_CONFIG_ROW& r : rows) {
    // Code 100 from the update is what leads to the insert, so the 35 rows make 70 calls.
    expect_call(kUpdate, r, "100");
    expect_call(kInsert, r, "0");
  }
  // Without settings of its own the connection takes the pool's size as changed: the
  // pool's tables are listed (none, for a size of none).
  expect_pool_list({});
  SERVER_CONFIG_PROPERTY failed{};
  // The transaction text so far ends here; substr(mark) later leaves what the load itself
  // committed or rolled back.
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg, &failed), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";") << "once, at the end";
}

// The pool follows a size other than the one the connection read, once the settings are
// stored; the same size leaves the pool alone.
TEST_F(Db2ServerConfig, AnotherPoolSizeBringsThePoolToIt) {
  DB_SERVER_CONFIG cfg;
  inst_->has_system_tables = 0;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  DB_SERVER_CONFIG current = cfg;
  current.logfilepoolsize = 1;
  // The instance now points at a local variable, so the pointer is cleared at the end of the test,
  // before TearDown uses the instance.
  inst_->server_config = &current;
  // Size 1 equals the current setting, so no pool statement is scripted. Size 0 differs, and the
  // one pool table is taken away.
  for (int32_t size : {1, 0}) {
    SCOPED_TRACE(size);
    cfg.logfilepoolsize = size;
    for (const SERVER_CONFIG_ROW& r : written_rows(cfg)) expect_call(kUpdate, r, "0");
    if (size == 0) {
      expect_pool_list({"VYR_LOGPOOL_1"});
      scripted_db2().expect(
          "SELECT LP.vyr_id FROM GISDB.VYR.VYR_LOGFILE_POOL LP INNER JOIN GISDB.VYR.PROCESS_INFORMATION PR ON "
          "LP.vyr_id = PR.vyr_id WHERE LP.table_id = 1");
      // A column without rows: no process listed in PROCESS_INFORMATION holds pool table 1, so its
      // entry is deleted and the table dropped.
      scripted_db2().column("VYR_ID", SQL_INTEGER, 10, 0, true);
      scripted_db2().expect("DELETE FROM GISDB.VYR.VYR_LOGFILE_POOL WHERE table_id = 1");
      scripted_db2().expect("DROP TABLE GISDB.VYR.VYR_LOGPOOL_1");
    }
    EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg, nullptr), 0) << scripted_db2().faults();
  }
  inst_->server_config = nullptr;
}

// The rows written before the failure go with it: the procedures commit nothing of their
// own, and the load rolls its unit of work back.
TEST_F(Db2ServerConfig, AFailedInsertStopsTheWriteAndNamesTheProperty) {
  for (const char* writer : {"vyr_trunc_svrcfg", "vyr_insert_svrcfg", "vyr_update_svrcfg", "vyr_delete_svrcfg"})
    EXPECT_EQ(vyr::core::narrow(vyr::db2::db_routine_text(writer)).find("COMMIT"), std::string::npos) << writer;
  DB_SERVER_CONFIG cfg;
  inst_->has_system_tables = 0;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  const auto rows = written_rows(cfg);
  // The first row is stored by its update. The second finds nothing to update and its insert
  // fails, so no call is scripted for the third row and no pool listing follows.
  expect_call(kUpdate, rows[0], "0");
  expect_call(kUpdate, rows[1], "100");
  expect_call(kInsert, rows[1], "-20062");
  SERVER_CONFIG_PROPERTY failed{};
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg, &failed), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + std::to_string(primary_) + ";");
  EXPECT_EQ(vyr::core::narrow(failed.name), "RASTERBUFSIZE");
  EXPECT_EQ(failed.numeric_value, 204800);
  // The procedure's -20062 lies 20000 below the engine's own code: -20062 + 20000 = -62.
  EXPECT_EQ(inst_->common.xerr.code, -62) << "the procedure's engine code is the extended error";
}

TEST_F(Db2ServerConfig, AMigrationWithoutTheOldPropertyChangesNothing) {
  scripted_db2().expect(kPropertyCount);
  scripted_db2().binds({"SESSIONLOGPOOLSIZE"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  // A count of 0 ends the migration early: no delete, read or write is scripted, yet the unit of
  // work still closes with a commit.
  scripted_db2().row({"0"});
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, nullptr), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
}

TEST_F(Db2ServerConfig, AMigrationRemovesTheOldPropertyAndWritesEveryParameterBack) {
  scripted_db2().expect(kPropertyCount);
  scripted_db2().binds({"SESSIONLOGPOOLSIZE"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1"});
  scripted_db2().expect(kPropertyDelete);
  scripted_db2().binds({"SESSIONLOGPOOLSIZE"});
  // After the delete the migration reads the table itself, and the 40 connections it finds here
  // must come back in the rows it writes.
  expect_rows({{"CONNECTIONS", nullptr, "40"}});
  expect_layer_count("0", {});
  DB_SERVER_CONFIG cfg;
  {
    // This read builds the expected rows. With the flag at 0 it sends nothing and so leaves the
    // scripted read to the migration, which needs the flag back at 1 to send its own.
    inst_->has_system_tables = 0;
    ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
    inst_->has_system_tables = 1;
  }
  // Repeats the scripted CONNECTIONS row by hand, since the read above saw the defaults alone.
  cfg.connections = 40;
  for (const SERVER_CONFIG_ROW& r : written_rows(cfg)) expect_call(kUpdate, r, "0");
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, nullptr), 0);
}

}  // namespace
