// The result columns of a prepared HANA statement as the client sees them: the
// light family's type mapping, with HANA's geometry types 74 and 75 as the shape column.
#pragma once

#include "connection/hn_instance.h"
#include "vyr/column_def.h"

namespace vyr::hana {

// 1 for the SQL types of the DBMS's geometry values.
bool db_is_geometry_sql_type(int16_t sql_type);
// The columns of a cursor's prepared statement as the driver describes them, malloc'ed
// for the caller; a failure leaves the driver's diagnostic in the instance's extended
// error. QO_NOTHING_TO_DESCRIBE without a result set.
int db_describe_columns(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int16_t* count, DB_COLUMN_DEF** columns);
// Prepares the text on a short-lived statement and describes it.
int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns);

}  // namespace vyr::hana
