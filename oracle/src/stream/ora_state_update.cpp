// Updates of a multiversioned table in a version's state. The rows come from the state's
// view of the table: a row whose version the state wrote itself is changed in place in
// the adds table (its row id and state named, so another state's version of the row is
// never touched); any other row is copied into the adds table under the edit state with
// the new values (from the base table, or from the ancestor's adds row it came from) and
// its old version gets a deletes row. The base table is never written. The rows come
// from a condition, one row given at the set-up, one row per call, or an ordered id list
// read once and handed out a row per call. A binary layer's shape goes with a feature of
// its version; an SDO_GEOMETRY layer's shape is written into the version's row as the
// stream's row object; an ST_Geometry layer's as the type's constructor over the
// writer's binds, a NULL shape set NULL in the version's row. An XML column's document
// is written for the version first by the XML code, and the version holds its id.
// A raster column's value goes as the plain update binds it (its raster's id, or the
// stream's GeoRaster or ST_Raster object, an ST_Raster value marked as a new version when
// the row is copied into the state). A large object is bound with each row as the plain
// update binds it: a copied row takes the source's value in the copy and the new one by a
// second UPDATE of its new version.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "stream/ora_edit_columns.h"
#include "stream/ora_insert_rows.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_insert_features.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_select_list.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_type_map.h"
#include "stream/ora_update_features.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/decimal_text.h"
#include "vyr/logfile_record.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// Points larger than this are written alone (one row a flush here anyway).
constexpr int32_t kStateStgeomPointsBytes = 256 * 1024;

// Oracle folds unquoted names to upper case: names compare without case.
bool supd_db_equal_names(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    const char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

OraInsertValues* supd_values_of(OraStateUpdate* u) { return static_cast<OraInsertValues*>(u->values); }

void supd_update_release(OraStateUpdate* u) {
  for (DB_VYA* v : {&u->read.vya, &u->deletes.vya, &u->in_place, &u->copy_base, &u->copy_adds, &u->shared.count,
                    &u->shared.feature})
    db_vya_free(v);
  u->features.reset();
  u->st.reset();
  delete supd_values_of(u);
  u->values = nullptr;
}

// Client types whose values the versioned copy binds as they are.
bool supd_plain_type(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT: case DB_CT_INTEGER: case DB_CT_FLOAT: case DB_CT_DOUBLE: case DB_CT_STRING:
    case DB_CT_DATE: case DB_CT_INT64: case DB_CT_UUID: case DB_CT_NSTRING:
      return true;
    default:
      return false;
  }
}

bool supd_large_object(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// The stream's raster column among the update's columns, as the plain update finds it.
int32_t supd_resolve_raster(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs) {
  std::vector<const VYRWCHAR*> names;
  for (int16_t i = 0; i < count; ++i) names.push_back(defs[i].name);
  const std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
  const VYRWCHAR* tables[] = {table.c_str()};
  return db_stream_resolve_raster_column(s, count, names.data(), 1, tables, QO_PRIV_UPDATE);
}

// A column of a type the version's row does not take: -114, logged as the row's update
// buffer logs it.
int32_t supd_invalid_type(DB_STREAM* s, int32_t type) {
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                   "DB_init_update_buffer::Invalid column data type (%d)\n", type);
  return QO_INVALID_COLUMN_KIND;
}

