#include "vyr/cli/shared_state/registration_reads.h"

#include <cstring>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int kRegistryAttempts = 3;

}  // namespace

int db_registration_read_row(vyr::odbc::CliCursor& c, DB_REGINFO* out, int16_t table_column, int16_t owner_column,
                             int16_t database_column) {
  int null = 0;
  int rc = c.getInt(1, &null, &out->registration_id);
  if (rc == 0) rc = c.getWString(table_column, &null, out->table_name, DB_REGINFO_TABLE_LEN);
  if (rc == 0) rc = c.getWString(owner_column, &null, out->owner, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(database_column, &null, out->database_name, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(5, &null, out->rowid_column, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(6, &null, out->description, DB_REGINFO_DESCRIPTION_LEN);
  if (rc == 0) rc = c.getInt(7, &null, &out->object_flags);
  uint32_t date = 0;
  if (rc == 0 && (rc = c.getUInt(8, &null, &date)) == 0) out->registration_date = date;
  if (rc == 0) rc = c.getWString(9, &null, out->config_keyword, DB_REGINFO_NAME_LEN);
  if (rc == 0 && (rc = c.getInt64(10, &null, &out->minimum_id)) == 0 && null) out->minimum_id = 1;
  if (rc == 0) rc = c.getWString(11, &null, out->imv_view_name, DB_REGINFO_TABLE_LEN);
  return rc;
}

int db_registration_get_by_where(const RegistrationReadPolicy& p, DB_INSTANCE* inst, const std::u16string& condition,
                                 DB_REGINFO* out) {
  p.before_read(inst);
  const std::u16string sql =
      u"SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      u"registration_date, config_keyword, minimum_id, imv_view_name FROM " +
      p.table(inst, u"VYR_table_registry") + u" WHERE " + condition;
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    *out = DB_REGINFO{};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorAutocommit);
    if (rc == 0) rc = db_registration_read_row(cursor, out, 2, 3, 4);
    if (rc != QO_DB_CONNECTION_LOST || attempt == kRegistryAttempts) break;
    if (int again = p.reconnect(inst)) return again;
  }
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  if (rc != 0) return rc;
  std::memcpy(out->tag, "ReG", 4);
  // A view name whose view is gone is forgotten.
  if (out->imv_view_name[0]) {
    const std::u16string view = vyr::core::wstr(out->database_name) + u"." + vyr::core::wstr(out->owner) + u"." +
                                vyr::core::wstr(out->imv_view_name);
    if (p.view_gone(inst, view)) out->imv_view_name[0] = 0;
  }
  return 0;
}

int db_registration_xml_column_id(const RegistrationReadPolicy& p, DB_INSTANCE* inst, int32_t registration_id,
                                  const VYRWCHAR* column, int32_t* column_id) {
  if (!inst || !column || !column_id) return QO_INVALID_POINTER;
  *column_id = 0;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT column_id FROM " + p.xml_columns_table(inst) +
                                   u" WHERE registration_id = ? AND column_name = ?",
                               2, pairs, true, vyr::odbc::kCursorAutocommit);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  if (rc == 0) rc = c.setWString(2, 0, column);
  if (rc == 0) rc = c.execute();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, column_id);
  return rc == QO_NO_MORE_ROWS ? QO_NOT_XML_COLUMN : rc;
}

}  // namespace vyr::cli
