#include "vyr/common/log_query_ids.h"

#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr int32_t kIdBlock = 100;

}  // namespace

int db_log_add_query_ids(DB_INSTANCE* inst, int32_t fd, Cursor& cursor, int id_column,
                         const std::function<int(bool* wanted)>& row_wanted) {
  std::vector<int64_t> block;
  int rc = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    if (row_wanted) {
      bool wanted = false;
      if ((rc = row_wanted(&wanted)) != 0) return rc;
      if (!wanted) continue;
    }
    int null = 0;
    int64_t id = 0;
    if ((rc = cursor.getInt64(id_column, &null, &id)) != 0) return rc;
    if (null) continue;
    block.push_back(id);
    if (int32_t(block.size()) == kIdBlock) {
      if ((rc = DB_log_add_id_list(inst, fd, block.data(), kIdBlock)) != 0) return rc;
      block.clear();
    }
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (!block.empty()) return DB_log_add_id_list(inst, fd, block.data(), int32_t(block.size()));
  return 0;
}

int db_xpath_pred_log_fill(DB_INSTANCE* inst, const DB_REGINFO& reg, XPATH_PRED* pred, Cursor& cursor,
                           const std::function<int()>& run, int id_column,
                           const std::function<int(bool* wanted)>& row_wanted) {
  DB_LOGFILE_INFO info{};
  if (int rc = DB_log_make_name(inst, info.name)) return rc;
  const std::u16string table = vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
                               vyr::core::wstr(reg.table_name);
  if (!vyr::core::wcopy_fit(info.table_name, DB_LOG_TABLE_LEN, table)) return QO_NAME_TOO_LONG;
  if (!vyr::core::wcopy_fit(pred->logfile, XPATH_LOGNAME_LEN, vyr::core::wstr(info.name))) return QO_NAME_TOO_LONG;
  info.registration_id = reg.registration_id;
  info.reginfo = reg;
  info.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  int32_t fd = 0;
  if (int rc = DB_log_open(inst, &info, 1, &fd)) {
    pred->logfile[0] = 0;
    return rc;
  }
  auto drop = [&](int rc) {
    DB_XERR& xerr = ::common_state(inst)->xerr;
    const DB_XERR kept = xerr;
    DB_log_close(inst, fd);
    DB_log_delete(inst, info.name);
    xerr = kept;
    pred->logfile[0] = 0;
    return rc;
  };
  int rc = run();
  if (rc == QO_NO_MORE_ROWS) return DB_log_close(inst, fd);
  if (rc == QO_TABLE_NOEXIST) return drop(QO_XML_TABLES_MISSING);
  if (rc) return drop(rc);
  if ((rc = db_log_add_query_ids(inst, fd, cursor, id_column, row_wanted)) != 0) return drop(rc);
  return DB_log_close(inst, fd);
}

}  // namespace vyr::common