// A new update on the stream: the caller's columns checked and kept.
int32_t supd_begin(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs, int32_t mode,
              OraStateUpdate** out) {
  if (!s || !s->common.instance || !r || count <= 0 || !defs) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  OraStateEdit* e = db_state_edit(s);
  if (!e) return QO_OUT_OF_MEMORY;
  db_state_update_free(s);
  auto* u = new OraStateUpdate;
  e->update = u;
  u->mode = mode;
  u->registration = *r;
  u->defs.assign(defs, defs + count);
  if (int32_t rc = db_state_names(s, *r, &u->names)) return rc;
  u->named = 1;
  const bool id_last = mode == OraStateUpdate::kRow || mode == OraStateUpdate::kOrdered;
  const int16_t updated = int16_t(count - (id_last ? 1 : 0));
  if (updated < 1) return QO_INVALID_PARAM_VALUE;
  // A layer that keeps its shapes in the row: its spatial column is the shape.
  const QO_LAYER* layer = u->names.layer_id > 0 && s->common.layer && s->common.layer->layer_id == u->names.layer_id
                              ? s->common.layer
                              : nullptr;
  const bool native = layer && u->names.feature_key.empty();
  std::vector<bool> native_xml(size_t(updated), false);
  int32_t native_count = 0;
  for (int16_t i = 0; i < count; ++i) {
    OraColumnName n;
    if (int rc = db_parse_column_name(defs[i].name, r->owner, &n)) return rc;
    if (int rc = db_ddl_name_check(n.column)) return rc;
    if (i >= updated) break;
    // A binary layer's shape goes with a feature of its version.
    const bool layer_shape = !u->names.feature_key.empty() && supd_db_equal_names(n.column, u->names.feature_key);
    if (layer_shape && defs[i].type == DB_CT_SHAPE && u->shape_at < 0) {
      u->shape_at = i;
      u->columns.push_back(n.column);
      continue;
    }
    // An SDO_GEOMETRY layer's shape is its row's object, an ST_Geometry layer's the
    // type's constructor.
    const bool native_shape = native && supd_db_equal_names(n.column, layer->spatial_column);
    if (native_shape && defs[i].type == DB_CT_SHAPE && u->shape_at < 0 &&
        ((layer->eflags & kQuerySdoGeometry) || (layer->eflags & kQueryStGeometry))) {
      u->shape_at = i;
      u->sdo_shape = (layer->eflags & kQueryStGeometry) ? 0 : 1;
      u->columns.push_back(n.column);
      if (!u->sdo_shape) u->st = std::make_shared<OraStgeomInsert>();
      continue;
    }
    // A native XMLTYPE column: each row's document bound as that object.
    if (defs[i].type == DB_CT_XML && !(r->object_flags & DB_REG_XML) && db_column_is_native_xml(r, defs[i], 0)) {
      native_xml[size_t(i)] = true;
      ++native_count;
      u->columns.push_back(n.column);
      continue;
    }
    // A registered table's documents have their writer.
    if (defs[i].type == DB_CT_XML && (r->object_flags & DB_REG_XML)) {
      ++u->xml_columns;
      u->columns.push_back(n.column);
      continue;
    }
    // A registered table's raster column: its kind decides how its values go.
    if (defs[i].type == DB_CT_RASTER && (r->object_flags & DB_REG_RASTER) && u->raster_at < 0) {
      if (int rc = supd_resolve_raster(s, r, count, defs)) return rc;
      if (s->raster.position != i) return QO_INVALID_PARAM_VALUE;
      u->raster_at = i;
      u->columns.push_back(n.column);
      continue;
    }
    // A large object: its value bound with each row, as the plain update binds it.
    if (supd_large_object(defs[i].type) && !layer_shape && !native_shape) {
      if (supd_db_equal_names(n.column, u->names.rowid)) return QO_INVALID_PARAM_VALUE;
      ++u->lob_columns;
      u->columns.push_back(n.column);
      continue;
    }
    // Any other shape, document or raster (one the table does not hold, the layer's
    // shape column given again or as another type) is a type the version's row does not
    // take; the row id stays the row's.
    if (!supd_plain_type(defs[i].type) || layer_shape || native_shape) return supd_invalid_type(s, defs[i].type);
    if (supd_db_equal_names(n.column, u->names.rowid)) return QO_INVALID_PARAM_VALUE;
    u->columns.push_back(n.column);
  }
  // The large objects' DBMS types decide their binds (a CLOB takes LONG, the rest LONG RAW).
  OraEditColumnTypes types;
  if (u->lob_columns > 0) {
    std::vector<const VYRWCHAR*> names;
    for (const std::u16string& c : u->columns) names.push_back(c.c_str());
    if (int32_t rc = db_describe_edit_columns(s, &types, r->owner, r->table_name, updated, names.data())) return rc;
  }
  const bool described = types.described && types.types.size() == size_t(updated);
  auto* v = new OraInsertValues;
  u->values = v;
  if (int32_t rc = db_insert_values_init(s, v, updated, u->defs.data(), described ? types.types.data() : nullptr))
    return rc;
  for (int16_t i = 0; i < updated; ++i) v->bind_numbers[i] = i + 1;
  if (native_count > 0) {
    std::vector<const VYRWCHAR*> names;
    for (const std::u16string& c : u->columns) names.push_back(c.c_str());
    int32_t found = 0;
    if (int32_t rc = db_xml_native_binds_init(s, updated, names.data(), native_xml, &found)) return rc;
  }
  if (u->xml_columns > 0) {
    DB_INSTANCE* inst = s->common.instance;
    if (!inst->xml_update_init || !inst->xml_update_state_docs) return QO_OPERATION_NOT_AVAILABLE;
    int32_t found = 0;
    if (int32_t rc = inst->xml_update_init(s, r->owner, r->table_name, updated, u->defs.data(), &found)) return rc;
    // A column the XML code does not know as the table's holds no documents.
    if (found != u->xml_columns) return supd_invalid_type(s, DB_CT_XML);
    u->xml_ids.assign(size_t(updated), 0);
  }
  if (u->sdo_shape) {
    // The column's metadata is read now, so that a layer without it is refused here.
    if (int32_t rc = db_sqltype_init_update(s, layer, 1)) return rc;
    std::u16string unused;
    s->sdo->point_mode = db_sdo_append_bind_name(&unused, layer);
  }
  if (u->st) {
    // The layer's srid is read now, so that a layer without one is refused here. State
    // edits take no area locks; the NULL shapes are set in the adds table's rows.
    if (db_stgeom_type_owner(s->common.instance).empty()) return QO_TYPE_MISSING;
    if (int32_t rc = db_stgeom_init_array_insert(s, u->st.get(), layer, 1, kStateStgeomPointsBytes)) return rc;
    u->st->buffer.no_area_locks = 1;
    u->st->table = u->names.adds;
    u->st->shape_column = u->columns[size_t(u->shape_at)];
    u->st->rowid_name = u->names.rowid;
  }
  *out = u;
  return 0;
}

