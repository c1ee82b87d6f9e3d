// The layers table's writes through layers_util.
#include "layers/ora_layer_rows.h"
#include "layers/ora_stgeom_metadata.h"
#include "layers/ora_layer_flags.h"

#include "layers/ora_block_binds.h"
#include "layers/ora_layer_accessors.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_extent.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_spatial_refs.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

// Set in layer_mask by db_flag_autoreg_geodetic; sdo_metadata_follows_extent reads it to choose
// whole-globe bounds over the extent it was given.
constexpr int32_t kMaskGeodetic = 0x2;
// Added to layer_mask on insert when either bit of kSdoRowidFlags is in the eflags.
constexpr int32_t kMaskSdoRowid = 0x80;
constexpr int32_t kMaskKeepReferences = 0x40000000;  // a caller's request, never stored
// An eflags bit that moves the geometry type up by six: 1 becomes 7, 3 becomes 9, 5 becomes 11.
constexpr int32_t kLayerMultipart = 0x40000;
constexpr int32_t kSdoRowidFlags = 0x200000 | 0x400000;
// Size of the text buffer lent to the temporary reference that DB_sp_layers_def_insert makes for
// an unset one.
constexpr int32_t kUnsetTextBytes = 1024;
constexpr int32_t kLayerAutoRegistered = 0x20;
// An eflags bit: DB_sp_layers_def_update_extent then prefers the keyword's SDO bounds to the
// caller's xy extent.
constexpr int32_t kLayerExtentFromDbtune = 0x40;
constexpr int32_t kLayerHasM = 0x80000;

// Insert and table rename treat both kinds alike through this test; update_layer and the extent
// update compare with kStorageSdoGeometry alone.
bool is_sdo(int32_t kind) { return kind == kStorageSdoGeometry || kind == kStorageSdoTopo; }


// The authority srid of a new SDO layer: the keyword's SDO_SRID when it names one, else
// the column's metadata srid, else (a metadata srid of 0) the DBMS's valid srid of the
// reference; -1 when none is found. A column without metadata is no failure.
int sdo_authority_srid(DB_INSTANCE* inst, const QO_LAYER& l, int32_t* auth_srid) {
  // Without a keyword name the search starts at the column's metadata. A keyword that cannot be
  // read is an error here, while dbtune_sdo_extent simply ignores one.
  if (l.layer_config[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, l.layer_config, &k)) return rc;
    if (const int srid = vyr::common::db_dbtune_param_get_int(k, kSDO_SRID); srid != 0) {
      *auth_srid = srid;
      return 0;
    }
  }
  OraSdoMetadata m;
  const int rc =
      db_sqltype_select_sdo_geom_metadata(inst, l.owner, l.table_name, l.spatial_column, inst->dbms_release, &m);
  // *auth_srid is left untouched, so the caller must set it to -1 beforehand for "none found" to
  // hold.
  if (rc == QO_NO_METADATA) return 0;
  if (rc != 0) return rc;
  if (m.srid > 0) {
    *auth_srid = m.srid;
  } else if (m.srid == 0) {
    // A failed look-up here is not passed on: the insert then goes ahead with the caller's -1.
    int32_t valid = 0;
    if (DB_connection_get_valid_srid(inst, 4, l.coordref, &valid) == 0 && valid > 0) *auth_srid = valid;
  }
  return 0;
}

// The keyword's xy bounds (SDO_LB_1, SDO_UB_1, SDO_LB_2, SDO_UB_2) as the extent when
// none of them is -1; the extent stays as given otherwise.
void dbtune_sdo_extent(DB_INSTANCE* inst, const QO_LAYER& l, double box[4]) {
  // Nothing is reported to the caller: a keyword or parameters that cannot be read leave the box
  // as it came in.
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (vyr::common::db_dbtune_get_keyword(inst, 0, l.layer_config, &k) != 0) return;
  DB_DBTUNE_SDO_PARAMS p{};
  if (db_dbtune_get_sdo_params(k, &p) != 0) return;
  const double lb1 = p.dims[0].lower, ub1 = p.dims[0].upper, lb2 = p.dims[1].lower, ub2 = p.dims[1].upper;
  if (lb1 == -1 || ub1 == -1 || lb2 == -1 || ub2 == -1) return;
  // The keyword holds bounds per axis, the box holds both minimums and then both maximums: X 0 to
  // 100 and Y 5 to 50 become {0, 5, 100, 50}.
  box[0] = lb1, box[1] = lb2, box[2] = ub1, box[3] = ub2;
}

