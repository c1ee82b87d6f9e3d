// Updates in a version's state on a CLI build. Each row the state sees is routed by the
// state it comes from: a row the edited state wrote changes in place in the adds table;
// a row of the base or of an ancestor state is copied into the adds table under the
// edited state with the new values, and its old version gets a deletes-table row. The
// rows come from the versioned read restricted by the caller's condition, one row id, or
// an ordered id list (in the read's text up to 150 ids, else through a temporary log
// file). How a value, a shape, a document and CAD data are bound and written is the
// build's: it keeps the row's shape in its own context, derived from this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/column_def.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct StateUpdateContext {
  StateUpdateContext() = default;
  StateUpdateContext(const StateUpdateContext&) = delete;
  StateUpdateContext& operator=(const StateUpdateContext&) = delete;
  ~StateUpdateContext();  // the temporary log file of the ids goes
  DB_INSTANCE* inst = nullptr;
  bool row_variant = false;  // the row id is the last of each call's values
  bool ordered = false;
  std::vector<DB_COLUMN_DEF> defs;  // the caller's columns, the row id last in the row variant
  int16_t update_count = 0;         // the columns updated
  std::u16string where;             // the condition, parenthesised; empty with the log file
  std::vector<int64_t> ids;         // the ordered ids in the read's text
  bool ids_in_log = false;
  DB_LOGFILE_INFO log{};
  StateDeleteContext tables;             // names, layer and the deletes rows
  std::vector<std::u16string> business;  // the business table's columns, in table order
  std::vector<int16_t> updated_at;       // per business column the update column, -1 none
  vyr::odbc::CliCursor select;
  bool select_prepared = false;
  bool select_executed = false;  // an ordered update reads its rows once
  int16_t params = 0;
  vyr::odbc::CliCursor copy_from_base, copy_from_adds, in_place, unpin;
  bool copy_base_ready = false, copy_adds_ready = false, in_place_ready = false, unpin_ready = false;
  // The layer's spatial column among the update columns (-1 none); on a binary layer the
  // read also takes the row's feature id, third.
  int16_t shape_at = -1;
  bool binary_shape = false;
  // A log file of the layer's features gets a binary layer's feature ids, which the read
  // then takes along too.
  bool log_features = false;
  bool read_fid = false;
  int32_t copied = 0;  // rows copied since the last commit control
  // A native layer keeping geometry attributes gets them with the shape when the caller
  // does not name KWX_GEOMATTR_DATA.
  bool appended_attributes = false;
  // The raster column among the update columns (-1 none) when its rows refer to raster
  // rows; the read then takes the row's raster id along, last.
  int16_t raster_at = -1;
  // A native layer keeping CAD data in its side table: a row's CAD row per state follows
  // the row into the edited state.
  bool cad_side = false;
  // The condition is the client's (set by its check): it may name any column, so the read
  // carries the business columns too. The engine's own conditions name the row id alone.
  bool client_condition = false;
};

