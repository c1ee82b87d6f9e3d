// A layer's load-only and normal I/O modes: for a bulk load the indexes, SRID check
// constraints and user triggers of its tables go; back in normal mode the references from
// the business table to the feature table are checked, the spatial index is rebuilt and
// every index is made again with the storage the layer's DBTUNE keyword asks for.
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "layers/mss_grid_stream.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Native error code that some drops on Azure let pass: disable_adds turns a failed drop with this
// code into success, and enable_attr goes on to create its index in spite of it.
constexpr int32_t kAzureIndexNative = 40054;

// Reads an integer parameter, with 0 standing for a missing keyword. Callers for which "no
// keyword" means something other than 0 have to test k themselves, as enable_attr does.
int kint(const DB_DBTUNE_KEYWORD* k, int32_t id) { return k ? vyr::common::db_dbtune_param_get_int(k, id) : 0; }
// A storage clause after one blank, or nothing.
Text tail(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const Text v = k ? db_keyword_text(k, id) : Text();
  return v.empty() ? Text() : u" " + v;
}

// Compares through db_compare_names with the instance at hand rather than with ==, so that index
// names read back from the catalog are matched by the same rule as other names of this connection.
bool same(DB_INSTANCE* inst, const Text& a, const Text& b) { return db_compare_names(inst, a.c_str(), b.c_str()) == 0; }

int drop_index(DB_INSTANCE* inst, const Text& table, const Text& index) {
  return DB_table_drop_index(inst, table.c_str(), index.c_str());
}
// An index that is already gone counts as dropped, so the disable routines can run twice, or on a
// half-prepared layer, without reporting an error.
int drop_index_quietly(DB_INSTANCE* inst, const Text& table, const Text& index) {
  const int rc = drop_index(inst, table, index);
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

int ddl(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql, true, 1); }

// Rolls back after a failed step and hands the step's own code back. The extended error is saved
// first and restored afterwards, because the rollback works on the same instance and could
// overwrite the message that explains the failure.
int failed_rolled_back(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  db_trans_rollback_work(inst);
  inst->common.xerr = kept;
  return rc;
}

// Native code of the last error on the connection. Read it straight after the failing call, before
// another statement can replace it.
int native_of(DB_INSTANCE* inst) { return inst->common.xerr.dbms_code; }

// The keyword record of the layer (null without a keyword); -87 for a keyword without
// parameters of its own.
int layer_keyword(DB_INSTANCE* inst, const QO_LAYER& l, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  // A layer without a keyword is no error: the caller gets 0 and a null record, and the helpers
  // above read that as 0 or as an empty clause.
  if (!l.layer_config[0]) return 0;
  int64_t flags = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The registration's flags go into the keyword lookup. Without a hook, or when the table is not
  // found, flags stays 0 and the keyword is loaded all the same.
  if (h.registration_by_name_hook) {
    DB_REGINFO reg{};
    const Text name = db_make_layer_user_table_name(l);
    if (h.registration_by_name_hook(h.server_context, name.c_str(), &reg) == 0) flags = reg.object_flags;
  }
  return db_load_keyword(inst, l.layer_config, true, k, flags);
}

// These names are derived from ids and not stored, so the code that creates an index and the code
// that drops it must build the name here. Layer 12 gives f12_pk, s12_pk, s12_ix2 and a12_ix1.
Text fid_key(const QO_LAYER& l) { return u"f" + vyr::common::db_decimal(l.layer_id) + u"_pk"; }
Text spix_key(const QO_LAYER& l) { return u"s" + vyr::common::db_decimal(l.layer_id) + u"_pk"; }
Text spix_index(const QO_LAYER& l) { return u"s" + vyr::common::db_decimal(l.layer_id) + u"_ix2"; }
Text shape_index(const QO_LAYER& l) { return u"a" + vyr::common::db_decimal(l.layer_id) + u"_ix1"; }
// The business table's index name cut to 28 characters plus a two-character suffix, so at most 30
// in all: layer 12 gives a12_ix1_a.
Text adds_shape_index(const QO_LAYER& l) { return shape_index(l).substr(0, 28) + u"_a"; }
// Built from the registration id, not the layer id, since a registered table need not have a
// layer: registration 7 gives R7_VYR_ROWID_UK.
Text rowid_index(int64_t registration_id) { return u"R" + vyr::common::db_decimal(registration_id) + u"_VYR_ROWID_UK"; }

