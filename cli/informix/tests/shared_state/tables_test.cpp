// The shared-state tables on Informix over the scripted driver: each missing one made with
// its key last and the storage clause after it, then granted; tables_modified seeded with
// its six rows, and made again when it holds another number; a lock table of an older
// release given lock_time; the process table's old constraint looked up on that table
// alone and dropped only when found; each missing id generator made above its column's
// largest id; the live connections counted; the figures' misses.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "shared_state/ifx_sm_store.h"
#include "shared_state/ifx_sm_tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_shared_state_store;

const char* const kTables[] = {"layer_locks",         "state_locks",     "table_locks",      "object_locks",
                               "process_information", "tables_modified", "lineages_modified"};

const char* const kLayerLocksDdl =
    "CREATE TABLE VYRSCRIPT:vyr.layer_locks (vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) "
    "NOT NULL, lock_type CHAR(1) NOT NULL, lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT "
    "NULL, minx INTEGER, miny INTEGER, maxx INTEGER, maxy INTEGER, PRIMARY KEY (vyr_id, layer_id, autolock, "
    "lock_type) CONSTRAINT layer_locks_pk) ";
const char* const kTablesModifiedDdl =
    "CREATE TABLE VYRSCRIPT:vyr.tables_modified (table_name VARCHAR(32) NOT NULL, time_last_modified DATETIME YEAR "
    "TO SECOND NOT NULL, PRIMARY KEY (table_name) CONSTRAINT tables_modified_pk) ";
const char* const kConstraintSql =
    "SELECT COUNT(*) FROM sysobjstate so, systables t WHERE so.objtype = 'C' AND so.name = LOWER(?) AND so.tabid = "
    "t.tabid AND t.tabname = LOWER(?) AND t.owner = ?";

class InformixSharedTables : public ifxtest::StoreTest {
 protected:
  void expect(const std::string& sql, int on = 0) { expect_on(sql, on ? on : first_); }
  void expect_count(const char* table, const char* rows) {
    expect(std::string("SELECT COUNT(*) FROM VYRSCRIPT:vyr.") + table);
    if (!rows) {
      odbc_.fail_prepare("42S02", -206, "The specified table is not in the database.");
      return;
    }
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
    odbc_.row({rows});
  }
  void expect_seed() {
    for (const char* name :
         {"layers", "table_registry", "vyr_xml_columns", "raster_columns", "historical_archives", "vyr_archives"})
      expect(std::string("INSERT INTO VYRSCRIPT:vyr.tables_modified VALUES ('") + name + "',CURRENT)");
  }
  // The id generators after the tables: each probed by preparing its CURRVAL; a missing
  // one made above its column's largest id (`largest`), the connection ids from 1 going
  // round. An empty `largest` means every generator is there.
  void expect_sequences(const std::vector<const char*>& largest) {
    const struct {
      const char* sequence;
      const char* table;
      const char* column;
    } generators[] = {
        {"connection_id_generator", nullptr, nullptr},  {"layer_id_generator", "layers", "layer_id"},
        {"table_id_generator", "table_registry", "registration_id"},
        {"rastercolumn_id_generator", "raster_columns", "rastercolumn_id"},
        {"state_id_generator", "states", "state_id"},    {"version_id_generator", "versions", "version_id"},
        {"metadata_id_generator", "metadata", "record_id"}, {"locator_id_generator", "locators", "locator_id"},
    };
    for (size_t i = 0; i < std::size(generators); ++i) {
      const auto& g = generators[i];
      expect(std::string("SELECT vyr.") + g.sequence + ".CURRVAL FROM sysmaster:informix.sysdual");
      if (largest.empty()) continue;
      odbc_.fail_prepare("42S02", -206, "The specified table is not in the database.");
      if (!g.table) {
        expect(std::string("CREATE SEQUENCE vyr.") + g.sequence +
               " INCREMENT BY 1 START WITH 1 MAXVALUE 2147483647 CYCLE");
        continue;
      }
      expect(std::string("SELECT MAX(") + g.column + ") FROM VYRSCRIPT:vyr." + g.table);
      odbc_.column("(max)", SQL_BIGINT, 19, 0, false);
      odbc_.row({largest[i]});
      expect(std::string("CREATE SEQUENCE vyr.") + g.sequence + " INCREMENT BY 1 START WITH " +
             std::to_string(std::stoll(largest[i]) + 1) + " NOCYCLE");
    }
  }
  void expect_constraint(const char* count) {
    expect(kConstraintSql, first_ + 1);
    odbc_.binds({"process_uk", "process_information", "vyr"});
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
    odbc_.row({count});
  }
  std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> storage() { return std::make_unique<DB_SYSTAB_STORAGE_CONFIG>(); }
};

