// Names split into owner, table and column under Oracle's identifier rule: unquoted parts
// fold to upper case, quoted parts keep theirs, and a part too long for its field is
// refused, never cut.
#include <gtest/gtest.h>

#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "connection/ora_instance.h"
#include "session/ora_proxy.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace ora_name_parse_test {

using vyr::ora::db_escape_quotes;
using vyr::ora::db_name_needs_quotes;

std::string n(const std::u16string& s) { return vyr::core::utf16_to_utf8(s); }
std::u16string rep(char16_t c, size_t count) { return std::u16string(count, c); }

// An instance whose connected user is SCOTT: the user is known, so no query runs.
struct Scott {
  Scott() { inst.current_user = u"SCOTT"; }
  DB_INSTANCE inst;
};

TEST(OraNameParseTest, TableNames) {
  struct Case {
    std::u16string name;
    int rc;
    std::u16string owner, table;
  } cases[] = {
      {u"roads", 0, u"SCOTT", u"ROADS"},
      {u"editor.roads", 0, u"EDITOR", u"ROADS"},
      // The last dot outside quotes splits; the owner keeps the rest.
      {u"a.b.c", 0, u"A.B", u"C"},
      {u"\"Mixed\".roads", 0, u"\"Mixed\"", u"ROADS"},
      // A quoted table keeps its case, and a dot inside quotes does not split.
      {u"scott.\"Roads\"", 0, u"SCOTT", u"\"Roads\""},
      {u"\"a.b\".\"c.d\"", 0, u"\"a.b\"", u"\"c.d\""},
      {u"\"My\"\"Table\"", 0, u"SCOTT", u"\"My\"\"Table\""},
      // Folding is Unicode's, not ASCII's.
      {u"stra\u00dfe", 0, u"SCOTT", u"STRASSE"},
      {rep(u'o', 31) + u".t", 0, rep(u'O', 31), u"T"},
      {rep(u'o', 32) + u".t", QO_NAME_TOO_LONG, u"", u""},
      {u"o." + rep(u't', 159), 0, u"O", rep(u'T', 159)},
      {u"o." + rep(u't', 160), QO_NAME_TOO_LONG, u"", u""},
      // Quotes count in the field.
      {u"\"" + rep(u'o', 30) + u"\".t", QO_NAME_TOO_LONG, u"", u""},
      {u"scott.\"Ro\"ads\"", QO_INVALID_NAME, u"", u""},
      {u"scott.\"Roads", QO_INVALID_NAME, u"", u""},
  };
  Scott s;
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.name));
    VYRWCHAR database[8] = {u'x'}, owner[32] = {u'x'}, table[160] = {u'x'};
    EXPECT_EQ(DB_table_parse_name(&s.inst, c.name.c_str(), database, owner, table), c.rc);
    EXPECT_EQ(n(owner), n(c.owner));
    EXPECT_EQ(n(table), n(c.table));
    EXPECT_EQ(database[0], 0);
  }
  VYRWCHAR owner[32], table[160];
  EXPECT_EQ(DB_table_parse_name(&s.inst, nullptr, nullptr, owner, table), QO_INVALID_POINTER);
}

// A part that is no identifier never reaches a statement: callers paste the parts as
// they come, so an owner such as "ED; DROP USER X" must fail the parse itself.
class OraTableNameRuleTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"EDITOR";
  }
};

