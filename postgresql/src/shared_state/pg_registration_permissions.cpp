// The current user's privileges on a registered table, for the lock requests that
// check them before placing a table lock.
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/registration_permissions.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

int read_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t* bits) {
  // The table's schema is the registration's own when it keeps one, else its owner's.
  std::u16string sql = from_utf8(
      "SELECT (CASE WHEN pg_catalog.has_table_privilege(c.oid, 'SELECT') THEN 2 ELSE 0 END) | "
      "(CASE WHEN pg_catalog.has_table_privilege(c.oid, 'UPDATE') THEN 4 ELSE 0 END) | "
      "(CASE WHEN pg_catalog.has_table_privilege(c.oid, 'INSERT') THEN 8 ELSE 0 END) | "
      "(CASE WHEN pg_catalog.has_table_privilege(c.oid, 'DELETE') THEN 16 ELSE 0 END) FROM " +
      db_systab_name(inst, "vyr_table_registry") +
      " r JOIN pg_catalog.pg_namespace n ON n.nspname = coalesce(r.schema, r.owner) "
      "JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = r.table_name "
      "WHERE r.registration_id = $1");
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, registration.registration_id);
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) {
    int ind = 0;
    int32_t v = 0;
    rc = cur.getInt(1, &ind, &v);
    if (rc == 0) *bits = ind ? 0 : v;
  }
  cur.close();
  // A read: the bookkeeping transaction ends without changes either way.
  int crc = db_trans_commit_secondary(inst);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  return rc != 0 ? rc : crc;
}

}  // namespace

extern "C" int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                               int32_t* bits) {
  return vyr::common::db_registration_export_get_permissions(inst, registration, bits, read_permissions);
}