// A constraint that does not exist is reported with the same code as a missing index, and it too
// counts as dropped.
int drop_constraint(DB_INSTANCE* inst, const Text& table, const Text& name) {
  const int rc = ddl(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT " + name);
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

// f<n>_pk as the keyword clusters it (a layer without keyword: non-clustered).
int add_fid_key(DB_INSTANCE* inst, const QO_LAYER& l, const DB_DBTUNE_KEYWORD* k) {
  const bool clustered = k && kint(k, kF_CLUSTER_FID) != 0;
  const Text sql = u"ALTER TABLE " + db_layer_storage_sql(l, u'f') + u" ADD CONSTRAINT " + fid_key(l) +
                   u"                         PRIMARY KEY " + (clustered ? u"CLUSTERED" : u"NONCLUSTERED") +
                   u" (fid) " + tail(k, kF_INDEX_FID);
  const int rc = ddl(inst, sql);
  if (rc != 0) db_xerr_append_name(inst, db_layer_storage_sql(l, u'f') + u"_uk1");
  return rc;
}

// Without a hook the answer is the same as for an unregistered table, so callers have one failure
// path to handle.
int registration_by_id(DB_INSTANCE* inst, int64_t id, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_id_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_id_hook(h.server_context, id, reg);
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Drops the key and the area and length indexes of the feature table. The key stays when it is the
// table's clustered index, so callers must not assume that fid is without a key afterwards. The
// first failure skips the remaining drops and rolls back.
int DB_layer_disable_feat_indices(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* p = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &p)) return rc;
  // A local copy, so that nothing below depends on the cache entry staying as it is while further
  // calls run on the connection.
  const QO_LAYER l = *p;
  if (db_layer_is_native(l)) return 0;
  const Text feature = db_layer_storage_sql(l, u'f');
  Text clustered;
  // The tables are named with their owner: the connection's schema may be another's.
  int rc = db_get_clustered_index_name(inst, feature, &clustered);
  // In SQL Server a clustered index is the table itself, and dropping it rewrites all rows as a
  // heap. That would cost more than the load could gain, so a clustered key is left in place.
  if (rc == 0 && !same(inst, clustered, fid_key(l))) rc = drop_constraint(inst, feature, fid_key(l));
  const Text id = vyr::common::db_decimal(layer_id);
  if (rc == 0) rc = drop_index_quietly(inst, feature, u"f" + id + u"_area_ix2");
  if (rc == 0) rc = drop_index_quietly(inst, feature, u"f" + id + u"_len_ix3");
  return rc == 0 ? 0 : failed_rolled_back(inst, rc);
}

// A native layer has its spatial index on the business table, and on the adds table as well if it
// is multiversioned; other layers keep theirs as ordinary indexes on the s table. The two cases
// share nothing but the layer lookup.
int DB_layer_disable_spix_indices(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* p = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &p)) return rc;
  const QO_LAYER l = *p;
  const Text id = vyr::common::db_decimal(layer_id);
  if (db_layer_is_native(l)) {
    int rc = drop_index_quietly(inst, db_layer_business_sql(l), u"S" + id + u"_idx");
    if (rc != 0) return rc;
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    const Text name = db_make_layer_user_table_name(l);
    // The adds table's name needs the registration id. If the registration can't be read, or is
    // not multiversioned, the result of the first drop stands.
    if (h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, name.c_str(), &reg) == 0 &&
        (reg.object_flags & DB_REG_MULTIVERSION))
      rc = drop_index_quietly(inst, db_layer_adds_sql(l, reg.registration_id), u"SA" + id + u"_idx");
    return rc;
  }
  const Text spix = db_layer_storage_sql(l, u's');
  Text clustered;
  int rc = db_get_clustered_index_name(inst, spix, &clustered);
  // At most one of the two indexes can be the clustered one. With s12_pk clustered, just s12_ix2
  // goes; with neither clustered, both go.
  if (rc == 0 && !same(inst, clustered, spix_key(l))) rc = drop_constraint(inst, spix, spix_key(l));
  if (rc == 0 && !same(inst, clustered, spix_index(l))) rc = drop_index_quietly(inst, spix, spix_index(l));
  return rc == 0 ? 0 : failed_rolled_back(inst, rc);
}

