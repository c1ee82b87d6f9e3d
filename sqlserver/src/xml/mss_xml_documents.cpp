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
#include "vyr/errors.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {

namespace {
constexpr int32_t kReadPiece = 10240;
}  // namespace

int db_xml_prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                                DB_STREAM* stream, std::u16string_view gap) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_DOUBLE, 8,
                           DB_CT_NCLOB,   0, DB_CT_NSTRING, int32_t(kXmlStringTagMax)};
  const std::u16string sql = u"INSERT INTO " + idx_table + u" (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)" +
                             std::u16string(gap) + u"VALUES (?,?,?,?,?)";
  if (stream) return insert->prepareParamsKind(inst, stream, sql, 5, pairs, false, kCursorPrimary);
  return insert->prepareWithParams(inst, nullptr, sql, 5, pairs);
}

int db_xml_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                             const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert) {
  return vyr::cli::db_xml_insert_tag_values(inst, values, doc_id, index, insert, db_compare_names);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    const std::u16string doc_table = db_xml_doc_table(reg, column->column_id);
    const int32_t case_sensitive = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
    vyr::odbc::CliCursor select;
    int rc = select.prepareAndExecuteDefault(inst, nullptr,
                                             u"SELECT vyr_xml_id, xml_doc, doc_property FROM " + doc_table);
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    vyr::odbc::CliCursor insert;
    if ((rc = db_xml_prepare_index_insert(
             inst, db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(column->column_id))), &insert)) != 0)
      return rc;
    MUB_ZSTREAM* z = nullptr;
    if (MUB_inflate_init(&z) != 0) return QO_OUT_OF_MEMORY;
    struct ZEnd {
      MUB_ZSTREAM* z;
      ~ZEnd() { MUB_inflate_end(z); }
    } z_end{z};
    std::vector<uint8_t> stored, doc;
    for (; rc == 0; rc = select.fetch()) {
      int null = 0;
      int32_t id = 0, property = 0;
      if ((rc = select.getInt(1, &null, &id)) != 0) return rc;
      stored.clear();
      for (;;) {
        int32_t got = 0;
        const size_t at = stored.size();
        stored.resize(at + kReadPiece);
        if ((rc = select.getBlobSegment(2, kReadPiece, &null, &got, stored.data() + at)) != 0) return rc;
        stored.resize(at + size_t(got));
        if (null || got < kReadPiece) break;
      }
      if ((rc = select.getInt(3, &null, &property)) != 0) return rc;
      if (null) property = 0;
      if ((rc = db_xml_stored_to_doc(z, stored, column->xflags, &doc)) != 0) return rc;
      DB_XML_TAG_VALUE_LIST values{}, conflicts{};
      rc = DB_xml_parse_doc(inst, reinterpret_cast<const char*>(doc.data()), doc.size(), index, case_sensitive, &values,
                            &conflicts, nullptr, nullptr, nullptr);
      if (rc == 0) rc = db_xml_insert_tag_values(inst, values, id, *index, insert);
      const bool conflict = rc == QO_XML_TAG_CONFLICT || conflicts.count > 0;
      DB_xml_free_tag_values(values.first, values.count);
      DB_xml_free_tag_values(conflicts.first, conflicts.count);
      if (rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
      rc = 0;
      if (conflict && property != 1)
        rc = db_xml_set_doc_property(inst, reg.database_name, reg.owner, column->column_id, id, 1);
      else if (!conflict && property == 1)
        rc = db_xml_set_doc_property(inst, reg.database_name, reg.owner, column->column_id, id, 0);
      if (rc) return rc;
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
