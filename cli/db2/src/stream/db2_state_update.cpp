// Updates in a version's state on DB2: the CLI family's versioned update
// (vyr/cli/versioning/state_updates.h) over DB2's state-edit policy (stream/db2_state_edits.h).
// A row the edited state wrote changes in place in A<n>; a row of the base or of an
// ancestor state is copied into A<n> under the edited state with the new values, and its
// old version gets a D<n> row. Values bind as the client's types give them, a layer's
// shape through the Spatial Extender's constructor over its value and its annotation
// text; an ordered update's ids go in reads of at most 150. A raster a rewritten row
// alone held goes after it; tables whose rows keep documents are not updated in a state
// here yet (-83).
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "stream/db2_edit_values.h"
#include "stream/db2_insert_stream.h"
#include "stream/db2_shape_value.h"
#include "stream/db2_state_edits.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_stream_xml.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/versioning/state_updates.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

constexpr size_t kOrderedIdsPerRead = 150;

// The shared update's context with the row's new shape as the constructor takes it: its
// value and its annotation text.
struct Db2StateUpdateContext : vyr::cli::StateUpdateContext {
  std::vector<unsigned char> shape_value;
  bool shape_null = true;
  std::u16string anno;
};

Db2StateUpdateContext& own(vyr::cli::StateUpdateContext& x) { return static_cast<Db2StateUpdateContext&>(x); }

// The shared update's context, and an ordered update's whole id list: its reads take at
// most 150 ids each, the one holding the row each execution expects.
struct Db2StateUpdate {
  std::unique_ptr<Db2StateUpdateContext> x;
  std::vector<int64_t> ordered_ids;
  size_t read_from = 0, read_to = 0;  // the ids the current read takes
};

Db2StateUpdate* state_update(DB_STREAM* s) {
  return static_cast<Db2StateUpdate*>(s->parts[size_t(Db2StreamPart::kVersionedEdit)]);
}

void release_state_update(DB_STREAM* s, int32_t, int32_t) {
  delete state_update(s);
  s->parts[size_t(Db2StreamPart::kVersionedEdit)] = nullptr;
}

const Db2StreamPartRegistration kStateUpdateRelease(Db2StreamPart::kVersionedEdit, release_state_update);

U bare_part(std::u16string_view part) {
  if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"') part = part.substr(1, part.size() - 2);
  return U(part);
}

int param_pair(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, int16_t j, int32_t* type,
               int32_t* size) {
  // An XML column binds the id of the document the row refers to.
  if (int32_t id = 0; db_stream_xml_doc_id_at(s, j, &id)) return *type = DB_CT_INTEGER, *size = 4, 0;
  // The shape's value goes to the constructor's first marker as bytes.
  if (j == x.shape_at) {
    *type = DB_CT_BLOB;
    *size = 0;
    return 0;
  }
  return vyr::cli::db_edit_param_pair(x.defs[size_t(j)], type, size);
}

// The layer's constructor over the shape's value and its annotation text.
int shape_marker(DB_STREAM*, vyr::cli::StateUpdateContext& x, U* marker) {
  const QO_LAYER* layer = x.tables.layer;
  if (x.shape_at < 0) return 0;
  if (!layer || !layer->coordref) return QO_FUNCTION_NOT_SUPPORTED;
  *marker = db_shape_constructor_sql(layer->eflags, layer->coordref->srid);
  return 0;
}

// The caller's shape as the constructor's two values (NULL for a NULL shape).
int new_shape(DB_STREAM*, vyr::cli::StateUpdateContext& x, const int16_t* ind, void* const* values) {
  if (x.shape_at < 0) return 0;
  Db2StateUpdateContext& d = own(x);
  d.shape_null = ind[x.shape_at] == DB_IND_NULL || !values[x.shape_at];
  d.shape_value.clear();
  d.anno.clear();
  if (d.shape_null) return 0;
  if (!x.tables.layer) return QO_FUNCTION_NOT_SUPPORTED;
  const auto* shape = static_cast<const COMPRESSED_FEATURE*>(values[x.shape_at]);
  if (int rc = db_shape_value_encode(shape, *x.tables.layer, &d.shape_value)) return rc;
  if (shape->anno && shape->anno->text[0]) d.anno = vyr::core::wstr(shape->anno->text);
  return 0;
}

int bind_shape(DB_STREAM*, vyr::cli::StateUpdateContext& x, vyr::odbc::CliCursor& c, int16_t at) {
  const Db2StateUpdateContext& d = own(x);
  int rc = c.setBlob(at, d.shape_null ? 1 : 0, std::span<const unsigned char>(d.shape_value));
  if (rc == 0 && kShapeConstructorMarkers > 1) rc = c.setWString(at + 1, d.anno.empty() ? 1 : 0, d.anno.c_str());
  return rc;
}

