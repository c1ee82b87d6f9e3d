// A proposed layer checked against the database before its row is written: the storage
// kind settled from DBTUNE, the business table and its spatial column, the grid. No
// check writes: a column the layer must not keep is dealt with by the creation, once
// every check has passed.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_dbtune.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_flags.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_layer.h"
#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "statement/ora_error.h"
#include "stream/ora_describe.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/layer.h"

namespace vyr::ora {
namespace {

constexpr int32_t kVerifyStorageBits = kStorageLongRaw | kStorageWkb | kStorageStGeometry | kStorageSdoGeometry | kStorageBlob;
constexpr int32_t kAllStorageBits = kVerifyStorageBits | kStorageSdoTopo;
constexpr int32_t kNoSpatialIndex = 0x40000000;
constexpr int32_t kVerifyLoadOnly = 0x100000;
constexpr int32_t kVerifyStorageExists = 0x20;
constexpr int32_t kVerifySdoBoundsFromDbtune = 0x40;
constexpr int32_t kVerifyHasZ = 0x10000;
constexpr int32_t kVerifyHasM = 0x80000;
// The layer mask: the caller keeps the record's extent and reference as they are.
constexpr int32_t kVerifyMaskMetadataKept = 0x40;

std::u16string upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

// The storage bit that a GEOMETRY_STORAGE value names, compared exactly; 0 for none.
int32_t storage_of(const std::u16string& v, bool binary_allowed) {
  if (v == u"ST_GEOMETRY") return kStorageStGeometry;
  if (v == u"SDO_GEOMETRY") return kStorageSdoGeometry;
  const int32_t binary = v == u"VYRBINARY" ? kStorageLongRaw : v == u"OGCWKB" ? kStorageWkb
                         : v == u"VYRLOB"  ? kStorageBlob : 0;
  if (!binary) return 0;
  return binary_allowed ? binary : kStorageStGeometry;
}

void storage_error(DB_INSTANCE* inst, int32_t dbms_code, const std::u16string& message) {
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  inst->common.xerr.dbms_code = dbms_code;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message.c_str());
}

bool bad_column_name(const std::u16string& column, const std::u16string& table) {
  const std::u16string c = upper(column);
  return c == upper(table) || (!c.empty() && c[0] == u'#') || c.find(u'-') != std::u16string::npos;
}

// The type name of a described object column ("SCHEMA.TYPE" -> "TYPE"), empty for a
// column of a plain type.
std::u16string object_type_name(const OraDescribed& d, size_t column) {
  if (column >= d.object_types.size()) return u"";
  const std::u16string& t = d.object_types[column];
  const size_t dot = t.rfind(u'.');
  return dot == std::u16string::npos ? t : t.substr(dot + 1);
}

// The storage and the column do not fit: recorded as the DBMS error -114 with its text.
int storage_mismatch(DB_INSTANCE* inst) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                   "DB_layer_verify_table() - Actual geometry column and geometry storage type do not match\n");
  storage_error(inst, QO_INVALID_COLUMN_KIND, u"Actual geometry column and geometry storage type do not match");
  return QO_INVALID_COLUMN_KIND;
}

// The bit an ST_Geometry entity value stands for; 0 for a value of no shape type.
int32_t entity_bits(int64_t entity) {
  switch (entity) {
    case 0: return 0x1;
    case 1: return 0x2;
    case 2: return 0x4;
    case 4: return 0x8;
    case 8: return 0x10;
    case 257: return 0x40002;
    case 258: return 0x40004;
    case 260: return 0x40008;
    case 264: return 0x40010;
    default: return 0;
  }
}

// The instance's ST_Geometry owner; the admin schema until its release is read.
std::u16string st_owner_of(const DB_INSTANCE* inst) {
  const std::u16string owner = db_stgeom_type_owner(inst);
  return owner.empty() ? inst->admin_schema : owner;
}