// The column's Oracle Spatial metadata after a new extent: made from the extent and the
// keyword when there is none; else its bounds set (the whole globe for a geodetic layer)
// and the row written again, the adds table's too for a multiversioned table.
int sdo_metadata_follows_extent(DB_INSTANCE* inst, QO_LAYER l, const double box[4], const double zm[4]) {
  // The box is minx, miny, maxx, maxy and zm is minz, minm, maxz, maxm. The layer comes by value
  // because its bounds may be overwritten below without touching the caller's record.
  const int32_t release = inst->dbms_release;
  OraSdoMetadata m;
  int rc = db_sqltype_select_sdo_geom_metadata(inst, l.owner, l.table_name, l.spatial_column, release, &m);
  if (rc == QO_NO_METADATA) {
    // The record was read before the extent changed, so the new bounds must go into it before the
    // dimensions are built from it.
    l.minx = box[0], l.miny = box[1], l.maxx = box[2], l.maxy = box[3];
    DB_DBTUNE_KEYWORD* k = nullptr;
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, l.layer_config, &k)) != 0) return rc;
    if ((rc = db_sdo_build_dimensions(inst, &l, k, 0, &m)) != 0) return rc;
    return db_sqltype_insert_sdo_geom_metadata(inst, &m, release);
  }
  if (rc != 0) return rc;
  // A minimum above its maximum marks an axis without values; its metadata bounds then stay as
  // they were read.
  const bool no_z = zm[0] > zm[2], no_m = zm[1] > zm[3];
  const bool has_z = l.eflags & kLayerHasZ, has_m = l.eflags & kLayerHasM;
  // An index past the metadata's dimension count is skipped, so a layer flagged with Z over
  // two-dimensional metadata changes X and Y only.
  auto bound = [&m](int32_t dim, double lower, double upper) {
    if (dim >= m.count) return;
    m.dims[dim].lower = lower;
    m.dims[dim].upper = upper;
  };
  // The given box is ignored for a geodetic layer, and any Z or M bounds already in the metadata
  // are kept.
  if (l.layer_mask & kMaskGeodetic) {
    bound(0, -180, 180);
    bound(1, -90, 90);
  } else {
    bound(0, box[0], box[2]);
    bound(1, box[1], box[3]);
    if (has_z && !no_z) bound(2, zm[0], zm[2]);
    // M follows Z where there is one: index 3 for a layer with Z and M, index 2 for a layer with M
    // alone.
    if (has_m && !no_m) bound(has_z ? 3 : 2, zm[1], zm[3]);
  }
  // The base table's row is written before the registration is looked up, so a failure in a later
  // step leaves this one already replaced.
  if ((rc = db_sqltype_replace_sdo_geom_metadata(inst, &m, release)) != 0) return rc;
  VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
  DB_REGINFO reg{};
  if ((rc = DB_table_make_name(nullptr, l.owner, l.table_name, name)) != 0) return rc;
  if ((rc = db_registration_get_by_name(inst, name, &reg)) != 0) return rc;
  if (!(reg.object_flags & DB_REG_MULTIVERSION)) return 0;
  OraSdoMetadata adds = m;
  // The adds table is named by registration id, not layer id: registration 42 gives A42.
  const std::u16string adds_table = u"A" + vyr::core::widen(std::to_string(reg.registration_id));
  vyr::core::wcopy(adds.table, QO_LAYER_TABLE_LEN, adds_table);
  // Only the first two dimension names become the delta marker; further dimensions keep their
  // names, and all bounds, the srid and the column are those of the base row.
  for (int32_t i = 0; i < 2 && i < adds.count; ++i) vyr::core::wcopy(adds.dims[i].name, kSdoDimNameLen, kSdoDeltaMarker);
  return db_sqltype_replace_sdo_geom_metadata(inst, &adds, release);
}

// "DECLARE <declares>BEGIN ... <record>.<field> := :<bind>; ... <admin>.layers_util.<call>".
std::u16string record_block(DB_INSTANCE* inst, std::u16string_view declares,
                            std::initializer_list<std::pair<const char*, const char*>> fields,
                            std::u16string_view call) {
  // Each pair becomes one assignment, so {"layer.minx", "minx"} gives "layer.minx := :minx; ". The
  // second name must be one the caller also puts into its BlockBinds.
  std::u16string body;
  for (const auto& [field, bind] : fields) body += vyr::core::widen(field) + u" := :" + vyr::core::widen(bind) + u"; ";
  body += inst->admin_schema + u".layers_util." + std::u16string(call) + u";";
  return db_package_block(inst->admin_schema, u"DECLARE " + std::u16string(declares), body);
}

// For procedures that take plain arguments: nothing is declared, and the placeholders stand in the
// call text itself.
std::u16string plain_block(DB_INSTANCE* inst, std::u16string_view call) {
  return db_package_block(inst->admin_schema, u"", inst->admin_schema + u".layers_util." + std::u16string(call) + u";");
}

// The procedure name serves only the error message; what is executed is decided by the block, so
// the two have to be kept in step by hand.
int run(DB_INSTANCE* inst, const std::u16string& block, const BlockBinds& b, const char* procedure) {
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) + ".layers_util." + procedure;
  return db_package_run(inst, block, b.list(), message.c_str());
}

