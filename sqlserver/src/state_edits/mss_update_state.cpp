// SQL Server's side of the updates in a version's state (vyr/cli/versioning/state_updates.h):
// the values, shapes, documents and CAD rows it binds and writes, and the exports.
//
// On a layer the shape goes with the row: a native layer's shape is a column value like
// any other; a binary layer's shape is a feature row that the row refers to by its id. A
// copied row gets a new feature for a new shape; a row changed in place rewrites its
// feature when no other row (in the base or any state) uses it, else gets a new one, and
// a NULL shape removes a feature that no other row uses. The row's writes and its
// feature's are undone together when one of them fails. A native layer keeping CAD data
// in its side table has a CAD row per row version (row id and state): a copied row takes
// its source version's, a new shape brings its own or none; the row's writes and its CAD
// row's stand or fall together.
//
// A product-stored XML column's documents go through the stream's XML state: the read
// takes the rows' document ids along, and the row refers to the document it keeps.
//
// A raster column holds raster ids. A copied row keeps referring to its source row's
// raster unless the update gives another; a row changed in place that leaves a raster
// no other row refers to takes it along, with its bands and tiles. A raster other rows
// refer to is never touched.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "catalog/mss_object_names.h"
#include "editing/mss_edit.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_privileges.h"
#include "state_edits/mss_state_edit.h"
#include "vyr/cli/versioning/state_updates.h"
#include "stream/mss_feature_rows.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/decimal_text.h"
#include "vyr/logfile_record.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

// The update's context with what SQL Server keeps of the row at hand.
struct MssUpdateStateContext : vyr::cli::StateUpdateContext {
  MssShapeParams shape;  // the row's shape as its statements bind it
  vyr::odbc::CliCursor cad_copy;
  bool cad_copy_ready = false;
  // The texts of the row's documents for columns of the DBMS's own XML type, by update
  // column, bound until the row's statement ran.
  std::vector<std::u16string> xml_texts;
};

