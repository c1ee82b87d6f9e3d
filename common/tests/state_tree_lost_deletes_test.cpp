/*
 * Checks how copies of one row seen in a state become delete entries: of two neighbouring copies,
 * the older is entered as deleted at the newer one's state. The first test feeds the collector by
 * hand, state by state. The fixture below runs the whole pass over a table, with two scripted
 * reads in place of the database: one names the duplicated rows of a state, the other gives their
 * copies. Both note what they were asked in asked_, so the tests check the order of reads as well
 * as the entries and the log text.
 */
#include "vyr/common/state_tree_lost_deletes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_services.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace {

using vyr::common::StateTreeLostDelete;

// Each case the copies of every state in turn (row id, state; by row id, newest first).
TEST(StateTreeLostDeletes, NeighbouringCopiesOfARowGiveTheOlderOnesEntryOnce) {
  using Copies = std::vector<std::pair<int64_t, int64_t>>;
  // An expected entry reads row id, state of the older copy, state it was deleted at.
  const struct {
    const char* what;
    std::vector<Copies> states;
    std::vector<StateTreeLostDelete> expected;
  } cases[] = {
      // Seen three times, from states 9, 6 and the base: 6's copy deleted at 9, the base's at 6.
      {"three copies of a row", {{{17, 9}, {17, 6}, {17, 0}}}, {{17, 6, 9}, {17, 0, 6}}},
      {"copies of two rows apart", {{{17, 9}, {17, 0}, {21, 8}, {21, 5}}}, {{17, 0, 9}, {21, 5, 8}}},
      {"a row seen once gives nothing", {{{17, 9}, {21, 8}}}, {}},
      // The same pair met at a later state is written once; a new state starts afresh.
      {"an entry found at two states", {{{17, 9}, {17, 6}}, {{17, 9}, {17, 6}}}, {{17, 6, 9}}},
      {"no pair across states", {{{17, 9}}, {{17, 6}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::StateTreeLostDeletes lost;
    for (const Copies& state : c.states) {
      // Starting a state drops the last copy seen but keeps the entries. So 17 at 9 and then, in a
      // new state, 17 at 6 make no pair, while the entry (17, 6, 9) found in two states is still
      // known and written once.
      lost.begin_state();
      for (const auto& [row, at] : state) lost.copy(row, at);
    }
    EXPECT_EQ(lost.entries(), c.expected);
  }
}

// A table's duplicated rows over scripted reads: per state the ids it sees more than once
// and the copies of them; a read of a state may fail instead.
class StateTreeDuplicates : public ::testing::Test {
 protected:
  using Copies = std::vector<std::pair<int64_t, int64_t>>;
  void SetUp() override {
    path_ = ::testing::TempDir() + "state_tree_duplicates.log";
    // The log is opened for appending, so a file left by an earlier run would mix its lines into
    // the text checked.
    std::remove(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "a+", &log_), 0);
    conn_.instance.common.log = log_;
    // The question is noted before the scripted failure is tested, so a failed read shows in
    // asked_ too.
    face_.duplicated = [this](const vyr::common::StateTreeState& s, std::vector<int64_t>* ids) -> int {
      asked_.push_back("duplicated " + std::to_string(s.state_id));
      if (s.state_id == fail_duplicated_at_) return QO_DB_IO_ERROR;
      *ids = duplicated_[s.state_id];
      return 0;
    };
    // Notes the state and the ids passed on from the first read, such as "copies 4 of 17 21". It
    // fails with another code than the first read, so a test can tell which of the two ended the
    // run.
    face_.copies = [this](const vyr::common::StateTreeState& s, const std::vector<int64_t>& ids, Copies* out) -> int {
      std::string what = "copies " + std::to_string(s.state_id) + " of";
      for (int64_t id : ids) what += " " + std::to_string(id);
      asked_.push_back(what);
      if (s.state_id == fail_copies_at_) return QO_OUT_OF_MEMORY;
      *out = copies_[s.state_id];
      return 0;
    };
  }
  void TearDown() override {
    // The instance lets go of the log before it is closed, so it never holds a closed one. log_ is
    // null here when log_text() has closed it already.
    conn_.instance.common.log = nullptr;
    if (log_) MUB_errlog_close(log_);
    std::remove(path_.c_str());
  }
  // entries_ isn't emptied here. A test that runs twice and expects the same single entry
  // therefore also shows that a second run doesn't add to the first one's result.
  int run(const std::vector<vyr::common::StateTreeState>& states) {
    const vyr::common::StateTreeReport rep{&conn_.instance, nullptr, "Repair Tables: "};
    return vyr::common::db_state_tree_lost_deletes(rep, "gis.parcels", face_, states, &entries_);
  }
  // Closes the log to read it.
  std::string log_text() {
    // To be called once and last in a test: afterwards the instance has no log, and a second call
    // would close a null one.
    conn_.instance.common.log = nullptr;
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fake::FakeConnection conn_;
  VYR_ERRLOG* log_ = nullptr;
  std::string path_;
  vyr::common::StateTreeDuplicatesFace face_;
  std::map<int64_t, std::vector<int64_t>> duplicated_;
  std::map<int64_t, Copies> copies_;
  // -1 is the id of no state used here, so by default no read fails.
  int64_t fail_duplicated_at_ = -1, fail_copies_at_ = -1;
  std::vector<std::string> asked_;
  std::vector<StateTreeLostDelete> entries_;
};

// State 6 has no duplicates, so it is neither read for copies nor logged. At state 4 the copies 17
// at 4 and 0 give (17, 0, 4), and 21 at 3 and 2 give (21, 2, 3); the neighbours 17 at 0 and 21 at
// 3 are different rows and give nothing.
TEST_F(StateTreeDuplicates, OnlyStatesWithDuplicatesAreLoggedAndReadForCopies) {
  duplicated_[4] = {17, 21};
  copies_[4] = {{17, 4}, {17, 0}, {21, 3}, {21, 2}};
  duplicated_[9] = {17};
  copies_[9] = {{17, 9}, {17, 4}};
  ASSERT_EQ(run({{4, 4}, {6, 5}, {9, 7}}), 0);
  EXPECT_EQ(asked_, (std::vector<std::string>{"duplicated 4", "copies 4 of 17 21", "duplicated 6", "duplicated 9",
                                              "copies 9 of 17"}));
  EXPECT_EQ(entries_, (std::vector<StateTreeLostDelete>{{17, 0, 4}, {21, 2, 3}, {17, 4, 9}}));
  const std::string text = log_text();
  for (const char* line : {"Repair Tables: 2 duplicates found in gis.parcels at state 4, lineage name 4.\n",
                           "Repair Tables: 1 duplicates found in gis.parcels at state 9, lineage name 7.\n"})
    EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find("at state 6"), std::string::npos) << text;
}

// State 12 is passed in but never asked about, because the failure at state 9 ends the run. State
// 9 needs no scripted copies, as neither case gets a successful read of them.
TEST_F(StateTreeDuplicates, TheFirstFailedReadEndsTheRunWithItsCode) {
  duplicated_[4] = {17};
  copies_[4] = {{17, 4}, {17, 0}};
  duplicated_[9] = {21};
  const struct {
    const char* what;
    int64_t duplicated_at, copies_at;
    int answer;
    std::vector<std::string> asked;
  } cases[] = {
      {"the duplicates of the second state", 9, -1, QO_DB_IO_ERROR,
       {"duplicated 4", "copies 4 of 17", "duplicated 9"}},
      {"the copies of the second state", -1, 9, QO_OUT_OF_MEMORY,
       {"duplicated 4", "copies 4 of 17", "duplicated 9", "copies 9 of 21"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked_.clear();
    fail_duplicated_at_ = c.duplicated_at;
    fail_copies_at_ = c.copies_at;
    EXPECT_EQ(run({{4, 4}, {9, 7}, {12, 7}}), c.answer);
    EXPECT_EQ(asked_, c.asked);
    // What the states before the failure found is handed back.
    EXPECT_EQ(entries_, (std::vector<StateTreeLostDelete>{{17, 0, 4}}));
  }
}

}  // namespace