// An empty range, such as 9.999e35 to -9.999e35, goes to the table as NULL at both ends. Equal
// ends are a real range and are stored.
void bind_z_m(BlockBinds& b, const QO_LAYER& l) {
  const bool no_z = l.minz > l.maxz, no_m = l.minm > l.maxm;
  b.real("minz", l.minz, no_z);
  b.real("minm", l.minm, no_m);
  b.real("maxz", l.maxz, no_z);
  b.real("maxm", l.maxm, no_m);
}

// The description to stats_date of the update's record, in its bind order.
void bind_update_fields(BlockBinds& b, const QO_LAYER& l, int32_t mask) {
  // The mask is a separate argument so that update_layer can pass one without the keep-references
  // request. The caller binds layer_id, minimum_id and secondary_srid itself, since those are in
  // kUpdateFields but not here.
  b.text("description", vyr::core::wstr(l.description), true);
  b.real("gsize1", l.gsize1);
  b.real("gsize2", l.gsize2);
  b.real("gsize3", l.gsize3);
  b.real("minx", l.minx);
  b.real("miny", l.miny);
  b.real("maxx", l.maxx);
  b.real("maxy", l.maxy);
  bind_z_m(b, l);
  b.integer("eflags", l.eflags);
  b.integer("layer_mask", mask);
  b.text("layer_config", vyr::core::wstr(l.layer_config), true);
  // Zero means no array size was chosen and is sent as NULL.
  b.integer("optimal_array_size", l.optimal_array_size, l.optimal_array_size == 0);
  b.integer("stats_date", 0, true);
}

// The assignments common to both forms of the update block. A field added here needs a bind in
// bind_update_fields, or in both S_update_layers_def and update_layer.
constexpr std::pair<const char*, const char*> kUpdateFields[] = {
    {"layer.layer_id", "layer_id"},       {"layer.description", "description"},
    {"layer.gsize1", "gsize1"},           {"layer.gsize2", "gsize2"},
    {"layer.gsize3", "gsize3"},           {"layer.minx", "minx"},
    {"layer.miny", "miny"},               {"layer.maxx", "maxx"},
    {"layer.maxy", "maxy"},               {"layer.minz", "minz"},
    {"layer.minm", "minm"},               {"layer.maxz", "maxz"},
    {"layer.maxm", "maxm"},               {"layer.eflags", "eflags"},
    {"layer.layer_mask", "layer_mask"},   {"layer.layer_config", "layer_config"},
    {"layer.optimal_array_size", "optimal_array_size"}, {"layer.stats_date", "stats_date"},
    {"layer.minimum_id", "minimum_id"},   {"layer.secondary_srid", "secondary_srid"},
};

// With rename, the record carries the present column name and the new one is a second argument, so
// the caller must also bind spatial_column and new_spatial_column.
std::u16string update_block(DB_INSTANCE* inst, bool rename) {
  std::u16string body;
  if (rename) body += u"layer.spatial_column := :spatial_column; ";
  for (const auto& [field, bind] : kUpdateFields)
    body += vyr::core::widen(field) + u" := :" + vyr::core::widen(bind) + u"; ";
  body += inst->admin_schema + u".layers_util.update_layer (layer" + (rename ? u", :new_spatial_column" : u"") + u");";
  return db_package_block(inst->admin_schema,
                          u"DECLARE layer  " + inst->admin_schema + u".layers_util.layer_record_t; ", body);
}

// The secondary reference's srid when the mask says the layer has one; else NULL.
int secondary_srid(DB_INSTANCE* inst, QO_LAYER* l, int32_t* srid, bool* null) {
  *null = true;
  // A mask bit without a reference, or a reference without the bit, gives NULL; *srid is then not
  // written.
  if (!(l->layer_mask & kMaskSecondaryRef) || !l->secondary_coordref) return 0;
  // This may add a spatial reference row, which is why callers run it before they write the layer
  // row. The -1 stands for no authority srid.
  if (int rc = db_srid_find_or_create(inst, l->secondary_coordref, srid, -1, l)) return rc;
  *null = false;
  return 0;
}

// How many layers and raster columns share the layer's spatial references.
int count_reference_users(DB_INSTANCE* inst, int32_t layer_id, int64_t* users) {
  // The layer counts itself, so 1 means nobody else uses the reference. Two layers on one srid
  // with one raster column on it give 2 + 1 = 3; the outer join keeps layers that have no raster
  // column. Layers using the srid as their secondary reference are counted too.
  const std::u16string layers = db_make_layer_table_name(inst), id = vyr::core::widen(std::to_string(layer_id));
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(DISTINCT a.layer_id) + COUNT(DISTINCT b.rastercolumn_id) FROM " + layers + u" a, " +
                         db_make_rastercolumns_table_name(inst) +
                         u" b WHERE a.srid = b.srid (+) AND (a.srid = (SELECT srid FROM " + layers +
                         u" WHERE layer_id = " + id + u") OR  a.secondary_srid = (SELECT srid FROM " + layers +
                         u" WHERE layer_id = " + id + u"))");
  if (rc != 0) {
    // ORA-03114 (not connected) and ORA-01092 (instance terminated) mean the session is lost, so
    // no rollback is tried and the caller gets the connection error.
    if (inst->common.xerr.dbms_code == 3114 || inst->common.xerr.dbms_code == 1092) {
      inst->common.xerr.code = QO_DB_CONNECTION_GONE;
      return QO_DB_CONNECTION_GONE;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update OCI oparse error.\n");
    // The rollback also undoes the layer row that update_layer has just written in this
    // transaction.
    db_rollback(inst);
    return rc;
  }
  // A NULL left out of the aggregate is only a warning.
  rc = c.execute();
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, users);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  // No row or a NULL count becomes 0, which update_layer takes as a failure unless a new reference
  // is forced.
  if (rc != 0 || ind != 0) *users = 0;
  return 0;
}

