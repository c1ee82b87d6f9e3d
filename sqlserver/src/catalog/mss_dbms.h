// SQL Server's DBMS services: its name and properties, the server version level, the
// database list and the identifier rules.
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/catalog/lists.h"

namespace vyr::sqlserver {

using vyr::cli::db_database_list_order;
using vyr::cli::db_parse_id_list;
using vyr::cli::db_wide_list_answer;
using vyr::cli::kWideListEntryUnits;

constexpr int32_t kSqlServerProperties = 0x160000F;
constexpr int32_t kAzureConnectionProperty = 0x800000;
constexpr int32_t kPaginationLevel = 6;
// Administrative schemas from this release on can keep CAD data inline.
constexpr int32_t kInlineCadRelease = 103006;
// What a query gets appended for a page of its rows: offset, then row count.
constexpr std::u16string_view kPaginationClause = u" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY";

// The level of a product version text ("10.50.1600.1" is 5): 1 for SQL Server 7 up to 7
// for releases after 2012.
int32_t db_version_level_of(const std::string& product_version);
// Reads (once) and caches the instance's server version level.
int db_get_server_version_level(DB_INSTANCE* inst, int32_t* level);

// 1 when no other database's tables are registered in the database's administrative
// schema (the database is an instance's own), or when it has no registry and is not a
// user database beside the central "vyr" one; the extended error is cleared.
int db_database_is_standalone(DB_INSTANCE* inst, const std::u16string& database);

// 0 when equal under the instance's case rule.
int db_compare_names(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
// The same over the first `length` characters.
int db_name_ncompare(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b, size_t length);
// 1 when the first name is not empty and both are equal under the case rule.
int db_name_equal(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
// The cached current user and database (empty for a null or empty name).
void db_instance_set_current_user(DB_INSTANCE* inst, const VYRWCHAR* name);
void db_instance_set_current_database(DB_INSTANCE* inst, const VYRWCHAR* name);

// "select SUSER_SNAME()": the login of a Windows-authenticated connection.
int db_get_login_name(DB_INSTANCE* inst, std::u16string* name);
// 0 and the connected user in *user (MSS_NAME_LEN) when the owner is the connected or
// the administrative user (case rule); else -96 and an empty *user.
int db_check_owner_is_user(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* user);
// The schema owning the system tables in the administrative database; "vyr" when the
// connect found none; -37 (empty) when the instance has them but they are not found.
int db_find_admin_schema(DB_INSTANCE* inst, std::u16string* schema);
// -162 when the administrative database is already registered with the central "vyr"
// database, -158 when the central schema is older than release 9; else 0.
int db_check_admin_database_conflict(DB_INSTANCE* inst);
// Keeps the connection's CONTEXT_INFO text (newest first, one per connection).
int db_record_session_context(DB_INSTANCE* inst, SQLHDBC connection);
// The proxy session's id in a proxy session, else the connection's.
int32_t db_get_current_vyr_id(const DB_INSTANCE* inst);
void db_set_connection_vyr_id(DB_INSTANCE* inst, int32_t id);

// The case rule, read once: 1 case-sensitive, 2 not.
int db_get_case_sensitivity(DB_INSTANCE* inst, int32_t* sensitive);

// The isolation setting (1 READ_COMMITTED, 2 the default) and the schema-lock switch
// from the installation's configuration.
void db_read_isolation_config(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
