// Transactions over autocommit, counted through the scripted driver; the shared-state
// answers of a light connection; the DBMS's clock.
#include <unistd.h>

#include <ctime>
#include <string>

#include "../td_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/sm_locks.h"
#include "vyr/sm_registration.h"

namespace {

using tdtest::Scripted;

using TdTransactions = Scripted;
using TdSharedState = Scripted;

// The driver's counts add up over the whole test, so later expectations include what earlier steps
// did. The order of the blocks therefore matters: a step added in the middle shifts the numbers
// after it.
TEST_F(TdTransactions, UserTransactionSwitchesAutocommitAndCommitsEveryInterval) {
  open_ready();
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 3), 0);
  int32_t interval = 0;
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 3);

  // Outside a user transaction every statement commits by itself: nothing is counted.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, 0);

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(odbc_.counts().autocommit_off, 1);
  // At interval 3, seven calls commit after the third and the sixth, and the seventh leaves the
  // counter at 1. That gives two commits and autocommit_count 1.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, 2);
  EXPECT_EQ(inst_->trans.autocommit_count, 1);
  EXPECT_EQ(odbc_.counts().autocommit_on, 0) << "the transaction stays open between automatic commits";
  // The user commit shows up as a switch of autocommit to on, not in counts().commits, which is
  // still 2 further down. In ODBC, switching autocommit on commits the open transaction.
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(odbc_.counts().autocommit_on, 1);
  EXPECT_EQ(inst_->trans.user_trans_active, 0);
  EXPECT_EQ(inst_->trans.autocommit_count, 0);

  // A rollback does reach the driver as one of its own, and autocommit is switched on after it.
  // That makes two switches to on, counting the one from the commit above.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  ASSERT_EQ(DB_trans_user_rollback(inst_), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, 1);
  EXPECT_EQ(odbc_.counts().autocommit_on, 2);

  // Interval 0: never an automatic commit.
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 0), 0);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  // Still the two commits from the interval 3 block: five calls at interval 0 added none.
  EXPECT_EQ(odbc_.counts().commits, 2);
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);

  // The definition and update kinds need nothing of their own.
  auto before = odbc_.counts();
  // These functions share one signature, so they can be called through a list of pointers. The
  // counts taken before the loop show that none of them commits or runs a statement.
  for (auto f : {DB_trans_def_start, DB_trans_def_commit, DB_trans_def_rollback, DB_trans_defwr_start,
                 DB_trans_updt_start, DB_trans_updt_commit})
    EXPECT_EQ(f(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, before.commits);
  EXPECT_EQ(odbc_.counts().executes, before.executes);
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 1), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_trans_def_commit_end(inst_), QO_FUNCTION_NOT_SUPPORTED);
}

// A commit that fails must not leave a DBMS transaction open that the instance no
// longer counts: it is rolled back and autocommit is on again.
TEST_F(TdTransactions, FailedCommitLeavesNoTransactionBehind) {
  open_ready();
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  // The failure is set up after the start, because the start switches autocommit too and has to
  // succeed here. It then hits the switch that would have committed.
  odbc_.fail_autocommit("08S01", 0, "lost");
  EXPECT_EQ(DB_trans_user_commit(inst_), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(inst_->trans.user_trans_active, 0);
  EXPECT_EQ(odbc_.counts().rollbacks, 1);
  DB_XERR x;
  // The return code and the extended error differ on purpose: SQLSTATE 08S01 is returned as a lost
  // connection, while the record carries the general DBMS error code.
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.code, QO_DB_IO_ERROR);
}

