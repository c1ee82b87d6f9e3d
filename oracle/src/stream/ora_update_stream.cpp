// Updates of rows of tables edited in place: every row a condition selects gets the same
// values, or one row by its row id or key. Columns bind as ":a<position>" through the
// insert's value buffers; large objects go with each execute. A condition that names a
// column of a binary layer's feature table is run again joined with that table.
// A table archiving in place keeps the versions an update changes. Shapes, XML
// documents, rasters and the archive of one row have their own writers; an update that
// needs one not built yet is refused before anything is sent.
// Nothing here commits or rolls back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_privileges.h"
#include "stream/ora_archive_import.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_edit_columns.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_insert_rows.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_shared_rasters.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_type_map.h"
#include "stream/ora_select_list.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_update_archive.h"
#include "stream/ora_update_features.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

// Helpers of their own namespace: the unity build puts this file beside others.
namespace vyr::ora::updates {

namespace {

// Points larger than this are written alone (one row a flush here anyway).
constexpr int32_t kUpdateStgeomPointsBytes = 256 * 1024;
// The points locators an update by condition takes back; more rows fail the update.
constexpr int32_t kUpdateStgeomReturnedRows = 1024;

// SDO_GEOMETRY annotation and CAD layers keep those parts of a shape in derived columns,
// unless the layer says it has none.
constexpr char16_t kUpdateAnnoCadColumn[] = u"QO_ANNO_CAD_DATA";
constexpr char16_t kUpdateAnnoTextColumn[] = u"QO_ANNO_TEXT";

std::u16string stream_user(DB_STREAM* s) {
  return s->identity.user && s->identity.user[0] ? std::u16string(s->identity.user)
                                                 : db_connected_user(s->common.instance);
}

bool archives_in_place(const DB_REGINFO* r) {
  return r && r->registration_id > 0 && (r->object_flags & DB_REG_ARCHIVING) && !(r->object_flags & DB_REG_MULTIVERSION);
}

// The raster column the update names: its storage kind decides how its values go. A
// block-table column's value is its raster's id, bound as the insert binds it, also in a
// multiversioned table's base rows (schema-edit mode, or edits moved to the base): the
// raster an older value names stays for the versions that still name it. A GeoRaster or
// ST_Raster value of such a table is an object whose trigger removes the old raster's
// data as the value is replaced: each execute checks its rows first
// (refuse_shared_rasters).
int32_t resolve_update_raster(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* table, int16_t count,
                              const VYRWCHAR* const* names) {
  if (!r || r->registration_id <= 0 || !(r->object_flags & DB_REG_RASTER)) return 0;
  if (int rc = db_stream_resolve_raster_column(s, count, names, 1, &table, QO_PRIV_UPDATE)) return rc;
  const bool object = s->raster.kind == kRasterGeoRaster || s->raster.kind == kRasterStRaster;
  if (s->change)
    s->change->shared_raster_check =
        (r->object_flags & DB_REG_MULTIVERSION) && s->raster.position >= 0 && object ? 1 : 0;
  return 0;
}

// The XML columns of the update: XMLTYPE columns take their documents as objects; the
// others are a registered table's, whose documents the engine stores: written for one
// row or the rows of a condition of a table edited in place (one row beside the shape
// it names too), for one row of a table archiving in place (the archived version keeps
// its document; the rows of a condition likewise, row by row), and for base rows of a
// multiversioned table, one or by a condition (their documents changed in place only
// while no other row version holds them). Beside a shape the rows of a condition go row
// by row too, a binary layer's new shape with its feature (on an archiving table a new
// feature under a new id).
int32_t init_update_xml(DB_STREAM* s, OraChangeStream* c) {
  c->xml_columns = 0;
  c->native_xml_columns = 0;
  int32_t xml = 0;
  const size_t count = c->defs.size();
  std::vector<bool> native(count, false);
  const bool described = c->types.described && c->types.types.size() == count;
  bool shape = false;
  c->engine_xml.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    native[i] = db_column_is_native_xml(c->registration.registration_id > 0 ? &c->registration : nullptr, c->defs[i],
                                        described ? c->types.types[i] : 0);
    c->engine_xml[i] = c->defs[i].type == DB_CT_XML && !native[i] ? 1 : 0;
    xml += c->engine_xml[i];
    shape = shape || c->defs[i].type == DB_CT_SHAPE;
  }
  std::vector<const VYRWCHAR*> names;
  for (const std::u16string& n : c->columns) names.push_back(n.c_str());
  if (int32_t rc = db_xml_native_binds_init(s, int16_t(count), names.size() == count ? names.data() : nullptr, native,
                                            &c->native_xml_columns))
    return rc;
  if (xml == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const DB_REGINFO& r = c->registration;
  const bool by_condition = c->update_kind == OraChangeStream::kWhere;
  const bool versioned = (r.object_flags & DB_REG_MULTIVERSION) != 0;
  const bool writer = by_condition ? (versioned || c->archive ? inst->xml_update_state_docs != nullptr
                                     : shape                   ? inst->xml_update_docs != nullptr
                                                               : inst->xml_update_rows_docs != nullptr)
                                    : inst->xml_update_docs != nullptr &&
                                          ((!c->archive && !versioned) || inst->xml_update_state_docs);
  // An XML value for a table that holds no documents of the engine's (one registered
  // without XML columns, or not registered) is a type its columns do not take.
  const auto not_xml = [&]() {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_init_update_buffer::Invalid column data type (%d)\n",
                     int32_t(DB_CT_XML));
    return int32_t(QO_INVALID_COLUMN_KIND);
  };
  if (c->update_kind == OraChangeStream::kNoregRow || r.registration_id <= 0 || !(r.object_flags & DB_REG_XML))
    return not_xml();
  if ((c->update_kind != OraChangeStream::kRow && !by_condition) || (versioned && c->archive) ||
      !inst->xml_update_init || !writer)
    return QO_OPERATION_NOT_AVAILABLE;
  int32_t found = 0;
  try {
    if (int32_t rc = inst->xml_update_init(s, c->registration.owner, c->registration.table_name,
                                           int16_t(c->defs.size()), c->defs.data(), &found))
      return rc;
    c->xml_ids.assign(c->defs.size(), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // A column the XML code does not know as the table's holds no documents.
  if (found != xml) return not_xml();
  c->xml_columns = xml;
  return 0;
}

// The row's documents, then the ids the row keeps into its XML columns' buffers. With
// `archived` the row's version was just archived and its copy is the one updated: the
// archived version keeps the documents, so a new value goes in as a new document and a
// NULL leaves the old one to it, as a versioned update does for a version it did not
// write.
int32_t update_row_xml(DB_STREAM* s, OraChangeStream* c, int64_t row_id, const int16_t* indicators,
                       void* const* values, bool archived = false) {
  const std::u16string table = c->owner + u"." + c->table;
  OraColumnName rowid;
  if (int rc = db_parse_column_name(c->registration.rowid_column, c->registration.owner, &rowid)) return rc;
  DB_INSTANCE* inst = s->common.instance;
  const int32_t id = c->registration.registration_id;
  // A multiversioned table's base row: its adds rows may hold its documents.
  const bool versioned = (c->registration.object_flags & DB_REG_MULTIVERSION) != 0;
  int32_t rc = 0;
  if (archived)
    rc = inst->xml_update_state_docs(s, id, table, table, rowid.column, row_id, -1, 0, indicators, values,
                                     c->xml_ids.data());
  else if (versioned)
    rc = inst->xml_update_state_docs(s, id, table, db_make_adds_table_name(id, c->registration.owner), rowid.column,
                                     row_id, 0, 0, indicators, values, c->xml_ids.data());
  else
    rc = inst->xml_update_docs(s, id, table, rowid.column, row_id, indicators, values, c->xml_ids.data());
  if (rc != 0) return rc;
  OraInsertValues& v = c->values;
  for (int16_t i = 0; i < v.column_count; ++i) {
    if (v.columns[i].type != DB_CT_XML) continue;
    const int32_t id = c->xml_ids[size_t(i)];
    std::memcpy(v.value(i, 0), &id, sizeof id);
    *v.indicator(i, 0) = id > 0 ? 0 : -1;
    *v.length(i, 0) = id > 0 ? uint16_t(sizeof id) : 0;
  }
  return 0;
}

// A new update on the stream with the column parts of the names.
int32_t open_update(DB_STREAM* s, int32_t kind, int16_t count, const VYRWCHAR* const* names,
                    const std::u16string& default_owner, OraChangeStream** out) {
  OraChangeStream* c = db_change_stream(s);
  if (!c) return QO_OUT_OF_MEMORY;
  c->reset_update();
  db_vya_free(&s->edit.insert_update);
  db_vya_init(s->common.instance, &s->edit.insert_update);
  c->update_kind = kind;
  for (int16_t i = 0; i < count; ++i) {
    if (!names[i]) return QO_INVALID_POINTER;
    OraColumnName n;
    if (int rc = db_parse_column_name(names[i], default_owner, &n)) return rc;
    // Written into the UPDATE as it is.
    if (int rc = db_ddl_name_check(n.column)) return rc;
    c->columns.push_back(n.column);
  }
  *out = c;
  return 0;
}

// The layer of a registered layer table: binary, SDO_GEOMETRY and ST_Geometry storage;
// a layer of another kind has its other columns updated as a table's, and a shape
// column of it is refused when the buffers are set up (-196, as its envelopes are).
// `update_bit` checks the layer's UPDATE privilege.
int32_t take_layer(DB_STREAM* s, OraChangeStream* c, const DB_REGINFO& r, bool update_bit) {
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  QO_LAYER* layer = nullptr;
  const std::u16string name = c->owner + u"." + c->table;
  if (int rc = DB_layer_get_info_by_table_name(s->common.instance, s, name.c_str(), nullptr, stream_user(s).c_str(),
                                               &layer))
    return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  if (update_bit && !(layer->privileges & QO_PRIV_UPDATE)) return QO_NO_PERMISSIONS;
  c->sdo_layer = !(layer->eflags & kQueryBinaryStorage) && (layer->eflags & kQuerySdoGeometry);
  c->st_layer = !(layer->eflags & kQueryBinaryStorage) && !c->sdo_layer && (layer->eflags & kQueryStGeometry);
  if (!(layer->eflags & kQueryBinaryStorage) && !c->sdo_layer && !c->st_layer) {
    c->unknown_storage = 1;
    return 0;
  }
  if (c->st_layer) {
    const std::u16string owner = db_stgeom_type_owner(s->common.instance);
    if (owner.empty()) return QO_TYPE_MISSING;
    if (int32_t rc = db_stgeom_constructor_sql(owner, &c->st_value)) return rc;
  }
  c->layer_id = layer->layer_id;
  // The stream's layer (the cache's record): the edit envelopes read it. A record the
  // stream made itself stays until the close releases it.
  if (!s->common.layer || s->common.layer->layer_id != -1) s->common.layer = layer;
  c->layer_table = db_layer_make_table_name(*layer);
  c->spatial_column = layer->spatial_column;
  if (!c->sdo_layer && !c->st_layer) c->feature_table = db_make_feature_table_name_for_layer(layer, true);
  return 0;
}

// "<column> = <value>" for each updated column, `separator` between them; a binary
// layer's shape set to NULL, or to its feature id when the row gets a new shape.
std::u16string set_list(const OraChangeStream& c, int16_t count, const char16_t* separator) {
  std::u16string out;
  for (int16_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += c.columns[i] + u" = ";
    if (i == c.values.shape_column && c.null_shape) out += u"NULL";
    else if (i == c.values.shape_column && c.sdo_layer) db_sdo_append_bind_name(&out, nullptr);
    else if (i == c.values.shape_column && c.st_object) out += u":st1";
    else if (i == c.values.shape_column && c.st_layer) out += c.st_value;
    else out += u":a" + vyr::common::db_decimal(i + 1);
  }
  return out;
}

// The derived annotation/CAD columns, written from the row's shape (NULL with it).
std::u16string anno_set_list(const OraChangeStream& c) {
  if (c.anno_columns <= 0) return {};
  std::u16string out = u", " + std::u16string(kUpdateAnnoCadColumn) + u" = :anno_cad";
  if (c.anno_columns > 1)
    out += u"," + std::u16string(kUpdateAnnoTextColumn) + u" = :a" +
           vyr::common::db_decimal(int64_t(c.columns.size()) + 2);
  return out;
}

// The update by condition; `joined` names the feature table's columns through the
// spatial column as its alias.
// The points of a shape bound whole come back through the table's alias.
std::u16string st_returning(const OraChangeStream& c) {
  return c.st_object ? u" RETURNING " + c.table + u"." + c.spatial_column + u".points INTO :points_out" : u"";
}

std::u16string S_build_update_where_sql(const OraChangeStream& c) {
  std::u16string sql = u"UPDATE " + c.owner + u"." + c.table + (c.st_object ? u" " + c.table : u"") + u" SET " +
                       set_list(c, int16_t(c.columns.size()), u",") + anno_set_list(c);
  // Each new current version starts at the archive time.
  if (c.archive) sql += u",kwx_from_date = :kwx1 ";
  if (!c.where.empty()) sql += u" WHERE (" + c.where + u")";
  if (c.archive) sql += std::u16string(c.where.empty() ? u" WHERE " : u" AND ") + u"KWX_TO_DATE = :max_date";
  return sql + st_returning(c);
}

std::u16string S_build_update_join_sql(const OraChangeStream& c) {
  const std::u16string& t = c.layer_table;
  return u"UPDATE " + t + (c.st_object ? u" " + c.table : u"") + u" SET " +
         set_list(c, int16_t(c.columns.size()), u", ") + anno_set_list(c) + u" WHERE ROWID IN (SELECT " + t +
         u".ROWID FROM " + t + u", " + c.feature_table + u" " + c.spatial_column + u" WHERE " + t + u"." +
         c.spatial_column + u" = " + c.spatial_column + u".FID AND (" + c.where + u"))" + st_returning(c);
}

// One row: the columns but a key that comes with the values, then the row's condition.
std::u16string S_build_update_row_sql(const OraChangeStream& c) {
  const int16_t set = int16_t(c.columns.size()) - (c.key_in_values ? 1 : 0);
  // An archiving table: the row's current version, which starts at the archive time.
  return u"UPDATE " + c.owner + u"." + c.table + u" SET " + set_list(c, set, u",") + anno_set_list(c) +
         (c.archive ? u",KWX_FROM_DATE = :kwx1 " : u"") + u" WHERE " + c.key +
         (c.archive ? u" AND KWX_TO_DATE = :max_date" : u"");
}

// Prepares the text on the stream's edit statement and binds the row's buffers (and the
// condition's parameters).
int32_t prepare_update(DB_STREAM* s, OraChangeStream* c, const std::u16string& sql, bool parameters) {
  DB_VYA* vya = &s->edit.insert_update;
  c->update_prepared = 0;
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  // The constructor's fourteen values stand for an ST_Geometry shape column.
  vya->bind_count = int32_t(c->columns.size()) + (parameters ? s->sql_text.param_count : 0) + (c->archive ? 2 : 0) +
                    (c->st_object ? 1 : c->st_layer ? 13 : 0) + c->anno_columns;
  c->anno_prepared = 0;
  int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str());
  if (rc != 0) return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  if (int32_t b = S_bind_update_columns(s, vya, &c->values, c->null_shape ? 0 : 1,
                                        c->layer_id > 0 && !c->sdo_layer && !c->st_layer);
      b != 0)
    return b;
  // An XML column carries its document's id.
  for (int16_t i = 0; c->xml_columns > 0 && i < c->values.column_count; ++i) {
    if (c->values.columns[i].type != DB_CT_XML) continue;
    char name[16];
    std::snprintf(name, sizeof name, ":a%d", i + 1);
    if (int32_t b = S_bind_column(s, vya, name, c->values.columns[i], c->values.value(i, 0),
                                  c->values.indicator(i, 0), c->values.length(i, 0)))
      return b;
  }
  if (c->sdo_layer && !c->null_shape && c->values.shape_column >= 0) {
    // The object written with each row's shape before its execute.
    std::u16string unused;
    if (int32_t rc = db_sqltype_rebind_columns(s, vya, db_sdo_append_bind_name(&unused, s->common.layer))) return rc;
  }
  if (c->st_layer && !c->null_shape && c->values.shape_column >= 0) {
    // The writer's values, filled with each row's shape; its points go with the execute.
    // The update takes no area locks here, as an SDO_GEOMETRY layer's does not.
    if (!c->st) {
      c->st = std::make_shared<OraStgeomInsert>();
      if (int32_t rc = db_stgeom_init_array_insert(s, c->st.get(), s->common.layer, 1, kUpdateStgeomPointsBytes)) {
        c->st.reset();
        return rc;
      }
      c->st->buffer.no_area_locks = 1;
    }
    if (c->st_object) {
      if (!c->st_write) c->st_write = std::make_shared<OraStgeomObjectWrite>();
      if (int32_t rc = db_stgeom_object_write_init(s, c->st_write.get(), kUpdateStgeomReturnedRows)) return rc;
      if (int32_t rc = S_bind_insert_update2(s, vya, c->st_write.get())) return rc;
    } else if (int32_t rc = db_stgeom_bind_attributes(s, vya, c->st.get())) {
      return rc;
    }
  }
  if (c->archive && db_archive_update_row_set_bind(vya, &c->moments) != 0) return db_stream_statement_error(s, vya, QO_DB_IO_ERROR);
  if (parameters && s->sql_text.param_count > 0)
    if (int32_t p = db_stream_set_parameter_values(s, vya); p != 0) return p;
  // The annotation/CAD values are bound with each row's (their buffers change).
  c->anno_prepared = c->anno_columns > 0 ? 1 : 0;
  c->update_prepared = 1;
  return 0;
}

// One execute with the row's large objects: the rows it changed, or the failure.
int32_t S_execute_update_table(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values, int64_t* rows) {
  DB_VYA* vya = &s->edit.insert_update;
  *rows = 0;
  if (c->sdo_layer && !c->null_shape && c->values.shape_column >= 0) {
    auto* shape = static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]);
    if (int32_t rc = db_sqltype_buffer_feature(s, s->common.layer, shape, 0); rc != 0) return rc;
  }
  if (c->anno_prepared) {
    // The row's annotation/CAD parts, NULL with a NULL shape.
    auto* shape = c->null_shape ? nullptr : static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]);
    if (int32_t rc = S_sqltype_anno_values(&c->values, shape, s->common.layer->layer_mask); rc != 0) return rc;
    const std::string text = ":a" + std::to_string(c->columns.size() + 2);
    if (int32_t rc = S_sqltype_bind_anno_columns(s, vya, &c->values, text.c_str()); rc != 0) {
      c->update_prepared = c->anno_prepared = 0;
      return rc;
    }
  }
  OraStgeomInsert* st = c->st_layer && !c->null_shape && c->values.shape_column >= 0 ? c->st.get() : nullptr;
  // The shape bound whole: its points follow through the returned locators.
  OraStgeomObjectWrite* w = st && c->st_object ? c->st_write.get() : nullptr;
  auto* st_shape = st ? static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]) : nullptr;
  if (w) {
    if (int32_t rc = db_stgeom_set_update_row(s, st, w, st_shape)) return rc;
    st = nullptr;
  }
  if (st) {
    db_stgeom_reset_insert_buffers(st);
    if (int32_t rc = S_copy_feature_to_buffer(s, st, st_shape, 0)) return rc;
  }
  if (int32_t rc = db_bind_row_lobs(s, vya, &c->values, indicators, values); rc != 0) {
    c->update_prepared = 0;
    return rc;
  }
  if (int32_t rc = db_insert_prepare_raster_value(s, c->values, indicators, values); rc != 0) return rc;
  // XMLTYPE documents, refused before the row is written when they are no XML.
  if (int32_t rc = db_xml_copy_native_values(s, indicators, values); rc != 0) return rc;
  const auto execute = [&]() -> int32_t {
    if (int32_t rc = db_vya_execute(vya, 1); rc != 0) {
      rc = db_stream_statement_error(s, vya, rc);
      // An invalid column keeps the statement for the joined retry to replace.
      if (rc != QO_COLUMN_NOEXIST) {
        db_vya_free(vya);
        db_vya_init(s->common.instance, vya);
        c->update_prepared = 0;
      }
      return rc;
    }
    *rows = db_vya_get_row_count(vya);
    if (w) {
      // Failed points leave the statement to be prepared again.
      const int32_t written = db_stgeom_write_buffered_points(s, vya, w, st_shape);
      if (written != 0) {
        db_vya_free(vya);
        db_vya_init(s->common.instance, vya);
        c->update_prepared = 0;
      }
      return written;
    }
    // The written shape widens the edit's envelope.
    return st ? db_stgeom_execute_insert_update(s, st) : 0;
  };
  if (!st) return execute();
  const int32_t rc = db_stgeom_flush(s, st, vya, execute);
  db_stgeom_reset_insert_buffers(st);
  return rc;
}

// The row's values into the buffers; a shape column must be a binary layer's, set NULL,
// or, with `new_shape`, a new shape whose feature the caller writes.
// The stream locks or unlocks the rows it updates.
bool locks_updated_rows(DB_STREAM* s) {
  return s->row_locks && s->row_locks->ready && (s->row_locks->flags & (kLockUpdated | kUnlockUpdated));
}

int32_t take_row(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values,
                 bool* null_shape, bool new_shape = false) {
  *null_shape = false;
  OraInsertValues& v = c->values;
  if (v.shape_column >= 0) {
    const bool given = indicators[v.shape_column] != DB_IND_NULL && values[v.shape_column];
    if (c->layer_id <= 0 || (given && !new_shape && !c->sdo_layer && !c->st_layer)) return QO_OPERATION_NOT_AVAILABLE;
    *null_shape = !given;
  }
  return S_copy_row_data(s, &v, indicators, values, 0);
}

// The row ids a condition selects (the stream's parameters bound); a condition on a
// binary layer's feature table is read joined with it.
// With `current` (an archiving table's) only the current versions, :max_date bound.
int32_t select_ids(DB_STREAM* s, OraChangeStream* c, const std::u16string& rowid, bool joined,
                   std::vector<int64_t>* out, OraArchiveMoments* current = nullptr) {
  const std::u16string table = c->owner + u"." + c->table;
  std::u16string sql;
  if (joined)
    sql = u"SELECT " + table + u"." + rowid + u" FROM " + table + u", " + c->feature_table + u" " + c->spatial_column +
          u" WHERE " + table + u"." + c->spatial_column + u" = " + c->spatial_column + u".FID AND (" + c->where + u")";
  else
    sql = u"SELECT " + rowid + u" FROM " + table + (c->where.empty() ? u"" : u" WHERE (" + c->where + u")");
  if (current) sql += std::u16string(!joined && c->where.empty() ? u" WHERE " : u" AND ") + u"KWX_TO_DATE = :max_date";
  return db_select_bound_ids(s, sql, current ? current->max_date : nullptr, out);
}

