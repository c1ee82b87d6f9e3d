// Updates in a version's state never touch the business table. Each row the state sees
// is routed by the state it comes from: a row the edited state wrote changes in place in
// the adds table; a row of the base or of an ancestor state is copied into the adds table
// under the edited state with the new values, and its old version gets a deletes-table
// row (row id, the state it came from, the edited state). The rows come from the
// versioned read restricted by the caller's condition, one row id, or an ordered id list
// (in the read's text up to 150 ids, else through a temporary log file).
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
#include "stream/mss_feature_rows.h"
#include "vyr/backend/logfile.h"
#include "vyr/logfile_record.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

struct MssUpdateStateContext {
  ~MssUpdateStateContext() {
    if (ids_in_log && inst) DB_log_delete(inst, log.name);
  }
  DB_INSTANCE* inst = nullptr;
  bool row_variant = false;  // the row id is the last of each call's values
  bool ordered = false;
  std::vector<DB_COLUMN_DEF> defs;  // the caller's columns, the row id last in the row variant
  int16_t update_count = 0;         // the columns updated
  std::u16string where;             // the condition, parenthesised; empty with the log file
  std::vector<int64_t> ids;         // the ordered ids in the read's text
  bool ids_in_log = false;
  DB_LOGFILE_INFO log{};
  MssDeleteStateContext tables;  // names, layer and the deletes rows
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
  // A native layer keeping CAD data in its side table VYR_GEOMETRY<n>: a row's CAD row
  // per state follows the row into the edited state.
  bool cad_side = false;
  vyr::odbc::CliCursor cad_copy;
  bool cad_copy_ready = false;
  // The texts of the row's documents for columns of the DBMS's own XML type, by update
  // column, bound until the row's statement ran.
  std::vector<std::u16string> xml_texts;
};