// Every object column of an SDO_GEOMETRY layer's table is the layer's own (rasters
// aside): a query could not read another one.
int S_verify_object_columns(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const std::u16string sql = u"SELECT * FROM " + vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  OraDescribed d;
  if (int rc = db_describe_sql(inst, sql.c_str(), &d)) return rc;
  const std::u16string column = vyr::core::wstr(layer->spatial_column);
  for (size_t i = 0; i < d.columns.size(); ++i) {
    const std::u16string type = object_type_name(d, i);
    if (type.empty() || vyr::core::wequal_nocase(type, u"SDO_GEORASTER")) continue;
    const std::u16string name = vyr::core::wstr(d.columns[i].name);
    if (name.size() != column.size() || !vyr::core::wequal_nocase(name, column)) return QO_UNSUPPORTED_OBJECT_COLUMN;
  }
  return 0;
}

// The shape types an existing ST_Geometry column holds must be the layer's.
int S_verify_stgeom_etype(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const std::u16string column = vyr::core::wstr(layer->spatial_column);
  const std::u16string sql = u"SELECT DISTINCT " + st_owner_of(inst) + u".st_entity(" + column + u") FROM " +
                             vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name) + u" WHERE " +
                             column + u" IS NOT NULL";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int64_t entity = 0;
    if ((rc = c.getInt64(1, &ind, &entity)) != 0) break;
    if (ind < 0) continue;
    const int32_t bits = entity_bits(entity);
    if (!bits || !(bits & layer->eflags)) return QO_INVALID_SHAPE_TYPE;
  }
  if (rc == QO_NO_MORE_ROWS || c.lastError().native == 904) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_verify_stgeom_etype:exec/fetch error (%d)\n", c.lastError().native);
  return QO_DB_IO_ERROR;
}

