/*
 * Fills the index-values table of one XML column by running the policy's select and handling its
 * documents one at a time. Each stored document is turned back into text, parsed against the
 * index, and its tag values go in through one insert cursor shared by the whole run. A tag
 * conflict does not stop the run: it is kept as property 1 on the document, and the property goes
 * back to 0 once the document parses without one. Any other failure ends the run with its code.
 */
#include "vyr/cli/xml/xml_reindex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/core/deflate.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {
constexpr int32_t kReadPiece = 10240;

// The select run as it is, each document read in get-data pieces.
int read_in_pieces(DB_INSTANCE* inst, std::u16string_view sql,
                   const std::function<int(int32_t, int32_t, const std::vector<uint8_t>&)>& each) {
  vyr::odbc::CliCursor select;
  int rc = select.prepareAndExecuteDefault(inst, nullptr, sql);
  std::vector<uint8_t> stored;
  // The loop ends only on a nonzero code, so a complete read returns QO_NO_MORE_ROWS and the
  // caller turns that into 0.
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
      // A short piece marks the end: 25000 bytes arrive as 10240, 10240 and 4520. A document of
      // exactly 10240 bytes goes round once more, since a full piece cannot tell that nothing
      // follows.
      if (null || got < kReadPiece) break;
    }
    // Read after the document because many ODBC drivers hand out long data only in rising column
    // order.
    if ((rc = select.getInt(3, &null, &property)) != 0) return rc;
    if (null) property = 0;
    if ((rc = each(id, property, stored)) != 0) return rc;
  }
  return rc;
}

}  // namespace

int db_xml_index_values(const XmlReindexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                        const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    const int32_t column_id = column->column_id;
    const int32_t case_sensitive = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
    // The insert is prepared at the first document: a column without any needs none.
    vyr::odbc::CliCursor insert;
    bool prepared = false;
    MUB_ZSTREAM* z = nullptr;
    // Holds z by reference, so it sees the stream that the first document opens later and ends it
    // on every way out, exceptions included.
    struct ZEnd {
      MUB_ZSTREAM*& z;
      ~ZEnd() {
        if (z) MUB_inflate_end(z);
      }
    } z_end{z};
    XmlValueBind bind;
    if (p.insert_value)
      bind = [&p, inst, &reg, column_id](vyr::odbc::CliCursor& c, int32_t doc_id, const DB_XMLINDEX_TAG& tag,
                                         const DB_XML_TAG_VALUE& v) {
        return p.insert_value(inst, reg, column_id, c, doc_id, tag, v);
      };
    std::vector<uint8_t> doc;
    const auto each = [&](int32_t id, int32_t property, const std::vector<uint8_t>& stored) -> int {
      int rc = 0;
      if (!prepared) {
        if ((rc = p.prepare_insert(inst, reg, column_id, &insert)) != 0) return rc;
        if (MUB_inflate_init(&z) != 0) return QO_OUT_OF_MEMORY;
        prepared = true;
      }
      if ((rc = db_xml_stored_to_doc(z, stored, column->xflags, &doc)) != 0) return rc;
      DB_XML_TAG_VALUE_LIST values{}, conflicts{};
      rc = DB_xml_parse_doc(inst, reinterpret_cast<const char*>(doc.data()), doc.size(), index, case_sensitive, &values,
                            &conflicts, nullptr, nullptr, nullptr);
      // Values are inserted only after a parse that returned 0; conflicts listed beside such a
      // parse do not hold them back.
      if (rc == 0) rc = db_xml_insert_tag_values(inst, values, id, *index, insert, p.compare_names, bind, p.string_tag_max);
      const bool conflict = rc == QO_XML_TAG_CONFLICT || conflicts.count > 0;
      // Both lists are freed before any return below, so a failing document leaks nothing.
      DB_xml_free_tag_values(values.first, values.count);
      DB_xml_free_tag_values(conflicts.first, conflicts.count);
      if (rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
      // The property is written only when it changes: a conflict on a document already at 1 writes
      // nothing.
      if (conflict && property != 1) return p.set_doc_property(inst, reg.database_name, reg.owner, column_id, id, 1);
      if (!conflict && property == 1) return p.set_doc_property(inst, reg.database_name, reg.owner, column_id, id, 0);
      return 0;
    };
    const std::u16string sql = p.documents_select(reg, column_id);
    const int rc = p.read_documents ? p.read_documents(inst, sql, each) : read_in_pieces(inst, sql, each);
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
