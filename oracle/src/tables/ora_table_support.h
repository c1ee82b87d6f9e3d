// Small table operations of registration, versioning and storage: check constraints
// copied onto a derived table, the deletes-table locks that keep editors and a compress
// apart, exclusive locks on a registration's tables, and storage alterations.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Trim locking types of the server configuration.
constexpr int32_t kTrimLockingNone = 1, kTrimLockingAll = 2, kTrimLockingCompress = 3;

// The enabled check constraints of the user's source table added to target, except the
// NOT NULL checks ("<column>" IS NOT NULL) a column carries itself.
int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);
// The column defaults of the user's source table set on target's columns of the same
// names, each read whole.
int db_table_copy_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);
// ROW EXCLUSIVE on the registration's deletes table, once per transaction.
int db_lock_deletes_table(DB_INSTANCE* inst, const DB_REGINFO* registration);
// SHARE on it for a compress, waiting while editors hold theirs for at most the
// instance's tries: then -49.
int db_lock_deletes_table_for_compress(DB_INSTANCE* inst, const DB_REGINFO* registration);
// EXCLUSIVE on the registration's table of a kind: 0 the table, 1 adds, 2 deletes.
int db_registration_lock_table(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t kind);
// Whether Oracle holds `column` of `table` as LONG RAW; a column that cannot be
// described is not.
bool S_column_is_long_raw(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_table_set_logging(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t on);
int db_table_cache_lob(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_table_add_blob_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_table_add_st_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::ora
