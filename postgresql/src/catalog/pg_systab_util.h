// Small helpers of the system-table code: admin-schema names, narrow SQL through the
// direct-execution helpers, storage clauses from DBTUNE, grants and existence probes.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::pg {

// The admin schema. The installed functions refer to "vyr." by name, so the schema is
// pinned to vyr on PostgreSQL whatever the instance is called.
const char* db_admin_schema(DB_INSTANCE* inst);
// "<admin>.<table>".
std::string db_systab_name(DB_INSTANCE* inst, const char* table);
// The spatial-references table lives in public.
std::string db_srid_table_name();

// Runs a UTF-8 text on the primary connection (db_execute_direct_primary).
int db_sql_run(DB_INSTANCE* inst, const std::string& sql, int print, int mode);
// First column of the first row as a 64-bit integer (NULL as 0), primary connection.
int db_sql_int64(DB_INSTANCE* inst, const std::string& sql, int64_t* out);

// True when a storage clause keeps to the forms PostgreSQL takes after a key or a
// table: [WITH (name = value, ...)] [USING INDEX] [TABLESPACE name]. Anything else
// (statement separators, comments, other clauses) is refused.
bool db_storage_clause_is_safe(const std::string& clause);
// The clause of a slot as UTF-8 ("" when the record is missing, below level 100 or the
// text is empty). -66 when the text is not a safe storage clause.
int db_storage_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, std::string* out);

// Narrow form of the registry's grant statement (pg_grants.h): committed, -1015 and
// -471 become -37, no grant option is ever given.
int db_grant_revoke(DB_INSTANCE* inst, const char* privileges, const std::string& object,
                    const char* grantee, int grant);

// Whether the table (qualified name) and its column exist, from the catalogue; a column
// of "*" or "1" asks for the table alone. 0, -37 missing table, -38 missing column, or
// the failure. With clear set the extended error is cleared first.
int db_probe_table(DB_INSTANCE* inst, const char* column, const std::string& table, int clear);
// Whether a function of that (optionally schema-qualified, unquoted) name exists, from
// the catalogue: 0, -471 when none, or the failure. The admin schema when unqualified.
int db_function_exists(DB_INSTANCE* inst, const std::string& name);

// "DBMS error code: %d\n%U\n%U\n" from the extended error, at the given level.
void db_print_dbms_error(DB_INSTANCE* inst, int level);

// Single quotes doubled, for texts that must stand as SQL literals.
std::string db_sql_literal(const std::string& text);

}  // namespace vyr::pg