namespace {

using UCtx = MssUpdateStateContext;

constexpr int32_t kIdsInQuery = 150;
constexpr int32_t kUpdateRowset = 250;

bool wide_row_ids(const DB_REGINFO& r) { return (r.object_flags & DB_REG_ROWID_INT64) != 0; }

constexpr int16_t kAttributesMarker = -2;  // updated_at of the appended geometry attributes

// One update column's value; a product-stored XML column takes the id of the document
// the row refers to after db_xml_update_state_docs, one of the DBMS's own XML type the
// document's text.
int bind_update_value(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, vyr::odbc::CliCursor& c, int16_t at, int16_t j,
                      const int16_t* ind, void* const* values) {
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
int update_param_pair(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, int16_t j, int32_t* type, int32_t* size) {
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

// The writes of one row on a binary layer (feature, grid-index and adds rows), or of a
// row changed in place with the raster it leaves, stand or fall together.
using RowUndo = MssStateUndo;
int row_undo_begin(DB_INSTANCE* inst, RowUndo* u) { return db_state_undo_begin(inst, u); }
int row_undo_end(DB_INSTANCE* inst, const RowUndo& u, int rc) { return db_state_undo_end(inst, u, rc); }

// The raster id an update value gives, 0 for NULL.
int32_t given_raster_id(const DB_COLUMN_DEF& d, int16_t ind, const void* value) {
  if (ind == DB_IND_NULL || !value) return 0;
  if (d.type == DB_CT_RASTER) return db_edit_raster_id(value);
  return int32_t(db_edit_row_id_value(d, value));
}

int bind_row_id(vyr::odbc::CliCursor& c, int16_t at, const DB_REGINFO& r, int64_t id) {
  if (wide_row_ids(r)) return c.setInt64(at, 0, id);
  if (id < INT32_MIN || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return c.setInt(at, 0, int32_t(id));
}

int update_state_read_prepare(DB_STREAM* s, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const VYRWCHAR* column,
                               const int64_t* row_id, vyr::odbc::CliCursor* cursor);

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
  e->update_state_read = update_state_read_prepare;
  *out = x.get();
  return 0;
}

std::u16string raster_name(const UCtx& x) { return db_bare_part(vyr::core::wstr(x.tables.raster.column_name)); }

int S_prepare_update_state(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, const DB_STATE_SELECT* ss, int32_t log_fd) {
  DB_INSTANCE* inst = s->common.instance;
  if (int rc = db_state_edit_names(s, x.tables, r)) return rc;
  const QO_LAYER* layer = x.tables.layer;
  x.cad_side = cad_side_table(layer);
  bool attributes_named = false;
  x.shape_at = -1;
  for (int16_t j = 0; j < x.update_count; ++j) {
    const std::u16string name = db_bare_part(db_edit_column_name(x.defs[j].name));
    if (layer && vyr::core::wequal_nocase(name, db_bare_part(vyr::core::wstr(layer->spatial_column)))) x.shape_at = j;
    if (vyr::core::wequal_nocase(name, u"KWX_GEOMATTR_DATA")) attributes_named = true;
  }
  // The layer's shape column carries shapes whatever type the caller gave it.
  if (x.shape_at >= 0) x.defs[x.shape_at].type = DB_CT_SHAPE;
  x.binary_shape = x.shape_at >= 0 && x.tables.binary;
  x.log_features = false;
  if (log_fd > 0 && x.tables.binary) {
    DB_LOGFILE_INFO log{};
    if (int rc = DB_log_get_by_fdes(inst, log_fd, &log)) return rc;
    x.log_features = (log.flags & DB_LOG_LAYER) != 0;
  }
  x.read_fid = x.binary_shape || x.log_features;
  x.appended_attributes = x.shape_at >= 0 && db_edit_layer_geometry_attributes(layer) && !attributes_named;
  x.raster_at = -1;
  if (r.object_flags & DB_REG_RASTER) {
    if (int rc = db_state_edit_raster(s, x.tables, r)) return rc;
    s->raster_storage_kind = db_raster_kind(x.tables.raster);
    const std::u16string raster = db_bare_part(vyr::core::wstr(x.tables.raster.column_name));
    for (int16_t j = 0; j < x.update_count; ++j) {
      if (!vyr::core::wequal_nocase(db_bare_part(db_edit_column_name(x.defs[j].name)), raster)) continue;
      // The raster column's value is the raster value record, whatever the table's column
      // type: binary storage binds its raster id, ST_Raster the value it makes.
      x.defs[j].type = DB_CT_RASTER;
      x.defs[j].size = 0;
      if (x.tables.rasters) x.raster_at = j;
    }
  }
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = db_state_entry(ss, r, &entry)) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  if (int rc = DB_table_describe(inst, x.tables.table.c_str(), &r, &count, &cols)) return rc;
  x.business.clear();
  x.updated_at.clear();
  for (int16_t i = 0; i < count; ++i) {
    x.business.push_back(vyr::core::wstr(cols[i].name));
    int16_t at = -1;
    for (int16_t j = 0; j < x.update_count; ++j)
      if (vyr::core::wequal_nocase(x.business.back(), db_bare_part(db_edit_column_name(x.defs[j].name)))) at = j;
    if (at < 0 && x.appended_attributes && vyr::core::wequal_nocase(x.business.back(), u"KWX_GEOMATTR_DATA"))
      at = kAttributesMarker;
    x.updated_at.push_back(at);
  }
  std::free(cols);
  for (int16_t j = 0; j < x.update_count; ++j) {
    bool found = false;
    for (int16_t at : x.updated_at) found = found || at == j;
    if (!found) return QO_COLUMN_NOEXIST;
  }
  const int32_t id_type = wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER;
  std::vector<int32_t> extra;
  if (x.ordered)
    for (size_t i = 0; i < x.ids.size(); ++i) extra.push_back(id_type), extra.push_back(8);
  else if (x.row_variant)
    extra = {id_type, 8};
  const std::u16string tail = x.ordered ? u" ORDER BY " + db_edit_column_name(r.rowid_column) : std::u16string();
  std::vector<std::u16string> names = {vyr::core::wstr(r.rowid_column), u"VYR_STATE_ID"};
  // On a binary layer the feature id comes third; the updated XML columns' document ids
  // (the rows' documents before the update) follow.
  if (x.read_fid) names.push_back(db_bare_part(vyr::core::wstr(layer->spatial_column)));
  if (x.raster_at >= 0) names.push_back(raster_name(x));
  if (r.object_flags & DB_REG_XML) {
    if (int rc = db_stream_xml_cache_init(s, r, x.update_count, x.defs.data())) return rc;
    if (const MssStreamXml* xml = db_stream_xml(s))
      for (const auto& col : xml->columns) names.push_back(vyr::core::wstr(col->info.column_name));
  }
  if (int rc = db_state_rows_prepare(s, x.tables, r, entry, ss, x.ids_in_log ? &x.log : nullptr, names, x.where,
                                     tail, extra, &x.select, &x.params))
    return rc;
  x.select_prepared = true;
  return 0;
}

// The row's old version copied into the adds table under the edited state with the new
// values; the copy reads the business table (base state) or the row's adds-table row.
// The markers of the updated columns and the shape's values bound from `at` on, in table
// order.
int bind_in_table_order(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, vyr::odbc::CliCursor& c, int16_t* at,
                        const MssShapeParams& shape, const int16_t* ind, void* const* values) {
  for (size_t i = 0; i < x.business.size(); ++i) {
    const int16_t j = x.updated_at[i];
    int rc = 0;
    if (j == -1) continue;
    if (j == kAttributesMarker) rc = db_edit_bind_shape_attributes(&c, (*at)++, shape, nullptr);
    else if (j == x.shape_at) rc = db_edit_bind_shape(&c, (*at)++, *s->edit, shape, nullptr);
    else rc = bind_update_value(s, x, r, c, (*at)++, j, ind, values);
    if (rc != 0) return rc;
  }
  return 0;
}

// The caller's shape as a column value: a native layer's value, or a new feature of a
// binary layer.
int new_shape(DB_STREAM* s, UCtx& x, const int16_t* ind, void* const* values, MssShapeParams* p) {
  *p = MssShapeParams();
  if (x.shape_at < 0) return 0;
  p->wide_id = x.tables.wide_ids;
  if (ind[x.shape_at] == DB_IND_NULL || !values[x.shape_at]) return 0;
  return db_edit_shape_params(s, *s->edit, ind[x.shape_at], values[x.shape_at], p);
}

// The marker of the shape column in the statements (WKB for geography before 2012).
int shape_marker(DB_STREAM* s, UCtx& x, std::u16string* marker) {
  *marker = u"?";
  if (x.shape_at < 0 || x.tables.binary) return 0;
  return db_edit_shape_marker(s, x.tables.layer, marker);
}

// The CAD row of a row in the edited state. A new shape brings its own CAD data (or none:
// the state's CAD row goes); otherwise a copied row takes its source version's CAD row.
int S_write_state_cad(DB_STREAM* s, UCtx& x, int64_t row_id, int64_t row_state, int64_t edited, const int16_t* ind,
                      void* const* values) {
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

int S_copy_into_state(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, const DB_STATE_SELECT* ss, int64_t row_id,
                      int64_t row_state, const int16_t* ind, void* const* values, MssShapeParams* shape) {
  DB_INSTANCE* inst = s->common.instance;
  const bool from_base = row_state == 0;
  vyr::odbc::CliCursor& c = from_base ? x.copy_from_base : x.copy_from_adds;
  bool& ready = from_base ? x.copy_base_ready : x.copy_adds_ready;
  const std::u16string R = db_edit_column_name(r.rowid_column);
  if (!ready) {
    std::u16string into, list, marker;
    if (int rc = shape_marker(s, x, &marker)) return rc;
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < x.business.size(); ++i) {
      const std::u16string col = db_edit_column_name(x.business[i].c_str());
      const int16_t j = x.updated_at[i];
      into += col + u",";
      list += (j == -1 ? col : j == x.shape_at ? marker : u"?") + u",";
      if (j == -1) continue;
      // The markers of the updated columns stand in the table's order.
      int32_t type = DB_CT_BLOB, size = 0;
      if (j != kAttributesMarker)
        if (int rc = update_param_pair(s, x, r, j, &type, &size)) return rc;
      pairs.push_back(type), pairs.push_back(size);
    }
    pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    const int32_t id_type = wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER;
    pairs.push_back(id_type), pairs.push_back(8);
    std::u16string sql = u"INSERT INTO " + x.tables.adds + u" (" + into + u"VYR_STATE_ID) SELECT " + list + u"? FROM " +
                         (from_base ? db_edit_registered_name(inst, r) : x.tables.adds) + u" WHERE " + R + u" = ?";
    if (!from_base) {
      sql += u" AND VYR_STATE_ID = ?";
      pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    }
    if (int rc = c.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), false, kCursorPrimary))
      return rc;
    ready = true;
  }
  if (int rc = new_shape(s, x, ind, values, shape)) return rc;
  int16_t at = 1;
  if (int rc = bind_in_table_order(s, x, r, c, &at, *shape, ind, values)) return rc;
  int rc = c.setInt64(at++, 0, ss->state_id);
  if (rc == 0) rc = bind_row_id(c, at++, r, row_id);
  if (rc == 0 && !from_base) rc = c.setInt64(at++, 0, row_state);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) return rc;
  if (rows == 0) return QO_ROW_NOEXIST;
  if ((rc = S_write_state_cad(s, x, row_id, row_state, ss->state_id, ind, values)) != 0) return rc;
  if ((rc = state_add_deletes_row(s, x.tables, r, row_id, row_state, ss->state_id)) != 0) return rc;
  // The copy and its deletes row are two edits to the connection's commit interval,
  // counted once the deletes rows are written: no commit keeps a copy without its deletes
  // row, which would show the row twice.
  ++x.copied;
  return 0;
}

