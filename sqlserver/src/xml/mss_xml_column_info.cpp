// The record of one XML column of a registration: its catalogue row (the first by
// column id when no name is given) with its index definition, or, for a registration
// whose XML columns use the DBMS's own XML type, what the DBMS describes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xml_indexes.h"

namespace vyr::sqlserver {
namespace {

int xi_table_name(const DB_REGINFO& reg, DB_XMLCOLUMN_INFO* out) {
  VYRWCHAR full[DB_XMLCOLUMN_TABLE_LEN] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, full)) return rc;
  std::memcpy(out->table_name, full, sizeof full);
  return 0;
}

// A native XML column is described by the DBMS: the named column must be of XML type.
int xi_native_info(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out) {
  if (!column || !column[0]) return QO_NOT_XML_COLUMN;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareOnPrimary(inst, nullptr,
                                   u"select " + db_bracket_identifier(vyr::core::wstr(column)) + u" from " +
                                       db_xml_qualified(reg, vyr::core::wstr(reg.table_name)) + u" where 1 = 0");
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  rc = cursor.getColumnDefs(&count, &defs, &sizes, &types);
  const bool xml = rc == 0 && count > 0 && defs[0].type == DB_CT_XML;
  std::free(defs);
  std::free(sizes);
  std::free(types);
  if (rc) return rc;
  if (!xml) return QO_INVALID_COLUMN_TYPE;
  if ((rc = xi_table_name(reg, out)) != 0) return rc;
  vyr::core::wcopy(out->column_name, DB_XMLCOLUMN_NAME_LEN, column);
  out->registration_id = reg.registration_id;
  out->column_id = 0;
  out->xflags = DB_XML_NATIVE;
  return 0;
}

}  // namespace
}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                                     DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  if (!inst || !registration || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  if (index) *index = nullptr;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (registration->object_flags & DB_REG_NATIVE_XML) return xi_native_info(inst, *registration, column, out);
    const bool named = column && column[0];
    const std::u16string sql =
        std::u16string(named ? u"SELECT" : u"SELECT TOP 1") +
        u" column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
        db_make_xmlcolumns_table_name(inst) + u" WHERE registration_id = ?" +
        (named ? u" AND column_name = ?" : u" ORDER BY column_id");
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, DB_XMLCOLUMN_NAME_LEN};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareParamsKind(inst, nullptr, sql, named ? 2 : 1, pairs, true, kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setInt(1, 0, registration->registration_id);
    if (rc == 0 && named) rc = cursor.setWString(2, 0, column);
    if (rc == 0) rc = cursor.execute();
    int null = 0;
    if (rc == 0) rc = cursor.getInt(1, &null, &out->column_id);
    if (rc == 0) rc = cursor.getWString(2, &null, out->column_name, DB_XMLCOLUMN_NAME_LEN);
    if (rc == 0) {
      null = 0;
      rc = cursor.getInt(3, &null, &out->index_id);
      if (null) out->index_id = 0;
    }
    if (rc == 0) {
      null = 0;
      rc = cursor.getInt(4, &null, &out->minimum_id);
      if (null) out->minimum_id = 0;
    }
    if (rc == 0) {
      null = 0;
      rc = cursor.getWString(5, &null, out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN);
      if (null) out->config_keyword[0] = 0;
    }
    if (rc == 0) rc = cursor.getInt(6, &null, &out->xflags);
    cursor.close();
    if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
    if (rc) return rc;
    out->registration_id = registration->registration_id;
    if ((rc = xi_table_name(*registration, out)) != 0) return rc;
    if (out->index_id > 0 && index) {
      auto* record = static_cast<DB_XMLINDEX_INFO*>(std::calloc(1, sizeof(DB_XMLINDEX_INFO)));
      if (!record) return QO_OUT_OF_MEMORY;
      if ((rc = db_xmlindex_get_info_by_id(inst, out->index_id, record)) != 0) {
        DB_xmlindex_free_tags(record);
        std::free(record);
        return rc;
      }
      *index = record;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
