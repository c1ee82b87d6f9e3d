#include "versioning/mss_registration_generators.h"

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::sqlserver {

namespace {

int64_t start_after(int64_t highest, int64_t minimum) { return highest + 1 > minimum ? highest + 1 : minimum; }

// An existing generator is fine: another connection may have made it first.
int create(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, int64_t start) {
  const int rc = DBS_generator_init(inst, id_type, reg->registration_id, nullptr, false, start);
  return rc == QO_OBJECT_EXISTS ? 0 : rc;
}

}  // namespace

int db_registration_init_id_generators(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  VYRWCHAR user[MSS_NAME_LEN] = {};
  if (db_check_owner_is_user(inst, reg->owner, user) != 0) return QO_NOT_OWNER;
  const int64_t minimum = reg->minimum_id > 0 ? reg->minimum_id : 1;
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    int64_t highest = 0;
    if (DB_layer_get_info_by_table_name(inst, nullptr, reg->table_name, nullptr, reg->owner, &layer) == 0 && layer) {
      const QO_LAYER copy = *layer;  // the cache may move while the maximum is read
      if (DB_layer_get_max_fid(inst, copy.layer_id, &highest) == 0)
        if (int rc = create(inst, 1, reg, start_after(highest, copy.minimum_id > 0 ? copy.minimum_id : 1))) return rc;
    }
  }
  if (reg->object_flags & DB_REG_ROWID_MANAGED) {
    int64_t highest = 0;
    if (DB_registered_table_get_max_rowid(inst, reg, &highest) == 0)
      if (int rc = create(inst, 2, reg, start_after(highest, minimum))) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver
