// Views of the client: dropped (the name split, checked and put in brackets), their
// definition read from the catalogue, and whether a view is a registered table's
// multiversioned view.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::sqlserver;

namespace {

using Text = std::u16string;
using vyr::odbc::CliCursor;

constexpr size_t kViewNameFold = 160;
constexpr int32_t kDefinitionPiece = 60000;

}  // namespace

extern "C" {

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    namespace mss = vyr::sqlserver;
    const Text folded = mss::db_name_fold_case(inst, vyr::core::wstr(view)).substr(0, kViewNameFold);
    const Text user = db_current_user_name(inst);
    TableNameParts parts;
    Text object;
    if (int rc = mss::db_table_sql_name(inst, folded.c_str(), user, &parts, &object)) return rc;
    const Text current = db_current_database_name(inst);
    if (!parts.database.empty() &&
        mss::db_compare_names(inst, mss::db_bare_part(parts.database).c_str(), mss::db_bare_part(current).c_str()) != 0)
      return QO_INVALID_DATABASE;
    const int rc = mss::db_execute_immediate(inst, u"drop view " + object, false, 1);
    if (rc != QO_TABLE_NOEXIST) return rc;
    if (mss::db_compare_names(inst, mss::db_bare_part(parts.owner).c_str(), user.c_str()) != 0) {
      vyr::odbc::CliCursor probe;
      // Readable but not droppable: the view is there and belongs to someone else.
      if (probe.prepareAndExecute(inst, nullptr, u"SELECT * FROM " + object + u" WHERE 1 = 0", mss::kCursorPrimary) ==
          QO_NO_MORE_ROWS)
        return QO_NO_PERMISSIONS;
    }
    return QO_VIEW_NOEXIST;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    const int32_t pairs[] = {DB_CT_NSTRING, 226};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, u"SELECT definition FROM sys.sql_modules WHERE object_id = object_id(?)",
                                      1, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, view);
    if (rc == 0) rc = cursor.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
    if (rc != 0) return rc;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> piece(kDefinitionPiece);
    for (;;) {
      int null = 0;
      int32_t got = 0;
      if ((rc = cursor.getBlobSegment(1, kDefinitionPiece, &null, &got, piece.data())) != 0) return rc;
      if (null) return QO_NO_PERMISSIONS;
      bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
      if (got < kDefinitionPiece) break;
    }
    const size_t chars = bytes.size() / sizeof(VYRWCHAR);
    auto* out = static_cast<VYRWCHAR*>(std::calloc(chars + 1, sizeof(VYRWCHAR)));
    if (!out) return QO_OUT_OF_MEMORY;
    std::memcpy(out, bytes.data(), chars * sizeof(VYRWCHAR));
    *text = out;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  if (!inst || !name || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    namespace mss = vyr::sqlserver;
    TableNameParts parts;
    Text object;
    if (int rc = mss::db_table_sql_name(inst, name, db_current_user_name(inst), &parts, &object)) return rc;
    const Text database = parts.database.empty() ? db_current_database_name(inst) : mss::db_bare_part(parts.database);
    const Text sql = u"SELECT table_name from " + mss::db_make_registration_table_name(inst) +
                     u" WHERE imv_view_name = ?           AND database_name = ? and owner = ?";
    const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, sql, 3, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, mss::db_bare_part(parts.table).c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, database.c_str());
    if (rc == 0) rc = cursor.setWString(3, 0, mss::db_bare_part(parts.owner).c_str());
    if (rc == 0) rc = cursor.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    int null = 0;
    return cursor.getWString(1, &null, table, 160);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