// Makes the three feature indexes again with the keyword's storage. It expects
// DB_layer_disable_feat_indices to have run: a non-clustered key that is still there is not looked
// for, and adding a second primary key would fail.
int DB_layer_enable_feat_indices(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* p = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &p)) return rc;
  const QO_LAYER l = *p;
  if (db_layer_is_native(l)) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = layer_keyword(inst, l, &k)) return rc;
  const Text feature = db_layer_storage_sql(l, u'f'), id = vyr::common::db_decimal(layer_id);
  Text clustered;
  int rc = db_get_clustered_index_name(inst, feature, &clustered);
  bool keep = false;
  if (rc == 0 && same(inst, clustered, fid_key(l))) {
    // An existing clustered key survives if the keyword asks for clustering with the value 1 and
    // its storage already matches the clause. In other cases it is dropped and built again, which
    // rewrites the table.
    if (k && kint(k, kF_CLUSTER_FID) == 1) rc = db_index_storage_matches(inst, feature, clustered, db_keyword_text(k, kF_INDEX_FID), &keep);
    if (rc == 0 && !keep) rc = drop_constraint(inst, feature, fid_key(l));
  }
  if (rc == 0 && !keep) rc = add_fid_key(inst, l, k);
  // The assignment inside the condition keeps the chain going: rc carries the result on, so a
  // failure here skips the length index and ends in the rollback below.
  if (rc == 0 && (rc = ddl(inst, u"CREATE INDEX f" + id + u"_area_ix2 ON " + feature + u" (area)" + tail(k, kF_INDEX_AREA))) != 0)
    db_xerr_append_name(inst, feature + u"_area_ix2");
  if (rc == 0 && (rc = ddl(inst, u"CREATE INDEX f" + id + u"_len_ix3 ON " + feature + u" (len)" + tail(k, kF_INDEX_LEN))) != 0)
    db_xerr_append_name(inst, feature + u"_len_ix3");
  return rc == 0 ? 0 : failed_rolled_back(inst, rc);
}

}  // extern "C"

namespace vyr::sqlserver {

int db_layer_drop_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  const Text table = db_layer_sql_name(vyr::core::wstr(reg->database_name), vyr::core::wstr(reg->owner),
                                       vyr::core::wstr(reg->table_name));
  Text clustered;
  if (int rc = db_get_clustered_index_name(inst, table, &clustered)) return rc;
  const Text index = rowid_index(reg->registration_id);
  // A clustered row-id index stays, for the same reason as a clustered feature key, and the caller
  // sees success.
  if (same(inst, clustered, index)) return 0;
  const int rc = drop_index_quietly(inst, table, index);
  if (rc == 0) db_trans_commit_or_restart(inst);
  return rc;
}

