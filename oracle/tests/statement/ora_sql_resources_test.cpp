// The installed objects' resource files as text: each file one object of its own name,
// balanced and ended as the installer sends it, its owner filled in, and the whole set
// through the independent grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "../ora_grammar_check.h"
#include "statement/ora_sql_resources.h"
#include "vyr/core/wstring.h"

namespace vyr::ora {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text with every quoted literal emptied: what the balance checks read.
std::string outside_quotes(const std::string& text, bool* closed) {
  std::string out;
  bool in = false;
  for (char c : text) {
    if (c == '\'') in = !in;
    if (!in || c == '\'') out += c;
  }
  *closed = !in;
  return out;
}

size_t words(const std::string& text, const char* pattern) {
  const std::regex re(pattern, std::regex::icase);
  return size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// What is wrong with a resource (one line, as read) of the given file name; empty when
// nothing is. One object: one CREATE OR REPLACE, naming the file (a body's file is the
// name with _body). PL/SQL units end with ';' and close every block they open; the
// plain DDL ends without one (the client sends the text as it stands).
std::string resource_fault(const std::string& file, const std::string& text) {
  static const std::regex head(
      "^CREATE OR REPLACE (OPERATOR|INDEXTYPE|TYPE BODY|TYPE|FUNCTION|PROCEDURE|PACKAGE BODY|PACKAGE|TRIGGER|VIEW) "
      "(\\{owner\\}\\.)?([A-Za-z_][A-Za-z0-9_$#]*)[ (]",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_search(text, m, head)) return "no CREATE OR REPLACE of a known kind at its start";
  const std::string kind = upper(m[1]);
  const bool body = kind == "TYPE BODY" || kind == "PACKAGE BODY";
  if (upper(m[3].str() + (body ? "_body" : "")) != upper(file)) return "creates " + m[3].str() + (body ? " (its body)" : "") + ", not " + file;
  if (words(text, "\\bCREATE\\s+OR\\s+REPLACE\\b") != 1) return "more than one object";
  bool closed = false;
  const std::string bare = outside_quotes(text, &closed);
  if (!closed) return "a literal left open";
  long depth = 0;
  for (char c : bare) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth < 0) return "a ')' closes nothing";
  }
  if (depth != 0) return "a '(' left open";
  const bool plsql = kind != "OPERATOR" && kind != "INDEXTYPE" && kind != "TYPE" && kind != "VIEW";
  const bool ends_in_semicolon = !text.empty() && text.back() == ';';
  if (plsql != ends_in_semicolon) return plsql ? "a PL/SQL unit not ended with ';'" : "plain DDL ended with ';'";
  const size_t ifs = words(bare, "\\bIF\\b") - words(bare, "\\bEND\\s+IF\\b");
  if (ifs != words(bare, "\\bEND\\s+IF\\b")) return "an IF without its END IF";
  const size_t opened = words(bare, "\\bBEGIN\\b") + words(bare, "\\bCASE\\b") - words(bare, "\\bEND\\s+CASE\\b") +
                        (body ? 1 : 0);
  const size_t ends = words(bare, "\\bEND\\b(?!\\s+(IF|LOOP|CASE)\\b)");
  if (opened != ends) return "blocks opened " + std::to_string(opened) + ", ended " + std::to_string(ends);
  return "";
}

