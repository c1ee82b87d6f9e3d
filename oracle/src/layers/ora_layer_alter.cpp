// The business table brought into the shape a binary layer needs: an integer spatial
// column holding no values, the cascade-delete trigger and the attribute indexes. A
// failure takes back what this call added (the column it added, the trigger it made)
// and never ends the caller's transaction by a commit; the user's table, rows, grants
// and triggers stay as they were.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_migration_privileges.h"
#include "catalog/ora_names.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_alter.h"
#include "layers/ora_layer_flags.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_extent.h"
#include "layers/ora_stgeom_index.h"
#include "stream/ora_describe.h"
#include "stream/ora_sdo_index.h"
#include "stream/ora_type_map.h"
#include "vyr/backend/registration.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_trigger.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kAlterLoadOnly = 0x100000;
constexpr int32_t kSpatialTypeKinds = kStorageSdoGeometry | kStorageStGeometry | kStorageSdoTopo;

// Values already in the column (of the adds table too when versioned); a missing
// column holds none.
int count_values(DB_INSTANCE* inst, const Text& table, const Text& adds, const Text& column, int64_t* count) {
  *count = 0;
  const Text sql = adds.empty()
                       ? u"SELECT COUNT(*) FROM " + table + u" t WHERE t." + column + u" IS NOT NULL"
                       : u"SELECT COUNT(*) FROM (SELECT t." + column + u" FROM " + adds + u" t WHERE t." + column +
                             u" IS NOT NULL UNION SELECT tt." + column + u" FROM " + table + u" tt WHERE tt." + column +
                             u" IS NOT NULL)";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == QO_COLUMN_NOEXIST) return 0;
  if (rc != 0) return rc;
  rc = c.execute();
  if (rc == QO_COLUMN_NOEXIST || rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return c.lastError().native == 54 ? QO_LAYER_INUSE : QO_DB_IO_ERROR;
  int ind = 0;
  return c.getInt64(1, &ind, count);
}

// ADD of the integer column: true in *added when this call made it (1430: it was there).
int add_integer_column(DB_INSTANCE* inst, const Text& table, const Text& column, bool* added) {
  *added = false;
  const int ora = db_execute_immediate(
      inst, (u"ALTER TABLE " + table + u" ADD (" + column + u" INTEGER DEFAULT NULL)").c_str(), 0,
      kExecEndsTransaction);
  if (ora == 0) *added = true;
  if (ora == 0 || ora == 1430) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_spatial_table() Error executing SQL (%d).\n", ora);
  if (ora == 942) return QO_NO_PERMISSIONS;
  inst->common.xerr.dbms_code = ora;
  return QO_DB_IO_ERROR;
}

void drop_added_column(DB_INSTANCE* inst, const Text& table, const Text& column) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"ALTER TABLE " + table + u" DROP COLUMN " + column).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

int index_result(DB_INSTANCE* inst, int rc) {
  // ORA-1408: the column list is indexed already, as a run before left it.
  if (rc == 0 || inst->common.xerr.dbms_code == 1408) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error creating index (%d).\n", rc);
  return rc;
}

int alter_binary(DB_INSTANCE* inst, QO_LAYER* layer, const DB_REGINFO* reg) {
  const bool versioned = reg && (reg->object_flags & DB_REG_MULTIVERSION);
  const Text table = db_layer_make_table_name(*layer), column(layer->spatial_column);
  const Text adds = versioned ? db_make_adds_table_name(reg->registration_id, layer->owner) : Text();
  for (const Text& n : {table, column, adds})
    if (!n.empty())
      if (int rc = db_ddl_name_check(n)) return rc;
  int64_t values = 0;
  if (int rc = count_values(inst, table, adds, column, &values)) return rc;
  if (values > 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_alter_user_table() Invalid Spatial column (%s.%s).\nColumn must be NULL before spatially "
                     "enabling it.\n",
                     vyr::core::narrow(table).c_str(), vyr::core::narrow(column).c_str());
    return QO_INVALID_SPATIAL_COLUMN;
  }
  bool added = false, adds_added = false, trigger = false;
  // Takes back what was made before a failed step.
  auto undo = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    if (trigger) db_drop_user_trigger(inst, layer->owner, layer->layer_id);
    if (adds_added) drop_added_column(inst, adds, column);
    if (added) drop_added_column(inst, table, column);
    inst->common.xerr = kept;
    return rc;
  };
  if (int rc = add_integer_column(inst, table, column, &added)) return rc;
  if (versioned)
    if (int rc = add_integer_column(inst, adds, column, &adds_added)) return undo(rc);
  const bool load_only = layer->eflags & kAlterLoadOnly;
  if (!versioned) {
    if (int rc = DB_layer_create_user_trigger(inst, layer)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error creating trigger (%d).\n", rc);
      return undo(rc);
    }
    trigger = true;
    if (load_only)
      if (int rc = db_disable_user_trigger(inst, u"SPCOL_DEL_CASCADE", layer->layer_id)) return undo(rc);
  }
  if (load_only || layer->gsize1 == -1) return 0;
  if (!(reg && (reg->object_flags & DB_REG_HISTORY)))
    if (int rc = index_result(inst, DB_layer_enable_attr_indices(inst, layer))) return undo(rc);
  if (versioned)
    if (int rc = index_result(inst, DB_layer_enable_adds_indices(inst, layer, reg->registration_id))) {
      const DB_XERR kept = inst->common.xerr;
      db_layer_drop_attr_index(inst, layer->layer_id);
      inst->common.xerr = kept;
      return undo(rc);
    }
  return 0;
}