// Works in three stages: look for a unique index that already serves, decide from the keyword
// whether the new one is to be clustered, then clear whatever stands in the way and create it. It
// may return QO_INDEX_EXISTS when its own index is present and was not cleared, which normal_io
// accepts.
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  const Text table = db_layer_sql_name(vyr::core::wstr(reg->database_name), vyr::core::wstr(reg->owner),
                                       vyr::core::wstr(reg->table_name));
  const Text index = rowid_index(reg->registration_id);
  // A unique index on the row-id column under another name serves already.
  bool has_ours = false;
  {
    int32_t count = 0;
    DB_INDEX_DESC* list = nullptr;
    int rc = db_table_get_index_list(inst, table.c_str(), &count, &list, nullptr);
    // These two codes mean that the table has no indexes to list, which leaves count at 0 and the
    // loop without work.
    if (rc != 0 && rc != QO_NO_MORE_ROWS && rc != QO_INDEX_NOEXIST) return rc;
    bool other = false;
    for (int32_t i = 0; i < count; ++i) {
      const DB_INDEX_DESC& d = list[i];
      // Only the leading column is compared, because an index made below can carry partition
      // columns after the row id and must still be recognised.
      if (d.unique != 1 || d.column_count < 1 || db_compare_names(inst, d.column_names[0], reg->rowid_column) != 0)
        continue;
      if (same(inst, vyr::core::wstr(d.index_name), index))
        has_ours = true;
      else
        other = true;
    }
    db_free_index_descriptions(count, list);
    // A foreign index alone is enough. If ours exists beside it, the work goes on, so that ours
    // can still be brought in line with the keyword.
    if (other && !has_ours) return 0;
  }
  DB_DBTUNE_KEYWORD* k = nullptr;
  QO_LAYER* layer = nullptr;
  const Text qualified = db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name));
  // A registered table without a layer is normal here. The failure is dropped and a null layer
  // merely switches off the shape-related choices below.
  if (DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, reg->owner, &layer) != 0) layer = nullptr;
  if (reg->config_keyword[0]) {
    if (int rc = db_load_keyword(inst, reg->config_keyword, true, &k, reg->object_flags)) return rc;
  }
  int clustered_choice = 0;
  Text partition;
  if (k) {
    clustered_choice = kint(k, kB_CLUSTER_ROWID);
    // enable_attr makes no shape index for a native layer, so a keyword that wants clustering by
    // shape is met by clustering the row-id index instead.
    if (layer && db_layer_is_native(*layer) && kint(k, kB_CLUSTER_SHAPE) == 1) clustered_choice = 1;
    const Text lists[] = {vyr::core::wstr(reg->rowid_column)};
    if (int rc = db_dbtune_get_extra_index_column(inst, k, kB_PARTITION_ROWID, table, lists, 1, &partition)) return rc;
  }
  Text clustered;
  if (int rc = db_get_clustered_index_name(inst, table, &clustered)) return rc;
  if (!same(inst, clustered, index)) {
    // A table can have one clustered index. If the row id is to be clustered and the layer's shape
    // index holds that place, the shape index has to go first, or the clustered create would be
    // refused.
    if (clustered_choice == 1 && layer && !clustered.empty() && same(inst, clustered, shape_index(*layer))) {
      if (int rc = drop_index(inst, table, clustered)) return rc;
    } else if (clustered.empty() && has_ours) {
      // Ours exists but is not clustered, and nothing else is either, so it is dropped to be made
      // afresh. If some other index is clustered, ours is left and the create below reports that
      // it exists.
      if (int rc = drop_index_quietly(inst, table, index)) return rc;
    }
  } else {
    // Ours is the clustered index already. It is kept when the keyword still wants that and its
    // storage matches; otherwise it is dropped and created again.
    if (clustered_choice == 1) {
      bool keep = false;
      if (int rc = db_index_storage_matches(inst, table, index, db_keyword_text(k, kB_INDEX_ROWID), &keep)) return rc;
      if (keep) return 0;
    }
    drop_index(inst, table, index);
  }
  const Text columns = u" (" + db_bracket_identifier(vyr::core::wstr(reg->rowid_column)) + partition + u") ";
  const Text clause = k ? db_keyword_text(k, kB_INDEX_ROWID) : Text();
  const Text plain = u"CREATE UNIQUE INDEX " + index + u" on " + table + columns + clause;
  int rc = ddl(inst, (clustered_choice == 1 ? u"CREATE UNIQUE CLUSTERED INDEX " + index + u" on " + table + columns + clause
                                            : plain));
  // The clustered form can be refused, for instance because another index holds that place. The
  // plain unique index still guarantees unique row ids, so it is tried next.
  if (rc == QO_UNSUPPORTED && clustered_choice == 1) rc = ddl(inst, plain);
  // The registered row-id column is not in the table, so there is nothing to index and no reason
  // to fail the mode change.
  if (rc == QO_COLUMN_NOEXIST) return 0;
  if (rc != 0) db_xerr_append_name(inst, index);
  return rc;
}

