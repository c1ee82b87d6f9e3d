// The kwexstore change counters of the admin schema's KWX_tables_last_modified, which
// clients read to know whether their cached copies are stale.
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/ora_cursor.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::common::kCursorNull;
using vyr::ora::OraCursor;

extern "C" {

// Looks up one table's counter. A missing row and a missing counter table both answer
// QO_TABLE_NOEXIST without a log line, with *counter 0.
int DB_kwxtable_get_timestamp(DB_INSTANCE* inst, const VYRWCHAR* table, uint32_t* counter) {
  if (!inst || !table || !counter) return QO_INVALID_POINTER;
  *counter = 0;
  std::u16string name(table);
  // Cuts the name to the longest one that fits a DB_KWX_TABLE_NAME_LEN buffer with its terminator.
  if (name.size() > DB_KWX_TABLE_NAME_LEN - 1) name.resize(DB_KWX_TABLE_NAME_LEN - 1);
  // The comparison in the query is case-sensitive, so ASCII letters are raised first: 'a' (97)
  // becomes 'A' (65). Other characters stay as they are.
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  // An identifier cannot be a bind variable, so the schema is concatenated while the table name is
  // bound.
  const std::u16string sql = u"SELECT /* TULO PLK_5 */ last_modified_count FROM " + inst->admin_schema +
                             u".KWX_tables_last_modified WHERE table_name = :kwx_table_name";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc != 0) return rc;
  if ((rc = c.setWString(1, 0, name.c_str())) == 0) rc = c.execute();
  int ind = 0;
  int64_t v = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &v);
  if (rc == 0) {
    *counter = ind == kCursorNull ? 0 : uint32_t(v);
    return 0;
  }
  if (rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST) return QO_TABLE_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in DB_kwxtable_get_timestamp(), SQL: %U\n", sql.c_str());
  return QO_DB_IO_ERROR;
}

// An empty table answers count 0 and leaves the caller's pointer as it was.
int DB_kwxtable_get_timestamp_list(DB_INSTANCE* inst, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *count = 0;
  const std::u16string sql =
      u"SELECT table_name, last_modified_count FROM " + inst->admin_schema + u".KWX_tables_last_modified ";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  DB_KWX_TABLE_TIMESTAMP* out = nullptr;
  int32_t n = 0;
  // execute() has already delivered the first row, so the body runs before the first fetch(). The
  // loop ends on any nonzero code, and only QO_NO_MORE_ROWS means the list is complete.
  for (; rc == 0; rc = c.fetch()) {
    // Grows by one entry per row; the first call gets a null pointer and acts as malloc. The
    // result is kept apart from out, since a failed realloc leaves the old block allocated and it
    // must still be freed.
    void* grown = std::realloc(out, size_t(n + 1) * sizeof(DB_KWX_TABLE_TIMESTAMP));
    if (!grown) {
      std::free(out);
      return QO_OUT_OF_MEMORY;
    }
    out = static_cast<DB_KWX_TABLE_TIMESTAMP*>(grown);
    DB_KWX_TABLE_TIMESTAMP& e = out[n++];
    // realloc does not initialise the added entry, so it is zeroed before the columns are read
    // into it.
    std::memset(&e, 0, sizeof e);
    int ind = 0;
    c.getWString(1, &ind, e.table_name, DB_KWX_TABLE_NAME_LEN);
    int64_t v = 0;
    c.getInt64(2, &ind, &v);
    e.last_modified_count = ind == kCursorNull ? 0 : uint32_t(v);
  }
  if (rc != QO_NO_MORE_ROWS) {
    std::free(out);
    if (rc == QO_TABLE_NOEXIST) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in DB_kwxtable_get_timestamp_list(), SQL: %U\n",
                     sql.c_str());
    return QO_DB_IO_ERROR;
  }
  // Ownership of the heap block passes to the caller here. Callers must go by *count before
  // touching the pointer.
  if (n > 0) *list = out;
  *count = n;
  return 0;
}

}  // extern "C"
