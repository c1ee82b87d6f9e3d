// A registration's id ranges on Informix: handed out and taken back by the two routines of
// its id table i<n>, named with the registration's database and owner, on the secondary
// connection and committed at once.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "shared_state/ifx_generators.h"
#include "shared_state/ifx_routine_calls.h"
#include "shared_state/ifx_sequences.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using std::u16string;


u16string id_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// The open-ended row of a type moved after its returned ranges are dropped, each statement
// committed: a row that cannot move loses those ranges, never hands an id out twice. A
// type without its row, or an id table not made yet, is -37, or nothing to move (0) when
// `none_is_nothing`.
int move_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
              const u16string& drop_ranges, const u16string& update, bool none_is_nothing = false) {
  const u16string table = db_make_registration_object_name(u"i", registration_id, database, owner);
  int rc = db_execute_ddlsql_secondary(inst, u"DELETE FROM " + table + drop_ranges, true, kKeepOpen);
  if (rc == kNoRowTouched) rc = 0;
  if (rc == QO_TABLE_NOEXIST && none_is_nothing) {
    DB_instance_clear_xerr(inst);
    return 0;
  }
  if (rc == 0) rc = db_execute_ddlsql_secondary(inst, u"UPDATE " + table + update, true, kCommitAfter);
  if (rc == kNoRowTouched) rc = none_is_nothing ? 0 : QO_TABLE_NOEXIST;
  return rc;
}

}  // namespace

int InformixSharedStateStore::object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  const std::u16string_view sequence = db_object_id_sequence(id_type);
  if (sequence.empty()) return QO_FAILURE;
  return db_sequence_get_next(inst, sequence, id);
}

int InformixSharedStateStore::registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                   int32_t registration_id, int32_t id_type, int64_t count,
                                                   int64_t* first, int64_t* obtained) {
  if (!inst || !first || !obtained) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  *first = 0;
  *obtained = 0;
  if (!db_id_type_valid(&id_type)) return QO_FAILURE;
  const std::u16string routine = db_make_registration_routine_name(database, owner, registration_id, u"_get_ids");
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, u"{call " + routine + u" (?,?)}", 2, pairs, true,
                                    vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt(1, 0, id_type);
  if (rc == 0) rc = cursor.setInt64(2, 0, count);
  if (rc == 0) rc = cursor.executeQuery();
  uint64_t base = 0;
  int64_t taken = 0;
  int ind = 0;
  if (rc == 0) rc = cursor.getUInt64(1, &ind, &base);
  if (rc == 0) rc = cursor.getInt64(2, &ind, &taken);
  const bool missing = rc != 0 && cursor.lastError().native == kRoutineMissing;
  if (int c = db_routine_finish(inst, cursor, rc)) return missing ? QO_TABLE_NOEXIST : c;
  // The ids are BIGINT columns: a base past them is no id.
  if (base > uint64_t(INT64_MAX)) return QO_INVALID_PARAM_VALUE;
  // No open-ended row for the type hands out nothing.
  if (base == 0 && count >= 0) return QO_TABLE_NOEXIST;
  *first = int64_t(base);
  *obtained = taken;
  return 0;
}

int InformixSharedStateStore::registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                      const VYRWCHAR* owner, int32_t registration_id,
                                                      int32_t id_type, int64_t first, int64_t count) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (!db_id_type_valid(&id_type)) return QO_FAILURE;
  const std::u16string routine = db_make_registration_routine_name(database, owner, registration_id, u"_return_ids");
  return db_call_routine(inst, u"{call " + routine + u" (?,?,?)}",
                         {routine_int(id_type), routine_bigint(first), routine_bigint(count)}, nullptr);
}

int InformixSharedStateStore::registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                        const VYRWCHAR* owner, int32_t registration_id,
                                                        int32_t id_type, int64_t next) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_id_type_valid(&id_type)) return QO_FAILURE;
  const u16string type = id_text(id_type);
  return move_base(inst, database, owner, registration_id, u" WHERE id_type = " + type + u"     AND num_ids != -1",
                   u" SET base_id = " + id_text(next) + u" WHERE id_type = " + type);
}

int InformixSharedStateStore::registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                     const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                                                     int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_id_type_valid(&id_type)) return QO_FAILURE;
  const u16string type = id_text(id_type);
  // A registration that has drawn no ids has no id table, and a type never asked for no
  // row: either way there is nothing to reset, and the first draw starts it afresh.
  return move_base(inst, database, owner, registration_id, u" WHERE id_type = " + type + u" AND num_ids <> -1",
                   u" SET base_id = " + id_text(base) + u", last_id = " + id_text(base) + u" WHERE id_type = " + type,
                   true);
}

}  // namespace vyr::informix
