// Table privileges as the engine's mask: 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::pg {

#define PG_PRIV_ALL 30

// The current user's privileges on a table: 30 on the user's own tables. -25 for none.
int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* mask);
// A named user's privileges. -25 for none.
int db_get_access_info_user_table(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask);
int db_get_access_info_clear(DB_INSTANCE* inst);
// flag 0: the current user's; 1: the grantee's as the server answers (PUBLIC from the
// table's grants). -25 with flag 1 and nothing granted.
int db_table_get_grantee_privileges(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                    int32_t* mask, int32_t flag);
// What the current user (directly, through roles or PUBLIC) was granted on any table.
int db_user_get_global_privileges(DB_INSTANCE* inst, int32_t* mask);
// Revokes the mask's privileges on a table from one role (quoted; PUBLIC as keyword).
int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
// 0 when the grantee may use the schema, -25 when not.
int db_schema_check_usage(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* grantee);
// A role name for GRANT/REVOKE: PUBLIC as the keyword, any other role quoted by libpq.
// Empty when it cannot be quoted.
std::string db_grantee_sql(DB_INSTANCE* inst, const VYRWCHAR* grantee);

// Re-issues the grants the owner gave on schema.source on every target (grant options
// are not passed on). add_insert_delete: a grantee with UPDATE also gets INSERT and
// DELETE. routine_mask: the targets are functions, and EXECUTE goes to each grantee
// whose privileges meet the mask.
int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* source, int32_t target_count,
                         const VYRWCHAR* const* targets, int32_t add_insert_delete, int32_t routine_mask);
// Marks entries the current user may not insert or update as read-only. -37 when the
// user may change no column.
int db_table_get_readonly_columns(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  DB_COLUMN_METADATA* entries, int32_t count);

}  // namespace vyr::pg
