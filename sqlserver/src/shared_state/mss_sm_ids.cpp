#include "shared_state/mss_sm_ids.h"

#include <string>

#include "catalog/mss_generators.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The generator procedures live in the administrative database.
std::u16string ids_procedure(DB_INSTANCE* inst, int32_t registration_id, bool get) {
  return vyr::core::wstr(inst->admin_database) + u"." + db_make_ids_procedure_name(inst, registration_id, get);
}

}  // namespace

int DBS_registration_ids_get(DB_INSTANCE* inst, int32_t registration_id, int32_t id_type, int64_t count,
                             int64_t* first, int64_t* obtained) {
  *first = 0;
  *obtained = 0;
  // The generator counts in 32 bits: a count past them is refused, not cut.
  if (count > INT32_MAX || count < INT32_MIN) return QO_INVALID_PARAM_VALUE;
  int32_t got = 0;
  int rc = DBS_generator_get_ids(inst, id_type, ids_procedure(inst, registration_id, true), int32_t(count), first,
                                 &got);
  *obtained = got;
  return rc;
}

int DBS_registration_ids_return(DB_INSTANCE* inst, int32_t registration_id, int32_t id_type, int64_t first,
                                int64_t count) {
  if (count > INT32_MAX || count < 0) return QO_INVALID_PARAM_VALUE;
  return DBS_generator_return_range(inst, id_type, ids_procedure(inst, registration_id, false), int32_t(count), first);
}

}  // namespace vyr::sqlserver
