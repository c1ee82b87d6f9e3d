// Creating, opening and destroying the shared-state handle.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>

#include "sm_internal.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/server_config.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

// "<what>\nError: %d\nDBMS error code: %d\n<message>\n<text>\n" with the instance's
// extended error, at level 0.
void print_failure(SM_HANDLE* sm, const char* what, int rc) {
  DB_XERR x{};
  if (sm->instance) DB_instance_get_xerr(&x, sm->instance);
  MUB_print_vyrerr(sm->log, 0, "%s\nError: %d\nDBMS error code: %d\n%U\n%U\n", what, rc, x.dbms_code, x.message,
                   x.text);
}

// Returns a zeroed handle with the fields that must not start at 0 filled in, or null when memory
// runs out. The caller owns it and gives it up through handle_free.
SM_HANDLE* handle_new(DB_INSTANCE* inst, VYR_ERRLOG* log) {
  SM_HANDLE* sm = new (std::nothrow) SM_HANDLE{};
  if (!sm) return nullptr;
  sm->instance = inst;
  sm->process_id = static_cast<int32_t>(::getpid());
  // Starts the clock SM_pinfo_update throttles by: with an interval of 30, the first counter write
  // comes no sooner than 30 seconds from now.
  sm->pinfo_written = now_seconds();
  sm->pinfo_interval = -1;
  sm->log = log;
  for (int64_t& s : sm->stamps) s = SM_STAMP_INITIAL;
  sm->default_state = -1;
  sm->default_stamp = 1;
  return sm;
}

// Without the engine's tables the id is made up from the process id and the clock.
int32_t local_connection_id(int32_t pid) {
  // For pid 12345 the first part is 2345 * 10000 = 23450000, and the clock plus rand adds 0 to
  // 9999. The largest possible result, 99999999, fits int32_t.
  int64_t t = now_seconds();
  int64_t r = std::rand();
  return static_cast<int32_t>((pid % 10000) * 10000 + ((t + r) % 10000));
}

}  // namespace

extern "C" {

// Prepares the engine's tables before the mutex and sets *out only once both have succeeded, so a
// failing call leaves it null. On success the caller owns the handle until SM_master_destroy.
int SM_master_create(DB_INSTANCE* inst, const char* service, const DB_SERVER_CONFIG*,
                     const DB_SYSTAB_STORAGE_CONFIG* st, SM_HANDLE** out, VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  try {
    SM_HANDLE* sm = handle_new(inst, log);
    if (!sm) return QO_OUT_OF_MEMORY;
    sm->master = 1;
    // An instance without the engine's tables (a listener started before the install)
    // has nothing to create or clean; it only gets its mutex.
    if (inst && store().has_system_tables(inst) == 1) {
      int rc = store().shared_state_create(inst, st);
      if (rc == 0) {
        rc = store().lock_and_process_tables_purge(inst);
        if (rc != 0) print_failure(sm, "ERROR in clearing lock and process tables.", rc);
      }
      if (rc != 0) {
        sm->master = 0;  // the mutex file was never made: nothing to remove
        handle_free(sm);
        return rc;
      }
    }
    if (mutex_create(sm, service) != 0) {
      MUB_print_vyrerr(log, 0, "Unable to create shared mutex.\n");
      sm->master = 0;
      handle_free(sm);
      return QO_SHARED_MUTEX;
    }
    *out = sm;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The purge comes before handle_free because it needs the instance held in the handle. Its result
// is dropped, and a null handle is accepted.
int SM_master_destroy(SM_HANDLE* sm) {
  if (!sm) return 0;
  try {
    if (system_tables(sm)) store().lock_and_process_tables_purge(sm->instance);
    handle_free(sm);
  } catch (...) {
  }
  return 0;
}

int SM_server_open(DB_INSTANCE* inst, const char* service, const char*, int32_t direct_connect, int32_t read_only,
                   int32_t tlminterval, const char* locale, SM_HANDLE** out, VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    SM_HANDLE* sm = handle_new(inst, log);
    if (!sm) return QO_OUT_OF_MEMORY;
    // A missing configuration or a value below -1 leaves the -1 set by handle_new, so counters are
    // never written.
    if (const DB_SERVER_CONFIG* cfg = store().server_config(inst); cfg && cfg->procstats >= -1)
      sm->pinfo_interval = cfg->procstats;
    sm->in_process = direct_connect ? 1 : 0;
    sm->no_shared_state = (read_only || store().is_read_only(inst) == 1) ? 1 : 0;
    sm->stamp_interval = tlminterval;
    sm->locale = locale;

    int32_t id;
    // Drawing an id needs an instance that can be written. The caller's read_only flag alone does
    // not lead to a made-up id.
    if (store().has_system_tables(inst) == 1 && store().is_read_only(inst) != 1) {
      id = store().vyr_id_get(inst);
      if (id < 0) {
        print_failure(sm, "ERROR in obtaining connection id.", id);
        handle_free(sm);
        return id;
      }
    } else {
      id = local_connection_id(sm->process_id);
    }
    // The handle, its own process record and the back-end must agree on the id: SM_pinfo_find
    // picks own_pinfo by comparing with it.
    sm->connection_id = id;
    sm->own_pinfo.connection_id = id;
    store().set_vyr_id(inst, id);

    if (!sm->in_process && mutex_open(sm, service) != 0) {
      MUB_print_vyrerr(log, 0, "Unable to open shared mutex.\n");
      handle_free(sm);
      return QO_SHARED_MUTEX;
    }
    *out = sm;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_disable_tlm_check(SM_HANDLE* sm) {
  if (!sm) return QO_INVALID_POINTER;
  sm->stamp_checks_off = 1;
  return 0;
}

// A flag, not a counter: one call here undoes any number of SM_disable_tlm_check calls.
int SM_enable_tlm_check(SM_HANDLE* sm) {
  if (!sm) return QO_INVALID_POINTER;
  sm->stamp_checks_off = 0;
  return 0;
}

}  // extern "C"
