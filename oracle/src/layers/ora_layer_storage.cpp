/*
 * Builds and runs the DDL that gives a layer its storage. DB_layer_create_tables looks the layer
 * up, resolves its configuration keyword and branches on the storage bits: binary layers go to
 * S_create_layer_tables, Oracle Spatial layers to S_create_sdo_layer_storage, which works on
 * metadata instead of tables. On the binary path a size estimate and the keyword feed two text
 * builders, whose LayerTableDdl is run by create_storage_table in the order table, indexes,
 * grants. Oracle commits around DDL, so a failure is undone by dropping what was made, with the
 * extended error saved across the drop.
 */
#include "layers/ora_layer_storage.h"

#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_layer_rows.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// A trailing storage clause: " STORAGE (INITIAL i NEXT n)".
Text storage_clause(int64_t initial, int64_t next) {
  return u" STORAGE (INITIAL " + vyr::common::db_decimal(initial) + u" NEXT " + vyr::common::db_decimal(next) + u")";
}

// A keyword parameter's text as the statement's tail, unchanged; nothing when empty.
Text param_tail(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  // A null record and a parameter the record lacks end the same way, as an empty tail, and the
  // statement then runs without storage text.
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v ? Text(v) : Text();
}

// The table's parameter after its closing parenthesis, set apart by a blank.
Text table_tail(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  // The CREATE TABLE text ends in a parenthesis and needs the blank; the CREATE INDEX texts
  // already end in one and take param_tail directly.
  const Text t = param_tail(k, id);
  return t.empty() ? t : u" " + t;
}

// Compares in 128 bits before the cast, since casting first could wrap a huge estimate into a
// small or negative one.
int64_t storage_clamp(__int128 v) { return v > kMaxStorageExtent ? kMaxStorageExtent : v < 0 ? 0 : int64_t(v); }

// Runs one statement of this part: silently, as DDL. 0 or Oracle's code; the extended
// error then holds -51 with that code.
int storage_run(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction); }

// Drops a table this call made; the extended error of the first failure is kept.
int storage_drop_made(DB_INSTANCE* inst, const Text& table) {
  // The DROP runs on the same instance and can overwrite its extended error, so the whole record
  // is copied first and put back whether or not the drop works. Oracle drops a table's indexes
  // with it, so they need no statements of their own.
  const DB_XERR kept = inst->common.xerr;
  const int rc = storage_run(inst, u"DROP TABLE " + table);
  inst->common.xerr = kept;
  return rc;
}

void storage_log_sql(DB_INSTANCE* inst, const Text& sql) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL:\n%U\n\n", sql.c_str());
}

// The table, its indexes, then the grants; a failure after the table drops it.
int create_storage_table(DB_INSTANCE* inst, bool feature_table, const char* who, const Text& table, const LayerTableDdl& ddl,
                 const char* const* index_tags, const VYRWCHAR* business_table, int32_t layer_id) {
  // A failure here returns without a drop: this call has made nothing yet, and a table of that
  // name may have been there before.
  int ora = storage_run(inst, ddl.table);
  if (ora != 0) {
    if (feature_table)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_feat_table(F%d) Error(%d).\nSQL:\n%U\n\n",
                       layer_id, ora, ddl.table.c_str());
    else {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_spix_table(S%d_) Error(%d).\nSQL:\n%U\n\n",
                       layer_id, ora, ddl.table.c_str());
      // The statement becomes the message text; the codes that storage_run left in the extended
      // error are not touched.
      const Text text = u"Error executing: " + ddl.table + u"\n";
      vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, text);
    }
    return QO_DB_IO_ERROR;
  }
  // index_tags runs parallel to ddl.indexes, so a tag array needs an entry for each index its
  // builder can add, in the same order. A load-only layer has index_count 0 and goes straight on
  // to the grants.
  for (int i = 0; i < ddl.index_count; ++i) {
    if ((ora = storage_run(inst, ddl.indexes[i])) == 0) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s(%s) Error(%d).\n", who, index_tags[i], ora);
    storage_drop_made(inst, table);
    storage_log_sql(inst, ddl.indexes[i]);
    return QO_DB_IO_ERROR;
  }
  // Without these grants, users of the business table could not reach its shapes, so a failed copy
  // drops the table too. The copy's own code goes to the log, while the caller sees QO_DB_IO_ERROR
  // as for a failed statement.
  const int rc = db_table_copy_grants(inst, business_table, table, true);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s, Error (%d), unable to duplicate %U's grants\n", who, rc,
                     business_table);
    storage_drop_made(inst, table);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace

int S_create_feat_table(DB_INSTANCE* inst, const Text& feature, int32_t layer_id, int32_t eflags,
                        const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* business_table) {
  static const char* const tags[] = {"UK1", "IX2", "IX3"};
  return create_storage_table(inst, true, "S_create_feat_table", feature,
                              db_feature_table_ddl(feature, layer_id, eflags, size, k), tags, business_table, layer_id);
}

// The CREATE text takes its table name from layer_id, while spix is used for the grants and for
// the drop after a failure. Both must name the same table, so spix has to be S followed by that
// id, as S_create_layer_tables builds it.
int S_create_spix_table(DB_INSTANCE* inst, const Text& spix, int32_t layer_id, int32_t eflags,
                        const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* business_table) {
  static const char* const tags[] = {"IX1", "IX2"};
  return create_storage_table(inst, false, "S_create_spix_table", spix, db_spix_table_ddl(layer_id, eflags, size, k),
                              tags, business_table, layer_id);
}

// The list order decides when several bits are set: with kStorageStGeometry and
// kStorageSdoGeometry both present and no kStorageLongRaw, the result is kStorageStGeometry.
int32_t db_storage_kind_of(int32_t eflags) {
  for (int32_t bit : {kStorageLongRaw, kStorageStGeometry, kStorageBlob, kStorageSdoTopo, kStorageSdoGeometry,
                      kStorageWkb})
    if (eflags & bit) return bit;
  return 0;
}

int db_layer_get_storage_type(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, int32_t* kind) {
  if (!inst || !kind) return QO_INVALID_POINTER;
  const QO_LAYER* layer = stream ? ::db_stream_get_layer(stream) : nullptr;
  // A missing stream, a stream without a layer and a stream on another layer all fall back to the
  // cache.
  if (!layer || layer->layer_id != layer_id) {
    QO_LAYER* cached = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &cached)) return rc;
    layer = cached;
  }
  const int32_t k = db_storage_kind_of(layer->eflags);
  *kind = k ? k : QO_UNSUPPORTED_STORAGE;
  return 0;
}

// For n = 1,000 and p = 10, t is 1,000 * (16 * 10 + 155) = 315,000, which is class 1 with the
// factor 3/2. So table_initial is 472,500 and table_next a quarter of it, 118,125. With m = 1,600,
// spix_initial is 100 * 1,600 * 3/2 = 240,000.
LayerSizeEstimate db_layer_size_estimate(int64_t n, int64_t p) {
  LayerSizeEstimate s;
  // The zero-filled result has size_class 0, which makes both text builders use the keyword's
  // parameters instead of computed clauses.
  if (n <= 0) return s;
  if (p < 0) p = 0;
  // Wide enough that no hint overflows before the clamp.
  const __int128 t = __int128(n) * (16 * __int128(p) + 155), i = __int128(12) * n, m = __int128(n) * 8 / 5;
  // The factors 1.5, 1.2 and 1.15 as fractions, so that truncation is exact.
  int64_t num_f = 3, den_f = 2;
  // The class comes from t before the factor is applied, and a bound belongs to the lower class:
  // 1,048,576 is still class 1. Classes 1 and 2 share the factor 3/2; the larger ones add less
  // headroom.
  if (t <= 1048576) s.size_class = 1;
  else if (t <= 10485760) s.size_class = 2;
  else if (t <= 104857600) s.size_class = 3, num_f = 6, den_f = 5;
  else s.size_class = 4, num_f = 23, den_f = 20;
  // In class 4 the table's extents are fixed, while index and grid sizes still grow with n. With n
  // = 20,000,000 and p = 10, spix_initial would be 100 * 32,000,000 * 23/20 = 3,680,000,000 and is
  // clamped to 2,147,483,647; spix_next is a quarter of the clamped value, 536,870,911.
  if (s.size_class == 4) {
    s.table_initial = 104857600, s.table_next = 15728640;
  } else {
    s.table_initial = storage_clamp(t * num_f / den_f);
    s.table_next = s.table_initial / 4;
  }
  s.index_initial = storage_clamp(i * num_f / den_f);
  s.index_next = s.index_initial / 4;
  s.spix_initial = storage_clamp(100 * m * num_f / den_f);
  s.spix_next = s.spix_initial / 4;
  s.ix1_initial = storage_clamp(14 * m * num_f / den_f);
  s.ix1_next = s.ix1_initial / 4;
  s.ix2_initial = storage_clamp(12 * m * num_f / den_f);
  s.ix2_next = s.ix2_initial / 4;
  return s;
}

