// A stretch of a lineage trimmed onto its high state on DB2 over the scripted driver: the
// caller's work committed first, the stretch written as a lineage text from its numbers,
// the trim tried again after each deadlock with a pause, other failures returned at once.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "vyr/backend/save_trim.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kAdds = "GISDB.EDITOR1.A12";
constexpr const char* kDeletes = "GISDB.EDITOR1.D12";
// High state 9 on lineage 3 from state 5 on.
constexpr const char* kStretch =
    "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9 AND "
    "l.lineage_id >= 5";

std::vector<int32_t>* g_pauses = nullptr;
void record_pause(DB_INSTANCE*, int32_t milliseconds) { g_pauses->push_back(milliseconds); }

class Db2TrimStates : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_ = db2test::roads_registration();
    g_pauses = &pauses_;
    inst_->retry_pause_ms = record_pause;
    k1_.identifier = '1';
    k1_.low_id = 5;
    k1_.high_id = 9;
    k1_.lineage_name = 3;
    k1_.bind = 1;
  }
  void TearDown() override {
    g_pauses = nullptr;
    Db2OpenTest::TearDown();
  }
  void expect(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  // The statements of one attempt up to the `count`th (all when -1); the last one given
  // answers the failure when there is one.
  void expect_attempt(bool high_is_leaf, int count = -1) {
    const std::string l = std::string("(") + kStretch + ")";
    std::vector<std::string> steps = {
        std::string("UPDATE ") + kAdds + " a SET VYR_STATE_ID = 9 WHERE a.VYR_STATE_ID IN " + l +
            " AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + kDeletes +
            " d WHERE d.DELETED_AT IN " + l + ")",
        std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (5,7)",
        std::string("UPDATE ") + kDeletes + " SET deleted_at = 9 WHERE deleted_at IN " + l +
            " AND vyr_state_id NOT IN " + l};
    if (!high_is_leaf)
      steps.push_back(std::string("UPDATE ") + kDeletes + " SET vyr_state_id = 9 WHERE deleted_at NOT IN " + l +
                      " AND vyr_state_id IN " + l);
    steps.push_back(std::string("DELETE FROM ") + kDeletes + " WHERE deleted_at IN (5,7)");
    steps.push_back(std::string("DELETE FROM ") + kDeletes + " WHERE vyr_state_id IN (5,7)");
    const size_t n = count < 0 ? steps.size() : size_t(count);
    for (size_t i = 0; i < n; ++i) expect(steps[i]);
  }
  int trim(int32_t high_is_leaf) {
    mark_ = scripted_db2().transactions().size();
    return DB_registered_table_trim_states(inst_, &reg_, 9, 5, 0, u"5,7", &k1_, &k1_, &k1_, &k1_, high_is_leaf);
  }
  std::string ends() const { return scripted_db2().transactions().substr(mark_); }
  std::string primary(const char* what) const { return std::string(what) + " " + std::to_string(primary_) + ";"; }
  DB_REGINFO reg_{};
  DB_LINEAGE_SUBQUERY k1_{};
  std::vector<int32_t> pauses_;
  size_t mark_ = 0;
};

// The caller's work is committed before the trim, whose last statement commits it; with
// the high state a leaf, the deletes rows' own states need no move.
TEST_F(Db2TrimStates, TheStretchMovesOntoTheHighStateInAUnitOfItsOwn) {
  for (int32_t leaf : {0, 1}) {
    SCOPED_TRACE(leaf ? "high state is a leaf" : "high state has children");
    expect_attempt(leaf != 0);
    EXPECT_EQ(trim(leaf), 0);
    EXPECT_EQ(ends(), primary("commit") + primary("commit"));
    EXPECT_TRUE(pauses_.empty());
  }
}

// A deadlock rolls the attempt back and the trim runs again after 2,000 ms, up to five
// times; the fifth deadlock is -51 with DB2's code. Any other failure is returned at once.
TEST_F(Db2TrimStates, DeadlocksAreTriedAgainAndOtherFailuresAreNot) {
  const struct {
    const char* name;
    int deadlocks;
    bool other_failure;
    int rc;
    size_t pauses;
    int32_t dbms_code;
  } cases[] = {{"two deadlocks", 2, false, 0, 2, 0},
               {"five deadlocks", 5, false, QO_DB_IO_ERROR, 5, -911},
               {"a deadlock, then the DBMS unavailable", 1, true, QO_DB_IO_ERROR, 1, -904}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pauses_.clear();
    std::string expected = primary("commit");
    for (int i = 0; i < c.deadlocks; ++i) {
      expect_attempt(false, 2);
      scripted_db2().fail("40001", -911, "deadlock");
      expected += primary("rollback");
    }
    if (c.other_failure) {
      expect_attempt(false, 1);
      scripted_db2().fail("57011", -904, "unavailable");
      expected += primary("rollback");
    } else if (c.rc == 0) {
      expect_attempt(false);
      expected += primary("commit");
    }
    EXPECT_EQ(trim(0), c.rc);
    EXPECT_EQ(ends(), expected);
    EXPECT_EQ(pauses_, std::vector<int32_t>(c.pauses, 2000));
    if (c.rc != 0) EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms_code);
  }
}

// Nothing runs, the caller's pending work not even committed, for a stretch that starts
// above its high state, or a list that is not numbers (refused by the trim after the
// caller's work is committed).
TEST_F(Db2TrimStates, RefusalsSendNoStatement) {
  const std::string before = scripted_db2().statements();
  mark_ = scripted_db2().transactions().size();
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 4, 5, 0, u"5,7", &k1_, &k1_, &k1_, &k1_, 0),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_registered_table_trim_states(inst_, &reg_, 9, 5, 0, u"5,7", nullptr, &k1_, &k1_, &k1_, 0),
            QO_INVALID_POINTER);
  EXPECT_EQ(ends(), "");
  EXPECT_NE(DB_registered_table_trim_states(inst_, &reg_, 9, 5, 0, u"5) OR (1=1", &k1_, &k1_, &k1_, &k1_, 0), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
