// The master's instances table as the catalogue answers it: how many kwexstores it
// lists, and whether a new schema already holds one.
#include <new>
#include <string>

#include "statement/ora_cursor.h"
#include "statement/ora_kept_indexes.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::ora::OraCursor;
using vyr::ora::db_text_literal;

namespace {

// The table name goes into the SQL text as it stands, so pass only fixed names, as the caller
// below does.
int row_count(DB_INSTANCE* inst, const std::u16string& table, int64_t* count) {
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + table);
  if (rc == 0) rc = c.execute();
  // ORA-00942 is Oracle's "table or view does not exist"; it gets its own code so that a missing
  // table can be told from a failed read.
  if (rc != 0) return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  int ind = 0;
  return c.getInt64(1, &ind, count);
}

}  // namespace

extern "C" {

int DB_instance_get_instances_count(DB_INSTANCE* inst, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  int64_t rows = 0;
  const int rc = row_count(inst, u"VYR.INSTANCES", &rows);
  if (rc != 0) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                     x.text);
    return rc;
  }
  *count = int32_t(rows);
  return 0;
}

// -417 when the schema already holds a kwexstore.
int DB_check_user_schema(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    // Drops the error details of earlier calls, so that what the instance holds afterwards belongs
    // to this check.
    vyr_xerr_clear(&inst->common.xerr);
    OraCursor c;
    // Both sides are folded with UPPER, so a schema given as abc matches a row holding ABC. The
    // name is embedded as a literal, not bound.
    int rc = c.prepare(inst, nullptr,
                       u"SELECT COUNT(*) FROM  VYR.instances WHERE UPPER(INSTANCE_NAME)=UPPER(" +
                           db_text_literal(inst->admin_schema) + u")");
    if (rc != 0) return rc;
    rc = c.execute();
    int64_t n = 0;
    int ind = 0;
    if (rc == 0) rc = c.getInt64(1, &ind, &n);
    // ORA-24347 only warns of a NULL in an aggregate, so it counts as success. If execute() raised
    // it, the read was skipped and n is still 0, which reports a free schema.
    if (rc != 0 && c.lastError().native == 24347) rc = 0;
    if (rc != 0) return rc;
    if (ind == vyr::common::kCursorNull) n = 0;
    return n > 0 ? QO_SCHEMA_EXISTS : 0;
  } catch (const std::bad_alloc&) {
    // The string building above can throw, and an exception must not leave a function with C
    // linkage.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
