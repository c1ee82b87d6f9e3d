// The storage tables of a binary layer: the feature table f<n> and the spatial-index table
// s<n> with their keys and indexes, shaped by the DBTUNE parameters of the layer's
// configuration keyword, and the business table's grants copied to both. Each statement
// commits as it goes; a failure drops what this call made.
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Two bits, and the tests here use a plain &, so a layer with either one set is taken as binary.
constexpr int32_t kTabBinary = 0x1000000 | 0x2000000;
// Leaves out the keys and indexes when the tables are created, except on Azure, where the flag has
// no effect.
constexpr int32_t kTabForLoading = 0x100000;
constexpr int32_t kTabNoSideTables = 0x20000000;
constexpr int32_t kTabAnnotation = 0x200000;
constexpr int32_t kTabWideCells = 0x80;
// The value equals one bit of kTabBinary, but this one is tested against layer_mask and that one
// against eflags; swapping the two words would compile and give wrong answers.
constexpr int32_t kTabBigIds = 0x1000000;  // layer mask

// A string parameter as a statement's tail: a blank and the value, or nothing.
Text dbtune_tail(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v && v[0] ? u" " + vyr::core::wstr(v) : Text();
}

// Without a keyword each number reads as 0, so callers need no null check and get the same branch
// as a parameter set to 0.
int dbtune_int(const DB_DBTUNE_KEYWORD* k, int32_t id) { return k ? vyr::common::db_dbtune_param_get_int(k, id) : 0; }

int run_ddl(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql, true, 1); }

// Drops a table this call made, the first failure kept in the extended error.
void drop_made(DB_INSTANCE* inst, const Text& table) {
  // The drop runs through the same instance and may overwrite the extended error. Its own result
  // is ignored, and the copy put back still explains the code that the caller is about to return.
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, u"DROP TABLE " + table, false, 1);
  inst->common.xerr = kept;
}

// What the table builders share for one layer. k may be null, which means no keyword and default
// storage. id_type is left empty by callers that only need key or index text, since only the
// CREATE TABLE statements use it.
struct LayerStorageTables {
  int32_t layer_id;
  Text feature, spix;  // qualified names
  Text id_type;        // INTEGER or BIGINT
  bool skip_keys;
  const DB_DBTUNE_KEYWORD* k;
};

