// State rows on Informix over the scripted driver: the routines' texts, bound values and
// one-row codes, the DBMS's time texts read as local time, deletions in descending
// batches of 100, and which connection commits or rolls back (a trim is one transaction
// of the secondary connection).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_time.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kStateInsert = " {call vyr.insert_state(?,?,?,?)}";
constexpr const char* kStateTrim = "{call vyr.trim_state_lineage(?,?)}";

// A state under 0, 4 and 9 of lineage 7, editor1's, on connection 3 of the engine.
DB_STATE_INFO child_of_nine() {
  DB_STATE_INFO s{};
  s.state_id = 12;
  s.lineage_name = 7;
  vyr::core::wcopy(s.owner, DB_STATE_OWNER_LEN, u"editor1");
  const int64_t ids[] = {0, 4, 9};
  vyr::common::db_lineage_encode(ids, 3, &s.lineage_list);
  s.lineage_count = 3;
  return s;
}

class InformixStateProcedures : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->vyr_id = 3;
  }
  void TearDown() override {
    std::free(st_.lineage_list);
    ScriptedEngine::TearDown();
  }
  void on_secondary(const char* sql, const std::vector<std::string>& binds) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
    if (!binds.empty()) odbc_.binds(binds);
  }
  void code_row(const char* code, const char* second = nullptr) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.column("(expression)", SQL_VARCHAR, 255, 0, true);
    odbc_.row({code, second});
  }
  std::string commit2() { return "commit " + std::to_string(first_ + 1) + ";"; }
  // A rollback, then the empty commit of the cursor's release.
  std::string rollback2() { return "rollback " + std::to_string(first_ + 1) + ";" + commit2(); }
  DB_STATE_INFO st_ = child_of_nine();
};

// A record with a closing time makes a closed state (kind 2) under the last id of its
// lineage; the new id, lineage and the DBMS's creation time come back, committed.
TEST_F(InformixStateProcedures, AStateIsCreatedUnderItsParentAndCommitted) {
  for (const int64_t closing : {int64_t(0), int64_t(1)}) {
    odbc_.reset();
    st_.closing_time = closing;
    on_secondary(kStateInsert, {"9", "7", closing ? "2" : "1", "3"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.column("(expression)", SQL_VARCHAR, 255, 0, true);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, true);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, true);
    odbc_.column("(expression)", SQL_VARCHAR, 255, 0, true);
    odbc_.row({"0", nullptr, "13", "7", "2026-03-29 01:30:00"});
    int64_t id = -1, lineage = -1, created = 0;
    ASSERT_EQ(DB_sp_states_def_insert(inst_, &st_, &id, &lineage, &created), 0) << odbc_.faults();
    EXPECT_EQ(id, 13);
    EXPECT_EQ(lineage, 7);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = 2026, ts.month = 3, ts.day = 29, ts.hour = 1, ts.minute = 30;
    EXPECT_EQ(created, vyr::informix::db_timestamp_seconds(ts));
    EXPECT_EQ(odbc_.transactions(), commit2());
  }
}

// Opening and closing call their routines; a refusal is the engine's code, rolled back.
TEST_F(InformixStateProcedures, UpdateOpensOrClosesTheState) {
  struct Case {
    int64_t closing;
    const char* sql;
    const char* code;
    int rc;
  } cases[] = {{5, "{call vyr.close_state(?)}", "0", 0},
               {0, "{call vyr.open_state(?)}", "0", 0},
               {5, "{call vyr.close_state(?)}", "-20025", -25}};
  for (const Case& c : cases) {
    odbc_.reset();
    st_.closing_time = c.closing;
    on_secondary(c.sql, {"12"});
    code_row(c.code, c.rc == 0 ? "2026-03-29 01:30:00" : "Not owner of state ( 12 ) .");
    int64_t when = 0;
    EXPECT_EQ(DB_sp_states_def_update(inst_, &st_, &when), c.rc) << c.sql << odbc_.faults();
    EXPECT_EQ(when != 0, c.rc == 0);
    EXPECT_EQ(odbc_.transactions(), c.rc == 0 ? commit2() : rollback2());
    if (c.rc != 0) {
      EXPECT_EQ(vyr::core::wstr(inst_->common.xerr.message), u"Error executing stored procedure vyr.close_state");
      EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
    }
  }
}

