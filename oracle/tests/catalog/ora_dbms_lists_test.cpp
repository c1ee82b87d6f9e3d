// The lists and rules the client adapts its SQL to, and the pagination clause that only
// 12.1 and later releases take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

std::string n(const VYRWCHAR* s) { return vyr::core::narrow(std::u16string(s)); }

void free_list(int32_t count, VYRWCHAR** list) {
  for (int32_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

TEST(OraDbmsListsTest, QualificationNlsAndCase) {
  int32_t rules = 0;
  VYRWCHAR seps[4] = {};
  ASSERT_EQ(DB_dbms_get_qualify_rules(&rules, seps), 0);
  EXPECT_EQ(rules, 53);
  EXPECT_EQ(std::u16string(seps), u" ..") << "no database part";
  EXPECT_EQ(DB_dbms_get_qualify_rules(nullptr, seps), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, nullptr), QO_INVALID_PARAM_VALUE);
  char nls[16] = {};
  EXPECT_EQ(DB_dbms_get_nlsenv(nls), 0);
  EXPECT_STREQ(nls, "NLS_LANG");
  EXPECT_EQ(DB_dbms_is_case_sensitive(nullptr), 0);
}

TEST(OraDbmsListsTest, FunctionNamesAndReservedWordsByPosition) {
  struct Case {
    int (*get)(int32_t*, VYRWCHAR***);
    int32_t count;
    std::vector<std::pair<int, const char*>> at;
  } cases[] = {
      {DB_dbms_get_function_name, 66,
       {{0, "UPPER"}, {18, "NONE"}, {19, "LN"}, {57, "%"}, {58, "_"}, {59, "\""}, {63, "ESCAPE"}, {64, ""},
        {65, "||"}}},
      {DB_dbms_get_reserved_keyword_list, 115,
       {{0, "ACCESS"}, {56, "MAXEXTENT"}, {74, "PLI"}, {75, "PCTREE"}, {114, "WITH"}}},
  };
  for (const Case& c : cases) {
    int32_t count = -1;
    VYRWCHAR** list = nullptr;
    ASSERT_EQ(c.get(&count, &list), 0);
    ASSERT_EQ(count, c.count);
    for (const auto& [i, text] : c.at) EXPECT_EQ(n(list[i]), text) << i;
    free_list(count, list);
    EXPECT_EQ(c.get(&count, nullptr), QO_INVALID_PARAM_VALUE);
  }
}

// OFFSET ... FETCH from 12.1 (code 17) on; older releases refuse with no clause.
TEST(OraDbmsListsTest, PaginationFromTwelveOneOn) {
  struct Case {
    int32_t release;
    int rc, support;
    const char16_t* clause;
  } cases[] = {
      {16, QO_OPERATION_NOT_AVAILABLE, 0, u""},
      {1, QO_OPERATION_NOT_AVAILABLE, 0, u""},
      {17, 0, 6, u"SELECT a FROM t ORDER BY a OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    DB_INSTANCE inst;
    inst.dbms_release = c.release;
    int32_t support = -1;
    EXPECT_EQ(DB_connection_get_pagination_support(&inst, &support), c.rc);
    EXPECT_EQ(support, c.support);
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    out[0] = u'x';
    EXPECT_EQ(DB_connection_get_pagination_clause(&inst, u"SELECT a FROM t ORDER BY a", out, 0), c.rc);
    EXPECT_EQ(std::u16string(out), c.clause);
  }
  // A query too long for the output is refused, not cut.
  DB_INSTANCE inst;
  inst.dbms_release = 17;
  const std::u16string huge(DB_TEXT_OUT_LEN - 10, u'x');
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  EXPECT_EQ(DB_connection_get_pagination_clause(&inst, huge.c_str(), out, 0), QO_INVALID_PARAM_VALUE);
  int32_t bits = -1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0);
}

// No databases, no isolation levels, no pooling; the shape slots go without names.
TEST(OraDbmsListsTest, FixedAnswers) {
  DB_INSTANCE inst;
  VYRWCHAR name[33] = {u'x'};
  DB_database_get_current(&inst, name);
  EXPECT_EQ(name[0], 0);
  int32_t count = -1;
  VYRWCHAR** list = reinterpret_cast<VYRWCHAR**>(&count);
  EXPECT_EQ(DB_database_list(&inst, &count, &list), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(DB_database_use(&inst, u"other"), QO_OPERATION_NOT_AVAILABLE);
  int32_t level = 0;
  EXPECT_EQ(DB_instance_get_current_isolation_level(&inst, &level), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_set_isolation_level(&inst, 1), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_is_isolation_allowed(&inst, 1, &level), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_connection_acquire(&inst), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_connection_release(&inst), QO_FUNCTION_NOT_SUPPORTED);
  int32_t flag = -1, slots = -1;
  VYRWCHAR names[14][33];
  for (auto& n : names) n[0] = u'x';
  EXPECT_EQ(DB_dbms_shape_attr_name(&flag, &slots, names), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(slots, 14);
  for (auto& n : names) EXPECT_EQ(n[0], 0);
}

}  // namespace

namespace {

using OraDbmsTimeTest = vyr::ora::testing::OraInstanceTest;

// The DBMS's clock is asked once; later answers come from the difference kept.
TEST_F(OraDbmsTimeTest, TheClockIsReadOnceAndKeptAsADifference) {
  setenv("TZ", "UTC0", 1);
  tzset();
  inst.clock_offset = 0x7FFFFFFF;
  const int64_t later = int64_t(std::time(nullptr)) + 3600;
  std::tm t{};
  const time_t lt = time_t(later);
  gmtime_r(&lt, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({text});
  int64_t now = 0;
  ASSERT_EQ(DB_dbms_current_time(&inst, &now), 0);
  EXPECT_EQ(now, later);
  EXPECT_NEAR(inst.clock_offset, 3600, 2);
  ASSERT_EQ(DB_dbms_current_time(&inst, &now), 0);
  EXPECT_NEAR(double(now), double(later), 2.0);
  EXPECT_EQ(script.statements(), "SELECT SYSDATE FROM DUAL \n") << "asked once";

  struct Case {
    int oracle, rc;
  } cases[] = {{942, QO_DB_IO_ERROR}, {3113, QO_DB_CONNECTION_LOST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    inst.clock_offset = 0x7FFFFFFF;
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.fail(c.oracle, "ORA- scripted");
    EXPECT_EQ(DB_dbms_current_time(&inst, &now), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.oracle);
    EXPECT_EQ(inst.clock_offset, 0x7FFFFFFF) << "nothing kept";
  }
}

}  // namespace

namespace {

using OraDbmsSupportTest = vyr::ora::testing::OraInstanceTest;

// Releases before 10.1 are refused with their text logged; 10.1 to 11.2 must be 64-bit
// servers (unless ALLOWKWX32BIT); 12.1 and later are 64-bit only and are not asked.
TEST_F(OraDbmsSupportTest, WhichReleasesTheEngineSupports) {
  constexpr const char* kBanner = "SELECT COUNT(*) FROM v$version WHERE banner LIKE '%64bi%'";
  struct Case {
    int32_t release;
    const char* count;  // the banner query's answer; nullptr: not asked
    int fails;          // the query fails with this ORA- code
    bool allow32;
    int rc;
    const char* logged;
  } cases[] = {
      {8, nullptr, 0, false, QO_DBMS_VERSION_UNSUPPORTED, "Oracle version 8.1.7.0.0 not supported."},
      {6, nullptr, 0, false, QO_DBMS_VERSION_UNSUPPORTED, "Oracle version not supported."},
      {12, nullptr, 0, false, QO_DBMS_VERSION_UNSUPPORTED, "Oracle version 9.2.0.0.0 not supported."},
      {16, "1", 0, false, 0, nullptr},
      {16, "0", 0, false, QO_DBMS_VERSION_UNSUPPORTED, nullptr},
      {13, nullptr, 0, true, 0, nullptr},
      {14, "", 942, false, QO_DB_IO_ERROR, nullptr},
      {17, nullptr, 0, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    script.discard();
    if (c.allow32) {
      setenv("ALLOWKWX32BIT", "1", 1);
    } else {
      unsetenv("ALLOWKWX32BIT");
    }
    if (c.count) {
      script.expect(kBanner);
      if (c.fails) {
        script.fail(c.fails, "ORA-00942: table or view does not exist");
      } else {
        script.row({c.count});
      }
    }
    inst.dbms_release = c.release;
    EXPECT_EQ(DB_connection_is_dbms_ver_supported(&inst), c.rc);
    if (c.logged) {
      EXPECT_NE(log_text().find(c.logged), std::string::npos);
    }
    EXPECT_EQ(script.faults(), "");
  }
  unsetenv("ALLOWKWX32BIT");
}

}  // namespace