// The value item of updated column k: an SDO_GEOMETRY shape is the row object, an
// ST_Geometry shape the type's constructor.
std::u16string supd_value_item(const DB_STREAM* s, const OraStateUpdate& u, size_t k) {
  if (u.sdo_shape && k == size_t(u.shape_at)) {
    std::u16string item;
    db_sdo_append_bind_name(&item, nullptr);
    return item;
  }
  if (u.st && k == size_t(u.shape_at)) {
    std::u16string item;
    // The owner was checked as a name at the set-up.
    db_stgeom_constructor_sql(db_stgeom_type_owner(s->common.instance), &item);
    return item;
  }
  return u":a" + vyr::common::db_decimal(int64_t(k) + 1);
}

// Binds the values buffers, then the row's keys.
int32_t supd_bind_row(DB_STREAM* s, OraStateUpdate* u, DB_VYA* vya, bool row_state, bool edit_state) {
  const bool binary_shape = u->shape_at >= 0 && !u->sdo_shape && !u->st;
  if (int32_t rc = S_bind_update_columns(s, vya, supd_values_of(u), binary_shape ? 1 : 0, binary_shape)) return rc;
  if (u->sdo_shape) {
    if (int32_t rc = db_sqltype_bind_row_object(s, vya)) {
      db_vya_free(vya);
      return rc;
    }
  }
  // The points (:st14) are bound with each row's flush.
  if (u->st)
    if (int32_t rc = db_stgeom_bind_attributes(s, vya, u->st.get())) return rc;
  // An XML column carries its document's id.
  OraInsertValues* v = supd_values_of(u);
  for (int16_t i = 0; u->xml_columns > 0 && i < v->column_count; ++i) {
    if (v->columns[i].type != DB_CT_XML) continue;
    char name[16];
    std::snprintf(name, sizeof name, ":a%d", i + 1);
    if (int32_t rc = S_bind_column(s, vya, name, v->columns[i], v->value(i, 0), v->indicator(i, 0), v->length(i, 0)))
      return rc;
  }
  int32_t rc = db_vya_bind_by_name(vya, ":row_id", &u->bound_row, sizeof u->bound_row, SQLT_INT, nullptr, nullptr);
  if (rc == 0 && row_state)
    rc = db_vya_bind_by_name(vya, ":row_state", u->bound_state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0 && edit_state)
    rc = db_vya_bind_by_name(vya, ":edit_state", u->edit_state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc != 0) {
    rc = db_stream_statement_error(s, vya, QO_DB_IO_ERROR);
    db_vya_free(vya);
  }
  return rc;
}

int32_t supd_prepare_row(DB_STREAM* s, OraStateUpdate* u, DB_VYA* vya, const std::u16string& sql, bool row_state,
                    bool edit_state) {
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  // The constructor's fourteen values stand for the one shape column.
  vya->bind_count = int32_t(u->columns.size()) + 1 + (row_state ? 1 : 0) + (edit_state ? 1 : 0) + (u->st ? 13 : 0);
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str())) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  return supd_bind_row(s, u, vya, row_state, edit_state);
}

// "UPDATE <adds> SET c = :a1,... WHERE <row id> = :row_id AND VYR_STATE_ID = :row_state".
std::u16string S_build_update_state_row_sql(const DB_STREAM* s, const OraStateUpdate& u) {
  std::u16string sql = u"UPDATE " + u.names.adds + u" SET ";
  for (size_t i = 0; i < u.columns.size(); ++i)
    sql += (i ? u"," : u"") + u.columns[i] + u" = " + supd_value_item(s, u, i);
  return sql + u" WHERE " + u.names.rowid + u" = :row_id AND VYR_STATE_ID = :row_state";
}

// The version read copied into the edit state: updated columns from the values, the
// others from the source row (the base row, or the ancestor's adds row).
std::u16string S_build_copy_into_state_sql(const DB_STREAM* s, const OraStateUpdate& u, bool from_adds) {
  std::u16string names, items;
  for (const std::u16string& c : u.table_columns) {
    names += c + u",";
    size_t k = 0;
    while (k < u.columns.size() && !supd_db_equal_names(u.columns[k], c)) ++k;
    // A large object's new value follows by the second UPDATE of the copy.
    const bool given = k < u.columns.size() && !supd_large_object(u.defs[k].type);
    items += (given ? supd_value_item(s, u, k) : u"b." + c) + u",";
  }
  std::u16string sql = u"INSERT INTO " + u.names.adds + u" (" + names + u"VYR_STATE_ID) SELECT " + items +
                       u":edit_state FROM " + (from_adds ? u.names.adds : u.names.table) + u" b WHERE b." +
                       u.names.rowid + u" = :row_id";
  if (from_adds) sql += u" AND b.VYR_STATE_ID = :row_state";
  return sql;
}