int bind_value(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, vyr::odbc::CliCursor& c, int16_t at,
               int16_t j, const int16_t* ind, void* const* values) {
  if (int32_t id = 0; db_stream_xml_doc_id_at(s, j, &id)) return c.setInt(at, id > 0 ? 0 : 1, id);
  return vyr::cli::db_edit_bind_value(s->common.instance, &c, at, x.defs[size_t(j)], ind[j], values[j], nullptr);
}

// Each copied row counts twice against the connection's commit interval: its adds row
// and its deletes row.
int auto_commit(DB_INSTANCE* inst, int32_t edits) {
  for (int32_t i = 0; i < edits; i += 2)
    if (int rc = db_trans_auto_commit_control_pair(inst)) return rc;
  return 0;
}

const vyr::cli::StateUpdatePolicy& state_update_policy() {
  static const vyr::cli::StateUpdatePolicy policy = [] {
    vyr::cli::StateUpdatePolicy p{};
    p.edits = &db_state_edit_policy();
    p.bare_part = bare_part;
    p.param_pair = param_pair;
    p.bind_value = bind_value;
    // Documents go through the XML code (stream/db2_stream_xml.h).
    vyr::cli::state_update_policy_plain_rows(&p);
    db_stream_xml_state_update_policy(&p);
    p.shape_marker = shape_marker;
    p.new_shape = new_shape;
    // DB2 keeps the shape in the row: a row changed in place takes the new one as it is.
    p.in_place_shape = [](DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, bool, int64_t,
                          const int16_t* ind, void* const* values) { return new_shape(s, x, ind, values); };
    p.bind_shape = bind_shape;
    p.auto_commit = auto_commit;
    if (kShapeConstructorMarkers > 1)
      p.shape_more_pairs = [](std::vector<int32_t>* pairs) {
        pairs->push_back(DB_CT_NSTRING);
        pairs->push_back(kShapeAnnoWidth);
      };
    return p;
  }();
  return policy;
}

// The update's context on the stream, taking the caller's columns; what was there ends.
int begin(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, bool row_variant,
          vyr::cli::StateUpdateContext** out) {
  if (!r || count <= 0 || !defs) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (int rc = db_state_update_refused(*r)) return rc;
  if (!r->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  const int16_t updated = row_variant ? int16_t(count - 1) : count;
  if (updated < 1) return QO_INVALID_PARAM_VALUE;
  for (int16_t i = 0; i < count; ++i)
    if (!defs[i].name[0] || db_delimited_identifier(vyr::core::wstr(defs[i].name)).empty()) return QO_INVALID_NAME;
  // The stream takes the table's layer, as the plain update does: the set-up's shape
  // columns are described with it.
  QO_LAYER* layer = nullptr;
  const U target = vyr::core::wstr(r->owner) + u"." + vyr::core::wstr(r->table_name);
  if (int rc = db_edit_layer_of(s, r, target, QO_PRIV_UPDATE, &layer)) return rc;
  auto u = std::make_unique<Db2StateUpdate>();
  u->x = std::make_unique<Db2StateUpdateContext>();
  vyr::cli::StateUpdateContext* x = u->x.get();
  x->inst = s->common.instance;
  x->row_variant = row_variant;
  x->defs.assign(defs, defs + count);
  x->update_count = updated;
  release_state_update(s, 0, 0);
  db_stream_take_layer(s, layer, vyr::core::wstr(r->database_name), vyr::core::wstr(r->owner),
                       vyr::core::wstr(r->table_name));
  *out = x;
  s->parts[size_t(Db2StreamPart::kVersionedEdit)] = u.release();
  return 0;
}

// The ordered update's read of the ids from `from` on (at most 150), on a new context.
int ordered_read(DB_STREAM* s, Db2StateUpdate& u, const DB_REGINFO& r, size_t from) {
  auto x = std::make_unique<Db2StateUpdateContext>();
  x->inst = s->common.instance;
  x->row_variant = true;
  x->defs = u.x->defs;
  x->update_count = u.x->update_count;
  const size_t to = std::min(u.ordered_ids.size(), from + kOrderedIdsPerRead);
  if (int rc = vyr::cli::state_update_ordered_ids(state_update_policy(), s, *x, r, u.ordered_ids.data() + from,
                                                  int32_t(to - from)))
    return rc;
  u.x = std::move(x);
  u.read_from = from;
  u.read_to = to;
  return 0;
}

U row_id_name(const DB_REGINFO& r) { return db_delimited_identifier(vyr::core::wstr(r.rowid_column)); }

int update_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                      const VYRWCHAR* where) {
  vyr::cli::StateUpdateContext* x = nullptr;
  if (int rc = begin(s, r, count, defs, false, &x)) return rc;
  U condition;
  int rc = vyr::common::db_sql_edit_where(where, &condition);
  if (rc == 0 && !condition.empty()) {
    x->where = u"(" + condition + u")";
    rc = vyr::cli::state_update_check_where(state_update_policy(), s, *x, *r, defs[0].name);
  }
  if (rc != 0) release_state_update(s, 0, 0);
  return rc;
}