TEST_F(OraTableNameRuleTest, PartsThatAreNoIdentifiersAreRefused) {
  struct Case {
    std::u16string name;
    int rc;
    std::u16string owner, table;
  } cases[] = {
      {u"ED; DROP USER X.ROADS", QO_INVALID_NAME, u"", u""},
      {u"ED.ROADS; DROP USER X", QO_INVALID_NAME, u"", u""},
      {u"ed.roads--", QO_INVALID_NAME, u"", u""},
      {u"ed.roads /* x */", QO_INVALID_NAME, u"", u""},
      {u"ed.(select 1 from dual)", QO_INVALID_NAME, u"", u""},
      {u"ed x.roads", QO_INVALID_NAME, u"", u""},
      {u"ed.road's", QO_INVALID_NAME, u"", u""},
      {u"1ed.roads", QO_INVALID_NAME, u"", u""},
      {u"_ed.roads", QO_INVALID_NAME, u"", u""},
      {u"ed.ro\tads", QO_INVALID_NAME, u"", u""},
      {u"ed\"x\".roads", QO_INVALID_NAME, u"", u""},
      {u"\"\".roads", QO_INVALID_NAME, u"", u""},
      // Each name of a dotted owner follows the rule too.
      {u"a;b.c.roads", QO_INVALID_NAME, u"", u""},
      {u"a.\"b\"x.roads", QO_INVALID_NAME, u"", u""},
      // Quoted names may hold anything but lone quotes.
      {u"\"ED; DROP USER X\".roads", 0, u"\"ED; DROP USER X\"", u"ROADS"},
      {u"ed.\"Road's \"\"1\"\"\"", 0, u"ED", u"\"Road's \"\"1\"\"\""},
      {u"ed.road$1#", 0, u"ED", u"ROAD$1#"},
      {u"\u00e9d.stra\u00dfe", 0, u"\u00c9D", u"STRASSE"},
      {u"roads", 0, u"EDITOR", u"ROADS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.name));
    VYRWCHAR database[8] = {u'x'}, owner[32] = {u'x'}, table[160] = {u'x'};
    EXPECT_EQ(DB_table_parse_name(&inst, c.name.c_str(), database, owner, table), c.rc);
    EXPECT_EQ(n(owner), n(c.owner));
    EXPECT_EQ(n(table), n(c.table));
  }
  // The split alone keeps a name that is a value, not an identifier.
  vyr::ora::OraTableName parts;
  EXPECT_EQ(vyr::ora::db_split_table_name(u"ed.sel,x", u"EDITOR", &parts), 0);
  EXPECT_EQ(n(parts.owner + u"." + parts.table), "ED.SEL,X");
  EXPECT_EQ(vyr::ora::db_parse_table_name(u"ed.sel,x", u"EDITOR", &parts), QO_INVALID_NAME);
  // A caller that pastes the owner into its privilege lookup stops before any statement.
  int32_t bits = -1;
  EXPECT_EQ(vyr::ora::db_get_access_info_table(&inst, nullptr, u"ED; DROP USER X.ROADS", &bits), QO_INVALID_NAME);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST(OraNameParseTest, ColumnNames) {
  struct Case {
    std::u16string name;
    bool user;  // DB_column_parse_name, else the form without a default owner
    int rc;
    std::u16string owner, table, column;
  } cases[] = {
      {u"len", true, 0, u"", u"", u"LEN"},
      {u"roads.len", true, 0, u"SCOTT", u"ROADS", u"LEN"},
      {u"roads.len", false, 0, u"", u"ROADS", u"LEN"},
      {u"editor.roads.len", false, 0, u"EDITOR", u"ROADS", u"LEN"},
      {u"a.b.c.d", true, 0, u"A.B", u"C", u"D"},
      {u"roads.\"Len\"", true, 0, u"SCOTT", u"ROADS", u"\"Len\""},
      {u"\"x.y\".\"Len\"", true, 0, u"SCOTT", u"\"x.y\"", u"\"Len\""},
      {rep(u'c', 31), true, 0, u"", u"", rep(u'C', 31)},
      {u"roads." + rep(u'c', 40), true, QO_NAME_TOO_LONG, u"", u"", u""},
      {rep(u'o', 40) + u".roads.len", true, QO_NAME_TOO_LONG, u"", u"", u""},
      {u"o." + rep(u't', 160) + u".len", true, QO_NAME_TOO_LONG, u"", u"", u""},
      // A long name is parsed whole, not from a cut copy.
      {rep(u'o', 20) + u"." + rep(u't', 150) + u"." + rep(u'c', 30), true, 0, rep(u'O', 20), rep(u'T', 150),
       rep(u'C', 30)},
  };
  Scott s;
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.name) + (c.user ? " with user" : " no user"));
    VYRWCHAR database[8] = {u'x'}, owner[32] = {u'x'}, table[161] = {u'x'}, column[161] = {u'x'};
    auto parse = c.user ? DB_column_parse_name : DB_column_parse_name_no_user;
    EXPECT_EQ(parse(&s.inst, c.name.c_str(), database, owner, table, column), c.rc);
    EXPECT_EQ(n(owner), n(c.owner));
    EXPECT_EQ(n(table), n(c.table));
    EXPECT_EQ(n(column), n(c.column));
    EXPECT_EQ(database[0], 0);
  }
}

