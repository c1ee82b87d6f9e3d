// The areas an edit touches, in system units, for the automatic area lock: the new
// shape of an insert, the rows an update or delete is about to change grown by the new
// shape, one row to delete. The stored rows' envelopes come from the layer's envelope
// queries; the growth by the new shape is common's.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_edit_envelopes.h"
#include "layers/ora_layer_envelope.h"
#include "layers/ora_sdo_layer.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_insert_stream.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

// Helpers of their own namespace: the unity build puts this file beside others.
namespace vyr::ora::edit_envelopes {

namespace {

using Text = std::u16string;

// The shape column of the stream's open edit, -1 without one: a versioned update's
// first.
int16_t edit_shape_column(DB_STREAM* s) {
  if (s->state_edit && s->state_edit->update) return s->state_edit->update->shape_at;
  if (s->change && s->change->update_kind != OraChangeStream::kNone) return int16_t(s->change->values.shape_column);
  if (s->insert) return int16_t(s->insert->values.shape_column);
  return -1;
}

bool is_empty(const double e[4]) { return e[0] > e[2] || e[1] > e[3]; }

// An SDO_GEOMETRY layer keeps its shapes as values of its own table: their extent is
// the DBMS's aggregate.
bool sdo_values(const QO_LAYER* layer) {
  constexpr int32_t kBinaryKinds = 0x1000000 | 0x2000000 | 0x10000000, kStGeometry = 0x4000000, kSdo = 0x8000000;
  return !(layer->eflags & (kBinaryKinds | kStGeometry)) && (layer->eflags & kSdo);
}

// The DBMS's extent of an SDO_GEOMETRY layer's values a condition of its table selects;
// a failure is the stream's too.
int sdo_rows(DB_STREAM* s, const QO_LAYER* layer, const Text& condition, double extent[4]) {
  DB_INSTANCE* inst = s->common.instance;
  const Text table = Text(layer->owner) + u"." + layer->table_name;
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = condition.c_str();
  const int rc = DB_layer_calculate_envelope(inst, layer, &q, nullptr, 0, extent, nullptr, nullptr);
  if (rc != 0) s->common.xerr = inst->common.xerr;
  return rc;
}

// The same with the stream's parameters bound to the condition's markers: the layer's
// table read as a, its values fetched.
int sdo_rows_bound(DB_STREAM* s, const QO_LAYER* layer, const Text& condition, double extent[4]) {
  DB_INSTANCE* inst = s->common.instance;
  const Text table = Text(layer->owner) + u"." + layer->table_name, column = layer->spatial_column;
  for (const Text& n : {Text(layer->owner), Text(layer->table_name), column})
    if (int rc = db_ddl_name_check(n)) return rc;
  Text where;
  if (int rc = vyr::common::db_sql_edit_where(condition.c_str(), &where)) return rc;
  const Text qualifier = table + u".";
  for (size_t at = where.find(qualifier); at != Text::npos; at = where.find(qualifier, at + 2))
    where.replace(at, qualifier.size(), u"a.");
  const Text sql = u"SELECT a." + column + u" FROM " + table + u" a" + (where.empty() ? Text() : u" WHERE (" + where + u")");
  extent[0] = extent[1] = DB_ENVELOPE_EMPTY_MIN;
  extent[2] = extent[3] = DB_ENVELOPE_EMPTY_MAX;
  double z[2] = {0, 0};
  const int rc = db_sdo_rows_extent(inst, sql, nullptr, extent, &z[0], &z[1], s->sql_text.param_count,
                                    [s](DB_VYA* vya) { return db_stream_set_parameter_values(s, vya); });
  // A bind's failure is in the stream already; the DBMS's is the instance's.
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code != 0) s->common.xerr = inst->common.xerr;
  return rc;
}

// The layer-unit extent of the rows a condition of the layer's table selects, the
// stream's parameters bound.
int present_rows(DB_STREAM* s, const QO_LAYER* layer, const Text& condition, double extent[4]) {
  if (sdo_values(layer)) {
    if (s->sql_text.param_count <= 0) return sdo_rows(s, layer, condition, extent);
    // The aggregate binds no parameter of the stream's: the values the condition
    // selects, its markers bound, are read and widen the extent one by one.
    return sdo_rows_bound(s, layer, condition, extent);
  }
  const Text table = Text(layer->owner) + u"." + layer->table_name;
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = condition.c_str();
  Text sql;
  bool where = false;
  if (int32_t rc = envelopes::S_build_envelope_sql(s->common.instance, *layer, &q, &sql, &where)) return rc;
  return envelopes::S_stream_exec_get_envelope(s, sql, extent);
}

// The rows of the stream's update by condition (none without one: an empty extent).
int update_rows(DB_STREAM* s, const QO_LAYER* layer, double extent[4]) {
  extent[0] = extent[1] = DB_ENVELOPE_EMPTY_MIN;
  extent[2] = extent[3] = DB_ENVELOPE_EMPTY_MAX;
  const OraChangeStream* c = s->change;
  if (!c || c->update_kind != OraChangeStream::kWhere) return 0;
  return present_rows(s, layer, c->where, extent);
}

const vyr::common::EnvelopeUpdatePolicy kUpdatePolicy{true, edit_shape_column, update_rows};

}  // namespace

