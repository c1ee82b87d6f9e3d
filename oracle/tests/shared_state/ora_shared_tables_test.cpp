// The shared-state tables: their DDL with and without DBTUNE storage, what a creation
// sends, and the pass that makes every table present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_cleanup.h"
#include "shared_state/ora_shared_tables.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Table names and DDL are UTF-16 in the backend, while the script and the expected strings are
// narrow.
std::string text_of(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

// The storage clause expected when DBTUNE gives none. PCTFREE and INITRANS stay outside it because
// INITRANS differs between tables, for example 2 for layer_locks and 4 for state_locks.
const std::string kFixed = "STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";

// Builds a configuration with just the B table's storage and its user index filled in. The value
// initialisation leaves the other texts empty, and wcopy is given the length of the buffer.
DB_SYSTAB_STORAGE_CONFIG storage(int16_t state, const char16_t* table, const char16_t* index) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = state;
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(table));
  vyr::core::wcopy(st.text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(index));
  return st;
}

// The two filled configurations hold the same texts and differ only in state: at 100 the texts are
// used, at 99 they are ignored as if no configuration had been passed. The table text ends the
// statement, and the index text follows USING INDEX in the primary key, so each has its own
// fallback.
TEST(OraSharedTablesDdlTest, StorageIsDbtunesOnlyWhenItWasReadAndGiven) {
  const DB_SYSTAB_STORAGE_CONFIG read = storage(100, u"TABLESPACE vyr_data", u"TABLESPACE vyr_idx");
  const DB_SYSTAB_STORAGE_CONFIG unread = storage(99, u"TABLESPACE vyr_data", u"TABLESPACE vyr_idx");
  const DB_SYSTAB_STORAGE_CONFIG empty = storage(100, u"", u"");
  struct Case {
    OraSharedTable table;
    const DB_SYSTAB_STORAGE_CONFIG* st;
    std::string expected;
  } cases[] = {
      {kLayerLocks, nullptr,
       "CREATE TABLE layer_locks (vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, "
       "lock_type CHAR(1) NOT NULL, lock_time DATE DEFAULT SYSDATE NOT NULL, minx INTEGER, miny INTEGER, maxx "
       "INTEGER, maxy INTEGER) PCTFREE 5 INITRANS 2 " + kFixed},
      {kStateLocks, &read,
       "CREATE TABLE state_locks (vyr_id INTEGER NOT NULL, state_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, "
       "lock_type CHAR(1) NOT NULL, lock_time DATE DEFAULT SYSDATE NOT NULL) TABLESPACE vyr_data"},
      {kStateLocks, &unread,
       "CREATE TABLE state_locks (vyr_id INTEGER NOT NULL, state_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, "
       "lock_type CHAR(1) NOT NULL, lock_time DATE DEFAULT SYSDATE NOT NULL) PCTFREE 5 INITRANS 4 " + kFixed},
      {kLineagesModified, &read,
       "CREATE TABLE lineages_modified (lineage_name INTEGER NOT NULL, time_last_modified DATE NOT NULL, CONSTRAINT "
       "lineages_mod_pk PRIMARY KEY (lineage_name) USING INDEX TABLESPACE vyr_idx) TABLESPACE vyr_data"},
      // An empty text takes the fixed clause, the key's included.
      {kLineagesModified, &empty,
       "CREATE TABLE lineages_modified (lineage_name INTEGER NOT NULL, time_last_modified DATE NOT NULL, CONSTRAINT "
       "lineages_mod_pk PRIMARY KEY (lineage_name) USING INDEX PCTFREE 5 INITRANS 2 " + kFixed +
           ") PCTFREE 5 INITRANS 4 " + kFixed},
      {kProcessInformation, &unread,
       "CREATE TABLE process_information (vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, audsid INTEGER NOT "
       "NULL, start_time DATE NOT NULL, rcount INTEGER NOT NULL, wcount INTEGER NOT NULL, opcount INTEGER NOT NULL, "
       "numlocks INTEGER NOT NULL, fb_partial INTEGER NOT NULL, fb_count INTEGER NOT NULL, fb_fcount INTEGER NOT "
       "NULL, fb_kbytes INTEGER NOT NULL, owner NVARCHAR2(30) NOT NULL, direct_connect VARCHAR2(1) NOT NULL, sysname "
       "NVARCHAR2(32) NOT NULL, nodename NVARCHAR2(256) NOT NULL, xdr_needed VARCHAR2(1) NOT NULL, proxy_yn "
       "VARCHAR2(1), parent_vyr_id INTEGER, CONSTRAINT process_pk PRIMARY KEY (vyr_id) USING INDEX PCTFREE 5 "
       "INITRANS 2 " + kFixed + ") PCTFREE 5 PCTUSED 90 INITRANS 1 " + kFixed},
  };
  for (const Case& c : cases) {
    // state_locks and lineages_modified each appear twice among the cases, so the traced name has
    // to be read together with the expected text to tell which case failed.
    SCOPED_TRACE(text_of(db_shared_table_name(c.table)));
    EXPECT_EQ(text_of(db_shared_table_ddl(c.table, c.st)), c.expected);
  }
}

