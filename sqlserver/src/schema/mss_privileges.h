// Table privileges on SQL Server: masks of 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE (30 the
// owner's), grants and revokes, what a user holds on a table, the connected user's roles
// per database, a table's grants copied onto other objects, and the permission cache that
// answers for many tables when the per-object query is slow.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/mss_name_parse.h"  // db_bare_part, which the users of this header take with it
#include "catalog/mss_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/tables/table_privileges.h"

namespace vyr::sqlserver {

using vyr::cli::db_privilege_bit;
using vyr::cli::kPrivAll;
using vyr::cli::kPrivDelete;
using vyr::cli::kPrivInsert;
using vyr::cli::kPrivSelect;
using vyr::cli::kPrivUpdate;

// The bits of the current row of a permission query: the four 0/1 columns sel, isrt, upd,
// del on SQL Azure, else the permission_name column; both come first in the row.
int32_t db_permission_row_bits(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor);
// A permission query in its two forms: asked of the DBMS, and over a cache table of the
// database (given its name); each with its wide parameter values.
struct PermQuery {
  std::u16string direct;
  std::function<std::u16string(const std::u16string& cache)> over_cache;
  std::vector<std::u16string> direct_values;
  std::vector<std::u16string> cache_values;
  int32_t param_size = 0;
};
// Runs the query in the current database: over this connection's cache table when one
// serves, else directly, timed against the permission-cache threshold so a slow or
// timed-out answer builds the cache (a failed build stops the connection trying).
// Positioned on the first row; -4 for none.
int db_prepexec_perm_query(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& cursor, const std::u16string& database,
                           const std::u16string& user, const PermQuery& query);
// db_owner 30, db_datareader 2, db_datawriter 28, any other role 0.
int32_t db_role_privilege_mask(std::u16string_view role);

// A table name split (parts in the DBMS's case) and written as [owner].[table], every part
// in brackets so no part can change the statement it goes into. -322 for a part that is
// no identifier.
int db_table_sql_name(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string_view default_owner,
                      TableNameParts* parts, std::u16string* sql_name);
// The same with the connected user as default owner; -162 when the table's database is
// not the current one.
int db_split_in_current_database(DB_INSTANCE* inst, const VYRWCHAR* table, TableNameParts* parts,
                                 std::u16string* sql_name);

// The connected user's roles in a database and the OR of their masks, read once per
// database. A database that cannot be entered has no roles.
int db_get_user_roles(DB_INSTANCE* inst, std::u16string_view database, int32_t* mask,
                      const std::vector<std::u16string>** roles);

int db_table_grant(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                   const VYRWCHAR* grantee);
int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
// What a user holds on a table: its explicit grants (explicit), or the connected user's
// effective privileges; 30 for the owner of an existing table, -37 when it does not exist.
int db_table_get_grantee_privileges(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask,
                                    bool explicit_only);
// The connected user's privileges on a table: owner 30, else roles and the permission
// query; -25 when nothing is held.
int db_table_get_privilege_mask(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* mask);
// Another user's privileges from the catalogue of grants and denies of the user and its
// roles, in the DBMS's order; -25 when nothing is held.
int db_get_user_access_info_table(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask);
// The grants of owner.table issued again on each target, grouped by grantee and grant
// option; add_insert_delete adds INSERT and DELETE to a group holding UPDATE; a non-zero
// execute mask grants EXECUTE to the groups holding any privilege of it.
int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                         const std::vector<std::u16string>& targets, bool add_insert_delete, int32_t execute_mask);

// The permission cache table of a database this connection made last, or empty.
std::u16string db_perm_cache_find(DB_INSTANCE* inst, std::u16string_view database);
// A cache table of the connected user's permissions on every registered table of other
// owners of the database.
int db_perm_cache_create(DB_INSTANCE* inst, std::u16string_view database, std::u16string_view user,
                         std::u16string* table);

}  // namespace vyr::sqlserver