TEST(OraNameParseTest, AggregatesAndComparisons) {
  struct Case {
    std::u16string name;
    std::u16string function, owner, table, column;
  } cases[] = {
      {u"SUM(SCOTT.ROADS.LEN)", u"SUM", u"SCOTT", u"ROADS", u"LEN"},
      {u"max(roads.len)", u"MAX", u"EDITOR", u"ROADS", u"LEN"},
      // Over a bare column no aggregate is recognised.
      {u"MAX(LEN)", u"", u"", u"", u"MAX(LEN)"},
      // A closing parenthesis without an opening one stays with the column.
      {u"ROADS.LEN)", u"", u"EDITOR", u"ROADS", u"LEN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.name));
    vyr::ora::OraColumnName parts;
    std::u16string function = u"x";
    ASSERT_EQ(vyr::ora::db_parse_column_with_aggregate(c.name, u"EDITOR", &parts, &function), 0);
    EXPECT_EQ(n(function), n(c.function));
    EXPECT_EQ(n(parts.owner), n(c.owner));
    EXPECT_EQ(n(parts.table), n(c.table));
    EXPECT_EQ(n(parts.column), n(c.column));
  }

  Scott s;
  EXPECT_TRUE(vyr::ora::db_equal_table_names(&s.inst, u"roads", u"scott", u"Roads"));
  EXPECT_TRUE(vyr::ora::db_equal_table_names(&s.inst, u"editor.roads", u"EDITOR", u"ROADS"));
  EXPECT_FALSE(vyr::ora::db_equal_table_names(&s.inst, u"roads", u"EDITOR", u"ROADS"));
  struct Column {
    std::u16string name, owner, table, column;
    bool equal;
  } columns[] = {
      // A bare column matches that column of any table.
      {u"len", u"ANY", u"TABLE1", u"LEN", true},
      {u"len", u"ANY", u"TABLE1", u"WIDTH", false},
      {u"roads.len", u"SCOTT", u"ROADS", u"LEN", true},
      {u"roads.len", u"SCOTT", u"RIVERS", u"LEN", false},
      // A bare owner compares exactly, a quoted one without case.
      {u"roads.len", u"scott", u"ROADS", u"LEN", false},
      {u"\"Ed\".roads.len", u"\"ED\"", u"ROADS", u"LEN", true},
      // A quoted name is the bare one it spells, in its own case.
      {u"\"LEN\"", u"ANY", u"TABLE1", u"LEN", true},
      {u"\"ROADS\".\"LEN\"", u"SCOTT", u"ROADS", u"LEN", true},
      {u"\"len\"", u"ANY", u"TABLE1", u"LEN", false},
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(n(c.name) + " / " + n(c.owner) + "." + n(c.table) + "." + n(c.column));
    EXPECT_EQ(vyr::ora::db_equal_column_names(c.name, u"SCOTT", c.owner, c.table, c.column), c.equal);
  }
}

TEST(OraNameParseTest, VersionNames) {
  struct Case {
    std::u16string name;
    int rc;
    std::u16string owner, version;
  } cases[] = {
      {u"editor.Working", 0, u"EDITOR", u"Working"},
      {u"Working", 0, u"SCOTT", u"Working"},
      {u"\"Ed\".Working", 0, u"\"Ed\"", u"Working"},
      {u"editor.", QO_INVALID_VERSION_NAME, u"", u""},
      {u"editor." + rep(u'v', 64), 0, u"EDITOR", rep(u'v', 64)},
      {u"editor." + rep(u'v', 65), QO_INVALID_VERSION_NAME, u"", u""},
      {rep(u'o', 32) + u".v", QO_INVALID_VERSION_NAME, u"", u""},
  };
  Scott s;
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.name));
    VYRWCHAR owner[32] = {u'x'}, version[65] = {u'x'};
    EXPECT_EQ(DB_version_parse_name(&s.inst, c.name.c_str(), owner, version), c.rc);
    EXPECT_EQ(n(owner), n(c.owner));
    EXPECT_EQ(n(version), n(c.version));
  }
}

TEST(OraNameParseTest, QuotingAndLiterals) {
  struct Quotes {
    std::u16string name;
    bool needed;
  } quotes[] = {
      {u"ROADS", false}, {u"Roads", true},  {u"1ROADS", true}, {u"#TEMP", true}, {u"ROAD$1", false},
      {u"ROAD-1", true}, {u"", false},      {u"_X", true},     {u"$X", true},    {u"A B", true},
      {u"A~B", true},    {u"A\"B", true},   {u"ROAD#1", false}, {u"\u00c9T\u00c9", false},
      // Lower case outside ASCII would fold unquoted too.
      {u"\u00e9T\u00c9", true},
  };
  for (const Quotes& q : quotes) {
    SCOPED_TRACE(n(q.name));
    EXPECT_EQ(db_name_needs_quotes(q.name), q.needed);
  }
  EXPECT_EQ(vyr::ora::db_quote_identifier(u"My\"T"), u"\"My\"\"T\"");
  EXPECT_EQ(vyr::ora::db_strip_identifier_quotes(u"\"Roads\""), u"Roads");
  EXPECT_EQ(vyr::ora::db_strip_identifier_quotes(u"Roads"), u"Roads");
  EXPECT_EQ(vyr::ora::db_strip_identifier_quotes(u""), u"");

  EXPECT_EQ(db_escape_quotes(u"O'Neil"), u"O''Neil");
  EXPECT_EQ(db_escape_quotes(u"''"), u"''''");
  // A text past 255 characters is escaped whole.
  const std::u16string long_text = rep(u'a', 300) + u"'" + rep(u'b', 10) + u"'";
  EXPECT_EQ(db_escape_quotes(long_text), rep(u'a', 300) + u"''" + rep(u'b', 10) + u"''");
}

}  // namespace ora_name_parse_test