// Makes the table first, then its key and two indexes, then the out-of-row option. A failure after
// the CREATE drops the table again, so the caller finds either a complete feature table or none
// from this call.
int create_feature_table(DB_INSTANCE* inst, const LayerStorageTables& s, int32_t eflags) {
  const Text id = vyr::core::widen(std::to_string(s.layer_id));
  Text create = u"CREATE TABLE " + s.feature + u" (fid " + s.id_type +
                u" NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, "
                u"eminx DOUBLE PRECISION NOT NULL, eminy DOUBLE PRECISION NOT NULL, "
                u"emaxx DOUBLE PRECISION NOT NULL, emaxy DOUBLE PRECISION NOT NULL, "
                u"eminz DOUBLE PRECISION NULL, emaxz DOUBLE PRECISION NULL, "
                u"min_measure DOUBLE PRECISION NULL, max_measure DOUBLE PRECISION NULL, "
                u"area DOUBLE PRECISION NOT NULL, len DOUBLE PRECISION NOT NULL, points VARBINARY(MAX)";
  create += (eflags & kTabAnnotation) ? u", anno_text NVARCHAR(255) NULL)" : u")";
  create += dbtune_tail(s.k, kF_STORAGE);
  int rc = run_ddl(inst, create);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_feat_table(F%d) Error(%d).\n", s.layer_id,
                     inst->common.xerr.dbms_code);
    // No drop here: the CREATE failed, so a table of that name would be one that this call did not
    // make.
    return rc;
  }
  if (!s.skip_keys) {
    // On Azure the key is clustered whatever the keyword says; elsewhere a nonzero kF_CLUSTER_FID
    // is needed, so no keyword means NONCLUSTERED.
    const bool clustered = inst->azure || dbtune_int(s.k, kF_CLUSTER_FID) != 0;
    const struct {
      Text sql;
      const char* what;
    } steps[] = {
        {u"ALTER TABLE " + s.feature + u" ADD CONSTRAINT f" + id + u"_pk                       PRIMARY KEY " +
             (clustered ? u"CLUSTERED" : u"NONCLUSTERED") + u" (fid) " + dbtune_tail(s.k, kF_INDEX_FID),
         "UK1"},
        {u"CREATE INDEX f" + id + u"_area_ix2 ON " + s.feature + u" (area)" + dbtune_tail(s.k, kF_INDEX_AREA), "IX2"},
        {u"CREATE INDEX f" + id + u"_len_ix3 ON " + s.feature + u" (len)" + dbtune_tail(s.k, kF_INDEX_LEN), "IX3"},
    };
    // The key comes first on purpose: when it is clustered, adding it after the other indexes
    // would make SQL Server rebuild them.
    for (const auto& step : steps) {
      if ((rc = run_ddl(inst, step.sql)) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_feat_table(%s) Error(%d).\n", step.what,
                         inst->common.xerr.dbms_code);
        drop_made(inst, s.feature);
        return rc;
      }
    }
  }
  if (dbtune_int(s.k, kF_OUT_OF_ROW) > 0) {
    // The table name sits inside a quoted literal here, so its quotes have to be escaped; the
    // geometry table binds its name as a parameter instead.
    rc = run_ddl(inst, u"sp_tableoption N'" + db_escape_quotes(s.feature) + u"','large value types out of row','1' ");
    // Server code 15386 is let through: the table stays and the creation counts as a success.
    if (rc != 0 && inst->common.xerr.dbms_code != 15386) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Set text in row option error\n");
      drop_made(inst, s.feature);
      return rc;
    }
  }
  return 0;
}

// The key s<n>_pk of a grid index table by the keyword's clustering and storage.
Text spix_key_text(DB_INSTANCE* inst, const LayerStorageTables& s) {
  const Text id = vyr::core::widen(std::to_string(s.layer_id));
  // On Azure the key is clustered unless kS_CLUSTER_SP_FID is 1, which leaves the table's single
  // clustered index to s<n>_ix2. With kS_CLUSTER_ALL at 0, Azure and kS_CLUSTER_SP_FID 0 give
  // CLUSTERED, Azure and 1 give NONCLUSTERED, and any other server gives NONCLUSTERED. A nonzero
  // kS_CLUSTER_ALL gives CLUSTERED everywhere.
  const bool clustered_pk =
      (inst->azure && dbtune_int(s.k, kS_CLUSTER_SP_FID) != 1) || dbtune_int(s.k, kS_CLUSTER_ALL) != 0;
  return u"ALTER TABLE " + s.spix + u" ADD CONSTRAINT s" + id + u"_pk                  PRIMARY KEY " +
         (clustered_pk ? u"CLUSTERED" : u"NONCLUSTERED") + u" (gx,gy,eminx,eminy,emaxx,emaxy,sp_fid) " +
         dbtune_tail(s.k, kS_INDEX_ALL);
}

// The index s<n>_ix2 on sp_fid (and the keyword's partition column).
int spix_index_text(DB_INSTANCE* inst, const LayerStorageTables& s, Text* out) {
  const Text id = vyr::core::widen(std::to_string(s.layer_id));
  Text extra;
  if (s.k) {
    const Text lists[] = {u"sp_fid"};
    // Building this text can fail, unlike the key's text, because the partition column is looked
    // up through the instance. The result is placed directly after sp_fid inside the column list.
    if (int rc = db_dbtune_get_extra_index_column(inst, s.k, kS_PARTITION_SP_FID, s.spix, lists, 1, &extra)) return rc;
  }
  *out = Text(s.k && dbtune_int(s.k, kS_CLUSTER_SP_FID) ? u"CREATE CLUSTERED INDEX s" : u"CREATE INDEX s") + id +
         u"_ix2 on " + s.spix + u" (sp_fid" + extra + u")" + dbtune_tail(s.k, kS_INDEX_SP_FID);
  return 0;
}

