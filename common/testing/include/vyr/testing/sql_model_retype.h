// A column of a table a scripted bed's model has made given another declared type (a
// text widened), which SQLite cannot ALTER: the table's definition rewritten in its
// schema's catalogue. Each dialect reads its DBMS's statement and words the refusals.
#pragma once


#include <algorithm>
#include <functional>
#include <regex>
#include <string>

#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_definition.h"

namespace vyr::testing {

// The DBMS's answers to a retype of a table that is not there, or of a column it lacks.
struct RetypeRefusals {
  std::function<vyr::odbc::ScriptedAnswer(const std::string& name)> no_table;
  std::function<vyr::odbc::ScriptedAnswer(const std::string& table, const std::string& column)> no_column;
};

// Columns of a varchar of a width, which SQLite keeps any text in: a check calling the
// dialect's check function vyr_text_truncated on a longer text, which words the DBMS's
// refusal. A retyped column's width is written into its check (model_column_retyped).
inline std::pair<std::string, std::string> text_width_ddl() {
  return {R"(([(,]\s*)(\[?\w+\]?)(\s+varchar\s*\(\s*(\d+)\s*\)))",
          "$1$2$3 CHECK (CASE WHEN length($2) > $4 THEN vyr_text_truncated($2) ELSE 1 END)"};
}

// A column of "schema.table" (a bare name the session's user's) given the declared type
// `type`: the table's definition in its schema's catalogue written with it, the rows
// keeping their values (SQLite stores them by value); a text width check the model wrote
// for the column follows the new width. A missing table or column is refused with the
// DBMS's answer.
inline vyr::odbc::ScriptedAnswer model_column_retyped(SqlModel& m, std::string name, const std::string& column,
                                                      const std::string& type, const RetypeRefusals& refusals) {
  vyr::odbc::ScriptedAnswer a;
  a.known = true;
  name.erase(std::remove(name.begin(), name.end(), '['), name.end());
  name.erase(std::remove(name.begin(), name.end(), ']'), name.end());
  if (name.find('.') == std::string::npos) name = m.user() + "." + name;
  const std::string schema = name.substr(0, name.find('.')), table = name.substr(name.find('.') + 1);
  const std::string definition = model_table_definition(m, schema, table);
  if (definition.empty()) return refusals.no_table(name);
  const std::regex declared("([(,]\\s*[\"\\[]?" + column + "[\"\\]]?\\s+)\\w+(\\s*\\([^)]*\\))?", std::regex::icase);
  std::string changed = std::regex_replace(definition, declared, "$1" + type, std::regex_constants::format_first_only);
  // A text's width check follows the column's new type: none past a varchar's width.
  const std::regex width_check("(length\\([\"\\[]?" + column + "[\"\\]]?\\) > )\\d+", std::regex::icase);
  static const std::regex text_width(R"(^varchar\s*\(\s*(\d+)\s*\)$)", std::regex::icase);
  std::smatch w;
  const std::string width = std::regex_match(type, w, text_width) ? w[1].str() : std::string("2147483647");
  if (std::smatch c; std::regex_search(changed, c, width_check))
    changed = c.prefix().str() + c[1].str() + width + c.suffix().str();
  if (changed == definition && !std::regex_search(definition, declared)) return refusals.no_column(table, column);
  const std::string why = model_redefine_table(m, schema, table, changed);
  if (!why.empty()) {
    a.known = false;
    a.why = "the model could not retype " + name + "." + column + ": " + why;
  }
  return a;
}

}  // namespace vyr::testing
