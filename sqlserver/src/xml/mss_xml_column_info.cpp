// The record of one XML column of a registration: SQL Server's catalogue query and
// its probe of a native XML column for the shared code.
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/xml.h"
#include "vyr/cli/xml/xml_column_info.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xml_indexes.h"

using namespace vyr::sqlserver;

extern "C" int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                                     DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  static const vyr::cli::XmlColumnInfoPolicy policy{
      [](DB_INSTANCE* in, bool named) {
        return std::u16string(named ? u"SELECT" : u"SELECT TOP 1") +
               u" column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
               db_make_xmlcolumns_table_name(in) + u" WHERE registration_id = ?" +
               (named ? u" AND column_name = ?" : u" ORDER BY column_id");
      },
      [](const DB_REGINFO& reg, const VYRWCHAR* name) {
        return u"select " + db_bracket_identifier(vyr::core::wstr(name)) + u" from " +
               db_xml_qualified(reg, vyr::core::wstr(reg.table_name)) + u" where 1 = 0";
      },
      db_xmlindex_get_info_by_id};
  const int rc = vyr::cli::db_xmlcolumn_get_info(policy, inst, registration, column, out, index);
  // A column the table of native XML does not have is no XML column (a new one's name).
  return rc == QO_COLUMN_NOEXIST ? int(QO_NOT_XML_COLUMN) : rc;
}