LayerTableDdl db_feature_table_ddl(const Text& feature_table, int32_t layer_id, int32_t eflags,
                                   const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k) {
  LayerTableDdl d;
  const Text points = (eflags & kStorageLongRaw) ? u"points LONG RAW" : u"points BLOB";
  d.table = u"CREATE TABLE " + feature_table +
            u" (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, "
            u"eminx FLOAT(64) NOT NULL, eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, "
            u"eminz FLOAT(64) NULL, emaxz FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure FLOAT(64) NULL, "
            u"area FLOAT(64) NOT NULL, len FLOAT(64) NOT NULL, " +
            points + ((eflags & kLayerAnnotation) ? u", anno_text NVARCHAR2(256) NULL)" : u")");
  const Text id = vyr::common::db_decimal(layer_id);
  Text uk1 = u"CREATE UNIQUE INDEX F" + id + u"_UK1 ON " + feature_table + u" (FID) ";
  Text ix2 = u"CREATE INDEX F" + id + u"_AREA_IX2 ON " + feature_table + u" (AREA) ";
  Text ix3 = u"CREATE INDEX F" + id + u"_LEN_IX3 ON " + feature_table + u" (LEN) ";
  // An estimate replaces the keyword's parameters completely; they are not mixed, since a keyword
  // text can hold a STORAGE clause of its own.
  if (size.size_class > 0) {
    d.table += storage_clause(size.table_initial, size.table_next);
    const Text ix = storage_clause(size.index_initial, size.index_next);
    uk1 += ix, ix2 += ix, ix3 += ix;
  } else {
    d.table += table_tail(k, kF_STORAGE);
    uk1 += param_tail(k, kF_INDEX_FID);
    ix2 += param_tail(k, kF_INDEX_AREA);
    ix3 += param_tail(k, kF_INDEX_LEN);
  }
  // These exits set index_count: 0 for a load-only layer, 1 (the FID index) for one that accepts
  // points, otherwise 3, which fills the array. The order must match the tags in
  // S_create_feat_table.
  if (eflags & kLayerLoadOnly) return d;
  d.indexes[d.index_count++] = uk1;
  if (eflags & kLayerAcceptsPoints) return d;
  d.indexes[d.index_count++] = ix2;
  d.indexes[d.index_count++] = ix3;
  return d;
}