// "UPDATE <adds> SET <large object> = :a<n>,... WHERE <row id> = :row_id AND
// VYR_STATE_ID = :edit_state": a copied row's large objects into its new version.
std::u16string S_build_state_lobs_sql(const OraStateUpdate& u) {
  std::u16string set;
  for (size_t k = 0; k < u.columns.size(); ++k)
    if (supd_large_object(u.defs[k].type))
      set += (set.empty() ? u"" : u",") + u.columns[k] + u" = :a" + vyr::common::db_decimal(int64_t(k) + 1);
  return u"UPDATE " + u.names.adds + u" SET " + set + u" WHERE " + u.names.rowid +
         u" = :row_id AND VYR_STATE_ID = :edit_state";
}

// The copied row's large objects, on a statement of its own: the row's values bound.
int32_t S_state_row_lobs(DB_STREAM* s, OraStateUpdate* u, const int16_t* ind, void* const* values) {
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(s->common.instance, &vya)) return rc;
  vya.bind_count = u->lob_columns + 2;
  int32_t rc = db_stream_prepare_stmt(s, &vya, S_build_state_lobs_sql(*u).c_str());
  if (rc > 0) rc = db_map_execute_error(s->common.instance, rc);
  if (rc == 0) rc = db_bind_row_lobs(s, &vya, supd_values_of(u), ind, values);
  if (rc == 0 &&
      (db_vya_bind_by_name(&vya, ":row_id", &u->bound_row, sizeof u->bound_row, SQLT_INT, nullptr, nullptr) != 0 ||
       db_vya_bind_by_name(&vya, ":edit_state", u->edit_state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0))
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR);
  if (rc == 0)
    if (int32_t e = db_vya_execute(&vya, 1); e != 0) rc = db_stream_statement_error(s, &vya, e);
  db_vya_free(&vya);
  return rc;
}

// The table's columns as the copies list them.
int32_t supd_table_columns(DB_STREAM* s, OraStateUpdate* u) {
  if (!u->table_columns.empty()) return 0;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const int32_t rc = DB_table_describe(s->common.instance, u->names.table.c_str(), &u->registration, &count, &defs);
  if (rc != 0) {
    std::free(defs);
    return rc;
  }
  for (int16_t i = 0; i < count; ++i) {
    const std::u16string name = vyr::core::wstr(defs[i].name);
    if (supd_db_equal_names(name, u"VYR_STATE_ID")) continue;
    if (db_ddl_name_check(name) != 0) {
      std::free(defs);
      return QO_INVALID_NAME;
    }
    u->table_columns.push_back(name);
  }
  std::free(defs);
  return u->table_columns.empty() ? QO_TABLE_NOEXIST : 0;
}

// The feature of the version the row's update writes, and the values buffers given its
// id: the state's own version rewrites its feature unless another version holds it
// too (then a new one), or loses it to a NULL shape; a new version of the state gets a
// new feature, the old one staying with the old version.
int32_t S_state_row_feature(DB_STREAM* s, OraStateUpdate* u, const OraStateRow& row, int64_t edit_state,
                            const int16_t* ind, void* const* values, int64_t* written) {
  const int16_t at = u->shape_at;
  auto* shape = ind[at] != DB_IND_NULL && values[at] ? static_cast<COMPRESSED_FEATURE*>(values[at]) : nullptr;
  const int32_t layer = u->names.layer_id;
  int32_t rc = 0;
  int64_t fid = -1;
  if (row.state == edit_state && row.feature > 0) {
    bool shared = false;
    rc = S_is_shape_multiply_used(s, u->names, &u->shared, row.feature, &shared);
    if (rc == 0 && !shape && !shared) rc = S_delete_feature(s, u->names, &u->shared, row.feature);
    if (rc == 0 && !shape && !shared) rc = S_delete_features_grid_rows(s, u->registration, u->names, {row.feature});
    if (rc == 0 && shape && !shared) rc = S_update_row_feature_xml(s, &u->features, layer, &u->registration, shape, row.feature);
    if (rc == 0 && shape && !shared) fid = row.feature;
    if (rc == 0 && shape && shared) rc = S_insert_row_feature_xml(s, &u->features, layer, shape, &fid);
  } else if (shape) {
    rc = S_insert_row_feature_xml(s, &u->features, layer, shape, &fid);
  }
  if (rc != 0 || !shape) return rc;
  *written = fid;
  return S_copy_row_data(s, supd_values_of(u), ind, values, 0);
}

// An SDO_GEOMETRY layer's new shape made the row object, or the object NULL; the
// layer's feature id is the row id.
int32_t S_state_row_object(DB_STREAM* s, OraStateUpdate* u, const OraStateRow& row, const int16_t* ind,
                           void* const* values, int64_t* written) {
  const int16_t at = u->shape_at;
  auto* shape = ind[at] != DB_IND_NULL && values[at] ? static_cast<COMPRESSED_FEATURE*>(values[at]) : nullptr;
  const QO_LAYER* layer = s->common.layer;
  if (!layer || layer->layer_id != u->names.layer_id) return QO_LAYER_NOEXIST;
  // The row's indicators first; the shape's writer then sets the parts its value holds.
  if (int32_t rc = db_sdo_set_row_indicators(s, shape ? 0 : -1, 0)) return rc;
  if (shape) {
    if (int32_t rc = db_sqltype_buffer_feature(s, layer, shape, 0)) return rc;
  }
  *written = row.id;
  return 0;
}