int create_spix_table(DB_INSTANCE* inst, const LayerStorageTables& s, int32_t eflags) {
  int32_t level = 0;
  int rc = db_get_server_version_level(inst, &level);
  if (rc != 0) return rc;
  // Checked before the CREATE, so a refusal leaves no table of this function behind.
  if ((eflags & kTabWideCells) && level < 2) return QO_OPERATION_NOT_AVAILABLE;  // the product has no code of its own for this yet
  // One type serves gx, gy and the four envelope columns, so all of them widen together.
  const Text cell = (eflags & kTabWideCells) ? u"BIGINT" : u"INTEGER";
  const Text id = vyr::core::widen(std::to_string(s.layer_id));
  rc = run_ddl(inst, u"CREATE TABLE " + s.spix + u" (sp_fid " + s.id_type + u" NOT NULL,gx " + cell + u" NOT NULL,gy " +
                     cell + u" NOT NULL,     eminx " + cell + u" NOT NULL,eminy " + cell + u" NOT NULL,emaxx " + cell +
                     u" NOT NULL,emaxy " + cell + u" NOT NULL)" + dbtune_tail(s.k, kS_STORAGE));
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_spix_table(s%d_) Error(%d).\n", s.layer_id,
                     inst->common.xerr.dbms_code);
    return rc;
  }
  // The table stays bare for loading; DB_layer_enable_spix_indices can build s<n>_pk and s<n>_ix2
  // afterwards.
  if (s.skip_keys) return 0;
  const Text key = spix_key_text(inst, s);
  Text index;
  // The table already exists at this point, so a failure in merely composing the index text must
  // drop it too.
  if ((rc = spix_index_text(inst, s, &index)) != 0) {
    drop_made(inst, s.spix);
    return rc;
  }
  const struct {
    const Text& sql;
    const char* what;
  } steps[] = {{key, "IX1"}, {index, "IX2"}};
  for (const auto& step : steps) {
    if ((rc = run_ddl(inst, step.sql)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_spix_table(%s) Error(%d).\n", step.what,
                       inst->common.xerr.dbms_code);
      drop_made(inst, s.spix);
      return rc;
    }
  }
  return 0;
}

// Drops that find nothing to drop are not failures.
bool already_gone(int rc) { return rc == QO_TABLE_NOEXIST || rc == QO_INDEX_NOEXIST; }

// Gives the three-part name, such as [db].[owner].[roads], so that the statement does not depend
// on the current database or default schema.
Text bracketed_business_table(const QO_LAYER& layer) {
  return db_bracket_identifier(vyr::core::wstr(layer.database_name)) + u"." +
         db_bracket_identifier(vyr::core::wstr(layer.owner)) + u"." +
         db_bracket_identifier(vyr::core::wstr(layer.table_name));
}

Text geometry_table_sql(const QO_LAYER& layer) {
  return db_layer_sql_name(vyr::core::wstr(layer.database_name), vyr::core::wstr(layer.owner),
                           u"VYR_GEOMETRY" + vyr::common::db_decimal(layer.layer_id));
}

}  // namespace

