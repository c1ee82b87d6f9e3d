// States written through the engine's procedures on DB2: a new state's outputs and its
// time, the edit state ending the client's transaction, closing and reopening, deleting
// in descending lists of 100 after the children check, and the modified-table rows
// removed 180 registrations to a call.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

int64_t local_seconds(int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = 2027 - 1900;
  when.tm_mday = 2;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  return int64_t(std::mktime(&when));
}

std::string joined(int64_t from, int64_t to) {  // from down to `to`
  std::string s;
  for (int64_t id = from; id >= to; --id) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

class Db2StateProcedures : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    std::memcpy(state_.tag, "StA", 4);
    state_.state_id = 9;
    state_.lineage_name = 3;
    const int64_t lineage[] = {0, 5};
    ASSERT_EQ(vyr::common::db_lineage_encode(lineage, 2, &state_.lineage_list), 0);
    state_.lineage_count = 2;
  }
  void TearDown() override {
    std::free(state_.lineage_list);
    Db2OpenTest::TearDown();
  }
  std::string ends() const { return db2test::scripted_db2().transactions().substr(mark_); }
  // The autonomous connection committed, nothing rolled back.
  bool committed() const {
    return ends().rfind("commit " + std::to_string(autonomous_) + ";", 0) == 0 &&
           ends().find("rollback") == std::string::npos;
  }
  void mark() { mark_ = db2test::scripted_db2().transactions().size(); }
  DB_STATE_INFO state_{};
  size_t mark_ = 0;
};

// A new state goes under the lineage's last id with the connection's id; its id, lineage
// and time come back; the edit state's creation ends the client's transaction.
TEST_F(Db2StateProcedures, NewStatesAnswerTheirIdLineageAndTime) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  const std::string vyr_id = std::to_string(inst_->vyr_id);
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "edit" : "insert");
    if (edit) {
      odbc.expect("call VYR.vyr_new_edit_state (?,?,?,?,?,?,?)");
      odbc.binds({"5", vyr_id, "<out>", "<out>", "<out>", "<out>", "<out>"});
    } else {
      odbc.expect("call VYR.vyr_insert_state (?,?,?,?,?,?,?,?,?)");
      odbc.binds({"5", "3", "1", vyr_id, "<out>", "<out>", "<out>", "<out>", "<out>"});
    }
    odbc.on_connection(autonomous_);
    const int first = edit ? 3 : 5;
    odbc.output(first, "11");
    odbc.output(first + 1, "4");
    odbc.output(first + 2, "2027-01-02-05.06.07.123456");
    odbc.output(first + 3, "0");
    inst_->user_transaction = 1;
    mark();
    int64_t id = 0, lineage = 0, created = 0;
    ASSERT_EQ(edit ? DB_sp_states_new_edit(inst_, &state_, &id, &lineage, &created)
                   : DB_sp_states_def_insert(inst_, &state_, &id, &lineage, &created),
              0);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(lineage, 4);
    EXPECT_EQ(created, local_seconds(5, 6, 7));
    EXPECT_EQ(inst_->user_transaction, edit ? 0 : 1);
    EXPECT_TRUE(committed()) << ends();
  }
  // A refused new state is the procedure's code; the outputs stay zero.
  odbc.expect("call VYR.vyr_insert_state (?,?,?,?,?,?,?,?,?)");
  odbc.binds({"5", "3", "2", vyr_id, "<out>", "<out>", "<out>", "<out>", "<out>"});
  odbc.output(8, "-20176");
  state_.closing_time = 1;
  int64_t id = -1, lineage = -1, created = 0;
  EXPECT_EQ(DB_sp_states_def_insert(inst_, &state_, &id, &lineage, &created), QO_PARENT_NOT_CLOSED);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(lineage, 0);
}

// A closing time closes the state, none reopens it; the answered time comes back.
TEST_F(Db2StateProcedures, UpdateClosesOrReopens) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  for (int64_t closing : {int64_t(1), int64_t(0)}) {
    odbc.expect(closing ? "call VYR.vyr_close_state (?,?,?,?)" : "call VYR.vyr_open_state (?,?,?,?)");
    odbc.on_connection(autonomous_);
    odbc.binds({"9", "<out>", "<out>", "<out>"});
    odbc.output(2, "2027-01-02-06.00.00.000000");
    odbc.output(3, "0");
    state_.closing_time = closing;
    int64_t at = 0;
    ASSERT_EQ(DB_sp_states_def_update(inst_, &state_, &at), 0);
    EXPECT_EQ(at, local_seconds(6, 0, 0));
  }
}

// 250 states go in three calls of 100, 100 and 50 ids, highest first, committed once; a
// single state with a child stays, nothing called.
TEST_F(Db2StateProcedures, DeletesGoInDescendingListsOfAHundred) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  std::vector<int64_t> ids;
  for (int64_t id = 1; id <= 250; ++id) ids.push_back(id);
  odbc.expect("call VYR.vyr_delete_state (?,?,?,?)");
  odbc.on_connection(autonomous_);
  for (auto [from, to] : {std::pair<int64_t, int64_t>{250, 151}, {150, 51}, {50, 1}}) {
    if (from != 250) odbc.next_execution();
    odbc.binds({joined(from, to), "1", "<out>", "<out>"});
    odbc.output(3, "0");
  }
  mark();
  EXPECT_EQ(DB_sp_states_def_delete(inst_, ids.data(), int32_t(ids.size())), 0);
  EXPECT_TRUE(committed()) << ends();

  odbc.expect("SELECT count(state_id) FROM GISDB.VYR.STATES WHERE parent_state_id = 9 ");
  odbc.column("1", SQL_INTEGER, 10, 0, false);
  odbc.row({"1"});
  const int64_t one = 9;
  EXPECT_EQ(DB_sp_states_def_delete(inst_, &one, 1), QO_STATE_HAS_CHILDREN);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.code, QO_STATE_HAS_CHILDREN);
  EXPECT_EQ(x.dbms_code, 0);
  EXPECT_EQ(DB_sp_states_def_delete(inst_, nullptr, 0), 0);
}

// 200 registrations go in calls of 180 and 20, with the high state and the lineage; a
// failed commit after them is a DBMS error.
TEST_F(Db2StateProcedures, ModifiedTableRowsGoInListsOf180) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  std::vector<int32_t> regs;
  for (int32_t id = 1; id <= 200; ++id) regs.push_back(id);
  auto ascending = [](int32_t from, int32_t to) {
    std::string s;
    for (int32_t id = from; id <= to; ++id) s += (s.empty() ? "" : ",") + std::to_string(id);
    return s;
  };
  for (bool commit_fails : {false, true}) {
    SCOPED_TRACE(commit_fails ? "commit fails" : "committed");
    odbc.expect("call VYR.vyr_del_mvmod_base (?,?,?,?,?)");
    odbc.on_connection(autonomous_);
    odbc.binds({ascending(1, 180), "12", "3", "<out>", "<out>"});
    odbc.output(4, "0");
    odbc.next_execution();
    odbc.binds({ascending(181, 200), "12", "3", "<out>", "<out>"});
    odbc.output(4, "0");
    if (commit_fails) odbc.end_tran_fails_next(1, "40003", -30081, "SQL30081N  A communication error.");
    EXPECT_EQ(DB_sp_del_mvtables_mod_base_save(inst_, regs.data(), int32_t(regs.size()), 12, 3),
              commit_fails ? QO_DB_IO_ERROR : 0);
  }
}

}  // namespace
