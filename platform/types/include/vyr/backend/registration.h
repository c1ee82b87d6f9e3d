// Registration exports the server's registration workers call: table checks, the
// registry writers, the registered table's side tables and row ids, the column
// registry, and the shared state's registration entries. Results are 0 or a negative
// product code, with the DBMS error in the instance's extended error.
#pragma once

#include <cstdint>

#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct SM_HANDLE;

extern "C" {

// Names: the current database, and the full name of database, owner and table.
VYR_EXPORT void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  VYRWCHAR* out);

// 0 when the name is a valid unquoted identifier of the DBMS, else -322 (or -56 too long).
VYR_EXPORT int DB_check_identifier(DB_INSTANCE* inst, const VYRWCHAR* name);
// The user's privileges on an owner-qualified table: 2 SELECT, 4 UPDATE, 8 INSERT,
// 0x10 DELETE; 30 for the owner.
VYR_EXPORT int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                        int32_t* mask);
// The registered table whose multiversioned view the name is (DB_REGINFO_TABLE_LEN),
// empty when it is none.
VYR_EXPORT int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table);
// The table exists and, with flag 0x1, so does its row-id column, as an integer.
VYR_EXPORT int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* registration);
VYR_EXPORT int DB_registration_set_rowid_info(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t rowid_kind);
// Fills the permission word of every record that holds -1.
VYR_EXPORT int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count);

// Adds or takes over the engine-maintained row-id column; *max_rowid its largest value.
VYR_EXPORT int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* registration,
                                                    int64_t* max_rowid);
// on 1 creates the adds and deletes tables, 0 drops them. options is a mask:
// - DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES: a unique user index of the table no longer
//   refuses the change (-195); its copies on the adds table are not unique, since one
//   row id has many versions there.
// - DB_MULTIVERSION_WIDEN_WRITER_GRANTS: a grantee holding some write privilege on the
//   table is granted the rest of SELECT, UPDATE, INSERT, DELETE on the table itself
//   (each grant logged). Without it only the adds and deletes tables get all four.
enum : int32_t { DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES = 0x1, DB_MULTIVERSION_WIDEN_WRITER_GRANTS = 0x2 };
VYR_EXPORT int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t on,
                                                int32_t options);
VYR_EXPORT int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                  int32_t* has_rows);
VYR_EXPORT int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration);
VYR_EXPORT int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration);
VYR_EXPORT int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration);

// The registered columns of a table (malloc'd, the caller frees); -220 when it has none.
VYR_EXPORT int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table,
                                              DB_COLUMN_REGINFO** list, int16_t* count);
// Brings the table's column registry in line with the table; a given column is
// written with its own description.
VYR_EXPORT int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                    const DB_COLUMN_REGINFO* column);

// The shared state's registration entries: a written registration replaces the cached
// one, a cleared one gives its held row ids back, operate lets the caller move the next
// row id the generator hands out.
typedef int32_t (*SM_REGISTRATION_OPERATE_FN)(void* user, const DB_REGINFO* registration, int64_t* next_rowid);
VYR_EXPORT int SM_shared_registration_set(SM_HANDLE* sm, int32_t registration_id, const DB_REGINFO* registration);
VYR_EXPORT int SM_shared_registration_clear(SM_HANDLE* sm, int32_t registration_id);
VYR_EXPORT int SM_shared_registration_operate(SM_HANDLE* sm, int32_t registration_id,
                                              SM_REGISTRATION_OPERATE_FN fn, void* user);
VYR_EXPORT int SM_return_registration_id(SM_HANDLE* sm, int32_t registration_id);
// After a table's rows went wholesale: the generator starts again at the minimum id.
VYR_EXPORT int SM_reset_ids(SM_HANDLE* sm, const VYRWCHAR* table, const DB_REGINFO* registration);

}  // extern "C"
