#include "vyr/cli/xml/xml_reindex.h"

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/core/deflate.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {
constexpr int32_t kReadPiece = 10240;
}  // namespace

int db_xml_index_values(const XmlReindexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                        const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    const int32_t case_sensitive = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
    vyr::odbc::CliCursor select;
    int rc = select.prepareAndExecuteDefault(inst, nullptr, p.documents_select(reg, column->column_id));
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    vyr::odbc::CliCursor insert;
    if ((rc = p.prepare_insert(inst, reg, column->column_id, &insert)) != 0) return rc;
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
      if (rc == 0) rc = db_xml_insert_tag_values(inst, values, id, *index, insert, p.compare_names);
      const bool conflict = rc == QO_XML_TAG_CONFLICT || conflicts.count > 0;
      DB_xml_free_tag_values(values.first, values.count);
      DB_xml_free_tag_values(conflicts.first, conflicts.count);
      if (rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
      rc = 0;
      if (conflict && property != 1)
        rc = p.set_doc_property(inst, reg.database_name, reg.owner, column->column_id, id, 1);
      else if (!conflict && property == 1)
        rc = p.set_doc_property(inst, reg.database_name, reg.owner, column->column_id, id, 0);
      if (rc) return rc;
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
