// Pure pieces of the state tree: lineage lists and their parent cut, version-name
// suffixes, and the grammar that reads a scan's where text.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_text.h"
#include "versioning/pg_versioning_util.h"
#include "versioning/pg_versions.h"
#include "versioning/pg_where.h"

namespace vyr::pg {
namespace {

// Each case takes one path: the cut turns a parent into a count n, the first n ids are encoded,
// and decoding must give the same ids back.
TEST(LineageList, ParentCutAndRoundTrip) {
  const int64_t ids[] = {0, 5, 9, 12};
  struct Case {
    int64_t parent;
    // The list ends with the state's own id, 12. A parent of -1 keeps everything before it, and so
    // does 9, the id just before 12. A parent of 7 is not in the list and yields no ids at all.
    std::vector<int64_t> want;
  } cases[] = {{-1, {0, 5, 9}}, {9, {0, 5, 9}}, {5, {0, 5}}, {0, {0}}, {7, {}}};
  for (const Case& c : cases) {
    int32_t n = -1;
    db_lineage_cut(ids, 4, c.parent, &n);
    // A wrong count must stop the test here, because n sizes the buffer and drives the decode
    // below.
    ASSERT_EQ(size_t(n), c.want.size()) << "parent " << c.parent;
    uint8_t* list = nullptr;
    ASSERT_EQ(db_lineage_encode(ids, n, &list), 0);
    // The extra slot gives the vector real storage when n is 0. The fill of -9 is no listed id, so
    // a slot the decoder skips shows up in the comparison.
    std::vector<int64_t> back(size_t(n) + 1, -9);
    EXPECT_EQ(db_lineage_decode(list, n, back.data()), 0);
    back.resize(size_t(n));
    EXPECT_EQ(back, c.want);
    // Zero ids encode to a null list, and the decode above accepted that null with count 0.
    EXPECT_EQ(list == nullptr, n == 0);
    free(list);
  }
  int32_t n = -1;
  db_lineage_cut(ids, 1, -1, &n);  // only the state itself
  EXPECT_EQ(n, 0);
  // A count larger than the ids the length prefix holds is refused.
  const uint8_t broken[] = {0x01, 0, 0, 0, 0x02, 0x04};
  int64_t out[2];
  EXPECT_NE(db_lineage_decode(broken, 2, out), 0);
}

// Three ranges share two characters: 1 to 99 are decimal, 100 to 159 are a digit and a letter a to
// f, and 160 to 255 are plain hexadecimal. For 106, 6 past 100 is one full group of six letters
// with 0 over, hence 1a; for 159, 59 is nine groups with 5 over, hence 9f.
TEST(VersionNameSuffix, SequenceOf256DistinctSuffixes) {
  EXPECT_EQ(db_version_name_suffix(1), "01");
  EXPECT_EQ(db_version_name_suffix(99), "99");
  EXPECT_EQ(db_version_name_suffix(100), "0a");
  EXPECT_EQ(db_version_name_suffix(105), "0f");
  EXPECT_EQ(db_version_name_suffix(106), "1a");
  EXPECT_EQ(db_version_name_suffix(159), "9f");
  EXPECT_EQ(db_version_name_suffix(160), "a0");
  EXPECT_EQ(db_version_name_suffix(255), "ff");
  EXPECT_EQ(db_version_name_suffix(256), "00");
  // Numbers outside 1 to 256 give an empty suffix instead of wrapping round.
  EXPECT_EQ(db_version_name_suffix(0), "");
  EXPECT_EQ(db_version_name_suffix(257), "");
  std::set<std::string> all;
  for (int k = 1; k <= 256; ++k) all.insert(db_version_name_suffix(k));
  // The set drops repeats, so a size of 256 means that no two numbers share a suffix.
  EXPECT_EQ(all.size(), 256u);
}

TEST(ScanWhere, GrammarBindsLiteralsAndRefusesTheRest) {
  const PgWhereColumn cols[] = {{"state_id", PgWhereKind::integer},
                                {"owner", PgWhereKind::text},
                                {"closing_time", PgWhereKind::time}};
  struct Case {
    const char* text;
    const char* condition;  // nullptr: refused with -42
    const char* order;
    size_t values;
  } cases[] = {
      {"1 = 1 ORDER BY state_id", "$1 = $2", "state_id", 2},
      {"owner = 'editor1'", "owner = $1", "", 1},
      {"owner = 'o''brien' AND (state_id > 3 OR state_id IN (1, -2))",
       "owner = $1 AND (state_id > $2 OR state_id IN ($3, $4))", "", 4},
      {"NOT owner LIKE 'ed%' ORDER BY State_Id DESC, owner", "NOT owner LIKE $1", "state_id DESC, owner", 1},
      {"closing_time IS NOT NULL", "closing_time IS NOT NULL", "", 0},
      {"closing_time < '2024-01-01'", "closing_time < CAST($1 AS timestamp)", "", 1},
      {"state_id = '7'", "state_id = CAST($1 AS bigint)", "", 1},
      {"", "", "", 0},
      {"state_id = 1; DROP TABLE vyr.vyr_states", nullptr, nullptr, 0},
      {"state_id = 1 -- c", nullptr, nullptr, 0},
      {"owner = 'x", nullptr, nullptr, 0},
      {"(state_id = 1", nullptr, nullptr, 0},
      {"state_id = (SELECT 1)", nullptr, nullptr, 0},
      {"pg_sleep(1) IS NULL", nullptr, nullptr, 0},
      {"name = 'x'", nullptr, nullptr, 0},
      {"state_id IN (owner)", nullptr, nullptr, 0},
      {"ORDER BY pg_sleep(1)", nullptr, nullptr, 0},
      {"state_id = 1 UNION SELECT 1", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::u16string w = from_utf8(c.text);
    PgWhere out;
    // The fourth argument is the number of the first marker, so these cases count from $1.
    int rc = db_where_parse(w.c_str(), cols, 3, 1, &out);
    if (!c.condition) {
      EXPECT_EQ(rc, -42) << c.text;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.text;
    EXPECT_EQ(out.condition, c.condition) << c.text;
    EXPECT_EQ(out.order_by, c.order) << c.text;
    EXPECT_EQ(out.values.size(), c.values) << c.text;
  }
  PgWhere out;
  // Starting at 5 moves the markers but not the values: $5 is values[0] and $6 is values[1]. The
  // doubled quote is stored as one, and the minus sign becomes part of the bound integer.
  ASSERT_EQ(db_where_parse(u"owner = 'o''brien' AND state_id = -2", cols, 3, 5, &out), 0);
  EXPECT_EQ(out.condition, "owner = $5 AND state_id = $6");
  EXPECT_EQ(out.values[0].text, "o'brien");
  EXPECT_EQ(out.values[1].integer, -2);
}

}  // namespace
}  // namespace vyr::pg
