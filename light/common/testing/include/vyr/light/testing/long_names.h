// Names whose parts do not fit the light builds' name records: refused with -56 and
// every part left empty, never cut. A cut name could be another object's: two long
// names that share their first 31 characters would be one. The cases each light build's
// name exports answer alike; a build's own parts (Netezza's database) have cases of its
// own beside these.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace lighttest {

struct LongName {
  const char* what;
  std::u16string text;
  int rc;
  // The parts' lengths in the answer.
  size_t owner, table, column;
};

inline std::u16string chars(size_t n, char16_t c) { return std::u16string(n, c); }

// owner.table names: an owner of 31 and a table of 159 characters fit exactly.
inline std::vector<LongName> long_table_names() {
  return {
      {"owner and table at their limits", chars(31, u'o') + u"." + chars(159, u't'), 0, 31, 159, 0},
      {"the table one over", u"editor1." + chars(160, u't'), QO_NAME_TOO_LONG, 0, 0, 0},
      {"a table of 200", u"editor1." + chars(200, u'p'), QO_NAME_TOO_LONG, 0, 0, 0},
      {"the owner one over", chars(32, u'o') + u".roads", QO_NAME_TOO_LONG, 0, 0, 0},
      {"an owner of 200", chars(200, u'o') + u".roads", QO_NAME_TOO_LONG, 0, 0, 0},
      {"a bare table one over", chars(160, u't'), QO_NAME_TOO_LONG, 0, 0, 0},
  };
}

// owner.table.column names: the column fits at 31 characters.
inline std::vector<LongName> long_column_names() {
  return {
      {"every part at its limit", chars(31, u'o') + u"." + chars(159, u't') + u"." + chars(31, u'c'), 0, 31, 159, 31},
      {"a long middle part", u"editor1." + chars(160, u't') + u".shape", QO_NAME_TOO_LONG, 0, 0, 0},
      {"the column one over", u"editor1.roads." + chars(32, u'c'), QO_NAME_TOO_LONG, 0, 0, 0},
      {"the owner one over", chars(32, u'o') + u".roads.shape", QO_NAME_TOO_LONG, 0, 0, 0},
      {"table.column, the table one over", chars(160, u't') + u".shape", QO_NAME_TOO_LONG, 0, 0, 0},
      {"a bare column one over", chars(32, u'c'), QO_NAME_TOO_LONG, 0, 0, 0},
  };
}

// Every case through the build's exports. The buffers are larger than the parts so that
// a cut shows as a wrong answer, not as a write past the end.
inline void expect_long_names_refused(DB_INSTANCE* inst) {
  const auto length = [](const VYRWCHAR* p) { return std::u16string(p).size(); };
  for (const LongName& c : long_table_names()) {
    VYRWCHAR database[64] = {u'x'}, owner[64] = {u'x'}, table[256] = {u'x'};
    EXPECT_EQ(DB_table_parse_name(inst, c.text.c_str(), database, owner, table), c.rc) << c.what;
    EXPECT_EQ(length(owner), c.owner) << c.what;
    EXPECT_EQ(length(table), c.table) << c.what;
  }
  for (const LongName& c : long_column_names()) {
    VYRWCHAR database[64] = {u'x'}, owner[64] = {u'x'}, table[256] = {u'x'}, column[64] = {u'x'};
    EXPECT_EQ(DB_column_parse_name(inst, c.text.c_str(), database, owner, table, column), c.rc) << c.what;
    EXPECT_EQ(length(owner), c.owner) << c.what;
    EXPECT_EQ(length(table), c.table) << c.what;
    EXPECT_EQ(length(column), c.column) << c.what;
    EXPECT_EQ(DB_column_parse_name_no_user(inst, c.text.c_str(), database, owner, table, column), c.rc) << c.what;
  }
}

}  // namespace lighttest
