// XML documents: encoding detection, the UTF-16 forms of the text storage kinds, the
// transfer form, the index values of a document and the re-indexing of a column.
#include "xml/mss_xml_documents.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_dbms.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/cli/xml/xml_reindex.h"
#include "vyr/errors.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {

// Shared by the re-indexing and the stream writers. It only prepares the statement, so the caller
// binds and runs it once for each tag value. idx_table goes into the SQL as given and must arrive
// already qualified.
int db_xml_prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                                DB_STREAM* stream, std::u16string_view gap) {
  // One type and size pair for each marker, in the order of the column list below; a column added
  // there needs a pair, a marker and a new count.
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_DOUBLE, 8,
                           DB_CT_NCLOB,   0, DB_CT_NSTRING, int32_t(kXmlStringTagMax)};
  // The default gap of six blanks gives "string_tag)      VALUES (?,?,?,?,?)".
  const std::u16string sql = u"INSERT INTO " + idx_table + u" (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)" +
                             std::u16string(gap) + u"VALUES (?,?,?,?,?)";
  if (stream) return insert->prepareParamsKind(inst, stream, sql, 5, pairs, false, kCursorPrimary);
  return insert->prepareWithParams(inst, nullptr, sql, 5, pairs);
}

// Supplies db_compare_names, so the shared code matches tag names as this database does.
int db_xml_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                             const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert) {
  return vyr::cli::db_xml_insert_tag_values(inst, values, doc_id, index, insert, db_compare_names);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  // Built on the first call and shared by later ones; the lambdas capture nothing, so they hold no
  // instance or registration between calls.
  static const vyr::cli::XmlReindexPolicy policy{
      [](const DB_REGINFO& reg, int32_t column_id) {
        return u"SELECT vyr_xml_id, xml_doc, doc_property FROM " + db_xml_doc_table(reg, column_id);
      },
      [](DB_INSTANCE* in, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor* insert) {
        // For column id 7 the table is vyr_xml_idx7 under the registration's qualification. No
        // stream is passed, so the insert is prepared on the instance.
        return db_xml_prepare_index_insert(
            in, db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(column_id))), insert);
      },
      db_xml_set_doc_property, db_compare_names};
  return vyr::cli::db_xml_index_values(policy, inst, column, index, registration);
}