// 250 states go in three calls of 100, 100 and 50 ids, each descending; deleting from
// the user's work commits the primary connection after each.
TEST_F(InformixStateProcedures, DeletionsGoInDescendingBatchesOf100) {
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 250; ++i) ids.push_back(i);
  auto list = [](int64_t high, int64_t low) {
    std::string s;
    for (int64_t i = high; i >= low; --i) s += (i < high ? "," : "") + std::to_string(i);
    return "EXECUTE FUNCTION vyr.delete_state('LIST{" + s + "}')";
  };
  const std::string batches[] = {list(250, 151), list(150, 51), list(50, 1)};
  for (const std::string& b : batches) {
    expect(b.c_str());
    code_row("0");
  }
  EXPECT_EQ(DB_sp_states_def_delete(inst_, ids.data(), 250), 0) << odbc_.faults();
  const std::string c1 = "commit " + std::to_string(first_) + ";";
  EXPECT_EQ(odbc_.transactions(), c1 + c1 + c1);
}

// A trim: (high, low), the deletions, (-high, -low), all one transaction of the
// secondary connection: a failure of the second call commits nothing of it.
TEST_F(InformixStateProcedures, ATrimIsOneTransactionOfTheSecondaryConnection) {
  const int64_t gone[] = {3, 4};
  for (const bool fails : {false, true}) {
    odbc_.reset();
    on_secondary(kStateTrim, {"5", "0"});
    code_row("0");
    on_secondary("EXECUTE FUNCTION vyr.delete_state('LIST{4,3}')", {});
    code_row("0");
    on_secondary(kStateTrim, {"-5", "0"});
    code_row(fails ? "-20175" : "0", fails ? "State ( 5 ) in range has too many children." : nullptr);
    EXPECT_EQ(DB_sp_states_def_trim_lineage(inst_, gone, 2, 0, 5), fails ? -175 : 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), fails ? rollback2() : commit2());
  }
}

// A new edit state: the owner, the parent, the lineage and the connection's id; the
// user-transaction flag cleared; a DBMS code is -51 carrying it.
TEST_F(InformixStateProcedures, ANewEditStateClearsTheUserTransaction) {
  for (const char* code : {"0", "-1"}) {
    odbc_.reset();
    inst_->user_trans_active = 1;
    on_secondary(" {call vyr.new_edit_state (?,?,?,?)}", {"editor1", "9", "7", "3"});
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, true);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, true);
    odbc_.column("(expression)", SQL_VARCHAR, 255, 0, true);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.column("(expression)", SQL_VARCHAR, 255, 0, true);
    const bool ok = std::string(code) == "0";
    if (ok)
      odbc_.row({"14", "14", "2026-03-29 01:30:00", "0", nullptr});
    else
      odbc_.row({nullptr, nullptr, nullptr, "-1", "Error ( -1 ) in STATE_DEF_NEW_EDIT_STATE routine."});
    int64_t id = -1, lineage = -1, created = 0;
    EXPECT_EQ(DB_sp_states_new_edit(inst_, &st_, &id, &lineage, &created), ok ? 0 : QO_DB_IO_ERROR) << odbc_.faults();
    EXPECT_EQ(id, ok ? 14 : 0);
    EXPECT_EQ(inst_->user_trans_active, ok ? 0 : 1);
    EXPECT_EQ(odbc_.transactions(), ok ? commit2() : rollback2());
    if (!ok) EXPECT_EQ(inst_->common.xerr.dbms_code, -1);
  }
}

// The range test asks on the primary connection and ends nothing.
TEST_F(InformixStateProcedures, TheRangeTestAsksAndEndsNothing) {
  for (const char* code : {"0", "-20175"}) {
    odbc_.reset();
    expect("{call vyr.range_delete_ok(?,?)}");
    odbc_.binds({"4", "9"});
    code_row(code);
    EXPECT_EQ(DB_state_range_delete_ok(inst_, 4, 9), std::string(code) == "0" ? 0 : -175) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "");
  }
}

}  // namespace
