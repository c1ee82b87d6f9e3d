// Shared-state exports this back-end answers itself: closing a connection's shared
// state, the numbers by code, and the upgrade hand-over.
#include <cstdlib>
#include <ctime>

#include "pg_instance_query.h"
#include "pg_lock_scans.h"
#include "pg_locks.h"
#include "pg_pinfo.h"
#include "pg_session.h"
#include "pg_shared_tables.h"
#include "pg_systab_util.h"
#include "pg_text.h"
#include "pg_trans.h"
#include "pg_upgrade.h"
#include "sm_internal.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// The instance pointer is tested first, so the helpers below may use sm->instance once this has
// returned true.
bool has_tables(SM_HANDLE* sm) { return sm->instance && sm->instance->open.system_tables; }
bool writable(SM_HANDLE* sm) { return has_tables(sm) && !sm->instance->open.read_only; }

// Returns 0 for an empty table, for absent admin tables and for a failed count alike; callers get
// a number, never an error code.
int64_t count_rows(SM_HANDLE* sm, const char* table) {
  if (!has_tables(sm)) return 0;
  int32_t n = 0;
  return DBS_table_get_row_count(sm->instance, db_systab_name(sm->instance, table).c_str(), &n) == 0 ? n : 0;
}

int64_t max_id(SM_HANDLE* sm, const char* table, const char* column) {
  if (!has_tables(sm)) return 0;
  int32_t n = 0;
  return DBS_table_get_max_id(sm->instance, db_systab_name(sm->instance, table).c_str(), column, &n) == 0 ? n : 0;
}

// Each successful call uses up an id of the kind. A block of one is drawn, so its base is the id
// itself; failure gives -1, not the 0 of the counting helpers.
int64_t new_id(SM_HANDLE* sm, int32_t id_type) {
  if (!has_tables(sm)) return -1;
  int64_t base = 0;
  return DBS_generator_get_range(sm->instance, id_type, 1, &base) == 0 ? base : -1;
}

// State id of the admin's DEFAULT version; 0 when it cannot be read.
int read_default_state(SM_HANDLE* sm, int64_t* state) {
  if (!has_tables(sm)) return QO_TABLE_NOEXIST;
  // The owner is part of the condition because another user may also own a version named DEFAULT.
  // The schema name goes in as a quoted literal.
  std::u16string sql = from_utf8("SELECT state_id FROM " + db_systab_name(sm->instance, "vyr_versions") +
                                 " WHERE name = 'DEFAULT' AND owner = " + db_sql_literal(db_admin_schema(sm->instance)));
  // The select leaves a transaction open on the secondary connection, so both outcomes end it:
  // commit after success, rollback after failure. A failed commit is returned too and counts as a
  // failed read.
  int rc = db_select_int64_secondary(sm->instance, sql.c_str(), state);
  if (rc == 0) return db_trans_commit_secondary(sm->instance);
  db_trans_rollback_secondary(sm->instance);
  return rc;
}