constexpr char16_t kAlterRowidColumn[] = u"OBJECTID";
constexpr int32_t kAlterRegView = 0x80;
constexpr int32_t kAlterNoStorage = 0x20;
constexpr int32_t kAlterAnnotation = 0x200000;
constexpr int32_t kAlterCadData = 0x400000;
constexpr int32_t kAlterGeodetic = 0x2;  // layer mask

// A keyword parameter's text, empty without the keyword or the parameter.
Text alter_keyword_text(const DB_DBTUNE_KEYWORD* k, int32_t parameter) {
  return k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, parameter)) : Text();
}

// The ADD of a spatial-type column with its storage clauses: 0, or the product code with
// Oracle's in the extended error (1735, a storage clause the DBMS refuses, named).
int alter_add_spatial_column(DB_INSTANCE* inst, const Text& table, const Text& column, bool sdo, const Text& st_owner,
                       const DB_DBTUNE_KEYWORD* k, bool* added) {
  *added = false;
  Text sql;
  if (sdo) {
    sql = u"ALTER TABLE " + table + u" ADD (" + column + u" MDSYS.SDO_GEOMETRY NULL)";
    if (const Text elem = alter_keyword_text(k, kSDO_ELEM_INFO_VARRAY_STORAGE); !elem.empty())
      sql += u" VARRAY " + column + u".SDO_ELEM_INFO " + elem;
    if (const Text ords = alter_keyword_text(k, kSDO_ORDINATES_VARRAY_STORAGE); !ords.empty())
      sql += u" VARRAY " + column + u".SDO_ORDINATES " + ords;
  } else {
    Text lob = alter_keyword_text(k, kST_GEOM_LOB_STORAGE);
    if (lob.empty()) lob = u"STORE AS (CHUNK 8K CACHE ENABLE STORAGE IN ROW PCTVERSION 1)";
    sql = u"ALTER TABLE " + table + u" ADD (" + column + u" " + st_owner + u".ST_GEOMETRY NULL) LOB (" + column +
          u".points) " + lob;
  }
  const int ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) {
    *added = true;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_enable_spatial_type_column::Error adding column(%d)", ora);
  if (ora == 1735) {
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_DB_IO_ERROR;
    inst->common.xerr.dbms_code = ora;
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"Invalid STORAGE option or clause.");
    return QO_DB_IO_ERROR;
  }
  inst->common.xerr.dbms_code = ora;
  return inst->common.xerr.code ? inst->common.xerr.code : QO_DB_IO_ERROR;
}

// An annotation column of an SDO_GEOMETRY layer's table; there already counts as done.
int alter_add_anno_column(DB_INSTANCE* inst, const Text& table, const Text& sql_tail, const char* name) {
  const int ora = db_execute_immediate(inst, (u"ALTER TABLE " + table + u" ADD " + sql_tail).c_str(), 0,
                                       kExecEndsTransaction);
  if (ora == 0 || ora == 1430) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_column::Error adding %s column (%d)\n", name, ora);
  inst->common.xerr.dbms_code = ora;
  return QO_DB_IO_ERROR;
}

