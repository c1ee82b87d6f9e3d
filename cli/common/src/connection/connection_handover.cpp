#include "vyr/cli/connection/connection_handover.h"

#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_cache_take_over.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_connection_hand_back(DB_INSTANCE* inst, const ConnectionHandOver& build) {
  if (!inst) return QO_INVALID_POINTER;
  if (build.release_kept) build.release_kept(inst);
  CommonInstanceState* st = common_state(inst);
  // What was described for this client is not the next client's to read.
  db_desc_cache_free(&st->desc_cache, st->log);
  return build.commit(inst);
}

int db_connection_take_over(DB_INSTANCE* inst, const ConnectionHandOver& build) {
  if (!inst) return QO_INVALID_POINTER;
  if (build.renew_kept)
    if (int rc = build.renew_kept(inst)) return rc;
  if (!build.describe_user) return 0;
  return db_desc_cache_take_over(&common_state(inst)->desc_cache, inst, build.describe_user(inst));
}

}  // namespace vyr::cli
