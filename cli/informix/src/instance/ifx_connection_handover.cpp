// A pooled Informix connection handed back by its client and taken over by the next
// (vyr/cli/connection/connection_handover.h): the statements kept for the client's
// scans go with it, and its work, the client's own transaction included, is committed,
// so the next client starts on a clean unit of work of its own. Informix keeps no
// describe cache and makes its kept statements on first use.
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "registry/ifx_registry_scans.h"
#include "versioning/ifx_state_reads.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/connection_handover.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

void release_kept(DB_INSTANCE* inst) {
  vyr::informix::db_registry_scans_free(inst);
  vyr::informix::db_versioning_scans_free(inst);
  delete inst->metadata_cursor;
  inst->metadata_cursor = nullptr;
}

int commit(DB_INSTANCE* inst) {
  inst->user_trans_active = 0;
  return vyr::informix::cli_profile().commit_primary(inst);
}

const vyr::cli::ConnectionHandOver& hand_over() {
  static const vyr::cli::ConnectionHandOver h{release_kept, commit, nullptr, nullptr};
  return h;
}

}  // namespace

extern "C" {

int DB_connection_release(DB_INSTANCE* inst) { return vyr::cli::db_connection_hand_back(inst, hand_over()); }

int DB_connection_acquire(DB_INSTANCE* inst) { return vyr::cli::db_connection_take_over(inst, hand_over()); }

}  // extern "C"
