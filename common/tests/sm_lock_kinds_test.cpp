// The letters every back-end keeps for a lock's kind, and the kind read back from them.
#include <gtest/gtest.h>

#include "vyr/common/sm_lock_kinds.h"
#include "vyr/errors.h"

namespace {

using vyr::sm::LockFlags;

struct Row {
  const char* family;
  int32_t kind;
  char autolock, type;
  bool area;  // layer locks only
};

// Each kind of each family: its letters, and those letters read back as the same kind.
TEST(LockKinds, EveryKindRoundTripsThroughItsLetters) {
  const Row rows[] = {
      {"layer", 0, 'N', 'S', false}, {"layer", 1, 'N', 'E', false}, {"layer", 2, 'N', 'S', true},
      {"layer", 3, 'N', 'E', true},  {"layer", 4, 'Y', 'E', true},  {"state", 0, 'N', '-', false},
      {"state", 1, 'N', 'X', false}, {"state", 2, 'N', 'S', false}, {"state", 3, 'N', 'E', false},
      {"state", 4, 'Y', 'S', false}, {"state", 5, 'Y', 'E', false}, {"state", 6, 'Y', 'M', false},
      {"table", 1, 'N', 'S', false}, {"table", 2, 'N', 'E', false}, {"object", 0, 'N', 'S', false},
      {"object", 1, 'N', 'E', false}, {"object", 2, 'Y', 'E', false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.family) + " " + std::to_string(r.kind));
    LockFlags f{};
    int32_t back = -1;
    const std::string family = r.family;
    if (family == "layer") {
      ASSERT_EQ(0, vyr::sm::layer_lock_flags(r.kind, &f));
      back = vyr::sm::layer_lock_kind(f, r.area);
    } else if (family == "state") {
      ASSERT_EQ(0, vyr::sm::state_lock_flags(r.kind, &f));
      back = vyr::sm::state_lock_kind(f);
    } else if (family == "table") {
      ASSERT_EQ(0, vyr::sm::table_lock_flags(r.kind, &f));
      back = vyr::sm::table_lock_kind(f);
    } else {
      ASSERT_EQ(0, vyr::sm::object_lock_flags(r.kind, &f));
      back = vyr::sm::object_lock_kind(f);
    }
    EXPECT_EQ(r.autolock, f.autolock);
    EXPECT_EQ(r.type, f.type);
    EXPECT_EQ(r.kind, back);
  }
}

TEST(LockKinds, KindsOutsideTheirFamilyAreRefused) {
  LockFlags f{'?', '?'};
  for (int32_t k : {-1, 5}) EXPECT_EQ(QO_INVALID_PARAM_VALUE, vyr::sm::layer_lock_flags(k, &f)) << k;
  for (int32_t k : {-1, 7}) EXPECT_EQ(QO_INVALID_PARAM_VALUE, vyr::sm::state_lock_flags(k, &f)) << k;
  for (int32_t k : {0, 3}) EXPECT_EQ(QO_INVALID_PARAM_VALUE, vyr::sm::table_lock_flags(k, &f)) << k;
  for (int32_t k : {-1, 3}) EXPECT_EQ(QO_INVALID_PARAM_VALUE, vyr::sm::object_lock_flags(k, &f)) << k;
  EXPECT_EQ('?', f.autolock) << "a refused kind writes nothing";
  EXPECT_EQ(QO_INVALID_POINTER, vyr::sm::layer_lock_flags(0, nullptr));
}

// Rows written by an older release or by hand: what an odd letter reads as.
TEST(LockKinds, OddLettersKeepTheirFixedReading) {
  EXPECT_EQ(4, vyr::sm::layer_lock_kind({'Y', 'S'}, false)) << "any automatic layer lock is the automatic one";
  EXPECT_EQ(6, vyr::sm::state_lock_kind({'N', 'Q'})) << "an unknown state letter is a mark";
  EXPECT_EQ(1, vyr::sm::table_lock_kind({'N', 'Q'}));
  EXPECT_EQ(0, vyr::sm::object_lock_kind({'Y', 'S'}));
}

}  // namespace
