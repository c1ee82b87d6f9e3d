// Emptying a layer: its feature and grid tables emptied and the business rows' spatial
// column set to NULL, the rows themselves kept.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_drop.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_trigger.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kTruncLoadOnly = 0x100000;
constexpr int32_t kNativeKeyKinds = kStorageSdoGeometry | kStorageStGeometry | kStorageSdoTopo;

constexpr int64_t kNullWindow = 10000;

// One table's spatial column set to NULL in windows of 10,000 keys (1 to 10,000, 10,001
// to 20,000, ...), each window one UPDATE with its bounds bound as 64-bit numbers, so
// that the client's condition stays inside one statement and keys past 2^31 work.
// Windows below the smallest key are skipped; their boundaries stay where they were.
// Each window is committed unless the caller holds a transaction of its own.
int null_windows(DB_INSTANCE* inst, const Text& table, const Text& key, const Text& column, const Text& where) {
  auto failed = [inst](const OraCursor& c) {
    const int ora = c.lastError().native ? int(c.lastError().native) : 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_null_spatial_column() Error executing SQL (%d).\n",
                     ora);
    return QO_DB_IO_ERROR;
  };
  int64_t low = 0, high = 0;
  {
    OraCursor range;
    int rc = range.prepare(inst, nullptr, u"SELECT min(" + key + u"), max(" + key + u") FROM " + table);
    if (rc == 0) rc = range.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    int low_ind = 0, high_ind = 0;
    if (rc == 0) rc = range.getInt64(1, &low_ind, &low);
    if (rc == 0) rc = range.getInt64(2, &high_ind, &high);
    if (rc != 0) return failed(range);
    // An empty table (or one without a positive key) has nothing to empty.
    if (high_ind == vyr::common::kCursorNull || high <= 0) return 0;
  }
  const bool own_commits = db_trans_in_user_trans(inst) == 0;
  Text sql = u"UPDATE " + table + u" SET " + column + u" = NULL WHERE ";
  if (!where.empty()) sql += u"(" + where + u") AND ";
  sql += key + u" > :low_key AND " + key + u" < :high_key";
  OraCursor update;
  if (update.prepare(inst, nullptr, sql) != 0) return failed(update);
  int64_t start = low > 1 ? (low - 1) / kNullWindow * kNullWindow : 0;
  while (start < high) {
    int rc = update.setInt64(1, 0, start);
    if (rc == 0) rc = update.setInt64(2, 0, start + kNullWindow + 1);
    int32_t changed = 0;
    if (rc == 0) rc = update.executeCount(&changed);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return failed(update);
    if (own_commits && db_commit(inst) != 0) return QO_DB_IO_ERROR;
    start += kNullWindow;
  }
  return 0;
}

int S_truncate_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg) {
  if (int rc = S_lock_layer_tables(inst, layer)) return rc;
  const bool versioned = reg && (reg->object_flags & DB_REG_MULTIVERSION);
  // TRUNCATE is DDL and would commit a user transaction: there the rows are deleted.
  const bool in_user = db_trans_in_user_trans(inst) != 0;
  for (const Text& t : {db_layer_spix_table(inst, layer), db_layer_feature_table(inst, layer)}) {
    const Text sql = in_user ? u"DELETE FROM " + t : u"truncate table " + t + u" reuse storage";
    if (db_execute_immediate(inst, sql.c_str(), 0, in_user ? kExecDefault : kExecEndsTransaction) != 0)
      return QO_DB_IO_ERROR;
  }
  if (!versioned)
    if (int rc = db_disable_user_trigger(inst, u"SPCOL_DEL_CASCADE", layer.layer_id)) return rc;
  DB_REGINFO none{};
  int rc = DB_layer_null_spatial_column(inst, &layer, reg ? reg : &none, nullptr);
  if (rc == 0 && !versioned && !(layer.eflags & kTruncLoadOnly))
    rc = db_enable_user_trigger(inst, u"SPCOL_DEL_CASCADE", layer.layer_id);
  if (rc != 0) return rc;
  if (in_user) return 0;
  return db_commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer || !reg) return QO_INVALID_POINTER;
  try {
    const Text key = layer->eflags & kNativeKeyKinds ? Text(reg->rowid_column) : Text(layer->spatial_column);
    const Text table = db_layer_make_table_name(*layer), column(layer->spatial_column);
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    const Text adds = versioned ? db_make_adds_table_name(reg->registration_id, reg->owner) : Text();
    for (const Text& n : {key, table, column, adds})
      if (!n.empty())
        if (int rc = db_ddl_name_check(n)) return rc;
    if (key.empty()) return QO_INVALID_POINTER;
    Text where;
    if (int rc = vyr::common::db_sql_edit_where(filter, &where)) return rc;
    if (int rc = null_windows(inst, table, key, column, where)) return rc;
    return versioned ? null_windows(inst, adds, key, column, where) : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* cached = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &cached)) return rc;
    const QO_LAYER layer = *cached;
    const int32_t kind = db_storage_kind_of(layer.eflags);
    if (kind & kStorageBinaryKinds) return S_truncate_layer_tables(inst, layer, registration);
    return kind == 0 ? QO_UNSUPPORTED_STORAGE : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
