// The qualifiers of versioned tables in a caller's text made their aliases: which forms
// a table gets, which shared short forms are dropped, and how the DBMS's folding and
// name characters decide a match while the rest of the text stays as written.
#include <vyr/common/sql_alias_rewrite.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyr::common::SqlAliasedTable;
using vyr::common::SqlAliasPrefix;
using vyr::common::SqlNameRule;

std::string alias_text(const std::u16string& t) { return std::string(t.begin(), t.end()); }

std::u16string alias_upper(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}
bool alias_word_char(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }

TEST(SqlAliasRewrite, FormsPerTableInTheirOrder) {
  const SqlNameRule rule{alias_upper, alias_word_char};
  const std::vector<SqlAliasedTable> tables = {
      {u"gisdb", u"editor1", u"roads", u"V__3", true},   // the current database: all three forms
      {u"other", u"editor1", u"rivers", u"V__4", false},  // another database: the full form only
      {u"", u"gis", u"parcels", u"V__5", false},
      {u"", u"editor1", u"parcels", u"V__6", false},     // shares "PARCELS." with V__5
      {u"", u"editor1", u"owners", u"", false},          // no alias: not read through a version
  };
  std::vector<std::string> got;
  for (const SqlAliasPrefix& p : vyr::common::db_sql_alias_prefixes(tables, rule))
    got.push_back(std::to_string(p.kind) + " " + alias_text(p.prefix) + "=" + alias_text(p.alias));
  EXPECT_EQ(got, (std::vector<std::string>{"1 GISDB.EDITOR1.ROADS.=V__3", "1 OTHER.EDITOR1.RIVERS.=V__4",
                                           "1 GIS.PARCELS.=V__5", "1 EDITOR1.PARCELS.=V__6", "2 EDITOR1.ROADS.=V__3",
                                           "3 ROADS.=V__3"}));
}

// A DBMS whose database stands before its owner with its own separator: the full form
// is that DBMS's, and goes whole before the shorter ones could leave the database behind.
TEST(SqlAliasRewrite, TheDatabaseSeparatorIsTheDbmss) {
  SqlNameRule rule{alias_upper, alias_word_char};
  rule.database_separator = u':';
  const std::vector<SqlAliasPrefix> prefixes =
      vyr::common::db_sql_alias_prefixes({{u"gisdb", u"editor1", u"roads", u"V__3", true}}, rule);
  ASSERT_FALSE(prefixes.empty());
  EXPECT_EQ(alias_text(prefixes[0].prefix), "GISDB:EDITOR1.ROADS.");
  std::u16string text = u"gisdb:editor1.roads.id = editor1.roads.id and roads.x = gisdb.editor1.roads.y";
  vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, text);
  EXPECT_EQ(alias_text(text), "V__3.id = V__3.id and V__3.x = gisdb.editor1.roads.y");
}

TEST(SqlAliasRewrite, SplicedIntoTheTextAsWritten) {
  const SqlNameRule rule{alias_upper, alias_word_char};
  const std::vector<SqlAliasPrefix> prefixes =
      vyr::common::db_sql_alias_prefixes({{u"", u"editor1", u"roads", u"V__3", false}}, rule);
  struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"Roads.name = 'Main St' AND editor1.ROADS.id = roads.id", "V__3.name = 'Main St' AND V__3.id = V__3.id"},
      {u"name = 'it''s roads.x' and roads.x = 1", "name = 'it''s roads.x' and V__3.x = 1"},
      {u"side_roads.x = 1 and a.roads.x = 2", "side_roads.x = 1 and a.roads.x = 2"},
      {u"name = 'open roads.x", "name = 'open roads.x"},  // an open literal runs to the end
      {u"roads.x", "V__3.x"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, text);
    EXPECT_EQ(alias_text(text), c.out) << alias_text(c.in);
  }
  // Where the DBMS quotes names in double quotes, what stands inside one is no
  // qualifier; elsewhere a double quote is an ordinary character.
  SqlNameRule quoting = rule;
  quoting.skip_quoted_names = true;
  struct {
    const SqlNameRule* rule;
    std::u16string in;
    std::string out;
  } quoted[] = {
      {&quoting, u"\"the roads.x\" = roads.x", "\"the roads.x\" = V__3.x"},
      {&quoting, u"\"open roads.x", "\"open roads.x"},  // an open name runs to the end
      {&rule, u"\"the roads.x\" = roads.x", "\"the V__3.x\" = V__3.x"},
  };
  for (const auto& c : quoted) {
    std::u16string text = c.in;
    vyr::common::db_sql_apply_alias_prefixes(prefixes, *c.rule, text);
    EXPECT_EQ(alias_text(text), c.out) << alias_text(c.in);
  }
  // A folding that would move positions leaves the text alone rather than splice it wrongly.
  const SqlNameRule growing{[](const std::u16string& s) { return s + u" "; }, alias_word_char};
  std::u16string text = u"roads.x = 1";
  vyr::common::db_sql_apply_alias_prefixes(prefixes, growing, text);
  EXPECT_EQ(alias_text(text), "roads.x = 1");
}

}  // namespace
