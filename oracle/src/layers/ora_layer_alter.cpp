// The business table brought into the shape a binary layer needs: an integer spatial
// column holding no values, the cascade-delete trigger and the attribute indexes. A
// failure takes back what this call added (the column it added, the trigger it made)
// and never ends the caller's transaction by a commit; the user's table, rows, grants
// and triggers stay as they were.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_trigger.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kAlterVersioned = 0x8;
constexpr int32_t kAlterHistory = 0x100000;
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
  const bool versioned = reg && (reg->object_flags & kAlterVersioned);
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
  if (!(reg && (reg->object_flags & kAlterHistory)))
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

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    // Columns of the spatial types are added or converted with their metadata and
    // indexes: not built yet.
    if (layer->eflags & kSpatialTypeKinds) return QO_OPERATION_NOT_AVAILABLE;
    return alter_binary(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