// The documents of the version the row's update writes, and their ids into the XML
// columns' buffers (NULL without one).
int32_t S_state_row_documents(DB_STREAM* s, OraStateUpdate* u, const OraStateRow& row, int64_t edit_state,
                              const int16_t* ind, void* const* values) {
  if (int32_t rc = s->common.instance->xml_update_state_docs(s, u->registration.registration_id, u->names.table,
                                                             u->names.adds, u->names.rowid, row.id, row.state,
                                                             edit_state, ind, values, u->xml_ids.data()))
    return rc;
  OraInsertValues* v = supd_values_of(u);
  for (int16_t i = 0; i < v->column_count; ++i) {
    if (v->columns[i].type != DB_CT_XML) continue;
    const int32_t id = u->xml_ids[size_t(i)];
    std::memcpy(v->value(i, 0), &id, sizeof id);
    *v->indicator(i, 0) = id > 0 ? 0 : -1;
    *v->length(i, 0) = id > 0 ? uint16_t(sizeof id) : 0;
  }
  return 0;
}

// One row of the view: changed in place when the state wrote its version, else copied
// into the state and its old version hidden.
int32_t S_execute_update_state_row(DB_STREAM* s, OraStateUpdate* u, const OraStateRow& row, int64_t edit_state,
                                   const int16_t* ind, void* const* values, int64_t* written) {
  *written = -1;
  if (u->shape_at >= 0 && !u->sdo_shape && !u->st)
    if (int32_t rc = S_state_row_feature(s, u, row, edit_state, ind, values, written)) return rc;
  if (u->sdo_shape)
    if (int32_t rc = S_state_row_object(s, u, row, ind, values, written)) return rc;
  if (u->xml_columns > 0)
    if (int32_t rc = S_state_row_documents(s, u, row, edit_state, ind, values)) return rc;
  u->bound_row = row.id;
  db_int64_to_oracle_number(row.state, u->bound_state);
  db_int64_to_oracle_number(edit_state, u->edit_state);
  DB_VYA* vya = nullptr;
  if (row.state == edit_state) {
    vya = &u->in_place;
    if (!u->in_place_prepared) {
      if (int32_t rc = supd_prepare_row(s, u, vya, S_build_update_state_row_sql(s, *u), true, false)) return rc;
      u->in_place_prepared = 1;
    }
  } else {
    if (int32_t rc = supd_table_columns(s, u)) return rc;
    const bool from_adds = row.state != 0;
    vya = from_adds ? &u->copy_adds : &u->copy_base;
    int32_t& prepared = from_adds ? u->copy_adds_prepared : u->copy_base_prepared;
    if (!prepared) {
      if (int32_t rc = supd_prepare_row(s, u, vya, S_build_copy_into_state_sql(s, *u, from_adds), from_adds, true))
        return rc;
      prepared = 1;
    }
  }
  int32_t rc = 0;
  if (u->raster_at >= 0) {
    // A row copied into the state is the row's new version there; its value says so.
    s->raster.version_write = row.state != edit_state ? 1 : 0;
    rc = db_insert_prepare_raster_value(s, *supd_values_of(u), ind, values);
    s->raster.version_write = 0;
    if (rc != 0) return rc;
  }
  // XMLTYPE documents, refused before the row is written when they are no XML.
  if ((rc = db_xml_copy_native_values(s, ind, values)) != 0) return rc;
  // The state's own version takes its large objects in place.
  if (u->lob_columns > 0 && row.state == edit_state)
    if ((rc = db_bind_row_lobs(s, vya, supd_values_of(u), ind, values)) != 0) {
      db_vya_free(vya);
      u->in_place_prepared = 0;
      return rc;
    }
  if (u->st) {
    // The shape's constructor values, or an empty value set NULL by the version's row id
    // and state after the row is written.
    OraStgeomInsert* st = u->st.get();
    auto* shape = ind[u->shape_at] != DB_IND_NULL && values[u->shape_at]
                      ? static_cast<COMPRESSED_FEATURE*>(values[u->shape_at])
                      : nullptr;
    db_stgeom_reset_insert_buffers(st);
    st->state_id = edit_state;
    if ((rc = S_copy_feature_to_buffer(s, st, shape, row.id)) != 0) return rc;
    *written = row.id;
    rc = db_stgeom_flush(s, st, vya, [&]() -> int32_t {
      if (int32_t e = db_vya_execute(vya, 1); e != 0) return db_stream_statement_error(s, vya, e);
      // No row: nothing to set NULL.
      return db_vya_get_row_count(vya) < 1 ? 0 : db_stgeom_execute_insert_update(s, st);
    });
    db_stgeom_reset_insert_buffers(st);
  } else if ((rc = db_vya_execute(vya, 1)) != 0) {
    rc = db_stream_statement_error(s, vya, rc);
  }
  if (rc != 0) {
    db_vya_free(vya);
    u->in_place_prepared = u->copy_base_prepared = u->copy_adds_prepared = 0;
    return rc;
  }
  // The version read is gone from under the edit: nothing is written for it.
  if (db_vya_get_row_count(vya) < 1) return QO_ROW_NOEXIST;
  if (row.state == edit_state) return db_state_unpin_rows(s, u->names, {{row.id, edit_state}});
  if (u->lob_columns > 0)
    if ((rc = S_state_row_lobs(s, u, ind, values)) != 0) return rc;
  return db_state_deletes_add(s, u->names, &u->deletes, row.id, row.state, edit_state);
}

