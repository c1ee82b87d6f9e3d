// The documents of an engine-storage XML column: the common bodies of the CLI builds with
// DB2's texts. A document's index values go in through one prepared insert; re-indexing
// reads every stored document back, parses it against the index and writes its values,
// marking the documents whose values conflict with their tags (doc_property 1) and
// clearing the mark of those that fit again (0).
#include "xml/db2_xml_documents.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/cli/xml/xml_reindex.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

int compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); }

}  // namespace

std::u16string db_xml_owned(const VYRWCHAR* owner, const std::u16string& name) {
  return owner && owner[0] ? vyr::core::wstr(owner) + u"." + name : name;
}

int db_xml_prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                                DB_STREAM* stream) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_DOUBLE, 8,
                           DB_CT_NCLOB,   0, DB_CT_NSTRING, int32_t(vyr::cli::kXmlStringTagMax)};
  const std::u16string sql = u"INSERT INTO " + idx_table +
                             u" (vyr_xml_id, tag_id, double_tag, text_tag, string_tag) VALUES (?,?,?,?,?)";
  int rc = insert->prepareParamsKind(inst, stream, sql, 5, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc) db_instance_set_cursor_xerr(inst, insert->lastError());
  return rc;
}

int db_xml_set_doc_property(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, int32_t column_id,
                            int32_t document_id, int32_t value) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = st.prepareParamsKind(inst, nullptr,
                                u"UPDATE " + db_xml_doc_table(owner ? owner : u"", column_id) +
                                    u" SET doc_property = ? WHERE vyr_xml_id = ?",
                                2, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.setInt(1, 0, value);
  if (rc == 0) rc = st.setInt(2, 0, document_id);
  if (rc == 0) rc = st.execute();
  if (rc) db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  static const vyr::cli::XmlReindexPolicy policy{
      [](const DB_REGINFO& reg, int32_t column_id) {
        return u"SELECT vyr_xml_id, xml_doc, doc_property FROM " + db_xml_doc_table(reg.owner, column_id);
      },
      [](DB_INSTANCE* in, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor* insert) {
        return db_xml_prepare_index_insert(in, db_xml_idx_table(reg.owner, column_id), insert, nullptr);
      },
      db_xml_set_doc_property, compare_names};
  if (inst) db_instance_xerr_clear(inst);
  return vyr::cli::db_xml_index_values(policy, inst, column, index, registration);
}
