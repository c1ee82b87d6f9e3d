// The statement of DB_table_list, and the parts of it every table list shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr::db2 {

// The engine's tables of the admin schema that no table list shows.
constexpr size_t kListedSystemTableCount = 23;
extern const char16_t* const kListedSystemTables[kListedSystemTableCount];

// " AND (<right>AUTH = 'Y' OR <right>AUTH = 'G') " for each right of the mask.
std::u16string db_table_privilege_condition(int32_t mask);

// "?,?,...,?": a marker for each of `count` grantee names, which the statement binds.
std::u16string db_grantee_markers(size_t count);

// The text for the user and its grantee names (its groups, then itself), and the values
// its markers bind, in order (the names among them: never written into the text).
struct Db2TableListSql {
  std::u16string text;
  std::vector<std::u16string> binds;
};
Db2TableListSql db_table_list_sql(const std::u16string& user, const std::vector<std::u16string>& grantees,
                                  int32_t mask);

}  // namespace vyr::db2