// The dimensions of an existing SDO column's metadata against the layer's Z and M.
int S_compare_diminfo_etype(DB_INSTANCE* inst, const QO_LAYER* layer) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT count(d.sdo_lb) FROM USER_SDO_GEOM_METADATA m, TABLE(m.diminfo) d WHERE "
                     u"upper(m.table_name) = upper(:table_name) AND upper(m.column_name) = upper(:column_name)");
  if (rc == 0) rc = c.setWString(1, 0, layer->table_name);
  if (rc == 0) rc = c.setWString(2, 0, layer->spatial_column);
  if (rc == 0) rc = c.execute();
  int64_t dims = 0;
  if (rc == 0) {
    int ind = 0;
    rc = c.getInt64(1, &ind, &dims);
    if (ind < 0) dims = 0;
  }
  if (rc == QO_NO_MORE_ROWS || (rc != 0 && c.lastError().native == 904)) {
    dims = 0;
  } else if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_compare_diminfo_etype:exec/fetch error (%d)\n",
                     c.lastError().native);
    return QO_DB_IO_ERROR;
  }
  const bool z = layer->eflags & kVerifyHasZ, m = layer->eflags & kVerifyHasM;
  if (dims == 2 && (z || m)) return QO_INVALID_SHAPE_TYPE;
  if (dims == 3 && !(z || m)) return QO_INVALID_SHAPE_TYPE;
  if (dims == 4 && !(z && m)) return QO_INVALID_SHAPE_TYPE;
  return 0;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  const std::u16string user = db_connected_user(inst);
  OraTableName name;
  if (int rc = db_parse_table_name(vyr::core::wstr(layer->table_name), user, &name)) return rc;
  if (!vyr::core::wequal_nocase(name.owner, user)) return QO_NOT_OWNER;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (layer->layer_config[0]) {
    if (registration) {
      *registration = DB_REGINFO{};
      const int rc = db_registration_get_by_name(inst, layer->table_name, registration);
      if (rc == QO_TABLE_NOREGISTERED) *registration = DB_REGINFO{};
      else if (rc != 0) return rc;
    }
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, registration ? registration->object_flags : 0,
                                                    layer->layer_config, &k))
      return rc;
    if (!db_dbtune_keyword_found(k, layer->layer_config)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_layer_verify_table() Invalid Layer Configuration keyword '%s'.\n",
                       vyr::core::narrow(layer->layer_config).c_str());
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    }
  }
  if (!(layer->eflags & kVerifyStorageBits)) {
    const VYRWCHAR* v = k ? vyr::common::db_dbtune_param_get_string(k, kGEOMETRY_STORAGE) : nullptr;
    const std::u16string value = vyr::core::wstr(v);
    const int32_t bit = storage_of(value, inst->allow_binary_storage != 0);
    bool known = false;
    for (const char16_t* s : {u"VYRBINARY", u"ST_GEOMETRY", u"VYRLOB", u"SDO_GEOMETRY", u"OGCWKB"})
      known |= vyr::core::wequal_nocase(value, s);
    if (!known || !bit) {
      // A value that matches only when case is ignored is not a storage either.
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_verify_table() Invalid Geometry Storage type '%s'.\n",
                       vyr::core::narrow(value).c_str());
      storage_error(inst, QO_DBTUNE_KEYWORD_NOTFOUND, u"Invalid Geometry Storage type: " + value);
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    }
    layer->eflags |= bit;
  }
  const int32_t kind = db_storage_kind_of(layer->eflags);
  const bool st = kind == kStorageStGeometry, sdo = kind == kStorageSdoGeometry || kind == kStorageSdoTopo;
  const std::u16string column = vyr::core::wstr(layer->spatial_column);
  // Every name goes into the probes' text: checked before the first one.
  if (bad_column_name(column, name.table)) return QO_INVALID_SPATIAL_COLUMN_NAME;
  for (const std::u16string* part : {&column, static_cast<const std::u16string*>(&name.owner), static_cast<const std::u16string*>(&name.table)})
    if (int rc = db_ddl_name_check(*part)) return rc;
  bool st_column = false, sdo_column = false;
  if (st || sdo) {
    // The column as it stands against the chosen storage; a missing one has no type yet.
    std::u16string probe = upper(u"SELECT " + column + u" FROM " + name.owner + u"." + name.table + u" ");
    if (probe.size() > 256) probe.resize(256);
    OraDescribed existing;
    const int rc = db_describe_sql(inst, probe.c_str(), &existing);
    if (rc != 0 && rc != QO_COLUMN_NOEXIST) return rc;
    if (rc == 0 && !existing.columns.empty()) {
      const std::u16string type = object_type_name(existing, 0);
      st_column = vyr::core::wequal_nocase(type, u"ST_GEOMETRY");
      sdo_column = vyr::core::wequal_nocase(type, u"SDO_GEOMETRY");
      if (type.empty() || (st_column && sdo) || (sdo_column && st)) return storage_mismatch(inst);
    }
  }
  // An SDO_GEOMETRY layer notes a view; the others ask only when the column is missing.
  int on_view = sdo ? db_is_object_view(inst, name.owner.c_str(), name.table.c_str()) : -1;
  if (on_view == 1) layer->eflags |= kLayerOnView;
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, name.table.c_str());
  OraDescribed described;
  const std::u16string probe = u"SELECT t." + column + u" FROM " + name.owner + u"." + name.table + u" t";
  const int rc = db_describe_sql(inst, probe.c_str(), &described);
  if (rc == QO_COLUMN_NOEXIST) {
    // The column is added with the layer, except to a view.
    if (on_view < 0) on_view = db_is_object_view(inst, name.owner.c_str(), name.table.c_str());
    if (on_view == 1) return QO_COLUMN_NOEXIST;
  } else if (rc != 0) {
    return rc;
  } else if (!described.columns.empty()) {
    const DB_COLUMN_DEF& c = described.columns[0];
    if (!st && !sdo && c.type != DB_CT_INTEGER) return QO_INVALID_COLUMN_KIND;
    if (!sdo && !c.nullable) return QO_COLUMN_NOT_NULLABLE;
    if (sdo && vyr::core::wequal_nocase(object_type_name(described, 0), u"SDO_TOPO_GEOMETRY"))
      layer->eflags = (layer->eflags | kStorageSdoTopo) & ~kStorageSdoGeometry;
  }
  if (sdo) {
    if (int rc2 = S_verify_object_columns(inst, layer)) return rc2;
    if (k) {
      DB_DBTUNE_SDO_PARAMS p;
      if (int rc2 = db_dbtune_get_sdo_params(k, &p)) return rc2;
      if (p.dims[0].lower != -1 && p.dims[0].upper != -1 && p.dims[1].lower != -1 && p.dims[1].upper != -1)
        layer->eflags |= kVerifySdoBoundsFromDbtune;
    }
    if (sdo_column)
      if (int rc2 = S_compare_diminfo_etype(inst, layer)) return rc2;
  }
  const int conflicts = DB_sp_check_table_registry_conflicts(inst, name.owner.c_str(), name.table.c_str());
  if (conflicts != 0) return conflicts == QO_TABLE_IN_OTHER_INSTANCE ? QO_LAYER_TABLE_IN_OTHER_INSTANCE : conflicts;
  if (st) {
    if (st_column)
      if (int rc2 = S_verify_stgeom_etype(inst, layer)) return rc2;
    return db_stgeom_get_external_layer_info(inst, layer);
  }
  return 0;
}

