// Tables with an SDO_GEOMETRY column made by other tools, offered as layers and
// registered. The catalogue the names come from is writable by any user, so every name
// read from it reaches SQL as an exact-case quoted identifier, or as a bind.
#include "layers/ora_layer_discovery.h"
#include "layers/ora_layer_flags.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "layers/ora_block_binds.h"
#include "layers/ora_layer_rows.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_spatial_refs.h"
#include "sdo/ora_sdo_object.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "statement/ora_objects.h"
#include "statement/ora_vyr_oci.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

constexpr int32_t kScanFirst = 1, kScanNext = 2, kScanEnd = 3;
constexpr int32_t kFetchRows = 20;
constexpr size_t kNameChars = 31;
constexpr int32_t kEmptyLow = 0, kEmptyHigh = 1;
constexpr double kEmptyRange[2] = {9.999e35, -9.999e35};


std::u16string quoted(const VYRWCHAR* owner, const VYRWCHAR* table) {
  return db_quote_identifier(vyr::core::wstr(owner)) + u"." + db_quote_identifier(vyr::core::wstr(table));
}

void autoreg_log(DB_INSTANCE* inst, const char* format, int32_t code) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, format, int(code));
}

// The LAYERS tables of every instance on the database, the own one first: their columns
// are layers already.
int instance_schemas(DB_INSTANCE* inst, std::vector<std::u16string>* schemas) {
  schemas->push_back(inst->admin_schema);
  DB_INSTANCE_INFO row{};
  int rc = DB_instance_scan(inst, kScanFirst, &row);
  for (; rc == 0; rc = DB_instance_scan(inst, kScanNext, &row)) {
    bool seen = false;
    for (const auto& s : *schemas) seen = seen || vyr::core::wequal_nocase(s.c_str(), row.schema);
    if (!seen) schemas->push_back(row.schema);
  }
  DB_instance_scan(inst, kScanEnd, &row);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

std::u16string db_discovery_query(const std::vector<std::u16string>& schemas) {
  std::u16string sql =
      u"SELECT m.owner,m.table_name,m.column_name FROM ALL_SDO_GEOM_METADATA m  WHERE "
      u"(m.owner,m.table_name,m.column_name) NOT IN ( ";
  for (size_t i = 0; i < schemas.size(); ++i) {
    if (i) sql += u" UNION ALL ";
    sql += u" (SELECT to_char(owner),to_char(table_name),to_char(spatial_column)  FROM " +
           db_quote_identifier(schemas[i]) + u".LAYERS) ";
  }
  // Adds tables of versioned layers and multiversioned views carry these dimension names.
  sql += u" UNION ALL (SELECT md.owner,md.table_name,md.column_name  FROM ALL_SDO_GEOM_METADATA md, "
         u"table(md.diminfo) d  WHERE (md.table_name LIKE 'A%' AND d.sdo_dimname = '_Wendal Delta Table_') OR "
         u"(md.table_name LIKE 'A%' AND d.sdo_dimname = '_Wendal_Delta_Table_') OR d.sdo_dimname = "
         u"'_Wendal IMV Table_' OR d.sdo_dimname = '_Wendal_IMV_Table_'))";
  return sql;
}

bool S_check_for_f_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  if (!table || !table[0]) return false;
  for (const VYRWCHAR* p = table + 1; *p; ++p)
    if (*p < u'0' || *p > u'9') return false;
  const std::u16string sql =
      u"SELECT fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,points "
      u"FROM " +
      quoted(owner, table);
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    // A table that cannot even be parsed is left alone, as one of the engine's.
    autoreg_log(inst, "S_check_for_f_table::OCI Parse error (%d).\n", rc);
    db_vya_free(&vya);
    return true;
  }
  rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  db_vya_free(&vya);
  return rc == 0;
}

