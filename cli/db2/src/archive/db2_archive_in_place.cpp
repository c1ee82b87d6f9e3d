// Archiving in place of a registered table that is not multiversioned: its rows become
// versions with a from-date, a to-date and an archive row id, its keys take the to-date,
// and clients edit it through its archive view. Making it is one unit of work on the
// primary connection, so a failure leaves the table as it was (and no leftovers for a
// later attempt). Removing it gives up the past versions, the archive columns, keys and
// objects: everything up to the columns' drop is one unit (the registry row losing flag
// 0x40000 with it), so a failure rolls the table back with its whole history; DB2 wants
// the table reorganised after the drop, so the row-id index and the lock table follow in
// a second unit. The catalogue row goes last.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "archive/db2_archive_procedures.h"
#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_archive_view.h"
#include "versioning/db2_delta_tables.h"
#include "tables/db2_table_create.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "connection/db2_errors.h"
#include "vyr/backend/registration.h"

namespace vyr::db2 {

namespace {
// Named apart from the archive files compiled beside it.
namespace removal {

using Text = std::u16string;

constexpr char16_t kFromDate[] = u"KWX_FROM_DATE";
constexpr char16_t kToDate[] = u"KWX_TO_DATE";
constexpr char16_t kArchiveOid[] = u"KWX_ARCHIVE_OID";
constexpr int32_t kColumnUuid = 0x100;

int registration_by_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return vyr::common::backend().shared_state_store().registration_get_by_id(inst, id, out);
}

int ddl(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  return rc == kDb2NoRow ? 0 : rc;
}

// The table's UUID columns as the server's column records mark them (none without the hook).
int uuid_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<Text>* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  const Text table = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database) + u"." +
                     vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &n)) return rc;
  int rc = 0;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    if (!(records[i].object_flags & kColumnUuid)) continue;
    const Text c = db_delimited_identifier(vyr::core::wstr(records[i].column_name));
    if (c.empty()) rc = QO_INVALID_NAME;
    else out->push_back(c);
  }
  if (records && h.column_defs_release) h.column_defs_release(n, records);
  return rc;
}

DB_COLUMN_REGINFO column_row(const DB_REGINFO& reg, const char16_t* name) {
  DB_COLUMN_REGINFO r{};
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, reg.database_name);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, reg.owner);
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, reg.table_name);
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, name);
  return r;
}

// The first unit: nothing of it stays when a step fails.
int undo_columns(DB_INSTANCE* inst, DB_REGINFO reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text bare = db_delimited_identifier(vyr::core::wstr(reg.table_name));
  if (owner.empty() || bare.empty()) return QO_INVALID_NAME;
  const Text table = owner + u"." + bare;
  const Text n = vyr::core::widen(std::to_string(reg.registration_id));
  std::vector<Text> uuids;
  if (int rc = uuid_columns(inst, reg, &uuids)) return rc;
  if (int rc = db_archive_drop_view(inst, reg)) return rc;
  // The archive keys first: the past versions' rows go while nothing holds them.
  for (const Text& sql : {u"DROP INDEX " + owner + u".kwx_ct1_" + n,
                          u"ALTER TABLE " + table + u" DROP CONSTRAINT kwx_ct2_" + n,
                          u"ALTER TABLE " + table + u" DROP CONSTRAINT kwx_ct3_" + n,
                          u"DELETE FROM " + table + u" WHERE " + kToDate + u" < TIMESTAMP '9999-12-31 23:59:59.000000'"})
    if (int rc = ddl(inst, sql)) return rc;
  if (int rc = db_archive_rebuild_keys(inst, db_unquote_identifier(owner), db_unquote_identifier(bare), false))
    return rc;
  for (const Text& c : uuids) {
    const Text index = owner + u".UUID_" + n;
    const int dropped = ddl(inst, u"DROP INDEX " + index);
    if (dropped != 0 && dropped != QO_INDEX_NOEXIST && dropped != QO_TABLE_NOEXIST) return dropped;
    if (int rc = ddl(inst, u"CREATE INDEX " + index + u" ON " + table + u"(" + c + u")")) return rc;
  }
  if (int rc = ddl(inst, u"ALTER TABLE " + table + u" DROP " + kFromDate + u" DROP " + kToDate + u" DROP " +
                             kArchiveOid))
    return rc;
  for (const char16_t* c : {kFromDate, kToDate, kArchiveOid}) {
    const DB_COLUMN_REGINFO row = column_row(reg, c);
    if (int rc = DB_column_registry_def_delete(inst, &row)) return rc;
  }
  // Cleared explicitly: the table no longer archives and has no edit view.
  reg.object_flags &= ~DB_REG_ARCHIVING;
  reg.imv_view_name[0] = 0;
  if (int rc = DB_sp_registry_def_update(inst, &reg)) return rc;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  return vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// The second unit, after the table is reorganised: its row-id index unique again, the
// lock table gone.
int undo_objects(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text table = owner + u"." + db_delimited_identifier(vyr::core::wstr(reg.table_name));
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (rowid.empty()) return QO_INVALID_NAME;
  const Text index = db_make_rowid_index_name(reg.registration_id, owner);
  for (const Text& sql : {u"DROP INDEX " + index, u"CREATE UNIQUE INDEX " + index + u" ON " + table + u" (" + rowid + u")",
                          u"DROP TABLE " + db_make_archive_lock_table_name(reg.registration_id, owner)})
    if (int rc = ddl(inst, sql)) return rc;
  return 0;
}

int db_archive_undo_in_table(DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO reg;
  if (int rc = registration_by_id(inst, registration_id, &reg)) return rc;
  if (int rc = db_ddl_unit_end(inst, undo_columns(inst, reg))) return rc;
  const Text table = db_delimited_identifier(vyr::core::wstr(reg.owner)) + u"." +
                     db_delimited_identifier(vyr::core::wstr(reg.table_name));
  if (int rc = db_execute_ddlsql(inst, u"CALL SYSPROC.ADMIN_CMD('REORG TABLE " + table + u"')", true, 3)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_archive_undo_in_table: %d reorganising %U\n", rc,
                     table.c_str());
    return rc;
  }
  return db_ddl_unit_end(inst, undo_objects(inst, reg));
}


