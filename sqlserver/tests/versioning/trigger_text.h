// What the trigger tests share: a trigger text as the grammar check reads it, and the
// catalogue query of the column-type reader the triggers call.
#pragma once

#include <sql.h>

#include <cctype>
#include <string>

#include "vyr/odbc/scripted.h"

namespace msstest {

// A trigger as the grammar check reads it, one line: its statements, which the text
// separates by line ends only, get the ";" of a procedure body. A line continues the
// statement above when it starts with a clause word or "(", follows "FOR", "UNION ALL"
// or a trailing comma, or is the SET of an UPDATE or the SELECT or VALUES of an INSERT.
// Comments go.
inline std::string statements_of(const std::string& text) {
  static const char* const starts[] = {"IF ",    "WHILE ",  "BEGIN", "END",   "ELSE",   "DECLARE ", "SELECT ",
                                       "INSERT ", "DELETE ", "UPDATE ", "SET ", "EXECUTE ", "OPEN ",   "FETCH ",
                                       "CLOSE ", "DEALLOCATE ", "RAISERROR ", "RETURN", "CREATE ", "DROP "};
  std::string out, previous;
  bool in_insert = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (size_t c = line.find("--"); c != std::string::npos) line.erase(c);
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string body = line.substr(first);
    bool starts_statement = false;
    std::string upper = body;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* k : starts) starts_statement = starts_statement || upper.rfind(k, 0) == 0;
    auto ends_with = [&](const char* w) {
      const size_t last = previous.find_last_not_of(' ');
      const std::string p = last == std::string::npos ? "" : previous.substr(0, last + 1);
      const std::string word = w;
      return p.size() >= word.size() && p.compare(p.size() - word.size(), word.size(), word) == 0;
    };
    if (ends_with(" FOR") || ends_with("UNION ALL") || ends_with(",")) starts_statement = false;
    // The SET of an UPDATE, the SELECT or VALUES of an INSERT, on a line of its own.
    if (previous.rfind("UPDATE ", 0) == 0 && upper.rfind("SET ", 0) == 0) starts_statement = false;
    if (in_insert && (upper.rfind("SELECT ", 0) == 0 || upper.rfind("VALUES ", 0) == 0)) starts_statement = false;
    if (starts_statement) in_insert = upper.rfind("INSERT ", 0) == 0;
    if (upper.rfind("SELECT ", 0) == 0 || upper.rfind("VALUES ", 0) == 0) in_insert = false;
    if (!out.empty()) out += starts_statement && !ends_with("AS") ? "; " : " ";
    out += body;
    previous = body;
  }
  return out + "\n";
}

// The catalogue query of the column-type reader (server level above 2) and its columns.
inline void script_column_types_query(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "SELECT c.name,t.name,c.length,c.prec,c.scale       FROM syscolumns c INNER JOIN systypes t ON t.xusertype = "
      "c.xusertype       INNER JOIN sysobjects o ON o.id = c.id WHERE o.name = ? and       schema_name(o.uid) = ? "
      "ORDER BY c.colid");
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("type", SQL_WVARCHAR, 128, 0, false);
  odbc.column("length", SQL_SMALLINT, 5, 0, false);
  odbc.column("prec", SQL_SMALLINT, 5, 0, true);
  odbc.column("scale", SQL_INTEGER, 10, 0, true);
}

}  // namespace msstest