// A log file given to an update is attached to the stream unless one is: the attached
// one takes the ids of this execute and of the later ones.
int32_t attach_given_log(DB_STREAM* s, int32_t given) {
  if (given <= 0 || s->archive.auto_log > 0) return 0;
  DB_LOGFILE_INFO info{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, given, &info)) return rc;
  s->archive.auto_log_file = info;
  s->archive.auto_log = given;
  return 0;
}

// The row-id column of a registered table, as statements take it.
int32_t update_rowid_column(const OraChangeStream* c, std::u16string* out) {
  if (c->registration.registration_id <= 0 || !c->registration.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  OraColumnName rowid;
  if (int rc = db_parse_column_name(c->registration.rowid_column, c->registration.owner, &rowid)) return rc;
  if (int rc = db_ddl_name_check(rowid.column)) return rc;
  *out = rowid.column;
  return 0;
}

// Before a versioned table's GeoRaster or ST_Raster values are replaced in base rows
// (`going` selects them; with `ids`, their ids instead): refused (-1008, nothing written)
// when a row that keeps its value, an adds row above all, names one of their old rasters,
// whose data the base table's trigger removes with the old value.
int32_t refuse_shared_rasters(DB_STREAM* s, const OraChangeStream* c, const std::u16string& going,
                              const std::u16string& rowid = u"", const std::vector<int64_t>* ids = nullptr) {
  const DB_REGINFO& r = c->registration;
  QO_RASTERCOLUMN column{};
  int32_t rc = 0;
  if (!db_versioned_object_rasters(s->common.instance, &r, &column, &rc)) return rc;
  const std::u16string table = c->owner + u"." + c->table, adds = db_make_adds_table_name(r.registration_id, r.owner);
  bool shared = false;
  rc = ids ? db_rasters_named_by_staying_rows_of_ids(s, column, rowid, {{table, *ids, true}, {adds, {}, false}}, &shared)
           : db_rasters_named_by_staying_rows(s, column, {{table, going, true}, {adds, u"", false}}, &shared);
  if (rc != 0) return rc;
  return shared ? QO_OPERATION_NOT_AVAILABLE : 0;
}

// The same for the rows of the update's condition: asked as the update asks it, or with
// the stream's parameters (or a binary layer's feature-table columns, an invalid column
// at first) read as their ids first.
int32_t refuse_shared_rasters_where(DB_STREAM* s, OraChangeStream* c) {
  if (!c->shared_raster_check) return 0;
  if (s->sql_text.param_count <= 0) {
    const int32_t rc = refuse_shared_rasters(s, c, c->where.empty() ? u"1 = 1" : u"(" + c->where + u")");
    if (rc != QO_COLUMN_NOEXIST || c->layer_id <= 0 || c->where.empty()) return rc;
    vyr_xerr_clear(&s->common.xerr);
  }
  std::u16string rowid;
  if (int32_t rc = update_rowid_column(c, &rowid)) return rc;
  std::vector<int64_t> ids;
  int32_t rc = select_ids(s, c, rowid, false, &ids);
  if (rc == QO_COLUMN_NOEXIST && c->layer_id > 0 && !c->where.empty()) {
    ids.clear();
    rc = select_ids(s, c, rowid, true, &ids);
  }
  if (rc != 0) return rc;
  return refuse_shared_rasters(s, c, u"", rowid, &ids);
}

// Before the update: the ids of the rows it is about to change go to the stream's log
// file (one keyed by row id) and to the stream's row locks of updated rows; on a table
// archiving in place only the current versions, which the update changes.
int32_t S_update_where_logs_and_locks(DB_STREAM* s, OraChangeStream* c) {
  DB_INSTANCE* inst = s->common.instance;
  const int32_t log = s->archive.auto_log;
  const bool to_log = log > 0 && (s->archive.auto_log_file.flags & DB_LOG_ROWID) != 0;
  const bool to_locks = locks_updated_rows(s);
  if (!to_log && !to_locks) return 0;
  if (c->registration.registration_id <= 0 || !c->registration.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  OraColumnName rowid;
  if (int rc = db_parse_column_name(c->registration.rowid_column, c->registration.owner, &rowid)) return rc;
  if (int rc = db_ddl_name_check(rowid.column)) return rc;
  std::vector<int64_t> ids;
  OraArchiveMoments* current = c->archive ? &c->moments : nullptr;
  int32_t rc = select_ids(s, c, rowid.column, false, &ids, current);
  if (rc == QO_COLUMN_NOEXIST && c->layer_id > 0 && !c->where.empty()) {
    ids.clear();
    rc = select_ids(s, c, rowid.column, true, &ids, current);
  }
  if (rc != 0 || ids.empty()) return rc;
  if (to_log)
    if (int a = DB_log_add_id_list(inst, log, ids.data(), int32_t(ids.size()))) return a;
  if (to_locks) {
    const uint32_t flags = s->row_locks->flags;
    int64_t refused = 0;
    if (flags & kLockUpdated)
      if (int l = DB_row_lock_add(s, int64_t(ids.size()), ids.data(), -1, &refused)) return l;
    if (flags & kUnlockUpdated)
      if (int u = DB_row_lock_remove_by_ids(s, int64_t(ids.size()), ids.data(), -1)) return u;
  }
  return 0;
}

// The update by condition: prepared once and run again with each row's values; a
// condition on a binary layer's feature-table columns (an invalid column at first) runs
// joined with that table, once, and the next execute starts from the plain form again.
int32_t S_update_where(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values,
                       int64_t* rows) {
  if (!c->update_prepared || c->joined) {
    c->joined = 0;
    c->st_object = c->st_layer && !c->null_shape && c->values.shape_column >= 0 ? 1 : 0;
    if (int32_t rc = prepare_update(s, c, S_build_update_where_sql(*c), true)) return rc;
  }
  int32_t rc = S_execute_update_table(s, c, indicators, values, rows);
  if (rc == QO_COLUMN_NOEXIST && c->layer_id > 0 && !c->where.empty()) {
    c->joined = 1;
    rc = prepare_update(s, c, S_build_update_join_sql(*c), true);
    if (rc == 0) rc = S_execute_update_table(s, c, indicators, values, rows);
  }
  return rc;
}

}  // namespace

// The prepared text sets the shape NULL or to a feature id: another row's shape may need
// the other text.
void same_shape_text(OraChangeStream* c, bool null_shape) {
  if (c->values.shape_column < 0 || c->null_shape == int32_t(null_shape)) return;
  c->null_shape = null_shape;
  c->update_prepared = 0;
}

// A registered row's new shape: the feature id the row holds gets the new feature (a
// row without one a new id), then the row's UPDATE stores the id. With `archived` the
// row's version was just archived and keeps its feature: the new current version takes
// a new id and feature, as an insert does. The row of the id missing: -1005, nothing
// written.
int32_t S_update_row_with_feature(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values,
                                  bool archived = false) {
  const int16_t last = int16_t(c->columns.size()) - 1;
  const int64_t id = c->key_in_values ? db_insert_row_id(c->defs[last], values[last]) : c->row_id;
  OraColumnName key;
  if (int rc = db_parse_column_name(c->registration.rowid_column, c->registration.owner, &key)) return rc;
  int64_t fid = -1;
  if (!archived)
    if (int32_t rc = S_get_fid_xmlid_by_rowid(s, c, key.column, id, &fid)) return rc;
  auto* shape = static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]);
  const int32_t rc = fid > 0 ? S_update_row_feature_xml(s, &c->feature_writer, c->layer_id, &c->registration, shape, fid)
                             : S_insert_row_feature_xml(s, &c->feature_writer, c->layer_id, shape, &fid);
  if (rc != 0) return rc;
  // The buffers take the row's feature id, and then the ids of its documents, written
  // under the caller's savepoint with the feature.
  if (int32_t copied = S_copy_row_data(s, &c->values, indicators, values, 0)) return copied;
  if (c->xml_columns > 0)
    if (int32_t x = update_row_xml(s, c, id, indicators, values, archived)) return x;
  if (!c->update_prepared)
    if (int32_t p = prepare_update(s, c, S_build_update_row_sql(*c), false)) return p;
  int64_t rows = 0;
  if (int32_t u = S_execute_update_table(s, c, indicators, values, &rows)) return u;
  return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
}

