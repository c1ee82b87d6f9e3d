// Layer-level DDL around a spatial column: the column itself (ST_Geometry type or a
// PostGIS geometry column), the storage kind and spatial-index parameters of a new
// layer, the storage-migration check, and the exports with nothing to do on this DBMS.
#include <cstring>
#include <string>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_dbtune.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_spatial_index.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/layer.h"

using namespace vyr::pg;

namespace {

// A record may carry both storage bits. add_column and db_layer_get_storage_kind then treat the
// layer as PostGIS, so this test takes precedence over is_stgeom there.
bool is_postgis(const QO_LAYER* l) { return l->eflags & QO_STORAGE_GEOMETRY_TYPE; }
bool is_stgeom(const QO_LAYER* l) { return l->eflags & QO_STORAGE_STGEOM_TYPE; }

// A null name gives an empty string, so callers can concatenate the result without testing it.
std::string u8(const VYRWCHAR* s) {
  std::string out;
  out = vyr::core::narrow(s ? s : u"");
  return out;
}

// Only ASCII A to Z is folded; every other byte, such as those of an accented letter, passes
// through unchanged.
std::string lower8(const VYRWCHAR* s) {
  std::string out = u8(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The layer of an id through the layer cache, which needs the catalogue services.
int ddl_read_layer(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, QO_LAYER** out) {
  *out = nullptr;
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  int rc = DB_layer_get_info(inst, stream, layer_id, out);
  // The look-up can succeed and still find nothing. Turning that into an error lets callers
  // dereference *out whenever the result is 0.
  if (rc == 0 && !*out) rc = QO_LAYER_NOEXIST;
  return rc;
}

// PostGIS srid of the layer's spatial reference; -1 when it names none.
int postgis_srid(DB_INSTANCE* inst, const QO_LAYER* l, int32_t* srid) {
  *srid = -1;
  // A layer without a reference is no error at this point: the result is 0 with srid -1, and
  // add_column is what refuses it.
  if (!l->coordref) return 0;
  return db_coordref_get_postgis_srid(inst, l->coordref, PG_KIND_POSTGIS, srid);
}

// A layer with measures is declared GEOMETRY whatever its shape kind, so the dimension count that
// add_column passes is what accounts for the M. A point layer with z and m becomes GEOMETRY with 4
// dimensions, one without m stays POINT.
const char* postgis_type(int32_t eflags) {
  if (eflags & PG_LAYER_HAS_M) return "GEOMETRY";
  switch (db_layer_single_geometry_type(eflags)) {
    case 1: return "POINT";
    case 3: return "LINESTRING";
    case 5: return "POLYGON";
    default: return "GEOMETRY";
  }
}

// Unlike postgis_type, measures play no part here: a point layer with m is still ST_POINT.
const char* st_type(int32_t eflags) {
  switch (db_layer_single_geometry_type(eflags)) {
    case 1: return "ST_POINT";
    case 3: return "ST_LINESTRING";
    case 5: return "ST_POLYGON";
    default: return "ST_GEOMETRY";
  }
}

// Builds one of two statements, a plain ALTER TABLE for ST_Geometry or a call of AddGeometryColumn
// for PostGIS, and runs it on the primary connection. A layer with neither storage bit is refused
// before anything is altered.
int add_column(DB_INSTANCE* inst, const QO_LAYER* l, const VYRWCHAR* table_name) {
  VYRWCHAR db[PG_DB_PART_LEN], owner[PG_OWNER_PART_LEN], table[PG_TABLE_PART_LEN];
  if (int rc = db_parse_table_name(inst, table_name, inst->user_name, db, owner, table)) return rc;
  // Both the qualified name and the schema argument of AddGeometryColumn need an owner, so the
  // connected user stands in when parsing leaves it empty.
  if (!owner[0]) wcopy(owner, PG_OWNER_PART_LEN, inst->user_name);
  std::string qt, qc;
  if (int rc = db_layer_qualified(inst, owner, table, &qt)) return rc;
  if (int rc = db_layer_ident(inst, l->spatial_column, &qc)) return rc;
  std::string sql;
  bool postgis = false;
  if (is_stgeom(l) && !is_postgis(l)) {
    sql = "ALTER TABLE " + qt + " ADD " + qc + " vyr." + st_type(l->eflags);
  } else if (is_postgis(l)) {
    postgis = true;
    int32_t srid = -1;
    if (int rc = postgis_srid(inst, l, &srid)) return rc;
    if (srid == -1) return QO_COORDSYS_UNREADABLE;
    // The schema is looked up only while the instance has none. Qualifying the call with it finds
    // the function even when PostGIS is not on the search path.
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    // x and y always count, z and m add one each: 2 for a plain layer, 3 with one of them, 4 with
    // both.
    int dims = 2 + ((l->eflags & PG_LAYER_HAS_Z) ? 1 : 0) + ((l->eflags & PG_LAYER_HAS_M) ? 1 : 0);
    std::string type = postgis_type(l->eflags);
    // This table gets a generic column with srid 0, whatever the layer says. The override follows
    // the srid check, so the layer must still have a reference that resolves; the dimension count
    // is kept.
    bool items = inst->postgis_only && inst->open.system_tables && lower8(table) == "kwx_items";
    if (items) srid = 0, type = "GEOMETRY";
    // AddGeometryColumn takes names as text, not as identifiers, so the server does not fold them.
    // They are lower-cased here: Roads is passed as 'roads'.
    std::string args = db_sql_literal(lower8(owner)) + ", " + db_sql_literal(lower8(table)) + ", " +
                       db_sql_literal(lower8(l->spatial_column)) + ", " + std::to_string(srid) + ", '" + type +
                       "', " + std::to_string(dims);
    // The extra argument is use_typmod, known since PostGIS 2. False makes the function describe
    // the column through check constraints instead of a type modifier, and the dimension
    // constraint among them is dropped further down.
    if (db_postgis_2_or_later(inst) && !items) args += ", false";
    sql = "SELECT " + db_quote_identifier(u8(inst->postgis_schema)) + ".AddGeometryColumn(" + args + ")";
  } else {
    return QO_UNSUPPORTED_STORAGE;
  }
  std::u16string w = from_utf8(sql);
  int rc = db_execute_direct_primary(inst, w.c_str(), 1, inst->user_trans ? 0 : 3);
  if (rc != 0) {
    if (db_layer_xerr_has_state(inst, "42701")) return 0;  // the column is there already
    log_print(inst, 0, "db_layer_add_spatial_column: %s failed (%d).\n", qt.c_str(), rc);
    // A missing table or function reaches the caller as a lack of privileges; only the log line
    // above keeps the code that was returned.
    return rc == QO_TABLE_NOEXIST || rc == QO_FUNCTION_MISSING ? QO_NO_PERMISSIONS : rc;
  }
  if (postgis) {
    // The dimension check would refuse shapes whose z or m the layer leaves optional.
    std::u16string drop = from_utf8("ALTER TABLE " + qt + " DROP CONSTRAINT IF EXISTS " +
                                    db_quote_identifier("enforce_dims_" + lower8(l->spatial_column)) + " ");
    // The column exists by now, so a failed drop is logged and the call still succeeds. For a
    // column named Shape the constraint is enforce_dims_shape; IF EXISTS covers columns made
    // without one.
    if (db_execute_direct_primary(inst, drop.c_str(), 1, inst->user_trans ? 0 : 3) != 0)
      log_print(inst, 0, "db_layer_add_spatial_column: dimension check of %s not dropped.\n", qt.c_str());
  }
  return 0;
}

}  // namespace

namespace vyr::pg {

// Building the statements can throw; any exception leaves as QO_OUT_OF_MEMORY instead of passing
// to the caller.
int db_layer_add_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table) {
  if (!inst || !layer || !table) return QO_INVALID_POINTER;
  try {
    return add_column(inst, layer, table);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_layer_get_storage_kind(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, int32_t* kind) {
  if (!inst || !kind) return QO_INVALID_POINTER;
  const QO_LAYER* l = stream ? stream->common.layer : nullptr;
  // When the stream already holds the asked layer, its record answers directly, without the layer
  // cache or the catalogue services. A null stream or another id goes through ddl_read_layer.
  if (!l || l->layer_id != layer_id) {
    QO_LAYER* read = nullptr;
    if (int rc = ddl_read_layer(inst, stream, layer_id, &read)) return rc;
    l = read;
  }
  *kind = is_postgis(l) ? QO_STORAGE_GEOMETRY_TYPE : (is_stgeom(l) ? QO_STORAGE_STGEOM_TYPE : QO_UNSUPPORTED_STORAGE);
  return 0;
}

}  // namespace vyr::pg

extern "C" {

// Not a pure check: kind 1 also sets all three grid sizes of the record to 0. Errors in reading
// the asked index come before the storage check, and kinds other than 0, 1, -1 and -2 are refused.
int DB_layer_verify_spatial_index_parameters(QO_LAYER* layer) {
  vyr::common::AskedSpatialIndex asked;
  if (int rc = vyr::common::db_layer_asked_spatial_index(layer, &asked)) return rc;
  const int32_t kind = asked.kind;
  if (!is_postgis(layer) && !is_stgeom(layer)) return QO_UNSUPPORTED_STORAGE;
  if (kind == 1) layer->gsize1 = layer->gsize2 = layer->gsize3 = 0;
  if (kind == 0 || kind == 1 || kind == -1 || kind == -2) return 0;
  return QO_INVALID_GRID_SIZES;
}

int DB_layer_verify(DB_INSTANCE*, QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  // The default storage must be set before the parameter check, which refuses a record with
  // neither bit.
  if (!is_postgis(layer) && !is_stgeom(layer)) layer->eflags |= QO_STORAGE_STGEOM_TYPE;
  int rc = DB_layer_verify_spatial_index_parameters(layer);
  // Bad grid sizes are replaced, not reported. If the asked kind comes out as 5, the check returns
  // QO_INVALID_GRID_SIZES, the sizes become -1, 0, 0, the layer is marked as having no spatial
  // index, and the result is 0.
  if (rc == QO_INVALID_GRID_SIZE || rc == QO_INVALID_GRID_SIZES) {
    if (rc == QO_INVALID_GRID_SIZE) {
      layer->gsize1 = 0;
    } else {
      layer->gsize1 = -1;
      layer->eflags |= PG_LAYER_NO_SPATIAL_INDEX;
    }
    layer->gsize2 = layer->gsize3 = 0;
    rc = 0;
  }
  if (rc != 0) return rc;
  // A first grid size of -1 may also come from the caller and pass the check, so the flag is
  // derived from the value here as well.
  if ((layer->eflags & PG_LAYER_NO_INDEX_BUILD) || layer->gsize1 == -1) layer->eflags |= PG_LAYER_NO_SPATIAL_INDEX;
  return 0;
}

// No data is moved. The call succeeds when the keyword asks for the storage the layer already has,
// or names none, and otherwise returns QO_FUNCTION_NOT_SUPPORTED.
int DB_layer_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* keyword) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  QO_LAYER* layer = nullptr;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, inst->user_name, &layer);
  if (rc != 0) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  // Tested after the look-up, so a layer that does not exist is reported even without a keyword.
  if (!keyword || !*keyword) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if ((rc = db_dbtune_get_keyword(inst, 0, keyword, &k)) != 0) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const DbtuneParamDef* p = db_dbtune_param_by_name("GEOMETRY_STORAGE");
  const VYRWCHAR* storage = p ? db_dbtune_param_get_string(k, p->id) : nullptr;
  if (!storage || !*storage) return 0;
  // Letter case is ignored: pg_geometry matches a PostGIS layer, while st_geometry on a layer with
  // only the PostGIS bit falls through to the refusal.
  if (is_stgeom(layer) && wcasecmp(storage, u"ST_GEOMETRY") == 0) return 0;
  if (is_postgis(layer) && wcasecmp(storage, u"PG_GEOMETRY") == 0) return 0;
  return QO_FUNCTION_NOT_SUPPORTED;
}

// The layer's own table takes the column: this back-end keeps no separate feature table.
int DB_layer_add_anno_column(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* l = nullptr;
    if (int rc = ddl_read_layer(inst, nullptr, layer_id, &l)) return rc;
    VYRWCHAR current[PG_CURRENT_DB_LEN] = {};
    DB_database_get_current(inst, current);
    // A PostgreSQL connection can alter tables of its own database only. An empty database name is
    // taken as the current one.
    if (l->database_name[0] && db_compare_names(inst, l->database_name, current) != 0) return QO_INVALID_DATABASE;
    std::string qt;
    if (int rc = db_layer_qualified(inst, l->owner, l->table_name, &qt)) return rc;
    std::u16string sql = from_utf8("ALTER TABLE " + qt + " ADD anno_text VARCHAR(255) NULL");
    int rc = db_execute_direct_primary(inst, sql.c_str(), 1, 0);
    // SQLSTATE 42701 means the column is already there, so repeating the call succeeds.
    if (rc != 0 && db_layer_xerr_has_state(inst, "42701")) rc = 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_create_views(DB_INSTANCE* inst, int32_t, const VYRWCHAR*, int32_t, int32_t) {
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_layer_create_user_trigger(DB_INSTANCE* inst, const QO_LAYER*) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_layer_drop_user_trigger(DB_INSTANCE* inst, int32_t) { return inst ? 0 : QO_INVALID_POINTER; }
// The output arguments are left untouched even though the result is 0, so a caller must set the
// count and pointers before the call.
int DB_layer_discover_spatial_tables(DB_INSTANCE* inst, QO_LAYER*, KxCoordRef**, char**, int32_t*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_layer_register_spatial_table(DB_INSTANCE* inst, QO_LAYER*, DB_REGINFO*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
// PostGIS keeps no metadata beside the column's type.
int DB_layer_delete_sqltype_metadata(DB_INSTANCE* inst, const QO_LAYER*) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
