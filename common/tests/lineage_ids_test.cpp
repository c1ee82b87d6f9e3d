/*
 * Encodes lists of ids into state records, then checks that the ids, the parent and the membership
 * read back from a record agree with the list it was built from. A record with a count but no list
 * must be refused by all three readers.
 */
#include "vyr/common/lineage_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vyr/common/lineage_list.h"
#include "vyr/errors.h"

namespace {

// A state record carrying `ids` as its lineage list.
struct Record {
  DB_STATE_INFO info{};
  explicit Record(const std::vector<int64_t>& ids) {
    info.lineage_count = int32_t(ids.size());
    EXPECT_EQ(vyr::common::db_lineage_encode(ids.data(), info.lineage_count, &info.lineage_list), 0);
  }
  // The encoded list belongs to the record and is released with free.
  ~Record() { std::free(info.lineage_list); }
};

TEST(LineageIds, IdsParentAndMembershipOfARecordsList) {
  const struct {
    std::vector<int64_t> ids;
    int64_t parent;
  } cases[] = {{{}, 0}, {{0}, 0}, {{0, 4, 9}, 9}};
  for (const auto& c : cases) {
    Record r(c.ids);
    // The 77 must vanish: the ids replace what the vector held.
    std::vector<int64_t> got{77};
    EXPECT_EQ(vyr::common::db_lineage_ids(r.info, &got), 0);
    EXPECT_EQ(got, c.ids);
    int64_t parent = -1;
    EXPECT_EQ(vyr::common::db_lineage_parent(r.info, &parent), 0);
    // The parent is the list's last id, 9 for {0, 4, 9}, and 0 for an empty list.
    EXPECT_EQ(parent, c.parent);
    for (int64_t id : {int64_t(0), int64_t(4), int64_t(9), int64_t(5)}) {
      bool held = true;
      EXPECT_EQ(vyr::common::db_lineage_holds(r.info, id, &held), 0);
      EXPECT_EQ(held, std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end()) << id;
    }
  }
}

TEST(LineageIds, ACountWithoutAListIsRefusedEverywhere) {
  DB_STATE_INFO s{};
  s.lineage_count = 2;
  std::vector<int64_t> ids;
  int64_t parent = -1;
  bool held = true;
  EXPECT_EQ(vyr::common::db_lineage_ids(s, &ids), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_lineage_parent(s, &parent), QO_INVALID_POINTER);
  // A refusal still overwrites the result.
  EXPECT_EQ(parent, 0);
  EXPECT_EQ(vyr::common::db_lineage_holds(s, 0, &held), QO_INVALID_POINTER);
  EXPECT_FALSE(held);
}

}  // namespace
