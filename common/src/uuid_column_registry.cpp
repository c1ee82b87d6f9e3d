#include "vyr/common/uuid_column_registry.h"

#include "vyr/backend/registration.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

int db_uuid_column_register(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                            std::u16string_view name) {
  if (column->type != DB_CT_UUID) return 0;
  DB_COLUMN_REGINFO row{};
  vyr::core::wcopy(row.database_name, DB_REGINFO_NAME_LEN, reg->database_name);
  vyr::core::wcopy(row.owner, DB_REGINFO_NAME_LEN, reg->owner);
  vyr::core::wcopy(row.table_name, DB_REGINFO_TABLE_LEN, reg->table_name);
  vyr::core::wcopy(row.column_name, DB_COLREG_COLUMN_LEN, name.substr(0, DB_COLREG_COLUMN_LEN - 1));
  row.vyr_type = DB_CT_UUID;
  row.column_size = 38;
  return DB_registered_column_metadata_update(inst, reg, &row);
}

}  // namespace vyr::common