// The adds-table row the edited state wrote, changed in place.
// The shape of a row changed in place. A binary layer's feature that no other row uses
// is rewritten (or removed for a NULL shape); one that others use stays theirs, and a
// new shape gets a feature of its own.
int in_place_shape(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, bool fid_null, int64_t fid, const int16_t* ind,
                   void* const* values, MssShapeParams* p) {
  if (!x.binary_shape) return new_shape(s, x, ind, values, p);
  *p = MssShapeParams();
  p->wide_id = x.tables.wide_ids;
  const bool given = ind[x.shape_at] != DB_IND_NULL && values[x.shape_at];
  if (fid_null) return given ? new_shape(s, x, ind, values, p) : 0;
  bool used = false;
  if (int rc = S_is_shape_multiply_used(s, x.tables, r, fid, &used)) return rc;
  if (!given) return used ? 0 : S_delete_feature(s, x.tables, fid);
  if (used) return new_shape(s, x, ind, values, p);
  p->null = false;
  p->feature_id = fid;
  return db_edit_write_feature(s, static_cast<COMPRESSED_FEATURE*>(values[x.shape_at]), &p->feature_id);
}

// A copy another version's save kept in the state, edited in place, is the state's own
// row from now on: its mark goes.
int S_unpin_row(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, int64_t row_id, int64_t row_state) {
  if (!x.unpin_ready) {
    const int32_t pairs[] = {wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER, 8, DB_CT_INT64, 8};
    if (int rc = x.unpin.prepareParamsKind(s->common.instance, s,
                                           u"DELETE FROM " + x.tables.deletes + u" WHERE VYR_STATE_ID = " +
                                               db_edit_number(kPinnedRowMark) +
                                               u" AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?",
                                           2, pairs, false, kCursorPrimary))
      return rc;
    x.unpin_ready = true;
  }
  int rc = bind_row_id(x.unpin, 1, r, row_id);
  if (rc == 0) rc = x.unpin.setInt64(2, 0, row_state);
  if (rc == 0) rc = x.unpin.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_execute_update_state_row(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, int64_t row_id, int64_t row_state,
                               const MssShapeParams& shape, const int16_t* ind, void* const* values) {
  DB_INSTANCE* inst = s->common.instance;
  if (!x.in_place_ready) {
    std::u16string set, marker;
    if (int rc = shape_marker(s, x, &marker)) return rc;
    std::vector<int32_t> pairs;
    for (int16_t j = 0; j < x.update_count; ++j) {
      int32_t type = 0, size = 0;
      if (int rc = update_param_pair(s, x, r, j, &type, &size)) return rc;
      pairs.push_back(type), pairs.push_back(size);
      set += (j ? u"," : u"") + db_edit_column_name(x.defs[j].name) + u" = " + (j == x.shape_at ? marker : u"?");
    }
    if (x.appended_attributes) {
      set += u",KWX_GEOMATTR_DATA = ?";
      pairs.push_back(DB_CT_BLOB), pairs.push_back(0);
    }
    pairs.push_back(wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER), pairs.push_back(8);
    pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    const std::u16string sql = u"UPDATE " + x.tables.adds + u" SET " + set + u" WHERE " +
                               db_edit_column_name(r.rowid_column) + u" = ? AND VYR_STATE_ID = ?";
    if (int rc = x.in_place.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                              kCursorPrimary))
      return rc;
    x.in_place_ready = true;
  }
  int rc = 0;
  int16_t at = 1;
  for (int16_t j = 0; rc == 0 && j < x.update_count; ++j, ++at)
    rc = j == x.shape_at ? db_edit_bind_shape(&x.in_place, at, *s->edit, shape, nullptr)
                         : bind_update_value(s, x, r, x.in_place, at, j, ind, values);
  if (rc == 0 && x.appended_attributes) rc = db_edit_bind_shape_attributes(&x.in_place, at++, shape, nullptr);
  if (rc == 0) rc = bind_row_id(x.in_place, at++, r, row_id);
  if (rc == 0) rc = x.in_place.setInt64(at, 0, row_state);
  int32_t rows = 0;
  if (rc == 0) rc = x.in_place.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_update_table Execute Error (%d).\n", rc);
    return rc;
  }
  if (rows == 0) return QO_NO_ROWS_UPDATED;
  return S_unpin_row(s, x, r, row_id, row_state);
}