namespace {

using UCtx = MssUpdateStateContext;

// The contexts the policy sees are the ones begin() makes.
UCtx& own(vyr::cli::StateUpdateContext& x) { return static_cast<UCtx&>(x); }

// One update column's value; a product-stored XML column takes the id of the document
// the row refers to after db_xml_update_state_docs, one of the DBMS's own XML type the
// document's text.
int bind_update_value(DB_STREAM* s, vyr::cli::StateUpdateContext& base, const DB_REGINFO& r, vyr::odbc::CliCursor& c,
                      int16_t at, int16_t j, const int16_t* ind, void* const* values) {
  UCtx& x = own(base);
  if (const MssXmlStreamColumn* xml = db_stream_xml_column_at(s, j))
    return c.setInt(at, xml->doc_id > 0 ? 0 : 1, xml->doc_id);
  if (db_edit_native_xml(x.defs[j], &r)) {
    if (x.xml_texts.size() < x.defs.size()) x.xml_texts.resize(x.defs.size());
    return db_edit_bind_native_xml(s->common.instance, &c, at, ind[j], values[j], &x.xml_texts[size_t(j)], nullptr);
  }
  // A row written by a versioned update: its ST_Raster value carries write mark 0.
  return db_edit_bind_stream_value(s, &c, at, x.defs[j], ind[j], values[j], true, nullptr);
}

// The parameter type of update column j: a product-stored XML column's is the document
// id's, whatever size the column's registration gives it; one of the DBMS's own XML type
// takes wide long text, whatever size it has.
int update_param_pair(DB_STREAM* s, vyr::cli::StateUpdateContext& x, const DB_REGINFO& r, int16_t j, int32_t* type,
                      int32_t* size) {
  if (db_stream_xml_column_at(s, j)) {
    *type = DB_CT_INTEGER, *size = 4;
    return 0;
  }
  if (db_edit_native_xml(x.defs[j], &r)) {
    *type = DB_CT_NCLOB, *size = 0;
    return 0;
  }
  return db_edit_stream_param_pair(s, x.defs[j], x.tables.layer, type, size);
}

// A native layer keeping CAD data in its side table rather than beside the shape.
bool cad_side_table(const QO_LAYER* l) {
  return l && db_edit_layer_native(l) && (l->eflags & kLayerCad) && !db_edit_layer_geometry_attributes(l);
}

// The caller's shape as a column value: a native layer's value, or a new feature of a
// binary layer.
int new_shape(DB_STREAM* s, vyr::cli::StateUpdateContext& base, const int16_t* ind, void* const* values) {
  UCtx& x = own(base);
  MssShapeParams* p = &x.shape;
  *p = MssShapeParams();
  if (x.shape_at < 0) return 0;
  p->wide_id = x.tables.wide_ids;
  if (ind[x.shape_at] == DB_IND_NULL || !values[x.shape_at]) return 0;
  return db_edit_shape_params(s, *s->edit, ind[x.shape_at], values[x.shape_at], p);
}

// The marker of the shape column in the statements (WKB for geography before 2012).
int shape_marker(DB_STREAM* s, vyr::cli::StateUpdateContext& x, std::u16string* marker) {
  *marker = u"?";
  if (x.shape_at < 0 || x.tables.binary) return 0;
  return db_edit_shape_marker(s, x.tables.layer, marker);
}

// The CAD row of a row in the edited state. A new shape brings its own CAD data (or none:
// the state's CAD row goes); otherwise a copied row takes its source version's CAD row.
int S_write_state_cad(DB_STREAM* s, vyr::cli::StateUpdateContext& base, int64_t row_id, int64_t row_state,
                      int64_t edited, const int16_t* ind, void* const* values) {
  UCtx& x = own(base);
  if (!x.cad_side) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (x.shape_at >= 0) {
    const int16_t kept_position = s->shape_position;
    s->shape_position = x.shape_at;
    s->update_row_id = row_id;
    const int rc = db_execute_update_cad(s, ind, const_cast<void**>(values), edited);
    s->shape_position = kept_position;
    return rc;
  }
  if (row_state == edited) return 0;
  if (!x.cad_copy_ready) {
    const QO_LAYER* l = x.tables.layer;
    const std::u16string side = db_make_geometry_table_name(l->layer_id, l->database_name, l->owner);
    const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
    if (int rc = x.cad_copy.prepareParamsKind(inst, s,
                                              u"INSERT INTO " + side + u" (GEOMETRY_ID,CAD,VYR_STATE_ID) SELECT "
                                                  u"GEOMETRY_ID,CAD,? FROM " + side +
                                                  u" WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?",
                                              3, pairs, false, kCursorPrimary))
      return rc;
    x.cad_copy_ready = true;
  }
  int rc = x.cad_copy.setInt64(1, 0, edited);
  if (rc == 0) rc = x.cad_copy.setInt64(2, 0, row_id);
  if (rc == 0) rc = x.cad_copy.setInt64(3, 0, row_state);
  if (rc == 0) rc = x.cad_copy.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The shape of a row changed in place. A binary layer's feature that no other row uses
// is rewritten (or removed for a NULL shape); one that others use stays theirs, and a
// new shape gets a feature of its own.
int in_place_shape(DB_STREAM* s, vyr::cli::StateUpdateContext& base, const DB_REGINFO& r, bool fid_null, int64_t fid,
                   const int16_t* ind, void* const* values) {
  UCtx& x = own(base);
  MssShapeParams* p = &x.shape;
  if (!x.binary_shape) return new_shape(s, x, ind, values);
  *p = MssShapeParams();
  p->wide_id = x.tables.wide_ids;
  const bool given = ind[x.shape_at] != DB_IND_NULL && values[x.shape_at];
  if (fid_null) return given ? new_shape(s, x, ind, values) : 0;
  bool used = false;
  if (int rc = S_is_shape_multiply_used(s, x.tables, r, fid, &used)) return rc;
  if (!given) return used ? 0 : S_delete_feature(s, x.tables, fid);
  if (used) return new_shape(s, x, ind, values);
  p->null = false;
  p->feature_id = fid;
  return db_edit_write_feature(s, static_cast<COMPRESSED_FEATURE*>(values[x.shape_at]), &p->feature_id);
}

const vyr::cli::StateUpdatePolicy& policy() {
  static const vyr::cli::StateUpdatePolicy p = {
      &db_state_edit_policy(),
      [](std::u16string_view part) { return db_bare_part(part); },
      update_param_pair,
      bind_update_value,
      cad_side_table,
      db_edit_layer_geometry_attributes,
      [](DB_STREAM* s, const QO_RASTERCOLUMN& raster) { s->raster_storage_kind = db_raster_storage_kind(raster); },
      [](DB_STREAM* s, const DB_REGINFO& r, int16_t count, const DB_COLUMN_DEF* defs,
         std::vector<std::u16string>* names) {
        if (int rc = db_stream_xml_cache_init(s, r, count, defs)) return rc;
        if (const MssStreamXml* xml = db_stream_xml(s))
          for (const auto& col : xml->columns) names->push_back(vyr::core::wstr(col->info.column_name));
        return 0;
      },
      [](DB_STREAM* s) {
        const MssStreamXml* xml = db_stream_xml(s);
        return xml ? xml->columns.size() : size_t(0);
      },
      db_xml_update_state_docs,
      db_execute_update_xml,
      shape_marker,
      new_shape,
      in_place_shape,
      [](DB_STREAM* s, vyr::cli::StateUpdateContext& x, vyr::odbc::CliCursor& c, int16_t at) {
        return db_edit_bind_shape(&c, at, *s->edit, own(x).shape, nullptr);
      },
      [](vyr::cli::StateUpdateContext& x, vyr::odbc::CliCursor& c, int16_t at) {
        return db_edit_bind_shape_attributes(&c, at, own(x).shape, nullptr);
      },
      [](const vyr::cli::StateUpdateContext& x) {
        const MssShapeParams& shape = static_cast<const UCtx&>(x).shape;
        return shape.null ? int64_t(0) : shape.feature_id;
      },
      S_write_state_cad,
      db_trans_auto_commit,
  };
  return p;
}

int read_prepare(DB_STREAM* s, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const VYRWCHAR* column,
                 const int64_t* row_id, vyr::odbc::CliCursor* cursor) {
  MssEditState* e = s->edit;
  if (!e || !e->update_state) return QO_NOT_SET_UP;
  if (!ss || !column) return QO_INVALID_POINTER;
  return vyr::cli::state_update_read_prepare(policy(), s, *e->update_state, r, ss, column, row_id, cursor);
}

// The context of a new update on the stream, taking the caller's columns.
int begin(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, bool row_variant,
          UCtx** out) {
  if (!s || !s->common.instance || !r || (count > 0 && !defs)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const int16_t updated = row_variant ? int16_t(count - 1) : count;
  if (updated < 1) return QO_INVALID_PARAM_VALUE;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  // Features are written one by one, right away.
  e->feature_batched = false;
  e->feature_after_row = false;
  // The XML state follows the columns of this update.
  db_xml_stream_free(s);
  auto x = std::make_shared<UCtx>();
  x->inst = s->common.instance;
  x->row_variant = row_variant;
  x->defs.assign(defs, defs + count);
  x->update_count = updated;
  e->update_state = x;
  e->update_state_read = read_prepare;
  *out = x.get();
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_update_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                const VYRWCHAR* where) {
  UCtx* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, false, &x)) return rc;
    if (where && where[0]) {
      if (int rc = db_edit_condition(where, &x->where)) return rc;
      return vyr::cli::state_update_check_where(policy(), s, *x, *r, defs[0].name);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                 int64_t row_id) {
  UCtx* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, false, &x)) return rc;
    x->where = db_edit_column_name(r->rowid_column) + u" = " + vyr::common::db_decimal(row_id);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs) {
  UCtx* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, true, &x)) return rc;
    x->where = db_edit_column_name(r->rowid_column) + u" = ?";
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_ordered_state_init(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t id_count,
                                        int16_t count, const DB_COLUMN_DEF* defs, const DB_STATE_SELECT* ss) {
  if (!ss || (id_count > 0 && !ids)) return QO_INVALID_POINTER;
  if (id_count <= 0) return QO_INVALID_PARAM_VALUE;
  UCtx* x = nullptr;
  try {
    if (int rc = begin(s, r, count, defs, true, &x)) return rc;
    if (int rc = vyr::cli::state_update_ordered_ids(policy(), s, *x, *r, ids, id_count)) {
      s->edit->update_state.reset();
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
  MssEditState* e = s->edit;
  if (!e || !e->update_state) return QO_NOT_SET_UP;
  try {
    return vyr::cli::state_update_execute(policy(), s, *e->update_state, *r, ss, indicators, values, log_descriptor);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