// The CAD-data column as a BLOB: a LONG RAW one from an older layer is replaced.
int alter_add_cad_column(DB_INSTANCE* inst, const Text& table, const DB_DBTUNE_KEYWORD* k, bool check_type) {
  Text tail = u"QO_ANNO_CAD_DATA BLOB";
  if (const Text lob = alter_keyword_text(k, kQO_ANNOCAD_LOB_STORAGE); !lob.empty()) tail += u" LOB (QO_ANNO_CAD_DATA) " + lob;
  const Text sql = u"ALTER TABLE " + table + u" ADD " + tail;
  int ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 1430 && check_type) {
    OraDescribed d;
    if (db_describe_sql(inst, (u"SELECT QO_ANNO_CAD_DATA FROM " + table).c_str(), &d) == 0 && !d.fetch.empty() &&
        d.fetch[0].oracle_type == SQLT_LBI) {
      if (int drop = db_execute_immediate(inst, (u"ALTER TABLE " + table + u" DROP COLUMN QO_ANNO_CAD_DATA").c_str(), 0,
                                          kExecEndsTransaction)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "S_alter_spatial_column::Error dropping adds column (%d)\n", drop);
        inst->common.xerr.dbms_code = drop;
        return QO_DB_IO_ERROR;
      }
      ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    }
  }
  if (ora == 0 || ora == 1430) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_column::Error adding %s column (%d)\n",
                   "QO_ANNO_CAD_DATA", ora);
  inst->common.xerr.dbms_code = ora;
  return QO_DB_IO_ERROR;
}