int set_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, int64_t row_id) {
  vyr::cli::StateUpdateContext* x = nullptr;
  if (int rc = begin(s, r, count, defs, false, &x)) return rc;
  x->where = row_id_name(*r) + u" = " + vyr::core::widen(std::to_string(row_id));
  return 0;
}

int update_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs) {
  vyr::cli::StateUpdateContext* x = nullptr;
  if (int rc = begin(s, r, count, defs, true, &x)) return rc;
  x->where = row_id_name(*r) + u" = ?";
  return 0;
}

int update_ordered_state_init(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t id_count, int16_t count,
                              const DB_COLUMN_DEF* defs, const DB_STATE_SELECT* ss) {
  if (!ss || (id_count > 0 && !ids)) return QO_INVALID_POINTER;
  if (id_count <= 0) return QO_INVALID_PARAM_VALUE;
  vyr::cli::StateUpdateContext* x = nullptr;
  if (int rc = begin(s, r, count, defs, true, &x)) return rc;
  // Many ids go in reads of 150 rather than through a temporary log file: the read's
  // join of a log file binds the log file's data id, which the shared read does not.
  Db2StateUpdate& u = *state_update(s);
  u.ordered_ids.assign(ids, ids + id_count);
  const int rc = ordered_read(s, u, *r, 0);
  if (rc != 0) release_state_update(s, 0, 0);
  return rc;
}

int execute_update_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* ss, const int16_t* indicators,
                         void** values, int32_t log_descriptor) {
  if (!r || !ss || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  Db2StateUpdate* u = state_update(s);
  if (!u || !u->x) return QO_NOT_SET_UP;
  if (int rc = db_state_update_refused(*r)) return rc;
  // The stream's parameters, set after the set-up, fit the client's condition's markers.
  if (int rc = db_state_edit_params_fit(s, u->x->client_condition ? u->x->where : U())) return rc;
  if (!u->ordered_ids.empty()) {
    // The read that holds the expected row: the next 150 ids from that row on.
    const size_t last = u->x->defs.size() - 1;
    const int64_t expected = vyr::cli::db_edit_row_id_value(u->x->defs[last], values[last]);
    const auto begin_at = u->ordered_ids.begin();
    if (std::find(begin_at + long(u->read_from), begin_at + long(u->read_to), expected) == begin_at + long(u->read_to)) {
      const auto at = std::find(begin_at + long(u->read_to), u->ordered_ids.end(), expected);
      if (at != u->ordered_ids.end())
        if (int rc = ordered_read(s, *u, *r, size_t(at - begin_at))) return rc;
    }
  }
  return vyr::cli::state_update_execute(state_update_policy(), s, *u->x, *r, ss, indicators, values, log_descriptor);
}

}  // namespace

int db_update_state_read_prepare(DB_STREAM* s, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const VYRWCHAR* column,
                                 const int64_t* row_id, vyr::odbc::CliCursor* cursor) {
  Db2StateUpdate* u = state_update(s);
  if (!u || !u->x) return QO_NOT_SET_UP;
  return vyr::cli::state_update_read_prepare(state_update_policy(), s, *u->x, r, ss, column, row_id, cursor);
}

}  // namespace vyr::db2

extern "C" {

int DB_stream_update_state_init(DB_STREAM* stream, const DB_REGINFO* registration, int16_t column_count,
                                const DB_COLUMN_DEF* defs, const VYRWCHAR* where) {
  return vyr::db2::db_edit_guarded(
      stream, [&] { return vyr::db2::update_state_init(stream, registration, column_count, defs, where); });
}

int DB_stream_set_row_state_init(DB_STREAM* stream, const DB_REGINFO* registration, int16_t column_count,
                                 const DB_COLUMN_DEF* defs, int64_t row_id) {
  return vyr::db2::db_edit_guarded(
      stream, [&] { return vyr::db2::set_row_state_init(stream, registration, column_count, defs, row_id); });
}

int DB_stream_update_row_state_init(DB_STREAM* stream, const DB_REGINFO* registration, int16_t column_count,
                                    const DB_COLUMN_DEF* defs) {
  return vyr::db2::db_edit_guarded(
      stream, [&] { return vyr::db2::update_row_state_init(stream, registration, column_count, defs); });
}

int DB_stream_update_ordered_state_init(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* ids,
                                        int32_t id_count, int16_t column_count, const DB_COLUMN_DEF* defs,
                                        const DB_STATE_SELECT* state) {
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::update_ordered_state_init(stream, registration, ids, id_count, column_count, defs, state);
  });
}

int DB_stream_execute_update_state(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state,
                                   const int16_t* indicators, void** values, int32_t log_descriptor) {
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::execute_update_state(stream, registration, state, indicators, values, log_descriptor);
  });
}

}  // extern "C"
