// The select lists of versioned reads: the base branch (alias b) and the adds branch
// (alias a) of a state's derived table select the same columns under the same names, so
// that UNION ALL lines up and the stream reads the derived table as it reads the table.
// Beside the table's columns a list carries what only versioned reads need: the state id
// (a constant 0 for base rows), the row id of tables whose large objects the array fetch
// reads by row, the exploded ST_Geometry attributes with a marker telling base rows from
// adds rows, and the log file's column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

struct DB_INSTANCE;

namespace vyr::ora {

// The columns an array fetch reads of the stream's layer table, in its order: the
// described ones, then those added after them. When they drive a list, the list selects
// the table's columns in that order and what the flags add.
struct OraFetchColumn {
  std::u16string name;
  int32_t type = 0, size = 0;
  int32_t attributes[3] = {};
  int32_t define_length = 0, define_type = 0;
};
struct OraFetchProperties {
  std::vector<OraFetchColumn> columns;
  int32_t described = 0;  // the columns selected; `added` more follow them
  int32_t added = 0;
  int32_t shape_index = -1, rowid_index = -1;
  int32_t unselected[2] = {-1, -1};  // never selected
  int32_t extra[2] = {-1, -1};       // added by kFetchExtra1 and kFetchExtra2
  std::vector<std::u16string> second_names;  // the shape's name without kFetchShapeFromColumns
  int32_t flags = 0;
};
constexpr int32_t kFetchAddRowId = 0x4;        // the row's row id
constexpr int32_t kFetchAddRowIdColumn = 0x8;  // the row-id column
constexpr int32_t kFetchStateId = 0x10;        // the state id is selected
constexpr int32_t kFetchExtra1 = 0x20;
constexpr int32_t kFetchExtra2 = 0x40;
constexpr int32_t kFetchShapeFromColumns = 0x400;
constexpr int32_t kFetchAddShape = 0x20000;
// Properties with one of these are not the list's to follow.
constexpr int32_t kFetchNotDriving = 0x1 | 0x2000 | 0x4000 | 0x8000;

// What a list needs to know about its table and the stream that reads it.
struct OraVersionListTable {
  const DB_STATE_SELECT_TABLE* entry = nullptr;
  const VYRWCHAR* table = nullptr;  // as the column-definition hook names it
  bool large_objects = false;       // the table has large-object columns
  const QO_LAYER* layer = nullptr;  // the stream's layer, or none
  bool whole_objects = false;       // the stream fetches ST_Geometry values whole
  // The stream's array fetch and what decides whether its columns drive the list: the
  // stream's own statement text, the query's WHERE text, a versioned update's
  // condition, a log file of the stream, its object-fetch mode, a select item (of a
  // kind other than 0 and 5) with an expression, and, for properties with neither a
  // shape nor a row-id column, whether the array fetch serves this query.
  const OraFetchProperties* properties = nullptr;
  bool own_statement = false, where_text = false, update_condition = false, stream_log = false;
  int32_t object_fetch_mode = 0;
  bool expression_items = false;
  bool array_fetch_serves = true;
  // The query selects one expression on the shape column (the first select item).
  bool shape_expression = false;
};

// Whether the stream's array-fetch properties drive its lists.
bool S_use_fetch_properties(const OraVersionListTable& t);
// Whether the list's table is the stream's layer table (its owner defaulting to the
// connected user).
bool S_is_layer_table(DB_INSTANCE* inst, const OraVersionListTable& t);
// When the entry's columns hold VYR_STATE_ID and the properties do not select it yet,
// it is added after their columns (logged, for the caller should have asked). 0.
int32_t S_check_for_vyr_state_id(DB_INSTANCE* inst, OraFetchProperties* properties, const DB_STATE_SELECT* select,
                                 int32_t index);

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