int S_get_geometry_type(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                        int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  const std::u16string sql = u"SELECT " + db_quote_identifier(vyr::core::wstr(column)) + u" FROM " + quoted(owner, table) +
                             u" WHERE ROWNUM = 1";
  OCIType* tdo = nullptr;
  if (int rc = db_type_get_tdo(inst, kSdoGeometryType, &tdo)) return rc == 4043 ? QO_DB_IO_ERROR : rc;
  SdoGeometryImage* value = nullptr;
  SdoGeometryIndicator* ind = nullptr;
  SdoGEOMETRY* record = db_sdo_header_new();
  if (!record) return QO_OUT_OF_MEMORY;
  int rc = 0;
  try {
    OraThrowingStatement c(inst, 1, 0);
    c.prepare(sql);
    c.defineObject(1, tdo, reinterpret_cast<void**>(&value), reinterpret_cast<void**>(&ind));
    c.execute(1, kExecPlain, 942);
    if (c.lastCode() == 1403 || c.lastCode() == 942) rc = QO_NO_SPATIAL_COLUMN;
  } catch (const VyrOCIError& e) {
    if (e.error().code == 942) {
      rc = QO_NO_SPATIAL_COLUMN;
    } else {
      autoreg_log(inst, "S_get_geometry_type::OCI Exec/Fetch error (%d).\n", e.error().code);
      rc = QO_DB_IO_ERROR;
    }
  }
  if (rc == 0) {
    SdoReadOptions o;
    o.release = inst->dbms_release;
    rc = db_sdo_read_value(inst, value, ind, o, record);
    if (rc == kSdoValueEmpty) rc = 0;
  }
  if (rc == 0 || rc == kSdoValueNull) {
    // The gtype's digits: dimensions, then the measure position, then the type.
    const int32_t gtype = record->gtype;
    int32_t f = 0;
    if (gtype >= 3000 && gtype < 4000)
      f |= db_sdo_third_dim_is_measure(inst, owner, table, column, gtype) == 1 ? 0x80000 : 0x10000;
    else if (gtype >= 4000)
      f |= 0x90000;
    f |= 0x8000000;
    const int32_t type = gtype % 10;
    if (type == 1 || type == 5) f |= 0x2;
    if (type == 2 || type == 6) f |= 0x4;
    if (type == 3 || type == 7) f |= 0x10;
    if (type != 1) f |= 0x40000;
    f |= 0x400020;
    *flags = f;
  }
  db_sdo_header_free(record);
  if (value) db_object_free(inst, value);
  return rc;
}

