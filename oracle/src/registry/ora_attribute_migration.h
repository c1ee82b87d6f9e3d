// The move of a registered table's LONG RAW attribute column to a BLOB
// (DB_table_migrate_attribute_binary_storage), reached by the export through the
// instance's hook.
#pragma once

#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// 0 or a product code: -96 another owner's table, -87 an unknown keyword, -83 when the
// keyword's ATTRIBUTE_BINARY is neither empty nor BLOB; the lock, registry and DDL
// failures pass through, the lock given back and the mark left for the next call.
int db_table_migrate_attribute_binary_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                              const VYRWCHAR* keyword);
// The DDL of one column: the type change into the keyword's LOB tablespace (else the
// table's), the CACHE setting and the indexes rebuilt.
int S_convert_column_to_blob(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                             const VYRWCHAR* column, const VYRWCHAR* keyword);
// The named column of one table when it is LONG RAW: converted, then its registry row
// written as BLOB unless registry-free (an engine table, or asked).
int S_migrate_long_raw_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                              const VYRWCHAR* column, const VYRWCHAR* keyword, bool no_registry);
// An interrupted conversion of one table: converted when still LONG RAW, else cached,
// its indexes rebuilt and its registry row written as BLOB.
int S_finish_blob_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                         const VYRWCHAR* column, const VYRWCHAR* keyword, bool no_registry);
// The column's registry row given the binary kind the column now has (BLOB or LONG
// RAW); history archiving picks its copy from it. Nothing without the server's column
// registry; the hook's and the update's failures pass through.
int db_column_registry_set_binary_kind(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                       const VYRWCHAR* column, bool blob);

// DDL of the storage migrations. A name reaches SQL through the identifier rule (an
// unquoted one folds to upper case, a quoted one keeps its case); -322 for a name it
// refuses.
// "ALTER TABLE <table> ADD (<column> <ST_Geometry owner>.ST_GEOMETRY NULL) LOB
// (<column>.points) <ST_GEOM_LOB_STORAGE>": the keyword read's failure, else the DDL's.
int db_table_add_stgeom_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* keyword);
// The column renamed; Oracle's own code when it fails (0 when done).
int db_table_rename_column_ddl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* old_name,
                               const VYRWCHAR* new_name);
// The table dropped with its constraints: -37 no such table, -22, -25 no privilege, -51.
int db_table_drop_cascade(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::ora
