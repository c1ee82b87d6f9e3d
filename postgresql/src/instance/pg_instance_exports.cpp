// The connection's user (the proxy user when one is set) and the server's liveness test.
#include <string>

#include "catalog/pg_instance_query.h"
#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

// A name kept in the instance is answered without asking the server; only an empty one leads to
// the query for the real user. The buffer must hold PG_NAME_LEN characters.
int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  if (inst->user_name[0]) {
    wcopy(name, PG_NAME_LEN, inst->user_name);
    return 0;
  }
  return DB_instance_get_real_user(inst, name);
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor cur;
  int rc = cur.executeImmediate(inst, nullptr, u"Select 1");
  // Only an I/O error is logged, with the server's own code and message; other failures are just
  // returned.
  if (rc == QO_DB_IO_ERROR) {
    std::string msg;
    msg = vyr::core::narrow(inst->common.xerr.message);
    log_print(inst, 0, "Error in testing server status (%d)\nError: << %s >>\n", int(inst->common.xerr.dbms_code),
              msg.c_str());
  }
  return rc;
}

}  // extern "C"
