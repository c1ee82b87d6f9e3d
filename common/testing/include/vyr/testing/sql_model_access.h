// Who may read and write a user's table on a scripted bed's model: its owner (the user
// of its schema), the administrator, and the users granted the right, or PUBLIC, as
// vyr/testing/sql_model_grants.h keeps the grants. A view of the same owner as the
// tables it reads takes the check on itself (an ownership chain); the engine's own
// schema and the catalogue are not checked. Each dialect words the refusal its DBMS's way.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vyr/testing/sql_model.h"

namespace vyr::testing {

// The first access of the statement's user that no right allows, its schema and table
// (the view's name where the view takes the check) in lower case; none when all are.
// `by_default`: a right the DBMS holds for PUBLIC without a grant row (schema, table and
// right in lower case as above).
inline std::optional<SqlAccess> model_refused_access(
    SqlModel& m, const std::vector<SqlAccess>& made,
    const std::function<bool(SqlModel&, const std::string&, const std::string&, const std::string&)>& by_default = {}) {
  static const std::set<std::string> users = {"editor1", "editor2"};
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  const std::string user = lower(m.user());
  if (user.empty() || user == "vyr") return std::nullopt;
  auto first_row = [&](const std::string& sql, const std::vector<std::string>& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m.db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    for (size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(st, int(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    const bool row = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return row;
  };
  auto granted = [&](const std::string& schema, const std::string& table, const std::string& right) {
    return schema == user || first_row("SELECT 1 FROM vyr_model_grants WHERE schema_name_ = ?1 AND table_name = ?2 AND "
                                       "privilege = ?3 AND grantee IN (?4, 'public')",
                                       {schema, table, right, user});
  };
  for (const SqlAccess& a : made) {
    const std::string schema = lower(a.schema);
    if (!users.count(schema)) continue;
    std::string table = a.table;
    // The model's own bookkeeping beside a user's tables (an identity's next value its
    // trigger reads) is no object of the DBMS: the statement's right is on the table.
    if (lower(table).rfind("vyr_model_", 0) == 0) continue;
    if (!a.view.empty() && first_row("SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'view' AND name = ?1 "
                                     "COLLATE NOCASE",
                                     {a.view}))
      table = a.view;
    if (!granted(schema, table, a.right) && !(by_default && by_default(m, schema, table, a.right)))
      return SqlAccess{schema, table, a.right, ""};
  }
  return std::nullopt;
}

}  // namespace vyr::testing
