// Updates in a version's state on Informix: the CLI family's versioned update
// (vyr/cli/versioning/state_updates.h) over Informix's state-edit policy (its adds and
// deletes tables, the versioned read, the condition's qualifiers rewritten). Values bind
// as the stream's edits bind them. A layer's shape, written by its constructor over two
// markers, and XML columns are not updated in a state on Informix yet.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_update.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/versioning/state_updates.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U bare_part(std::u16string_view part) {
  if (part.size() >= 2 && (part.front() == u'"' || part.front() == u'\'') && part.back() == part.front())
    part = part.substr(1, part.size() - 2);
  return U(part);
}

int param_pair(DB_STREAM*, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, int16_t j, int32_t* type,
               int32_t* size) {
  return vyr::cli::db_edit_param_pair(x.defs[size_t(j)], type, size);
}

int bind_value(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, vyr::odbc::CliCursor& c, int16_t at,
               int16_t j, const int16_t* ind, void* const* values) {
  return vyr::cli::db_edit_bind_value(s->common.instance, &c, at, x.defs[size_t(j)], ind[j], values[j], nullptr);
}

const vyr::cli::StateUpdatePolicy& state_update_policy() {
  static const vyr::cli::StateUpdatePolicy policy = [] {
    vyr::cli::StateUpdatePolicy p{};
    p.edits = &db_state_edit_policy();
    p.bare_part = bare_part;
    p.param_pair = param_pair;
    p.bind_value = bind_value;
    p.cad_side_table = [](const QO_LAYER*) { return false; };
    p.geometry_attributes = [](const QO_LAYER*) { return false; };
    p.note_raster_kind = [](DB_STREAM*, const QO_RASTERCOLUMN&) {};
    p.xml_init = [](DB_STREAM*, const DB_REGINFO&, int16_t, const DB_COLUMN_DEF*, std::vector<U>*) -> int {
      return QO_FUNCTION_NOT_SUPPORTED;
    };
    p.xml_columns = [](DB_STREAM*) { return size_t(0); };
    p.xml_update_docs = [](DB_STREAM*, const U&, const U&, const U&, const int32_t*, bool, const int16_t*,
                           void* const*, bool*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
    p.xml_update_in_place = [](DB_STREAM*, const int16_t*, void* const*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
    // Only reached with the layer's shape among the columns.
    p.shape_marker = [](DB_STREAM*, vyr::cli::StateUpdateContext& x, U* marker) -> int {
      *marker = u"?";
      return x.shape_at >= 0 ? QO_FUNCTION_NOT_SUPPORTED : 0;
    };
    p.new_shape = [](DB_STREAM*, vyr::cli::StateUpdateContext& x, const int16_t*, void* const*) -> int {
      return x.shape_at >= 0 ? QO_FUNCTION_NOT_SUPPORTED : 0;
    };
    p.in_place_shape = [](DB_STREAM*, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, bool, int64_t,
                          const int16_t*, void* const*) -> int {
      return x.shape_at >= 0 ? QO_FUNCTION_NOT_SUPPORTED : 0;
    };
    p.bind_shape = [](DB_STREAM*, vyr::cli::StateUpdateContext&, vyr::odbc::CliCursor&, int16_t) -> int {
      return QO_FUNCTION_NOT_SUPPORTED;
    };
    p.bind_shape_attributes = [](vyr::cli::StateUpdateContext&, vyr::odbc::CliCursor&, int16_t) -> int {
      return QO_FUNCTION_NOT_SUPPORTED;
    };
    p.shape_feature_id = [](const vyr::cli::StateUpdateContext&) { return int64_t(0); };
    p.write_state_cad = [](DB_STREAM*, vyr::cli::StateUpdateContext&, int64_t, int64_t, int64_t, const int16_t*,
                           void* const*) { return 0; };
    // Informix keeps no commit interval: the caller's transaction holds the edits.
    p.auto_commit = [](DB_INSTANCE*, int32_t) { return 0; };
    return p;
  }();
  return policy;
}

// The update's context on the stream, taking the caller's columns.
int begin(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, bool row_variant,
          vyr::cli::StateUpdateContext** out) {
  if (!s || !s->common.instance || !r || (count > 0 && !defs)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const int16_t updated = row_variant ? int16_t(count - 1) : count;
  if (updated < 1) return QO_INVALID_PARAM_VALUE;
  auto u = std::make_unique<UpdateState>();
  u->in_state = std::make_unique<vyr::cli::StateUpdateContext>();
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
    return vyr::cli::state_update_execute(state_update_policy(), s, *s->update->in_state, *r, ss, indicators, values,
                                          log_descriptor);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