// The helpers queue the catalogue's answers in the order in which the pass asks for them: the row
// count, then the columns, then the indexes, with the repairs between them. Not every table is
// asked all three questions; layer_locks, for instance, has no index query.
class OraSharedTablesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  // With a nonzero ora the statement already fails when it is prepared and rows is not used, so
  // callers pass nullptr for it. Error 942 is how a missing table shows itself.
  void expect_count(const char* table, const char* rows, int ora = 0) {
    script.expect((std::string("SELECT COUNT(*) FROM VYR.") + table).c_str());
    if (ora) {
      script.fail_prepare(ora, "table or view does not exist");
    } else {
      script.column("COUNT(*)", SQLT_NUM, 22, 0, -127);
      script.row({rows});
    }
  }
  // The catalogue's answer for one table's columns (name, length) or indexes.
  void expect_columns(const char* table, std::vector<std::pair<const char*, const char*>> columns) {
    script.expect("SELECT column_name, char_length FROM all_tab_columns WHERE owner = :owner AND table_name = "
                  "UPPER(:table_name)");
    script.column("COLUMN_NAME", SQLT_CHR, 128);
    script.column("CHAR_LENGTH", SQLT_NUM, 22, 38, 0);
    // The bound length is in bytes of UTF-16: layer_locks has 11 characters and gives 22. The name
    // is bound in lower case and raised by UPPER in the statement.
    script.binds({":owner 1/6=VYR", ":table_name 1/" + std::to_string(std::string(table).size() * 2) + "=" + table});
    for (auto& [name, length] : columns) script.row({name, length});
  }
  // An empty list stands for a table with no index at all, which makes the pass create the ones it
  // needs.
  void expect_indexes(const char* table, std::vector<const char*> names) {
    script.expect("SELECT index_name FROM all_indexes WHERE table_owner = :owner AND table_name = UPPER(:table_name)");
    script.column("INDEX_NAME", SQLT_CHR, 128);
    script.binds({":owner 1/6=VYR", ":table_name 1/" + std::to_string(std::string(table).size() * 2) + "=" + table});
    for (const char* n : names) script.row({n});
  }
  // Queues the whole making of the stamp table: the table, its index, one row for each of seven
  // names, then the grant. The table has to come first, as the later statements name it.
  void expect_stamp_table_made() {
    // The text is taken from db_shared_table_ddl itself, so this fixes when the statement is sent
    // and not how it is worded. The null configuration matches the one the tests pass to
    // shared_state_create.
    script.expect(text_of(db_shared_table_ddl(kTablesModified, nullptr)).c_str());
    script.expect(("CREATE INDEX vyr_tables_mod_idx1 ON vyr_tables_modified (table_name,time_last_modified) "
                   "PCTFREE 5 INITRANS 2 " + kFixed).c_str());
    for (const char* t : {"LAYERS", "TABLE_REGISTRY", "STATES", "RASTER_COLUMNS", "VYR_XML_COLUMNS",
                          "HISTORICAL_ARCHIVES", "VYR_ARCHIVES"})
      script.expect((std::string("INSERT INTO vyr_tables_modified VALUES ('") + t + "',SYSDATE)").c_str());
    // Readers only: the stamps are written through the package.
    script.expect("GRANT SELECT ON vyr_tables_modified TO PUBLIC");
  }
  // googletest builds a new fixture for each test, so no state of the store carries over from one
  // to the next.
  OraSharedStateStore store;
};

