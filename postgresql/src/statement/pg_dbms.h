// DBMS identity, capabilities, clock, databases and small connection services of the
// PostgreSQL back-end.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

namespace vyr::pg {

#define PG_FUNCTION_NAME_COUNT 66
#define PG_DBMS_PROPERTIES 0x240006F

void db_set_vyr_id(DB_INSTANCE* inst, int32_t id);
int32_t db_get_current_vyr_id(DB_INSTANCE* inst);
void db_instance_set_session_user(DB_INSTANCE* inst, const VYRWCHAR* name);
// 0 with the current user copied to `user` when it owns `owner` (case-insensitive),
// else -96 with `user` emptied.
int db_check_owner_is_current_user(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* user);
// 1 when the database part of a qualified table name (or `database` when no table is
// given) is empty or the current database, else 0.
int db_is_current_database(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database);
int db_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
int db_name_ncompare(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b, int n);
VYRWCHAR* db_wstr_to_lower(DB_INSTANCE* inst, VYRWCHAR* text, int n);
VYRWCHAR* db_wstr_to_upper(DB_INSTANCE* inst, VYRWCHAR* text, int n);
void db_strip_using_index(VYRWCHAR* clause);
// Comma-separated decimals into a malloc'ed array (caller frees). -1 null text, -12.
int db_parse_int_list(const char* text, int32_t* count, int64_t** values);
// n texts as a malloc'ed list of wide texts of 32 characters (64 bytes) each, the
// caller frees each text and the list; -12 leaves nothing allocated and a count of 0.
int db_make_name_list(const char* const* words, int32_t n, int32_t* count, VYRWCHAR*** names);
int db_get_server_version_level(DB_INSTANCE* inst, int32_t* level);
int db_get_array_fetch_size(DB_INSTANCE* inst);
void db_instance_reset_query_state(DB_INSTANCE* inst);
int db_get_postgis_version(DB_INSTANCE* inst, int32_t version[3]);
// Seconds since 1970 of a timestamptz text with its zone offset; false when unreadable.
bool db_timestamptz_text_to_epoch(const char* text, int64_t* out);

}  // namespace vyr::pg

// The exports the server declares come from vyr/backend_api.h; these are the others.
