// The areas an edit stream touches on Informix, for its area locks: an update's rows as
// its condition selects them (the stream's parameter values bound) grown by the new shape,
// an insert's shape, and a delete's rows. The growth by a shape is common's; the extent
// of the rows is one envelope SELECT over the edited table.
#include "layers/ifx_edit_envelopes.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "layers/ifx_layer_sql.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_envelope_ids.h"
#include "stream/ifx_insert.h"
#include "stream/ifx_query_sql.h"
#include "stream/ifx_stream_values.h"
#include "stream/ifx_update.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The shape column of the stream's edit, -1 without an edit.
int16_t edit_shape_column(DB_STREAM* s) {
  return (s->update && s->update->buffers_set) || s->insert ? db_edit_shape_column(s) : -1;
}

// "SELECT min(QO_Xmin(t.c)),... FROM <the edited table>" with the edit's condition.
Text edit_envelope_sql(const QO_LAYER* layer, const Text& where) {
  const Text database = vyr::core::wstr(layer->database_name);
  const Text shape = vyr::core::wstr(layer->table_name) + u"." + vyr::core::wstr(layer->spatial_column);
  Text sql = u"SELECT min(QO_Xmin(" + shape + u")),min(QO_Ymin(" + shape + u")),max(QO_Xmax(" + shape +
             u")),max(QO_Ymax(" + shape + u")),min(QO_Zmin(" + shape + u")),max(QO_Zmax(" + shape + u")) FROM " +
             (database.empty() ? Text() : database + u":") + vyr::core::wstr(layer->owner) + u"." +
             vyr::core::wstr(layer->table_name) + u" ";
  if (!where.empty()) sql += u" where  (" + where + u")";
  return sql;
}

}  // namespace

// An envelope SELECT whose markers are the client's, each taking the stream's next
// parameter value (none with `stream_values` false): columns 1-4 the envelope, 5-6 the z
// range; no row leaves it empty.
int db_stream_get_envelope(DB_STREAM* s, const Text& sql, double envelope[4], double* zmin, double* zmax,
                           bool stream_values) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  *zmin = *zmax = 0;
  DB_INSTANCE* inst = s->common.instance;
  QueryText text;
  if (int rc = text.fragment(sql)) return rc;
  MarkerValues values;
  if (stream_values)
    if (int rc = db_parameter_marker_values(s->parameter_count, s->parameter_types,
                                            static_cast<const DB_PARAM_VALUE*>(s->parameter_values), false,
                                            &values.user))
      return rc;
  vyr::odbc::CliCursor c;
  if (!SQL_SUCCEEDED(c.allocateOn(inst, inst->primary)) || !SQL_SUCCEEDED(c.prepareStatementText(sql)))
    return db_stream_statement_failure(s, c, StreamPhase::kPrepare);
  if (int rc = db_bind_query_markers(&c, text.markers(), &values))
    return rc == QO_DB_IO_ERROR ? db_stream_statement_failure(s, c, StreamPhase::kBind) : rc;
  if (!SQL_SUCCEEDED(c.executeBound())) return db_stream_statement_failure(s, c, StreamPhase::kExecute);
  const SQLRETURN r = c.fetchRow();
  if (r == SQL_NO_DATA) return 0;
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, c, StreamPhase::kFetch);
  double* outs[6] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], zmin, zmax};
  for (SQLUSMALLINT i = 0; i < 6; ++i) {
    double v = 0;
    SQLLEN got = 0;
    if (!SQL_SUCCEEDED(c.getPiece(SQLUSMALLINT(i + 1), SQL_C_DOUBLE, &v, sizeof v, &got)))
      return db_stream_statement_failure(s, c, StreamPhase::kFetch);
    if (got != SQL_NULL_DATA) *outs[i] = v;
  }
  return 0;
}

namespace {

// The present extent of the rows the update changes.
int update_extent(DB_STREAM* s, const QO_LAYER* layer, double extent[4]) {
  const UpdateState* u = s->update;
  double z[2];
  if (!u) return QO_NOT_SET_UP;
  // One row by its id: the id is the condition's own value, not the stream's.
  if (u->by_row) {
    if (u->row_id < 0 || u->rowid_column.empty()) return QO_FUNCTION_NOT_SUPPORTED;
    if (!db_plain_name(u->rowid_column)) return QO_INVALID_NAME;
    const Text where = vyr::core::wstr(layer->table_name) + u"." + u->rowid_column + u" = " +
                       vyr::core::widen(std::to_string(u->row_id));
    return db_stream_get_envelope(s, edit_envelope_sql(layer, where), extent, &z[0], &z[1], false);
  }
  return db_stream_get_envelope(s, edit_envelope_sql(layer, u->where), extent, &z[0], &z[1], true);
}

const vyr::common::EnvelopeUpdatePolicy kUpdatePolicy{true, edit_shape_column, update_extent};

}  // namespace

const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy() { return kUpdatePolicy; }

}  // namespace vyr::informix

extern "C" {

int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values, int64_t envelope[4],
                           int32_t* layer_id) {
  return vyr::common::db_envelope_export_get_insert(stream, vyr::informix::kUpdatePolicy, indicators, values, envelope,
                                                    layer_id);
}

// The rows a delete's condition selects, in system units; none leaves the envelope
// empty and no layer.
int DB_envelope_get_delete(DB_STREAM* stream, const DB_REGINFO*, int64_t envelope[4], int32_t* layer_id) {
  if (!stream || !envelope) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!stream->delete_state) return 0;
  try {
    // The deleted table's layer; a table that is none has no area to lock.
    QO_LAYER* layer = nullptr;
    const int found = DB_layer_get_info_by_table_name(::common_state(stream)->instance, stream,
                                                      stream->delete_state->table.c_str(), nullptr, nullptr, &layer);
    if (found == QO_LAYER_NOEXIST || (found == 0 && !layer)) return 0;
    if (found != 0) return found;
    double env[4], z[2];
    const vyr::informix::Text sql = vyr::informix::edit_envelope_sql(layer, stream->delete_state->where);
    if (int rc = vyr::informix::db_stream_get_envelope(stream, sql, env, &z[0], &z[1], true)) return rc;
    if (env[0] > env[2] || env[1] > env[3]) return 0;
    if (int rc = vyr::common::db_envelope_to_system(layer, env, envelope)) return rc;
    if (layer_id) *layer_id = layer->layer_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
