// The back-end runs the DDL of its sequences in autonomous blocks, so that the caller's
// open transaction is neither committed nor lost: the scripts name that form, and the
// beds' models and the grammar check read the DDL inside it.
#pragma once

#include <string>

namespace vyr::ora::testing {

// The block that runs `ddl` on its own: its text a literal, quotes doubled.
inline std::string autonomous_ddl(const std::string& ddl) {
  std::string literal;
  for (char c : ddl) {
    literal += c;
    if (c == '\'') literal += c;
  }
  return "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE IMMEDIATE '" + literal + "'; END;";
}

// The DDL an autonomous block of that form runs; any other text as it is.
inline std::string ddl_of_autonomous(const std::string& sql) {
  static const std::string head = "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE IMMEDIATE '";
  static const std::string tail = "'; END;";
  if (sql.size() < head.size() + tail.size() || sql.compare(0, head.size(), head) != 0 ||
      sql.compare(sql.size() - tail.size(), tail.size(), tail) != 0)
    return sql;
  std::string ddl;
  const std::string literal = sql.substr(head.size(), sql.size() - head.size() - tail.size());
  for (size_t i = 0; i < literal.size(); ++i) {
    ddl += literal[i];
    if (literal[i] == '\'' && i + 1 < literal.size() && literal[i + 1] == '\'') ++i;
  }
  return ddl;
}

}  // namespace vyr::ora::testing
