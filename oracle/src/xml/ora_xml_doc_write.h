// Writing the XML documents of a stream's rows on Oracle: a document's stored form in
// its document table (compressed, its bytes, or UTF-16 text), the inserts of new
// documents with their tag index rows, and the update or delete of documents by id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream/ora_stream.h"
#include "vyr/column_def.h"
#include "xml/ora_xml_stream_io.h"

namespace vyr::ora {

// The set-up for inserts and updates: the stream's XML columns (type 10 among `defs`)
// that the XML-column cache knows for owner.table, each at the first stream column of
// its name, with its text-index update method. A record with no columns when there are
// none. -12, or the cache's or keyword's failure.
int32_t db_xml_stream_io_init(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                              int32_t count, const DB_COLUMN_DEF* defs, OraXmlStreamIo** io);

// A document as UTF-16 for the text kinds: CLOB (0x08) from its declared encoding
// (UTF-8 without one); NCLOB (0x10) from its declared encoding, else the one its
// byte-order mark shows, else UTF-8, with the terminator kept. 0 or the converter's code.
int32_t db_xml_doc_to_wchars(const uint8_t* doc, int32_t length, const char* declared, int32_t xflags,
                             std::u16string* out);

// The bytes xml_doc stores under the column's flags: the compressed form (header and
// deflate stream) without 0x02, the document's own bytes with it, UTF-16 text for 0x08
// and 0x10 (and for an update's plain bytes into a CLOB or NCLOB column, which bind as
// LONG). 0, -12, or the converter's or compressor's code.
int32_t db_xml_stored_form(OraXmlStreamIo* io, const OraXmlIoColumn& column, const uint8_t* doc, int32_t length,
                           const char* declared, bool update, std::vector<uint8_t>* out);
// The Oracle type :xml_doc binds as: LONG RAW for compressed documents and the inserts of
// plain bytes; LONG for text; an update binds by the document column's kind.
uint16_t db_xml_doc_bind_type(const OraXmlIoColumn& column, bool update);

// Prepares, once a stream, every XML column's document insert (and index-row insert
// when it has an index), its storage kind found first. The first failure.
int32_t db_xml_insert_prepare(DB_STREAM* stream, OraXmlStreamIo* io);
// Writes the document of XML column xml_column (its index in the record) with its tag
// rows; a null value or an id of 0 or less writes nothing. A failed document insert
// rolls the user's transaction back (-51, the DBMS error in the stream); a value that
// does not fit its tag marks the document and the insert succeeds (the conflict text
// in the stream's extended error); the parser's -340 as it comes.
int32_t db_execute_insert_xml(DB_STREAM* stream, OraXmlStreamIo* io, int32_t xml_column, const OraXmlDocValue* value);

// Prepares, for every XML column, the document update and delete and the index-row
// insert and delete of id_count ids at once (1..100).
int32_t db_xml_update_prepare(DB_STREAM* stream, OraXmlStreamIo* io, int32_t id_count);
// For XML column xml_column and the prepared number of ids: with a value, replaces the
// documents (their index rows written again from the new document); without one,
// deletes them and their index rows. Failures roll the user's transaction back.
int32_t db_execute_update_xml(DB_STREAM* stream, OraXmlStreamIo* io, int32_t xml_column, const OraXmlDocValue* value,
                              const int32_t* ids);

// A document kept as UTF-16 back in the encoding its declaration names (UTF-8 without
// one), as fetches and re-indexing read it.
int32_t db_xml_doc_from_wchars(std::u16string_view text, std::string* out);

// The text indexes (index and document tables) of every indexed XML column whose
// update method is `method`, as a stream's close runs them for BUFFERED columns. The
// first failure.
int32_t db_xml_sync_text_indexes(DB_INSTANCE* inst, OraXmlStreamIo* io, int32_t method);

// `count` new document ids of the registration's XML column from the server's id hook:
// the first of them; without the hook -1, a negative answer as it comes.
int64_t db_xml_get_next_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count);

// A client document of XML column xml_column written under a new id drawn for it
// (*id); the id hook's or the insert's failure.
int32_t db_xml_insert_new_doc(DB_STREAM* stream, OraXmlStreamIo* io, int32_t registration_id, int32_t xml_column,
                              const DB_BLOB_VALUE* doc, int32_t* id);

// The stream's side of its inserts (the instance's hooks): the record of owner.table's
// XML columns among `defs`, their inserts prepared, *found the columns it writes; a
// row's documents under new ids (ids[stream column], 0 where the row has none); and the
// close, which synchronises the BUFFERED text indexes (a failure is logged, the close
// goes on) and frees the record.
int32_t db_xml_stream_insert_init(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                                  int16_t count, const DB_COLUMN_DEF* defs, int32_t* found);
int32_t db_xml_stream_insert_docs(DB_STREAM* stream, int32_t registration_id, const int16_t* indicators,
                                  void* const* values, int32_t* ids);
void db_xml_stream_close(DB_STREAM* stream);
// The same for the update of one row: the record with its inserts and one-id updates
// prepared; the row's current document ids read by its row id (a row that is not there
// is -51), then per XML column a new value replaces the document it has or goes in as a
// new one, a NULL deletes the document; ids[stream column] the id the row keeps (0 for
// NULL).
int32_t db_xml_stream_update_init(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                                  int16_t count, const DB_COLUMN_DEF* defs, int32_t* found);
int32_t db_xml_stream_update_docs(DB_STREAM* stream, int32_t registration_id, const std::u16string& table,
                                  const std::u16string& rowid_column, int64_t row_id, const int16_t* indicators,
                                  void* const* values, int32_t* ids);
// The same for the rows of an update by condition, a batch of 1..100: held[stream column]
// the documents the rows hold (0 or less: none) for each XML column of the record. A new
// value replaces the documents held (one statement for the batch) and goes in under a
// new id for each row without one, that id in added[stream column][row] (0 elsewhere); a
// NULL deletes the documents held. The first failure.
int32_t db_xml_stream_update_rows_docs(DB_STREAM* stream, int32_t registration_id,
                                       const std::vector<std::vector<int32_t>>& held, const int16_t* indicators,
                                       void* const* values, std::vector<std::vector<int32_t>>* added);

}  // namespace vyr::ora