TEST_F(InformixSharedTables, AnEmptySchemaGetsEveryTableWithItsKeyLastAndTheStampsSeeded) {
  const std::string lock_time = "lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL";
  const std::vector<std::string> ddl = {
      kLayerLocksDdl,
      "CREATE TABLE VYRSCRIPT:vyr.state_locks (vyr_id INTEGER NOT NULL, state_id BIGINT NOT NULL, autolock CHAR(1) "
      "NOT NULL, lock_type CHAR(1) NOT NULL, " + lock_time +
          ", PRIMARY KEY (vyr_id, state_id, autolock, lock_type) CONSTRAINT state_locks_pk) ",
      "CREATE TABLE VYRSCRIPT:vyr.table_locks (vyr_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, lock_type "
      "CHAR(1) NOT NULL, " + lock_time + ", PRIMARY KEY (vyr_id, registration_id, lock_type) CONSTRAINT "
      "table_locks_pk) ",
      "CREATE TABLE VYRSCRIPT:vyr.object_locks (vyr_id INTEGER NOT NULL, object_id INTEGER NOT NULL, object_type "
      "INTEGER NOT NULL, application_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, " +
          lock_time +
          ", PRIMARY KEY (vyr_id, object_id, object_type, application_id, autolock, lock_type) CONSTRAINT "
          "object_locks_pk) ",
      "CREATE TABLE VYRSCRIPT:vyr.process_information (vyr_id INTEGER NOT NULL, spid INTEGER NOT NULL, server_id "
      "INTEGER NOT NULL, start_time DATETIME YEAR TO SECOND NOT NULL, rcount INTEGER NOT NULL, wcount INTEGER NOT "
      "NULL, opcount INTEGER NOT NULL, numlocks INTEGER NOT NULL, fb_partial INTEGER NOT NULL, fb_count INTEGER NOT "
      "NULL, fb_fcount INTEGER NOT NULL, fb_kbytes INTEGER NOT NULL, owner VARCHAR(30) NOT NULL, direct_connect "
      "VARCHAR(1) NOT NULL, sysname VARCHAR(32) NOT NULL, nodename VARCHAR(255) NOT NULL, xdr_needed VARCHAR(1) NOT "
      "NULL, PRIMARY KEY (vyr_id) CONSTRAINT process_pk) ",
      kTablesModifiedDdl,
      "CREATE TABLE VYRSCRIPT:vyr.lineages_modified (lineage_name BIGINT NOT NULL, time_last_modified DATETIME YEAR "
      "TO SECOND NOT NULL, PRIMARY KEY (lineage_name) CONSTRAINT lineages_mod_pk) ",
  };
  for (size_t i = 0; i < ddl.size(); ++i) {
    expect_count(kTables[i], nullptr);
    expect(ddl[i]);
    if (std::string(kTables[i]) == "tables_modified") expect_seed();
    expect(std::string("GRANT SELECT ON VYRSCRIPT:vyr.") + kTables[i] + " TO PUBLIC");
  }
  // The generators start above what the catalogue holds: the base state 0, twelve layers.
  expect_sequences({nullptr, "12", "3", "0", "0", "1", "0", "0"});
  // An empty storage record ends each statement after its key clause.
  const auto st = storage();
  EXPECT_EQ(db_shared_state_store().shared_state_create(inst_, st.get()), 0) << odbc_.faults();
  // Each statement commits on its own: the CREATEs, the six rows, the grants, the
  // eight sequences.
  std::string commits;
  for (int i = 0; i < 7 + 6 + 7 + 8; ++i) commits += "commit " + std::to_string(first_) + ";";
  EXPECT_EQ(odbc_.transactions(), commits);
}

TEST_F(InformixSharedTables, AFailingSeedRowEndsTheCreatorWithItsCode) {
  expect(kTablesModifiedDdl);
  expect("INSERT INTO VYRSCRIPT:vyr.tables_modified VALUES ('layers',CURRENT)");
  expect("INSERT INTO VYRSCRIPT:vyr.tables_modified VALUES ('table_registry',CURRENT)");
  odbc_.fail("42000", -275, "No INSERT permission for tables_modified.");
  const auto st = storage();
  EXPECT_EQ(vyr::informix::db_shared_table_create(inst_, st.get(), vyr::informix::SharedTable::kTablesModified),
            QO_NO_PERMISSIONS);
}

