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
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kTruncVersioned = 0x8;
constexpr int32_t kTruncLoadOnly = 0x100000;
constexpr int32_t kNativeKeyKinds = kStorageSdoGeometry | kStorageStGeometry | kStorageSdoTopo;

// One table's windows of 10,000 keys, each committed.
Text null_section(const Text& table, const Text& key, const Text& column, const VYRWCHAR* filter) {
  Text s = u"SELECT max(" + key + u") into max_count FROM " + table + u"; start_spatial_value := 0; "
           u"end_spatial_value := commit_interval + 1; while start_spatial_value <  max_count LOOP update " +
           table + u" set " + column + u" = NULL  ";
  s += filter && filter[0] ? u"WHERE (" + Text(filter) + u") AND " : Text(u"WHERE ");
  s += key + u" > start_spatial_value  AND " + key +
       u" < end_spatial_value;  COMMIT; start_spatial_value := end_spatial_value - 1; end_spatial_value := "
       u"end_spatial_value + commit_interval; end LOOP; ";
  return s;
}

int S_truncate_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg) {
  if (int rc = S_lock_layer_tables(inst, layer)) return rc;
  const bool versioned = reg && (reg->object_flags & kTruncVersioned);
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
    const bool versioned = reg->object_flags & kTruncVersioned;
    const Text adds = versioned ? db_make_adds_table_name(reg->registration_id, reg->owner) : Text();
    for (const Text& n : {key, table, column, adds})
      if (!n.empty())
        if (int rc = db_ddl_name_check(n)) return rc;
    if (key.empty()) return QO_INVALID_POINTER;
    Text block = u"DECLARE max_count PLS_INTEGER; start_spatial_value PLS_INTEGER; end_spatial_value PLS_INTEGER; "
                 u"commit_interval PLS_INTEGER := 10000; BEGIN /* Wendal plsql */ ";
    block += null_section(table, key, column, filter);
    if (versioned) block += null_section(adds, key, column, filter);
    block += u"END; ";
    const int ora = db_execute_immediate(inst, block.c_str(), 0, kExecDefault);
    if (ora == 0) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_null_spatial_column() Error executing SQL (%d).\n",
                     ora);
    return QO_DB_IO_ERROR;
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
