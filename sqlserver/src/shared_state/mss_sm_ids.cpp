// A registration's ids for the shared-state manager (row ids, XML document ids), taken
// from and given back to its generator i<n> on the autonomous connection.
#include "shared_state/mss_sm_store.h"

#include <string>

#include "catalog/mss_generators.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int SqlServerSharedStateStore::registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                    int32_t registration_id, int32_t id_type, int64_t count,
                                                    int64_t* first, int64_t* obtained) {
  *first = 0;
  *obtained = 0;
  // The generator counts in 32 bits: a count past them is refused, not cut.
  if (count > INT32_MAX || count < INT32_MIN) return QO_INVALID_PARAM_VALUE;
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, database, owner, registration_id, &names)) return rc;
  int32_t got = 0;
  int rc = db_generator_get_ids(inst, id_type, names.get_ids, int32_t(count), first, &got);
  *obtained = got;
  return rc;
}

int SqlServerSharedStateStore::registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                       const VYRWCHAR* owner, int32_t registration_id,
                                                       int32_t id_type, int64_t first, int64_t count) {
  if (count > INT32_MAX || count < 0) return QO_INVALID_PARAM_VALUE;
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, database, owner, registration_id, &names)) return rc;
  return db_generator_return_range(inst, id_type, names.return_ids, int32_t(count), first);
}

}  // namespace vyr::sqlserver