// Overwrites the reference row the layer points to. It is correct only when count_reference_users
// gave 1, because every other user of the row would see the change.
int update_references_in_place(DB_INSTANCE* inst, QO_LAYER* l) {
  KxCoordRef* r = l->coordref;
  // The clamp is made in the caller's reference, so the record in memory agrees with what is
  // stored.
  for (double* t : {&r->xy_cluster_tol, &r->z_cluster_tol, &r->m_cluster_tol})
    if (*t < 0) *t = 0;
  BlockBinds b;
  b.integer("layer_id", l->layer_id);
  // A missing or empty text is stored as the word UNKNOWN.
  b.text("srtext", r->description && r->description[0] ? vyr::core::widen(r->description) : u"UNKNOWN", false);
  b.real("xycluster_tol", r->xy_cluster_tol);
  b.real("zcluster_tol", r->z_cluster_tol);
  b.real("mcluster_tol", r->m_cluster_tol);
  return run(inst,
             plain_block(inst, u"update_spatial_references (:layer_id,:srtext,:xycluster_tol,:zcluster_tol,:mcluster_tol)"),
             b, "update_spatial_references");
}

}  // namespace

// Later kinds overwrite earlier ones, so points with areas give 5, or 11 when multipart. For
// SDO_GEOMETRY storage any such mix gives 6, multipart or not. The two line bits count as one
// kind, and without any kind the result is 0.
int32_t db_layer_geometry_type(int32_t eflags) {
  const bool multi = eflags & kLayerMultipart;
  const bool points = eflags & 0x2, lines = eflags & (0x4 | 0x8), areas = eflags & 0x10;
  int32_t type = 0;
  if (points) type = multi ? 7 : 1;
  if (lines) type = multi ? 9 : 3;
  if (areas) type = multi ? 11 : 5;
  if (int(points) + int(lines) + int(areas) > 1 && db_storage_kind_of(eflags) == kStorageSdoGeometry) type = 6;
  return type;
}

// Reads the column's metadata srid, has the instance's callback validate it and, if Oracle calls
// it geographic, sets the geodetic bit in the record and in the stored row. Failures on the way to
// that answer return 0, so a layer just inserted is not refused for them; only null arguments and
// the final update report an error.
int db_flag_autoreg_geodetic(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In db_flag_autoreg_geodetic...\n");
  OraSdoMetadata m;
  // Metadata that cannot be read counts as srid 0, which ends the check just below.
  if (db_sqltype_select_sdo_geom_metadata(inst, layer->owner, layer->table_name, layer->spatial_column,
                                          inst->dbms_release, &m) != 0)
    m.srid = 0;
  if (m.srid <= 0 || !inst->sdo_validate_srid) return 0;
  // Starts as the metadata's srid, so that value is tested below if the callback does not put
  // another in its place.
  int32_t srid = m.srid;
  if (int rc = inst->sdo_validate_srid(inst, layer, m.srid, &srid); rc != 0) {
    if (rc != QO_SRID_UNKNOWN) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "db_flag_autoreg_geodetic::Error validating SQL type Spatial Reference (%d).\n", rc);
      return 0;
    }
    // An unknown srid ends the matter for an auto-registered layer; for others the geographic test
    // is still made.
    if (layer->eflags & kLayerAutoRegistered) return 0;
  }
  // Anything but 1 leaves the layer unmarked, a failed look-up included.
  if (db_sdo_srid_is_geographic(inst, srid) != 1) return 0;
  layer->layer_mask |= kMaskGeodetic;
  // Drops any error the validation left on the instance, so that what is found there afterwards
  // belongs to the update.
  vyr_xerr_clear(&inst->common.xerr);
  BlockBinds b;
  b.integer("layer_id", layer->layer_id);
  // The whole mask is written, not just the new bit, so the record passed in must hold the other
  // bits already stored.
  b.integer("layer_mask", layer->layer_mask);
  return run(inst, plain_block(inst, u"update_layer_mask (:layer_id,:layer_mask)"), b, "update_layer_mask");
}

