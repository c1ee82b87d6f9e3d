// The shared-state manager over Informix's store and the scripted driver: a handle's
// lock list follows the routines' answers (a refused lock is not kept), a handle's close
// removes what its connection kept, and lock rows read back into their kinds on the
// secondary connection.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/sm_locks.h"

namespace {

using vyr::informix::db_shared_state_store;

class InformixManager : public ifxtest::StoreTest {
 protected:
  // A direct-connect handle of connection 7.
  SM_HANDLE* open_handle() {
    odbc_.expect("SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.on_connection(first_);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
    odbc_.row({"7"});
    SM_HANDLE* sm = nullptr;
    EXPECT_EQ(SM_server_open(inst_, "ifxsvc", nullptr, 1, 0, 60, nullptr, &sm, nullptr), 0);
    return sm;
  }
};

TEST_F(InformixManager, ARefusedLockIsNotKeptAndTheCloseRemovesWhatTheConnectionHeld) {
  SM_HANDLE* sm = open_handle();
  ASSERT_NE(sm, nullptr);
  // Another live connection holds the layer exclusively.
  expect_call("{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}",
              {"7", "44", "N", "E", "<null>", "<null>", "<null>", "<null>"}, "-49");
  EXPECT_EQ(SM_lock_add(sm, 44, 1, nullptr), QO_LOCK_CONFLICT);
  // Nothing was kept: the delete has no lock to remove and asks nothing.
  const std::string before = odbc_.statements();
  EXPECT_NE(SM_lock_delete(sm, 44), 0);
  EXPECT_EQ(odbc_.statements(), before);
  // A granted one is kept and removed through its routine.
  expect_call("{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}",
              {"7", "45", "N", "S", "<null>", "<null>", "<null>", "<null>"}, "0");
  EXPECT_EQ(SM_lock_add(sm, 45, 0, nullptr), 0);
  expect_call("{call vyr.delete_layer_lock (?,?,?)}", {"7", "45", "N"}, "0");
  EXPECT_EQ(SM_lock_delete(sm, 45), 0);
  for (const char* routine :
       {"delete_user_layer_lock", "delete_user_state_lock", "delete_user_table_lock", "delete_user_object_lock"})
    expect_call(std::string("{call vyr.") + routine + " (?)}", {"7"});
  expect_call("{call vyr.delete_pinfo (?)} ", {"7"});
  EXPECT_EQ(SM_server_close(sm, 1), 0);
}

TEST_F(InformixManager, LockRowsReadBackIntoTheirKindsOnTheSecondaryConnection) {
  auto& store = db_shared_state_store();
  odbc_.expect("SELECT vyr_id, state_id, autolock, lock_type FROM VYRSCRIPT:vyr.state_locks");
  odbc_.on_connection(secondary());
  odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
  odbc_.column("autolock", SQL_CHAR, 1, 0, false);
  odbc_.column("lock_type", SQL_CHAR, 1, 0, false);
  odbc_.row({"7", "5000000000", "Y", "M"});
  odbc_.row({"8", "12", "N", "X"});
  SmScanState* scan = nullptr;
  SM_STATE_LOCK row{};
  ASSERT_EQ(store.state_locks_scan(inst_, 1, 0, 0, &row, &scan), 0);
  EXPECT_EQ(row.state_id, 5000000000LL);
  EXPECT_EQ(row.kind, 6) << "a mark";
  ASSERT_EQ(store.state_locks_scan(inst_, 2, 0, 0, &row, &scan), 0);
  EXPECT_EQ(row.connection_id, 8);
  EXPECT_EQ(row.kind, 1) << "exclusive over all states";
  EXPECT_EQ(store.state_locks_scan(inst_, 2, 0, 0, &row, &scan), QO_NO_MORE_ROWS);
  EXPECT_EQ(scan, nullptr);
}

}  // namespace
