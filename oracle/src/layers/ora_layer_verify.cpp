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
#include "layers/ora_sdo_metadata.h"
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
    if (!k || !k->own_rows) {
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
  // The native kinds compare the column with the chosen storage through describes of
  // object types not built yet: refused before any statement.
  if (layer->eflags & (kStorageStGeometry | kStorageSdoGeometry | kStorageSdoTopo)) return QO_OPERATION_NOT_AVAILABLE;
  const std::u16string column = vyr::core::wstr(layer->spatial_column);
  if (bad_column_name(column, name.table)) return QO_INVALID_SPATIAL_COLUMN_NAME;
  for (const std::u16string* part : {&column, static_cast<const std::u16string*>(&name.owner), static_cast<const std::u16string*>(&name.table)})
    if (int rc = db_ddl_name_check(*part)) return rc;
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, name.table.c_str());
  OraDescribed described;
  const std::u16string probe = u"SELECT t." + column + u" FROM " + name.owner + u"." + name.table + u" t";
  const int rc = db_describe_sql(inst, probe.c_str(), &described);
  if (rc == QO_COLUMN_NOEXIST) {
    // The column is added with the layer, except to a view.
    if (db_is_object_view(inst, name.owner.c_str(), name.table.c_str()) == 1) return QO_COLUMN_NOEXIST;
  } else if (rc != 0) {
    return rc;
  } else if (!described.columns.empty()) {
    const DB_COLUMN_DEF& c = described.columns[0];
    if (c.type != DB_CT_INTEGER) return QO_INVALID_COLUMN_KIND;
    if (!c.nullable) return QO_COLUMN_NOT_NULLABLE;
  }
  const int conflicts = DB_sp_check_table_registry_conflicts(inst, name.owner.c_str(), name.table.c_str());
  return conflicts == QO_TABLE_IN_OTHER_INSTANCE ? QO_LAYER_TABLE_IN_OTHER_INSTANCE : conflicts;
}

int DB_layer_verify(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  if (!(layer->eflags & kAllStorageBits)) layer->eflags |= kStorageStGeometry;
  // ST_Geometry reads the column's spatial reference, SDO_GEOMETRY completes the record
  // from its metadata: neither is built yet.
  if (layer->eflags & (kStorageStGeometry | kStorageSdoGeometry | kStorageSdoTopo)) return QO_OPERATION_NOT_AVAILABLE;
  const int rc = DB_layer_verify_spatial_index_parameters(layer);
  if (rc == QO_INVALID_GRID_SIZES) {
    // No usable grid: the layer goes without a spatial index.
    layer->eflags |= kNoSpatialIndex;
    layer->gsize1 = -1;
    layer->gsize2 = layer->gsize3 = 0;
    return 0;
  }
  if (rc != 0) return rc;
  if ((layer->eflags & kVerifyLoadOnly) && layer->gsize1 == -1) layer->eflags |= kNoSpatialIndex;
  if (layer->gsize1 == 0) {
    const bool old = inst->release.major < 10 || inst->release.minor <= 0;
    layer->eflags = old ? layer->eflags | kNoSpatialIndex : layer->eflags & ~kNoSpatialIndex;
  }
  return 0;
}

}  // extern "C"
