// Clean-up after connections that are gone. A live connection holds its user lock
// (pinfo_util's prefix and its id); a lock another session gets at once without waiting
// is a dead holder's, and only then are its rows logged off. The requests release on
// commit, so the cleaning transaction keeps no lock of another connection.
#include <string>

#include "shared_state/ora_cleanup.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_vya.h"
#include "vyr/core/wstring.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr const char* kDisconnectMessage = "Error in PL/SQL block to clean up on disconnect.";

// The request of one row's connection lock; `then` runs when it was granted (0) or is
// already this session's (4).
std::u16string lock_test(const std::u16string& a, const std::u16string& then) {
  return u"lock_name := " + a + u".pinfo_util.C_connection_lock_prefix || TO_CHAR(pinfo.vyr_id); "
         u"DBMS_LOCK.ALLOCATE_UNIQUE (lock_name, lock_handle); "
         u"lock_status := DBMS_LOCK.REQUEST (lock_handle, DBMS_LOCK.X_MODE, 0, TRUE); "
         u"IF lock_status = 0 OR lock_status = 4 THEN " + then + u" END IF;";
}

constexpr const char16_t* kDeclare =
    u"DECLARE lock_name VARCHAR2(128); lock_handle VARCHAR2(128); lock_status INTEGER; ";

}  // namespace

std::u16string db_dead_connections_block(const std::u16string& a) {
  return db_package_block(
      a, kDeclare,
      u"FOR pinfo IN (SELECT vyr_id FROM " + a + u".process_information) LOOP IF pinfo.vyr_id <> " + a +
          u".pinfo_util.get_current_vyr_id THEN " +
          lock_test(a, a + u".pinfo_util.logoff (pinfo.vyr_id, " + a + u".pinfo_util.C_is_direct_connection);") +
          u" END IF; END LOOP;");
}

std::u16string db_disconnect_cleanup_block(const std::u16string& a) {
  return db_package_block(
      a, kDeclare,
      u"FOR pinfo IN (SELECT vyr_id, direct_connect FROM " + a + u".process_information WHERE owner = " + a +
          u".vyr_util.vyr_user) LOOP IF pinfo.vyr_id = " + a +
          u".pinfo_util.get_current_vyr_id THEN IF pinfo.direct_connect = " + a +
          u".pinfo_util.C_is_direct_connection THEN " + a +
          u".pinfo_util.delete_pinfo (pinfo.vyr_id); END IF; ELSE " +
          lock_test(a, a + u".pinfo_util.logoff (pinfo.vyr_id, pinfo.direct_connect);") + u" END IF; END LOOP;");
}

int OraSharedStateStore::dead_connections_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  const std::u16string& a = inst->admin_schema;
  const int32_t rc = db_package_run(inst, db_dead_connections_block(a), {}, kDisconnectMessage);
  if (rc != 0) return rc;
  // Locks whose connection has no row any more; each on its own, failures ignored.
  for (const char16_t* t : {u"layer_locks", u"state_locks", u"table_locks", u"object_locks"}) {
    const std::u16string sql = u"DELETE FROM " + a + u"." + t + u" WHERE vyr_id NOT IN (SELECT vyr_id FROM " + a +
                               u".process_information)";
    db_execute_immediate(inst, sql.c_str(), 0, kExecCommit);
  }
  return 0;
}

// Instances of release 100000 and later keep their purge in pinfo_util; this one's
// admin schema is asked (the other instances' are purged by their own connections).
int OraSharedStateStore::shared_tables_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  RELEASE_RECORD release{};
  if (DB_instance_get_release(inst, &release) != 0 || release.release < 100000) return dead_connections_purge(inst);
  const std::u16string& a = inst->admin_schema;
  int32_t count = 0;
  const OraPackageBind binds[] = {{":new_count", &count, 4, SQLT_INT}};
  const std::string message =
      "Error in PL/SQL block to clean  upleftover entries for " + vyr::core::narrow(a.c_str()) + " instance";
  return db_package_run(inst, db_package_call_text(a, u"pinfo_util", u"purge_unused", u":new_count"), binds,
                        message.c_str());
}

int OraSharedStateStore::disconnect_cleanup(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  return db_package_run(inst, db_disconnect_cleanup_block(inst->admin_schema), {}, kDisconnectMessage);
}

}  // namespace vyr::ora