// The spatial-type column of the business table (and of the adds table when versioned)
// with its annotation columns, the registration's row-id column, the column's metadata
// and its index. A failure takes back the columns this call added; the caller's rows,
// grants and triggers stay.
int alter_spatial(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* reg, bool versioned, int64_t values) {
  const int32_t kind = db_storage_kind_of(layer->eflags);
  const bool sdo = kind == kStorageSdoGeometry || kind == kStorageSdoTopo;
  const Text table = db_layer_make_table_name(*layer), column(layer->spatial_column);
  const Text adds = versioned ? db_make_adds_table_name(reg->registration_id, layer->owner) : Text();
  const Text st_owner = sdo ? Text() : db_stgeom_type_owner(inst);
  if (!sdo && st_owner.empty()) return QO_TYPE_MISSING;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (layer->layer_config[0])
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg ? reg->object_flags : 0, layer->layer_config, &k))
      return rc;
  OraDescribed described;
  int rc = db_describe_sql(inst, (u"SELECT t." + column + u" FROM " + table + u" t").c_str(), &described);
  if (rc != 0 && rc != QO_COLUMN_NOEXIST) return rc;
  const bool missing = rc == QO_COLUMN_NOEXIST;
  if (db_is_object_view(inst, layer->owner, layer->table_name) == 1) {
    // A view is taken as it is: no DDL.
    layer->eflags |= kLayerOnView;
    if (reg) reg->object_flags |= kAlterRegView;
    return 0;
  }
  bool added = false, adds_added = false;
  auto undo = [&](int code) {
    const DB_XERR kept = inst->common.xerr;
    if (adds_added) drop_added_column(inst, adds, column);
    if (added) drop_added_column(inst, table, column);
    inst->common.xerr = kept;
    return code;
  };
  bool registered = false;
  // The registration gets its row-id column once the table holds the layer's column.
  auto register_rowid = [&]() -> int {
    registered = true;
    if (!reg) return 0;
    const bool empty = !reg->registration_id && !reg->table_name[0];
    const int rc = db_spatial_type_table_add_rowid(inst, table.c_str(), adds.c_str(), reg);
    // A record read by the table's name lost the flag this call's column set.
    if (empty && sdo && added) reg->object_flags |= kRegHasSdoMetadata;
    return rc;
  };
  if (missing) {
    if ((rc = alter_add_spatial_column(inst, table, column, sdo, st_owner, k, &added)) != 0) return rc;
    if (sdo && reg) reg->object_flags |= kRegHasSdoMetadata;
    if (versioned) {
      if ((rc = alter_add_spatial_column(inst, adds, column, sdo, st_owner, k, &adds_added)) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_column::Error adding %s adds column (%d)\n",
                         sdo ? "MDSYS.SDO_GEOMETRY" : "ST_GEOMETRY", inst->common.xerr.dbms_code);
        return undo(rc);
      }
    }
    if ((rc = register_rowid()) != 0) return undo(rc);
  } else if (sdo && reg && !described.object_types.empty() && !described.object_types[0].empty()) {
    // A column of the type already: its table keeps the layer's shapes as one the layer
    // added would, and Oracle Spatial's operators need the column's index.
    reg->object_flags |= kRegHasSdoMetadata;
  } else if (!described.object_types.empty() && described.object_types[0].empty()) {
    // A column of a plain type becomes the layer's only in a table of that one column.
    OraDescribed whole;
    if ((rc = db_describe_sql(inst, (u"SELECT * FROM " + table).c_str(), &whole)) != 0) return rc;
    if (whole.columns.size() == 1) {
      if (!reg || (!reg->registration_id && !reg->table_name[0])) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_column:: Business table is not registed \n");
        return QO_TABLE_NOREGISTERED;
      }
      const int32_t type = described.columns[0].type;
      if (type != DB_CT_INTEGER && type != DB_CT_SMALLINT) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_column:: spatial column not INTEGER type. \n");
        return QO_INVALID_COLUMN_KIND;
      }
      // Converted in place, never dropped and made again: the table keeps its grants,
      // triggers and constraints. The column is empty (counted above).
      const Text fresh = u"QO_SPCOL_" + vyr::core::widen(std::to_string(layer->layer_id));
      bool made = false;
      if ((rc = alter_add_spatial_column(inst, table, fresh, sdo, st_owner, k, &made)) != 0) return rc;
      for (const Text& step : {u"ALTER TABLE " + table + u" DROP COLUMN " + column,
                               u"ALTER TABLE " + table + u" RENAME COLUMN " + fresh + u" TO " + column}) {
        if (int ora = db_execute_immediate(inst, step.c_str(), 0, kExecEndsTransaction)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "S_enable_spatial_type_column:: Attempted to convert the column (%d)\n", ora);
          inst->common.xerr.dbms_code = ora;
          if (made) drop_added_column(inst, table, fresh);
          return QO_DB_IO_ERROR;
        }
        made = false;
      }
      if (sdo) reg->object_flags |= kRegHasSdoMetadata;
      if ((rc = register_rowid()) != 0) return rc;
    }
  }
  const int32_t e = layer->eflags;
  if (sdo && !(e & kAlterNoStorage) && (e & (kAlterAnnotation | kAlterCadData))) {
    if ((rc = alter_add_cad_column(inst, table, k, true)) != 0) return undo(rc);
    if ((e & kAlterAnnotation) && (rc = alter_add_anno_column(inst, table, u"QO_ANNO_TEXT NVARCHAR2(256)", "QO_ANNO_TEXT")))
      return undo(rc);
    if (versioned) {
      if ((rc = alter_add_cad_column(inst, adds, k, false)) != 0) return undo(rc);
      if ((e & kAlterAnnotation) && (rc = alter_add_anno_column(inst, adds, u"QO_ANNO_TEXT NVARCHAR2(256)", "QO_ANNO_TEXT")))
        return undo(rc);
    }
  }
  if (!sdo)
    if ((rc = db_stgeom_register_altered_column(inst, layer)) != 0) return undo(rc);
  if (!registered)
    if ((rc = register_rowid()) != 0) return undo(rc);
  if (e & kAlterLoadOnly) return 0;
  if (!sdo) {
    if (layer->gsize1 == 0 && values > 0) {
      double extent[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
      if ((rc = db_stgeom_calculate_grid_sizes(inst, layer->owner, layer->table_name, layer->spatial_column, extent,
                                               layer->coordref, layer->eflags, values, &layer->gsize1, &layer->gsize2,
                                               &layer->gsize3)) != 0)
        return rc;
    }
    // Only a table the type holds no index of gets one: a failed lookup is returned.
    const int held = db_stgeom_has_index(inst, layer);
    if (held == 0) return db_stgeom_create_index(inst, layer, k);
    return held == 1 ? 0 : held;
  }
  OraSdoMetadata m;
  rc = db_sqltype_select_sdo_geom_metadata(inst, layer->owner, layer->table_name, layer->spatial_column,
                                           inst->dbms_release, &m);
  if (rc == QO_NO_METADATA) {
    QO_LAYER copy = *layer;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    if ((rc = db_sdo_build_dimensions(inst, &copy, k, 0, &m)) != 0) return rc;
    if ((rc = db_sqltype_insert_sdo_geom_metadata(inst, &m, inst->dbms_release)) != 0) return rc;
  } else if (rc != 0) {
    return rc;
  }
  const bool owner_or_admin = vyr::core::wequal_nocase(db_connected_user(inst), vyr::core::wstr(layer->owner)) ||
                              db_connected_user_is_admin(inst);
  if (!(layer->eflags & kLayerOnView) && reg && (reg->object_flags & kRegHasSdoMetadata) && owner_or_admin) {
    DB_DBTUNE_SDO_PARAMS params{};
    params.maxlevel = params.commit_interval = -1;
    if (k && (rc = db_dbtune_get_sdo_params(k, &params)) != 0) return rc;
    if ((rc = db_sqltype_create_index(inst, layer, params)) != 0) return rc;
  }
  return 0;
}

}  // namespace