// The read's condition for the update's mode.
int32_t supd_read_condition(DB_STREAM* s, OraStateUpdate* u, std::u16string* out) {
  switch (u->mode) {
    case OraStateUpdate::kWhere:
      return db_state_condition(s, u->names, u->where.empty() ? nullptr : u->where.c_str(), out);
    case OraStateUpdate::kSetRow:
      *out = u->names.rowid + u" = " + vyr::common::db_decimal(u->row_id);
      return 0;
    case OraStateUpdate::kRow:
      *out = u->names.rowid + u" = :row_id";
      return 0;
    default:
      break;
  }
  if (u->ids_in_collection) {
    *out = u->names.rowid + u" IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST (:numtab as " +
           s->common.instance->admin_schema + u".vyrnumtab)) t) ";
    return 0;
  }
  *out = u->names.rowid + u" IN (";
  for (size_t i = 0; i < u->ids.size(); ++i) *out += (i ? u"," : u"") + vyr::common::db_decimal(u->ids[i]);
  *out += u")";
  return 0;
}

int32_t supd_read_rows(DB_STREAM* s, OraStateUpdate* u, const DB_STATE_SELECT* state, std::vector<OraStateRow>* rows) {
  void* numtab = nullptr;
  if (u->mode == OraStateUpdate::kOrdered && u->ids_in_collection)
    if (int32_t rc = db_state_id_collection(s, u->ids.data(), int64_t(u->ids.size()), &numtab)) return rc;
  const int32_t rc = db_state_read_rows(s, &u->read, state, numtab, rows);
  if (numtab) db_object_free(s->common.instance, numtab);
  if (rc != 0) u->read.prepared = 0;
  return rc;
}

int32_t supd_execute_update_state(DB_STREAM* s, OraStateUpdate* u, const DB_STATE_SELECT* state, const int16_t* ind,
                             void** values, int32_t log) {
  DB_INSTANCE* inst = s->common.instance;
  const bool id_last = u->mode == OraStateUpdate::kRow || u->mode == OraStateUpdate::kOrdered;
  const int16_t updated = int16_t(u->columns.size());
  // The log file given takes the rows' ids, or a layer's log the features written; one
  // the connection does not hold is refused before anything is read.
  bool layer_log = false;
  if (log > 0) {
    DB_LOGFILE_INFO info{};
    if (int32_t rc = DB_log_get_by_fdes(inst, log, &info)) return rc;
    layer_log = (info.flags & DB_LOG_LAYER) != 0;
  }
  if (!u->read.prepared) {
    std::u16string condition;
    if (int32_t rc = supd_read_condition(s, u, &condition)) return rc;
    if (int32_t rc = db_state_read_prepare(s, u->registration, u->names, &u->read, condition, true,
                                           u->mode == OraStateUpdate::kOrdered))
      return rc;
  }
  if (int32_t rc = db_state_lock_deletes(s, u->registration)) return rc;
  int64_t expected = 0;
  if (id_last) {
    if (ind[updated] == DB_IND_NULL || !values[updated]) return QO_INVALID_PARAM_VALUE;
    expected = db_insert_row_id(u->defs[size_t(updated)], values[updated]);
  }
  if (int32_t rc = S_copy_row_data(s, supd_values_of(u), ind, values, 0)) return rc;
  std::vector<OraStateRow> rows;
  if (u->mode == OraStateUpdate::kOrdered) {
    // The rows are read once, in row-id order, and handed out one a call.
    if (!u->read_done) {
      if (int32_t rc = supd_read_rows(s, u, state, &u->pending)) return rc;
      u->read_done = 1;
      u->next = 0;
    }
    if (u->next >= u->pending.size()) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Row id %lld not "
                       "found. ***\n",
                       u->names.table.c_str(), static_cast<long long>(expected));
      return QO_ROW_NOEXIST;
    }
    const OraStateRow& row = u->pending[u->next];
    if (row.id != expected) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Expected row id "
                       "%lld, received row id %lld ***\n",
                       u->names.table.c_str(), static_cast<long long>(expected), static_cast<long long>(row.id));
      return QO_ROW_OUT_OF_SEQUENCE;
    }
    ++u->next;
    rows.push_back(row);
  } else {
    u->read.row_id = expected;
    if (int32_t rc = supd_read_rows(s, u, state, &rows)) return rc;
  }
  // The call's rows stand or fall together: a new version never stays without the
  // deletes row that hides the old one.
  if (!rows.empty() && db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  int32_t copied = 0, rc = 0;
  for (const OraStateRow& row : rows) {
    int64_t written = -1;
    rc = S_execute_update_state_row(s, u, row, state->state_id, ind, values, &written);
    const int64_t logged = layer_log ? written : row.id;
    if (rc == 0 && log > 0 && logged > 0) rc = DB_log_add_id_list(inst, log, &logged, 1);
    if (rc != 0) break;
    copied += row.state != state->state_id;
  }
  if (rc == 0) rc = db_state_deletes_flush(s, u->names, &u->deletes);
  if (rc != 0) {
    u->deletes.count = 0;
    if (!rows.empty()) {
      const DB_XERR kept = s->common.xerr;
      db_insert_rollback_to_savepoint(inst);
      s->common.xerr = kept;
    }
    return rc;
  }
  // Each new version with its deletes row counts two operations against the automatic
  // commit interval, once both are written; outside a user transaction the edit commits.
  for (int32_t i = 0; i < copied; ++i) {
    if (db_trans_auto_commit_control2(inst) != 0) return QO_DB_IO_ERROR;
    if (!db_trans_in_user_trans(inst)) break;
  }
  if (!rows.empty() || u->mode == OraStateUpdate::kOrdered) return 0;
  // A row call whose row the state does not see changed nothing: no success, as the
  // other updates of one row answer.
  if (u->mode == OraStateUpdate::kRow)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "DB_stream_execute_update_state: row id %lld of %U is not in the state.\n",
                     static_cast<long long>(expected), u->names.table.c_str());
  return QO_NO_ROWS_UPDATED;
}

