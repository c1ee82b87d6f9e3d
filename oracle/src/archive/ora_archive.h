// The archive catalogue's calls and moments other archive code shares.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "stream/ora_archive_moment.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The column registry's type of an XML column.
constexpr int32_t kRegisteredXmlType = 10;

// The open end of a current version, 9999-12-31 23:59:59, as a 7-byte DATE.
void db_archive_max_date_init(uint8_t out[7]);
// The catalogue row of an archiving table removed through archive_util.
int S_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id);
// A catalogue row added through archive_util: the two registrations, the archive date
// (seconds since 1970, bound whole) and the record's from- and to-date columns; the
// flags are always 0.
int S_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, int64_t archive_date,
                            const DB_ARCHIVE_INFO* info);

// Moments bound into a stream's statement. :max_date, the open end of current versions;
// the historical query's parameters (OLE dates) as UTC TIMESTAMPs, :i1 and on, in the
// stream's slots (-66 for more parameters than it has slots or a parameter that is no
// moment); the parameters of a query on a table archived in place (broken-down times)
// as DATEs. A failed bind is the stream's DBMS error, -51.
int db_archive_set_max_date(DB_STREAM* stream, DB_VYA* vya);
int db_archive_set_historical_utc_binds(DB_STREAM* stream, DB_VYA* vya);
int db_archive_set_parameter_dates(DB_STREAM* stream, DB_VYA* vya);

// Archiving in place of a table that is not multiversioned, on (from start_time,
// seconds since 1970, or the DBMS's now for 0) and off again. Enabling refuses a table
// that archives already (-413: its history is never dropped) and one inside a user
// transaction (-68: each DDL statement commits).
int S_nv_archive_enable(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t start_time);
int S_nv_archive_disable(DB_INSTANCE* inst, int32_t registration_id);
// The history table of a multiversioned table (the name qualified with the connected
// user when it has no owner), with the from- and to-date columns, the table's grants as
// they are and its check constraints; dropped again when a copy fails. -413 for a table
// that archives already, -162 for a registration of another database.
int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column);
// Every feature a binary history layer's rows share is copied until each row has its
// own: the row with the highest history row id takes the copy, its fid drawn from the
// layer's sequence.
int S_generate_F_records(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer);
// One row of a LONG RAW feature table copied under a fid (into the same table or
// another of its columns): its values read (the points whole, in pieces) and written
// bound. -51 with the failure logged (code, text).
int db_archive_copy_long_raw_feature(DB_INSTANCE* inst, const std::u16string& from, const std::u16string& to,
                                     int64_t new_fid, int64_t old_fid, const char* fetch_failure,
                                     const char* insert_failure);
// The same for a LONG RAW feature table: each copy's values read (the points whole, in
// pieces) and written bound; the history's unique to-date index is dropped for the moves
// and made again after them with its columns.
int S_generate_F_records_longraw(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer);
// The documents of the history's XML columns (their names as both tables have them)
// that the source rows name, with an indexed column's index values: the first filling
// copies every one (`source` the state's SELECT), the archive step (`step`, `source` its
// FROM text) those the history lacks. The source's values are bound by name as
// NUMBERs. Columns of native XML storage travel in the rows and are skipped.
using OraNamedNumbers = std::vector<std::pair<std::string, int64_t>>;
// One copy of the history code run once, the values bound by name as NUMBERs (every
// place a name stands): -51 with the DBMS error the instance's and `failure` logged
// with the code and the text.
int db_archive_copy_run(DB_INSTANCE* inst, const std::u16string& sql, const OraNamedNumbers& values,
                        const char* failure);
int S_populate_history_xmls(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                            const std::vector<std::u16string>& columns, const std::u16string& source, bool step,
                            const OraNamedNumbers& values);
