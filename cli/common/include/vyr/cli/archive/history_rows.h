// Rows copied into a history table by a CLI build: every row of a select becomes an
// open version from a given moment, with a history row id of its own taken from the
// history registration's generator 100 at a time (what is left over goes back at the
// end). The build hands in how it reads the history layer and its texts.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What the copy asks of the build.
struct HistoryCopyPolicy {
  // The history table's layer (null: it has none).
  int (*layer)(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER** out);
  // Whether the layer keeps its shapes in a native column (bound as bytes) and CAD data
  // in a side table that travels with each version.
  bool (*native)(const QO_LAYER& layer);
  bool (*cad_side_table)(const QO_LAYER& layer);
  // "INSERT INTO <history> (<columns>, <row id>, <from>, <to>) VALUES (" and the CAD
  // side table's insert (GEOMETRY_ID, CAD).
  std::u16string (*insert_head)(DB_INSTANCE* inst, const DB_REGINFO& history, const std::u16string& columns,
                                const std::u16string& from_column, const std::u16string& to_column);
  std::u16string (*cad_insert)(DB_INSTANCE* inst, const QO_LAYER& layer);
  // Makes the generators a new registration lacks (-96 for another user's).
  int (*init_generators)(DB_INSTANCE* inst, const DB_REGINFO* registration);
  // A spatial type written through a function: the native shape column's insert text,
  // which holds `shape_markers` markers (the value's first, the others bound NULL), and
  // the fetched value turned into what that text takes. Null: one marker, the bytes as
  // fetched.
  std::u16string (*shape_insert)(const QO_LAYER& layer);
  int16_t shape_markers;
  int (*shape_value)(const QO_LAYER& layer, const uint8_t* bytes, int32_t length, std::vector<uint8_t>* out);
  // The open to-date as the text the history keeps (null: db_history_open_date()).
  const char* open_text;
};

// The history's open to-date, 9999-12-31 00:00:00.
SQL_TIMESTAMP_STRUCT db_history_open_date();
// Seconds since 1970 as the server's local time (the versioned history's base).
int db_history_timestamp(int64_t seconds, SQL_TIMESTAMP_STRUCT* out);

// Copies every row of "SELECT <columns> <from>" (its 64-bit markers bound with
// `values`) into the history table with a new history row id, the from-date and the
// open to-date. -55 for a raster or unknown column type. `select_columns`, when given,
// is the select list where it differs from the insert's (a shape read through a function).
int history_table_insert(DB_INSTANCE* inst, const HistoryCopyPolicy& policy, int32_t column_count,
                         const std::u16string& columns, const std::u16string& from_column,
                         const std::u16string& to_column, const std::u16string& from_text, const DB_REGINFO& history,
                         const SQL_TIMESTAMP_STRUCT& from_date, const std::vector<int64_t>& values,
                         const std::u16string* select_columns = nullptr);

}  // namespace vyr::cli