// A missing table is created, a stamp table without its seven rows made anew; the
// others stay, checked against the catalogue; the rows an earlier run left are purged
// of gone connections.
TEST_F(OraSharedTablesTest, EveryTableIsMadePresent) {
  // A count of 0 is enough to keep a lock table: the query only has to succeed. The column check
  // that follows looks for lock_time.
  expect_count("layer_locks", "0");
  expect_columns("layer_locks", {{"VYR_ID", "0"}, {"LOCK_TIME", "0"}});
  expect_count("state_locks", "3");
  expect_columns("state_locks", {{"VYR_ID", "0"}, {"LOCK_TIME", "0"}});
  // The table is missing, so no columns or indexes are looked up: it is created, indexed and
  // granted at once.
  expect_count("table_locks", nullptr, 942);
  script.expect(text_of(db_shared_table_ddl(kTableLocks, nullptr)).c_str());
  script.expect(("CREATE INDEX table_locks_idx1 ON table_locks (vyr_id,registration_id) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  script.expect("GRANT SELECT ON table_locks TO PUBLIC");
  expect_count("object_locks", "0");
  expect_columns("object_locks", {{"VYR_ID", "0"}, {"LOCK_TIME", "0"}});
  expect_count("process_information", "2");
  expect_columns("process_information", {{"VYR_ID", "0"}, {"NODENAME", "256"}, {"AUDSID", "0"}, {"PROXY_YN", "1"}});
  expect_indexes("process_information", {"PROCESS_PK", "PROCESS_IDX1", "PROCESS_IDX2"});
  // Six rows instead of seven: the table exists but is incomplete, so it is dropped and made anew
  // rather than filled up. A count of 7 keeps it, as in OlderTablesAreBroughtUpToDate.
  expect_count("vyr_tables_modified", "6");
  script.expect("DROP TABLE vyr_tables_modified");
  expect_stamp_table_made();
  // Unlike the stamp table above, this one may be empty; only its indexes are looked up.
  expect_count("lineages_modified", "0");
  expect_indexes("lineages_modified", {"LINEAGES_MOD_PK", "LINEAGES_MOD_IDX1"});
  // Here state_locks counted 3 rows and process_information 2. In OlderTablesAreBroughtUpToDate
  // these counts are 0, and neither this query nor the purge after it is queued.
  script.expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYR.version");
  for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "DESCRIPTION", "RELEASE", "VYRSVR_REL_LOW"})
    script.column(c, SQLT_CHR, 96);
  script.row({"10", "3", "0", "10.3", "93004", "93004"});
  script.expect(text_of(db_dead_connections_block(u"VYR")).c_str());
  script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  // An :sql_code of 0 reports that the block succeeded, and the pass goes on to the lock tables.
  script.output(":sql_code", "0");
  // These deletes keep the locks whose vyr_id still has a process row, so they have to follow the
  // block: a process row removed later would leave its locks behind. NOT IN would match nothing if
  // the subquery returned a null, which the NOT NULL on process_information.vyr_id rules out.
  for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
    script.expect((std::string("DELETE FROM VYR.") + t +
                   " WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)").c_str());
  EXPECT_EQ(store.shared_state_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  // DDL ends the transaction, the rows and grants are committed.
  EXPECT_NE(script.transactions().find("ddl-commit"), std::string::npos);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
}

TEST_F(OraSharedTablesTest, AFailureStopsTheCreationAndIsLogged) {
  // The owner index of the process rows may fail; the server id's may not.
  script.expect(text_of(db_shared_table_ddl(kProcessInformation, nullptr)).c_str());
  script.expect(("CREATE INDEX process_idx1 ON process_information (owner) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  // The failure on the owner index does not end the creation: the server_id index and the grant
  // still follow, and the result is 0.
  script.fail(1408, "such column list already indexed");
  script.expect(("CREATE INDEX process_idx2 ON process_information (server_id) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  script.expect("GRANT SELECT ON process_information TO PUBLIC");
  EXPECT_EQ(db_shared_table_create(&inst, kProcessInformation, nullptr), 0);
  script.reset();

  expect_count("layer_locks", nullptr, 942);
  script.expect(text_of(db_shared_table_ddl(kLayerLocks, nullptr)).c_str());
  // When the table itself cannot be made, the pass ends there: no grant and no count of
  // state_locks is queued after it.
  script.fail(1031, "insufficient privileges");
  EXPECT_LT(store.shared_state_create(&inst, nullptr), 0);
  EXPECT_NE(log_text().find("ERROR in creating layer_locks."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// Tables of an older release brought to the current columns: a lock table without
// lock_time gets it (one a racing connection gave it already is done); a missing index
// is made again, the process rows' owner index only logged when it fails.
TEST_F(OraSharedTablesTest, OlderTablesAreBroughtUpToDate) {
  expect_count("layer_locks", "0");
  expect_columns("layer_locks", {{"VYR_ID", "0"}});
  // The default gives the rows already in the table a lock time; without it Oracle would refuse to
  // add a NOT NULL column to a table that has rows.
  script.expect("ALTER TABLE VYR.layer_locks ADD lock_time DATE DEFAULT SYSDATE NOT NULL");
  expect_count("state_locks", "0");
  expect_columns("state_locks", {{"VYR_ID", "0"}});
  script.expect("ALTER TABLE VYR.state_locks ADD lock_time DATE DEFAULT SYSDATE NOT NULL");
  // Error 1430 says that the column is there by now, which is all the upgrade wanted, so the pass
  // goes on to table_locks.
  script.fail(1430, "column being added already exists in table");
  expect_count("table_locks", "0");
  expect_columns("table_locks", {{"VYR_ID", "0"}, {"LOCK_TIME", "0"}});
  expect_indexes("table_locks", {});
  script.expect(("CREATE INDEX table_locks_idx1 ON table_locks (vyr_id,registration_id) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  expect_count("object_locks", "0");
  expect_columns("object_locks", {{"LOCK_TIME", "0"}});
  expect_count("process_information", "0");
  // Only PROXY_YN is absent, so a single ALTER follows. It comes before the index lookup, so the
  // columns are current when the indexes are made.
  expect_columns("process_information", {{"VYR_ID", "0"}, {"AUDSID", "0"}, {"NODENAME", "256"}});
  script.expect("ALTER TABLE VYR.process_information ADD (proxy_yn VARCHAR2(1),parent_vyr_id INTEGER)");
  // Both secondary indexes are absent from this list, so both are made again, each with its own
  // statement.
  expect_indexes("process_information", {"PROCESS_PK"});
  script.expect(("CREATE INDEX process_idx1 ON process_information (owner) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  // The refusal is logged, yet the next index is still made and the whole pass returns 0.
  script.fail(1031, "insufficient privileges");
  script.expect(("CREATE INDEX process_idx2 ON process_information (server_id) PCTFREE 5 INITRANS 2 " + kFixed).c_str());
  expect_count("vyr_tables_modified", "7");
  expect_indexes("vyr_tables_modified", {"VYR_TABLES_MOD_IDX1"});
  expect_count("lineages_modified", "0");
  expect_indexes("lineages_modified", {"LINEAGES_MOD_PK", "LINEAGES_MOD_IDX1"});
  EXPECT_EQ(store.shared_state_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(log_text().find("ERROR in creating index on  process_information."), std::string::npos);

  // A failed upgrade stops the pass.
  script.reset();
  expect_count("layer_locks", "0");
  expect_columns("layer_locks", {{"VYR_ID", "0"}});
  script.expect("ALTER TABLE VYR.layer_locks ADD lock_time DATE DEFAULT SYSDATE NOT NULL");
  // Error 54 leaves the column missing, unlike 1430 above, so it is returned as QO_DB_IO_ERROR and
  // no further table is looked at.
  script.fail(54, "resource busy and acquire with NOWAIT specified");
  EXPECT_EQ(store.shared_state_create(&inst, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("ERROR in upgrading layer_locks."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The four layouts of older process tables, each reaching the current one in one
// upgrade.
TEST_F(OraSharedTablesTest, EachOlderProcessTableLayoutIsUpgraded) {
  const std::string alter = "ALTER TABLE VYR.process_information ";
  // This step closes each upgrade below, since none of the older layouts has PROXY_YN.
  const std::string proxy = alter + "ADD (proxy_yn VARCHAR2(1),parent_vyr_id INTEGER)";
  // The default of -1 fills the rows that exist already, which the NOT NULL needs.
  const std::string audsid = alter + "ADD (audsid INTEGER DEFAULT -1 NOT NULL)";
  struct Case {
    std::vector<std::pair<const char*, const char*>> columns;
    // The flags are bits that add up: 1 for no NODENAME, 2 for a NODENAME that is too short, 4 for
    // no AUDSID, 8 when only the proxy columns are absent. A NODENAME of 64 without AUDSID thus
    // gives 2 + 4 = 6. The 8 is not added to the others, although those layouts lack PROXY_YN too.
    int32_t rc, flags;
    std::vector<std::string> steps;
  } cases[] = {
      {{{"VYR_ID", "0"}, {"NODENAME", "256"}, {"AUDSID", "0"}, {"PROXY_YN", "1"}}, 0, 0, {}},
      {{{"VYR_ID", "0"}, {"NODENAME", "256"}, {"AUDSID", "0"}}, QO_COLUMN_NOEXIST, 8, {proxy}},
      {{{"VYR_ID", "0"}, {"NODENAME", "256"}}, QO_COLUMN_NOEXIST, 4, {audsid, proxy}},
      {{{"VYR_ID", "0"}, {"NODENAME", "64"}}, QO_COLUMN_NOEXIST, 6,
       {alter + "MODIFY (nodename NVARCHAR2(256))", audsid, proxy}},
      {{{"VYR_ID", "0"}}, QO_COLUMN_NOEXIST, 5,
       {alter + "ADD (sysname NVARCHAR2(32) DEFAULT N'UNKNOWN' NOT NULL, nodename NVARCHAR2(256) DEFAULT N'UNKNOWN' "
                "NOT NULL, xdr_needed VARCHAR2(1) DEFAULT 'N' NOT NULL, audsid INTEGER DEFAULT -1 NOT NULL)",
        proxy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    expect_columns("process_information", c.columns);
    // Starts at a value that no case expects, so the 0 of the current layout has to be written by
    // the check itself.
    int32_t flags = -1;
    EXPECT_EQ(db_process_information_check(&inst, &flags), c.rc);
    EXPECT_EQ(flags, c.flags);
    // The steps are queued after the check has used up its catalogue query, and the upgrade works
    // from the flags alone without asking again. For flags 0 there are no steps, and the upgrade
    // returns 0 without sending anything.
    for (const std::string& step : c.steps) script.expect(step.c_str());
    EXPECT_EQ(db_process_information_upgrade(&inst, flags), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The first failing step ends the upgrade.
  script.expect(audsid.c_str());
  script.fail(1031, "insufficient privileges");
  // Flags 4 would call for audsid and then proxy. Only the first is queued, so this also shows
  // that the proxy step is not tried after the failure.
  EXPECT_LT(db_process_information_upgrade(&inst, 4), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
