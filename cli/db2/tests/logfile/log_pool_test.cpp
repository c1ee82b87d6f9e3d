// The upkeep of DB2's pool of log-file tables over the scripted driver: tables above the
// pool size retired unless a live connection holds them, missing ones made with their
// catalogue row and grant, names that only look like pool tables passed over, and the
// failures that end the upkeep or are passed over. Every statement runs on the primary
// connection, where the pool's catalogue is made, and commits there.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "logfile/db2_log.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kList =
    "SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'VYR' AND TABNAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE '\\'";
constexpr const char* kKeyword =
    "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";

class Db2LogPool : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void on_primary(const char* sql) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
  }
  void expect_list(const std::vector<const char*>& names) {
    on_primary(kList);
    scripted_db2().column("TABNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* n : names) scripted_db2().row({n});
  }
  void expect_holder(int n, const char* holder) {
    on_primary(("SELECT LP.vyr_id FROM GISDB.VYR.VYR_LOGFILE_POOL LP INNER JOIN GISDB.VYR.PROCESS_INFORMATION PR ON "
                "LP.vyr_id = PR.vyr_id WHERE LP.table_id = " +
                std::to_string(n))
                   .c_str());
    scripted_db2().column("VYR_ID", SQL_INTEGER, 10, 0, true);
    if (holder) scripted_db2().row({holder});
  }
  void expect_keyword(const char* storage) {
    on_primary(kKeyword);
    scripted_db2().binds({"LOGFILE_VYR", "LOGFILE_DEFAULTS"});
    scripted_db2().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
    if (storage) scripted_db2().row({"LOGFILE_DEFAULTS", "LD_STORAGE", storage});
  }
  // Pool table n: the table, its two indexes, its catalogue row and its grant.
  void expect_made(int n, const char* storage) {
    const std::string t = "GISDB.VYR.VYR_LOGPOOL_" + std::to_string(n);
    const std::string p = "vyr_lp_" + std::to_string(n) + "_";
    on_primary(("CREATE TABLE " + t +
                " (rowid INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, INCREMENT BY 1, CACHE 25), "
                "logfile_data_id INTEGER NOT NULL, vyr_row_id BIGINT NOT NULL, CONSTRAINT " +
                p + "pk PRIMARY KEY (rowid))" + (storage ? std::string(" ") + storage : "") + " ORGANIZE BY ROW")
                   .c_str());
    on_primary(("CREATE INDEX GISDB.VYR." + p + "1 ON " + t + " (logfile_data_id,vyr_row_id)").c_str());
    on_primary(("CREATE INDEX GISDB.VYR." + p + "2 ON " + t + " (vyr_row_id)").c_str());
    on_primary(("INSERT INTO GISDB.VYR.VYR_LOGFILE_POOL (table_id) VALUES (" + std::to_string(n) + ")").c_str());
  }
  void expect_grant(int n) {
    on_primary(("GRANT SELECT, INSERT, UPDATE, DELETE ON GISDB.VYR.VYR_LOGPOOL_" + std::to_string(n) + " TO PUBLIC")
                   .c_str());
  }

 public:
  // The scripts of the failure table.
  void listing_fails();
  void drop_finds_none();
  void drop_refused();
  void retire_refused();
  void insert_finds_no_catalogue();
  void create_refused();
  void grant_refused();
  size_t primary_commits() const {
    const std::string t = scripted_db2().transactions(), c = "commit " + std::to_string(primary_) + ";";
    size_t count = 0;
    for (size_t at = t.find(c); at != std::string::npos; at = t.find(c, at + 1)) ++count;
    return count;
  }
};

// Pool size 2 over tables 1 to 4: table 3 is free and goes (its row first, the table
// after every row), table 4 stays while a live connection holds it; names that LIKE's
// '_' matches but that are no pool table are never touched.
TEST_F(Db2LogPool, ASurplusTableGoesUnlessALiveConnectionHoldsIt) {
  expect_list({"VYR_LOGPOOL_1", "VYR_LOGPOOL_2", "VYR_LOGPOOL_3", "VYR_LOGPOOL_4", "VYRXLOGPOOLX7",
               "VYR_LOGPOOL_5_OLD", "VYR_LOGPOOL_0"});
  expect_holder(3, nullptr);
  on_primary("DELETE FROM GISDB.VYR.VYR_LOGFILE_POOL WHERE table_id = 3");
  expect_holder(4, "41");
  on_primary("DROP TABLE GISDB.VYR.VYR_LOGPOOL_3");
  const size_t before = primary_commits();
  ASSERT_EQ(vyr::db2::db_update_logfile_pool(inst_, 2), 0) << scripted_db2().faults();
  EXPECT_EQ(primary_commits() - before, 2u) << scripted_db2().transactions();
}

