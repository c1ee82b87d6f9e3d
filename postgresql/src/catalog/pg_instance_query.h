// Instance-level questions about the database and the engine's schema: users, counts,
// id bitmaps, the release row, the status, properties, the data-source file.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "statement/pg_warm.h"
#include "vyr/backend_api.h"
#include "vyr/types.h"

typedef struct MUB_BITMAP MUB_BITMAP;

#define PG_NAME_LEN 33  // 32 characters and the terminator

namespace vyr::pg {

int db_instance_get_current_schema(DB_INSTANCE* inst, VYRWCHAR* name);
int db_instance_user_is_superuser(DB_INSTANCE* inst, int32_t* flag);
// The same for a named role (lower-cased for the look-up): the count of superuser roles
// of that name.
int db_role_is_superuser(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* flag);
int db_instance_is_read_only(DB_INSTANCE* inst, int32_t* flag);
// 0 when the current user is the admin, -25 when not, or the failure of the lookup.
int db_require_admin(DB_INSTANCE* inst);
// Reads one value of a data-source file ("key = value", "--" comments, quoted values).
int db_read_datasource_file(DB_INSTANCE* inst, const char* path, const char* key, VYRWCHAR* value,
                            size_t capacity);
// Registration of a (possibly qualified) table through the server's hook; -220 without
// a server.
int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);

// The statement DB_instance_get_layer_count reads.
std::string db_layer_count_sql(DB_INSTANCE* inst);
// The layer count sent on the primary without waiting (pg_warm.h), for a caller that
// reads something on the secondary meanwhile; false when it could not go.
bool db_layer_count_send_ahead(DB_INSTANCE* inst);
// The count sent ahead, once: false when it was not sent, failed or was dropped (the
// caller then reads it as DB_instance_get_layer_count does, for that read's answer).
bool db_layer_count_take_ahead(DB_INSTANCE* inst, int64_t* count);
void db_layer_count_ahead_drop(DB_INSTANCE* inst);
// The instance's status sent on the primary without waiting, for the status check
// that follows the open (DB_instance_get_status takes it once, within a moment, while
// nothing else went on the primary); false when it could not go.
bool db_instance_status_send_ahead(DB_INSTANCE* inst);
// The session's user as DB_instance_get_real_user reads it, for a warming sent on the
// primary: that call takes the answer while it is still on its way.
PgWarmStatement db_real_user_ahead(DB_INSTANCE* inst);
void db_real_user_ahead_drop(DB_INSTANCE* inst);

}  // namespace vyr::pg
