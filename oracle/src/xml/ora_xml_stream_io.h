// The XML document I/O record of a stream over the engine's document storage: the
// stream's XML columns with their cache entries and positions, the slots the query's
// array fetch fills with each row's document, the re-read by ROWID of a document longer
// than its slot, the value handed to the client, and a row's document ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "catalog/ora_xml_column_types.h"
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

// The set-up for a query: its XPath predicates and doc_property filters (-343 for a
// column that is not an XML column of its table, -344 for a table outside the query)
// and its selected XML columns; the record only when one of them is there (else null).
// The predicates are compiled (db_xml_xpath_compile_all).
int32_t db_xml_query_init(DB_STREAM* stream, const DB_QUERYINFO& query, OraXmlStreamIo** io);
// Each predicate as SQL over the index tables or a log file of document ids, the
// registration of its table read first. The first failure.
int32_t db_xml_xpath_compile_all(DB_STREAM* stream, OraXmlStreamIo* io);

// Bytes of a row's slot for the column.
int32_t db_xml_fetch_slot_size(const XMLCOLUMN_CACHE_ENTRY& column);
// The record's fetch slots sized for `rows` rows per fetch: -12.
int32_t db_xml_size_fetch_slots(OraXmlStreamIo* io, int32_t rows);

// The storage kind of owner.doc_table's XML_DOC column: BLOB 1, a national CLOB 3, any
// other CLOB 2; another type, or no such column, -53; a failing describe -51.
int32_t db_xml_get_doc_storage_kind(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* doc_table,
                                    int32_t* kind);

// 1 (recording the position) when an XML column of the record is the qualified column
// "[[owner.]table.]column": the column compared exactly, the owner and table, when the
// name carries them, too (a bare table takes the current user as owner); else 0.
int32_t db_xml_set_column_position(DB_STREAM* stream, OraXmlStreamIo* io, const VYRWCHAR* qualified_column,
                                   int32_t position);

// The document of one fetched row of the XML column at stream_column: the slot's bytes,
// or the document read again by ROWID when it was longer than its slot. Compressed
// documents go out as stored; uncompressed ones behind a header the record writes, text
// kinds first converted back to the encoding they declare. -343 no XML column there,
// -53 a document column of another type, -51 with the DBMS error in the stream, -12.
int32_t db_xml_fetch_column_doc(DB_STREAM* stream, OraXmlStreamIo* io, int32_t stream_column, int32_t row,
                                OraXmlDocValue* value);

// The document `doc_id` of the XML column at stream_column, read by its id and handed
// out as db_xml_fetch_column_doc does; *found 0 when no document has the id. -343 no
// XML column there, -53, -51 with the DBMS error in the stream, -12.
int32_t db_xml_fetch_doc_by_id(DB_STREAM* stream, OraXmlStreamIo* io, int32_t stream_column, int32_t doc_id,
                               OraXmlDocValue* value, int32_t* found);

// The document ids of the row whose row-id column has row_id, one per XML column of the
// table in the XML-column cache (-1 for NULL); none when the table has no XML column.
// A failed read, and no such row, -51 with the DBMS error in the stream.
int32_t db_xml_fetch_ids(DB_STREAM* stream, const std::u16string& table, const std::u16string& rowid_column,
                         int64_t row_id, std::vector<int32_t>* ids);

// Frees a statement of the record and clears its slot.
void db_xml_free_statement(DB_VYA** vya);
// Releases what the record holds, the record too; with the instance, the log files of
// its XPath predicates are deleted.
void db_xml_free_stream_io(OraXmlStreamIo* io, DB_INSTANCE* inst = nullptr);

}  // namespace vyr::ora