// Lets the DBMS find features that the business table refers to but the feature table lacks: it
// adds a foreign key, which fails on the first orphan, and drops it again. Must run while a
// non-clustered fid key is absent, because a temporary one is added here unless the key is
// clustered.
int db_layer_check_feature_references(DB_INSTANCE* inst, const QO_LAYER* l) {
  if (db_layer_is_native(*l)) return 0;
  const Text feature = db_layer_storage_sql(*l, u'f');
  Text clustered;
  if (int rc = db_get_clustered_index_name(inst, feature, &clustered)) return rc;
  // A foreign key needs a primary key or unique index on fid to point at. After the feature
  // indexes were disabled, one is left only if it was clustered.
  const bool had_key = same(inst, clustered, fid_key(*l));
  if (!had_key)
    if (int rc = ddl(inst, u"ALTER TABLE " + feature + u" ADD CONSTRAINT " + fid_key(*l) + u" PRIMARY KEY NONCLUSTERED (fid)"))
      return rc;
  const Text business = db_layer_business_sql(*l), fk = u"a" + vyr::common::db_decimal(l->layer_id) + u"_fk1";
  // The DBMS checks every reference while the key is made.
  if (int rc = ddl(inst, u"ALTER TABLE " + business + u" ADD CONSTRAINT " + fk + u" FOREIGN KEY (" +
                             db_bracket_identifier(vyr::core::wstr(l->spatial_column)) + u") REFERENCES " + feature +
                             u" (fid)"))
    return rc;
  // The foreign key was just a test. Left in place, it would stop later drops of the fid key it
  // refers to.
  if (int rc = ddl(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT " + fk)) return rc;
  // The temporary key goes too, or DB_layer_enable_feat_indices would collide with it when adding
  // the key with the keyword's storage.
  if (!had_key) return ddl(inst, u"ALTER TABLE " + feature + u" DROP CONSTRAINT " + fid_key(*l));
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

// A native layer has no shape index of this kind, so its SRID check constraint is what goes. For
// other layers the shape index is dropped unless the table is clustered by it.
int disable_attr(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* p = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &p)) return rc;
  const QO_LAYER l = *p;
  if (db_layer_is_native(l)) return db_layer_drop_srid_constraint(inst, &l, nullptr);
  const Text table = db_layer_business_sql(l);
  Text clustered;
  if (int rc = db_get_clustered_index_name(inst, table, &clustered)) return rc;
  if (same(inst, clustered, shape_index(l))) return 0;
  return drop_index_quietly(inst, table, shape_index(l));
}

// Unlike disable_attr, this makes no exception for a clustered index: the adds table's shape index
// is dropped either way.
int disable_adds(DB_INSTANCE* inst, int32_t layer_id, int64_t registration_id) {
  QO_LAYER* p = nullptr;
  if (int rc = db_layer_cached(inst, layer_id, &p)) return rc;
  const QO_LAYER l = *p;
  if (db_layer_is_native(l)) return db_layer_drop_srid_constraint(inst, &l, &registration_id);
  const int rc = drop_index_quietly(inst, db_layer_adds_sql(l, registration_id), adds_shape_index(l));
  return rc != 0 && inst->azure && native_of(inst) == kAzureIndexNative ? 0 : rc;
}

// Counterpart of disable_attr: the SRID constraint for a native layer, the shape index for others.
// Here a missing keyword means clustered, while add_fid_key takes it to mean non-clustered.
int enable_attr(DB_INSTANCE* inst, const QO_LAYER& l) {
  if (db_layer_is_native(l)) return db_layer_add_srid_constraint(inst, &l, nullptr, true, nullptr);
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = layer_keyword(inst, l, &k)) return rc;
  const Text table = db_layer_business_sql(l), index = shape_index(l);
  const Text column = db_bracket_identifier(vyr::core::wstr(l.spatial_column));
  Text partition;
  if (k) {
    const Text lists[] = {vyr::core::wstr(l.spatial_column)};
    if (int rc = db_dbtune_get_extra_index_column(inst, k, kB_PARTITION_SHAPE, table, lists, 1, &partition)) return rc;
  }
  Text clustered;
  if (int rc = db_get_clustered_index_name(inst, table, &clustered)) return rc;
  if (!same(inst, clustered, index)) {
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    const Text name = db_make_layer_user_table_name(l);
    // The keyword wants the table clustered by shape, but the row-id index holds that place, so it
    // is dropped. normal_io creates the row-id index after this step and so brings it back.
    if (k && kint(k, kB_CLUSTER_SHAPE) == 1 && !clustered.empty() && h.registration_by_name_hook &&
        h.registration_by_name_hook(h.server_context, name.c_str(), &reg) == 0 &&
        same(inst, clustered, rowid_index(reg.registration_id))) {
      const int rc = drop_index(inst, table, clustered);
      // On Azure a refusal with this code is accepted. The row-id index then stays clustered, and
      // the create below can fall back to a plain shape index.
      if (rc != 0 && !(inst->azure && native_of(inst) == kAzureIndexNative)) return rc;
    }
  } else {
    // The table is clustered by the shape index already. With the value 1 and matching storage
    // nothing needs doing; otherwise the index is dropped so that its name is free for the create.
    if (k && kint(k, kB_CLUSTER_SHAPE) == 1) {
      bool keep = false;
      if (int rc = db_index_storage_matches(inst, table, index, db_keyword_text(k, kB_INDEX_SHAPE), &keep)) return rc;
      if (keep) return 0;
    }
    drop_index(inst, table, index);
  }
  // No keyword or any value but 0 gives a clustered index, and 0 gives a plain one.
  const bool clustered_wanted = !k || kint(k, kB_CLUSTER_SHAPE) != 0;
  const Text body = index + u" on " + table + u" (" + column + partition + u") " + tail(k, kB_INDEX_SHAPE);
  int rc = ddl(inst, (clustered_wanted ? u"CREATE CLUSTERED INDEX " : u"CREATE INDEX ") + body);
  // The table has a clustered index of its own already.
  if (rc == QO_UNSUPPORTED && clustered_wanted) rc = ddl(inst, u"CREATE INDEX " + body);
  if (rc != 0) db_xerr_append_name(inst, index);
  return rc;
}