namespace {

// Describes one found column into the layer record; false when it is skipped (its line
// printed).
bool describe_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                     QO_LAYER* layer) {
  KxCoordRef* ref = layer->coordref;
  char* text = ref ? ref->description : nullptr;
  int32_t flags = 0;
  int rc = S_get_geometry_type(inst, owner, table, column, &flags);
  if (rc == QO_NO_SPATIAL_COLUMN) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "(AUTOREG) Attempt to auto-register %U.%U.%U failed (NO_SHAPES).\n", owner, table, column);
    return false;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "(AUTOREG) DB_layer_discover_spatial_tables::S_get_geometry_type error (%d).\nError getting "
                     "SDO_GEOMETRY from %U.%U.%U \n",
                     rc, owner, table, column);
    return false;
  }
  // A fresh record for this column: only the coordinate reference and its text stay.
  *layer = QO_LAYER{};
  layer->coordref = ref;
  if (ref) {
    KxsCoordRefReset(ref);
    ref->description = text;
    if (text) text[0] = 0;
  }
  layer->eflags = flags;
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, owner);
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, table);
  vyr::core::wcopy(layer->spatial_column, QO_LAYER_NAME_LEN, column);
  OraSdoMetadata md{};
  rc = db_sqltype_select_sdo_geom_metadata(inst, owner, table, column, inst->dbms_release, &md);
  if (rc == 0 && ref) {
    rc = db_sdo_coordref_from_metadata(inst, &md, layer);
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_get_diminfo_info::Error setting SQL type coordref (%d).\n",
                       rc);
  }
  // The check of the srid is the spatial-reference code's, reached through its hook.
  if (rc == 0 && md.srid > 0 && inst->sdo_validate_srid) {
    int32_t srid = 0;
    rc = inst->sdo_validate_srid(inst, layer, md.srid, &srid);
    if (rc == QO_SRID_UNKNOWN) rc = 0;
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_get_diminfo_info::Error validating SQL type Spatial Reference (%d).\n", rc);
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "(AUTOREG) DB_layer_discover_spatial_tables::S_get_diminfo_info error (%d).\nError getting "
                     "DIMINFO from %U.%U.%U \n",
                     rc, owner, table, column);
    return false;
  }
  int32_t privileges = 0;
  const std::u16string name = quoted(owner, table);
  if (db_get_access_info_table(inst, nullptr, name.c_str(), &privileges) != 0) privileges = 0;
  layer->privileges = privileges;
  layer->gsize1 = layer->gsize2 = layer->gsize3 = 0;
  layer->minz = layer->minm = kEmptyRange[kEmptyLow];
  layer->maxz = layer->maxm = kEmptyRange[kEmptyHigh];
  vyr::core::wcopy(layer->layer_config, QO_LAYER_KEYWORD_LEN, u"DEFAULTS");
  std::u16string description;
  switch (md.count) {
    case 2: description = u"Oracle Spatial 2D "; break;
    case 3:
      description = (flags & 0x80000) ? u"Oracle Spatial 3D with Measures " : u"Oracle Spatial 3D with Elevation ";
      break;
    case 4: description = u"Oracle Spatial 4D with Elevation and Measure "; break;
    default: break;
  }
  if (!description.empty()) description += table;
  vyr::core::wcopy(layer->description, QO_LAYER_DESC_LEN, description);
  if (md.srid <= 0 && text) std::strcpy(text, "UNKNOWN");
  return true;
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

int DB_layer_discover_spatial_tables(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs, char** texts,
                                     int32_t* count) {
  using namespace vyr::ora;
  if (!count) return QO_INVALID_POINTER;
  const int32_t capacity = *count;
  *count = 0;
  if (!inst || !layers || capacity <= 0) return 0;
  // Off unless the server configuration turns it on, and never on a connection that
  // may not write: a found table is registered by the caller.
  if (!inst->config || inst->config->first_layer_check_off || inst->config->readonly || inst->read_only) return 0;
  try {
    std::vector<std::u16string> schemas;
    if (int rc = instance_schemas(inst, &schemas)) {
      autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Exec/Fetch error (%d).\n", rc);
      return 0;
    }
    OraCursor c;
    int rc = c.prepare(inst, nullptr, db_discovery_query(schemas));
    if (rc != 0) {
      autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Parse error(%d).\n", rc);
      return 0;
    }
    rc = c.setArraySize(kFetchRows);
    if (rc != 0) {
      autoreg_log(inst, "(AUTOREG) DB_layer_register_spatial_tables:: OCI Bind error (%d).\n", rc);
      return 0;
    }
    rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) {
      autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Exec/Fetch error (%d).\n", rc);
      return 0;
    }
    OCIType* tdo = nullptr;
    if ((rc = db_type_get_tdo(inst, kSdoGeometryType, &tdo)) != 0) {
      autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::Error geting TDO (%d).\n", rc);
      return 0;
    }
    int32_t filled = 0;
    for (int32_t examined = 0; rc == 0 && examined < capacity && filled < capacity; ++examined) {
      VYRWCHAR owner[kNameChars + 1] = {}, table[kNameChars + 1] = {}, column[kNameChars + 1] = {};
      int ind = 0;
      rc = c.getWString(1, &ind, owner, kNameChars + 1);
      if (rc == 0) rc = c.getWString(2, &ind, table, kNameChars + 1);
      if (rc == 0) rc = c.getWString(3, &ind, column, kNameChars + 1);
      if (rc != 0) {
        autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Fetch error (%d).\n", rc);
        return 0;
      }
      QO_LAYER* layer = &layers[filled];
      // Each further layer takes the next reference and text the caller handed in.
      if (refs && refs[filled]) {
        layer->coordref = refs[filled];
        if (texts && texts[filled]) layer->coordref->description = texts[filled];
      }
      const bool feature_table = (table[0] == u'F' || table[0] == u'f') && S_check_for_f_table(inst, owner, table);
      if (!feature_table && describe_column(inst, owner, table, column, layer)) ++filled;
      rc = c.fetch();
      if (rc != 0 && rc != QO_NO_MORE_ROWS) {
        autoreg_log(inst, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Fetch error (%d).\n", rc);
        return 0;
      }
    }
    *count = filled;
    return 0;
  } catch (const std::bad_alloc&) {
    *count = 0;
    return 0;
  }
}

