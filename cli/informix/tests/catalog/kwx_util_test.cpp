// The kwx_util functions: their texts and parameter lists, the presence check (all five
// under vyr, then the release), and the creation's order, grants, commit and undo.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_kwx_util.h"
#include "catalog/ifx_routine_texts.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_kwx_util_function_names;
using vyr::informix::db_routine_texts;

constexpr const char* kCount =
    " SELECT COUNT(*)  FROM informix.sysprocedures  WHERE owner = 'vyr'  AND procname IN ('kwx_util_rel_proc', "
    "'version_view_name', 'is_versioned', 'archive_view_name', 'is_archive_enabled')";
constexpr const char* kRelease = "{ call VYRSCRIPT:vyr.kwx_util_rel_proc( ) }";

std::string filled(const std::string& name) {
  std::string text = db_routine_texts().at(name);
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  fill("{routine}", "VYRSCRIPT:vyr." + name);
  fill("{kwx_release}", "2");
  return text;
}

TEST(InformixKwxUtilTexts, EachFunctionTakesTheOwnerAndTableAndLowersThem) {
  struct Expected {
    const char* name;
    const char* params;
    const char* returns;
    std::vector<const char*> tests;  // the flag tests its SELECT or its answer makes
  };
  const Expected expected[] = {
      {"kwx_util_rel_proc", "", "INTEGER", {}},
      {"version_view_name", "i_owner_name VARCHAR(32), i_table_name VARCHAR(128)", "VARCHAR(128) AS view_name",
       {"BITAND(t.object_flags, POW(2,3)) > 0"}},
      {"is_versioned", "i_owner_name VARCHAR(32), i_table_name VARCHAR(128)", "VARCHAR(32) AS is_versioned",
       {"BITAND(l_flags, POW(2,3)) > 0"}},
      {"archive_view_name", "i_owner_name VARCHAR(32), i_table_name VARCHAR(128)", "VARCHAR(128) AS view_name",
       {"BITAND(t.object_flags, POW(2,18)) > 0", "BITAND(t.object_flags, POW(2,3)) = 0"}},
      {"is_archive_enabled", "i_owner_name VARCHAR(32), i_table_name VARCHAR(128)",
       "VARCHAR(32) AS is_archive_enabled", {"BITAND(l_flags, POW(2,18)) > 0"}},
  };
  ASSERT_EQ(db_kwx_util_function_names().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(db_kwx_util_function_names()[i], e.name);
    const std::string text = filled(e.name);
    EXPECT_EQ(text.rfind(std::string("CREATE FUNCTION VYRSCRIPT:vyr.") + e.name + " (" + e.params + ") RETURNING " +
                             e.returns + ";",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 13), "END FUNCTION;");
    EXPECT_EQ(text.find('{'), std::string::npos) << "an unfilled placeholder";
    for (const char* test : e.tests) EXPECT_NE(text.find(test), std::string::npos) << test;
    if (*e.params) {
      // Both names are compared in lower case, against the registry of the fixed schema.
      EXPECT_NE(text.find("LET l_owner = LOWER(i_owner_name); LET l_table = LOWER(i_table_name);"), std::string::npos);
      EXPECT_NE(text.find("FROM vyr.table_registry t WHERE t.owner = l_owner AND t.table_name = l_table"),
                std::string::npos);
      EXPECT_NE(text.find("BEGIN SELECT"), std::string::npos) << "the SELECT in a block of its own";
    }
    if (std::string(e.name).rfind("is_", 0) == 0) {
      // No row leaves the flags NULL: not registered.
      EXPECT_NE(text.find("IF l_flags IS NULL THEN RETURN 'NOT REGISTERED'; END IF;"), std::string::npos);
      EXPECT_NE(text.find("RETURN 'TRUE';"), std::string::npos);
      EXPECT_NE(text.find("RETURN 'FALSE';"), std::string::npos);
    }
  }
  EXPECT_NE(filled("kwx_util_rel_proc").find("LET l_release_num = 2;"), std::string::npos);
}

