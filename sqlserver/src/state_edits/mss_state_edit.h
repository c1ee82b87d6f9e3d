// What the edits in a version's state share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/raster_column_record.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "xml/mss_xml_cleanup.h"
#include "versioning/mss_kept_copies.h"

namespace vyr::sqlserver {

// The condition's names qualified by the registration's table ("database.owner.table.",
// "owner.table." or "table.", without regard to case, outside literals and quoted names,
// every occurrence) qualified by `name` instead; the rest stays as written.
int db_where_replace_table_name(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view where,
                                std::u16string_view name, std::u16string* out);

// The tables and statements of one edit in a version's state: the business, adds and
// deletes tables, the layer, and the statements each kind of row needs.
struct MssDeleteStateContext {
  bool names_set = false;
  std::u16string table;  // database.owner.table, as the versioned read names it
  std::u16string adds, deletes;
  const QO_LAYER* layer = nullptr;
  bool binary = false;  // the rows carry a feature id
  bool wide_ids = false;
  // The select of the rows, prepared once for the stream's own record.
  vyr::odbc::CliCursor select;
  bool select_prepared = false;
  int16_t params = 0;  // the lineage pairs before the stream's parameters
  // The deletes-table rows waiting in their array.
  vyr::odbc::CliCursor deletes_insert;
  bool deletes_prepared = false;
  int32_t deletes_rows = 0;
  // Rows of the edited state to remove from the adds table.
  vyr::odbc::CliCursor adds_delete;
  std::vector<std::pair<int64_t, int64_t>> pending;
  vyr::odbc::CliCursor use_test;
  bool use_prepared = false;
  vyr::odbc::CliCursor feature_delete, spix_delete;
  bool feature_delete_prepared = false;
  // The documents of removed adds rows that no other row uses, deleted after the rows.
  XmlDeleteContext xml;
  // The table's raster column: its rows refer to rasters by id (ST_Raster values go with
  // their rows and need nothing of this).
  bool raster_read = false;
  bool rasters = false;  // rows refer to raster rows: the read takes the raster id along
  QO_RASTERCOLUMN raster{};
  vyr::odbc::CliCursor raster_use;
  bool raster_use_prepared = false;
  // Rasters of removed or rewritten adds rows that no other row refers to, deleted once
  // those rows no longer refer to them.
  std::vector<int32_t> unused_rasters;
};

// database.owner.table of the registration, as the versioned read names it.
std::u16string db_state_table_name(DB_INSTANCE* inst, const DB_REGINFO& registration);
// The entry of the state selection that reads this registration's table (its own, else
// the first). A selection without tables gets one made from the registration: its row-id
// column, read under "V__<registration id>"; -66 without a row-id column.
int db_state_entry(const DB_STATE_SELECT* select, const DB_REGINFO& registration, DB_STATE_SELECT_TABLE* entry);
// The table names and the layer of the context, once.
int db_state_edit_names(DB_STREAM* stream, MssDeleteStateContext& context, const DB_REGINFO& registration);
// The table's raster column, read once; rasters is set when its rows refer to raster rows.
int db_state_edit_raster(DB_STREAM* stream, MssDeleteStateContext& context, const DB_REGINFO& registration);
// Records the raster for deletion when no row but the one edited refers to it.
int S_note_raster_if_unused(DB_STREAM* stream, MssDeleteStateContext& context, const DB_REGINFO& registration,
                            int32_t raster_id);
// Deletes the recorded rasters (bands, tiles and rows) and forgets them.
int S_delete_unused_rasters(DB_STREAM* stream, MssDeleteStateContext& context);
// Whether a row other than the one edited (in the base or any state) still uses the
// feature; its removal with its grid-index rows.
int S_is_shape_multiply_used(DB_STREAM* stream, MssDeleteStateContext& context, const DB_REGINFO& registration,
                             int64_t feature_id, bool* used);
int S_delete_feature(DB_STREAM* stream, MssDeleteStateContext& context, int64_t feature_id);

// Writes of one unit (a row, or a batch of removed rows and what only they used) that
// stand or fall together: inside a transaction through a savepoint, else in a
// transaction of their own.
struct MssStateUndo {
  bool started = false, saved = false;
};
int db_state_undo_begin(DB_INSTANCE* inst, MssStateUndo* undo);
// Commits the unit (rc 0) or undoes it; returns rc, or the commit's failure.
int db_state_undo_end(DB_INSTANCE* inst, const MssStateUndo& undo, int rc);

// One deletes-table row (row id, the state it came from, the edited state), sent in arrays
// of 100; the flush sends what waits.
int S_add_deletes_row(DB_STREAM* stream, MssDeleteStateContext& context, const DB_REGINFO& registration,
                      int64_t row_id, int64_t row_state, int64_t state);
int S_flush_deletes_rows(MssDeleteStateContext& context);
// Prepares on `cursor` the versioned read of `names` with the condition (its table names
// rewritten to the read's alias) and `tail`; the parameters are the lineage pairs
// (*lineage_params of them), `extra_pairs`, then the stream's own.
int db_state_rows_prepare(DB_STREAM* stream, const MssDeleteStateContext& context, const DB_REGINFO& registration,
                          const DB_STATE_SELECT_TABLE& entry, const DB_STATE_SELECT* select,
                          const DB_LOGFILE_INFO* log, const std::vector<std::u16string>& names,
                          const std::u16string& where, const std::u16string& tail,
                          const std::vector<int32_t>& extra_pairs, vyr::odbc::CliCursor* cursor, int16_t* lineage_params);
// Binds the lineage pairs and, after `extra` caller's parameters, the stream's own.
int db_state_rows_bind(DB_STREAM* stream, const DB_STATE_SELECT* select, int16_t lineage_params, int16_t extra,
                       vyr::odbc::CliCursor* cursor);
// A temporary log file of row ids that the versioned read joins; deleted again on failure.
int db_state_ids_log(DB_INSTANCE* inst, const DB_REGINFO& registration, const int64_t* ids, int32_t count,
                     DB_LOGFILE_INFO* log);

}  // namespace vyr::sqlserver
