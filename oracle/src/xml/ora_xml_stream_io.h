// The XML document I/O of a stream over the engine's document storage (its record is
// stream/ora_xml_stream_record.h): the query's set-up, the fetch of each row's document,
// the re-read by ROWID of a document longer than its slot, and a row's document ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "stream/ora_xml_stream_record.h"
#include "vyr/backend/stream_query.h"

namespace vyr::ora {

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
