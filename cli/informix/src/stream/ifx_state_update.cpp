// Updates in a version's state on Informix: the CLI family's versioned update
// (vyr/cli/versioning/state_updates.h) over Informix's state-edit policy (its adds and
// deletes tables, the versioned read, the condition's qualifiers rewritten). Values bind
// as the stream's edits bind them; a layer's shape is written by its constructor over two
// markers (its transfer form and its annotation text). XML columns are not updated in a
// state on Informix yet.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_edit_layer.h"
#include "stream/ifx_insert.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_update.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/versioning/state_updates.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U bare_part(std::u16string_view part) {
  if (part.size() >= 2 && (part.front() == u'"' || part.front() == u'\'') && part.back() == part.front())
    part = part.substr(1, part.size() - 2);
  return U(part);
}

// The annotation text's marker: a string of 255 characters.
constexpr int32_t kAnnoWidth = 255;

IfxStateUpdateContext& own(vyr::cli::StateUpdateContext& x) { return static_cast<IfxStateUpdateContext&>(x); }

int param_pair(DB_STREAM*, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, int16_t j, int32_t* type,
               int32_t* size) {
  // The shape's transfer form goes to the constructor's first marker as bytes.
  if (j == x.shape_at) {
    *type = DB_CT_BLOB;
    *size = 0;
    return 0;
  }
  return vyr::cli::db_edit_param_pair(x.defs[size_t(j)], type, size);
}

int bind_value(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, vyr::odbc::CliCursor& c, int16_t at,
               int16_t j, const int16_t* ind, void* const* values) {
  return vyr::cli::db_edit_bind_value(s->common.instance, &c, at, x.defs[size_t(j)], ind[j], values[j], nullptr);
}

// "<constructor>(?,?,<srid>)" of the layer's kinds.
int shape_marker(DB_STREAM*, vyr::cli::StateUpdateContext& x, U* marker) {
  if (x.shape_at < 0) return 0;
  const QO_LAYER* layer = x.tables.layer;
  if (!layer || !layer->coordref) return QO_FUNCTION_NOT_SUPPORTED;
  *marker = U(db_shape_constructor_function(layer->eflags)) + u"(?,?," +
            vyr::core::widen(std::to_string(layer->coordref->srid)) + u")";
  return 0;
}

// The caller's shape as the constructor's two values (both NULL for a NULL shape).
int new_shape(DB_STREAM*, vyr::cli::StateUpdateContext& x, const int16_t* ind, void* const* values) {
  if (x.shape_at < 0) return 0;
  IfxStateUpdateContext& d = own(x);
  d.shape_null = ind[x.shape_at] == DB_IND_NULL || !values[x.shape_at];
  d.shape_value.clear();
  d.anno.clear();
  if (d.shape_null) return 0;
  const auto* shape = static_cast<const COMPRESSED_FEATURE*>(values[x.shape_at]);
  if (int rc = db_shape_parameter_encode(shape, &d.shape_value)) return rc;
  if (shape->anno && shape->anno->text[0]) d.anno = vyr::core::wstr(shape->anno->text);
  return 0;
}

int bind_shape(DB_STREAM*, vyr::cli::StateUpdateContext& x, vyr::odbc::CliCursor& c, int16_t at) {
  const IfxStateUpdateContext& d = own(x);
  int rc = c.setBlob(at, d.shape_null ? 1 : 0, std::span<const unsigned char>(d.shape_value));
  if (rc == 0) rc = c.setWString(at + 1, d.anno.empty() ? 1 : 0, d.anno.c_str());
  return rc;
}

const vyr::cli::StateUpdatePolicy& state_update_policy() {
  static const vyr::cli::StateUpdatePolicy policy = [] {
    vyr::cli::StateUpdatePolicy p{};
    p.edits = &db_state_edit_policy();
    p.bare_part = bare_part;
    p.param_pair = param_pair;
    p.bind_value = bind_value;
    vyr::cli::state_update_policy_plain_rows(&p);
    p.xml_init = [](DB_STREAM*, const DB_REGINFO&, int16_t, const DB_COLUMN_DEF*, std::vector<U>*) -> int {
      return QO_FUNCTION_NOT_SUPPORTED;
    };
    p.shape_marker = shape_marker;
    p.new_shape = new_shape;
    // Informix keeps the shape in the row: a row changed in place takes the new one as it is.
    p.in_place_shape = [](DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, bool, int64_t,
                          const int16_t* ind, void* const* values) { return new_shape(s, x, ind, values); };
    p.bind_shape = bind_shape;
    p.shape_more_pairs = [](std::vector<int32_t>* pairs) {
      pairs->push_back(DB_CT_NSTRING);
      pairs->push_back(kAnnoWidth);
    };
    // Informix keeps no commit interval: the caller's transaction holds the edits.
    p.auto_commit = [](DB_INSTANCE*, int32_t) { return 0; };
    return p;
  }();
  return policy;
}

