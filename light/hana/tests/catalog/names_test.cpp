// Names as the HANA build splits and joins them: the default owner, the upper-case rule
// for unquoted parts, quoted parts kept, and names too long for their parts refused (an
// owner part with a line in the error log).
#include <string>

#include "../hn_scripted.h"
#include "vyr/light/testing/long_names.h"

namespace {

using hntest::N;
using HnNames = hntest::Scripted;

TEST_F(HnNames, SplitJoinAndTheLongOwner) {
  open_ready();
  struct Case {
    const char16_t* name;
    const char* owner;
    const char* table;
  };
  // An unquoted name without an owner gets the session's user, EDITOR1. The dot inside "Case.Name"
  // must not split the name, and the quotes stay in the result.
  const Case cases[] = {
      {u"parcels", "EDITOR1", "PARCELS"},
      {u"other.parcels", "OTHER", "PARCELS"},
      {u"\"Mixed\".\"Case.Name\"", "\"Mixed\"", "\"Case.Name\""},
  };
  for (const Case& c : cases) {
    // The database buffer starts with an x, so that the check below proves the call emptied it.
    VYRWCHAR database[33] = {u'x'}, owner[33] = {}, table[161] = {};
    ASSERT_EQ(DB_table_parse_name(inst_, c.name, database, owner, table), 0);
    EXPECT_EQ(database[0], 0);
    EXPECT_EQ(N(owner), c.owner) << N(c.name);
    EXPECT_EQ(N(table), c.table) << N(c.name);
  }
  // Marks the end of the log, so that only lines written from here on are counted.
  const size_t before = log_size();
  VYRWCHAR owner[33] = {}, table[161] = {};
  const std::u16string forty(40, u'o');
  // Forty characters exceed the limit of 31. The owner must come back empty, not cut to its first
  // 31 letters.
  EXPECT_EQ(DB_table_parse_name(inst_, (forty + u".t").c_str(), nullptr, owner, table), QO_NAME_TOO_LONG);
  EXPECT_EQ(N(owner), "");
  EXPECT_EQ(count_in_log_since(before, "parsed owner name exceed maximum supported length. Refused: 40 characters, the "
                                       "allowed maximum length is 31."),
            1u);

  // The lower-case editor1 still matches the connected user after upper-casing, so the owner is
  // dropped.
  VYRWCHAR column[33] = {};
  ASSERT_EQ(DB_column_parse_name_no_user(inst_, u"editor1.parcels.shape", nullptr, owner, table, column), 0);
  EXPECT_EQ(N(owner), "") << "the connection's own user is left out";
  EXPECT_EQ(N(table), "PARCELS");
  EXPECT_EQ(N(column), "SHAPE");
  ASSERT_EQ(DB_column_parse_name(inst_, u"shape", nullptr, owner, table, column), 0);
  EXPECT_EQ(N(table), "") << "a bare column names no table";
  VYRWCHAR full[200] = {};
  EXPECT_EQ(DB_table_make_name(nullptr, u"OTHER", u"PARCELS", full), 0);
  EXPECT_EQ(N(full), "OTHER.PARCELS");
  // An empty owner must leave no leading dot.
  EXPECT_EQ(DB_table_make_name(nullptr, u"", u"PARCELS", full), 0);
  EXPECT_EQ(N(full), "PARCELS");
}

TEST_F(HnNames, LongNamesAreRefusedNotCut) {
  open_ready();
  lighttest::expect_long_names_refused(inst_);
}

}  // namespace
