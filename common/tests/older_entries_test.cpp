// What the DBMS back-ends answer alike for older clients' entries: the condition appended
// to an SQL text, and the obsolete writers.
#include <vyr/common/older_entries.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "vyr/core/errlog.h"

#include "vyr/errors.h"

namespace {

std::string utf8(const std::u16string& t) { return std::string(t.begin(), t.end()); }

TEST(OlderEntries, ConditionAppendedToTheText) {
  struct {
    const char16_t* condition;
    const char16_t* sql;
  } cases[] = {
      {nullptr, u"SELECT a FROM t WHERE b = 1"},
      {u"  \t ", u"SELECT a FROM t WHERE b = 1"},
      {u"c = 2", u"SELECT a FROM t WHERE b = 1 and c = 2"},
      {u"   c = 2", u"SELECT a FROM t WHERE b = 1 and c = 2"},
      {u"where c = 2", u"SELECT a FROM t WHERE b = 1 and c = 2"},
      {u"  WHERE c = 2", u"SELECT a FROM t WHERE b = 1 and c = 2"},
      // Only the word with its blank is replaced: a column that starts with it stays.
      {u"wherever = 2", u"SELECT a FROM t WHERE b = 1 and wherever = 2"},
      {u"ORDER BY a", u"SELECT a FROM t WHERE b = 1 ORDER BY a"},
      {u"group by a", u"SELECT a FROM t WHERE b = 1 group by a"},
      {u"Union SELECT a FROM u", u"SELECT a FROM t WHERE b = 1 Union SELECT a FROM u"},
  };
  for (const auto& c : cases) {
    VYRWCHAR sql[128] = u"SELECT a FROM t WHERE b = 1";
    vyr::common::db_sql_append_constraint(sql, c.condition);
    EXPECT_EQ(utf8(sql), utf8(c.sql)) << (c.condition ? utf8(c.condition) : "(null)");
  }
  vyr::common::db_sql_append_constraint(nullptr, u"c = 2");  // no text: nothing to do
}

TEST(OlderEntries, ObsoleteWritersSaySoInTheLogAndAnswerFailure) {
  const std::string path = ::testing::TempDir() + "older_entries.log";
  std::remove(path.c_str());
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  EXPECT_EQ(vyr::common::db_obsolete_entry(log, "DB_versions_def_rename"), QO_FAILURE);
  MUB_errlog_close(log);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Obsolete function DB_versions_def_rename() called!"), std::string::npos) << text;
  std::remove(path.c_str());
}

}  // namespace
