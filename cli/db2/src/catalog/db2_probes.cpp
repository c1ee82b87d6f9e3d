/*
 * Asks the database whether a table has given columns, runs catalog counts, and vets the
 * configured storage text before it is appended to a statement. The two queries use a cursor of
 * their own per call, while the storage check works on the text alone.
 */
#include "catalog/db2_probes.h"

#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// Only prepares the SELECT and never executes it, so no rows are read. Both texts go into the
// statement as given, so names that need delimiting must arrive delimited.
int db_table_check_columns(DB_INSTANCE* inst, std::u16string_view columns, std::u16string_view table) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  vyr::odbc::CliCursor st;
  const int rc = st.prepare(inst, nullptr, u"SELECT " + std::u16string(columns) + u" FROM " + std::u16string(table));
  // The probe's refusal is its answer, not an error to report.
  db_instance_xerr_clear(inst);
  if (rc == 0 || rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST) return rc;
  return QO_DB_IO_ERROR;
}

int db_catalog_count(DB_INSTANCE* inst, std::u16string_view sql, std::initializer_list<std::u16string_view> names,
                     int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  // One wide text parameter of 128 characters per name; the statement must have its markers in the
  // order of the names.
  std::vector<vyr::common::CursorParam> params(names.size(), {DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params);
  int marker = 1;
  for (std::u16string_view n : names)
    if (rc == 0) rc = st.setWString(marker++, 0, std::u16string(n).c_str());
  if (rc == 0) rc = st.execute();
  int null = 0;
  if (rc == 0) rc = st.getInt64(1, &null, count);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  if (null) *count = 0;
  return 0;
}

// Accepts a clause by a list of allowed characters, so "IN TS1" passes and "IN TS1; X" fails at
// the semicolon. Only single-quoted literals may hold other characters; inside double quotes the
// same checks still run, comment openers and parentheses included.
bool db_storage_clause_ok(std::u16string_view clause) {
  int depth = 0;
  bool delimited = false;
  for (size_t i = 0; i < clause.size(); ++i) {
    const char16_t c = clause[i];
    if (c == u'\'') {
      // A literal ends at its closing quote; a doubled quote is one quote inside it.
      for (++i;; ++i) {
        if (i >= clause.size()) return false;
        if (clause[i] == u'\'') {
          // In 'a''b' the first inner quote sees its twin, both are skipped, and the literal ends
          // at the last quote.
          if (i + 1 < clause.size() && clause[i + 1] == u'\'') {
            ++i;
            continue;
          }
          break;
        }
      }
      continue;
    }
    if (c == u'"') delimited = !delimited;
    else if (c == u'(') ++depth;
    else if (c == u')') {
      // Refuses ")(" at once, though its total depth would come out as 0.
      if (--depth < 0) return false;
    } else if (c == u'-' && i + 1 < clause.size() && clause[i + 1] == u'-') return false;
    else if (c == u'/' && i + 1 < clause.size() && clause[i + 1] == u'*') return false;
    else if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u' ' || c == u',' || c == u'.' || c == u'=' || c == u'-' || c == u'"'))
      return false;
  }
  return depth == 0 && !delimited;
}

std::u16string db_storage_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot, int* rc) {
  *rc = 0;
  // An unfilled configuration or a slot out of range means no clause, not an error: the result is
  // empty and rc stays 0.
  if (!st || st->state < DB_SYSTAB_STORAGE_FILLED || slot < 0 || slot >= DB_SYSTAB_STORAGE_TEXTS) return u"";
  const std::u16string clause = vyr::core::wstr(st->text[slot]);
  if (clause.empty()) return u"";
  if (!db_storage_clause_ok(clause)) {
    *rc = QO_INVALID_PARAM_VALUE;
    return u"";
  }
  // The leading blank separates the clause from the statement text before it.
  return u" " + clause;
}

}  // namespace vyr::db2