// "UPDATE <table> SET <columns> WHERE ROWID = :row1" for one row, "... WHERE ROWID in
// (:row1, ...)" for more; the shape's feature id only with `with_shape`; an XML column
// the engine stores only where `xml_set` has a 1 for it, the other columns only with
// `attributes`. Empty when nothing is left to set (the features or documents carry the
// change).
std::u16string S_build_update_rowid_sql(const OraChangeStream& c, size_t count, bool with_shape,
                                        const std::vector<int8_t>& xml_set = {}, bool attributes = true) {
  std::u16string set;
  for (int16_t i = 0; i < int16_t(c.columns.size()); ++i) {
    if (i == c.values.shape_column && !with_shape) continue;
    const bool xml = size_t(i) < c.engine_xml.size() && c.engine_xml[size_t(i)];
    if (xml ? !(size_t(i) < xml_set.size() && xml_set[size_t(i)]) : !attributes) continue;
    set += (set.empty() ? u"" : u",") + c.columns[i] + u" = :a" + vyr::common::db_decimal(i + 1);
  }
  if (set.empty()) return set;
  std::u16string sql = u"UPDATE " + c.owner + u"." + c.table + u" SET " + set;
  if (count == 1) return sql + u" WHERE ROWID = :row1";
  sql += u" WHERE ROWID in (:row1";
  for (size_t k = 2; k <= count; ++k) sql += u", :row" + vyr::common::db_decimal(int64_t(k));
  return sql + u")";
}

