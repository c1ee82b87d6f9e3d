// Updates in a version's state on Informix: the CLI family's versioned update
// (vyr/cli/versioning/state_updates.h) over Informix's state-edit policy (its adds and
// deletes tables, the versioned read, the condition's qualifiers rewritten). Values bind
// as the stream's edits bind them; a layer's shape is written by its constructor over two
// markers (its transfer form and its annotation text). An XML column's documents follow
// the family's rule: a row of another state keeps its version's, the state's own row
// changes one no other row refers to in place.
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

IfxStateUpdateContext* stream_context(DB_STREAM* s) {
  return s && s->update && s->update->in_state ? s->update->in_state.get() : nullptr;
}

// The document id an XML column of the update binds (false: column j is none).
bool xml_doc_id(const IfxStateUpdateContext& x, int16_t j, int32_t* id) {
  const XmlWriteColumn* c = x.xml ? db_xml_stream_column_at(*x.xml, size_t(j)) : nullptr;
  if (c) *id = c->doc_id;
  return c != nullptr;
}

// The update's XML columns among its columns; their names go behind the read's, which
// then reads each row's documents.
int xml_init(DB_STREAM* s, const DB_REGINFO& r, int16_t count, const DB_COLUMN_DEF* defs, std::vector<U>* names) {
  IfxStateUpdateContext* x = stream_context(s);
  if (!x) return QO_NOT_SET_UP;
  std::vector<U> columns;
  for (int16_t i = 0; i < count; ++i) columns.push_back(vyr::core::wstr(defs[i].name));
  if (int rc = db_xml_stream_columns(s->common.instance, r, columns, &x->xml)) return rc;
  if (!x->xml) return 0;
  x->xml_registration = r;
  for (const auto& c : x->xml->columns) names->push_back(vyr::core::wstr(c->info.column_name));
  return 0;
}

// Whether rows besides the one changed in place refer to a document: the rows of the
// table and of its adds table that hold it.
int xml_shared(DB_STREAM* s, const U& business, const U& adds, const U& column, int32_t id, bool* shared) {
  vyr::odbc::CliCursor c;
  return db_xml_multiply_used(s->common.instance, s, business, adds, column, id, true, c, shared);
}

// The row's documents. A row of another state keeps its version's documents: each new
// value is a new document under a new id. The state's own row changes a document no other
// row refers to in place, keeping its id (deleted with a NULL value, once the row lets it
// go); one it shares stays, and the new value is a new document. New documents are written
// before the row refers to them.
int xml_update_docs(DB_STREAM* s, const U& business, const U& adds, const U&, const int32_t* current,
                    bool from_other_state, const int16_t* ind, void* const* values, bool* in_place) {
  *in_place = false;
  IfxStateUpdateContext* x = stream_context(s);
  if (!x || !x->xml) return 0;
  XmlWrites& w = *x->xml;
  // The columns whose document changes in place take no new id and no new document.
  std::vector<int16_t> fresh(ind, ind + x->defs.size());
  for (size_t k = 0; k < w.columns.size(); ++k) {
    XmlWriteColumn& col = *w.columns[k];
    col.ids.clear();
    if (from_other_state || current[k] <= 0) continue;
    bool shared = false;
    if (int rc = xml_shared(s, business, adds, vyr::core::wstr(col.info.column_name), current[k], &shared)) return rc;
    if (shared) continue;
    col.ids.push_back(current[k]);
    fresh[size_t(col.stream_column)] = DB_IND_NULL;
    *in_place = true;
  }
  if (int rc = db_xml_stream_new_ids(s, x->xml_registration, w, fresh.data(), values)) return rc;
  if (int rc = db_execute_insert_xml(s, w, fresh.data(), values); rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
  for (auto& c : w.columns)
    if (!c->ids.empty()) c->doc_id = ind[c->stream_column] == DB_IND_NULL ? 0 : c->ids[0];
  return 0;
}

// After the row: the documents it keeps rewritten (or deleted) under their ids.
int xml_update_in_place(DB_STREAM* s, const int16_t* ind, void* const* values) {
  IfxStateUpdateContext* x = stream_context(s);
  if (!x || !x->xml) return 0;
  int rc = db_execute_update_xml(s, *x->xml, ind, values);
  for (auto& c : x->xml->columns) c->ids.clear();
  return rc == QO_XML_TAG_CONFLICT ? 0 : rc;
}

int param_pair(DB_STREAM*, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, int16_t j, int32_t* type,
               int32_t* size) {
  // The shape's transfer form goes to the constructor's first marker as bytes.
  if (j == x.shape_at) {
    *type = DB_CT_BLOB;
    *size = 0;
    return 0;
  }
  if (int32_t id = 0; xml_doc_id(own(x), j, &id)) return *type = DB_CT_INTEGER, *size = 4, 0;
  return vyr::cli::db_edit_param_pair(x.defs[size_t(j)], type, size);
}

int bind_value(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO&, vyr::odbc::CliCursor& c, int16_t at,
               int16_t j, const int16_t* ind, void* const* values) {
  // An XML column refers to the row's document (none: NULL).
  if (int32_t id = 0; xml_doc_id(own(x), j, &id)) return c.setInt(at, id > 0 ? 0 : 1, id);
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
    p.xml_init = xml_init;
    p.xml_columns = [](DB_STREAM* s) {
      const IfxStateUpdateContext* x = stream_context(s);
      return x && x->xml ? x->xml->columns.size() : size_t(0);
    };
    p.xml_update_docs = xml_update_docs;
    p.xml_update_in_place = xml_update_in_place;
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
