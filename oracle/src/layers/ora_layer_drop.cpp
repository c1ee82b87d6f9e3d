/*
 * Takes away a layer's shapes or its whole storage, and reads its highest feature id. The C entry
 * points find the layer by id and branch on the storage kind in its flags, since each kind keeps
 * its shapes elsewhere. Dropping starts with exclusive locks, so a layer held by another session
 * loses nothing. Deleting by entity sets the spatial column to NULL with one UPDATE and commits it
 * at once, which also ends the caller's open transaction.
 */
#include "layers/ora_layer_drop.h"

#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_metadata.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_query_cursors.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// A table the lock finds missing is no failure: a failed creation left it out.
int lock_result(int ora) { return ora == 0 || ora == 942 || ora == 1403 ? 0 : ora; }

// The error record is copied out and put back, so the caller still reads the failed lock's error
// whatever the rollback leaves there.
void rollback_keeping_error(DB_INSTANCE* inst) {
  const DB_XERR kept = inst->common.xerr;
  db_rollback(inst);
  inst->common.xerr = kept;
}

}  // namespace

int S_lock_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text f = db_layer_feature_table(inst, layer), s = db_layer_spix_table(inst, layer);
  const Text b = db_layer_make_table_name(layer);
  // Identifiers cannot be bound in Oracle and are joined into the text, so all three names are
  // checked before the first statement runs.
  for (const Text& n : {f, s, b})
    if (int rc = db_ddl_name_check(n)) return rc;
  int ora = lock_result(db_execute_immediate(inst, (u"LOCK TABLE " + f + u"," + s + u" IN EXCLUSIVE MODE NOWAIT").c_str(),
                                             0, kExecDefault));
  // ORA-00054 is Oracle's answer to NOWAIT when another session holds a conflicting lock; it gets
  // its own code so that the caller can tell a busy layer from a failure.
  if (ora == 54) return QO_LAYER_INUSE;
  if (ora != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_lock_layer_tables Error(%d).\n", ora);
    return QO_DB_IO_ERROR;
  }
  // The business table has a statement of its own, so it is still locked when the storage tables
  // are found missing.
  ora = lock_result(db_execute_immediate(inst, (u"LOCK TABLE " + b + u" IN EXCLUSIVE MODE NOWAIT").c_str(), 0,
                                         kExecDefault));
  if (ora == 0) return 0;
  // The first lock goes with a rollback: a commit would end the caller's transaction.
  rollback_keeping_error(inst);
  return ora == 54 ? QO_LAYER_INUSE : QO_DB_IO_ERROR;
}

int S_drop_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (int rc = S_lock_layer_tables(inst, layer)) return rc;
  db_drop_primary_constraint(inst, layer);
  for (const Text& t : {db_layer_feature_table(inst, layer), db_layer_spix_table(inst, layer)}) {
    // A failed drop is ignored, so the error record is restored after each one and the next table
    // is tried. DROP TABLE is DDL and commits in Oracle: from here the caller's earlier work
    // cannot be rolled back.
    const DB_XERR kept = inst->common.xerr;
    db_execute_immediate(inst, (u"DROP TABLE " + t).c_str(), 0, kExecEndsTransaction);
    inst->common.xerr = kept;
  }
  return 0;
}

// Entity values carry 256 for multipart, so each kind is matched with and without it. Mask 0x12
// with an empty qualifier gives "entity = 8 OR entity = 264 OR entity = 1 OR entity = 257". The
// result is a bare OR chain, to be put in parentheses before anything is joined by AND; a mask
// without a known bit gives an empty text.
Text db_entity_condition(int32_t mask, const Text& q) {
  Text c;
  auto part = [&](const Text& p) { c += (c.empty() ? u"" : u" OR ") + p; };
  if (mask & 0x40000) part(q + u"entity > 256");
  const struct {
    int32_t bit, entity;
  } kinds[] = {{0x10, 8}, {0x8, 4}, {0x4, 2}, {0x2, 1}, {0x1, 0}};
  for (const auto& k : kinds)
    if (mask & k.bit)
      part(q + u"entity = " + vyr::common::db_decimal(k.entity) + u" OR " + q + u"entity = " +
           vyr::common::db_decimal(k.entity + 256));
  return c;
}

Text db_delete_by_entity_text(const QO_LAYER& layer, int32_t mask) {
  const Text b = db_layer_make_table_name(layer), col(layer.spatial_column);
  const int32_t kind = db_storage_kind_of(layer.eflags);
  // ST_Geometry carries the entity inside the column's value, and Oracle reads an object's
  // attribute only through a table alias, hence "a". In binary storage the column holds a feature
  // id, so the entity is looked up in the feature table.
  if (kind == kStorageStGeometry)
    return u"UPDATE " + b + u" a SET a." + col + u" = NULL   WHERE " + db_entity_condition(mask, u"a." + col + u".");
  if (!(kind & kStorageBinaryKinds)) return Text();
  return u"UPDATE " + b + u" SET " + col + u" = NULL   WHERE " + col + u" IN (select fid from " +
         db_make_feature_table_name_for_layer(&layer, true) + u" WHERE " + db_entity_condition(mask, u"") + u")";
}