// Creates the CAD side table of a native layer in three steps: the table, its out-of-row option
// when there is a keyword, and the business table's grants. A failure in the second or third step
// drops the table before returning.
int S_create_geometry_table(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg,
                            const DB_DBTUNE_KEYWORD* k) {
  if (!inst || !layer || !reg) return QO_INVALID_POINTER;
  // Inline CAD data live in the business table's attribute column.
  if (inst->admin_release > 103005 && inst->inline_cad) return 0;
  const Text table = geometry_table_sql(*layer);
  const Text id = vyr::common::db_decimal(layer->layer_id);
  // A multiversioned table adds VYR_STATE_ID to the primary key, so one GEOMETRY_ID can have a row
  // for each state. The default of 0 covers inserts that name no state. Without versioning
  // GEOMETRY_ID alone is unique.
  const bool versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
  Text create = u"CREATE TABLE " + table + u" (GEOMETRY_ID " +
                ((reg->object_flags & DB_REG_ROWID_INT64) ? u"BIGINT" : u"INTEGER") + u" NOT NULL,";
  if (versioned) create += u" VYR_STATE_ID BIGINT NOT NULL CONSTRAINT geomdef" + id + u" DEFAULT 0,";
  create += u" CAD VARBINARY(max), CONSTRAINT geom" + id + u"_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID";
  if (versioned) create += u", VYR_STATE_ID";
  create += u")" + dbtune_tail(k, kGEOMTAB_PK) + u")" + dbtune_tail(k, kGEOMTAB_STORAGE);
  auto failed = [&](int rc, const Text& sql) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_geometry_table Error(%d,%U), SQL:%U.\n",
                     inst->common.xerr.dbms_code, inst->common.xerr.message, sql.c_str());
    return rc;
  };
  if (int rc = run_ddl(inst, create)) return failed(rc, create);
  // With a keyword the option is written either way, '1' or '0', whereas the feature table only
  // ever turns it on. Without a keyword the server's setting is left alone.
  if (k) {
    // The table's name is bound, never written into the text.
    const Text option = u"sp_tableoption ?,'large value types out of row','" +
                        Text(dbtune_int(k, kGEOMTAB_OUT_OF_ROW) ? u"1" : u"0") + u"'";
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 400}};
    int rc = db_cursor_prepare(st, inst, option, one);
    if (rc == 0) rc = db_cursor_set_text(st, 1, table);
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // This statement goes through a prepared cursor and not through run_ddl, so it is committed
    // here.
    if (rc == 0) rc = db_trans_commit_or_restart(inst);
    if (rc) {
      failed(rc, option);
      drop_made(inst, table);
      return rc;
    }
  }
  if (int rc = db_table_copy_grants(inst, reg->owner, reg->table_name, {table}, true, 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_create_geometry_table, Error (%d), unable to duplicate %U's grants on geometry table\n", rc,
                     reg->table_name);
    drop_made(inst, table);
    return rc;
  }
  return 0;
}

// The side table is never registered: dropped by its name alone.
int S_drop_geometry_table(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  return run_ddl(inst, u"DROP TABLE " + geometry_table_sql(*layer));
}

// Adds only s<n>_pk, to a grid index table that must already exist without it. The caller's
// keyword wins, then the one in the layer's configuration; with neither, the key gets default
// clustering and storage.
int S_create_spix_primary_constraint(DB_INSTANCE* inst, int32_t layer_id, const DB_DBTUNE_KEYWORD* keyword) {
  QO_LAYER* layer = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &layer)) return rc;
  const DB_DBTUNE_KEYWORD* k = keyword;
  if (!k && layer->layer_config[0]) {
    DB_DBTUNE_KEYWORD* read = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &read)) return rc;
    k = read;
  }
  const LayerStorageTables s{layer_id, db_make_feature_table_name(inst, nullptr, layer_id),
                             db_make_spix_table_name(inst, nullptr, layer_id), Text(), false, k};
  return run_ddl(inst, spix_key_text(inst, s));
}

namespace {

// The cached layer whose tables are made and its configuration keyword's parameters
// (none without a keyword); a keyword DBTUNE does not hold is -87.
int creating_layer(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, layer)) return rc;
  if (!(*layer)->layer_config[0]) return 0;
  const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, (*layer)->layer_config, k);
  // Any failed lookup is returned as this one code, whatever the lookup itself reported;
  // S_create_spix_primary_constraint passes the lookup's own code on instead.
  if (rc != 0 || !*k) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_create_tables() Invalid Layer Configuration keyword '%U'.\n",
                     (*layer)->layer_config);
    return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The layer's rows are written before its tables (the server's layer create), so its