// Makes the adds table's shape index, or for a native layer its SRID constraint. Without a keyword
// the index is clustered with no storage clause. With one, the registration must be found, since
// its flags go into the keyword lookup. A refused clustered create is returned as an error, with
// no plain second try.
int enable_adds(DB_INSTANCE* inst, const QO_LAYER& l, int64_t registration_id) {
  if (db_layer_is_native(l)) return db_layer_add_srid_constraint(inst, &l, &registration_id, true, nullptr);
  const Text adds = db_layer_adds_sql(l, registration_id), index = adds_shape_index(l);
  const Text column = db_bracket_identifier(vyr::core::wstr(l.spatial_column));
  Text sql;
  if (!l.layer_config[0]) {
    sql = u"CREATE CLUSTERED INDEX " + index + u" ON " + adds + u" (" + column + u")";
  } else {
    DB_REGINFO reg{};
    if (int rc = registration_by_id(inst, registration_id, &reg)) return rc;
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_load_keyword(inst, l.layer_config, true, &k, reg.object_flags)) return rc;
    Text partition;
    const Text lists[] = {vyr::core::wstr(l.spatial_column)};
    if (int rc = db_dbtune_get_extra_index_column(inst, k, kA_PARTITION_SHAPE, adds, lists, 1, &partition)) return rc;
    sql = Text(kint(k, kA_CLUSTER_SHAPE) > 0 ? u"CREATE CLUSTERED INDEX " : u"CREATE INDEX ") + index + u" ON " + adds +
          u" (" + column + partition + u")" + db_keyword_text(k, kA_INDEX_SHAPE);
  }
  const int rc = ddl(inst, sql);
  if (rc != 0) db_xerr_append_name(inst, index);
  return rc;
}

