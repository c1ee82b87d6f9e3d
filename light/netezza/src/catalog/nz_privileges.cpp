// Table privileges: the owner holds every right; anyone else gets what _V_SYS_PRIV lists
// for the table, every row of it counted (a right held through several grants is one
// right). No user name grants anything by itself.
#include <new>
#include <string>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_privileges.h"

// Answers which rights a user holds on a table as a bit mask. An owner is recognised by name and
// needs no query; for others a statement cached on the connection is prepared at first use, bound
// with the three names and run, and the masks of its rows are merged. An error while preparing or
// running it drops the cached statement, so the following lookup starts afresh. The edit check
// uses the same lookup for the current user and compares the result with the bits it needs.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

// The catalogue's bits for insert and update are the reverse of the NZ_PRIV values: its 4 becomes
// 8 and its 8 becomes 4. An ACLOBJPRIV of 10 (2 + 8) thus gives 2 + 4 = 6, select and update. The
// order of the three markers must match the binding below.
constexpr const char16_t* kMaskSql =
    u" SELECT CASE WHEN int4and(ACLOBJPRIV,2) > 0         THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END + "
    u"        CASE WHEN int4and(ACLOBJPRIV,4) > 0         THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END + "
    u"        CASE WHEN int4and(ACLOBJPRIV,8) > 0         THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END + "
    u"        CASE WHEN int4and(ACLOBJPRIV,16) > 0         THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0 "
    u"        END AS mask  FROM _V_SYS_PRIV WHERE USERNAME = ?  AND OBJECTNAME = ?  AND DATABASENAME = ?  AND "
    u"OBJECTTYPE IN ( 'TABLE' , 'VIEW' ) ";

void copy_name(VYRWCHAR* out, size_t capacity, const VYRWCHAR* in) {
  size_t n = 0;
  for (; in && in[n] && n + 1 < capacity; ++n) out[n] = in[n];
  out[n] = 0;
}

}  // namespace

void db_get_access_info_clear(DB_INSTANCE* inst) { vyr::light::db_access_query_clear(inst); }

// The owner is compared exactly, so it must arrive already folded. After an error the mask may
// hold bits from rows already read; test the return code first.
int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                               const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges) {
  *privileges = 0;
  VYRWCHAR who[NZ_OWNER_LEN] = {};
  copy_name(who, NZ_OWNER_LEN, user ? user : inst->current_user);
  // Only a name passed in is folded; the connection's current user is taken as stored.
  if (user) db_fold_name(inst, who, NZ_OWNER_LEN);
  if (MUB_wstrcmp(owner, who) == 0) {
    *privileges = NZ_PRIV_ALL;
    return NZ_EXIT(inst, 0);
  }
  // The flag is set only after both preparing steps succeed, so a cursor without it is freed and
  // rebuilt.
  if (!inst->access_query_initialized || !inst->access_query) {
    db_get_access_info_clear(inst);
    inst->access_query = new (std::nothrow) vyr::odbc::CliCursor;
    if (!inst->access_query) return NZ_EXIT(inst, QO_OUT_OF_MEMORY);
    // The declared lengths are the capacities of the local buffers less the terminator: 31, 159
    // and 31 characters.
    const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, NZ_OWNER_LEN - 1},
                                              {DB_CT_NSTRING, NZ_TABLE_LEN - 1},
                                              {DB_CT_NSTRING, NZ_DATABASE_LEN - 1}};
    const vyr::common::CursorParam mask_column[] = {{DB_CT_INTEGER, 0}};
    int rc = inst->access_query->prepareWithParams(inst, nullptr, kMaskSql, names);
    if (rc == 0) rc = inst->access_query->readColumnsAs(mask_column);
    if (rc != 0) {
      db_get_access_info_clear(inst);
      return NZ_EXIT(inst, rc);
    }
    inst->access_query_initialized = 1;
  }
  vyr::odbc::CliCursor* q = inst->access_query;
  VYRWCHAR table_part[NZ_TABLE_LEN] = {}, database_part[NZ_DATABASE_LEN] = {};
  copy_name(table_part, NZ_TABLE_LEN, table);
  copy_name(database_part, NZ_DATABASE_LEN, database);
  int rc = q->setWString(1, 0, who);
  if (rc == 0) rc = q->setWString(2, 0, table_part);
  if (rc == 0) rc = q->setWString(3, 0, database_part);
  if (rc == 0) rc = q->execute();
  // Every row of the user's grants on the object counts.
  while (rc == 0) {
    int32_t mask = 0;
    int ind = 0;
    // The first row is read right after execute and fetch moves to the next one. Masks are OR-ed
    // because rows can overlap: 2 and 6 give 6, where a sum would give 8, a different right.
    rc = q->getInt(1, &ind, &mask);
    if (rc == 0 && ind != vyr::common::kCursorNull) *privileges |= mask;
    if (rc == 0) rc = q->fetch();
  }
  // Running out of rows is the normal end, also when there were none; the mask is then 0 and the
  // statement stays cached.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_get_access_info_clear(inst);
  return NZ_EXIT(inst, rc);
}

int db_check_edit_privilege(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                            const VYRWCHAR* table, int32_t needed) {
  int32_t held = 0;
  int rc = S_execute_permission_query(inst, database, owner, table, nullptr, &held);
  if (rc != 0) return rc;
  // Every needed bit must be held: with 6 held, a need of 4 passes and a need of 12 is refused,
  // since only 4 of it is there.
  return (held & needed) == needed ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::netezza

#undef NZ_FAMILY  // the trace family of this file only