// The check itself: each fault it exists to catch, on a small text that has only that one.
TEST(OraSqlResourceCheck, ReportsEachFaultOfAText) {
  struct Case {
    const char* file;
    const char* text;
    const char* fault;  // "" for a sound text
  };
  const Case cases[] = {
      {"ST_Foo", "CREATE OR REPLACE OPERATOR ST_Foo BINDING({owner}.ST_GEOMETRY) RETURN NUMBER USING f", ""},
      {"t_body", "CREATE OR REPLACE TYPE BODY t IS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; END;", ""},
      {"p", "CREATE OR REPLACE PROCEDURE p IS BEGIN IF 1 = 1 THEN NULL; END IF; x := CASE WHEN a THEN 1 END; END;", ""},
      {"int_tab", "create or replace type int_tab as table of integer", ""},
      {"ST_Foo", "CREATE OPERATOR ST_Foo BINDING(NUMBER) RETURN NUMBER USING f", "no CREATE OR REPLACE"},
      {"ST_Bar", "CREATE OR REPLACE OPERATOR ST_Foo BINDING(NUMBER) RETURN NUMBER USING f", "creates ST_Foo, not ST_Bar"},
      {"t", "CREATE OR REPLACE TYPE BODY t IS BEGIN NULL; END; END;", "creates t (its body), not t"},
      {"f", "CREATE OR REPLACE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; CREATE OR REPLACE FUNCTION g RETURN NUMBER IS BEGIN RETURN 2; END;",
       "more than one object"},
      {"f", "CREATE OR REPLACE FUNCTION f RETURN VARCHAR2 IS BEGIN RETURN 'a; END;", "a literal left open"},
      {"ST_Foo", "CREATE OR REPLACE OPERATOR ST_Foo BINDING(NUMBER RETURN NUMBER USING f", "a '(' left open"},
      {"ST_Foo", "CREATE OR REPLACE OPERATOR ST_Foo BINDING(NUMBER)) RETURN NUMBER USING f", "a ')' closes nothing"},
      {"f", "CREATE OR REPLACE FUNCTION f RETURN VARCHAR2 IS BEGIN RETURN ')'; END;", ""},
      {"f", "CREATE OR REPLACE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END", "not ended with ';'"},
      {"ST_Foo", "CREATE OR REPLACE OPERATOR ST_Foo BINDING(NUMBER) RETURN NUMBER USING f;", "plain DDL ended with ';'"},
      {"p", "CREATE OR REPLACE PROCEDURE p IS BEGIN IF 1 = 1 THEN NULL; END;", "an IF without its END IF"},
      {"t_body", "CREATE OR REPLACE TYPE BODY t IS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;",
       "blocks opened 2, ended 1"},
  };
  for (const Case& c : cases) {
    const std::string fault = resource_fault(c.file, c.text);
    if (*c.fault == 0)
      EXPECT_EQ(fault, "") << c.text;
    else
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " -> '" << fault << "'";
  }
}

// Every resource file: one sound object, its owner filled in, the whole set accepted by
// the grammar.
TEST(OraSqlResources, EveryFileIsOneSoundObjectTheGrammarAccepts) {
  const std::vector<std::string> names = db_sql_resource_names();
  ASSERT_GE(names.size(), 79u);
  DB_INSTANCE inst;
  inst.admin_schema = u"VYR";
  std::string all;
  for (const std::string& name : names) {
    const std::string* text = db_sql_resource(name.c_str());
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(resource_fault(name, *text), "") << name << ": " << *text;
    // A file with a key beyond the owner is filled by its caller.
    const std::string filled =
        vyr::core::narrow(name == "VYR_FLAG_DELTA_RI_ENABLED"
                              ? db_sql_object_text(&inst, name.c_str(), {{u"flag", u"C_true"}})
                              : db_sql_object_text(&inst, name.c_str()));
    EXPECT_FALSE(std::regex_search(filled, std::regex("\\{[a-z_]+\\}"))) << name << " keeps a placeholder";
    EXPECT_EQ(filled.find('\n'), std::string::npos) << name;
    EXPECT_EQ(filled.find("{owner}"), std::string::npos) << name;
    all += filled + "\n";
  }
  EXPECT_EQ(db_sql_resource("no_such_object"), nullptr);
  EXPECT_EQ(db_sql_object_text(&inst, "no_such_object"), u"");
  std::string why;
  EXPECT_TRUE(testing::oracle_grammar_accepts(all, &why)) << why;
  // and a broken binding list is caught, so the check above is not vacuous
  EXPECT_FALSE(testing::oracle_grammar_accepts(
      "CREATE OR REPLACE OPERATOR ST_Broken BINDING(VYR.ST_GEOMETRY RETURN NUMBER USING f\n", &why));
}

}  // namespace
}  // namespace vyr::ora