// Refuses to work when the connection's current database is not the layer's. The buffer starts
// zeroed, so a failed query leaves an empty name to compare.
int check_database(DB_INSTANCE* inst, const QO_LAYER& l) {
  VYRWCHAR now[QO_LAYER_NAME_LEN + 1] = {};
  DB_database_get_current(inst, now);
  return db_compare_names(inst, now, l.database_name) == 0 ? 0 : QO_INVALID_DATABASE;
}

// Accepts a null registration and calls it not multiversioned, so a true result also tells the
// caller that reg can be dereferenced.
bool multiversioned(const DB_REGINFO* reg) { return reg && (reg->object_flags & DB_REG_MULTIVERSION); }

int load_only(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* reg) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_layer_set_load_only_mode() ...\n");
  if (int rc = check_database(inst, *layer)) return rc;
  // Every step is tried, so that a load finds as little left to slow it as can be; the
  // first failure is the answer, so that the caller does not take the layer for ready.
  int first = 0;
  // Keeps the first real failure: results of 0, A, 0, B give A. A missing index is no failure,
  // since its absence is what the load wants.
  auto step = [&first](int rc) {
    if (first == 0 && rc != 0 && rc != QO_INDEX_NOEXIST) first = rc;
  };
  if (!multiversioned(reg)) step(db_layer_disable_user_triggers(inst, layer->layer_id));
  // On Azure the index and constraint steps are left out; the triggers and the row-id index are
  // still dealt with.
  if (!inst->azure) {
    step(DB_layer_disable_feat_indices(inst, layer->layer_id));
    step(DB_layer_disable_spix_indices(inst, layer->layer_id));
    step(disable_attr(inst, layer->layer_id));
    if (multiversioned(reg)) step(disable_adds(inst, layer->layer_id, reg->registration_id));
  }
  // The server passes an empty registration for a table that is not registered.
  if (reg && reg->registration_id > 0) step(db_layer_drop_rowid_index(inst, reg));
  return first;
}