// When the rollback itself fails, autocommit has to stay off. In ODBC, switching it on would
// commit the open transaction, and so keep the very work the caller wanted undone.
TEST_F(TdTransactions, FailedRollbackKeepsAutocommitOff) {
  open_ready();
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  odbc_.fail_end_tran("HY000", 5, "no");
  EXPECT_EQ(DB_trans_updt_rollback(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().autocommit_on, 0);
}

TEST_F(TdSharedState, ConnectionIdAndEmptyAnswers) {
  open_ready();
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, "svc", "", 1, 0, 0, "", &sm, log_), 0);
  ASSERT_NE(sm, nullptr);
  int64_t id = SM_shared_info(sm, SM_INFO_CONNECTION_ID);
  // The id is the process id modulo 10000, times 10000, plus a part below 10000. Process 123456
  // gives 3456, so its ids run from 34560000 to 34569999.
  EXPECT_EQ(id / 10000, getpid() % 10000) << "the upper four digits come from the process id";
  EXPECT_LT(id % 10000, 10000);
  EXPECT_EQ(inst_->vyr_id, id);
  EXPECT_EQ(SM_shared_info(sm, 29), 0);
  // The id is at most 99999999, so the cast to 32 bits loses nothing.
  EXPECT_EQ(SM_pinfo_add(sm, static_cast<int32_t>(id), "host", "node", 0, 1), 0);
  SM_PINFO* own = SM_pinfo_find(sm, static_cast<int32_t>(id));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->connection_id, id);
  DB_REGINFO reg;
  // Looking up one registration that is not there is an error, while asking for a list of them
  // below succeeds with an empty one.
  EXPECT_EQ(SM_registration_find(sm, u"", u"EDITOR1", u"ROADS", &reg), QO_TABLE_NOREGISTERED);
  // The count and the list pointer start with values no empty answer has, so the checks prove that
  // the call wrote both. The pointer must not be dereferenced before that.
  int32_t count = -1;
  DB_REGINFO* list = reinterpret_cast<DB_REGINFO*>(1);
  EXPECT_EQ(SM_registration_get_masked_list(sm, 4, 0, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  // Locks are not kept by a light build: the shared-state manager's calls end in "not
  // supported" and nothing is held.
  EXPECT_EQ(SM_lock_add(sm, 7, 1, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(SM_state_lock_add(sm, 12, 1), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(SM_table_lock_add(sm, 3, 1), QO_FUNCTION_NOT_SUPPORTED);
  SM_OBJECT_LOCK object{};
  object.object_id = 5;
  EXPECT_EQ(SM_object_lock_add(sm, &object, 0), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(SM_server_close(sm, 0), 0);  // keeps the handle
  EXPECT_EQ(SM_shared_info(sm, SM_INFO_CONNECTION_ID), id);
  // With 1 the close gives up the handle, so nothing may use sm after this line.
  EXPECT_EQ(SM_server_close(sm, 1), 0);
}

// The shared-state manager's exports that work on rows a light build does not keep
// answer "not supported" (SM_shared_info64 0, SM_shared_info 0 but for the connection
// id), with a handle or without one.
TEST_F(TdSharedState, KeptRowExportsAnswerNotSupported) {
  open_ready();
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, "svc", "", 1, 0, 0, "", &sm, log_), 0);
  RELEASE_RECORD old{};
  SM_AREA area{0, 0, 10, 10};
  DB_REGINFO reg{};
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  auto operate = [](void*, const DB_REGINFO*, int64_t*) { return 0; };
  auto found = [](void*, const SM_OBJECT_LOCK*) { return 0; };
  const int32_t ids[] = {3};
  QO_RASTERCOLUMN column{};
  DB_INSTANCE_INFO instance_row{};
  SM_HANDLE* local = nullptr;
  // The whole table runs twice, with the open handle and then with null. The cast gives both
  // elements of the list the same type, which the range loop needs.
  for (SM_HANDLE* h : {sm, static_cast<SM_HANDLE*>(nullptr)}) {
    struct Case {
      const char* name;
      int64_t answer;
    };
    // The calls happen while the array is filled, so all of them have run before the first answer
    // is checked. SM_convert and SM_local_server_open take the instance instead of the handle, and
    // so are simply called twice alike.
    const Case cases[] = {
        {"SM_convert", SM_convert(inst_, 1, &old, log_)},
        {"SM_layer_clear_fids", SM_layer_clear_fids(h, 3)},
        {"SM_layer_get_fid_range", SM_layer_get_fid_range(h, 3, 1)},
        {"SM_layer_set_fid_start", SM_layer_set_fid_start(h, 3, 10)},
        {"SM_lock_modify", SM_lock_modify(h, 3, 2, &area)},
        {"SM_object_locks_find_by_example", SM_object_locks_find_by_example(h, nullptr, nullptr, found, nullptr)},
        {"SM_registration_get_modified_list", SM_registration_get_modified_list(h, 1, 0, 5, &list, &count)},
        {"SM_reset_ids", SM_reset_ids(h, u"", &reg)},
        {"SM_return_layer_id", SM_return_layer_id(h, 3)},
        {"SM_return_rastercolumn_id", SM_return_rastercolumn_id(h, 3)},
        {"SM_return_registration_id", SM_return_registration_id(h, 3)},
        {"SM_shared_registration_clear", SM_shared_registration_clear(h, 3)},
        {"SM_shared_registration_operate", SM_shared_registration_operate(h, 3, operate, nullptr)},
        {"SM_shared_registration_set", SM_shared_registration_set(h, 3, &reg)},
        {"SM_state_lock_record", SM_state_lock_record(h, 12, 2)},
        {"SM_next_state_id_set", SM_next_state_id_set(h, 12)},
        {"SM_next_metadata_id_set", SM_next_metadata_id_set(h, 12)},
        {"SM_next_locator_id_set", SM_next_locator_id_set(h, 12)},
        {"SM_next_version_id_set", SM_next_version_id_set(h, 12)},
        {"SM_available_layer_ids_set", SM_available_layer_ids_set(h, 1, ids)},
        {"SM_available_rastercolumn_ids_set", SM_available_rastercolumn_ids_set(h, 1, ids)},
        {"SM_raster_return_id", SM_raster_return_id(h, &column, 3)},
        {"SM_rasterband_return_id", SM_rasterband_return_id(h, &column, 3)},
        {"SM_instance_scan", SM_instance_scan(h, 1, &instance_row)},
        {"SM_local_server_open", SM_local_server_open(inst_, "svc", &local)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, QO_FUNCTION_NOT_SUPPORTED) << c.name << (h ? "" : " without a handle");
    // The 64-bit call answers 0 even for the connection id, so that code belongs in this list. It
    // is left out of the next one, where an open handle gives the real id.
    for (int32_t code : {1, 15, 21, 25, 29, SM_INFO_CONNECTION_ID})
      EXPECT_EQ(SM_shared_info64(h, code), 0) << code;
    for (int32_t code : {1, 5, 15, 21, 25, 27})
      EXPECT_EQ(SM_shared_info(h, code), 0) << code;
  }
  // The refused SM_local_server_open left its output pointer as it was.
  EXPECT_EQ(local, nullptr);
  EXPECT_EQ(SM_shared_info(nullptr, SM_INFO_CONNECTION_ID), 0);
  EXPECT_EQ(SM_server_close(sm, 1), 0);
}

// After a refused open the instance still exists and can be passed on. The calls that depend on it
// repeat the refusal instead of answering with defaults.
TEST_F(TdSharedState, RefusedInstanceHasNoSharedState) {
  ASSERT_EQ(open(u"VYRSCRIPT", u"secret", 0), QO_FUNCTION_NOT_SUPPORTED);
  SM_HANDLE* sm = nullptr;
  EXPECT_EQ(SM_server_open(inst_, "svc", "", 1, 0, 0, "", &sm, log_), QO_FUNCTION_NOT_SUPPORTED);
  // The expectation above does not end the test when it fails, so a handle that was handed out
  // after all is closed here.
  if (sm) SM_server_close(sm, 1);
  DB_SERVER_CONFIG cfg;
  EXPECT_EQ(DB_server_config_read(inst_, 0, &cfg), QO_FUNCTION_NOT_SUPPORTED);
  RELEASE_RECORD rel;
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), QO_FUNCTION_NOT_SUPPORTED);
}

TEST_F(TdSharedState, DbmsClockIsLocalSecondsWithoutFraction) {
  open_ready();
  odbc_.expect("SELECT CURRENT_TIMESTAMP");
  odbc_.row({"2026-03-04 05:06:07"});
  int64_t now = 0;
  ASSERT_EQ(DB_dbms_current_time(inst_, &now), 0);
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 stand for March 2026, the date in the
  // scripted row.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  // With -1, mktime works out daylight saving time itself. The expected value then follows the
  // time zone of the machine running the test.
  t.tm_isdst = -1;
  EXPECT_EQ(now, static_cast<int64_t>(std::mktime(&t)));

  // Releasing the connection keeps it and commits.
  EXPECT_EQ(DB_connection_release(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, 1);

  // The same query now fails. The server test returns the mapped error, and the DBMS's own number,
  // 2631, has to appear in the log text.
  odbc_.expect("SELECT CURRENT_TIMESTAMP");
  odbc_.fail("HY000", 2631, "server busy");
  EXPECT_EQ(DB_instance_test_server(inst_), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Error in testing server status (2631)"), std::string::npos);
}

}  // namespace
