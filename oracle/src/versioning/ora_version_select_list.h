// The select lists of versioned reads: the base branch (alias b) and the adds branch
// (alias a) of a state's derived table select the same columns under the same names, so
// that UNION ALL lines up and the stream reads the derived table as it reads the table.
// Beside the table's columns a list carries what only versioned reads need: the state id
// (a constant 0 for base rows), the row id of tables whose large objects the array fetch
// reads by row, the exploded ST_Geometry attributes with a marker telling base rows from
// adds rows, and the log file's column.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

struct DB_INSTANCE;

namespace vyr::ora {

// What a list needs to know about its table and the stream that reads it.
struct OraVersionListTable {
  const DB_STATE_SELECT_TABLE* entry = nullptr;
  const VYRWCHAR* table = nullptr;  // as the column-definition hook names it
  bool large_objects = false;       // the table has large-object columns
  const QO_LAYER* layer = nullptr;  // the stream's layer, or none
  bool whole_objects = false;       // the stream fetches ST_Geometry values whole
};

// The ST_Geometry attributes of `column` as plain columns, then the row's own row id,
// each item after a ","; the first one only when `first` is false.
int32_t S_make_st_geometry_columns(SQL_STRING* s, const VYRWCHAR* alias, const VYRWCHAR* column, bool first);

// The list of one branch. `force_rowid` adds the row id of a large-object table even
// when none of its columns needs it; `extra_column` names the column the exploded
// attributes are of (the layer's spatial column when null); `log`, when given, adds its
// column unless the table's columns hold it. The first append's code (-250, -12) or
// the column-definition hook's.
int32_t S_make_select_list(DB_INSTANCE* inst, const OraVersionListTable& t, const VYRWCHAR* alias, bool force_rowid,
                           const VYRWCHAR* extra_column, const DB_LOGFILE_INFO* log, SQL_STRING* s);

// The list of the difference read of rows updated without change: with `shape`, the
// shape column and the annotation CAD column are the constant 1, so that the rows of
// both sides compare equal there. The alias is told by its first letter.
int32_t S_make_select_list_with_shape(DB_INSTANCE* inst, const OraVersionListTable& t, const VYRWCHAR* alias,
                                      bool shape, const VYRWCHAR* shape_column, SQL_STRING* s);

}  // namespace vyr::ora