// The layer is found by owner, table and column, not by its id. Because the block commits, the
// caller cannot roll the grids back afterwards.
int S_update_layer_grids(DB_INSTANCE* inst, const QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  BlockBinds b;
  b.text("in_owner", vyr::core::wstr(l->owner), false);
  b.text("in_table", vyr::core::wstr(l->table_name), false);
  b.text("in_column", vyr::core::wstr(l->spatial_column), false);
  b.real("g1", l->gsize1);
  b.real("g2", l->gsize2);
  b.real("g3", l->gsize3);
  // The grids are the package's own commit: the index they describe is already made.
  return run(inst,
             db_package_block(inst->admin_schema, u"",
                              inst->admin_schema +
                                  u".layers_util.update_layer_grids (:in_owner,:in_table,:in_column,:g1,:g2,:g3); "
                                  u"COMMIT;"),
             b, "update_layer_grids");
}

// Writes the layer row under a new spatial column name. Unlike DB_sp_layers_def_update it neither
// touches the primary reference nor marks the cached layer as changed.
int S_update_layers_def(DB_INSTANCE* inst, QO_LAYER* l, const VYRWCHAR* new_spatial_column) {
  if (!inst || !l || !new_spatial_column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t srid = 0;
  bool srid_null = true;
  // Resolved first, so that a failure here leaves the layer row unwritten.
  if (int rc = secondary_srid(inst, l, &srid, &srid_null)) return rc;
  BlockBinds b;
  b.integer("layer_id", l->layer_id);
  b.text("spatial_column", vyr::core::wstr(l->spatial_column), false);
  bind_update_fields(b, *l, l->layer_mask);
  b.uint64("minimum_id", uint64_t(l->minimum_id));
  b.integer("secondary_srid", srid, srid_null);
  b.text("new_spatial_column", vyr::core::wstr(new_spatial_column), false);
  const int rc = run(inst, update_block(inst, true), b, "update_layer");
  // With no Oracle code to go by, the instance's message and text are the only details there are,
  // so both are logged.
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update() OCI error (%d).\n", rc);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_layers_def(): \n%s\n%s.\n",
                     vyr::core::narrow(inst->common.xerr.message).c_str(),
                     vyr::core::narrow(inst->common.xerr.text).c_str());
  }
  return rc;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// Writes the layer row, then makes its primary reference follow: rewritten in place when this
// layer is its only user, otherwise a matching one is found or created and the layer is pointed to
// it.
int update_layer(DB_INSTANCE* inst, QO_LAYER* l) {
  vyr_xerr_clear(&inst->common.xerr);
  // The request travels as a mask bit. It is read here and stripped from the mask that gets bound,
  // while the caller's record keeps it.
  const bool keep_references = l->layer_mask & kMaskKeepReferences;
  const int32_t mask = l->layer_mask & ~kMaskKeepReferences;
  const bool sdo = db_storage_kind_of(l->eflags) == kStorageSdoGeometry;
  int32_t srid = 0;
  bool srid_null = true;
  if (int rc = secondary_srid(inst, l, &srid, &srid_null)) return rc;
  BlockBinds b;
  b.integer("layer_id", l->layer_id);
  bind_update_fields(b, *l, mask);
  b.int64("minimum_id", l->minimum_id);
  b.integer("secondary_srid", srid, srid_null);
  int rc = run(inst, update_block(inst, false), b, "update_layer");
  if (rc != 0 || keep_references) return rc;
  // The primary reference is required only from here on; an update that keeps its references may
  // come without one.
  if (!l->coordref) return QO_INVALID_POINTER;
  int64_t users = 0;
  if ((rc = count_reference_users(inst, l->layer_id, &users)) != 0) return rc;
  // A primary reference without an srid, on a layer flagged as having a secondary one, always
  // takes the find-or-create path, whatever the count says.
  const bool forced = l->coordref->srid == 0 && (mask & kMaskSecondaryRef);
  if (users == 1 && !forced) return update_references_in_place(inst, l);
  // The layer should at least count itself, so zero means the count failed or its row is not
  // there; the row update is undone.
  if (users <= 0 && !forced) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update error.\n");
    db_rollback(inst);
    return QO_DB_IO_ERROR;
  }
  // A shared reference: an SDO_GEOMETRY layer's new one carries the Oracle srid its
  // keyword names, else the one Oracle holds for its system.
  int32_t auth_srid = -1;
  if (sdo) {
    if (l->layer_config[0]) {
      DB_DBTUNE_KEYWORD* k = nullptr;
      if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, l->layer_config, &k)) != 0) return rc;
      if (const int keyword_srid = vyr::common::db_dbtune_param_get_int(k, kSDO_SRID); keyword_srid > 0)
        auth_srid = keyword_srid;
    }
    int32_t valid = 0;
    // The DBMS is asked only when the keyword gave no positive srid. If it has none either, -1
    // goes on and the update still proceeds.
    if (auth_srid <= 0 && DB_connection_get_valid_srid(inst, 4, l->coordref, &valid) == 0 && valid > 0)
      auth_srid = valid;
  }
  int32_t new_srid = 0;
  // The old reference row is left alone for its other users: if three layers share srid 7 and one
  // changes, that one moves to the srid found or made here and two stay on 7.
  if ((rc = db_srid_find_or_create(inst, l->coordref, &new_srid, auth_srid, l)) != 0) return rc;
  return db_update_layer_srid(inst, l->layer_id, new_srid);
}

}  // namespace

