// Views of the client: dropped by their parsed name (each part checked and delimited when
// it must be), and the test that tells the engine's own tables of registered tables apart
// in table lists.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "tables/db2_views.h"
#include "transactions/db2_transactions.h"
#include "vyr/core/errlog.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The registration's object is a view.
constexpr int32_t kObjectIsView = 0x80;

}  // namespace

bool db_table_name_is_internal(const DB_INSTANCE* inst, std::u16string_view name) {
  if (!inst || !inst->has_system_tables || name.empty()) return false;
  switch (name[0]) {
    case u'A': case u'a': case u'D': case u'd': case u'I': case u'i': case u'L': case u'l':
      break;
    default:
      return false;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
  }
  return true;
}

int db_table_is_view(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view schema, bool* is_view) {
  if (!inst || !is_view) return QO_INVALID_POINTER;
  *is_view = false;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, kViewCountQuery, params, vyr::common::CursorRole::kPrimary);
  if (rc != 0) return rc;
  // The schema is bound first although the table comes first in the arguments. The views are
  // copied into strings because a string_view need not end in a terminator.
  rc = st.setWString(1, 0, std::u16string(schema).c_str());
  if (rc == 0) rc = st.setWString(2, 0, std::u16string(table).c_str());
  if (rc == 0) rc = st.execute();
  int32_t count = 0;
  int null = 0;
  if (rc == 0) rc = st.getInt(1, &null, &count);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *is_view = count != 0;
  return 0;
}

// Sets the view flag in the registration when the catalogue says so, and never clears it: a flag
// already set stays set for an object that is not a view.
int db_is_object_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, kObjectTypeQuery, params, vyr::common::CursorRole::kPrimary);
  if (rc == 0) rc = st.setWString(1, 0, registration->owner);
  if (rc == 0) rc = st.setWString(2, 0, registration->table_name);
  if (rc == 0) rc = st.execute();
  // Room for the one-letter type and its terminator.
  VYRWCHAR type[2] = {};
  int null = 0;
  if (rc == 0) rc = st.getWString(1, &null, type, 2);
  if (rc == 0 && type[0] == u'V') registration->object_flags |= kObjectIsView;
  // No row is not a failure; the flags then stay as they were.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    // Read only after the call above has stored the cursor's error there, so the log line shows
    // this failure.
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_object_view %d, %U, %U\n", static_cast<int>(x.dbms_code),
                     x.message, x.text);
    return QO_DB_IO_ERROR;
  }
  // The cursor is closed before the commit that ends the lookup's unit of work, and the commit's
  // code is the function's result.
  st.close();
  return db_commit_ddlsql(inst);
}

}  // namespace vyr::db2

using namespace vyr::db2;

namespace {

using Text = std::u16string;

constexpr size_t kViewNameFold = 160;

}  // namespace

extern "C" {

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    // Only the first 160 characters of the name are used; the rest is cut off before parsing.
    const Text given = vyr::core::wstr(view).substr(0, kViewNameFold);
    TableName parts;
    if (int rc = db_parse_table_name(inst, given, u"", true, &parts)) return rc;
    // A database part is accepted only if it names the connected database, and it is left out of
    // the statement.
    if (!parts.database.empty() && db_compare_names(parts.database.c_str(), inst->database) != 0)
      return QO_INVALID_DATABASE;
    const Text table = db_statement_part(parts.table);
    const Text owner = db_statement_part(parts.owner);
    // An owner that was given but cannot be used is refused. Without this test it would look like
    // no owner, and the DROP would go out for the bare table name.
    if (table.empty() || (!parts.owner.empty() && owner.empty())) return QO_INVALID_NAME;
    const Text sql = u"DROP VIEW " + (owner.empty() ? table : owner + u"." + table);
    const int rc = db_execute_ddlsql(inst, sql, true, 3);
    // Narrows the result to a few codes: a missing view or table and a lack of permission stay as
    // they are, kDb2NoRow becomes QO_ROW_NOEXIST, and the rest become QO_DB_IO_ERROR.
    switch (rc) {
      case 0:
      case QO_VIEW_NOEXIST:
      case QO_TABLE_NOEXIST:
      case QO_NO_PERMISSIONS:
      case QO_ROW_NOEXIST:
        return rc;
      case kDb2NoRow:
        return QO_ROW_NOEXIST;
      default:
        return QO_DB_IO_ERROR;
    }
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