// The UPDATE by ROWIDs prepared on the stream's edit statement, the values and the rows'
// ROWIDs bound.
int32_t S_init_update_table_by_rowid(DB_STREAM* s, OraChangeStream* c, const std::u16string& sql,
                                     std::vector<OraFeatureRowRef>& rows, size_t first, size_t count,
                                     bool with_shape, const std::vector<int8_t>& xml_set = {}, bool attributes = true) {
  DB_VYA* vya = &s->edit.insert_update;
  c->update_prepared = c->anno_prepared = 0;
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  vya->bind_count = int32_t(c->columns.size()) + int32_t(count);
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str())) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  if (attributes)
    if (int32_t rc = S_bind_update_columns(s, vya, &c->values, with_shape ? 1 : 0, true)) return rc;
  // An XML column set carries the document id its buffer holds.
  for (int16_t i = 0; i < c->values.column_count; ++i) {
    if (!(size_t(i) < xml_set.size() && xml_set[size_t(i)])) continue;
    char name[16];
    std::snprintf(name, sizeof name, ":a%d", i + 1);
    if (int32_t b = S_bind_column(s, vya, name, c->values.columns[i], c->values.value(i, 0), c->values.indicator(i, 0),
                                  c->values.length(i, 0)))
      return b;
  }
  for (size_t k = 0; k < count; ++k) {
    const std::string name = ":row" + std::to_string(k + 1);
    std::u16string& id = rows[first + k].rowid;
    if (db_vya_bind_by_name(vya, name.c_str(), id.data(), int32_t(id.size() * sizeof(VYRWCHAR)), SQLT_CHR, nullptr,
                            nullptr) != 0) {
      const int32_t rc = db_stream_statement_error(s, vya, QO_DB_IO_ERROR);
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                       "S_init_update_table_by_rowid OCI Bind Error (%d).\n", s->common.xerr.dbms_code);
      return rc;
    }
  }
  return 0;
}

int32_t S_update_rows_by_rowid(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values,
                               std::vector<OraFeatureRowRef>& rows, size_t first, size_t count, bool with_shape,
                               const std::vector<int8_t>& xml_set = {}, bool attributes = true) {
  const std::u16string sql = S_build_update_rowid_sql(*c, count, with_shape, xml_set, attributes);
  if (sql.empty()) return 0;
  if (int32_t rc = S_init_update_table_by_rowid(s, c, sql, rows, first, count, with_shape, xml_set, attributes))
    return rc;
  int64_t changed = 0;
  return S_execute_update_table(s, c, indicators, values, &changed);
}

// The rows without a feature, one at a time: a new feature each, then the UPDATE that
// stores its id.
int32_t S_update_non_existent_features(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators,
                                       void* const* values, std::vector<OraFeatureRowRef>& missing) {
  auto* shape = static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]);
  for (size_t k = 0; k < missing.size(); ++k) {
    int64_t fid = -1;
    if (int32_t rc = S_insert_row_feature_xml(s, &c->feature_writer, c->layer_id, shape, &fid)) return rc;
    // The buffers take the new feature id.
    if (int32_t rc = S_copy_row_data(s, &c->values, indicators, values, 0)) return rc;
    if (int32_t rc = S_update_rows_by_rowid(s, c, indicators, values, missing, k, 1, true)) return rc;
  }
  return 0;
}

// The end of an update written batch by batch under one savepoint: on a failure the
// savepoint is rolled back with the failure's message kept; else *rows the rows done.
int32_t end_batched_update(DB_STREAM* s, OraChangeStream* c, int32_t rc, int64_t done, int64_t* rows) {
  c->update_prepared = 0;
  if (rc != 0) {
    const DB_XERR kept = s->common.xerr;
    db_insert_rollback_to_savepoint(s->common.instance);
    s->common.xerr = kept;
    return rc;
  }
  *rows = done;
  return 0;
}

