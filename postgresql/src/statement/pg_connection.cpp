/*
 * Builds the text that opens a transaction, brings identifiers and role names into the form the
 * database takes, and serves two small instance requests. The opening text depends on the
 * instance's isolation level and proxy role, which are read afresh at each call.
 */
#include "statement/pg_connection.h"

#include <cstring>
#include <new>
#include <string>

#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

extern "C" VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);

namespace vyr::pg {

namespace {

using U = std::u16string;

}  // namespace

std::string db_quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// With snapshot isolation and a changed role "gis" the result is BEGIN ISOLATION LEVEL REPEATABLE
// READ; SET ROLE "gis". An empty role gives RESET ROLE. A connection other than the primary gets a
// bare BEGIN.
std::string db_trans_begin_command(const DB_INSTANCE* inst, bool primary) {
  std::string cmd = "BEGIN";
  if (!inst || !primary) return cmd;
  switch (inst->isolation_level) {
    case PG_ISOLATION_READ_COMMITTED: cmd += " ISOLATION LEVEL READ COMMITTED"; break;
    case PG_ISOLATION_READ_UNCOMMITTED: cmd += " ISOLATION LEVEL READ UNCOMMITTED"; break;
    case PG_ISOLATION_SNAPSHOT: cmd += " ISOLATION LEVEL REPEATABLE READ"; break;
    default: break;
  }
  if (inst->proxy && inst->proxy->role_changed) {
    std::string role;
    role = vyr::core::narrow(inst->proxy->role);
    cmd += role.empty() ? "; RESET ROLE" : "; SET ROLE " + db_quote_identifier(role);
  }
  return cmd;
}

int db_role_name_from_client(const VYRWCHAR* given, U* role) {
  role->clear();
  U s = given ? U(given) : U();
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') {
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      // A doubled quote is skipped to its second half, so "a""b" becomes a"b. The bound i + 2
      // keeps the closing quote out of such a pair.
      if (s[i] == u'"' && i + 2 < s.size() && s[i + 1] == u'"') ++i;
      *role += s[i];
    }
  } else {
    if (db_check_table_name(nullptr, s.c_str()) != 0) return QO_INVALID_PARAM_VALUE;
    for (char16_t c : s) *role += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  }
  if (role->empty() || role->size() >= PG_USER_LEN) return QO_INVALID_PARAM_VALUE;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  int rc = DB_instance_stored_procedures_exists(inst, nullptr);
  // These three codes are answers, not failures: 0 means not upgradeable, the other two mean
  // upgradeable. Any other code is passed on and *answer stays as it was.
  if (rc == 0 || rc == 1 || rc == QO_RELEASE_MISMATCH) {
    *answer = rc == 0 ? 0 : 1;
    return 0;
  }
  return rc;
}

int DB_connection_disable_schema_cache(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_layer_cache_trim(inst);
  inst->open.schema_cache = 0;
  return 0;
}

}  // extern "C"