constexpr char16_t kOpenEnd[] = u"TIMESTAMP '9999-12-31 23:59:59.000000'";

// The table's rows that the UPDATE numbered (0 for none).
int ddl_count(DB_INSTANCE* inst, const Text& sql, int64_t* rows) {
  *rows = 0;
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, sql);
  int32_t n = 0;
  if (rc == 0) rc = st.executeCount(&n);
  if (rc == 0) *rows = n;
  if (rc == kDb2NoRow || rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  st.close();
  return rc;
}

// A name in the instance's case.
Text in_case(DB_INSTANCE* inst, const char16_t* name) {
  Text out = name;
  if (!inst->identifiers_upper)
    for (char16_t& c : out) c = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
  return out;
}

int db_archive_make_in_table(DB_INSTANCE* inst, DB_REGINFO reg, int64_t moment) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text bare = db_delimited_identifier(vyr::core::wstr(reg.table_name));
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (owner.empty() || bare.empty() || rowid.empty()) return QO_INVALID_NAME;
  const Text table = owner + u"." + bare;
  const Text n = vyr::core::widen(std::to_string(reg.registration_id));
  const bool wide_ids = (reg.object_flags & DB_REG_ROWID_INT64) != 0;
  std::tm utc{};
  const time_t seconds = time_t(moment);
  if (!gmtime_r(&seconds, &utc)) return QO_INVALID_PARAM_VALUE;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "TIMESTAMP '%4d-%02d-%02d %02d:%02d:%02d.000000'", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::vector<Text> uuids;
  if (int rc = uuid_columns(inst, reg, &uuids)) return rc;
  const Text sequence = owner + u".kwx_archive_oid_" + n;
  for (const Text& sql :
       {u"ALTER TABLE " + table + u" ADD " + kFromDate + u" TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP ADD " + kToDate +
            u" TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP ADD " + kArchiveOid + (wide_ids ? u" BIGINT" : u" INTEGER") +
            u" NOT NULL DEFAULT 0",
        u"CREATE SEQUENCE " + sequence + u" START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE",
        u"LOCK TABLE " + table + u" IN EXCLUSIVE MODE"})
    if (int rc = ddl(inst, sql)) return rc;
  // Every row a current version from the moment, numbered 1, 2, 3 ...
  int64_t rows = 0;
  if (int rc = ddl_count(inst,
                         u"UPDATE " + table + u" SET " + kFromDate + u" = " + vyr::core::widen(stamp) + u" , " + kToDate +
                             u" = " + kOpenEnd + u" , " + kArchiveOid + u" = " + sequence + u".NEXTVAL",
                         &rows))
    return rc;
  const Text index = db_make_rowid_index_name(reg.registration_id, owner);
  for (const Text& sql :
       {u"DROP SEQUENCE " + sequence,
        u"ALTER TABLE " + table + u" ALTER " + kFromDate + u" DROP DEFAULT ALTER " + kToDate + u" DROP DEFAULT ALTER " +
            kArchiveOid + u" DROP DEFAULT SET GENERATED ALWAYS AS IDENTITY ( START WITH " +
            vyr::core::widen(std::to_string(rows + 1)) + u", INCREMENT BY 1, CACHE 25 )"})
    if (int rc = ddl(inst, sql)) return rc;
  // The row-id index no longer unique: a row's versions share its id.
  const int dropped = ddl(inst, u"DROP INDEX " + index);
  if (dropped != 0 && dropped != QO_INDEX_NOEXIST && dropped != QO_TABLE_NOEXIST) return dropped;
  if (int rc = ddl(inst, u"CREATE INDEX " + index + u" ON " + table + u" (" + rowid + u")")) return rc;
  if (int rc = db_archive_rebuild_keys(inst, db_unquote_identifier(owner), db_unquote_identifier(bare), true))
    return rc;
  for (const Text& c : uuids) {
    const Text uuid = owner + u".UUID_" + n;
    const int gone = ddl(inst, u"DROP INDEX " + uuid);
    if (gone != 0 && gone != QO_INDEX_NOEXIST && gone != QO_TABLE_NOEXIST) return gone;
    if (int rc = ddl(inst, u"CREATE UNIQUE INDEX " + uuid + u" ON " + table + u"(" + c + u", " + kToDate + u")"))
      return rc;
  }
  const Text lock = db_make_archive_lock_table_name(reg.registration_id, owner);
  for (const Text& sql : {u"CREATE INDEX " + owner + u".kwx_ct1_" + n + u" ON " + table + u" (" + kFromDate + u"," +
                              kToDate + u")",
                          u"ALTER TABLE " + table + u" ADD CONSTRAINT kwx_ct2_" + n + u" UNIQUE (" + kToDate + u"," +
                              rowid + u")",
                          u"ALTER TABLE " + table + u" ADD CONSTRAINT kwx_ct3_" + n + u" UNIQUE (" + kArchiveOid + u")",
                          u"CREATE TABLE " + lock + u" ( dummy CHAR(1) )", u"GRANT SELECT ON " + lock + u" TO PUBLIC"})
    if (int rc = ddl(inst, sql)) return rc;
  DB_COLUMN_REGINFO rows_of[3] = {column_row(reg, in_case(inst, kFromDate).c_str()),
                                  column_row(reg, in_case(inst, kToDate).c_str()),
                                  column_row(reg, in_case(inst, kArchiveOid).c_str())};
  rows_of[0].vyr_type = rows_of[1].vyr_type = DB_CT_DATE;
  rows_of[0].column_size = rows_of[1].column_size = 16;
  rows_of[2].vyr_type = wide_ids ? DB_CT_INT64 : DB_CT_INTEGER;
  rows_of[2].column_size = wide_ids ? 8 : 4;
  if (int rc = DB_column_registry_def_insert(inst, rows_of, 3)) return rc;
  // The edit view writes the registry row with flag 0x40000 and moves its stamp.
  if (int rc = db_archive_create_view(inst, &reg)) return rc;
  DB_ARCHIVE_INFO archive{};
  vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, in_case(inst, kFromDate).c_str());
  vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, in_case(inst, kToDate).c_str());
  return db_sp_archive_def_insert(inst, reg.registration_id, reg.registration_id, utc, archive);
}

}  // namespace removal
}  // namespace

}  // namespace vyr::db2

