// The registered table behind a multiversioned view's name.

#include "statement/pg_cursor.h"
#include "statement/pg_trans.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

using namespace vyr::pg;

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  if (!inst || !name || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  if (!inst->open.system_tables) return 0;
  try {
    VYRWCHAR db[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, view[DB_REGINFO_TABLE_LEN] = {};
    int rc = DB_table_parse_name(inst, name, db, owner, view);
    if (rc != 0) return rc;
    DBCursor cur;
    cur.useConnection(1);
    cur.disableSavepoint();
    static const PgParamDef defs[2] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}};
    std::u16string sql = from_utf8("SELECT table_name FROM " + db_systab_name(inst, "vyr_table_registry") +
                                   " WHERE owner = $1 AND lower(imv_view_name) = lower($2)");
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
    if (rc == 0) rc = cur.setWString(1, 0, owner);
    if (rc == 0) rc = cur.setWString(2, 0, view);
    if (rc == 0) rc = cur.executeDiscard();
    int ind = 0;
    if (rc == 0) cur.getWString(1, &ind, table, DB_REGINFO_TABLE_LEN);
    cur.close();
    db_trans_commit_secondary(inst);
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
