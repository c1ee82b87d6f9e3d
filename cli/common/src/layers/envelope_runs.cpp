// The envelope exports over the build's envelope SELECT.
#include "vyr/cli/layers/envelope_runs.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/statistics.h"
#include "vyr/cli/stream/envelope_fetch.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;
using vyr::common::db_envelope_to_system;

// Ids per envelope statement.
constexpr int32_t kIdBatch = 150;

// The order is min x, min y, max x, max y, and a minimum above its maximum on either axis means no
// shape was found. Equal values are not empty: a single point at (5, 5) gives {5, 5, 5, 5}.
bool envelope_empty(const double env[4]) { return env[0] > env[2] || env[1] > env[3]; }

// The envelope SELECT over one table of the layer and a where clause.
int one_table_envelope_sql(const EnvelopePolicy& p, DB_INSTANCE* inst, const QO_LAYER* layer, const Text& table,
                           const Text& where, Text* sql) {
  // The query info only borrows the table and where texts, so it must not outlive this call.
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = where.c_str();
  bool started = false;
  return p.envelope_sql(inst, layer, &q, nullptr, nullptr, &started, sql);
}

// The policy's own lookup wins when it is set; otherwise the backend's registered-table lookup
// answers.
int row_query_column(const EnvelopePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                     VYRWCHAR column[DB_REGINFO_NAME_LEN]) {
  return p.row_query_column ? p.row_query_column(inst, registration, column)
                            : DB_registered_table_get_row_query_column(inst, registration, column);
}

// Runs a finished envelope statement through the policy's reader if it has one, else through the
// shared one. Callers pass real z pointers, with scratch space where they do not want the z range.
int fetch(const EnvelopePolicy& p, DB_INSTANCE* inst, const Text& sql, double envelope[4], double* zmin,
          double* zmax) {
  return p.fetch_envelope ? p.fetch_envelope(inst, sql, envelope, zmin, zmax)
                          : db_fetch_envelope(inst, sql, envelope, zmin, zmax);
}

}  // namespace

// Answers from the layer's grid when the caller allows it and the layer has one, and otherwise
// runs the envelope SELECT. The result stays in the layer's plane coordinates, and an empty one is
// not translated here.
int db_layer_calculate_envelope(const EnvelopePolicy& p, DB_INSTANCE* inst, const QO_LAYER* layer,
                                const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, int32_t use_grid,
                                double envelope[4], double* zmin, double* zmax) {
  if (!inst || !layer || !envelope) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    double z[2];
    // The grid call is not given the state, so a state with a non-zero filter_type has to go
    // through the SELECT.
    if (use_grid && (!state || state->filter_type == 0) && p.has_grid(*layer))
      return p.grid_envelope(inst, layer, envelope, zmin ? zmin : &z[0], zmax ? zmax : &z[1]);
    bool where = false;
    Text sql;
    if (int rc = p.envelope_sql(inst, layer, tables, state, nullptr, &where, &sql)) return rc;
    return fetch(p, inst, sql, envelope, zmin ? zmin : &z[0], zmax ? zmax : &z[1]);
  } catch (...) {
    // No exception leaves the function: whatever is thrown while the texts are built is reported
    // as lack of memory.
    return QO_OUT_OF_MEMORY;
  }
}