// An update by condition giving a binary layer's rows a new shape: the rows that hold a
// feature get the UPDATE of their other columns by ROWID, 100 a statement, and their
// feature rows one UPDATE by their ROWIDs a batch, under the same ids, their grid rows
// replaced after the last batch; each row without one gets a new feature and the
// UPDATE that stores its id. One savepoint holds it all: a failure leaves every row and
// feature as it was, and the caller's transaction open. *rows the rows changed.
int32_t S_update_existing_features_xml(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators,
                                       void* const* values, int64_t* rows) {
  *rows = 0;
  auto* shape = static_cast<COMPRESSED_FEATURE*>(values[c->values.shape_column]);
  std::vector<OraFeatureRowRef> existing, missing;
  if (int32_t rc = S_init_select_existing_features_xml(s, c, &existing)) return rc;
  // A condition naming the feature table's columns selects only rows that have a
  // feature: none is missing one.
  if (int32_t rc = S_init_select_non_existent_features_xml(s, c, &missing)) {
    if (rc != QO_COLUMN_NOEXIST) return rc;
    missing.clear();
    vyr_xerr_clear(&s->common.xerr);
  }
  if (existing.empty() && missing.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  constexpr size_t kBatch = 100;
  int32_t rc = 0;
  for (size_t first = 0; rc == 0 && first < existing.size(); first += kBatch) {
    const size_t count = existing.size() - first < kBatch ? existing.size() - first : kBatch;
    rc = S_update_rows_by_rowid(s, c, indicators, values, existing, first, count, false);
    if (rc == 0)
      rc = S_update_features_by_rowids(s, &c->feature_writer, c->layer_id, &c->registration, shape, existing, first,
                                       count);
  }
  if (rc == 0) rc = S_update_features_grid_rows(s, &c->feature_writer);
  if (rc == 0) rc = S_update_non_existent_features(s, c, indicators, values, missing);
  return end_batched_update(s, c, rc, int64_t(existing.size() + missing.size()), rows);
}

// The id an XML column's buffer carries into the UPDATE (NULL for 0 or less).
void set_xml_id(OraChangeStream* c, int16_t i, int32_t id) {
  OraInsertValues& v = c->values;
  std::memcpy(v.value(i, 0), &id, sizeof id);
  *v.indicator(i, 0) = id > 0 ? 0 : -1;
  *v.length(i, 0) = id > 0 ? uint16_t(sizeof id) : 0;
}

// An update by condition naming XML columns the engine stores: the rows are read with
// the documents they hold, then 100 at a time the UPDATE of the other columns by ROWID
// (an XML column set NULL among them), the documents held replaced or deleted, and each
// row without a document given its new one and the UPDATE that stores its id. One
// savepoint holds it all. *rows the rows the condition selected.
int32_t S_update_where_xml(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators, void* const* values,
                           int64_t* rows) {
  *rows = 0;
  std::vector<int16_t> xml;
  std::vector<int8_t> set_null(c->engine_xml.size(), 0);
  for (int16_t i = 0; i < int16_t(c->engine_xml.size()); ++i) {
    if (!c->engine_xml[size_t(i)]) continue;
    xml.push_back(i);
    if (!db_stream_xml_document(indicators, values, i)) {
      set_null[size_t(i)] = 1;
      set_xml_id(c, i, 0);
    }
  }
  std::vector<OraFeatureRowRef> found;
  if (int32_t rc = S_init_select_existing_xml(s, c, xml, &found)) return rc;
  if (found.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  constexpr size_t kBatch = 100;
  int32_t rc = 0;
  for (size_t first = 0; rc == 0 && first < found.size(); first += kBatch) {
    const size_t count = found.size() - first < kBatch ? found.size() - first : kBatch;
    rc = S_update_rows_by_rowid(s, c, indicators, values, found, first, count, false, set_null, true);
    std::vector<std::vector<int32_t>> held(c->engine_xml.size()), added;
    for (size_t j = 0; j < xml.size(); ++j)
      for (size_t k = first; k < first + count; ++k) held[size_t(xml[j])].push_back(found[k].doc_ids[j]);
    if (rc == 0) rc = inst->xml_update_rows_docs(s, c->registration.registration_id, held, indicators, values, &added);
    for (int16_t i : xml) {
      std::vector<int8_t> only(c->engine_xml.size(), 0);
      only[size_t(i)] = 1;
      for (size_t r = 0; rc == 0 && size_t(i) < added.size() && r < added[size_t(i)].size(); ++r) {
        if (added[size_t(i)][r] <= 0) continue;
        set_xml_id(c, i, added[size_t(i)][r]);
        rc = S_update_rows_by_rowid(s, c, indicators, values, found, first + r, 1, false, only, false);
      }
    }
  }
  return end_batched_update(s, c, rc, int64_t(found.size()), rows);
}

// An update by condition, row by row by id: XML columns of a multiversioned table's
// base rows, the current versions of a table archiving in place once the condition's
// versions are archived, or the rows of a layer beside the shape the update names; and
// an archiving table's new binary shape, with documents or without.
// The rows' ids are read first, then each row's documents are written as its update by
// its id would write them (kept while another row version, or the archived version,
// holds them; a new shape's feature written first, under a new id for an archived
// version, which keeps its own) and the row's UPDATE by its id
// stores their ids. One savepoint holds it all; a failure also takes the archiving
// back. *rows the rows the condition selected.
int32_t S_update_where_rows_by_id(DB_STREAM* s, OraChangeStream* c, const int16_t* indicators,
                                void* const* values, int64_t* rows) {
  *rows = 0;
  OraColumnName rowid;
  if (int rc = db_parse_column_name(c->registration.rowid_column, c->registration.owner, &rowid)) return rc;
  if (int rc = db_ddl_name_check(rowid.column)) return rc;
  const std::u16string table = c->owner + u"." + c->table;
  OraArchiveBatch batch;
  if (c->archive)
    if (int32_t rc = db_archive_update_batch(s, table, c->archive_id_column, c->where, c->moments, &batch)) return rc;
  auto undo = [&](int32_t rc) {
    if (rc != 0 && c->archive) {
      const DB_XERR kept = s->common.xerr;
      db_archive_update_undo(s, table, c->archive_id_column, batch);
      s->common.xerr = kept;
    }
    return rc;
  };
  std::vector<int64_t> ids;
  if (int32_t rc = select_ids(s, c, rowid.column, false, &ids, c->archive ? &c->moments : nullptr)) return undo(rc);
  if (ids.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return undo(QO_DB_IO_ERROR);
  int32_t rc = 0;
  const bool new_shape = c->values.shape_column >= 0 && !c->null_shape && !c->sdo_layer && !c->st_layer;
  for (size_t k = 0; rc == 0 && k < ids.size(); ++k) {
    if (new_shape) {
      // The row as its update by id: the feature, the documents, then its UPDATE.
      c->row_id = ids[k];
      c->key = table + u"." + rowid.column + u" = " + vyr::common::db_decimal(ids[k]);
      c->update_prepared = 0;
      rc = S_update_row_with_feature(s, c, indicators, values, c->archive != 0);
      continue;
    }
    rc = update_row_xml(s, c, ids[k], indicators, values, c->archive != 0);
    std::u16string sql = u"UPDATE " + table + u" SET " + set_list(*c, int16_t(c->columns.size()), u",") +
                         (c->archive ? u",KWX_FROM_DATE = :kwx1 " : u"") + u" WHERE " + table + u"." + rowid.column +
                         u" = " + vyr::common::db_decimal(ids[k]) +
                         (c->archive ? u" AND KWX_TO_DATE = :max_date" : u"");
    if (rc == 0) rc = prepare_update(s, c, sql, false);
    int64_t changed = 0;
    if (rc == 0) rc = S_execute_update_table(s, c, indicators, values, &changed);
  }
  return undo(end_batched_update(s, c, rc, int64_t(ids.size()), rows));
}

// The exports' bodies.
int32_t export_init_update_table(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                                 const VYRWCHAR* const* names, VYRWCHAR* where) {
  // The caller's condition is this call's to free, on every path.
  std::unique_ptr<VYRWCHAR, decltype(&std::free)> owned(where, &std::free);
  if (!s || !s->common.instance || !table || count <= 0 || !names) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (int32_t rc = db_refuse_plain_versioned_edit(s, reg)) return rc;
  OraChangeStream* c = nullptr;
  const std::u16string user = stream_user(s);
  if (int32_t rc = open_update(s, OraChangeStream::kWhere, count, names, user, &c)) return rc;
  OraTableName name;
  if (int rc = db_parse_table_name(table, user, &name)) return rc;
  c->owner = name.owner, c->table = name.table;
  if (reg) c->registration = *reg;
  if (archives_in_place(reg)) {
    if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
    OraColumnName id;
    if (int rc = db_parse_column_name(reg->rowid_column, reg->owner, &id)) return rc;
    if (int rc = db_ddl_name_check(id.column)) return rc;
    c->archive = 1;
    c->archive_id_column = id.column;
    if (int32_t rc = db_archive_moments(s, &c->moments)) return rc;
  }
  if (reg)
    if (int32_t rc = take_layer(s, c, *reg, true)) return rc;
  if (int32_t rc = resolve_update_raster(s, reg, table, count, names)) return rc;
  std::u16string condition;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  // The rows the update is about to change, for the row locks' conflict test.
  if (int rc = db_row_lock_set_edit_where(s, where)) return rc;
  std::u16string rewritten;
  const int32_t markers = db_sql_rewrite_placeholders(condition, &rewritten);
  if (markers < 0) return markers;
  c->where = markers > 0 ? rewritten : condition;
  if (int32_t rc = db_describe_edit_columns(s, &c->types, c->owner, c->table, count, names)) return rc;
  return 0;
}

int32_t export_init_update_buffer(DB_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs) {
  if (!s || !defs) return QO_INVALID_POINTER;
  OraChangeStream* c = s->change;
  if (!c || c->update_kind == OraChangeStream::kNone) return QO_NOT_SET_UP;
  if (count != int16_t(c->columns.size())) return QO_INVALID_PARAM_VALUE;
  c->defs.assign(defs, defs + count);
  if (int32_t rc = init_update_xml(s, c)) return rc;
  const bool described = c->types.described && int16_t(c->types.types.size()) == count;
  if (int32_t rc = db_insert_values_init(s, &c->values, count, c->defs.data(),
                                         described ? c->types.types.data() : nullptr);
      rc != 0)
    return rc;
  if (c->unknown_storage && c->values.shape_column >= 0) return QO_UNSUPPORTED_STORAGE;
  // An update binds every column by its position, large objects too.
  for (int16_t i = 0; i < count; ++i) c->values.bind_numbers[i] = i + 1;
  // An annotation or CAD layer's derived columns follow its shape, unless named.
  c->anno_columns = c->sdo_layer && c->values.shape_column >= 0
                       ? db_stream_add_anno_columns(s->common.layer, c->columns)
                       : 0;
  c->values.anno_columns = c->anno_columns;
  c->update_prepared = 0;
  c->buffers_ready = 1;
  return 0;
}

int32_t export_execute_update_table(DB_STREAM* s, const int16_t* indicators, void** values, int32_t log) {
  if (!s || !indicators || !values) return QO_INVALID_POINTER;
  OraChangeStream* c = s->change;
  if (!c || c->update_kind != OraChangeStream::kWhere || !c->buffers_ready) return QO_NOT_SET_UP;
  vyr_xerr_clear(&s->common.xerr);
  if (int32_t rc = attach_given_log(s, log)) return rc;
  bool null_shape = false;
  // A new shape of a binary layer's rows: their features are written with them.
  if (int32_t rc = take_row(s, c, indicators, values, &null_shape, true)) return rc;
  same_shape_text(c, null_shape);
  if (int32_t rc = refuse_shared_rasters_where(s, c)) return rc;
  if (int32_t rc = S_update_where_logs_and_locks(s, c)) return rc;
  const bool new_feature = c->values.shape_column >= 0 && !null_shape && !c->sdo_layer && !c->st_layer;
  // The archived versions keep their features: each current version takes a new one.
  if (new_feature && c->archive) {
    int64_t rows = 0;
    if (int32_t rc = S_update_where_rows_by_id(s, c, indicators, values, &rows)) return rc;
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  }
  if (new_feature && c->xml_columns == 0) {
    int64_t rows = 0;
    if (int32_t rc = S_update_existing_features_xml(s, c, indicators, values, &rows)) return rc;
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  }
  if (c->xml_columns > 0) {
    int64_t rows = 0;
    const bool by_rows =
        c->archive || (c->registration.object_flags & DB_REG_MULTIVERSION) || c->values.shape_column >= 0;
    if (int32_t rc = by_rows ? S_update_where_rows_by_id(s, c, indicators, values, &rows)
                             : S_update_where_xml(s, c, indicators, values, &rows))
      return rc;
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  }
  if (c->archive) {
    // The versions this update changes are archived first, and taken back when it fails.
    const std::u16string table = c->owner + u"." + c->table;
    OraArchiveBatch batch;
    if (int32_t rc = db_archive_update_batch(s, table, c->archive_id_column, c->where, c->moments, &batch)) return rc;
    int32_t rc = prepare_update(s, c, S_build_update_where_sql(*c), true);
    int64_t rows = 0;
    if (rc == 0) rc = S_execute_update_table(s, c, indicators, values, &rows);
    c->update_prepared = 0;
    if (rc != 0) {
      db_archive_update_undo(s, table, c->archive_id_column, batch);
      return rc;
    }
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  }
  int64_t rows = 0;
  const int32_t rc = S_update_where(s, c, indicators, values, &rows);
  if (rc != 0) return rc;
  return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
}

int32_t export_init_set_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int16_t count, VYRWCHAR** names) {
  if (!s || !s->common.instance || !reg || count <= 0 || !names) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (int32_t rc = db_refuse_plain_versioned_edit(s, reg)) return rc;
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  const std::u16string user = stream_user(s);
  OraColumnName rowid;
  if (int rc = db_parse_column_name(reg->rowid_column, reg->owner, &rowid)) return rc;
  if (int rc = db_ddl_name_check(rowid.column)) return rc;
  // Row id -1: the last column carries the id and is named by the row-id column.
  if (row_id == -1) {
    OraColumnName last;
    if (!names[count - 1]) return QO_INVALID_POINTER;
    if (int rc = db_parse_column_name(names[count - 1], user, &last)) return rc;
    if (last.column != rowid.column) {
      if (!vyr::core::wcopy_fit(names[count - 1], DB_COLUMN_NAME_LEN, reg->rowid_column)) return QO_NAME_TOO_LONG;
    }
  }
  OraChangeStream* c = nullptr;
  if (int32_t rc = open_update(s, OraChangeStream::kRow, count, names, user, &c)) return rc;
  VYRWCHAR qualified[kOwnerPartUnits + 1 + kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, qualified)) return rc;
  OraTableName name;
  if (int rc = db_parse_table_name(qualified, user, &name)) return rc;
  c->owner = name.owner, c->table = name.table;
  c->registration = *reg;
  if (int32_t rc = take_layer(s, c, *reg, false)) return rc;
  if (int32_t rc = resolve_update_raster(s, reg, qualified, count, names)) return rc;
  if (archives_in_place(reg)) {
    c->archive = 1;
    c->archive_id_column = rowid.column;
    if (int32_t rc = db_archive_moments(s, &c->moments)) return rc;
  }
  c->key_in_values = row_id == -1;
  c->row_id = row_id;
  c->key = c->owner + u"." + c->table + u"." + rowid.column + u" = " +
           (row_id == -1 ? u":a" + vyr::common::db_decimal(count) : vyr::common::db_decimal(row_id));
  if (int32_t rc = db_describe_edit_columns(s, &c->types, c->owner, c->table, count, names)) return rc;
  return 0;
}

int32_t export_init_set_noreg_row(DB_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names) {
  if (!s || !s->common.instance || !table || count <= 0 || !names) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  if (!s->state_edits.noreg_dml_mode || !s->state_edits.key_column[0]) return QO_NOT_SET_UP;
  const std::u16string user = db_connected_user(inst);
  OraTableName name;
  if (int rc = db_parse_table_name(table, user, &name)) return rc;
  int32_t bits = 0;
  const int rc = db_get_access_info_table(inst, s, table, &bits);
  if (rc == QO_DB_IO_ERROR) {
    db_get_access_info_clear(inst);
    return rc;
  }
  if (rc == QO_NO_PERMISSIONS || (rc == 0 && !(bits & QO_PRIV_UPDATE))) return QO_NO_PERMISSIONS;
  if (rc != 0) return rc;
  // The last name receives the key column.
  if (!vyr::core::wcopy_fit(names[count - 1], DB_COLUMN_NAME_LEN, s->state_edits.key_column)) return QO_NAME_TOO_LONG;
  OraChangeStream* c = nullptr;
  if (int32_t o = open_update(s, OraChangeStream::kNoregRow, count, names, user, &c)) return o;
  c->owner = name.owner, c->table = name.table;
  c->key_in_values = 1;
  c->key = c->owner + u"." + c->table + u"." + c->columns[count - 1] + u" = :a" + vyr::common::db_decimal(count);
  if (count > 1)
    if (int32_t d = db_describe_noreg_columns(s, &c->types, c->owner, c->table, count - 1, names)) return d;
  // The key is no large object: its type only pads the described list.
  c->types.types.resize(count, 0);
  c->types.described = 1;
  return 0;
}

int32_t export_execute_update_row(DB_STREAM* s, const int16_t* indicators, void** values, VYRWCHAR* rowid_column,
                                  int32_t log) {
  (void)rowid_column;
  if (!s || !indicators || !values) return QO_INVALID_POINTER;
  OraChangeStream* c = s->change;
  if (!c || (c->update_kind != OraChangeStream::kRow && c->update_kind != OraChangeStream::kNoregRow) ||
      !c->buffers_ready)
    return QO_NOT_SET_UP;
  vyr_xerr_clear(&s->common.xerr);
  if (int32_t rc = attach_given_log(s, log)) return rc;
  const bool registered_row = c->update_kind == OraChangeStream::kRow;
  bool null_shape = false;
  if (int32_t rc = take_row(s, c, indicators, values, &null_shape, registered_row)) return rc;
  same_shape_text(c, null_shape);
  const int16_t shape_at = int16_t(c->values.shape_column);
  const int16_t last = int16_t(c->columns.size()) - 1;
  int64_t id = 0;
  if (c->key_in_values) id = indicators[last] == DB_IND_NULL ? 0 : db_insert_row_id(c->defs[last], values[last]);
  else id = c->row_id;
  if (c->shared_raster_check && registered_row && id > 0) {
    std::u16string rowid;
    if (int32_t rc = update_rowid_column(c, &rowid)) return rc;
    if (int32_t rc = refuse_shared_rasters(s, c, rowid + u" = " + vyr::common::db_decimal(id))) return rc;
  }
  if (c->archive) {
    // The row's current version is archived first, and taken back when the update fails.
    const std::u16string table = c->owner + u"." + c->table;
    OraArchiveBatch batch;
    if (int32_t rc = db_archive_update_by_oid(s, table, c->archive_id_column, id, c->moments, &batch)) return rc;
    // A new binary shape goes in as a new feature under a new id, the documents as new
    // documents, with the row: all written, or none. Even a version that became current
    // at this archive time may share its feature and documents with the version it was
    // copied from, so they are never changed in place.
    const bool feature = registered_row && shape_at >= 0 && !null_shape && !c->sdo_layer && !c->st_layer;
    int32_t rc = feature ? 0 : prepare_update(s, c, S_build_update_row_sql(*c), false);
    DB_INSTANCE* inst = s->common.instance;
    const bool documents = c->xml_columns > 0;
    if (rc == 0 && (documents || feature)) rc = db_insert_savepoint(inst) != 0 ? QO_DB_IO_ERROR : 0;
    const bool saved = rc == 0 && (documents || feature);
    int64_t rows = 0;
    if (feature && saved) {
      c->update_prepared = 0;
      rc = S_update_row_with_feature(s, c, indicators, values, true);
      rows = rc == 0 ? 1 : 0;
    } else {
      if (saved) rc = update_row_xml(s, c, id, indicators, values, true);
      if (rc == 0) rc = S_execute_update_table(s, c, indicators, values, &rows);
    }
    c->update_prepared = 0;
    if (rc == 0 && rows <= 0 && saved) rc = QO_NO_ROWS_UPDATED;
    if (rc != 0) {
      const DB_XERR kept = s->common.xerr;
      if (saved) db_insert_rollback_to_savepoint(inst);
      db_archive_update_undo(s, table, c->archive_id_column, batch);
      s->common.xerr = kept;
      return rc;
    }
    if (rows <= 0) return QO_NO_ROWS_UPDATED;
  } else if (registered_row && shape_at >= 0 && !null_shape && !c->sdo_layer && !c->st_layer) {
    // The feature goes with its row: both written, or neither.
    DB_INSTANCE* inst = s->common.instance;
    if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
    int32_t rc = S_update_row_with_feature(s, c, indicators, values);
    if (rc != 0) {
      const DB_XERR kept = s->common.xerr;
      db_insert_rollback_to_savepoint(inst);
      s->common.xerr = kept;
      return rc;
    }
  } else if (c->xml_columns > 0) {
    // The documents change before their row; when the row fails they go back with it.
    DB_INSTANCE* inst = s->common.instance;
    if (!c->update_prepared)
      if (int32_t rc = prepare_update(s, c, S_build_update_row_sql(*c), false)) return rc;
    if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
    int64_t rows = 0;
    int32_t rc = update_row_xml(s, c, id, indicators, values);
    if (rc == 0) rc = S_execute_update_table(s, c, indicators, values, &rows);
    if (rc == 0 && rows <= 0) rc = QO_NO_ROWS_UPDATED;
    if (rc != 0) {
      const DB_XERR kept = s->common.xerr;
      db_insert_rollback_to_savepoint(inst);
      s->common.xerr = kept;
      return rc;
    }
  } else {
    if (!c->update_prepared)
      if (int32_t rc = prepare_update(s, c, S_build_update_row_sql(*c), false)) return rc;
    int64_t rows = 0;
    if (int32_t rc = S_execute_update_table(s, c, indicators, values, &rows)) return rc;
    if (rows <= 0) return QO_NO_ROWS_UPDATED;
  }
  if (!registered_row) return 0;
  // The row's id to the log file and to the row locks the stream keeps of updated rows.
  if (id <= 0) return 0;
  if (s->archive.auto_log > 0)
    if (int32_t rc = DB_log_add_id_list(s->common.instance, s->archive.auto_log, &id, 1)) return rc;
  if (locks_updated_rows(s)) {
    const uint32_t flags = s->row_locks->flags;
    int64_t refused = 0;
    if (flags & kLockUpdated)
      if (int32_t rc = DB_row_lock_add(s, 1, &id, -1, &refused)) return rc;
    if (flags & kUnlockUpdated)
      if (int32_t rc = DB_row_lock_remove_by_ids(s, 1, &id, -1)) return rc;
  }
  return 0;
}

}  // namespace vyr::ora::updates