TEST_F(InformixSharedTables, ExistingTablesAreBroughtUpToDateAndAStampsTableOfAnotherSizeMadeAgain) {
  struct Case {
    const char* what;
    const char* stamp_rows;
    bool lock_time_missing;
    const char* constraint_count;
  };
  const std::vector<Case> cases = {
      {"all current", "6", false, "0"},
      {"five stamps, an old lock table, the old constraint", "5", true, "1"},
      {"seven stamps", "7", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    for (const char* table : kTables) {
      const std::string t = table;
      expect_count(table, t == "tables_modified" ? c.stamp_rows : "1");
      if (t == "process_information") {
        expect_constraint(c.constraint_count);
        // Dropped only where the catalogue found it.
        if (std::string(c.constraint_count) != "0")
          expect("ALTER TABLE VYRSCRIPT:vyr.process_information DROP CONSTRAINT process_uk");
      } else if (t == "tables_modified") {
        if (std::string(c.stamp_rows) != "6") {
          expect("DROP TABLE VYRSCRIPT:vyr.tables_modified");
          expect(kTablesModifiedDdl);
          expect_seed();
          expect("GRANT SELECT ON VYRSCRIPT:vyr.tables_modified TO PUBLIC");
        }
      } else if (t != "lineages_modified") {
        expect("SELECT lock_time FROM VYRSCRIPT:vyr." + t);
        if (c.lock_time_missing && t == "state_locks") {
          odbc_.fail_prepare("42S22", -217, "Column (lock_time) not found in any table in the query.");
          expect("ALTER TABLE VYRSCRIPT:vyr.state_locks ADD lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR "
                 "TO SECOND NOT NULL ");
        }
      }
    }
    expect_sequences({});
    const auto st = storage();
    EXPECT_EQ(db_shared_state_store().shared_state_create(inst_, st.get()), 0) << odbc_.faults();
    EXPECT_EQ(inst_->upgrade_flags, 0);
  }
}

TEST_F(InformixSharedTables, TheConstraintTestNamesItsTableAndAFailedReadIsNoAnswer) {
  expect_constraint("0");
  EXPECT_EQ(vyr::informix::db_process_uk_check(inst_), 0);
  EXPECT_EQ(inst_->upgrade_flags, 0);
  // Nothing found: the drop sends nothing.
  EXPECT_EQ(vyr::informix::db_process_uk_drop(inst_), 0);
  expect_constraint("1");
  EXPECT_EQ(vyr::informix::db_process_uk_check(inst_), vyr::informix::kConstraintExists);
  EXPECT_EQ(inst_->upgrade_flags, vyr::informix::kProcessUkFlag);
  // A drop that fails keeps the finding for the next try.
  expect("ALTER TABLE VYRSCRIPT:vyr.process_information DROP CONSTRAINT process_uk");
  odbc_.fail("42000", -25, "No privilege.");
  EXPECT_NE(vyr::informix::db_process_uk_drop(inst_), 0);
  EXPECT_EQ(inst_->upgrade_flags, vyr::informix::kProcessUkFlag);
  expect(kConstraintSql, first_ + 1);
  odbc_.binds({"process_uk", "process_information", "vyr"});
  odbc_.fail("HY000", -211, "Cannot read system catalog (sysobjstate).");
  EXPECT_EQ(vyr::informix::db_process_uk_check(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -211);
  EXPECT_NE(log_text().find("db_constraint_exists: -211"), std::string::npos) << log_text();
}

TEST_F(InformixSharedTables, OnlyLiveSessionsCountAndAMissingTableIsNoCount) {
  const char* sql =
      "SELECT COUNT(*) FROM VYRSCRIPT:vyr.process_information where spid in (select sid from "
      "sysmaster:informix.syssessions)";
  expect(sql);
  odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
  odbc_.row({"2"});
  int32_t count = -1;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &count), 0);
  EXPECT_EQ(count, 2);
  // Before the shared-state tables exist the set-up hears -37.
  expect(sql);
  odbc_.fail_prepare("42S02", -206, "The specified table (vyr.process_information) is not in the database.");
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &count), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("DBMS error code: -206"), std::string::npos) << log_text();

  auto& store = db_shared_state_store();
  int64_t id = -1;
  expect("SELECT MAX(layer_id) FROM VYRSCRIPT:vyr.layers");
  odbc_.column("(max)", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  EXPECT_EQ(store.largest_id(inst_, vyr::sm::SM_LARGEST_LAYER_ID, &id), 0);
  EXPECT_EQ(id, 0) << "an empty table's largest id";
  expect("SELECT MAX(rastercolumn_id) FROM VYRSCRIPT:vyr.raster_columns");
  odbc_.fail_prepare("42S02", -206, "The specified table (vyr.raster_columns) is not in the database.");
  EXPECT_EQ(store.largest_id(inst_, vyr::sm::SM_LARGEST_RASTERCOLUMN_ID, &id), QO_TABLE_NOEXIST);
  int64_t rows = -1;
  expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.object_locks");
  odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
  odbc_.row({"3"});
  EXPECT_EQ(store.row_count(inst_, vyr::sm::SM_COUNT_OBJECT_LOCKS, &rows), 0);
  EXPECT_EQ(rows, 3);
}

}  // namespace