extern "C" {

int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* caller) {
  // The primary reference is mandatory, because its srid goes into both the layer record and the
  // geometry column record.
  if (!inst || !caller || !caller->coordref) return QO_INVALID_POINTER;
  // Changes to flags, mask and table name are made on this copy. The coordinate references are
  // pointers, so both records still share them. Back to the caller go only the reference's values,
  // its srid and the view flag; a geodetic mark does not.
  QO_LAYER copy = *caller;
  const int32_t kind = db_storage_kind_of(copy.eflags);
  const bool sdo = is_sdo(kind);
  vyr_xerr_clear(&inst->common.xerr);
  MUB_RemoveSpaces(copy.table_name);
  // Tested after the spaces are removed, so a name made of blanks is refused as well.
  if (!copy.table_name[0]) return QO_INVALID_LAYER_NAME;
  // The SDO kinds keep their spatial reference under the authority srid the keyword or
  // the column's metadata names.
  int32_t auth_srid = -1;
  if (sdo) {
    if (copy.eflags & kSdoRowidFlags) copy.layer_mask |= kMaskSdoRowid;
    if (int rc = sdo_authority_srid(inst, copy, &auth_srid)) return rc;
  }
  // The creation date comes from the DBMS clock, not from the client's.
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  // The unset reference is stored as the geographic default. It is made on a copy with
  // a text buffer of its own, and its values go back into the caller's reference; the
  // caller's text buffer, of a size not known here, keeps its text.
  KxCoordRef* ref = caller->coordref;
  KxCoordRef* dup = nullptr;
  std::vector<char> text;
  if (db_coordref_is_unset(ref, 1)) {
    text.assign(kUnsetTextBytes, 0);
    // The duplicate may exist even though copying into it failed, so it is freed before leaving.
    if (KxCoordRefCreate(&dup) != 0 || KxCoordRefDuplicate(ref, dup) != 0) {
      if (dup) KxCoordRefFree(dup);
      return QO_OUT_OF_MEMORY;
    }
    // The buffer belongs to the vector and is only lent to the duplicate.
    dup->description = text.data();
    db_coordref_set_geographic_default(dup);
  }
  int32_t srid = 0;
  int rc = db_srid_find_or_create(inst, dup ? dup : ref, &srid, auth_srid, &copy);
  if (dup) {
    // If no srid was found or made, the caller's reference stays unset as it came.
    if (rc == 0) {
      // The caller's text pointer is saved around the copy and put back, since the duplicate's
      // text lives only until this function returns.
      char* own = ref->description;
      KxCoordRefDuplicate(dup, ref);
      ref->description = own;
    }
    // Detached first, so that freeing the duplicate cannot release memory the vector owns.
    dup->description = nullptr;
    KxCoordRefFree(dup);
  }
  if (rc != 0) return rc;
  // The caller's reference gets its srid before the layer row is written, and keeps it even if
  // insert_layer then fails.
  ref->srid = srid;
  // Only ST_Geometry layers are checked for being on an object view. A failed check counts as no
  // view, and the flag goes to the caller too.
  if (kind == kStorageStGeometry && db_is_object_view(inst, copy.owner, copy.table_name) == 1) {
    copy.eflags |= kLayerOnView;
    caller->eflags |= kLayerOnView;
  }
  // A secondary reference is stored only for a layer on a view, and only with an srid it already
  // has; nothing is looked up or created for it here, unlike in an update.
  const bool secondary = (copy.eflags & kLayerOnView) && copy.secondary_coordref && copy.secondary_coordref->srid != 0;
  // The feature table is named by layer id: layer 12 gives F12.
  const std::u16string feature_table = u"F" + vyr::core::widen(std::to_string(copy.layer_id));
  const std::u16string& a = inst->admin_schema;
  BlockBinds b;
  b.integer("layer_id", copy.layer_id);
  b.text("description", vyr::core::wstr(copy.description), true);
  b.text("database_name", u"", true);
  b.text("table_name", vyr::core::wstr(copy.table_name), false);
  b.text("owner", vyr::core::wstr(copy.owner), false);
  b.text("spatial_column", vyr::core::wstr(copy.spatial_column), false);
  b.integer("eflags", copy.eflags);
  b.integer("layer_mask", copy.layer_mask);
  b.real("gsize1", copy.gsize1);
  b.real("gsize2", copy.gsize2);
  b.real("gsize3", copy.gsize3);
  b.real("minx", copy.minx);
  b.real("miny", copy.miny);
  b.real("maxx", copy.maxx);
  b.real("maxy", copy.maxy);
  b.integer("cdate", int32_t(now));
  b.text("layer_config", vyr::core::wstr(copy.layer_config), true);
  b.integer("optimal_array_size", copy.optimal_array_size, copy.optimal_array_size == 0);
  b.integer("stats_date", 0, true);
  b.int64("minimum_id", copy.minimum_id);
  b.integer("srid", srid);
  b.integer("base_layer_id", copy.base_layer_id);
  bind_z_m(b, copy);
  b.integer("secondary_srid", secondary ? copy.secondary_coordref->srid : 0, !secondary);
  b.text("f_table_catalog", vyr::core::wstr(caller->database_name), true);
  b.text("f_table_schema", vyr::core::wstr(copy.owner), false);
  b.text("f_table_name", vyr::core::wstr(caller->table_name), false);
  b.text("f_geometry_column", vyr::core::wstr(copy.spatial_column), false);
  b.text("g_table_catalog", vyr::core::wstr(caller->database_name), true);
  b.text("g_table_schema", vyr::core::wstr(copy.owner), false);
  // SDO shapes live in the layer's own table, so that is the geometry table recorded; other kinds
  // record the feature table.
  b.text("gcol_table_name", sdo ? vyr::core::wstr(copy.table_name) : feature_table, false);
  b.integer("storage_type", kind == kStorageWkb ? 1 : 2);
  b.integer("geometry_type", db_layer_geometry_type(copy.eflags));
  // Only Z raises the coordinate dimension; a layer with M alone is still recorded as 2.
  b.integer("coord_dimension", copy.eflags & kLayerHasZ ? 3 : 2);
  b.integer("max_ppr", 0, true);
  b.integer("gcol_srid", srid);
  // The separate third argument of insert_layer is F<id> for every kind. It already uses the name
  // g_table_name, which is why the geocol field takes its value from gcol_table_name.
  b.text("g_table_name", feature_table, false);
  const std::u16string block = record_block(
      inst,
      u"layer  " + a + u".layers_util.layer_record_t; geocol  " + a + u".layers_util.geocol_record_t; ",
      {{"layer.layer_id", "layer_id"},
       {"layer.description", "description"},
       {"layer.database_name", "database_name"},
       {"layer.table_name", "table_name"},
       {"layer.owner", "owner"},
       {"layer.spatial_column", "spatial_column"},
       {"layer.eflags", "eflags"},
       {"layer.layer_mask", "layer_mask"},
       {"layer.gsize1", "gsize1"},
       {"layer.gsize2", "gsize2"},
       {"layer.gsize3", "gsize3"},
       {"layer.minx", "minx"},
       {"layer.miny", "miny"},
       {"layer.maxx", "maxx"},
       {"layer.maxy", "maxy"},
       {"layer.cdate", "cdate"},
       {"layer.layer_config", "layer_config"},
       {"layer.optimal_array_size", "optimal_array_size"},
       {"layer.stats_date", "stats_date"},
       {"layer.minimum_id", "minimum_id"},
       {"layer.srid", "srid"},
       {"layer.base_layer_id", "base_layer_id"},
       {"layer.minz", "minz"},
       {"layer.minm", "minm"},
       {"layer.maxz", "maxz"},
       {"layer.maxm", "maxm"},
       {"layer.secondary_srid", "secondary_srid"},
       {"geocol.f_table_catalog", "f_table_catalog"},
       {"geocol.f_table_schema", "f_table_schema"},
       {"geocol.f_table_name", "f_table_name"},
       {"geocol.f_geometry_column", "f_geometry_column"},
       {"geocol.g_table_catalog", "g_table_catalog"},
       {"geocol.g_table_schema", "g_table_schema"},
       {"geocol.g_table_name", "gcol_table_name"},
       {"geocol.storage_type", "storage_type"},
       {"geocol.geometry_type", "geometry_type"},
       {"geocol.coord_dimension", "coord_dimension"},
       {"geocol.max_ppr", "max_ppr"},
       {"geocol.srid", "gcol_srid"}},
      u"insert_layer (layer, geocol, :g_table_name)");
  // Only SDO layers go on to the geodetic check, and only once their row exists, because that
  // check updates the row by layer id.
  if (int rc = run(inst, block, b, "insert_layer"); rc != 0 || !sdo) return rc;
  // A layer whose Oracle srid is geographic is marked geodetic, over the mask stored.
  return db_flag_autoreg_geodetic(inst, &copy);
}

