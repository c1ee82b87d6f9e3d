// The edits of rows in a version's state on a CLI build: the tables and statements one
// edit shares (the business, adds and deletes tables, the layer, the deletes-table rows
// in arrays, the versioned read of the rows), and the delete of rows in a state. A row of
// the edited state itself leaves the adds table (with its binary feature when no other
// row uses it); a row of the base or of an ancestor state gets a deletes-table row.
// Documents and rasters of removed rows go after them when no other row refers to them.
// The build hands in its names, its texts that differ, its transactions and its helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_doc_cleanup.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The tables and statements of one edit in a version's state: the business, adds and
// deletes tables, the layer, and the statements each kind of row needs.
struct StateDeleteContext {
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
  // The table's raster column: its rows refer to rasters by id (rasters kept in the row
  // go with their rows and need nothing of this).
  bool raster_read = false;
  bool rasters = false;  // rows refer to raster rows: the read takes the raster id along
  QO_RASTERCOLUMN raster{};
  vyr::odbc::CliCursor raster_use;
  bool raster_use_prepared = false;
  // Rasters of removed or rewritten adds rows that no other row refers to, deleted once
  // those rows no longer refer to them.
  std::vector<int32_t> unused_rasters;
};

// Writes of one unit (a row, or a batch of removed rows and what only they used) that
// stand or fall together: inside a transaction through a savepoint, else in a
// transaction of their own.
struct StateUndo {
  bool started = false, saved = false;
};

struct StateEditPolicy {
  // database.owner.table of the registration, as the versioned read names it.
  std::u16string (*table_name)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // A table beside the registration's (its adds "a<id>" and deletes "d<id>") or beside
  // the layer's (its feature "f<id>" and grid-index "s<id>" tables), as SQL names it.
  std::u16string (*beside)(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& name);
  std::u16string (*beside_layer)(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& name);
  // The registered table and a column as an edit's statements name them.
  std::u16string (*registered_name)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  std::u16string (*column_name)(const VYRWCHAR* name);
  // The layer keeps its shapes in a feature table; its feature ids are 64-bit.
  bool (*binary_layer)(const QO_LAYER& layer);
  bool (*wide_feature_ids)(const QO_LAYER& layer);
  // The raster column's rows refer to raster rows by id.
  bool (*rasters_by_id)(const QO_RASTERCOLUMN& raster);
  // Whether a row other than the one edited refers to the raster (the statement prepared
  // first with `prepare`, on the primary connection); the raster's delete with its bands
  // and tiles.
  int (*raster_multiply_used)(DB_INSTANCE* inst, const std::u16string& registered, const std::u16string& adds,
                              const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                              bool prepare, vyr::odbc::CliCursor* statement, bool* used);
  int (*raster_delete)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& raster, int32_t raster_id);
  // The transaction of a unit: whether work is open, its start, commit and rollback; a
  // text run on the connection; the savepoint's set and rollback texts.
  bool (*in_transaction)(DB_INSTANCE* inst);
  int (*trans_start)(DB_INSTANCE* inst);
  int (*trans_commit)(DB_INSTANCE* inst);
  void (*trans_rollback)(DB_INSTANCE* inst);
  int (*run)(DB_INSTANCE* inst, const char16_t* sql);
  const char16_t* savepoint;
  const char16_t* savepoint_rollback;
  // The delete of the pending (row id, state) pairs from the adds table, and the delete
  // of their pinned-copy marks from the deletes table (empty for a build without them).
  void (*pending_delete_sql)(const StateDeleteContext& context, const std::u16string& rowid_column,
                             std::u16string* adds_delete, std::u16string* unpin);
  // The condition's names qualified by the registration's table qualified by `name`.
  int (*rewrite_where)(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view where,
                       std::u16string_view name, std::u16string* out);
  // A native layer's condition with its shapes' attributes answered by their methods.
  std::u16string (*map_attributes)(const std::u16string& where, const VYRWCHAR* spatial_column);
  // The versioned FROM text of the state select over the table; *uses the lineage pairs.
  int (*versioned_from)(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                        VYRWCHAR** from, int64_t* uses);
  // The stream's own parameters: their (type, size) pairs appended, and their values
  // bound from marker `first` on (nothing without parameters).
  void (*stream_param_pairs)(DB_STREAM* stream, std::vector<int32_t>* pairs);
  int (*bind_stream_params)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t first);
  // The registration's XML columns into the clean-up context (once); the documents only
  // the row at hand refers to collected; the collected ones deleted.
  int (*xml_init)(DB_INSTANCE* inst, const DB_REGINFO& registration, XmlDeleteContext* context);
  int (*xml_collect)(DB_INSTANCE* inst, DB_STREAM* stream, XmlDeleteContext* context);
  int (*xml_delete_collected)(DB_INSTANCE* inst, XmlDeleteContext* context);
  // What the build removes once a delete in a state has ended (null: nothing).
  int (*after_delete)(DB_STREAM* stream, const StateDeleteContext& context, const DB_REGINFO& registration);
  // Rows of the edited state removed from the adds table by one statement (0: 100).
  int32_t pairs_per_delete = 0;
};

