// What a connection answers of itself: its users, the read-only flag, the check of the
// administration password, the instance lock the set-up and upgrades take, and the
// back-end's release texts.
#include <cstring>
#include <string>

#include "connection/ora_instance.h"
#include "instance/ora_accessors.h"
#include "instance/ora_dba_password.h"
#include "session/ora_proxy.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr size_t kUserLen = 32;

void copy_name(VYRWCHAR* out, const std::u16string& name) {
  const size_t n = name.size() < kUserLen ? name.size() : kUserLen;
  std::memcpy(out, name.data(), n * sizeof(VYRWCHAR));
  out[n] = 0;
}

}  // namespace

namespace vyr::ora {

// Named with the admin schema, as every object the engine touches; a DDL statement, so
// that the end-of-transaction reset follows Oracle's implicit commit.
int32_t db_instance_xml_xflags_add(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = u"ALTER TABLE " + inst->admin_schema + u".VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0";
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

}  // namespace vyr::ora

extern "C" {

// A password that holds an "@" would carry a connect string of its own.
int DB_instance_check_password(const char* password) {
  return password && std::strchr(password, '@') ? QO_INVALID_USER : 0;
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  if (inst->current_user.empty() || inst->current_user == u"/") {
    vyr_xerr_clear(&inst->common.xerr);
    const int32_t rc = vyr::ora::db_instance_reread_user(inst);
    if (rc != 0) return rc;
  }
  copy_name(user, inst->current_user);
  return 0;
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* user) { return DB_instance_get_real_user(inst, user); }

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  copy_name(user, inst->admin_schema);
  return 0;
}

int DB_instance_is_read_only(DB_INSTANCE* inst) { return inst && inst->read_only ? 1 : 0; }

int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* user) {
  if (!inst) return 0;
  const std::u16string given = user ? std::u16string(user) : std::u16string();
  const std::u16string& reference =
      !given.empty() && !inst->schema_name.empty() ? inst->schema_name : inst->admin_schema;
  return MUB_wstrcasecmp(given.c_str(), reference.c_str()) == 0 ? 1 : 0;
}

// Always compared, whatever the admin schema: exact and in constant time, against the
// salted hash the administration open made.
int DB_instance_check_dba_password(DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst || !inst->opened_as_dba || !inst->dba_hash_set) return QO_FAILURE;
  return vyr::ora::db_dba_password_matches(inst, password) ? 0 : QO_LOGIN_REFUSED;
}

int DB_instance_lock(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->instance_lock_off) return 0;
  const int32_t rc = vyr::ora::db_execute_immediate(inst, u"LOCK TABLE VERSION IN EXCLUSIVE MODE NOWAIT", 0,
                                                     vyr::ora::kExecDefault);
  if (rc == 0) return 0;
  if (rc == 942 || rc == 1403) return QO_FAILURE;
  // The failed LOCK opened a transaction: end it.
  vyr::ora::db_commit(inst);
  return rc == 54 ? QO_LOCK_CONFLICT : QO_DB_IO_ERROR;
}

}  // extern "C"

// Neither isolation levels nor connection pooling exist on the Oracle back-end.
extern "C" {

int DB_instance_get_current_isolation_level(DB_INSTANCE*, int32_t*) { return QO_FUNCTION_NOT_SUPPORTED; }
int DB_instance_set_isolation_level(DB_INSTANCE*, int32_t) { return QO_FUNCTION_NOT_SUPPORTED; }
int DB_instance_is_isolation_allowed(DB_INSTANCE*, int32_t, int32_t*) { return QO_FUNCTION_NOT_SUPPORTED; }
int DB_connection_acquire(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }
int DB_connection_release(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }

}  // extern "C"