// Answers from the id cached in the handle while the tree stamp has not advanced. With
// default_stamp 100, a stamp of 100 returns the cached id, and 120 causes a new read.
int64_t default_state(SM_HANDLE* sm) {
  // The variable's presence is what counts, not its value; when it is set, every call reads the
  // table.
  bool no_flagging = std::getenv("VYRNOFLAGGING") != nullptr;
  bool stale = no_flagging;
  int64_t stamp = 0;
  if (!no_flagging) {
    // When any of these flags is set no stamp is fetched, so an id once cached stays in use.
    if (!sm->no_shared_state && !sm->stamp_checks_off && !sm->preloaded) {
      // The state tree moved when the stamp of lineage -1 is newer than the one the
      // cached id was read under; a failed read counts as a change.
      int rc = SM_lineage_get_last_modified(sm, -1, &stamp);
      stale = rc != 0 || stamp > sm->default_stamp;
      // Keeping the old stamp makes the next call compare against it again, rather than against a
      // value that was never read.
      if (rc != 0) stamp = sm->default_stamp;
    } else {
      stamp = sm->default_stamp;
    }
  }
  // -1 means nothing has been cached yet, which forces a read even when the stamp is unchanged.
  if (!stale && sm->default_state != -1) return sm->default_state;
  int64_t state = 0;
  int64_t answer = 0;
  if (read_default_state(sm, &state) == 0) {
    sm->default_state = state;
    answer = state;
  }
  // This stamp was fetched before the state was read. A change landing between the two then
  // carries a newer stamp and is noticed on a later call; fetching it afterwards could hide that
  // change.
  sm->default_stamp = stamp;
  return answer;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Ends a connection's shared state and returns 0 whatever happens. With free_handle 0 the handle
// and its process row survive; otherwise sm must not be used after the call.
int SM_server_close(SM_HANDLE* sm, int32_t free_handle) {
  if (!sm) return 0;
  try {
    namespace sm_ = vyr::sm;
    // Open scans go first, while the instance and handle they depend on are still intact.
    sm_::close_scans(sm);
    sm_registrations_release(sm);
    sm_::free_lineage_stamps(sm);
    sm_::free_table_locks(sm);
    sm_::free_layer_locks(sm);
    DB_INSTANCE* inst = sm->instance;
    // The rows of this connection go; a failure here leaves them to the purge.
    if (writable(sm)) {
      DBS_layer_locks_delete_user(inst, sm->connection_id);
      DBS_state_locks_delete_user(inst, sm->connection_id);
    }
    sm_::free_state_locks(sm);
    if (writable(sm)) {
      DBS_table_locks_delete_user(inst, sm->connection_id);
      DBS_object_locks_delete_user(inst, sm->connection_id);
    }
    // An interval of -1 turns process-row updates off. Otherwise the final figures are written
    // now, before the row may be deleted below.
    if (sm->pinfo_interval != -1) {
      if (writable(sm)) DBS_pinfo_update(inst, &sm->own_pinfo);
      sm->pinfo_written = static_cast<int64_t>(std::time(nullptr));
    }
    if (!free_handle) return 0;
    // A server process's row stays until the purge finds its backend gone; a thread in
    // the client's process shares the process and removes its row itself.
    if (sm->in_process && writable(sm)) DBS_pinfo_delete(inst, sm->connection_id);
    sm_::handle_free(sm);
  } catch (...) {
  }
  return 0;
}

int64_t SM_shared_info(SM_HANDLE* sm, int32_t code) {
  switch (code) {
    // These constants are answered before the null check, so they work without a handle.
    case 25: case 26: case 27: case 29: return 2;
    default: break;
  }
  if (!sm) return 0;
  try {
    switch (code) {
      case 1: case 2: return count_rows(sm, "vyr_process_information");
      case 3: case 4: return count_rows(sm, "vyr_layer_locks");
      case 5: return count_rows(sm, "vyr_layers");
      case 6: return max_id(sm, "vyr_layers", "layer_id");
      case 7: return count_rows(sm, "vyr_table_registry");
      case 8: return max_id(sm, "vyr_table_registry", "registration_id");
      case 9: case 10: return count_rows(sm, "vyr_state_locks");
      case 12: return max_id(sm, "vyr_raster_columns", "rastercolumn_id");
      case 13: case 14: return count_rows(sm, "vyr_table_locks");
      // Codes 15 to 18 and 22 to 24 draw a new id, so asking twice gives two different numbers.
      // The codes do not follow the order of the kinds: 15 draws kind 8, while 18 draws kind 9.
      case 15: return new_id(sm, 8);
      case 16: return new_id(sm, 10);
      case 17: return new_id(sm, 11);
      case 18: return new_id(sm, 9);
      case 19: case 20: return count_rows(sm, "vyr_object_locks");
      case 21: return default_state(sm);
      case 22: return new_id(sm, 5);
      case 23: return new_id(sm, 6);
      case 24: return new_id(sm, 7);
      case 28: return sm->connection_id;
      default: return 0;
    }
  } catch (...) {
    return 0;
  }
}

int64_t SM_shared_info64(SM_HANDLE* sm, int32_t code) { return SM_shared_info(sm, code); }

// Accepts the call and reports success without storing anything.
int SM_layer_set_fid_start(SM_HANDLE*, int32_t, int64_t) { return 0; }

// Clearing comes down to touching the layer; no id is removed here.
int SM_layer_clear_fids(SM_HANDLE* sm, int32_t layer_id) { return SM_layer_touch(sm, layer_id); }

int DB_pinfo_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Without admin tables there are no rows to purge, which counts as success.
  if (!inst->open.system_tables) return 0;
  try {
    return DBS_lock_and_process_tables_purge(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Upgrade hand-over of the set-up driver.
int SM_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  // Both the instance and the old release record are required; log is passed on unchecked.
  // Exceptions are turned into a code below, since none may cross the C interface.
  if (!inst || !old) return QO_INVALID_POINTER;
  try {
    return DBS_instance_upgrade(inst, whole_instance, old, log);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