int32_t supd_raster_id_failed(DB_STREAM* s, DB_VYA* vya, int32_t rc) {
  rc = db_stream_statement_error(s, vya, rc);
  db_vya_free(vya);
  return rc;
}

// The raster of the row the update selects, read through the state's view.
int32_t supd_raster_id(DB_STREAM* s, OraStateUpdate* u, const QO_RASTERCOLUMN& column, const DB_STATE_SELECT* state,
                       const int64_t* row_value, bool use_row_value, int32_t* raster_id,
                       std::vector<QO_RASTERBAND>* bands) {
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->versioned_table_sql) return QO_OPERATION_NOT_AVAILABLE;
  // A long id list is a collection the read binds itself: not one row's raster.
  if (u->mode == OraStateUpdate::kOrdered && u->ids_in_collection) return QO_FUNCTION_NOT_SUPPORTED;
  const bool single = u->mode == OraStateUpdate::kRow;
  if (single && (!use_row_value || !row_value)) return QO_INVALID_POINTER;
  if (int32_t rc = db_ddl_name_check(column.column_name)) return rc;
  std::u16string condition;
  if (int32_t rc = supd_read_condition(s, u, &condition)) return rc;
  const std::u16string name = column.column_name;
  const std::vector<const VYRWCHAR*> columns = {u->names.rowid.c_str(), name.c_str(), u"VYR_STATE_ID"};
  std::u16string from;
  int32_t binds_lineage = 0;
  if (int32_t rc = db_state_view_from(s, u->registration.registration_id, u->names, columns, &from, &binds_lineage))
    return rc;
  std::u16string sql = u"SELECT " + name + u" FROM " + from;
  if (!condition.empty()) sql += u" WHERE " + condition;
  const int32_t parameters = u->mode == OraStateUpdate::kWhere && !condition.empty() ? s->sql_text.param_count : 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = (binds_lineage ? 2 : 0) + parameters + (single ? 1 : 0);
  vya.define_count = 1;
  if (int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str()))
    return rc > 0 ? db_map_execute_error(inst, rc) : rc;
  const bool object = db_raster_storage_kind(column) == kRasterStRaster;
  OraStRasterFetch values;
  int32_t value = 0;
  int16_t ind = 0;
  int64_t row_id = single ? *row_value : 0;
  uint8_t lineage[kOraNumberBytes] = {}, state_id[kOraNumberBytes] = {};
  db_int64_to_oracle_number(state->lineage_name, lineage);
  db_int64_to_oracle_number(state->state_id, state_id);
  int32_t rc = 0;
  if (object) {
    rc = db_init_st_raster_array(s, &vya, 1, 1, &values);
    if (rc != 0) {
      db_vya_free(&vya);
      return rc;
    }
  } else if (db_vya_define_by_pos(&vya, 1, &value, sizeof value, SQLT_INT, &ind, nullptr, nullptr) != 0) {
    return supd_raster_id_failed(s, &vya, QO_DB_IO_ERROR);
  }
  if (binds_lineage &&
      (db_vya_bind_by_name(&vya, ":source_lineage_name", lineage, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0 ||
       db_vya_bind_by_name(&vya, ":source_state_id", state_id, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0))
    return supd_raster_id_failed(s, &vya, QO_DB_IO_ERROR);
  if (parameters > 0 && (rc = db_stream_set_parameter_values(s, &vya)) != 0) {
    db_vya_free(&vya);
    return rc;
  }
  if (single && db_vya_bind_by_name(&vya, ":row_id", &row_id, sizeof row_id, SQLT_INT, nullptr, nullptr) != 0)
    return supd_raster_id_failed(s, &vya, QO_DB_IO_ERROR);
  rc = db_vya_execute(&vya, 1);
  if (rc == 1403) {
    db_vya_free(&vya);
    return QO_RASTER_NOEXIST;
  }
  if (rc != 0) return supd_raster_id_failed(s, &vya, rc);
  if (object) {
    bool none = true;
    rc = db_st_raster_fetched_id(s, values, 0, &value, &none);
    if (none) ind = OCI_IND_NULL;
    if (rc == 0) rc = db_st_raster_fetched_bands(s, values, 0, column.rastercolumn_id, bands);
  }
  if (rc == 0) {
    *raster_id = ind == OCI_IND_NULL ? 0 : value;
    // A second row: the update does not name one raster.
    if (!single && db_vya_fetch(&vya, 1) == 0) {
      *raster_id = 0;
      bands->clear();
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_query_raster_id(): %s\n", "selection not unique");
      rc = QO_FUNCTION_NOT_SUPPORTED;
    }
  }
  db_vya_free(&vya);
  return rc;
}

// A set-up that fails leaves no update behind: an execute after it finds none (-113).
template <class SetUp>
int supd_set_up(DB_STREAM* s, SetUp&& set_up) {
  try {
    const int32_t rc = set_up();
    if (rc != 0) db_state_update_free(s);
    return rc;
  } catch (const std::bad_alloc&) {
    db_state_update_free(s);
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

int32_t db_state_update_raster_id(DB_STREAM* s, const QO_RASTERCOLUMN& column, const DB_STATE_SELECT* state,
                                  const int64_t* row_value, bool use_row_value, int32_t* raster_id,
                                  std::vector<QO_RASTERBAND>* bands) {
  OraStateUpdate* u = s && s->state_edit ? s->state_edit->update : nullptr;
  if (!u || !u->named) return QO_NOT_SET_UP;
  if (!state || !raster_id || !bands) return QO_INVALID_POINTER;
  try {
    return supd_raster_id(s, u, column, state, row_value, use_row_value, raster_id, bands);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_state_update_free(DB_STREAM* s) {
  if (!s || !s->state_edit || !s->state_edit->update) return;
  supd_update_release(s->state_edit->update);
  delete s->state_edit->update;
  s->state_edit->update = nullptr;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_update_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                const VYRWCHAR* where) {
  return supd_set_up(s, [&] {
    OraStateUpdate* u = nullptr;
    if (int32_t rc = supd_begin(s, r, count, defs, OraStateUpdate::kWhere, &u)) return rc;
    // Checked now, so that a bad condition is refused at the set-up.
    std::u16string condition;
    if (int32_t rc = db_state_condition(s, u->names, where, &condition)) return rc;
    if (where) u->where = where;
    return 0;
  });
}

int DB_stream_set_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs,
                                 int64_t row_id) {
  return supd_set_up(s, [&] {
    OraStateUpdate* u = nullptr;
    if (int32_t rc = supd_begin(s, r, count, defs, OraStateUpdate::kSetRow, &u)) return rc;
    u->row_id = row_id;
    return 0;
  });
}

int DB_stream_update_row_state_init(DB_STREAM* s, const DB_REGINFO* r, int16_t count, const DB_COLUMN_DEF* defs) {
  return supd_set_up(s, [&] {
    OraStateUpdate* u = nullptr;
    return supd_begin(s, r, count, defs, OraStateUpdate::kRow, &u);
  });
}

int DB_stream_update_ordered_state_init(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t id_count,
                                        int16_t count, const DB_COLUMN_DEF* defs, const DB_STATE_SELECT*) {
  if (id_count <= 0 || !ids) return QO_INVALID_POINTER;
  return supd_set_up(s, [&] {
    OraStateUpdate* u = nullptr;
    if (int32_t rc = supd_begin(s, r, count, defs, OraStateUpdate::kOrdered, &u)) return rc;
    u->ids.assign(ids, ids + id_count);
    for (size_t i = 1; i < u->ids.size(); ++i)
      if (u->ids[i] <= u->ids[i - 1]) return int32_t(QO_INVALID_PARAM_VALUE);
    u->ids_in_collection = id_count > kStateIdsInText;
    return 0;
  });
}

int DB_stream_execute_update_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* state,
                                   const int16_t* indicators, void** values, int32_t log) {
  if (!s || !s->common.instance || !r || !state || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  OraStateUpdate* u = s->state_edit ? s->state_edit->update : nullptr;
  if (!u || !u->named || u->registration.registration_id != r->registration_id) return QO_NOT_SET_UP;
  try {
    return supd_execute_update_state(s, u, state, indicators, values, log);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