// configuration keyword and 64-bit-id mask come from the cached layer.
int DB_layer_create_tables(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* table, int32_t eflags) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (eflags & kLayerNativeStorage) {
      // Native columns keep their shapes in the business table; a registered table's row
      // id becomes its clustered primary key, which the DBMS's spatial index needs.
      if (eflags & kTabNoSideTables) return 0;
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      DB_REGINFO reg = {};
      // With no hook installed the table counts as unregistered, and an unregistered table ends
      // here with success and nothing created.
      int rc = hooks.registration_by_name_hook ? hooks.registration_by_name_hook(hooks.server_context, table, &reg)
                                               : QO_TABLE_NOREGISTERED;
      if (rc == QO_TABLE_NOREGISTERED) return 0;
      if (rc != 0) return rc;
      QO_LAYER* layer = nullptr;
      DB_DBTUNE_KEYWORD* k = nullptr;
      if ((rc = creating_layer(inst, layer_id, &layer, &k)) != 0) return rc;
      // A table without a row id column is given one first, because the primary key made next is
      // built on it.
      if (!reg.rowid_column[0] && (rc = db_layer_add_objectid_column(inst, &reg)) != 0) return rc;
      if ((rc = db_layer_create_rowid_pk(inst, &reg, k)) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_layer_create_tables, Error (%d), unable to create clustered primary key.\n", rc);
        return rc;
      }
      if (!(layer->eflags & kLayerCad)) return 0;
      if ((rc = S_create_geometry_table(inst, layer, &reg, k)) != 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_layer_create_tables, Error (%d), unable to create geometry table\n", rc);
      return rc;
    }
    if (!(eflags & kTabBinary)) return QO_UNSUPPORTED_STORAGE;
    QO_LAYER* layer = nullptr;
    DB_DBTUNE_KEYWORD* k = nullptr;
    int rc = creating_layer(inst, layer_id, &layer, &k);
    if (rc != 0) return rc;
    // The id type is settled once here, so fid and sp_fid have the same width. The loading flag is
    // masked by the server kind: 0x100000 in eflags skips the keys off Azure but leaves them in on
    // Azure.
    LayerStorageTables s{layer_id,
              db_make_feature_table_name(inst, nullptr, layer_id),
              db_make_spix_table_name(inst, nullptr, layer_id),
              (layer->layer_mask & kTabBigIds) ? u"BIGINT" : u"INTEGER",
              !inst->azure && (eflags & kTabForLoading) != 0,
              k};
    if ((rc = create_feature_table(inst, s, eflags)) != 0) return rc;
    // create_spix_table removes its own table when it fails after making it, so only the feature
    // table is left to drop here.
    if ((rc = create_spix_table(inst, s, eflags)) != 0) {
      drop_made(inst, s.feature);
      return rc;
    }
    const std::vector<Text> targets = {s.feature, s.spix};
    // Grants come last because both target tables have to exist; if copying fails, both are
    // dropped so that no table is left with partial rights.
    if ((rc = db_table_copy_grants(inst, inst->current_user, table, targets, true, 0)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_layer_create_tables, Error (%d), unable to duplicate %U's grants\n", rc, table);
      drop_made(inst, s.spix);
      drop_made(inst, s.feature);
      return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Building the statement texts can throw, and an exception must not travel through the C
    // interface, so running out of memory becomes a return code.
    return QO_OUT_OF_MEMORY;
  }
}

// Every drop is tried; the first failure other than a missing table or key is returned.
int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* layer = nullptr;
    int rc = db_layer_cached(inst, layer_id, &layer);
    if (rc != 0) return rc;
    // All texts are composed from the cached layer before the first one runs. A layer that is not
    // binary adds none and only leaves the cache.
    std::vector<Text> drops;
    if (layer->eflags & kTabBinary) {
      // The business table's constraint goes first, since SQL Server refuses to drop a table that
      // a foreign key still refers to.
      drops.push_back(u"ALTER TABLE " + bracketed_business_table(*layer) + u" DROP CONSTRAINT a" +
                      vyr::core::widen(std::to_string(layer_id)) + u"_fk1");
      drops.push_back(u"DROP TABLE " + db_make_feature_table_name(inst, nullptr, layer_id));
      drops.push_back(u"DROP TABLE " + db_make_spix_table_name(inst, nullptr, layer_id));
    }
    int first = 0;
    DB_XERR kept{};
    for (const Text& sql : drops) {
      rc = run_ddl(inst, sql);
      // Missing objects are skipped and later failures do not replace the first. If the constraint
      // is gone, the feature table fails with one code and the grid table with another, the
      // feature table's code is returned.
      if (rc != 0 && !already_gone(rc) && first == 0) {
        first = rc;
        kept = inst->common.xerr;
      }
    }
    // The layer leaves the cache even when a drop failed. This call may change the extended error,
    // so the copy saved with the first failure is put back afterwards.
    rc = db_layer_cache_remove(inst, layer_id);
    if (first != 0) {
      inst->common.xerr = kept;
      return first;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  if (!inst || !max_fid) return QO_INVALID_POINTER;
  *max_fid = 0;
  try {
    QO_LAYER* layer = nullptr;
    int rc = db_layer_cached(inst, layer_id, &layer);
    if (rc != 0) return rc;
    // Native layers have no feature table to ask, so the answer is success with a maximum of 0.
    if (layer->eflags & kLayerNativeStorage) return 0;
    if (!(layer->eflags & kTabBinary)) return QO_UNSUPPORTED_STORAGE;
    const Text sql = u"SELECT MAX(fid) FROM " + db_make_feature_table_name(inst, nullptr, layer_id);
    // The fetch has to match the column's width, which creation chose from the same mask bit:
    // BIGINT is read as 64 bits, INTEGER through a 32-bit variable that is then widened.
    if (layer->layer_mask & kTabBigIds) {
      rc = db_fetch_int64(inst, sql, max_fid);
    } else {
      int32_t v = 0;
      rc = db_fetch_int(inst, sql, &v);
      *max_fid = v;
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// NVARCHAR as the feature table's creation has it, so annotation text keeps its Unicode.
int DB_layer_add_anno_column(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Runs before the ALTER, so a layer that fails the check is left unchanged.
    if (int rc = db_layer_check_database(inst, layer_id)) return rc;
    const int rc = db_execute_immediate(
        inst, u"ALTER TABLE " + db_make_feature_table_name(inst, nullptr, layer_id) + u" ADD anno_text NVARCHAR(255) NULL",
        true, 0);
    // This one server code is reported as success. The extended error still holds it then, so
    // callers must go by the return value.
    return rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == 3380 ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// After a load or a rebuild: the key and index of a binary layer's grid index table are
// made again (a clustered key or index that the keyword does not ask for goes first).
int DB_layer_enable_spix_indices(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    // Finds out which index is clustered now, removes or keeps it according to the keyword, then
    // builds the key and after it s<n>_ix2. Native layers branch off early to their spatial index.
    QO_LAYER* layer = nullptr;
    int rc = db_layer_cached(inst, layer_id, &layer);
    if (rc != 0) return rc;
    if (layer->eflags & kLayerNativeStorage) {
      // Works on a copy because the hook and the calls after it run in between, and the cached
      // entry is not guaranteed to stay unchanged through them.
      const QO_LAYER copy = *layer;
      DB_REGINFO reg{};
      const DB_INSTANCE_HOOKS& h = inst->common.hooks;
      const Text name = db_make_layer_user_table_name(copy);
      rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, name.c_str(), &reg)
                                       : QO_TABLE_NOREGISTERED;
      // An unregistered table is no error here; the spatial index is then made with a null
      // registration.
      if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
      return db_layer_create_native_spatial_index(inst, &copy, rc == 0 ? &reg : nullptr, false);
    }
    if (!(layer->eflags & kTabBinary)) return QO_UNSUPPORTED_STORAGE;
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (layer->layer_config[0] && (rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &k)) != 0)
      return rc;
    const LayerStorageTables s{layer_id, db_make_feature_table_name(inst, nullptr, layer_id),
                               db_make_spix_table_name(inst, nullptr, layer_id), Text(), false, k};
    const Text id = vyr::core::widen(std::to_string(layer_id));
    const Text key_name = u"s" + id + u"_pk", index_name = u"s" + id + u"_ix2";
    // A clustered key or s<n>_ix2 whose storage the keyword asks for stays.
    Text clustered;
    // A table has at most one clustered index, so this one name decides everything below: it is
    // the key, s<n>_ix2, or neither.
    if ((rc = db_get_clustered_index_name(inst, s.spix, &clustered)) != 0) return rc;
    const bool same_key = db_compare_names(inst, clustered.c_str(), key_name.c_str()) == 0;
    bool index_clustered = db_compare_names(inst, clustered.c_str(), index_name.c_str()) == 0;
    const Text drop_index = u"DROP INDEX " + index_name + u" ON " + s.spix;
    const bool cluster_all = dbtune_int(k, kS_CLUSTER_ALL) == 1;
    auto failed = [&](const Text& sql, const char* what, int code) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_layer_enable_spix_indices ExImmed Error creating %U_%s(%d)\nSQL stmt <%U>\n", s.spix.c_str(),
                       what, code, sql.c_str());
      db_xerr_append_name(inst, s.spix + u"_" + vyr::core::widen(what));
      // The rollback may overwrite the extended error, so it is saved around it. The caller gets
      // QO_DB_IO_ERROR whatever the statement returned; the real code goes to the log.
      const DB_XERR kept = inst->common.xerr;
      db_trans_rollback_work(inst);
      inst->common.xerr = kept;
      return QO_DB_IO_ERROR;
    };
    bool keep_key = false;
    if (!same_key) {
      // The keyword wants the clustered place for the key while s<n>_ix2 holds it, so that index
      // must go first. For layer 12 with kS_CLUSTER_ALL at 1, s12_ix2 is dropped, s12_pk is built
      // clustered and s12_ix2 is made again at the end. Clearing the flag prevents a second drop.
      if (k && cluster_all && index_clustered) {
        if ((rc = run_ddl(inst, drop_index)) != 0) return rc;
        index_clustered = false;
      }
    } else {
      if (k && cluster_all &&
          (rc = db_index_storage_matches(inst, s.spix, key_name, db_keyword_text(k, kS_INDEX_ALL), &keep_key)) != 0)
        return rc;
      // Only a clustered key with matching storage is kept. Otherwise it is dropped, because
      // s<n>_pk can be added again only once its name is free.
      if (!keep_key && (rc = run_ddl(inst, u"ALTER TABLE " + s.spix + u" DROP CONSTRAINT " + key_name)) != 0) return rc;
    }
    if (!keep_key) {
      const Text key = spix_key_text(inst, s);
      if (const int code = run_ddl(inst, key)) return failed(key, "IX1", code);
    }
    if (index_clustered) {
      bool keep = false;
      if (k && dbtune_int(k, kS_CLUSTER_SP_FID) == 1 &&
          (rc = db_index_storage_matches(inst, s.spix, index_name, db_keyword_text(k, kS_INDEX_SP_FID), &keep)) != 0)
        return rc;
      // The clustered s<n>_ix2 already has the storage asked for, and the key was settled above,
      // so nothing is left to build.
      if (keep) return 0;
      // The result is not checked: if the index is still there, the CREATE below fails on the
      // duplicate name and that failure is reported.
      run_ddl(inst, drop_index);
    }
    Text index;
    if ((rc = spix_index_text(inst, s, &index)) != 0) return rc;
    if (const int code = run_ddl(inst, index)) return failed(index, "IX2", code);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