namespace {

// The SDO_GTYPE values of each kind, two to four dimensions, single and multipart.
constexpr int32_t kPointTypes[] = {2001, 3001, 4001, 3301, 4301, 4401, 2005, 3005, 4005, 3305, 4305, 4405};
// The digits of an SDO_GTYPE are the dimensions, the position of the measure and a two-digit type:
// 3302 is a line in three dimensions with its measure in the third, 2006 a multipart line.
constexpr int32_t kLineTypes[] = {2002, 3002, 4002, 3302, 4302, 4402, 2006, 3006, 4006, 3306, 4306, 4406};
constexpr int32_t kAreaTypes[] = {2003, 3003, 4003, 3303, 4303, 4403, 2007, 3007, 4007, 3307, 4307, 4407};
constexpr size_t kGtypeSlots = std::size(kPointTypes) + std::size(kLineTypes) + std::size(kAreaTypes);

}  // namespace

// Mask 0x12 puts the 12 point values first, then the 12 area values, then 12 zeros, for
// placeholders ":0" to ":35". Both line bits add the same values, once.
Text db_sdo_delete_by_entity_text(const QO_LAYER& layer, int32_t mask, std::vector<int32_t>* gtypes) {
  gtypes->clear();
  if (mask & 0x2) gtypes->insert(gtypes->end(), std::begin(kPointTypes), std::end(kPointTypes));
  if (mask & (0x4 | 0x8)) gtypes->insert(gtypes->end(), std::begin(kLineTypes), std::end(kLineTypes));
  if (mask & 0x10) gtypes->insert(gtypes->end(), std::begin(kAreaTypes), std::end(kAreaTypes));
  // Every slot is always there, so that the text is the same for every mask.
  gtypes->resize(kGtypeSlots, 0);
  const Text col(layer.spatial_column);
  Text list;
  for (size_t i = 0; i < kGtypeSlots; ++i) list += (i ? u",:" : u":") + vyr::common::db_decimal(int64_t(i));
  Text sql = u"UPDATE " + db_layer_make_table_name(layer) + u" x SET x." + col + u" = NULL  WHERE x." + col +
             u".SDO_GTYPE IN (" + list + u")";
  // An attribute of a NULL object is NULL too, so rows without a shape also match; they are merely
  // set to NULL again.
  if (mask & 0x1) sql += u" OR x." + col + u".SDO_GTYPE is NULL";
  return sql;
}

int S_delete_sdo_feat_by_entity(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t mask) {
  vyr_xerr_clear(&inst->common.xerr);
  std::vector<int32_t> gtypes;
  const Text sql = db_sdo_delete_by_entity_text(layer, mask, &gtypes);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // Binding goes by position from 1 while the names count from 0: the value of ":0" is bound at 1.
  for (size_t i = 0; rc == 0 && i < gtypes.size(); ++i) rc = c.setInt(int(i + 1), 0, gtypes[i]);
  if (rc == 0) rc = c.execute();
  if (rc == 0) rc = db_commit(inst);
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* cached = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &cached)) return rc;
    // A copy, so that nothing below depends on the cache entry of a layer that is being removed.
    const QO_LAYER layer = *cached;
    const int32_t kind = db_storage_kind_of(layer.eflags);
    int rc = 0;
    if (kind & kStorageBinaryKinds) {
      rc = S_drop_layer_tables(inst, layer);
      // Only after a successful drop: a layer that could not be locked stays cached.
      if (rc == 0) rc = db_layer_cache_remove(inst, layer_id);
    } else if (kind == kStorageStGeometry) {
      rc = db_stgeom_delete_column_metadata(inst, layer.owner, layer.table_name, layer.spatial_column);
    } else if (kind == 0) {
      return QO_UNSUPPORTED_STORAGE;
    }
    // Reached after a failure as well, and for a kind that neither branch handles, where rc is
    // still 0.
    db_cache_release_layer_cursors(inst, layer_id);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_delete_feat_by_entity(DB_INSTANCE* inst, int32_t layer_id, int32_t entities) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Without a known bit the UPDATE would end in an empty WHERE, so there is nothing to do, and
    // the layer id is not even looked up.
    if (db_entity_condition(entities, u"").empty()) return 0;
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    for (const Text& n : {db_layer_make_table_name(*layer), Text(layer->spatial_column),
                          db_make_feature_table_name_for_layer(layer, true)})
      if (int rc = db_ddl_name_check(n)) return rc;
    if (db_storage_kind_of(layer->eflags) == kStorageSdoGeometry) return S_delete_sdo_feat_by_entity(inst, *layer, entities);
    const Text sql = db_delete_by_entity_text(*layer, entities);
    // A topology keeps its shapes in its own tables.
    if (sql.empty()) return QO_OPERATION_NOT_AVAILABLE;
    if (db_execute_immediate(inst, sql.c_str(), 1, kExecDefault) != 0) return QO_DB_IO_ERROR;
    return db_commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  if (!inst || !max_fid) return QO_INVALID_POINTER;
  *max_fid = 0;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    // Feature ids are read from the feature table, which is queried for binary storage only.
    if (!(db_storage_kind_of(layer->eflags) & kStorageBinaryKinds)) return QO_UNSUPPORTED_STORAGE;
    const Text f = db_make_feature_table_name_for_layer(layer, true);
    if (int rc = db_ddl_name_check(f)) return rc;
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT MAX(FID) FROM " + f);
    if (rc == 0) rc = c.execute();
    if (rc == 0) {
      int ind = 0;
      c.getInt64(1, &ind, max_fid);
      // MAX over no rows still returns one row, holding NULL, so emptiness shows in the indicator
      // and not as a missing row.
      if (ind != 0) *max_fid = 0;  // an empty table
      return 0;
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_layer_max_fid(%d) OCI Exec/Fet Error(%d)\n", layer_id,
                     c.lastError().native);
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
