// XML documents an Informix stream writes: each document row of a column's document table
// with its stored form and its text as smart large objects, and the values of the indexed
// tags as rows of the column's index table. A failed statement rolls the user's
// transaction back, so that no document is left half-written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>

#include "connection/ifx_instance.h"
#include "connection/ifx_large_objects.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/deflate.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

namespace vyr::informix {

// Longest string tag value written (characters); a longer one stops its document.
constexpr size_t kXmlStringTagLimit = 255;

// A tag met in documents that the index does not define, kept per index: its name, its
// id (0) and the data type of its first value.
struct XmlKnownTag {
  std::u16string name;
  int32_t tag_id = 0;
  int32_t data_type = 0;
  int32_t index_id = 0;
};

// The buffers a statement's markers point at while it runs.
struct XmlMarkers {
  std::vector<int32_t> ints;
  std::vector<SQLLEN> indicators;
  double number = 0;
  std::u16string text;
};

// One prepared statement with its markers' buffers.
struct XmlStatement : XmlMarkers {
  vyr::odbc::CliCursor cursor;
  bool ready = false;
};

// One XML column of the stream's writes.
struct XmlWriteColumn {
  DB_XMLCOLUMN_INFO info{};
  const DB_XMLINDEX_INFO* index = nullptr;  // the column's, with its tags; null without one
  int32_t stream_column = -1;               // among the row's values and indicators
  std::u16string doc_table, idx_table;      // "<database>:<owner>.vyr_xml_doc<n>", "...idx<n>"
  XmlStatement doc_insert, doc_update, idx_delete, tag_insert;
  int32_t update_ids = 0;         // ids the update statements were prepared for
  bool update_sets = false;       // the document update (else the delete) is prepared
  int32_t doc_id = 0;             // the insert's new document (0: none)
  std::vector<int32_t> ids;       // the update's documents
  std::vector<XmlKnownTag> known;
  // The index read for the stream's set-up (index points at it then).
  DB_XMLINDEX_INFO own_index{};
  std::vector<DB_XMLINDEX_TAG> own_tags;
};

struct XmlWrites {
  XmlWrites() = default;
  XmlWrites(const XmlWrites&) = delete;
  XmlWrites& operator=(const XmlWrites&) = delete;
  ~XmlWrites();
  std::vector<std::unique_ptr<XmlWriteColumn>> columns;
  MUB_ZSTREAM* deflate = nullptr;
  std::vector<uint8_t> stored;  // the stored form being written
};

// The texts of a column's statements; the update and the deletes take `ids` ids.
std::u16string db_xml_doc_insert_sql(const XmlWriteColumn& column);
std::u16string db_xml_doc_update_sql(const XmlWriteColumn& column, int32_t ids);
std::u16string db_xml_doc_delete_sql(const XmlWriteColumn& column, int32_t ids);
std::u16string db_xml_idx_delete_sql(const XmlWriteColumn& column, int32_t ids);
std::u16string db_xml_tag_insert_sql(const XmlWriteColumn& column);

// A new smart large object stored like <table>.<column>, holding `size` bytes of `data`;
// open mode 1 an insert's, 2 an update's. -51 with the driver's error in the instance
// when it cannot be made or written, -12 without memory.
int db_xml_lo_write(DB_INSTANCE* inst, DB_LO_HANDLE** handle, int32_t open_mode, const std::u16string& column,
                    const void* data, size_t size);
// Closes the object and frees the handle (null: nothing); -51 when the close fails.
int db_xml_lo_close(DB_LO_HANDLE* handle);

// One document's tag values through the prepared tag insert: string values of 256
// characters or more give -451 before anything is written; a value whose tag (by name,
// without case, among the index's tags and then the known ones) has another type is
// left out and gives -332 when every insert succeeded; a tag found nowhere is written
// with tag id 0 and kept among the known ones.
int db_xml_index_tag_values_insert(DB_INSTANCE* inst, XmlWriteColumn& column, const DB_XML_TAG_VALUE_LIST& values,
                                   int32_t doc_id, std::vector<XmlKnownTag>* known);

// One tag value's row through a prepared tag insert (five markers, as
// db_xml_tag_insert_sql writes them): the document and tag ids, then a number as
// double_tag, a string as string_tag, any other text as a large object of
// <index table>.text_tag, the other two NULL. `type` is the value's class as its tag
// takes it. 0 or a product code, the driver's error in the instance.
int db_xml_tag_row_insert(DB_INSTANCE* inst, vyr::odbc::CliCursor& insert, XmlMarkers& markers,
                          const std::u16string& idx_table, int32_t doc_id, int32_t tag_id, int32_t type,
                          const DB_XML_TAG_VALUE& value);

// A document's conflict mark (doc_property) set to `value`; a document that is not
// there any more is no failure.
int db_xml_doc_property_write(DB_INSTANCE* inst, const std::u16string& doc_table, int32_t doc_id, int32_t value);

// The row's document of every column whose value is set and whose doc_id is above 0,
// with its tag values; a conflicting value marks the document (doc_property 1) and
// becomes the stream's error. 0 or a product code.
int db_execute_insert_xml(DB_STREAM* stream, XmlWrites& writes, const int16_t* indicators, void* const* values);
// The registration's XML columns among the stream's columns (by name, without case):
// each one's catalogue row, its index with its tags, its tables and its position. *out
// stays null when none of the columns is one. 0 or the catalogue read's code.
int db_xml_stream_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& names,
                          std::unique_ptr<XmlWrites>* out);
// The column of the writes at that position among the stream's columns (null: none).
const XmlWriteColumn* db_xml_stream_column_at(const XmlWrites& writes, size_t position);
// A new document id from the server for every column whose value in the row is set (0
// for the others): -66 for an id outside the column's 32 bits, the hook's code below 0.
// With `kept`, a column whose entry is a document id above 0 draws none (its document is
// rewritten under that id): its doc_id stays 0.
int db_xml_stream_new_ids(DB_STREAM* stream, const DB_REGINFO& reg, XmlWrites& writes, const int16_t* indicators,
                          void* const* values, const std::vector<int32_t>* kept = nullptr);

// Whether more rows than one of the business table and its adds table refer to the
// document in `column` (a name the caller checked): "SELECT COUNT(*) FROM <business>
// WHERE <column> = ? UNION ALL SELECT COUNT(*) FROM <adds> WHERE <column> = ? ", prepared
// on `statement` when `prepare`, on the primary connection (its own open work counts).
// A failure's diagnostics are the instance's extended error.
int db_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business,
                         const std::u16string& adds, const std::u16string& column, int32_t id, bool prepare,
                         vyr::odbc::CliCursor& statement, bool* used);

// Every column with ids: the documents rewritten from the row's value, or deleted with
// their tag values when the value is NULL. 0 or a product code.
int db_execute_update_xml(DB_STREAM* stream, XmlWrites& writes, const int16_t* indicators, void* const* values);

}  // namespace vyr::informix