namespace vyr::ora {

int32_t db_select_bound_ids(DB_STREAM* s, const std::u16string& sql, const uint8_t* max_date,
                            std::vector<int64_t>* out, bool parameters) {
  DB_INSTANCE* inst = s->common.instance;
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  parameters = parameters && s->sql_text.param_count > 0;
  vya.bind_count = (parameters ? s->sql_text.param_count : 0) + (max_date ? 1 : 0);
  vya.define_count = 1;
  constexpr int32_t kBlock = 100;
  int64_t ids[kBlock] = {};
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  if (rc == 0 && db_vya_define_by_pos(&vya, 1, ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR);
  if (rc == 0 && max_date &&
      db_vya_bind_by_name(&vya, ":max_date", const_cast<uint8_t*>(max_date), kOraDateBytes, SQLT_DAT, nullptr,
                          nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR);
  if (rc == 0 && parameters) rc = db_stream_set_parameter_values(s, &vya);
  if (rc == 0) {
    int64_t before = 0;
    rc = db_vya_execute_stmt(&vya, kBlock, kExecDefault);
    while (rc == 0 || rc == 1403) {
      const int64_t total = db_vya_get_row_count(&vya);
      for (int64_t i = 0; i < total - before; ++i) out->push_back(ids[i]);
      before = total;
      if (rc == 1403) {
        rc = 0;
        break;
      }
      rc = db_vya_fetch(&vya, kBlock);
    }
    if (rc != 0) rc = db_stream_statement_error(s, &vya, rc);
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace vyr::ora

extern "C" {

int DB_stream_init_update_table(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                                const VYRWCHAR* const* columns, VYRWCHAR* where) {
  try {
    return vyr::ora::updates::export_init_update_table(s, reg, table, count, columns, where);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_update_buffer(DB_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs) {
  try {
    return vyr::ora::updates::export_init_update_buffer(s, count, defs);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_table(DB_STREAM* s, const int16_t* indicators, void** values, int32_t log) {
  try {
    return vyr::ora::updates::export_execute_update_table(s, indicators, values, log);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_set_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int16_t count, VYRWCHAR** columns,
                           int32_t*) {
  try {
    return vyr::ora::updates::export_init_set_row(s, reg, row_id, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_set_noreg_row(DB_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns) {
  try {
    return vyr::ora::updates::export_init_set_noreg_row(s, table, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_row(DB_STREAM* s, const int16_t* indicators, void** values, int32_t,
                                 VYRWCHAR* rowid_column, int32_t log) {
  int rc = 0;
  try {
    rc = vyr::ora::updates::export_execute_update_row(s, indicators, values, rowid_column, log);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  // An archive import records a row that fails (by the row's id, as the log file takes
  // it) and goes on with the next.
  if (rc == 0 || rc == QO_INVALID_POINTER || rc == QO_NOT_SET_UP || !s->change || !s->archive.import_edit) return rc;
  const vyr::ora::OraChangeStream* c = s->change;
  int64_t id = c->row_id;
  if (c->key_in_values) {
    const size_t last = c->columns.size() - 1;
    id = c->columns.empty() || last >= c->defs.size() || indicators[last] == DB_IND_NULL
             ? 0
             : vyr::ora::db_insert_row_id(c->defs[last], values[last]);
  }
  return vyr::ora::db_stream_archive_error_add(s, id, rc);
}

}  // extern "C"