LayerTableDdl db_spix_table_ddl(int32_t layer_id, int32_t eflags, const LayerSizeEstimate& size,
                                const DB_DBTUNE_KEYWORD* k) {
  LayerTableDdl d;
  // With no owner in front, the table and both indexes are created in the connected user's schema.
  const Text s = u"S" + vyr::common::db_decimal(layer_id);
  d.table = u"CREATE TABLE " + s +
            u" (sp_fid INTEGER NOT NULL,gx INTEGER NOT NULL, gy INTEGER NOT NULL,eminx INTEGER NOT NULL, eminy "
            u"INTEGER NOT NULL,emaxx INTEGER NOT NULL, emaxy INTEGER NOT NULL)";
  // This index holds the table's seven columns, so a search on gx and gy can be answered without
  // reading the table, and its uniqueness refuses only a row repeated in full. The second index
  // serves lookups by feature, such as the cascade trigger's delete by sp_fid.
  Text ix1 = u"CREATE UNIQUE INDEX " + s + u"_ix1 on " + s + u" (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ";
  Text ix2 = u"CREATE INDEX " + s + u"_ix2 on " + s + u" (sp_fid) ";
  if (size.size_class > 0) {
    d.table += storage_clause(size.spix_initial, size.spix_next);
    ix1 += storage_clause(size.ix1_initial, size.ix1_next);
    ix2 += storage_clause(size.ix2_initial, size.ix2_next);
  } else {
    d.table += table_tail(k, kS_STORAGE);
    ix1 += param_tail(k, kS_INDEX_ALL);
    ix2 += param_tail(k, kS_INDEX_SP_FID);
  }
  if (eflags & kLayerLoadOnly) return d;
  d.indexes[0] = ix1;
  d.indexes[1] = ix2;
  d.index_count = 2;
  return d;
}

