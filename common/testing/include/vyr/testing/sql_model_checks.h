// A check constraint added to a table a scripted bed's model has made (ALTER TABLE
// owner.table ADD CONSTRAINT n CHECK (...)), which SQLite cannot add to an existing
// table: kept as two triggers of the model refusing a new or changed row that fails the
// condition (a constraint violation, with the DBMS's message), the rows already there
// left as they are; dropped again by the check's name.
#pragma once

#include <cctype>
#include <functional>
#include <regex>
#include <string>
#include <utility>

#include "vyr/testing/sql_model.h"

namespace vyr::testing {

// The condition with each plain name of one of the table's columns read from the new
// row (NEW.column); quoted texts and qualified names stay as they are.
inline std::string new_row_terms(SqlModel& m, const std::string& schema, const std::string& table,
                                 const std::string& condition) {
  const vyr::odbc::ScriptedAnswer columns =
      m.answer("SELECT upper(name) FROM pragma_table_info('" + table + "', '" + schema + "')", {}, false);
  auto is_column = [&](std::string word) {
    for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& row : columns.rows)
      if (row[0] == word) return true;
    return false;
  };
  std::string out;
  for (size_t i = 0; i < condition.size();) {
    const char ch = condition[i];
    if (ch == '\'') {
      const size_t end = condition.find('\'', i + 1);
      const size_t stop = end == std::string::npos ? condition.size() : end + 1;
      out += condition.substr(i, stop - i);
      i = stop;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
      size_t end = i;
      while (end < condition.size() && (std::isalnum(static_cast<unsigned char>(condition[end])) || condition[end] == '_'))
        ++end;
      const std::string word = condition.substr(i, end - i);
      const bool qualified = i > 0 && condition[i - 1] == '.';
      out += (!qualified && is_column(word) ? "NEW." : "") + word;
      i = end;
      continue;
    }
    out += ch;
    ++i;
  }
  return out;
}

// The triggers standing for check `name` of a table in `schema`, dropped: false when the
// table has no such check (the name may be another constraint's).
inline bool drop_table_check(SqlModel& m, const std::string& schema, const std::string& name,
                             vyr::odbc::ScriptedAnswer* done) {
  const vyr::odbc::ScriptedAnswer kept = m.answer("SELECT name FROM " + schema + ".sqlite_master WHERE type = 'trigger' "
                                                  "AND upper(name) LIKE upper('" + name + "_vyr_check_%')",
                                                  {}, false);
  if (!kept.known || kept.fails || kept.rows.empty()) return false;
  for (const auto& row : kept.rows)
    if (vyr::odbc::ScriptedAnswer a = m.answer("DROP TRIGGER " + schema + "." + row[0], {}, false); a.fails) {
      *done = a;
      return true;
    }
  done->known = true;
  return true;
}

// The statement's procedure for the dialect: `refusal` gives the DBMS's message for a row
// check `name` refuses (no quote in it).
inline std::pair<std::string, SqlDialect::Procedure> table_check(std::function<std::string(const std::string&)> refusal) {
  return {R"(^\s*ALTER\s+TABLE\s+\w+\.\w+\s+ADD\s+CONSTRAINT\s+\w+\s+CHECK\s*\([\s\S]*\)\s*$)",
          [refusal](SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>&) {
            static const std::regex added(
                R"(^\s*ALTER\s+TABLE\s+(\w+)\.(\w+)\s+ADD\s+CONSTRAINT\s+(\w+)\s+CHECK\s*\(([\s\S]*)\)\s*$)",
                std::regex::icase);
            std::smatch g;
            std::regex_match(text, g, added);
            const std::string schema = lower_text(g[1].str()), table = g[2].str(), name = g[3].str();
            const std::string when = new_row_terms(m, schema, table, g[4].str());
            for (const char* event : {"INSERT", "UPDATE"}) {
              const vyr::odbc::ScriptedAnswer a =
                  m.answer("CREATE TRIGGER " + schema + "." + name + "_vyr_check_" + event + " BEFORE " + event +
                               " ON " + table + " FOR EACH ROW WHEN NOT (" + when + ") BEGIN SELECT RAISE(ABORT, '" +
                               refusal(name) + "'); END",
                           {}, false);
              if (!a.known || a.fails) return a;
            }
            vyr::odbc::ScriptedAnswer done;
            done.known = true;
            return done;
          }};
}

}  // namespace vyr::testing
