// Row ids of a registered table's rows by UUID on SQL Server (the run in
// vyr/cli/stream/rowid_by_uuid.h): the session's temporary table #VYR_UUID_TEMP, made once
// per session and left empty (or #t<registration> for a log file's call), and the T-SQL
// joins to the table, a versioned table's adds table and a history table's current rows.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "vyr/cli/stream/rowid_by_uuid.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr const char16_t* kUuidTemp = u"#VYR_UUID_TEMP";

// Made at the session's first call: asked of the catalogue, not found by a failure.
int ensure_uuid_table(DB_INSTANCE* inst) {
  int32_t exists = 0;
  if (int rc = db_fetch_int(inst, u"SELECT CASE WHEN OBJECT_ID('tempdb..#VYR_UUID_TEMP') IS NULL THEN 0 ELSE 1 END",
                            &exists))
    return rc;
  if (exists) return 0;
  return db_execute_immediate(inst, u"CREATE TABLE #VYR_UUID_TEMP (globalid uniqueidentifier)", true, 0);
}

// A table that keeps its history: only the current row of a UUID, its open-ended date bound.
constexpr int32_t kHistoryPair[] = {DB_CT_DATE, 16};

vyr::cli::UuidJoin uuid_join(std::u16string sql, bool history) {
  vyr::cli::UuidJoin join;
  join.sql = std::move(sql);
  join.markers = history ? 1 : 0;
  join.pairs = kHistoryPair;
  join.bind = [](vyr::odbc::CliCursor* c) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    return c->setDate(1, 0, &open);
  };
  return join;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  if (!s || !s->common.instance || !reg || !uuid_column) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!uuids || !row_ids) return QO_INVALID_POINTER;
  std::fill(row_ids, row_ids + count, 0);
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  // The column name reaches the join text: a plain identifier only.
  if (DB_check_identifier(inst, uuid_column) != 0 || !reg->rowid_column[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string table = db_edit_registered_name(inst, *reg);
  const std::u16string r = db_edit_column_name(reg->rowid_column), u = db_edit_column_name(uuid_column);
  const bool versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
  const bool history = db_edit_archives_in_place(*reg);
  std::u16string sql;
  if (versioned) {
    const std::u16string adds = db_edit_beside(inst, *reg, u"a" + vyr::common::db_decimal(reg->registration_id));
    auto part = [&](const std::u16string& t) {
      return u"SELECT distinct b." + r + u", t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN " + t +
             u" b ON t.globalid = b." + u + u" WHERE b." + r + u" IS NOT NULL";
    };
    sql = u"SELECT V." + r + u", V.globalid FROM (" + part(table) + u" UNION " + part(adds) + u") V";
  } else {
    sql = u"SELECT b." + r + u", t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN " + table + u" b ON t.globalid = b." +
          u;
    // A table that keeps its history: only the current row of a UUID.
    if (history) sql += u" AND b.KWX_TO_DATE = ?";
  }
  const vyr::cli::UuidTempTable temp{
      [inst] { return ensure_uuid_table(inst); }, u"INSERT INTO " + std::u16string(kUuidTemp) + u" VALUES (?)",
      [inst] {
        // The table stays for the session, empty.
        const int truncated = db_execute_immediate(inst, u"TRUNCATE TABLE #VYR_UUID_TEMP", false, 0);
        if (truncated != 0)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "DB_stream_query_rowid_by_uuid: WARNING: Could not truncate temporary table %U, rc = %d.\n\n",
                           kUuidTemp, truncated);
        return truncated;
      }};
  return vyr::cli::db_uuid_row_ids(inst, s, temp, uuid_join(std::move(sql), history), uuids, count, row_ids);
}

int DB_stream_query_rowid_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found,
                                  DB_LOGFILE_INFO* log_info) {
  if (!s || !s->common.instance || !reg || !uuid_column || !log_info) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && (!uuids || !not_found))) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  // The column name reaches the table's definition and the join: a plain identifier only.
  if (DB_check_identifier(inst, uuid_column) != 0 || !reg->rowid_column[0]) return QO_INVALID_PARAM_VALUE;
  std::fill(not_found, not_found + (count + 31) / 32, 0u);
  const std::u16string temp = u"#t" + vyr::common::db_decimal(reg->registration_id);
  const std::u16string table = db_edit_registered_name(inst, *reg);
  const std::u16string r = db_edit_column_name(reg->rowid_column), u = db_edit_column_name(uuid_column);
  // The log file names its table as database.owner.table.
  std::u16string log_table = vyr::core::wstr(reg->database_name);
  if (log_table.empty()) log_table = db_current_database_name(inst);
  log_table += u"." + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  const bool history = db_edit_archives_in_place(*reg);
  std::u16string sql;
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    const std::u16string adds = db_edit_beside(inst, *reg, u"a" + vyr::common::db_decimal(reg->registration_id));
    sql = u"SELECT U_." + r + u", t." + u + u" FROM " + temp + u" t LEFT OUTER JOIN (SELECT b." + r + u", b." + u +
          u" FROM " + table + u" b UNION SELECT a." + r + u", a." + u + u" FROM " + adds + u" a) U_ ON t." + u +
          u" = U_." + u;
  } else {
    sql = u"SELECT b." + r + u", t." + u + u" FROM " + temp + u" t LEFT OUTER JOIN " + table + u" b ON t." + u +
          u" = b." + u;
    if (history) sql += u" AND b.KWX_TO_DATE = ?";
  }
  const vyr::cli::UuidTempTable table_of_call{
      [&] { return db_execute_immediate(inst, u"CREATE TABLE " + temp + u" (" + u + u" uniqueidentifier)", true, 0); },
      u"INSERT INTO " + temp + u" VALUES (?)",
      [&] {
        const int dropped = db_execute_immediate(inst, u"DROP TABLE " + temp, false, 0);
        if (dropped)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "DB_stream_query_rowid_by_uuid: WARNING: Could not drop temporary table %U, rc = %d.\n\n",
                           temp.c_str(), dropped);
        return dropped;
      }};
  return vyr::cli::db_uuid_row_ids_to_log(inst, s, *reg, log_table, table_of_call,
                                          uuid_join(std::move(sql), history), uuids, count, not_found, log_info);
}

}  // extern "C"