int execute_update_state(DB_STREAM* s, UCtx& x, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const int16_t* ind,
                         void* const* values, int32_t log_fd) {
  DB_INSTANCE* inst = s->common.instance;
  if (!x.select_prepared) {
    if (int rc = S_prepare_update_state(s, x, r, ss, log_fd)) return rc;
  }
  const int16_t last = int16_t(x.defs.size() - 1);
  const int64_t expected = x.row_variant ? db_edit_row_id_value(x.defs[last], values[last]) : 0;
  int rc = 0;
  if (!x.ordered || !x.select_executed) {
    if ((rc = db_state_rows_bind(s, ss, x.params, 0, &x.select)) != 0) return rc;
    int16_t at = int16_t(x.params + 1);
    if (x.ordered) {
      for (int64_t id : x.ids)
        if ((rc = bind_row_id(x.select, at++, r, id)) != 0) return rc;
    } else if (x.row_variant && (rc = bind_row_id(x.select, at++, r, expected)) != 0) {
      return rc;
    }
    rc = x.select.executeRowset(kUpdateRowset);
    x.select_executed = true;
  } else {
    rc = x.select.fetch();
  }
  const std::u16string table = x.tables.table;
  int32_t rows = 0;
  for (; rc == 0; rc = x.select.fetch()) {
    int64_t row_id = 0, row_state = 0, fid = 0;
    int32_t raster_id = 0;
    int null = 0, state_null = 0, fid_null = 1, raster_null = 1;
    if ((rc = x.select.getInt64(1, &null, &row_id)) != 0) break;
    if ((rc = x.select.getInt64(2, &state_null, &row_state)) != 0) break;
    if (x.read_fid && (rc = x.select.getInt64(3, &fid_null, &fid)) != 0) break;
    if (x.raster_at >= 0 && (rc = x.select.getInt(int16_t(x.read_fid ? 4 : 3), &raster_null, &raster_id)) != 0) break;
    if (state_null) row_state = 0;
    if (x.ordered && row_id != expected) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Expected row id "
                       "%lld, received row id %lld ***\n",
                       table.c_str(), (long long)expected, (long long)row_id);
      return QO_ROW_OUT_OF_SEQUENCE;
    }
    ++rows;
    const bool in_place = row_state == ss->state_id;
    // The raster a row changed in place leaves behind.
    const bool leaves_raster = in_place && x.raster_at >= 0 && !raster_null && raster_id > 0 &&
                               given_raster_id(x.defs[x.raster_at], ind[x.raster_at], values[x.raster_at]) != raster_id;
    const bool unit = x.binary_shape || leaves_raster || x.cad_side;
    RowUndo undo;
    if (unit && (rc = row_undo_begin(inst, &undo)) != 0) break;
    // The row's documents first: a shared one is written new, the row's own changed in
    // place once the row refers to what it keeps. On a binary layer they stand or fall
    // with the row's other writes.
    bool docs_in_place = false;
    if (const MssStreamXml* xml = db_stream_xml(s); xml && !xml->columns.empty()) {
      // After the row id, its state, a binary layer's feature id and the raster id.
      const int16_t first = int16_t(3 + (x.read_fid ? 1 : 0) + (x.raster_at >= 0 ? 1 : 0));
      std::vector<int32_t> current(xml->columns.size(), 0);
      for (size_t k = 0; k < current.size() && rc == 0; ++k) {
        int doc_null = 0;
        rc = x.select.getInt(int16_t(first + k), &doc_null, &current[k]);
        if (doc_null) current[k] = 0;
      }
      if (rc == 0)
        rc = db_xml_update_state_docs(s, x.tables.table, x.tables.adds, db_edit_column_name(r.rowid_column),
                                      current.data(), !in_place, ind, values, &docs_in_place);
    }
    MssShapeParams shape;
    if (rc == 0 && in_place) {
      rc = in_place_shape(s, x, r, fid_null != 0, fid, ind, values, &shape);
      // Asked while the row still refers to it: another row refers to it when two do.
      if (rc == 0 && leaves_raster) rc = S_note_raster_if_unused(s, x.tables, r, raster_id);
      if (rc == 0) rc = S_execute_update_state_row(s, x, r, row_id, row_state, shape, ind, values);
      if (rc == 0) rc = S_write_state_cad(s, x, row_id, row_state, ss->state_id, ind, values);
      if (rc == 0 && leaves_raster) rc = S_delete_unused_rasters(s, x.tables);
      if (rc != 0) x.tables.unused_rasters.clear();
    } else if (rc == 0) {
      rc = S_copy_into_state(s, x, r, ss, row_id, row_state, ind, values, &shape);
      // A binary row's writes stand or fall together, its deletes row among them; so do
      // a row's and its CAD row's.
      if (rc == 0 && (x.binary_shape || x.cad_side)) rc = state_flush_deletes_rows(x.tables);
    }
    if (rc == 0 && docs_in_place) rc = db_execute_update_xml(s, ind, values);
    // The row's feature id as the row has it now, or the row id.
    int64_t logged = row_id;
    if (x.log_features) logged = x.shape_at >= 0 ? (shape.null ? 0 : shape.feature_id) : (fid_null ? 0 : fid);
    if (rc == 0 && log_fd > 0 && logged > 0) rc = DB_log_add_id_list(inst, log_fd, &logged, 1);
    if (unit) rc = row_undo_end(inst, undo, rc);
    if (rc != 0 || x.ordered) break;
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  const int flushed = state_flush_deletes_rows(x.tables);
  const int32_t copied = x.copied;
  x.copied = 0;
  if (rc != 0) return rc;
  if (flushed != 0) return flushed;
  if (copied > 0 && (rc = db_trans_auto_commit(inst, 2 * copied)) != 0) return rc;
  if (x.ordered && rows == 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Row id %lld not "
                     "found. ***\n",
                     table.c_str(), (long long)expected);
    return QO_ROW_NOEXIST;
  }
  // A one-row update whose row is gone is no success either.
  return rows == 0 ? QO_NO_ROWS_UPDATED : 0;
}

