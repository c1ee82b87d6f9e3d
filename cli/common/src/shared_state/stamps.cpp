#include "vyr/cli/shared_state/stamps.h"

#include <string>

#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_tables_get_last_modified(const StampPolicy& p, DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT table_name, time_last_modified FROM " + p.table(inst, u"VYR_tables_modified"),
      p.read_kind(inst), 6);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  for (int i = 0; i < SM_STAMP_COUNT; ++i) stamps[i] = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR name[129];
    int null = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    if ((rc = cursor.getWString(1, &null, name, 129)) != 0) return rc;
    if ((rc = cursor.getDate(2, &null, &ts)) != 0) return rc;
    for (int i = 0; i < SM_STAMP_COUNT; ++i)
      if (p.compare_names(inst, name, p.stamp_tables[i]) == 0) {
        stamps[i] = p.time_from_timestamp(ts);
        break;
      }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_table_touch(const StampPolicy& p, DB_INSTANCE* inst, int32_t which, int64_t* when) {
  if (which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  const int32_t triples[] = {DB_CT_NSTRING, 128, int32_t(vyr::common::ParamDirection::kInput), DB_CT_DATE, 16, int32_t(vyr::common::ParamDirection::kInputOutput)};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(
      inst, nullptr, u"{call " + p.table(inst, u"VYR_last_modified_def_update") + u" (?, ?)}", 2, triples,
      vyr::odbc::kCursorAutonomous);
  const SQL_TIMESTAMP_STRUCT ts = p.timestamp_from_time(*when);
  if (rc == 0) rc = cursor.setWString(1, 0, p.stamp_tables[which]);
  if (rc == 0) rc = cursor.setDate(2, 0, &ts);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  SQL_TIMESTAMP_STRUCT stored{};
  if (rc == 0) rc = cursor.getParamDate(2, &stored);
  if (rc == 0) *when = p.time_from_timestamp(stored);
  return rc;
}

int db_lineage_time_last_modified_get(const StampPolicy& p, DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                      int64_t* tree_stamp) {
  *stamp = 1;
  *tree_stamp = 0;
  std::u16string sql = u"SELECT lineage_name, time_last_modified FROM " +
                       p.table(inst, u"VYR_lineages_modified") + u" WHERE lineage_name = ?";
  if (lineage != -1) sql += u" OR lineage_name = -1\n";
  const int32_t pair[2] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 1, pair, true, p.read_kind(inst));
  if (rc == 0) rc = cursor.setInt64(1, 0, lineage);
  if (rc == 0) rc = cursor.execute();
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int64_t name = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    if ((rc = cursor.getInt64(1, &null, &name)) != 0) return rc;
    if ((rc = cursor.getDate(2, &null, &ts)) != 0) return rc;
    const int64_t value = p.time_from_timestamp(ts);
    if (name == lineage) *stamp = value;
    if (name == -1) *tree_stamp = value;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_lineage_time_last_modified_set(const StampPolicy& p, DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_DATE, 16};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr, u"{call " + p.table(inst, u"VYR_last_lineage_mod_def_insert") + u" (?,?)}", 2, pairs,
      false, vyr::odbc::kCursorAutonomous);
  const SQL_TIMESTAMP_STRUCT ts = p.timestamp_from_time(when);
  if (rc == 0) rc = cursor.setInt64(1, 0, lineage);
  if (rc == 0) rc = cursor.setDate(2, 0, &ts);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::cli