int DB_layer_verify(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  if (!(layer->eflags & kAllStorageBits)) layer->eflags |= kStorageStGeometry;
  const int32_t kind = db_storage_kind_of(layer->eflags);
  if (kind == kStorageStGeometry) {
    int32_t srid = 0;
    const int rc = db_stgeom_get_sp_ref(inst, layer, &srid);
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  const int rc = DB_layer_verify_spatial_index_parameters(layer);
  if (rc == QO_INVALID_GRID_SIZES) {
    // No usable grid: the layer goes without a spatial index.
    layer->eflags |= kNoSpatialIndex;
    layer->gsize1 = -1;
    layer->gsize2 = layer->gsize3 = 0;
  } else if (rc != 0) {
    return rc;
  } else {
    if ((layer->eflags & kVerifyLoadOnly) && layer->gsize1 == -1) layer->eflags |= kNoSpatialIndex;
    if (layer->gsize1 == 0) {
      const bool old = inst->release.major < 10 || inst->release.minor <= 0;
      layer->eflags = old ? layer->eflags | kNoSpatialIndex : layer->eflags & ~kNoSpatialIndex;
    }
  }
  if (kind != kStorageSdoGeometry && kind != kStorageSdoTopo) return 0;
  // The record completed from the column's Oracle Spatial metadata, when it has any.
  for (VYRWCHAR* n : {layer->table_name, layer->spatial_column})
    for (VYRWCHAR* c = n; *c; ++c)
      if (*c >= u'a' && *c <= u'z') *c = VYRWCHAR(*c - u'a' + u'A');
  OraSdoMetadata md;
  const int read = db_sqltype_select_sdo_geom_metadata(inst, layer->owner, layer->table_name, layer->spatial_column,
                                                       inst->dbms_release, &md);
  if (read == QO_NO_METADATA) return 0;
  if (read != 0) return read;
  if (layer->eflags & kVerifyStorageExists) return 0;
  if (layer->layer_mask & kVerifyMaskMetadataKept) {
    layer->layer_mask &= ~kVerifyMaskMetadataKept;
    return 0;
  }
  const KxCoordRef* ref = layer->coordref;
  if (ref && (ref->xyunits > 1 || ref->zunits > 1 || ref->munits > 1)) {
    if (md.count >= 2) {
      layer->minx = md.dims[0].lower, layer->maxx = md.dims[0].upper;
      layer->miny = md.dims[1].lower, layer->maxy = md.dims[1].upper;
    }
    return 0;
  }
  return db_sdo_coordref_from_metadata(inst, &md, layer);
}


}  // extern "C"
