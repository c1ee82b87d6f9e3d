// SQL Server's DBMS services: its name and properties, the server version level, the
// database list and the identifier rules.
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

constexpr int32_t kSqlServerProperties = 0x160000F;
constexpr int32_t kAzureConnectionProperty = 0x800000;
constexpr int32_t kPaginationLevel = 6;
// What a query gets appended for a page of its rows: offset, then row count.
constexpr std::u16string_view kPaginationClause = u" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY";

// The level of a product version text ("10.50.1600.1" is 5): 1 for SQL Server 7 up to 7
// for releases after 2012.
int32_t db_version_level_of(const std::string& product_version);
// Reads (once) and caches the instance's server version level.
int db_get_server_version_level(DB_INSTANCE* inst, int32_t* level);

// The order of the database list: the current database first, the other usable ones,
// the login's default database second to last, and last the entry that ended the list
// (the administrative database when it is among them or is the current one).
std::vector<std::u16string> db_database_list_order(std::vector<std::u16string> usable, const std::u16string& current,
                                                   const std::u16string& admin, const std::u16string& default_database,
                                                   bool case_sensitive);

// 1 when no other database's tables are registered in the database's administrative
// schema (the database is an instance's own), or when it has no registry and is not a
// user database beside the central "vyr" one; the extended error is cleared.
int db_database_is_standalone(DB_INSTANCE* inst, const std::u16string& database);

// 0 when equal under the instance's case rule.
int db_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
// The case rule, read once: 1 case-sensitive, 2 not.
int db_get_case_sensitivity(DB_INSTANCE* inst, int32_t* sensitive);

// The isolation setting (1 READ_COMMITTED, 2 the default) and the schema-lock switch
// from the installation's configuration.
void db_read_isolation_config(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
