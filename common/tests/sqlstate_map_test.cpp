// The common SQLSTATE table under a back-end's own rules: the back-end's rules win,
// native errors narrow a rule, states compare exactly five letters in either case.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "vyr/common/sqlstate_map.h"
#include "vyr/errors.h"

namespace {

using vyr::common::db_map_sqlstate;
using vyr::common::SqlstateMap;
using vyr::common::SqlstateRule;

const SqlstateRule kOwnRules[] = {
    {"42000", false, 77, QO_NO_PERMISSIONS},  // one native error of a common state
    {"28000", true, 0, QO_DB_IO_ERROR},       // a common state the DBMS answers otherwise
    {"42P01", true, 0, QO_TABLE_NOEXIST},     // a state of the DBMS's own
};
const SqlstateMap kOwn{kOwnRules, std::size(kOwnRules)};

TEST(SqlstateMap, BackEndRulesThenTheCommonTable) {
  struct Case {
    const char* what;
    const SqlstateMap* own;
    const char* state;
    int32_t native;
    int32_t code;
  } cases[] = {
      {"common table alone", nullptr, "42S02", 0, QO_TABLE_NOEXIST},
      {"common, any native", nullptr, "42000", 77, QO_SQL_SYNTAX_ERROR},
      {"own rule for its native", &kOwn, "42000", 77, QO_NO_PERMISSIONS},
      {"other native falls to common", &kOwn, "42000", 78, QO_SQL_SYNTAX_ERROR},
      {"own rule overrides common", &kOwn, "28000", 0, QO_DB_IO_ERROR},
      {"common without own", nullptr, "28000", 0, QO_INVALID_USER},
      {"own state", &kOwn, "42P01", 0, QO_TABLE_NOEXIST},
      {"own state, lower case", &kOwn, "42p01", 0, QO_TABLE_NOEXIST},
      {"own state unknown without its rules", nullptr, "42P01", 0, QO_DB_IO_ERROR},
      {"data source, lower case", nullptr, "im002", 0, QO_DATASOURCE_UNUSABLE},
      {"unmatched", &kOwn, "23505", 0, QO_DB_IO_ERROR},
      {"too short", nullptr, "42S0", 0, QO_DB_IO_ERROR},
      {"too long", nullptr, "42S021", 0, QO_DB_IO_ERROR},
      {"empty", nullptr, "", 0, QO_DB_IO_ERROR},
      {"null", &kOwn, nullptr, 0, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(db_map_sqlstate(c.own, c.state, c.native), c.code);
    if (!c.state) {
      EXPECT_EQ(db_map_sqlstate(c.own, static_cast<const VYRWCHAR*>(nullptr), c.native), c.code);
      continue;
    }
    std::u16string wide(c.state, c.state + std::char_traits<char>::length(c.state));
    EXPECT_EQ(db_map_sqlstate(c.own, wide.c_str(), c.native), c.code) << "wide";
  }
}

// A wide unit outside ASCII never matches the letter its low byte would make.
TEST(SqlstateMap, WideStatesOutsideAsciiMatchNothing) {
  const VYRWCHAR state[] = {u'4', u'2', u'S', u'0', static_cast<VYRWCHAR>(0x0132), 0};  // 0x32 is '2'
  EXPECT_EQ(db_map_sqlstate(nullptr, state, 0), QO_DB_IO_ERROR);
}

}  // namespace