// The update's context on the stream, taking the caller's columns; the stream takes the
// table's layer, as the plain update does, so that the set-up's shape column is described
// with it.
int begin(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, bool row_variant,
          vyr::cli::StateUpdateContext** out) {
  if (!s || !s->common.instance || !r || (count > 0 && !defs)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const int16_t updated = row_variant ? int16_t(count - 1) : count;
  if (updated < 1) return QO_INVALID_PARAM_VALUE;
  U table = vyr::core::wstr(r->owner) + u"." + vyr::core::wstr(r->table_name);
  if (r->database_name[0]) table = vyr::core::wstr(r->database_name) + u":" + table;
  std::vector<U> columns;
  for (int16_t i = 0; i < updated; ++i) {
    const U name = vyr::core::wstr(defs[i].name);
    if (name.empty() || !db_plain_name(name)) return QO_INVALID_NAME;
    columns.push_back(name);
  }
  if (!db_plain_name(table, u".:")) return QO_INVALID_NAME;
  if (int rc = db_stream_take_edit_layer(s, r, table, columns)) return rc;
  db_stream_edit_start(s);
  auto u = std::make_unique<UpdateState>();
  u->in_state = std::make_unique<IfxStateUpdateContext>();
  vyr::cli::StateUpdateContext* x = u->in_state.get();
  x->inst = s->common.instance;
  x->row_variant = row_variant;
  x->defs.assign(defs, defs + count);
  x->update_count = updated;
  delete s->update;
  s->update = u.release();
  *out = x;
  return 0;
}

U row_id_name(const DB_REGINFO& r) { return vyr::core::wstr(r.rowid_column); }

}  // namespace

int db_update_state_read_prepare(DB_STREAM* s, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const VYRWCHAR* column,
                                 const int64_t* row_id, vyr::odbc::CliCursor* cursor) {
  UpdateState* u = s->update;
  if (!u || !u->in_state) return QO_NOT_SET_UP;
  return vyr::cli::state_update_read_prepare(state_update_policy(), s, *u->in_state, r, ss, column, row_id, cursor);
}

}  // namespace vyr::informix

using vyr::informix::begin;
using vyr::informix::state_update_policy;

extern "C" {

int DB_stream_update_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                const VYRWCHAR* where) {
  vyr::cli::StateUpdateContext* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, false, &x)) return rc;
    if (where && where[0]) {
      std::u16string condition;
      if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
      if (!condition.empty()) {
        x->where = u"(" + condition + u")";
        return vyr::cli::state_update_check_where(state_update_policy(), s, *x, *r, defs[0].name);
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                 int64_t row_id) {
  vyr::cli::StateUpdateContext* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, false, &x)) return rc;
    x->where = vyr::informix::row_id_name(*r) + u" = " + vyr::core::widen(std::to_string(row_id));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs) {
  vyr::cli::StateUpdateContext* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, true, &x)) return rc;
    x->where = vyr::informix::row_id_name(*r) + u" = ?";
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_ordered_state_init(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t id_count,
                                        int16_t count, const DB_COLUMN_DEF* defs, const DB_STATE_SELECT* ss) {
  if (!ss || (id_count > 0 && !ids)) return QO_INVALID_POINTER;
  if (id_count <= 0) return QO_INVALID_PARAM_VALUE;
  vyr::cli::StateUpdateContext* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, true, &x)) return rc;
    if (int rc = vyr::cli::state_update_ordered_ids(state_update_policy(), s, *x, *r, ids, id_count)) {
      delete s->update;
      s->update = nullptr;
      return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* ss,
                                   const int16_t* indicators, void** values, int32_t log_descriptor) {
  if (!s || !s->common.instance || !r || !ss || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (!s->update || !s->update->in_state) return QO_NOT_SET_UP;
  try {
    vyr::cli::StateUpdateContext& x = *s->update->in_state;
    const int rc = vyr::cli::state_update_execute(state_update_policy(), s, x, *r, ss, indicators, values,
                                                  log_descriptor);
    // The stream's edit extent takes the shape written.
    if (rc == 0 && x.shape_at >= 0 && x.tables.layer && indicators[x.shape_at] != DB_IND_NULL)
      vyr::informix::db_stream_widen_edit_extent(s, x.tables.layer->coordref,
                                                 static_cast<const COMPRESSED_FEATURE*>(values[x.shape_at]));
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