int db_spatial_type_table_add_rowid(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* second_table,
                                    DB_REGINFO* reg) {
  if (!inst || !table || !reg) return QO_INVALID_POINTER;
  // An empty record is the table's registration when it has one.
  if (!reg->registration_id && !reg->table_name[0]) {
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    const int got = hooks.registration_by_name_hook ? hooks.registration_by_name_hook(hooks.server_context, table, reg)
                                                    : QO_TABLE_NOREGISTERED;
    if (got != 0 && got != QO_TABLE_NOREGISTERED) return got;
  }
  if (reg->object_flags & DB_REG_ROWID_COLUMN) return 0;
  try {
    if (!reg->registration_id && !reg->table_name[0]) {
      const std::u16string_view name(table);
      const size_t dot = db_last_dot_outside_quotes(name);
      if (dot != std::u16string_view::npos) vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, Text(name.substr(0, dot)));
      vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN,
                       Text(dot == std::u16string_view::npos ? name : name.substr(dot + 1)));
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, kAlterRowidColumn);
  reg->object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  if (int rc = DB_registered_table_add_rowid_column(inst, reg, nullptr)) return rc;
  if (!(reg->object_flags & DB_REG_MULTIVERSION) || !second_table || !second_table[0]) return 0;
  // The adds table carries the ids its rows are versions of.
  DB_COLUMN_DEF column{};
  vyr::core::wcopy(column.name, DB_COLUMN_NAME_LEN, kAlterRowidColumn);
  column.type = DB_CT_INTEGER;
  column.size = 38;
  column.nullable = 1;
  if (int rc = DB_table_add_column(inst, second_table, &column, reg)) return rc;
  // The view lists the tables' columns: made again with the new one, at best effort.
  if (reg->imv_view_name[0]) db_registered_table_remake_imv_view(inst, reg, true);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    if (!(layer->eflags & kSpatialTypeKinds)) return alter_binary(inst, layer, registration);
    const bool versioned = registration && (registration->object_flags & DB_REG_MULTIVERSION);
    // A versioned table's spatial-type layer counts its row ids: the column is the
    // layer's own to fill.
    const Text table = db_layer_make_table_name(*layer);
    const Text column = versioned ? Text(registration->rowid_column) : Text(layer->spatial_column);
    const Text adds = versioned ? db_make_adds_table_name(registration->registration_id, layer->owner) : Text();
    for (const Text& n : {table, column, adds})
      if (!n.empty())
        if (int rc = db_ddl_name_check(n)) return rc;
    int64_t values = 0;
    if (int rc = count_values(inst, table, adds, column, &values)) return rc;
    if (db_storage_kind_of(layer->eflags) == kStorageStGeometry && values > 0) {
      int rc = db_stgeom_sync_layer_srid(inst, layer);
      if (rc == 0) rc = db_stgeom_get_extents(inst, layer);
      if (rc != 0) {
        layer->layer_mask |= 0x40;
        return rc;
      }
    }
    if (db_storage_kind_of(layer->eflags) == kStorageSdoGeometry) {
      // A geodetic layer of the same table keeps its mask.
      QO_LAYER* cached = nullptr;
      if (DB_layer_get_info_by_table_name(inst, nullptr, layer->table_name, nullptr, layer->owner, &cached) == 0 &&
          cached && (cached->layer_mask & kAlterGeodetic) && !(layer->layer_mask & kAlterGeodetic))
        layer->layer_mask = cached->layer_mask;
    }
    return alter_spatial(inst, layer, registration, versioned, values);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
