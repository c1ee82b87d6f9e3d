// A multiversioned table made single-versioned on DB2 over the scripted driver: the
// lineage's deleted rows leave the business table and its visible adds rows come in, as
// one unit committed at its end (under a savepoint in a user transaction), which a
// failure rolls back; the statement run with a
// versioned read's values bound in the text's order; the column that identifies a row.
#include <sql.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_param_groups.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "registry/db2_delta_rows.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace {

using db2test::scripted_db2;

class Db2SingleVersion : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_ = db2test::roads_registration();
  }
  void expect(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  // The adds table's describe: its columns, the state last.
  void expect_adds_described() {
    expect("SELECT * FROM GISDB.EDITOR1.A12");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
    scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  std::string ends() const { return scripted_db2().transactions().substr(mark_); }
  DB_REGINFO reg_{};
  size_t mark_ = 0;
};

const char* kDeleteSeen =
    " DELETE FROM EDITOR1.ROADS b  WHERE b.OBJECTID IN ( SELECT d.vyr_deletes_row_id  FROM GISDB.EDITOR1.D12 d  WHERE "
    "deleted_at IN  ( SELECT l.lineage_id FROM VYR.state_lineages l  WHERE l.lineage_name = 3 AND l.lineage_id <= 9 )) ";
const char* kInsertSeen =
    " INSERT INTO EDITOR1.ROADS ( SELECT OBJECTID , NAME  FROM GISDB.EDITOR1.A12 a  WHERE a.VYR_State_ID IN ( SELECT "
    "Lineage_ID FROM  VYR.State_Lineages WHERE Lineage_name = 3 AND Lineage_id <= 9 ) AND  ( a.OBJECTID , "
    "a.vyr_state_id ) NOT IN ( SELECT d.vyr_deletes_row_id  , d.vyr_state_id FROM GISDB.EDITOR1.D12 d WHERE "
    "d.DELETED_AT IN (SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 3 AND lineage_id <= 9))) ";

// The adds table's columns but its state, in its order, make the insert's select list;
// a lineage without deletes (no row) still inserts; both are committed once, at the end.
TEST_F(Db2SingleVersion, TheLineagesViewBecomesTheBusinessTable) {
  expect(kDeleteSeen);
  scripted_db2().no_data();
  expect_adds_described();
  expect(kInsertSeen);
  mark();
  EXPECT_EQ(DB_registered_table_make_single_version(inst_, &reg_, 9, 3), 0);
  EXPECT_EQ(ends(), "commit " + std::to_string(primary_) + ";");
}

// Inside the client's transaction both statements run under a savepoint: released when
// they went through, rolled back to when the insert fails; the transaction itself is
// neither committed nor rolled back.
TEST_F(Db2SingleVersion, InAUserTransactionASavepointHoldsTheTwoStatements) {
  inst_->user_transaction = 1;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the insert fails" : "both run");
    expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
    expect(kDeleteSeen);
    expect_adds_described();
    expect(kInsertSeen);
    if (fails) scripted_db2().fail("57011", -904, "resource unavailable");
    expect(fails ? "ROLLBACK TO SAVEPOINT VYR_METADATA" : "RELEASE SAVEPOINT VYR_METADATA");
    mark();
    EXPECT_EQ(DB_registered_table_make_single_version(inst_, &reg_, 9, 3), fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(ends(), "");
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  inst_->user_transaction = 0;
}

// The insert failing after the delete ran takes the delete back too: no business row is
// lost with its versions still in the delta tables.
TEST_F(Db2SingleVersion, AFailedInsertTakesTheDeleteBack) {
  expect(kDeleteSeen);
  expect_adds_described();
  expect(kInsertSeen);
  scripted_db2().fail("57011", -904, "resource unavailable");
  mark();
  EXPECT_EQ(DB_registered_table_make_single_version(inst_, &reg_, 9, 3), QO_DB_IO_ERROR);
  EXPECT_EQ(ends(), "rollback " + std::to_string(primary_) + ";");
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -904);
}

// The versioned read's values in the text's order (its lineage, the log file's data id),
// then the caller's BIGINT, then the log file's data id; committed for kinds 1 and 3.
TEST_F(Db2SingleVersion, ABoundStatementTakesTheReadsValuesInTextOrder) {
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  DB_LOGFILE_INFO log{};
  log.data_id = 41;
  DB_STATE_SELECT select{};
  select.lineage_name = 3;
  select.state_id = 9;
  select.table_count = 1;
  select.tables = &entry;
  select.log = &log;
  ASSERT_EQ(vyr::db2::db_param_list_reset(inst_->param_groups, 12), 0);
  for (int32_t kind : {vyr::db2::kGroupLogFile, vyr::db2::kGroupLineage1})
    ASSERT_EQ(vyr::db2::db_param_list_add(inst_->param_groups, 12, kind), 0);
  const char* sql = "DELETE FROM GISDB.EDITOR1.A12 WHERE VYR_STATE_ID = ? AND OBJECTID IN (SELECT ? FROM "
                    "SYSIBM.SYSDUMMY1 WHERE ? = ?) AND ? > 0";
  expect(sql);
  scripted_db2().binds({"41", "3", "9", "7", "5"});
  mark();
  const int64_t value = 7;
  const int32_t data_id = 5;
  EXPECT_EQ(vyr::db2::S_execute_bound_stmt(inst_, vyr::core::widen(sql), &value, &select, &data_id, 1, u"context"), 0);
  EXPECT_EQ(ends(), "commit " + std::to_string(primary_) + ";");
  // Failures by SQLSTATE; nothing committed.
  const struct {
    const char* state;
    int rc;
  } cases[] = {{"42S02", QO_TABLE_NOEXIST}, {"42502", QO_NO_PERMISSIONS}, {"40001", QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE VYR_STATE_ID = ?");
    scripted_db2().binds({"7"});
    scripted_db2().fail(c.state, -1, "refused");
    mark();
    EXPECT_EQ(vyr::db2::S_execute_bound_stmt(inst_, u"DELETE FROM GISDB.EDITOR1.A12 WHERE VYR_STATE_ID = ?", &value,
                                             nullptr, nullptr, 1, u"context"),
              c.rc);
    EXPECT_EQ(ends(), "");
  }
}

// The engine's row ids, a registered integer row-id column, a layer's row-id column, the
// raster column; -186 for a table with none of them.
TEST_F(Db2SingleVersion, TheColumnThatIdentifiesARow) {
  VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
  ASSERT_EQ(DB_registered_table_get_row_query_column(inst_, &reg_, column), 0);
  EXPECT_EQ(vyr::core::narrow(column), "OBJECTID");
  DB_REGINFO plain = reg_;
  plain.object_flags = DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_registered_table_get_row_query_column(inst_, &plain, column), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(column[0], 0);
  EXPECT_EQ(DB_registration_set_rowid_info(inst_, &plain, 2), 0);
}

}  // namespace
