// Instance-level questions about the database and the engine's schema: users, counts,
// id bitmaps, the release row, the status, properties, the data-source file.
#pragma once

#include <cstdint>

#include "pg_instance.h"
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

}  // namespace vyr::pg

extern "C" {
VYR_EXPORT int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* name);
VYR_EXPORT int DB_instance_lock(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_check_password(DB_INSTANCE* inst);

VYR_EXPORT int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count);
VYR_EXPORT int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count);
VYR_EXPORT int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id);
VYR_EXPORT int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);

VYR_EXPORT int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* rel);
VYR_EXPORT int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel);
VYR_EXPORT int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status);
VYR_EXPORT int DB_instance_set_status(DB_INSTANCE* inst, int32_t status);
VYR_EXPORT int DB_instance_test_server(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value);
VYR_EXPORT int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR* options);
}
