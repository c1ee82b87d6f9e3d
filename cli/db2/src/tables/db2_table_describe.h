// An existing DB2 table described as the client's column definitions: "SELECT * FROM"
// the table described by DB2, or the server's column records when it keeps them, with
// the registration's row-id, raster and XML columns marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "statement/db2_describe.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The table as DB2 describes it: -37 for a missing table, -25 without the privilege, -51
// otherwise (the extended error set), or the describe's code.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                Db2Described* out);
// The raster column of the table among its integer columns, by its raster column record.
int db_table_mark_raster_columns(DB_INSTANCE* inst, int32_t count, DB_COLUMN_DEF* defs, const VYRWCHAR* table);
// The registration's XML columns held by the engine (an integer document id) among the
// integer columns, as the engine's catalogue of XML columns names them; 0, -12 or the
// catalogue's error.
int db_table_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);
// 1 when the column is held in DB2's native XML type, 0 otherwise (a failed describe too).
int db_column_is_native_xml(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table_part,
                            const VYRWCHAR* table, const VYRWCHAR* column);
// The table's XML columns: 0 with the count, -37 for a missing table, the describe's code.
int db_table_count_xml_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count);

}  // namespace vyr::db2