extern "C" int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history,
                                 int32_t /*option*/) {
  using namespace vyr::db2;
  if (!inst || !history) return QO_INVALID_POINTER;
  // The removal commits its own units of work: a client's open transaction would end with them.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  try {
    if (history->registration_id == 0)
      if (int rc = removal::db_archive_undo_in_table(inst, archiving_id)) return rc;
    return db_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_archive_create_history(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                                         const VYRWCHAR* from_column, const VYRWCHAR* to_column, int64_t start_time) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  // Making archiving commits its unit of work: a client's open transaction would end with it.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  try {
    VYRWCHAR current[DB_REGINFO_NAME_LEN] = {};
    DB_database_get_current(inst, current);
    if (reg->database_name[0] && db_compare_names(reg->database_name, current) != 0) return QO_INVALID_DATABASE;
    // A table archives once: its flag or its catalogue row says it does already.
    if (reg->object_flags & DB_REG_ARCHIVING) return QO_OBJECT_EXISTS;
    DB_ARCHIVE_INFO known{};
    const int found = DB_archive_get_info(inst, reg->registration_id, -1, &known);
    if (found == 0) return QO_OBJECT_EXISTS;
    if (found != QO_NOT_ARCHIVED) return found;
    if (history_table && history_table[0]) {
      // The history table is a copy of the business table with the two date columns.
      if (!from_column || !to_column || !from_column[0] || !to_column[0]) return QO_INVALID_POINTER;
      return db_ddl_unit_end(inst, db_registered_table_create_shadow_table(
                                       inst, *reg, kTableHistory, vyr::core::wstr(history_table), false,
                                       vyr::core::wstr(from_column), vyr::core::wstr(to_column)));
    }
    if (start_time == 0) return QO_INVALID_PARAM_VALUE;
    return db_ddl_unit_end(inst, removal::db_archive_make_in_table(inst, *reg, start_time));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
