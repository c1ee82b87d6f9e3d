// A stream query's XML columns: its record, the FROM and WHERE parts of its searches,
// its XML columns among the described ones and the documents handed out by their ids.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_xml_column_types.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/blob_value_copy.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"

namespace vyr::ora {

// On success *found and the stream's record agree: 1 with a record, 0 with a null one. On failure
// *found stays 0 and the new record is not attached to the stream.
int32_t db_xml_stream_query_init(DB_STREAM* s, const DB_QUERYINFO* q, int32_t* found) {
  if (!s || !q || !found) return QO_INVALID_POINTER;
  *found = 0;
  // A record of an earlier operation on the stream ends first.
  db_xml_stream_close(s);
  OraXmlStreamIo* io = nullptr;
  const int32_t rc = db_xml_query_init(s, *q, &io);
  if (rc) {
    // db_xml_query_init can fail after handing over its record, when an XPath does not compile, so
    // the record is freed here together with the log files of its compiled searches.
    db_xml_free_stream_io(io, s->common.instance);
    return rc;
  }
  s->xml_io = io;
  *found = io ? 1 : 0;
  return 0;
}

int32_t db_xml_stream_query_sql(DB_STREAM* s, const std::vector<std::u16string>& tables,
                                const std::vector<std::u16string>& names, std::u16string* from,
                                std::vector<std::u16string>* conditions) {
  if (!s || !from || !conditions) return QO_INVALID_POINTER;
  if (!db_xml_stream_joins_tables(s)) return 0;
  const OraXmlStreamIo* io = s->xml_io;
  DB_INSTANCE* inst = s->common.instance;
  try {
    // The documents of selected columns are read by their ids: only the searches join.
    OraXmlStreamIo searches;
    searches.xpaths = io->xpaths;
    searches.properties = io->properties;
    std::vector<OraXmlQueryTable> query_tables;
    for (size_t i = 0; i < tables.size(); ++i) {
      // `versioned` stays false, so XPath searches are joined for a versioned table too, under its
      // alias.
      OraXmlQueryTable t;
      t.table = db_xml_owned_table(inst, tables[i]);
      // A name equal to owner.table is not kept as an alias; S_add_xml_conditions then writes the
      // table name itself. `names` may be shorter than `tables`.
      if (i < names.size() && db_compare_names(inst, names[i].c_str(), t.table.c_str()) != 0) t.alias = names[i];
      query_tables.push_back(std::move(t));
    }
    std::vector<int32_t> joined;
    for (const OraXmlQueryTable& t : query_tables) {
      const std::u16string entries = S_add_xml_from_tables(inst, searches, t, &joined);
      // " a, b," becomes ", a, b".
      size_t at = 0;
      while (at < entries.size()) {
        const size_t comma = entries.find(u',', at);
        std::u16string entry = entries.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
        const size_t first = entry.find_first_not_of(u' ');
        if (first != std::u16string::npos) *from += u", " + entry.substr(first);
        if (comma == std::u16string::npos) break;
        at = comma + 1;
      }
    }
    std::u16string where;
    S_add_xml_conditions(inst, searches, query_tables, &where);
    constexpr std::u16string_view kWhere = u" WHERE ";
    // The caller gets bare terms: " WHERE a AND b" becomes the one string "a AND b", and nothing
    // is pushed when no search applies.
    if (where.compare(0, kWhere.size(), kWhere) == 0) where.erase(0, kWhere.size());
    if (!where.empty()) conditions->push_back(std::move(where));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_stream_query_column(DB_STREAM* s, const VYRWCHAR* column, int32_t position) {
  if (!s || !s->xml_io || !column) return 0;
  std::vector<OraXmlIoColumn>& columns = s->xml_io->columns;
  const int32_t i = db_xml_io_column(s, column, position, [&](size_t k) { return columns[k].position; });
  if (i < 0) return 0;
  // db_xml_fetch_doc_by_id later finds the column by this position.
  columns[size_t(i)].position = position;
  return 1;
}

int32_t db_xml_stream_query_value(DB_STREAM* s, int32_t position, int32_t doc_id, DB_BLOB_VALUE* value) {
  if (!s || !value) return QO_INVALID_POINTER;
  // Set ahead of the remaining checks, so an early return leaves -1 rather than the length of an
  // earlier call.
  value->length = -1;
  if (!s->xml_io) return QO_NOT_XML_COLUMN;
  OraXmlDocValue doc;
  int32_t found = 0;
  if (int32_t rc = db_xml_fetch_doc_by_id(s, s->xml_io, position, doc_id, &doc, &found)) return rc;
  if (!found) return 0;
  // The header and the document: the length the header gives, behind its bytes.
  const size_t n = (s->xml_io->columns.empty() || doc.length < 0) ? 0 : size_t(doc.length);
  const uint8_t* bytes = doc.data;
  size_t total = n;
  // For an uncompressed column the document's length leaves out the header written in front of it,
  // so the header size is added: a 500-byte document copies 500 bytes plus the header. A
  // compressed one is copied at its length as it is.
  for (const OraXmlIoColumn& c : s->xml_io->columns)
    if (c.position == position && (c.entry.xflags & DB_XML_UNCOMPRESSED)) total = n + size_t(vyr::core::kXmlDocHeaderSize);
  return vyr::common::db_blob_value_copy(value, bytes, total);
}

}  // namespace vyr::ora