int DB_layer_register_spatial_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  using namespace vyr::ora;
  if (!inst || !layer || !registration || !layer->coordref) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // A name of blanks only is refused before anything runs.
    VYRWCHAR table[QO_LAYER_TABLE_LEN];
    vyr::core::wcopy(table, QO_LAYER_TABLE_LEN, layer->table_name);
    MUB_RemoveSpaces(table);
    if (!table[0]) return QO_INVALID_LAYER_NAME;
    int64_t now = 0;
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
    DB_REGINFO& r = *registration;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, layer->owner);
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, layer->table_name);
    vyr::core::wcopy(r.description, DB_REGINFO_DESCRIPTION_LEN, layer->description);
    vyr::core::wcopy(r.config_keyword, DB_REGINFO_NAME_LEN, layer->layer_config);
    r.object_flags |= DB_REG_LAYER;
    if (layer->eflags & kLayerOnView) r.object_flags |= DB_REG_VIEW;
    r.registration_date = now;
    r.minimum_id = 1;
    if (layer->database_name[0]) vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, layer->database_name);
    int32_t srid = 0;
    if (int rc = db_srid_find_or_create(inst, layer->coordref, &srid, -1, layer)) return rc;
    layer->coordref->srid = srid;

    const std::u16string& a = inst->admin_schema;
    const bool rowid = r.object_flags & DB_REG_ROWID_COLUMN;
    BlockBinds b;
    b.integer("layer_id", layer->layer_id);
    b.text("l_description", vyr::core::wstr(layer->description), true);
    b.text("database_name", vyr::core::wstr(layer->database_name), true);
    b.text("l_table_name", table, false);
    b.text("l_owner", vyr::core::wstr(layer->owner), false);
    b.text("spatial_column", vyr::core::wstr(layer->spatial_column), false);
    b.integer("eflags", layer->eflags);
    b.integer("layer_mask", layer->layer_mask);
    b.real("gsize1", layer->gsize1);
    b.real("gsize2", layer->gsize2);
    b.real("gsize3", layer->gsize3);
    b.real("minx", layer->minx);
    b.real("miny", layer->miny);
    b.real("maxx", layer->maxx);
    b.real("maxy", layer->maxy);
    b.integer("cdate", int32_t(now));
    b.text("layer_config", vyr::core::wstr(layer->layer_config), true);
    b.integer("optimal_array_size", layer->optimal_array_size, layer->optimal_array_size == 0);
    b.integer("stats_date", 0, true);
    b.uint64("l_minimum_id", uint64_t(layer->minimum_id));
    b.integer("srid", srid);
    b.integer("base_layer_id", layer->base_layer_id);
    b.text("f_table_catalog", vyr::core::wstr(layer->database_name), true);
    b.text("f_table_schema", vyr::core::wstr(layer->owner), false);
    b.text("f_table_name", vyr::core::wstr(layer->table_name), false);
    b.text("f_geometry_column", vyr::core::wstr(layer->spatial_column), false);
    b.text("g_table_catalog", vyr::core::wstr(layer->database_name), true);
    b.text("g_table_schema", vyr::core::wstr(layer->owner), false);
    b.text("gcol_table_name", vyr::core::wstr(layer->table_name), false);
    b.integer("storage_type", 0);
    b.integer("geometry_type", db_layer_geometry_type(layer->eflags));
    b.integer("coord_dimension", 0, true);
    b.integer("max_ppr", 0, true);
    b.integer("gcol_srid", srid);
    b.integer("registration_id", r.registration_id);
    b.text("tr_table_name", vyr::core::wstr(r.table_name), false);
    b.text("tr_owner", vyr::core::wstr(r.owner), false);
    b.text("rowid_column", rowid ? vyr::core::wstr(r.rowid_column) : u"", true);
    b.text("tr_description", vyr::core::wstr(r.description), true);
    b.integer("object_flags", r.object_flags);
    b.integer("registration_date", int32_t(uint32_t(time(nullptr))));
    b.text("config_keyword", vyr::core::wstr(r.config_keyword), true);
    b.int64("tr_minimum_id", r.minimum_id, !rowid);
    b.text("imv_view_name", vyr::core::wstr(r.imv_view_name), true);

    static constexpr std::pair<const char*, const char*> kFields[] = {
        {"layer.layer_id", "layer_id"},
        {"layer.description", "l_description"},
        {"layer.database_name", "database_name"},
        {"layer.table_name", "l_table_name"},
        {"layer.owner", "l_owner"},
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
        {"layer.minimum_id", "l_minimum_id"},
        {"layer.srid", "srid"},
        {"layer.base_layer_id", "base_layer_id"},
        {"gcol.f_table_catalog", "f_table_catalog"},
        {"gcol.f_table_schema", "f_table_schema"},
        {"gcol.f_table_name", "f_table_name"},
        {"gcol.f_geometry_column", "f_geometry_column"},
        {"gcol.g_table_catalog", "g_table_catalog"},
        {"gcol.g_table_schema", "g_table_schema"},
        {"gcol.g_table_name", "gcol_table_name"},
        {"gcol.storage_type", "storage_type"},
        {"gcol.geometry_type", "geometry_type"},
        {"gcol.coord_dimension", "coord_dimension"},
        {"gcol.max_ppr", "max_ppr"},
        {"gcol.srid", "gcol_srid"},
        {"registration.registration_id", "registration_id"},
        {"registration.table_name", "tr_table_name"},
        {"registration.owner", "tr_owner"},
        {"registration.rowid_column", "rowid_column"},
        {"registration.description", "tr_description"},
        {"registration.object_flags", "object_flags"},
        {"registration.registration_date", "registration_date"},
        {"registration.config_keyword", "config_keyword"},
        {"registration.minimum_id", "tr_minimum_id"},
        {"registration.imv_view_name", "imv_view_name"},
    };
    std::u16string body;
    for (const auto& [field, bind] : kFields)
      body += vyr::core::widen(field) + u" := :" + vyr::core::widen(bind) + u"; ";
    body += a + u".sdo_util.register_layer (layer,gcol,registration);";
    const std::u16string block = db_package_block(
        a,
        u"DECLARE layer         " + a + u".layers_util.layer_record_t; gcol          " + a +
            u".layers_util.geocol_record_t;registration  " + a + u".registry_util.registration_record_t; ",
        body);
    const std::string message = "Error executing stored procedure " + vyr::core::narrow(a) + ".sdo_util.register_layer";
    const int rc = db_package_run(inst, block, b.list(), message.c_str());
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error Auto-Registering %U.%U (%d,%d)\n", layer->owner,
                       layer->table_name, rc, int(inst->common.xerr.dbms_code));
      if (inst->common.xerr.text[0])
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error text: %U\n", inst->common.xerr.text);
      return rc;
    }
    // The geodetic mark is an extra: the layer stands without it.
    db_flag_autoreg_geodetic(inst, layer);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