int update_state_read_prepare(DB_STREAM* s, const DB_REGINFO& r, const DB_STATE_SELECT* ss, const VYRWCHAR* column,
                               const int64_t* row_id, vyr::odbc::CliCursor* cursor) {
  MssEditState* e = s->edit;
  if (!e || !e->update_state) return QO_NOT_SET_UP;
  if (!ss || !column) return QO_INVALID_POINTER;
  UCtx& x = *e->update_state;
  if (x.row_variant && !row_id) return QO_INVALID_POINTER;
  if (int rc = db_state_edit_names(s, x.tables, r)) return rc;
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = db_state_entry(ss, r, &entry)) return rc;
  // A row of an id list is read by its own id.
  const std::u16string where = x.ordered ? db_edit_column_name(r.rowid_column) + u" = ?" : x.where;
  std::vector<int32_t> extra;
  if (x.row_variant) extra = {wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER, 8};
  int16_t lineage = 0;
  // The row id after the column, for the selection to name it.
  if (int rc = db_state_rows_prepare(s, x.tables, r, entry, ss, nullptr,
                                     {vyr::core::wstr(column), vyr::core::wstr(r.rowid_column)}, where,
                                     std::u16string(), extra, cursor, &lineage))
    return rc;
  if (int rc = db_state_rows_bind(s, ss, lineage, int16_t(extra.size() / 2), cursor)) return rc;
  return x.row_variant ? bind_row_id(*cursor, int16_t(lineage + 1), r, *row_id) : 0;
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
      // The condition must hold on the adds table too, where the state's rows live.
      if (int rc = db_state_edit_names(s, x->tables, *r)) return rc;
      std::u16string rewritten;
      if (int rc = db_where_replace_table_name(s->common.instance, *r, x->where, x->tables.adds, &rewritten))
        return rc;
      vyr::odbc::CliCursor check;
      int rc = check.prepare(s->common.instance, s,
                             u"SELECT " + db_edit_column_name(defs[0].name) + u" FROM " + x->tables.adds + u" WHERE " +
                                 rewritten,
                             kCursorPrimary);
      check.reset();
      if (rc != 0) return rc;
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
    x->where = db_edit_column_name(r->rowid_column) + u" = " + db_edit_number(row_id);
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
    x->ordered = true;
    if (id_count > kIdsInQuery) {
      // Many ids go through a temporary log file that the versioned read joins.
      if (int rc = db_state_ids_log(s->common.instance, *r, ids, id_count, &x->log)) {
        s->edit->update_state.reset();
        return rc;
      }
      x->ids_in_log = true;
      return 0;
    }
    x->ids.assign(ids, ids + id_count);
    std::u16string list;
    for (int32_t i = 0; i < id_count; ++i) list += i ? u",?" : u"?";
    x->where = db_edit_column_name(r->rowid_column) + u" IN (" + list + u")";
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
    return execute_update_state(s, *e->update_state, *r, ss, indicators, values, log_descriptor);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