int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  const int rc = update_layer(inst, l);
  // Marked only after success; a failed update leaves the cached record as it was.
  if (rc == 0) db_layer_cache_mark_changed(inst, l->layer_id);
  return rc;
}

int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  // The cache entry goes first, and if that fails the row is not deleted.
  if (int rc = db_layer_cache_remove(inst, layer_id)) return rc;
  BlockBinds b;
  b.integer("layer_id", layer_id);
  return run(inst, plain_block(inst, u"delete_layer (:layer_id)"), b, "delete_layer");
}

// Stores a new extent; xy is minx, miny, maxx, maxy and zm is minz, minm, maxz, maxm. For an
// SDO_GEOMETRY layer the column's Oracle metadata is then brought into line.
int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double xy[4], const double zm[4]) {
  if (!inst || !xy || !zm) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  // Taken by value, because the cache entry is marked changed before the metadata step, which
  // still needs the layer's names, flags and mask.
  const QO_LAYER read = *layer;
  const bool sdo = db_storage_kind_of(read.eflags) == kStorageSdoGeometry;
  double box[4] = {xy[0], xy[1], xy[2], xy[3]};
  // An SDO_GEOMETRY layer may take its xy extent from its keyword's bounds.
  if (sdo && (read.eflags & kLayerExtentFromDbtune)) dbtune_sdo_extent(inst, read, box);
  const std::u16string& a = inst->admin_schema;
  std::u16string declare = u"layer_id  " + a + u".layers_util.layer_id_t; ";
  // Pads each name to ten characters, so "minx" gets six blanks. The subtraction is unsigned, so a
  // name must not be longer than ten.
  for (const char16_t* bound : {u"minx", u"miny", u"maxx", u"maxy", u"minz", u"minm", u"maxz", u"maxm"})
    declare += std::u16string(bound) + std::u16string(10 - std::u16string_view(bound).size(), u' ') + a + u".layers." +
               bound + u"%TYPE; ";
  const std::u16string block = record_block(
      inst, declare,
      {{"layer_id", "wanted_layer_id"},
       {"minx", "new_minx"},
       {"miny", "new_miny"},
       {"maxx", "new_maxx"},
       {"maxy", "new_maxy"},
       {"minz", "new_minz"},
       {"minm", "new_minm"},
       {"maxz", "new_maxz"},
       {"maxm", "new_maxm"}},
      u"update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm)");
  // An axis whose minimum is above its maximum has both of its ends written as NULL.
  const bool no_z = zm[0] > zm[2], no_m = zm[1] > zm[3];
  BlockBinds b;
  b.integer("wanted_layer_id", layer_id);
  b.real("new_minx", box[0]);
  b.real("new_miny", box[1]);
  b.real("new_maxx", box[2]);
  b.real("new_maxy", box[3]);
  b.real("new_minz", zm[0], no_z);
  b.real("new_minm", zm[1], no_m);
  b.real("new_maxz", zm[2], no_z);
  b.real("new_maxm", zm[3], no_m);
  const int rc = run(inst, block, b, "update_layer_extent");
  if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update_extent() OCI error (%d).\n",
                     int(inst->common.xerr.dbms_code));
  if (rc != 0 || !sdo) return rc;
  // The box is passed rather than xy, so bounds taken from the keyword reach the metadata as well
  // as the layer row.
  return sdo_metadata_follows_extent(inst, read, box, zm);
}

