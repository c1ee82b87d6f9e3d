// Conversion locks: one storage conversion of a registered table at a time. An Oracle
// user lock named after the registration, held by the converting session until it is
// released, and an exclusive table lock of the connection beside it, placed and removed
// by lock_util in the same block.
#include <chrono>
#include <string>
#include <thread>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {

namespace {

int32_t registration_of(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* id) {
  if (!table || !*table) return QO_INVALID_PARAM_VALUE;
  OraTableName parts;
  if (int32_t rc = db_parse_table_name(table, db_connected_user(inst), &parts)) return rc;
  DB_REGINFO reg{};
  // The root's store reads the registry (the folder above this one).
  if (int32_t rc = db_shared_state_store().registration_get_by_parts(inst, u"", parts.owner.c_str(),
                                                                     parts.table.c_str(), &reg))
    return rc;
  *id = reg.registration_id;
  return 0;
}

std::u16string lock_name(int32_t registration_id) {
  return u"VYR_Conversion_ID#" + vyr::core::widen(std::to_string(registration_id));
}

}  // namespace

int32_t OraSharedStateStore::conversion_lock_add(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t registration_id = 0;
  if (int32_t rc = registration_of(inst, table, &registration_id)) return rc;
  const std::u16string& a = inst->admin_schema;
  // Time-out 0: a conversion already running is a conflict at once. The user lock
  // outlives commits; the release below gives it back.
  const std::u16string block = db_package_block(
      a,
      u"DECLARE lock_handle  VARCHAR2(128); lock_status  INTEGER; table_lock  " + a +
          u".lock_util.table_lock_t; ",
      u"DBMS_LOCK.ALLOCATE_UNIQUE (:lock_name, lock_handle); lock_status := DBMS_LOCK.REQUEST (lock_handle, "
      u"DBMS_LOCK.X_MODE, 0, FALSE); IF lock_status = 0 THEN table_lock.vyr_id := :vyr_id; "
      u"table_lock.registration_id := :registration_id; table_lock.lock_type := 'E'; " +
          a + u".lock_util.add_table_lock (table_lock); ELSE RAISE_APPLICATION_ERROR (" + a +
          u".vyr_util.QO_LOCK_CONFLICT, 'Attempt to place conversion lock  ' || :lock_name || ' conflicts  with "
          u"existing conversion lock'); END IF;");
  std::u16string name = lock_name(registration_id);
  int32_t vyr_id = db_get_current_vyr_id(inst);
  const OraPackageBind binds[] = {{":lock_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
                                  {":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":registration_id", &registration_id, 4, SQLT_INT}};
  return db_package_run(inst, block, binds, "Error in PL/SQL block to add  conversion lock.");
}

int32_t OraSharedStateStore::conversion_lock_release(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t registration_id = 0;
  if (int32_t rc = registration_of(inst, table, &registration_id)) return rc;
  // Other connections re-read the stamps the conversion moved before the lock goes:
  // wait their interval, at most 5 s.
  const int32_t interval = inst->config ? inst->config->tlminterval : 0;
  if (interval > 0) {
    const int32_t seconds = interval < 5 ? interval : 5;
    if (inst->sleep_ms)
      inst->sleep_ms(inst, seconds * vyr::core::wait_unit_ms());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(seconds * vyr::core::wait_unit_ms()));
  }
  const std::u16string& a = inst->admin_schema;
  const std::u16string block =
      db_package_block(a, u"DECLARE lock_handle  VARCHAR2(128); lock_status  INTEGER; ",
                       a + u".lock_util.delete_table_lock (:vyr_id,:registration_id); DBMS_LOCK.ALLOCATE_UNIQUE "
                           u"(:lock_name, lock_handle); lock_status := DBMS_LOCK.RELEASE (lock_handle);");
  std::u16string name = lock_name(registration_id);
  int32_t vyr_id = db_get_current_vyr_id(inst);
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":registration_id", &registration_id, 4, SQLT_INT},
                                  {":lock_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR}};
  return db_package_run(inst, block, binds, "Error in PL/SQL block to release lock after conversion.");
}

}  // namespace vyr::ora