// Follows the same path as the layer envelope, but the statement goes to row_envelope together
// with the row id, and errors are cleared on the stream and not on the instance.
int db_layer_calculate_row_envelope(const EnvelopePolicy& p, DB_STREAM* stream, const QO_LAYER* layer,
                                    const DB_QUERYINFO* tables, int32_t use_grid, double envelope[4], double* zmin,
                                    double* zmax, const int64_t* row_id) {
  if (!stream || !layer || !envelope || !row_id) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  try {
    double z[2];
    if (use_grid && p.has_grid(*layer))
      return p.grid_envelope(inst, layer, envelope, zmin ? zmin : &z[0], zmax ? zmax : &z[1]);
    bool where = false;
    Text sql;
    if (int rc = p.envelope_sql(inst, layer, tables, nullptr, nullptr, &where, &sql)) return rc;
    return p.row_envelope(inst, stream, sql, envelope, zmin ? zmin : &z[0], zmax ? zmax : &z[1], *row_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Appends a condition on the feature ids to the layer's envelope SELECT and returns the result in
// the layer's integer system units.
int db_envelope_get_by_fids(const EnvelopePolicy& p, DB_STREAM* stream, const QO_LAYER* layer, int32_t count,
                            const int64_t* fids, int64_t envelope[4]) {
  if (!stream || !layer || !fids || !envelope) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (count <= 0) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  try {
    bool where = false;
    Text sql;
    if (int rc = p.envelope_sql(inst, layer, nullptr, nullptr, nullptr, &where, &sql)) return rc;
    // envelope_sql reports through the flag whether its text already has a where clause. If it
    // has, the id condition is joined with "and"; a second "where" would break the statement.
    sql += where ? u" and " : u" where ";
    // The policy may supply a condition builder that needs the instance and can fail; it takes
    // precedence over the plain one.
    if (p.fid_condition_of) {
      Text condition;
      if (int rc = p.fid_condition_of(inst, *layer, count, fids, &condition)) return rc;
      sql += condition;
    } else {
      sql += p.fid_condition(*layer, count, fids);
    }
    double env[4], z[2];
    int rc = fetch(p, inst, sql, env, &z[0], &z[1]);
    if (rc != 0) {
      // The query ran on the instance, so its error details sit there; the caller holds the stream
      // and would not see them without this copy.
      db_stream_copy_instance_xerr(inst, stream);
      return rc;
    }
    if (envelope_empty(env)) {
      // No shape is a success with an inverted envelope, the same one db_envelope_get_id_list
      // starts from. It is set directly because there are no real coordinates to convert.
      envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
      envelope[2] = envelope[3] = 0;
      return 0;
    }
    return db_envelope_to_system(layer, env, envelope);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Passes the log file to the statement builder along with the tables and state, and never takes
// the grid path.
int db_envelope_get_by_logfile(const EnvelopePolicy& p, DB_INSTANCE* inst, const QO_LAYER* layer,
                               const DB_LOGFILE_INFO* log, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                               double envelope[4], double* zmin, double* zmax) {
  if (!inst || !layer || !log || !envelope) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    bool where = false;
    Text sql;
    if (int rc = p.envelope_sql(inst, layer, tables, state, log, &where, &sql)) return rc;
    double z[2];
    return fetch(p, inst, sql, envelope, zmin ? zmin : &z[0], zmax ? zmax : &z[1]);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Finds the envelope of the stored row that the stream is about to edit, taking the layer from the
// stream itself.
int db_envelope_get_rows_update(const EnvelopePolicy& p, DB_STREAM* stream, double envelope[4],
                                const int64_t* const* row_id, const VYRWCHAR* rowid_column, int32_t* layer_id) {
  if (!stream || !envelope || !row_id || !*row_id || !rowid_column) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  const QO_LAYER* layer = ::common_state(stream)->layer;
  // With no shape column in the edit, or no layer on the stream, there is nothing to find: the
  // call succeeds and leaves envelope and layer_id untouched.
  if (p.edit_shape_column(stream) < 0 || !layer) return 0;
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  try {
    Text where;
    // The key is compared with a parameter marker, not a literal; the value itself goes to
    // row_envelope below as **row_id.
    if (int rc = p.key_condition(inst, layer, rowid_column, u"?", &where)) return rc;
    Text sql;
    if (int rc = one_table_envelope_sql(p, inst, layer, p.edit_table(*layer), where, &sql)) return rc;
    double z[2];
    int rc = p.row_envelope(inst, stream, sql, envelope, &z[0], &z[1], **row_id);
    if (rc == QO_NO_MORE_ROWS) rc = 0;  // no such row: nothing to widen
    // Also set when the row was not found, since that code has just been turned into 0.
    if (rc == 0 && layer_id) *layer_id = layer->layer_id;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Collects the envelope of a list of row ids in batches, so that no statement carries more than
// kIdBatch ids.
int db_envelope_get_id_list(const EnvelopePolicy& p, DB_STREAM* stream, const DB_REGINFO* registration,
                            const QO_LAYER* layer, const int64_t* ids, int32_t count, int64_t envelope[4]) {
  if (!stream || !registration || !layer || !envelope || (count > 0 && !ids)) return QO_INVALID_POINTER;
  // Set before anything can fail, and at the same time the neutral start for the merging below. If
  // a later batch fails, the envelope already holds the batches before it.
  envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
  envelope[2] = envelope[3] = 0;
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  try {
    VYRWCHAR rowid[DB_REGINFO_NAME_LEN] = {};
    if (int rc = row_query_column(p, inst, registration, rowid)) return rc;
    // Tested after the column lookup, so a failing lookup is reported even for an empty list.
    if (count <= 0) return 0;
    // If rows are looked up by the spatial column itself, the ids are feature ids, and the whole
    // list goes to the feature-id export in one call.
    if (p.same_name(inst, rowid, layer->spatial_column))
      return DB_envelope_get_by_fids(stream, layer, count, ids, envelope);
    // The column comes from the registration; it still enters the text only as a name.
    if (int rc = DB_check_identifier(inst, rowid)) return rc;
    const Text table = p.edit_table(*layer);
    const VYRWCHAR* names[1] = {table.c_str()};
    // With 320 ids the batches start at 0, 150 and 300 and hold 150, 150 and 20 ids.
    for (int32_t at = 0; at < count; at += kIdBatch) {
      Text where = vyr::core::wstr(rowid) + u" IN (";
      // Each id is followed by a comma and the last comma is then overwritten by the closing
      // bracket: ids 4 and 7 give "IN (4,7)". A batch has at least one id, so the opening bracket
      // is never the character replaced.
      for (int32_t i = at; i < count && i < at + kIdBatch; ++i) where += vyr::core::widen(std::to_string(ids[i])) + u",";
      where.back() = u')';
      DB_QUERYINFO q{};
      q.table_count = 1, q.tables = names, q.where = where.c_str();
      double env[4];
      // The grid is switched off because its answer would cover the layer and not the ids in the
      // where clause.
      if (int rc = DB_layer_calculate_envelope(inst, layer, &q, nullptr, 0, env, nullptr, nullptr)) {
        db_stream_copy_instance_xerr(inst, stream);
        return rc;
      }
      // A batch without shapes adds nothing, and its inverted box must not reach the conversion.
      if (envelope_empty(env)) continue;
      int64_t batch[4];
      if (int rc = db_envelope_to_system(layer, env, batch)) return rc;
      // Merged in system units: {10, 10, 20, 20} and {5, 15, 12, 30} give {5, 10, 20, 30}.
      envelope[0] = std::min(envelope[0], batch[0]), envelope[1] = std::min(envelope[1], batch[1]);
      envelope[2] = std::max(envelope[2], batch[2]), envelope[3] = std::max(envelope[3], batch[3]);
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The envelope of the registration's table's rows under the condition `condition_of`
// gives for the table's layer: a failed query is returned first (the DBMS's words
// copied to the stream), then no row with a shape is -22.
int registered_rows_envelope(const EnvelopePolicy& p, DB_STREAM* stream, const DB_REGINFO* registration,
                             const std::function<int(DB_INSTANCE*, const QO_LAYER*, Text*)>& condition_of,
                             int64_t envelope[4], int32_t* layer_id) {
  if (!stream || !registration || !envelope) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  try {
    VYRWCHAR full[32 + 32 + 160 + 3] = {};
    if (int rc = DB_table_make_name(registration->database_name, registration->owner, registration->table_name,
                                    full))
      return rc;
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, full, nullptr, nullptr, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    Text where;
    if (int rc = condition_of(inst, layer, &where)) return rc;
    // Clears what the lookups above may have left, so that the error copied to the stream below
    // belongs to the envelope query.
    DB_instance_clear_xerr(inst);
    Text sql;
    if (int rc = one_table_envelope_sql(p, inst, layer, vyr::core::wstr(full), where, &sql)) return rc;
    double env[4], z[2];
    int rc = fetch(p, inst, sql, env, &z[0], &z[1]);
    if (rc != 0) {
      // A failed query is no missing row: the caller hears of the failure itself.
      db_stream_copy_instance_xerr(inst, stream);
      return rc;
    }
    if (envelope_empty(env)) return QO_ROW_NOEXIST;  // no row, or a row without a shape
    if ((rc = db_envelope_to_system(layer, env, envelope)) != 0) return rc;
    // Set only after the conversion has succeeded; on any earlier return the caller's value stays.
    if (layer_id) *layer_id = layer->layer_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// Builds the key condition in a callback because it needs the layer, which is known only once the
// table has been looked up. The row id is written into the text as a decimal number.
int db_envelope_get_delete_by_id(const EnvelopePolicy& p, DB_STREAM* stream, const DB_REGINFO* registration,
                                 int64_t row_id, int64_t envelope[4], int32_t* layer_id) {
  return registered_rows_envelope(
      p, stream, registration,
      [&](DB_INSTANCE* inst, const QO_LAYER* layer, Text* where) {
        VYRWCHAR rowid[DB_REGINFO_NAME_LEN] = {};
        if (int rc = row_query_column(p, inst, registration, rowid)) return rc;
        return p.key_condition(inst, layer, rowid, vyr::core::widen(std::to_string(row_id)), where);
      },
      envelope, layer_id);
}

// The condition is used exactly as given, without the word "where", and no row-id column is looked
// up.
int db_envelope_get_delete_where(const EnvelopePolicy& p, DB_STREAM* stream, const DB_REGINFO* registration,
                                 const Text& condition, int64_t envelope[4], int32_t* layer_id) {
  return registered_rows_envelope(
      p, stream, registration,
      [&](DB_INSTANCE*, const QO_LAYER*, Text* where) {
        *where = condition;
        return 0;
      },
      envelope, layer_id);
}

// Works in plane coordinates and hands the extent back as fetched: there is no conversion and no
// empty test, so a caller has to check for an inverted box.
int db_envelope_edit_rows(const EnvelopePolicy& p, DB_STREAM* stream, const QO_LAYER* layer, const Text& condition,
                          double extent[4]) {
  if (!stream || !layer || !extent) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = ::common_state(stream)->instance;
  Text sql;
  if (int rc = one_table_envelope_sql(p, inst, layer, p.edit_table(*layer), condition, &sql)) return rc;
  double z[2];
  const int rc = fetch(p, inst, sql, extent, &z[0], &z[1]);
  if (rc != 0) db_stream_copy_instance_xerr(inst, stream);
  return rc;
}

}  // namespace vyr::cli
