// The pool upkeep's order: every table listed first, surplus ones retired from the
// catalogue before any table is dropped, the missing ones made last.
#include "vyr/cli/logfile/log_pool.h"

#include <set>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_log_pool_upkeep(int32_t size, const LogPoolUpkeep& pool) {
  std::vector<int32_t> found;
  if (int rc = pool.list(&found)) return rc;
  std::set<int32_t> present;
  std::vector<int32_t> surplus;
  for (int32_t n : found) {
    if (n <= 0) continue;
    if (n > size) {
      bool held = false;
      if (int rc = pool.held(n, &held)) return rc;
      if (held) continue;
      if (int rc = pool.retire(n)) return rc;
      surplus.push_back(n);
      continue;
    }
    bool keep = true;
    if (pool.keep)
      if (int rc = pool.keep(n, &keep)) return rc;
    if (keep) present.insert(n);
  }
  for (int32_t n : surplus)
    if (int rc = pool.drop(n)) return rc;
  for (int32_t n = 1; n <= size; ++n)
    if (!present.count(n))
      if (int rc = pool.make(n)) return rc;
  return 0;
}

int32_t db_log_pool_number(const std::u16string& name, const std::u16string& prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return 0;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = name[i], b = prefix[i];
    if (a >= u'a' && a <= u'z') a = char16_t(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = char16_t(b - u'a' + u'A');
    if (a != b) return 0;
  }
  int32_t n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    n = n * 10 + (name[i] - u'0');
  }
  return n;
}

int db_log_pool_list(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& prefix, int32_t cursor_kind,
                     int32_t rows, std::vector<int32_t>* numbers) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, sql, cursor_kind, rows);
  while (rc == 0) {
    VYRWCHAR name[161] = {};
    int null = 0;
    rc = cursor.getWString(1, &null, name, 161);
    // A pattern's '_' matches any character: only the prefix itself and digits name a
    // pool table.
    if (rc == 0 && null != vyr::common::kCursorNull)
      if (const int32_t n = db_log_pool_number(name, prefix); n > 0) numbers->push_back(n);
    if (rc == 0) rc = cursor.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc == QO_OUT_OF_MEMORY) return rc;
  const vyr::common::CursorError& e = cursor.lastError();
  MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "db_update_logfile_pool: %d, %U\nS_query_logfile: %U\n", e.native,
                   vyr::core::widen(e.sqlstate).c_str(), e.message.c_str());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::cli