int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* table_name) {
  if (!inst || !table_name) return QO_INVALID_POINTER;
  // The storage objects follow the name; they are known by the names read before the
  // row changes.
  QO_LAYER* cached = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &cached)) return rc;
  // A copy, since the cache entry is removed below while the old owner, table and column names are
  // still needed.
  const QO_LAYER layer = *cached;
  const int32_t kind = db_storage_kind_of(layer.eflags);
  BlockBinds b;
  b.text("table_name", vyr::core::wstr(table_name), false);
  b.integer("layer_id", layer_id);
  int rc = run(inst, plain_block(inst, u"change_layer_table_name (:table_name, :layer_id)"), b,
               "change_layer_table_name");
  // The record is found by its names: the next look-up reads the row under its new one.
  if (rc == 0) db_layer_cache_remove(inst, layer_id);
  // The old record goes along with the new name, so the rename can start from the names the
  // storage was made under.
  if (rc == 0 && kind == kStorageStGeometry) return db_stgeom_rename_gcol_table(inst, &layer, table_name);
  // Storage kinds that are neither ST_Geometry nor SDO need nothing beyond the layer row.
  if (rc != 0 || !is_sdo(kind)) return rc;
  // The column's metadata row goes under the new name: a row already there of that name
  // first, then the row of the old one.
  const int32_t release = inst->dbms_release;
  OraSdoMetadata m;
  rc = db_sqltype_select_sdo_geom_metadata(inst, layer.owner, layer.table_name, layer.spatial_column, release, &m);
  if (rc == QO_NO_METADATA) return 0;
  if (rc != 0) return rc;
  // Only the table name changes; the srid and dimensions read from the old row are carried over.
  vyr::core::wcopy(m.table, QO_LAYER_TABLE_LEN, vyr::core::wstr(table_name));
  if ((rc = db_sqltype_delete_sdo_geom_metadata(inst, m.table, m.column, release)) != 0) return rc;
  // Inserted before the old row is deleted, so a failed insert leaves the old metadata in place.
  if ((rc = db_sqltype_insert_sdo_geom_metadata(inst, &m, release)) != 0) return rc;
  return db_sqltype_delete_sdo_geom_metadata(inst, layer.table_name, layer.spatial_column, release);
}

}  // extern "C"
