// Id generators of a registration taken from two sessions of the back-end: ranges never
// overlap, given-back ids come round again, and failures keep their own codes.
#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "install_groups.h"
#include "instance/pg_sm_store.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_shared_tables.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

const VYRWCHAR* kGetIds = u"vyr.i7_get_ids";
const VYRWCHAR* kReturnIds = u"vyr.i7_return_ids";

class IdGenerators : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
    s_ = std::make_unique<Session>(db_.name());
    ASSERT_TRUE(s_->ok());
    ASSERT_EQ(db_generator_table_create(s_->get(), 2, 7, u"vyr", 1), 0);
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::pair<int64_t, int32_t> take(DB_INSTANCE* i, int32_t count, int32_t type = 2) {
    int64_t base = -5;
    int32_t got = -5;
    EXPECT_EQ(db_generator_get_range(i, type, kGetIds, count, &base, &got), 0);
    return {base, got};
  }

  std::string tpl_ = groups_template({});
  ScratchDb db_{tpl_};
  std::unique_ptr<Session> s_;
};

TEST_F(IdGenerators, GivenBackIdsComeRoundAgain) {
  using R = std::pair<int64_t, int32_t>;
  EXPECT_EQ(take(inst(), 0), R(1, 0));  // asks, changes nothing
  EXPECT_EQ(take(inst(), 10), R(1, 10));
  EXPECT_EQ(take(inst(), 10), R(11, 10));
  // The tail of the last block moves the base back.
  ASSERT_EQ(db_generator_return_range(inst(), 2, kReturnIds, 6, 15), 0);
  EXPECT_EQ(take(inst(), 0), R(15, 0));
  EXPECT_EQ(take(inst(), 5), R(15, 5));
  // An older range becomes a fragment, handed out whole before the main row moves on.
  ASSERT_EQ(db_generator_return_range(inst(), 2, kReturnIds, 4, 3), 0);
  EXPECT_EQ(take(inst(), 10), R(3, 4));
  EXPECT_EQ(take(inst(), 10), R(20, 10));
  // Type 1 is the row-id type 2 under another name.
  EXPECT_EQ(take(inst(), 1, 1), R(30, 1));
  // A new base drops the fragments.
  ASSERT_EQ(db_generator_return_range(inst(), 2, kReturnIds, 2, 5), 0);
  ASSERT_EQ(db_shared_state_store().registration_ids_set_base(inst(), nullptr, u"vyr", 7, 2, 100), 0);
  EXPECT_EQ(take(inst(), 3), R(100, 3));
  ASSERT_EQ(db_generator_return_range(inst(), 2, kReturnIds, 1, 50), 0);
  ASSERT_EQ(db_shared_state_store().registration_ids_reset(inst(), nullptr, u"vyr", 7, 2, 1), 0);
  EXPECT_EQ(take(inst(), 3), R(1, 3));
}

TEST_F(IdGenerators, RangesFromTwoSessionsNeverOverlap) {
  std::vector<std::pair<int64_t, int32_t>> got[2];
  auto worker = [&](int k) {
    Session s(db_.name());
    for (int i = 0; i < 40; ++i) {
      int64_t base = 0;
      int32_t n = 0;
      ASSERT_EQ(db_generator_get_range(s.get(), 2, kGetIds, 7, &base, &n), 0);
      // Now and then the first two ids go back; the rest stays ours.
      if (i % 10 == 3 && n > 2) {
        ASSERT_EQ(db_generator_return_range(s.get(), 2, kReturnIds, 2, base), 0);
        base += 2;
        n -= 2;
      }
      got[k].push_back({base, n});
    }
  };
  std::thread t0(worker, 0), t1(worker, 1);
  t0.join();
  t1.join();
  // Every id held is held once.
  std::vector<std::pair<int64_t, int64_t>> all;
  for (auto& v : got)
    for (auto [b, n] : v) all.push_back({b, b + n});
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 80u);
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_GE(all[i].first, all[i - 1].second) << "ids from " << all[i].first << " handed out twice";
}

TEST_F(IdGenerators, FailuresKeepTheirCodes) {
  int64_t base = 0;
  int32_t n = 0;
  struct {
    int32_t type;
    const VYRWCHAR* fn;
    int expected;
  } cases[] = {
      {13, kGetIds, -1},                 // no such id type
      {0, kGetIds, -1},                  //
      {4, kGetIds, -37},                 // band ids: never prepared
      {2, u"vyr.i8_get_ids", -471},      // no generator function
      {-1, nullptr, 0},                  // object-ids probe
  };
  EXPECT_EQ(db_generator_init(inst(), 1, 7, u"vyr", 1), 0);  // row ids: nothing to prepare
  EXPECT_EQ(db_generator_init(inst(), 13, 7, u"vyr", 1), -1);
  ASSERT_EQ(db_generator_init(inst(), 3, 7, u"vyr", 40), 0);  // raster ids beside the row ids
  EXPECT_EQ(take(inst(), 2, 3), std::make_pair(int64_t(40), 2));
  for (const auto& c : cases)
    EXPECT_EQ(db_generator_get_range(inst(), c.type, c.fn, 1, &base, &n), c.expected) << c.type;
  EXPECT_EQ(db_generator_get_range(inst(), -1, nullptr, 1, &base, &n), 0);
  EXPECT_EQ(base, 1);
  // Preparing the type again never adds a second main row, and none can be added.
  ASSERT_EQ(db_generator_table_create(inst(), 2, 7, u"vyr", 500), 0);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.i7 WHERE id_type = 2 AND num_ids = -1", db_.name()), "1");
  EXPECT_EQ(admin_exec("INSERT INTO vyr.i7 VALUES (2, 900, -1, 900)", db_.name()).rfind("ERROR:", 0), 0u);
  // Other users cannot call the functions.
  EXPECT_EQ(admin_exec("SELECT has_function_privilege('editor1', 'vyr.i7_return_ids(integer,integer,integer)', "
                       "'EXECUTE')",
                       db_.name()),
            "f");
}

TEST_F(IdGenerators, ClearingTheLastTypeDropsTheGenerator) {
  ASSERT_EQ(db_generator_table_create(inst(), 1005, 7, u"vyr", 1), 0);
  EXPECT_EQ(db_generator_clear_ids(inst(), 2, 7, u"vyr"), 0);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.i7", db_.name()), "1");
  EXPECT_EQ(db_generator_clear_ids(inst(), 1005, 7, u"vyr"), 0);
  EXPECT_EQ(admin_exec("SELECT to_regclass('vyr.i7') IS NULL AND to_regproc('vyr.i7_get_ids') IS NULL", db_.name()),
            "t");
  EXPECT_EQ(db_generator_clear_ids(inst(), 2, 7, u"vyr"), 0);  // already gone
}

}  // namespace