// Order matters here: leftover indexes go first, then the references are checked, the spatial
// index rows are generated, and the indexes are made last. Unlike load_only it stops at the first
// failure, so a layer can be left with part of its indexes; a repeated call starts with the drops
// again.
int normal_io(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* reg) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_set_normal_io_mode ...\n");
  if (int rc = check_database(inst, *layer)) return rc;
  db_trans_commit_or_restart(inst);
  bool rebuild = false;
  const int verified = DB_layer_verify_spatial_index_parameters(layer);
  if (verified != 0) {
    // Invalid grid sizes, or a first grid size of 0, do not block the return to normal mode; they
    // just leave rebuild false. Other verification errors end the call before any index is
    // touched.
    if (verified != QO_INVALID_GRID_SIZES && layer->gsize1 != 0) return verified;
  } else {
    // With valid parameters, a first grid size of 1000 leads to a rebuild, while -1 and 0 do not.
    rebuild = layer->gsize1 != -1 && layer->gsize1 != 0;
  }
  const int32_t id = layer->layer_id;
  if (!multiversioned(reg))
    if (int rc = db_layer_enable_user_triggers(inst, id)) return rc;
  // These results are ignored on purpose: the layer may have all, some or none of its indexes.
  // What counts is that the non-clustered ones are out of the way, because the check and the
  // enable steps add indexes under the same names.
  DB_layer_disable_feat_indices(inst, id);
  DB_layer_disable_spix_indices(inst, id);
  disable_attr(inst, id);
  if (multiversioned(reg)) disable_adds(inst, id, reg->registration_id);
  db_trans_commit_or_restart(inst);
  // Has to come before the feature indexes are made, because it adds and removes a key under the
  // same name as theirs.
  if (int rc = db_layer_check_feature_references(inst, layer)) return rc;
  if (rebuild) {
    // The rebuild works on a stream: a private one of the connection.
    MssPrivateStream grid(inst);
    DB_STREAM* stream = nullptr;
    int rc = grid.get(&stream);
    if (rc == 0) rc = DB_layer_generate_spix(stream, layer);
    if (rc != 0) return rc;
  }
  if (db_layer_is_binary(*layer))
    if (int rc = DB_layer_enable_feat_indices(inst, id)) return rc;
  if (int rc = enable_attr(inst, *layer)) return rc;
  // Follows enable_attr, which may have dropped a clustered row-id index to make room for the
  // shape index. An index that exists already is accepted.
  if (reg && reg->registration_id > 0 && (reg->object_flags & DB_REG_ROWID_COLUMN)) {
    const int rc = db_layer_create_rowid_index(inst, reg);
    if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
  }
  // Without a rebuild a non-native layer gets no spatial index keys here. A native layer has no
  // grid to rebuild for this and gets its index in any case.
  if (rebuild || db_layer_is_native(*layer))
    if (int rc = DB_layer_enable_spix_indices(inst, id)) return rc;
  if (multiversioned(reg)) return enable_adds(inst, *layer, reg->registration_id);
  return 0;
}

// The six grid and envelope columns of s<n> widened to BIGINT, the key made again around
// them; the table is named with its owner like every other statement here.
int alter_spix_table(DB_INSTANCE* inst, const QO_LAYER& l) {
  if (db_layer_is_native(l)) return 0;
  const Text spix = db_layer_storage_sql(l, u's'), id = vyr::common::db_decimal(l.layer_id);
  // SQL Server does not change the type of a column that belongs to a primary key, so the key has
  // to go before the columns are widened. A missing key is accepted.
  int rc = db_execute_immediate(inst, u"ALTER TABLE " + spix + u" DROP CONSTRAINT s" + id + u"_pk", true, 2);
  const bool dropped = rc == 0;
  if (rc != 0 && rc != QO_INDEX_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_alter_spix_table()  Error (%d)\n", rc);
    return rc;
  }
  // NOT NULL is spelled out because ALTER COLUMN without it can make the column nullable, and a
  // primary key can't include nullable columns.
  for (const char16_t* column : {u"gx", u"gy", u"eminx", u"eminy", u"emaxx", u"emaxy"})
    if ((rc = db_execute_immediate(inst, u"ALTER TABLE " + spix + u" ALTER COLUMN " + column + u" BIGINT NOT NULL",
                                   true, 2)) != 0)
      return rc;
  // The key is made again only if this call dropped it; a table that came without one, as after
  // load-only mode, stays without.
  return dropped ? S_create_spix_primary_constraint(inst, l.layer_id, nullptr) : 0;
}

}  // namespace

extern "C" {

// Like the entry points below, this turns null pointers and std::bad_alloc into error codes, so
// that running out of memory does not send an exception through the C interface.
int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return enable_attr(inst, *layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return disable_attr(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return enable_adds(inst, *layer, registration_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return disable_adds(inst, layer_id, registration_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The registration may be null: the layer's own tables are then handled, and the adds table and
// the row-id index are skipped. The last parameter is ignored.
int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return load_only(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return normal_io(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Can be called again on a table that is already widened: the columns are then set to the type
// they have, and the key is dropped and remade around them.
int DB_layer_alter_spix_table(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return alter_spix_table(inst, *layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
