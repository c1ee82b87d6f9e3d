// XML documents that move with a stream's rows: the business table's XML column holds a
// document id, the document itself sits in the column's document table and its indexed
// tag values in the index-values table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "statement/pg_cursor.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

struct MUB_ZSTREAM;

namespace vyr::pg {

// One document-table XML column of the stream's table, with its statements made once
// per stream.
struct PgStreamXmlColumn {
  int32_t column_id = 0, xflags = 0;
  std::u16string name;
  DB_XMLINDEX_INFO index{};  // index_id 0 without an XML index
  std::vector<DB_XMLINDEX_TAG> tags;
  std::string doc_table, idx_table;
  DBCursor doc_insert, idx_insert, doc_replace, doc_delete, idx_delete, doc_fetch;
  bool doc_insert_ready = false, idx_insert_ready = false, doc_replace_ready = false, doc_delete_ready = false,
       idx_delete_ready = false, doc_fetch_ready = false;
};

// The stream's XML record: the registration it was made for and its XML columns.
struct PgStreamXml {
  PgStreamXml() = default;
  PgStreamXml(const PgStreamXml&) = delete;
  PgStreamXml& operator=(const PgStreamXml&) = delete;
  ~PgStreamXml();
  DB_REGINFO reg{};
  std::vector<std::unique_ptr<PgStreamXmlColumn>> columns;
  MUB_ZSTREAM* deflate = nullptr;
  std::vector<uint8_t> packed;  // one stored document
};

// The record of the stream for the registration, made (or remade for another table) on
// first need. A registration without XML columns gets a record without columns.
int db_stream_xml_cache_init(DB_STREAM* stream, const DB_REGINFO& reg, PgStreamXml** out);
// A record of its own for an edit (insert or update) of the registration's table.
int db_stream_xml_load(DB_STREAM* stream, const DB_REGINFO& reg, PgStreamXml* into);
// The document-table XML column of a query's result column (its table named in the
// column or the query's first table), through the stream's record; null for others.
PgStreamXmlColumn* db_stream_xml_query_column(DB_STREAM* stream, const VYRWCHAR* column,
                                              const std::u16string& first_table);
// The stream's record when it has one.
PgStreamXml* db_stream_xml_of(DB_STREAM* stream);

// The document-table XML column of a (possibly qualified) column name, or null.
PgStreamXmlColumn* db_stream_is_xml_column(PgStreamXml& xml, const VYRWCHAR* column);

// A document written with a new id from the server's XML-id hook; NULL or no value gives
// id 0 and writes nothing. -332 never fails the write: the document is marked instead.
int db_stream_xml_insert_value(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int16_t indicator,
                               const DB_BLOB_VALUE* value, int32_t* doc_id);
// Stores the document under a given id (its index rows with it).
int db_execute_insert_xml(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int32_t doc_id,
                          const uint8_t* doc, int32_t length);
// Replaces the document under its id; its index rows follow.
int db_execute_update_xml(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int32_t doc_id,
                          const uint8_t* doc, int32_t length);
// Deletes a document (its index rows go with it).
int db_stream_xml_delete_doc(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id);

// Reads a document into the caller's value in the stored layout: an 8-byte header and
// the payload (bit 0x02 of byte 5 for an uncompressed one). The value's buffer grows
// (realloc) to the document's size. A missing document is reported as NULL.
int db_stream_fetch_xml_column(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id, DB_BLOB_VALUE* value,
                               int* null_indicator);

// The current row's value of a native XML column (a column of PostgreSQL's XML type)
// as a document: the 8-byte header, not-compressed bit set and the length written in,
// then the text. The value's buffer is grown (reallocated) as pieces arrive; an empty
// value is reported as NULL.
int db_stream_fetch_native_xml(DB_STREAM* stream, DBCursor& cur, int column, int* null_indicator,
                               DB_BLOB_VALUE* value);

// A document for a column or parameter of PostgreSQL's XML type, from the client's
// bytes (DB_BLOB_VALUE): converted to UTF-8 with its declared encoding blanked. A NULL
// indicator, no value or an empty one binds NULL.
int db_bind_native_xml(DBCursor& cur, int pos, int16_t indicator, const void* value);

// The document id a row holds in the column (0 for NULL or no row).
int db_xml_fetch_id(DB_STREAM* stream, const std::string& table, const std::string& key_column, int64_t row_id,
                    const PgStreamXmlColumn& col, int32_t* doc_id);

// Deletes the column's documents that no row of the business table (nor of the adds
// table, when asked) refers to.
int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool include_adds);

}  // namespace vyr::pg
