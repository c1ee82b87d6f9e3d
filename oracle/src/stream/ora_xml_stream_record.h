// The XML document I/O record of a stream over the engine's document storage: the
// stream's XML columns with their cache entries and positions, the slots the query's
// array fetch fills with each row's document, the re-read by ROWID of a document longer
// than its slot, the value handed to the client, and a row's document ids. xml/ fills
// it (xml/ora_xml_stream_io.h); the stream's own code reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_xml_column_types.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/column_def.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/deflate.h"

namespace vyr::ora {

// Bytes of a row's fetch slot; twice that for uncompressed wide-text documents.
constexpr int32_t kXmlFetchSlot = 10240;
// Bytes read at a time when a document is read again.
constexpr int32_t kXmlRereadPiece = 60000;
// The fetch's return code of a value longer than its slot.
constexpr uint16_t kXmlTruncated = 1406;

// Storage kinds of a document table's xml_doc column.
enum : int32_t { kXmlKindUnknown = 0, kXmlKindBlob = 1, kXmlKindClob = 2, kXmlKindNclob = 3 };

// A fetched or written row's document as the client gets it.
struct OraXmlDocValue {
  int32_t doc_id = -1;
  int32_t length = 0;
  const uint8_t* data = nullptr;
};

struct OraXmlIoColumn {
  OraXmlIoColumn() = default;
  OraXmlIoColumn(const OraXmlIoColumn&) = delete;
  OraXmlIoColumn& operator=(const OraXmlIoColumn&) = delete;
  OraXmlIoColumn(OraXmlIoColumn&&) = default;
  OraXmlIoColumn& operator=(OraXmlIoColumn&&) = default;

  XMLCOLUMN_CACHE_ENTRY entry{};  // a copy of the cache's entry (next cleared)
  int32_t position = -1;          // among the stream's columns
  int32_t storage_kind = kXmlKindUnknown;
  // What the query's array fetch fills, one entry a row: the slot bytes, the fetched
  // length and return code of the document, the row's document id and its ROWID text.
  std::vector<uint8_t> fetch_buffer;
  std::vector<uint16_t> lengths, return_codes;
  std::vector<int32_t> ids;
  std::vector<std::u16string> rowids;
  // The re-read by ROWID, prepared on first need.
  DB_VYA* reread = nullptr;
  // A query's read of a row's document by its id, prepared on first need.
  DB_VYA* by_id = nullptr;
  std::vector<uint8_t> long_buffer;
  std::vector<uint8_t> client_buffer;  // header and plain document handed out
  // Writing documents: the document insert and the index-row insert of inserts; the
  // document update and delete, the index-row insert and delete of updates, prepared for
  // update_ids ids at once.
  DB_VYA* insert = nullptr;
  DB_VYA* index_insert = nullptr;
  DB_VYA* update = nullptr;
  DB_VYA* remove = nullptr;
  DB_VYA* index_update_insert = nullptr;
  DB_VYA* index_delete = nullptr;
  // A versioned update's test whether other row versions hold a document, prepared on
  // first need.
  DB_VYA* shared_test = nullptr;
  int32_t update_ids = 0;
  int32_t text_update_method = 0;  // of the last index rows with texts
  std::u16string text_update_memory;
};

// An XPath predicate of a query: its column, its SQL condition (" <doc table>.VYR_XML_ID
// IN (...)") or, on the log-file route, the log file of the matching document ids.
struct OraXmlXpathPredicate {
  XMLCOLUMN_CACHE_ENTRY entry{};
  std::u16string xpath, sql, logfile_name;
  int64_t logfile_id = 0;
  // The log file's rows once it is open: its data table and data id.
  std::u16string logfile_data_table;
  int32_t logfile_data_id = 0;
};
// A query's doc_property filter on an XML column.
struct OraXmlPropertyFilter {
  XMLCOLUMN_CACHE_ENTRY entry{};
  int32_t value = 0;
};

struct OraXmlStreamIo {
  std::vector<OraXmlIoColumn> columns;
  std::vector<OraXmlXpathPredicate> xpaths;
  std::vector<OraXmlPropertyFilter> properties;
  int32_t rows = 0;  // rows the fetch slots are sized for
  std::u16string owner;          // the stream's table's owner: the document tables are theirs
  MUB_ZSTREAM* deflate = nullptr;  // opened on the first compressed document
  std::vector<uint8_t> doc_buffer;  // a document's stored form
};

// The record's column the describe's marking takes for a column at a select position:
// the first of its name (under the instance's rule: the DBMS describes it in its own
// spelling) that no other position holds. `held(i)` is the position record column i is
// held for, -1 for none.
template <class Held>
int32_t db_xml_io_column(const DB_STREAM* s, const VYRWCHAR* column, int32_t position, Held held) {
  const std::vector<OraXmlIoColumn>& columns = s->xml_io->columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if ((held(i) < 0 || held(i) == position) &&
        db_compare_names(s->common.instance, column, columns[i].entry.column_name) == 0)
      return int32_t(i);
  return -1;
}

}  // namespace vyr::ora
