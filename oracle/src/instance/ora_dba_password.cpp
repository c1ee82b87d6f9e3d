// The administration password as a salted digest (vyr/common/secret_digest.h), made at
// open and wiped at close.
#include "instance/ora_dba_password.h"

#include "vyr/common/secret_digest.h"

namespace vyr::ora {

void db_dba_password_keep(DB_INSTANCE* inst, const std::u16string& password) {
  // Without a digest no password matches: the check refuses rather than accepts.
  inst->dba_hash_set =
      vyr::common::secret_digest_keep(password.data(), password.size(), inst->dba_salt, inst->dba_hash) ? 1 : 0;
}

int db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst->dba_hash_set || !password) return 0;
  size_t len = 0;
  while (password[len]) ++len;
  return vyr::common::secret_digest_matches(password, len, inst->dba_salt, inst->dba_hash) ? 1 : 0;
}

void db_dba_password_wipe(DB_INSTANCE* inst) {
  vyr::common::secret_wipe(inst->dba_salt, sizeof inst->dba_salt);
  vyr::common::secret_wipe(inst->dba_hash, sizeof inst->dba_hash);
  inst->dba_hash_set = 0;
}

}  // namespace vyr::ora
