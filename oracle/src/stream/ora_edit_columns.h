// The Oracle types of the columns an insert or update edits, read by describing a SELECT
// of exactly those columns: which of them are large objects (bound per row, held back in
// an INSERT), and for an unregistered table where its geometry objects are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/column_def.h"

struct DB_STREAM;

namespace vyr::ora {

struct OraEditColumnTypes {
  int32_t described = 0;          // 1 once filled
  std::vector<uint16_t> types;    // Oracle data type per column
  int32_t lob_count = 0;          // CLOB and BLOB columns
  int32_t column_count = 0;
  // Unregistered tables: the column of an ST_Geometry (of the instance's type owner when
  // known) and of an SDO_GEOMETRY object, -1 for none.
  int32_t st_geometry_column = -1;
  int32_t sdo_column = -1;
  void reset() { *this = OraEditColumnTypes(); }
};

// Describes the select list of the text. The described flag stays 0 on a failure: -38
// for ORA-00904, -37 for ORA-00942, else -51 with the DBMS error (the stream's when one
// is given, else the instance's); -12.
int32_t db_describe_query_columns(DB_INSTANCE* inst, DB_STREAM* stream, OraEditColumnTypes* types,
                                  const VYRWCHAR* sql, int32_t column_count);

// "SELECT A,B FROM  OWNER.TABLE ": each name reduced to its column part. -322 for a part
// that is not an identifier, -56 for one too long.
int32_t db_edit_columns_sql(std::u16string_view owner, std::u16string_view table, int32_t count,
                            const VYRWCHAR* const* names, std::u16string* out);

// The types of an update's columns, named by their definitions.
int32_t db_describe_update_columns(DB_INSTANCE* inst, OraEditColumnTypes* types, std::u16string_view owner,
                                   std::u16string_view table, int32_t count, const DB_COLUMN_DEF* columns);

// The types of the named columns of owner.table (an insert's or update's).
int32_t db_describe_edit_columns(DB_STREAM* stream, OraEditColumnTypes* types, std::u16string_view owner,
                                 std::u16string_view table, int32_t count, const VYRWCHAR* const* names);
// The select list of the text on the stream's instance, noting its geometry columns.
int32_t S_describe_noreg_query(DB_STREAM* stream, OraEditColumnTypes* types, const VYRWCHAR* sql,
                               int32_t column_count);
// The same for an unregistered table, noting its geometry columns too.
int32_t db_describe_noreg_columns(DB_STREAM* stream, OraEditColumnTypes* types, std::u16string_view owner,
                                  std::u16string_view table, int32_t count, const VYRWCHAR* const* names);

}  // namespace vyr::ora