struct StateUpdatePolicy {
  const StateEditPolicy* edits;
  // A name part without its quotes.
  std::u16string (*bare_part)(std::u16string_view part);
  // Update column j: its parameter's (type, size), and its value bound at marker `at`.
  int (*param_pair)(DB_STREAM* stream, StateUpdateContext& context, const DB_REGINFO& registration, int16_t j,
                    int32_t* type, int32_t* size);
  int (*bind_value)(DB_STREAM* stream, StateUpdateContext& context, const DB_REGINFO& registration,
                    vyr::odbc::CliCursor& cursor, int16_t at, int16_t j, const int16_t* indicators,
                    void* const* values);
  // A native layer keeping CAD data in its side table; one keeping geometry attributes.
  bool (*cad_side_table)(const QO_LAYER* layer);
  bool (*geometry_attributes)(const QO_LAYER* layer);
  // The raster column's storage kind becomes the stream's.
  void (*note_raster_kind)(DB_STREAM* stream, const QO_RASTERCOLUMN& raster);
  // The stream's XML state for the update's columns, its columns' names appended to the
  // read's; the number of its columns; the row's documents (among the row's writes)
  // and, after the row, those changed in place.
  int (*xml_init)(DB_STREAM* stream, const DB_REGINFO& registration, int16_t count, const DB_COLUMN_DEF* defs,
                  std::vector<std::u16string>* names);
  size_t (*xml_columns)(DB_STREAM* stream);
  int (*xml_update_docs)(DB_STREAM* stream, const std::u16string& business_table, const std::u16string& adds_table,
                         const std::u16string& row_id_column, const int32_t* current_ids, bool from_other_state,
                         const int16_t* indicators, void* const* values, bool* in_place);
  int (*xml_update_in_place)(DB_STREAM* stream, const int16_t* indicators, void* const* values);
  // The row's shape, kept in the build's context: the marker of the shape column, the
  // caller's shape as a new value, the shape of a row changed in place (a binary layer's
  // feature rewritten, removed or new), its binding and its attributes', and the feature
  // id it leaves the row (0 for none).
  int (*shape_marker)(DB_STREAM* stream, StateUpdateContext& context, std::u16string* marker);
  int (*new_shape)(DB_STREAM* stream, StateUpdateContext& context, const int16_t* indicators, void* const* values);
  int (*in_place_shape)(DB_STREAM* stream, StateUpdateContext& context, const DB_REGINFO& registration,
                        bool fid_null, int64_t fid, const int16_t* indicators, void* const* values);
  int (*bind_shape)(DB_STREAM* stream, StateUpdateContext& context, vyr::odbc::CliCursor& cursor, int16_t at);
  int (*bind_shape_attributes)(StateUpdateContext& context, vyr::odbc::CliCursor& cursor, int16_t at);
  int64_t (*shape_feature_id)(const StateUpdateContext& context);
  // The CAD row of a row in the edited state.
  int (*write_state_cad)(DB_STREAM* stream, StateUpdateContext& context, int64_t row_id, int64_t row_state,
                         int64_t edited, const int16_t* indicators, void* const* values);
  // The connection's commit interval told of `edits` edits.
  int (*auto_commit)(DB_INSTANCE* inst, int32_t edits);
  // A shape written over more than one marker (a constructor of the value and its
  // annotation text, say): the (type, size) pairs of the markers after its first, which
  // bind_shape binds too (null: one marker).
  void (*shape_more_pairs)(std::vector<int32_t>* pairs) = nullptr;
};

// A policy's parts for a build whose edits in a state write no documents, no CAD data
// and no geometry attributes beside the shape (tables with documents are the build's to
// refuse: -83): those hooks answer nothing to do.
void state_update_policy_plain_rows(StateUpdatePolicy* policy);

// The condition of DB_stream_update_state_init must hold on the adds table too, where
// the state's rows live: prepared there once to check it.
int state_update_check_where(const StateUpdatePolicy& policy, DB_STREAM* stream, StateUpdateContext& context,
                             const DB_REGINFO& registration, const VYRWCHAR* first_column);
// The ordered id list of DB_stream_update_ordered_state_init: in the read's text up to
// 150 ids, else through a temporary log file that the read joins.
int state_update_ordered_ids(const StateUpdatePolicy& policy, DB_STREAM* stream, StateUpdateContext& context,
                             const DB_REGINFO& registration, const int64_t* ids, int32_t count);
// One execution: the rows read (prepared at the first) and each routed.
int state_update_execute(const StateUpdatePolicy& policy, DB_STREAM* stream, StateUpdateContext& context,
                         const DB_REGINFO& registration, const DB_STATE_SELECT* select, const int16_t* indicators,
                         void* const* values, int32_t log_descriptor);
// The versioned read of one column of the update's rows (with the row id after it), on
// `cursor`, bound; the caller executes it.
int state_update_read_prepare(const StateUpdatePolicy& policy, DB_STREAM* stream, StateUpdateContext& context,
                              const DB_REGINFO& registration, const DB_STATE_SELECT* select, const VYRWCHAR* column,
                              const int64_t* row_id, vyr::odbc::CliCursor* cursor);

}  // namespace vyr::cli