// A policy's parts for a build whose layers keep their shapes in the business table and
// whose edits in a state keep no rasters or documents of their own (tables with them are
// the build's to refuse): no feature or index tables, no raster by id, documents none
// (-83 for a table that has them), conditions as the client wrote them, nothing after a
// delete.
void state_edit_policy_plain_rows(StateEditPolicy* policy);

// The entry of the state selection that reads this registration's table (its own, else
// the first). A selection without tables gets one made from the registration: its row-id
// column, read under "V__<registration id>"; -66 without a row-id column.
int state_entry(const DB_STATE_SELECT* select, const DB_REGINFO& registration, DB_STATE_SELECT_TABLE* entry);
// The table names and the layer of the context, once.
int state_edit_names(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                     const DB_REGINFO& registration);
// The table's raster column, read once; rasters is set when its rows refer to raster rows.
int state_edit_raster(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                      const DB_REGINFO& registration);
// Records the raster for deletion when no row but the one edited refers to it.
int state_note_raster_if_unused(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                                const DB_REGINFO& registration, int32_t raster_id);
// Deletes the recorded rasters (bands, tiles and rows) and forgets them.
int state_delete_unused_rasters(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context);
// Whether a row other than the one edited (in the base or any state) still uses the
// feature; its removal with its grid-index rows.
int state_shape_multiply_used(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                              const DB_REGINFO& registration, int64_t feature_id, bool* used);
int state_delete_feature(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                         int64_t feature_id);
int state_undo_begin(const StateEditPolicy& policy, DB_INSTANCE* inst, StateUndo* undo);
// Commits the unit (rc 0) or undoes it; returns rc, or the commit's failure.
int state_undo_end(const StateEditPolicy& policy, DB_INSTANCE* inst, const StateUndo& undo, int rc);
// One deletes-table row (row id, the state it came from, the edited state), sent in arrays
// of 100; the flush sends what waits.
int state_add_deletes_row(DB_STREAM* stream, StateDeleteContext& context, const DB_REGINFO& registration,
                          int64_t row_id, int64_t row_state, int64_t state);
int state_flush_deletes_rows(StateDeleteContext& context);
// Prepares on `cursor` the versioned read of `names` with the condition (its table names
// rewritten to the read's alias) and `tail`; the parameters are the lineage pairs
// (*lineage_params of them), `extra_pairs`, then the stream's own. The read carries
// `also_read` too (columns the condition names but the select list does not).
int state_rows_prepare(const StateEditPolicy& policy, DB_STREAM* stream, const StateDeleteContext& context,
                       const DB_REGINFO& registration, const DB_STATE_SELECT_TABLE& entry,
                       const DB_STATE_SELECT* select, const DB_LOGFILE_INFO* log,
                       const std::vector<std::u16string>& names, const std::u16string& where,
                       const std::u16string& tail, const std::vector<int32_t>& extra_pairs,
                       vyr::odbc::CliCursor* cursor, int16_t* lineage_params,
                       const std::vector<std::u16string>& also_read = {});
// The columns of `columns` that `names` does not hold (names compared without regard to
// case), in their order: what a read whose condition is the client's carries besides.
std::vector<std::u16string> state_columns_besides(const std::vector<std::u16string>& columns,
                                                  const std::vector<std::u16string>& names);
// The business table's columns that `names` does not hold, in the table's order.
int state_table_columns_besides(DB_INSTANCE* inst, const StateDeleteContext& context, const DB_REGINFO& registration,
                                const std::vector<std::u16string>& names, std::vector<std::u16string>* out);
// Binds the lineage pairs and, after `extra` caller's parameters, the stream's own.
int state_rows_bind(const StateEditPolicy& policy, DB_STREAM* stream, const DB_STATE_SELECT* select,
                    int16_t lineage_params, int16_t extra, vyr::odbc::CliCursor* cursor);
// A temporary log file of row ids that the versioned read joins; deleted again on failure.
int state_ids_log(const StateEditPolicy& policy, DB_INSTANCE* inst, const DB_REGINFO& registration,
                  const int64_t* ids, int32_t count, DB_LOGFILE_INFO* log);

// The delete of the rows the condition (or the log file) names in the state, with a
// context of its own: 0, -1002 without a row, or the failure.
int state_delete(const StateEditPolicy& policy, DB_STREAM* stream, const DB_REGINFO& registration,
                 const std::u16string& where, const DB_STATE_SELECT* select, const DB_LOGFILE_INFO* log);
// The delete of listed rows: their ids in the read's text up to 150, else through a
// temporary log file that the read joins.
int state_delete_by_ids(const StateEditPolicy& policy, DB_STREAM* stream, const DB_REGINFO& registration,
                        const int64_t* ids, int32_t count, const DB_STATE_SELECT* select);
// The delete the stream's edit set up, on its own context (its read prepared once).
int state_delete_execute(const StateEditPolicy& policy, DB_STREAM* stream, StateDeleteContext& context,
                         const DB_REGINFO& registration, const std::u16string& where, const DB_STATE_SELECT* select);

}  // namespace vyr::cli