// Missing tables are made in order with the administrator's storage keyword, read once;
// a catalogue row that is there already is no failure.
TEST_F(Db2LogPool, MissingTablesAreMadeWithTheirRowAndGrant) {
  expect_list({"VYR_LOGPOOL_2"});
  expect_keyword("IN USERSPACE1");
  expect_made(1, "IN USERSPACE1");
  expect_grant(1);
  expect_made(3, "IN USERSPACE1");
  scripted_db2().fail("23505", -803, "SQL0803N  One or more values in the INSERT statement are not valid.");
  expect_grant(3);
  ASSERT_EQ(vyr::db2::db_update_logfile_pool(inst_, 3), 0) << scripted_db2().faults();
}

// Pool size 0 over no table lists and does nothing else.
TEST_F(Db2LogPool, AnEmptyPoolOfSizeZeroOnlyLists) {
  expect_list({});
  ASSERT_EQ(vyr::db2::db_update_logfile_pool(inst_, 0), 0) << scripted_db2().faults();
}

// What ends the upkeep and what it passes over.
TEST_F(Db2LogPool, FailuresEndTheUpkeepWithTheirCodes) {
  struct Case {
    const char* what;
    void (Db2LogPool::*script)();
    int32_t size;
    int rc;
  };
  static const Case cases[] = {
      {"the listing fails", &Db2LogPool::listing_fails, 2, QO_DB_IO_ERROR},
      {"a surplus table already gone", &Db2LogPool::drop_finds_none, 0, 0},
      {"no right to drop", &Db2LogPool::drop_refused, 0, QO_LOGS_NOT_ENABLED},
      {"no right to retire the row", &Db2LogPool::retire_refused, 0, QO_LOGS_NOT_ENABLED},
      {"the pool catalogue is missing", &Db2LogPool::insert_finds_no_catalogue, 1, QO_TABLE_NOEXIST},
      {"the table cannot be made", &Db2LogPool::create_refused, 1, QO_LOG_SYSTEM_FAILURE},
      {"the grant is refused", &Db2LogPool::grant_refused, 1, QO_LOGS_NOT_ENABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (this->*c.script)();
    EXPECT_EQ(vyr::db2::db_update_logfile_pool(inst_, c.size), c.rc) << scripted_db2().faults();
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

void Db2LogPool::listing_fails() {
  on_primary(kList);
  scripted_db2().fail("42501", -551, "SQL0551N  VYR does not have the required authorization.");
}
void Db2LogPool::drop_finds_none() {
  expect_list({"VYR_LOGPOOL_1"});
  expect_holder(1, nullptr);
  on_primary("DELETE FROM GISDB.VYR.VYR_LOGFILE_POOL WHERE table_id = 1");
  on_primary("DROP TABLE GISDB.VYR.VYR_LOGPOOL_1");
  scripted_db2().fail("42704", -204, "SQL0204N  \"VYR.VYR_LOGPOOL_1\" is an undefined name.");
}
void Db2LogPool::drop_refused() {
  expect_list({"VYR_LOGPOOL_1"});
  expect_holder(1, nullptr);
  on_primary("DELETE FROM GISDB.VYR.VYR_LOGFILE_POOL WHERE table_id = 1");
  on_primary("DROP TABLE GISDB.VYR.VYR_LOGPOOL_1");
  scripted_db2().fail("42501", -551, "SQL0551N  VYR does not have the required authorization.");
}
void Db2LogPool::retire_refused() {
  expect_list({"VYR_LOGPOOL_1", "VYR_LOGPOOL_2"});
  expect_holder(1, nullptr);
  on_primary("DELETE FROM GISDB.VYR.VYR_LOGFILE_POOL WHERE table_id = 1");
  scripted_db2().fail("42501", -551, "SQL0551N  VYR does not have the required authorization.");
}
void Db2LogPool::insert_finds_no_catalogue() {
  expect_list({});
  expect_keyword(nullptr);
  expect_made(1, nullptr);
  scripted_db2().fail("42704", -204, "SQL0204N  \"VYR.VYR_LOGFILE_POOL\" is an undefined name.");
}
void Db2LogPool::create_refused() {
  expect_list({});
  expect_keyword(nullptr);
  on_primary(
      "CREATE TABLE GISDB.VYR.VYR_LOGPOOL_1 (rowid INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, "
      "INCREMENT BY 1, CACHE 25), logfile_data_id INTEGER NOT NULL, vyr_row_id BIGINT NOT NULL, CONSTRAINT vyr_lp_1_pk "
      "PRIMARY KEY (rowid)) ORGANIZE BY ROW");
  scripted_db2().fail("42501", -551, "SQL0551N  VYR does not have the required authorization.");
}
void Db2LogPool::grant_refused() {
  expect_list({});
  expect_keyword(nullptr);
  expect_made(1, nullptr);
  expect_grant(1);
  scripted_db2().fail("42501", -551, "SQL0551N  VYR does not have the required authorization.");
}

}  // namespace
