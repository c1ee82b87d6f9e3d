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

}  // namespace vyr::common