int S_create_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer, const VYRWCHAR* business_table,
                                   const DB_DBTUNE_KEYWORD* k, int64_t n, int64_t p) {
  if (!inst || !business_table) return QO_INVALID_POINTER;
  const int32_t kind = db_storage_kind_of(layer.eflags);
  if (!(kind & kStorageBinaryKinds)) return QO_UNSUPPORTED_STORAGE;
  // The feature table is the owner's, the spatial-index table the connected user's.
  const bool other_owner = inst->current_user != Text(layer.owner);
  const Text feature = db_make_feature_table_name_for_layer(&layer, other_owner);
  const Text spix = u"S" + vyr::common::db_decimal(layer.layer_id);
  // Both names are spliced into DDL, which takes no bind variables for them, so they are checked
  // before the first statement runs. The spatial-index name is just S and a number.
  int rc = db_ddl_name_check(feature);
  if (rc == 0) rc = db_ddl_name_check(Text(business_table));
  if (rc != 0) return rc;
  const LayerSizeEstimate size = db_layer_size_estimate(n, p);
  // Only the storage bit and the load-only, points and annotation bits shape the texts.
  const int32_t eflags = (layer.eflags & ~kStorageBinaryKinds) | kind;
  if ((rc = S_create_feat_table(inst, feature, layer.layer_id, eflags, size, k, business_table)) != 0) return rc;
  // S_create_spix_table removes its own table when it fails after creating it, which leaves the
  // feature table to drop here. The caller gets the first failure even when this drop fails too.
  if ((rc = S_create_spix_table(inst, spix, layer.layer_id, eflags, size, k, business_table)) != 0) {
    if (storage_drop_made(inst, feature) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_spix_table failed.  S_drop_feat_table() failed.\n");
    return rc;
  }
  return 0;
}

int db_layer_add_anno_column(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (!inst) return QO_INVALID_POINTER;
  const Text t = db_make_feature_table_name_for_layer(&layer, true);
  if (int rc = db_ddl_name_check(t)) return rc;
  Text last = u"ALTER TABLE " + t + u" ADD anno_text NVARCHAR2(256) NULL";
  if (db_storage_kind_of(layer.eflags) == kStorageSdoGeometry) {
    // The CAD column may be there already; only the text column's result counts.
    db_execute_immediate(inst, (u"ALTER TABLE " + t + u" ADD QO_ANNO_CAD_DATA BLOB NULL").c_str(), 0, kExecDefault);
    // Replaces the first text, so an SDO_GEOMETRY layer gets no anno_text. A missing table is
    // still reported, since this statement meets the same ORA-942 as the ignored one.
    last = u"ALTER TABLE " + t + u" ADD QO_ANNO_TEXT NVARCHAR2(256) NULL";
  }
  const int ora = db_execute_immediate(inst, last.c_str(), 0, kExecDefault);
  if (ora == 0 || ora == 1430) return 0;  // 1430: the column is there already
  return ora == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

int S_create_sdo_layer_storage(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  const int32_t release = inst->dbms_release;
  if (release > 0 && release < kSdoViewsRelease)
    if (int rc = db_sqltype_create_sdo_geom_metadata_table(inst)) return rc;
  // The cached record stays as it is: the steps below work on a copy.
  QO_LAYER l = layer;
  OraSdoMetadata m;
  int rc = db_sqltype_select_sdo_geom_metadata(inst, l.owner, l.table_name, l.spatial_column, release, &m);
  if (rc == QO_NO_METADATA) {
    // The insert writes what the build has filled into m, so this order is fixed; the geodetic
    // step runs once the metadata is stored.
    if ((rc = db_sdo_build_dimensions(inst, &l, k, 0, &m)) != 0) return rc;
    if ((rc = db_sqltype_insert_sdo_geom_metadata(inst, &m, release)) != 0) return rc;
    return db_flag_autoreg_geodetic(inst, &l);
  }
  if (rc != 0) return rc;
  // The srid check lives above this folder: reached through the instance.
  if (m.srid > 0 && inst->sdo_validate_srid) {
    int32_t srid = 0;
    rc = inst->sdo_validate_srid(inst, &l, m.srid, &srid);
    if (rc != 0 && rc != QO_SRID_UNKNOWN) return rc;
  }
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The callers pass no size hints: the keyword's storage parameters shape the tables.
int DB_layer_create_tables(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* table, int32_t eflags) {
  // Tested before the pointers, so a caller that wants no storage gets 0 even without an instance
  // or a table.
  if (eflags & kCreateNoStorage) return 0;
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    if (layer->eflags & kStorageStGeometry) return 0;
    const bool sdo = layer->eflags & (kStorageSdoGeometry | kStorageSdoTopo);
    if (!(layer->eflags & kStorageBinaryKinds) && !sdo) return QO_UNSUPPORTED_STORAGE;
    DB_DBTUNE_KEYWORD* k = nullptr;
    // Without a configured keyword k stays null, and the tables are then made without storage
    // text.
    if (layer->layer_config[0]) {
      int64_t object_flags = 0;
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      // A missing hook and an unregistered table both leave the flags at 0 for the keyword read;
      // another lookup failure ends the call.
      if (hooks.registration_by_name_hook) {
        DB_REGINFO reg{};
        const int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg);
        if (rc == 0) object_flags = reg.object_flags;
        else if (rc != QO_TABLE_NOREGISTERED) return rc;
      }
      const int rc = vyr::common::db_dbtune_get_keyword(inst, object_flags, layer->layer_config, &k);
      // A successful read is not enough: the record must also pass the check against the
      // configured name. QO_KEYWORD_NO_ROWS is reported as QO_DBTUNE_KEYWORD_NOTFOUND, while other
      // read failures keep their own code.
      if (rc != 0 || !db_dbtune_keyword_found(k, layer->layer_config)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_layer_create_tables() Invalid Layer Configuration keyword '%U'.\n", layer->layer_config);
        return rc != 0 && rc != QO_KEYWORD_NO_ROWS ? rc : QO_DBTUNE_KEYWORD_NOTFOUND;
      }
    }
    if (layer->eflags & kStorageBinaryKinds) return S_create_layer_tables(inst, *layer, table, k, 0, 0);
    return S_create_sdo_layer_storage(inst, *layer, k);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_add_anno_column(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    return db_layer_add_anno_column(inst, *layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A layer's annotation column stays once added.
int DB_layer_delete_anno_column(DB_INSTANCE*, int32_t) { return QO_STORAGE_CHANGE_REFUSED; }

// The spatial-index table needs no alteration on Oracle.
int DB_layer_alter_spix_table(DB_INSTANCE*, const QO_LAYER*) { return 0; }

}  // extern "C"
