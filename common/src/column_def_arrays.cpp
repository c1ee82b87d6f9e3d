#include "vyr/common/column_def_arrays.h"

#include <cstdlib>

#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::common {

int ColumnDefArrays::allocate(int16_t count, bool with_layers) {
  const size_t n = size_t(count > 0 ? count : 1);
  defs = static_cast<DB_COLUMN_DEF*>(std::calloc(n, sizeof(DB_COLUMN_DEF)));
  if (with_layers) layers = static_cast<QO_LAYER**>(std::calloc(n, sizeof(QO_LAYER*)));
  if (!defs || (with_layers && !layers)) {
    release();
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

void ColumnDefArrays::release() {
  std::free(defs);
  std::free(layers);
  defs = nullptr;
  layers = nullptr;
}

void db_column_def_from_record(const DB_COLUMN_REGINFO& record, int32_t registration_flags, DB_COLUMN_DEF* def) {
  vyr::core::wcopy(def->name, DB_COLUMN_NAME_LEN, record.column_name);
  def->type = record.vyr_type;
  def->size = record.column_size;
  def->decimal_digits = record.decimal_digits;
  def->nullable = (record.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
  if (!(record.object_flags & DB_COLREG_ROWID)) {
    def->rowid_kind = 3;
    return;
  }
  const int16_t kind = (record.object_flags & DB_COLREG_ROWID_MANAGED) ? 1 : 2;
  def->rowid_kind = (registration_flags & DB_REG_ROWID_INT64) ? int16_t(kind + 3) : kind;
}

int db_column_defs_from_records(const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t count, const VYRWCHAR* const* columns, const ColumnRecordsPolicy& policy,
                                ColumnDefArrays* out) {
  if (!hooks.column_defs_hook || !table || !out || (count > 0 && (!columns || !out->defs))) return QO_INVALID_POINTER;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int rc = hooks.column_defs_hook(hooks.server_context, table, &records, &n);
  if (rc != 0) return rc;
  const int32_t reg_flags = registration ? registration->object_flags : 0;
  int missing = 0;
  for (int16_t i = 0; i < count && !missing; ++i) {
    const DB_COLUMN_REGINFO* r = nullptr;
    for (int16_t j = 0; j < n && !r; ++j)
      if (policy.same_name(records[j].column_name, columns[i] ? columns[i] : u"")) r = &records[j];
    if (!r) {
      missing = 1;
      break;
    }
    DB_COLUMN_DEF& d = out->defs[i];
    db_column_def_from_record(*r, reg_flags, &d);
    if (d.type == DB_CT_SHAPE && out->layers && policy.shape_layer) out->layers[i] = policy.shape_layer(*r);
  }
  if (hooks.column_defs_release) hooks.column_defs_release(n, records);
  return missing;
}

}  // namespace vyr::common