// The rows of the delete the stream was set up for: the same area lock as an update's.
int32_t export_get_delete(DB_STREAM* s, const DB_REGINFO* reg, int64_t envelope[4], int32_t* layer_id) {
  if (!s || !s->common.instance || !reg || !envelope) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const OraChangeStream* c = s->change;
  if (!c || c->delete_target.empty()) return 0;
  VYRWCHAR full[kOwnerPartUnits + 1 + kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, full)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(s->common.instance, s, full, nullptr, nullptr, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  // Its markers as the stream's parameters bind them.
  Text condition;
  const int32_t markers = db_sql_rewrite_placeholders(c->delete_where, &condition);
  if (markers < 0) return markers;
  double extent[4];
  if (int rc = present_rows(s, layer, markers > 0 ? condition : c->delete_where, extent)) return rc;
  if (is_empty(extent)) return 0;
  if (int rc = vyr::common::db_envelope_to_system(layer, extent, envelope)) return rc;
  if (layer_id) *layer_id = layer->layer_id;
  return 0;
}

// One row of a registered layer table: -22 when it has no shape.
int32_t export_get_delete_by_id(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int64_t envelope[4],
                                int32_t* layer_id) {
  if (!s || !s->common.instance || !reg || !envelope) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  VYRWCHAR full[kOwnerPartUnits + 1 + kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, full)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, s, full, nullptr, nullptr, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (int rc = db_ddl_name_check(reg->rowid_column)) return rc;
  const Text condition = Text(full) + u"." + reg->rowid_column + u" = " + vyr::core::widen(std::to_string(row_id));
  const VYRWCHAR* names[1] = {full};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = condition.c_str();
  double extent[4];
  const int rc = DB_layer_calculate_envelope(inst, layer, &q, nullptr, 0, extent, nullptr, nullptr);
  if (rc != 0 || is_empty(extent)) {
    s->common.xerr = inst->common.xerr;
    return rc != 0 ? rc : QO_ROW_NOEXIST;
  }
  if (int c = vyr::common::db_envelope_to_system(layer, extent, envelope)) return c;
  if (layer_id) *layer_id = layer->layer_id;
  return 0;
}

// The stored envelope (layer units) of the row an update by key is about to change.
int32_t export_get_rows_update(DB_STREAM* s, double envelope[4], const int64_t* const* row_id,
                               const VYRWCHAR* rowid_column, int32_t* layer_id) {
  if (!s || !s->common.instance || !envelope || !row_id || !*row_id || !rowid_column) return QO_INVALID_POINTER;
  const QO_LAYER* layer = s->common.layer;
  if (edit_shape_column(s) < 0 || !layer) return 0;
  vyr_xerr_clear(&s->common.xerr);
  OraColumnName key;
  if (int rc = db_parse_column_name(rowid_column, layer->owner, &key)) return rc;
  if (int rc = db_ddl_name_check(key.column)) return rc;
  const Text table = Text(layer->owner) + u"." + layer->table_name;
  if (sdo_values(layer)) {
    // The stored value of the row: the key written as the number it is.
    envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
    envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
    const int rc = sdo_rows(s, layer, table + u"." + key.column + u" = " + vyr::core::widen(std::to_string(**row_id)),
                            envelope);
    if (rc == 0 && layer_id) *layer_id = layer->layer_id;
    return rc;
  }
  const Text condition = table + u"." + key.column + u" = :a1";
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = condition.c_str();
  Text sql;
  bool where = false;
  if (int32_t rc = envelopes::S_build_envelope_sql(s->common.instance, *layer, &q, &sql, &where)) return rc;
  const int32_t rc = envelopes::S_exec_get_row_envelope(s, sql, ":a1", **row_id, envelope, nullptr, nullptr);
  if (rc == 0 && layer_id) *layer_id = layer->layer_id;
  return rc;
}

}  // namespace vyr::ora::edit_envelopes

using vyr::ora::edit_envelopes::kUpdatePolicy;

const vyr::common::EnvelopeUpdatePolicy& vyr::ora::db_envelope_update_policy() { return kUpdatePolicy; }

extern "C" {

int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values, int64_t envelope[4],
                           int32_t* layer_id) {
  return vyr::common::db_envelope_export_get_insert(stream, kUpdatePolicy, indicators, values, envelope, layer_id);
}

int DB_envelope_get_delete(DB_STREAM* stream, const DB_REGINFO* registration, int64_t envelope[4], int32_t* layer_id) {
  try {
    return vyr::ora::edit_envelopes::export_get_delete(stream, registration, envelope, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t, double envelope[4], int32_t, const int64_t* const* row_id,
                                const VYRWCHAR* rowid_column, int32_t* layer_id) {
  try {
    return vyr::ora::edit_envelopes::export_get_rows_update(stream, envelope, row_id, rowid_column, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                 int64_t envelope[4], int32_t* layer_id) {
  try {
    return vyr::ora::edit_envelopes::export_get_delete_by_id(stream, registration, row_id, envelope, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
