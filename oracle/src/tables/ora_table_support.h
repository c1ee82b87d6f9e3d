// Small table operations of registration, versioning and storage: check constraints
// copied onto a derived table, the deletes-table locks that keep editors and a compress
// apart, exclusive locks on a registration's tables, and storage alterations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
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
// The LONG RAW values a selection reads (column 1 the value, read in pieces of `piece`
// bytes, column 2 the 64-bit row id), one row at a time; `write` takes each non-null
// value with its row id; `bind`, when given, binds the selection's values. 0, -12, -51
// with the DBMS error, or `write`'s code.
int db_long_raw_copy_rows(DB_INSTANCE* inst, const std::u16string& select,
                          const std::function<int(int64_t row_id, std::vector<uint8_t>& value)>& write,
                          const std::function<int32_t(DB_VYA* select)>& bind = nullptr, uint32_t piece = 1048576);
// One UPDATE with the value bound at position 1 as LONG RAW, on a statement of its own.
int db_long_raw_update(DB_INSTANCE* inst, const std::u16string& update, std::vector<uint8_t>& value);

int db_table_set_logging(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t on);
int db_table_cache_lob(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_table_add_blob_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_table_add_st_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
// Every row of the table, without commit; nothing for an empty name. A DBMS failure
// (-51) is logged.
int db_table_delete(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::ora