// A binary history layer and its business layer as the copies name them: their feature
// and grid tables, spatial columns and the history's feature columns. -196 when either
// layer keeps no features of its own. LONG RAW points are copied feature by feature.
struct OraHistoryLayers {
  int32_t history_layer_id = 0;
  bool load_only = false, history_load_only = false, same_grid = false, long_raw = false;
  std::u16string features, history_features, grid, history_grid, spatial_column, history_spatial_column;
  std::u16string columns;  // the history feature table's, each after a blank, comma-separated
};
int db_archive_history_layers(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                              OraHistoryLayers* out);
// The features the source rows reference copied into the history feature table: all of
// them at the first filling (`source` the state's SELECT), in the archive step (`step`,
// `source` its FROM text) those the history lacks. -51 with the DBMS error.
int S_populate_history_layer(DB_INSTANCE* inst, const OraHistoryLayers& layers, const std::u16string& source,
                             bool step, const OraNamedNumbers& values);
// The first filling's features, the history layer's shape index A<id>_IX1 and (unless
// the history layer loads only) the grid rows of the copied features.
int db_archive_history_layer_fill(DB_INSTANCE* inst, const OraHistoryLayers& layers, const DB_REGINFO& history,
                                  const std::u16string& source, const DB_STATE_INFO& state);
// The archive step's features and (unless the business layer loads only) their grid
// rows: copied when the layers' grids are equal, else computed.
int db_archive_history_layer_step(DB_INSTANCE* inst, const OraHistoryLayers& layers, const DB_REGINFO& history,
                                  const std::u16string& source, const OraNamedNumbers& values);
// The grid rows of a layer's features that have none, from each feature's envelope
// under the layer's grid; none for a load-only layer or one flagged 0x40000000. No commit.
int S_index_archived_shapes(DB_INSTANCE* inst, const QO_LAYER& layer);
// Rows of a cursor over the state's SELECT copied into a table in one block, in batches
// of 100 that commit every autocommit interval (1,000 when none).
int S_populate_history_rows(DB_INSTANCE* inst, const std::u16string& cursor, const std::u16string& table,
                            const DB_STATE_INFO& state);
// History row ids of the row-by-row copy, drawn from the registration's sequence (or its
// pipe) 100 at a time: the next one, and the ones a copy leaves handed back to the pipe
// (the copy's error kept). A missing sequence of another user's is logged and gives -51.
struct OraHistoryIds {
  int64_t first = 0, count = 0, last_empty = 0;
};
int db_history_ids_take(DB_INSTANCE* inst, const DB_REGINFO& history, OraHistoryIds* ids, int64_t* id);
void db_history_ids_return(DB_INSTANCE* inst, const DB_REGINFO& history, OraHistoryIds* ids);
// Bytes of one piece of a LONG RAW value the row-by-row copy reads.
constexpr uint32_t kHistoryLongRawPiece = 60000;
// The row-by-row copy of rows with LONG RAW values. `source` (" FROM ...", its values
// bound by name as NUMBERs) gives each row's rowid as `source_rowid`; a row lives in
// `adds`, or in `base` when the source's VYR_STATE_ID is 0 (no `base`: always adds).
// The values but the LONG RAW ones are copied in the DBMS from that row; each LONG RAW
// value is read whole in pieces and written bound. -51 with the DBMS error and the
// failure logged; nothing commits.
struct OraHistoryRowCopy {
  const DB_REGINFO* history = nullptr;
  std::u16string table;                  // the history, qualified
  std::vector<std::u16string> columns;   // copied as they are
  std::vector<std::u16string> long_raw;  // LONG RAW columns
  std::u16string from_date, to_date;
  std::u16string rowid_column;           // the business table's row-id column
  std::u16string source, source_rowid, base, adds;
  OraNamedNumbers values;
  const uint8_t* moment = nullptr;       // the from-date, a 7-byte DATE
};
int S_history_table_insert(DB_INSTANCE* inst, const OraHistoryRowCopy& copy, OraHistoryIds* ids);
// The first filling of a history table from a state: every row the state reads, current
// from the archive moment (the archives' change stamp, or the record's earlier date),
// in batches that commit; the version indexes and the table's other indexes; last the
// catalogue row. A table with LONG RAW columns is copied row by row.
int db_archive_history_init(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                            const DB_REGINFO& business, const DB_REGINFO& history, const DB_ARCHIVE_INFO& archive,
                            int64_t state_id);

}  // namespace vyr::ora
