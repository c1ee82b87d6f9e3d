// Raster and band ids on SQL Server: one id at a time from the generator of the raster
// column's table's registration (id types 3 and 4 of i<n>). A missing generator is made
// by the table's owner to start after the highest id in use; for anyone else it stays
// missing and the id is refused.
#include "instance/mss_raster_id_generators.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_object_names.h"
#include "schema/mss_registration_ids.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kRasterIdType = 3, kBandIdType = 4;
constexpr int32_t kDuplicateKeyNative = 2627;

int take_one(DB_INSTANCE* inst, int32_t type, const DB_REGINFO& reg, int64_t* id) {
  const std::u16string procedure = db_make_get_ids_procedure_name(reg.database_name, reg.owner, reg.registration_id);
  int32_t base = 0, obtained = 0;
  int rc = db_generator_get_ids_int(inst, type, procedure, 1, &base, &obtained);
  if (rc == 0 && obtained < 1) rc = QO_FAILURE;
  if (rc == 0) *id = base;
  return rc;
}

}  // namespace

int db_raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) {
  *id = 0;
  if (!inst || !column) return QO_INVALID_POINTER;
  DB_REGINFO reg{};
  if (int rc = db_shared_state_store().registration_get_by_parts(inst, column->database_name, column->owner,
                                                                 column->table_name, &reg))
    return rc;
  const int32_t type = band ? kBandIdType : kRasterIdType;
  int rc = take_one(inst, type, reg, id);
  if (rc != QO_TABLE_NOEXIST) return rc;
  // Only the table's owner makes its generator (as the registration's generators are made).
  VYRWCHAR user_name[MSS_NAME_LEN] = {};
  if (db_check_owner_is_user(inst, column->owner, user_name) != 0) return QO_FAILURE;
  const int64_t first = start ? start(user, column) : 1;
  if (first <= 0) return QO_FAILURE;
  rc = db_generator_init_for_registration(inst, type, &reg, first);
  // Another connection may have made it first.
  if (rc == QO_OBJECT_EXISTS || (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kDuplicateKeyNative)) {
    vyr_xerr_clear(&inst->common.xerr);
    rc = 0;
  }
  return rc ? rc : take_one(inst, type, reg, id);
}

}  // namespace vyr::sqlserver