class InformixKwxUtil : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  void expect(const std::string& sql, int on) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on);
  }
  void expect_count(const char* count) {
    expect(kCount, first_);
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
  // The drops, then each function created and granted up to `stop` (its CREATE fails) or
  // `grant_stop` (its GRANT fails).
  void expect_create(const std::string& stop = "", const std::string& grant_stop = "") {
    for (const char* name : db_kwx_util_function_names()) {
      expect(std::string("DROP FUNCTION VYRSCRIPT:vyr.") + name, first_);
      odbc_.fail("HY000", -674, "Routine can not be resolved.");
    }
    for (const char* name : db_kwx_util_function_names()) {
      expect(filled(name), first_);
      if (name == stop) {
        odbc_.fail("42000", -9700, "Routine cannot be created.");
        return;
      }
      expect(std::string("GRANT EXECUTE ON VYRSCRIPT:vyr.") + name + " TO PUBLIC", first_);
      if (name == grant_stop) {
        odbc_.fail("42000", -273, "No permission.");
        return;
      }
    }
  }
  std::string commits(int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += "commit " + std::to_string(first_) + ";";
    return all;
  }
};

TEST_F(InformixKwxUtil, ThePresenceCheckNeedsAllFiveAndReleaseTwo) {
  // Four of five: the release is not asked.
  expect_count("4");
  EXPECT_EQ(DB_kwx_util_functions_exists(inst_), 1);
  EXPECT_EQ(odbc_.statements().find(kRelease), std::string::npos);
  struct Case {
    const char* release;  // null: the call fails
    int answer;
  };
  for (const Case& c : {Case{"1", 1}, Case{"2", 0}, Case{"3", 0}, Case{nullptr, 1}}) {
    SCOPED_TRACE(c.release ? c.release : "failing call");
    expect_count("5");
    expect(kRelease, first_ + 1);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    if (c.release) odbc_.row({c.release});
    else odbc_.fail("HY000", -674, "Routine (kwx_util_rel_proc) can not be resolved.");
    EXPECT_EQ(DB_kwx_util_functions_exists(inst_), c.answer);
  }
  EXPECT_NE(log_text().find("Error retrieving KWX UTIL release level: -51"), std::string::npos);
  // The count's own failure is the answer.
  expect(kCount, first_);
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_LT(DB_kwx_util_functions_exists(inst_), 0);
}

TEST_F(InformixKwxUtil, ARunMakesAllFiveAndCommitsOnceAfterTheGrants) {
  expect_create();
  ASSERT_EQ(DB_kwx_util_functions_create(inst_), 0);
  // The update's start commits what the primary held, each grant commits, and the run
  // at its end.
  EXPECT_EQ(odbc_.transactions(), commits(7));
}

TEST_F(InformixKwxUtil, AFailedRunDropsWhatItMadeAndKeepsTheFailure) {
  struct Case {
    const char* stop;
    const char* grant_stop;
    size_t made;
    int rc;
  };
  for (const Case& c : {Case{"is_versioned", "", 2, QO_NO_PERMISSIONS}, Case{"", "archive_view_name", 3, QO_DB_IO_ERROR},
                        Case{"kwx_util_rel_proc", "", 0, QO_NO_PERMISSIONS}}) {
    SCOPED_TRACE(*c.stop ? c.stop : c.grant_stop);
    odbc_.reset();
    expect_create(c.stop, c.grant_stop);
    for (size_t i = 0; i < c.made; ++i)
      expect(std::string("DROP FUNCTION VYRSCRIPT:vyr.") + db_kwx_util_function_names()[i], first_);
    EXPECT_EQ(DB_kwx_util_functions_create(inst_), c.rc);
    EXPECT_EQ(inst_->common.xerr.dbms_code, *c.stop ? -9700 : -273);
    // The update's start, the grants so far and each drop committed; no commit of the run.
    EXPECT_EQ(odbc_.transactions(), commits(1 + int(c.made + c.made)));
  }
}

}  // namespace

// The server's upgrade question takes the presence check's answer into its flag; a
// failing check is the answer and the flag stays as it was.
TEST_F(InformixKwxUtil, TheUpgradeQuestionTakesThePresenceChecksAnswer) {
  int32_t flag = 7;
  expect_count("3");
  ASSERT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 1);
  expect_count("5");
  expect(kRelease, first_ + 1);
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"2"});
  ASSERT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 0);
  flag = 7;
  expect(kCount, first_);
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_LT(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, nullptr), QO_INVALID_POINTER);
}
