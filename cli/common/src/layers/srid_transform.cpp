#include "vyr/cli/layers/srid_transform.h"

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr int32_t kDefaultInterval = 1000;
constexpr SQLSMALLINT kCursorNameChars = 20;

int failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, const SridTransformPolicy& p) {
  p.set_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

// The driver's cursor name goes into the update's text: letters, digits and '_' only.
bool plain_cursor_name(const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

int commit_slice(DB_INSTANCE* inst, int64_t total, const std::u16string& table, const SridTransformPolicy& p) {
  MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_DIAG, "Committing after %d positioned updates on table '%U'.\n",
                   int(total), table.c_str());
  return p.calls->commit(inst);
}

}  // namespace

int db_positioned_srid_transform(DB_INSTANCE* inst, const std::u16string& select_sql,
                                 const std::function<std::u16string(const std::u16string& cursor)>& update_sql,
                                 const std::u16string& table, int32_t interval, const SridTransformPolicy& p) {
  if (interval <= 0) interval = kDefaultInterval;
  vyr::odbc::CliCursor select;
  int rc = select.prepare(inst, nullptr, select_sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = select.executeQuery();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return failed(inst, select, p);
  int64_t total = 0;
  if (rc == 0) {
    SQLWCHAR cursor[kCursorNameChars + 1] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(select.cursorName(cursor, kCursorNameChars + 1, &length))) return failed(inst, select, p);
    const std::u16string name = vyr::core::wstr(reinterpret_cast<const char16_t*>(cursor));
    if (!plain_cursor_name(name)) return QO_DB_IO_ERROR;
    vyr::odbc::CliCursor update;
    if (update.prepare(inst, nullptr, update_sql(name), vyr::odbc::kCursorPrimary) != 0) return failed(inst, update, p);
    int32_t since = 0;
    for (; rc == 0; rc = select.fetch()) {
      if ((rc = update.execute()) != 0 && rc != QO_NO_MORE_ROWS) return failed(inst, update, p);
      if (++since < interval) continue;
      total += since, since = 0;
      if ((rc = commit_slice(inst, total, table, p)) != 0) return rc;
    }
    if (rc != QO_NO_MORE_ROWS) return failed(inst, select, p);
    total += since;
  }
  return commit_slice(inst, total, table, p);
}

}  // namespace vyr::cli
