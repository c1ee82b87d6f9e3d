#include "vyr/cli/shared_state/pinfo_rows.h"

#include <climits>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr char16_t kPinfoColumns[] =
    u"vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, "
    u"owner, direct_connect, sysname, nodename, xdr_needed";

bool yes(const char* flag) { return flag[0] == 'Y' || flag[0] == 'y'; }

int read_row(const PinfoPolicy& p, vyr::odbc::CliCursor& c, SM_PINFO* out) {
  *out = SM_PINFO{};
  int null = 0;
  int32_t value = 0;
  int rc = c.getInt(1, &null, &out->connection_id);
  if (rc == 0) rc = c.getInt(2, &null, &out->pid);
  SQL_TIMESTAMP_STRUCT started{};
  if (rc == 0 && (rc = c.getDate(3, &null, &started)) == 0) out->start_time = p.time_from_timestamp(started);
  int64_t* wide[] = {&out->rcount, &out->wcount, &out->opcount};
  for (int16_t i = 0; i < 3 && rc == 0; ++i)
    if ((rc = c.getInt(int16_t(4 + i), &null, &value)) == 0) *wide[i] = value;
  if (rc == 0) rc = c.getInt(7, &null, &out->numlocks);
  int64_t* buffers[] = {&out->fb_partial, &out->fb_count, &out->fb_fcount, &out->fb_kbytes};
  for (int16_t i = 0; i < 4 && rc == 0; ++i)
    if ((rc = c.getInt(int16_t(8 + i), &null, &value)) == 0) *buffers[i] = value;
  if (rc == 0) rc = c.getWString(12, &null, out->owner, SM_PINFO_OWNER_LEN);
  char flag[4] = {};
  if (rc == 0 && (rc = c.getString(13, &null, flag, sizeof flag)) == 0) out->direct_connect = yes(flag) ? 1 : 0;
  if (rc == 0) rc = c.getString(14, &null, out->sysname, SM_PINFO_NAME_LEN);
  if (rc == 0) rc = c.getString(15, &null, out->nodename, SM_PINFO_NAME_LEN);
  if (rc == 0 && (rc = c.getString(16, &null, flag, sizeof flag)) == 0) out->xdr = yes(flag) ? 1 : 0;
  return rc;
}

}  // namespace

int db_pinfo_get(const PinfoPolicy& p, DB_INSTANCE* inst, const char16_t* column, int32_t key, SM_PINFO* out) {
  const int32_t pair[2] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"SELECT " + std::u16string(kPinfoColumns) + u" FROM " +
                                        p.table(inst, u"VYR_process_information") + u" WHERE " + column +
                                        u" = ?",
                                    1, pair, true, p.read_kind);
  if (rc == 0) rc = cursor.setInt(1, 0, key);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_PROCESS_NOT_FOUND;
  return rc != 0 ? rc : read_row(p, cursor, out);
}

int db_pinfo_delete(const PinfoPolicy& p, DB_INSTANCE* inst, int32_t vyr_id) {
  const int32_t pair[2] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"{ call " + p.table(inst, u"VYR_pinfo_def_delete") + u" (?) }", 1,
                                    pair, false, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt(1, 0, vyr_id);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_pinfo_counter_values(const SM_PINFO* info, int32_t out[9]) {
  const int64_t values[9] = {info->connection_id, info->rcount,   info->wcount,   info->opcount,  info->numlocks,
                             info->fb_partial,    info->fb_count, info->fb_fcount, info->fb_kbytes};
  for (int i = 0; i < 9; ++i) {
    if (values[i] < INT32_MIN || values[i] > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    out[i] = static_cast<int32_t>(values[i]);
  }
  return 0;
}

int db_pinfo_update(const PinfoPolicy& p, DB_INSTANCE* inst, const SM_PINFO* info) {
  int32_t values[9];
  if (int rc = db_pinfo_counter_values(info, values)) return rc;
  int32_t pairs[18];
  for (int i = 0; i < 9; ++i) pairs[2 * i] = DB_CT_INTEGER, pairs[2 * i + 1] = 4;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr, u"{ call " + p.table(inst, u"VYR_pinfo_def_update") + u" (?,?,?,?,?,?,?,?,?) }", 9,
      pairs, false, vyr::odbc::kCursorAutonomous);
  for (int16_t i = 0; i < 9 && rc == 0; ++i) rc = cursor.setInt(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_pinfo_scan(const PinfoPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t kind, SM_PINFO* out,
                  SmScanState** scan) {
  const std::u16string sql =
      u"SELECT " + std::u16string(kPinfoColumns) + u" FROM " + p.table(inst, u"VYR_process_information");
  return db_scan_step(inst, mode, scan, kind, 1, sql, false, 0,
                      [&](vyr::odbc::CliCursor& c) { return read_row(p, c, out); });
}

}  // namespace vyr::cli
