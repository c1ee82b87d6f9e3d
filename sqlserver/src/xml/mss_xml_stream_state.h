// The XML state of a stream: the stream's product-stored XML columns and where they sit
// among its columns, the statements that write their documents and index values, and the
// buffers reused from row to row. Also the exist() terms of native XML columns in a layer
// query, document ids from the server and the XML-column cache's head and change stamp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "stream/mss_stream_xml.h"
#include "vyr/cli/xml/stream_xml.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/core/deflate.h"
#include "vyr/reginfo.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

struct XMLCOLUMN_CACHE_ENTRY;

namespace vyr::sqlserver {

// The state's records are the shared code's (vyr/cli/xml/stream_xml.h).
using MssXmlStreamColumn = vyr::cli::StreamXmlColumn;
using MssXmlXpathColumn = vyr::cli::StreamXmlXpathColumn;
using MssXmlPropertyColumn = vyr::cli::StreamXmlPropertyColumn;
using MssXmlLogColumn = vyr::cli::StreamXmlLogColumn;
struct MssStreamXml : vyr::cli::StreamXml {};

// SQL Server's names and stream record for the shared XML state (vyr/cli/xml/xml_query_state.h).
const vyr::cli::XmlQueryPolicy& db_xml_query_policy();
// The stream's state, null when it has none.
MssStreamXml* db_stream_xml(DB_STREAM* stream);
// The state's XML column at that index among the stream's columns, null when none is.
const MssXmlStreamColumn* db_stream_xml_column_at(DB_STREAM* stream, int32_t stream_column);

// The state with the registration's XML columns among the stream's columns (type XML by
// name; column map, index with its tags) and the deflate stream. A state already made
// for the registration is kept. 0, -12 or the catalogue's error.
int db_stream_xml_cache_init(DB_STREAM* stream, const DB_REGINFO& registration, int16_t count,
                             const DB_COLUMN_DEF* defs);

// The document inserts and index-value inserts of every XML column prepared; 0 with
// nothing done when the registration has no XML columns.
int db_xml_prepare_inserts(DB_STREAM* stream, const DB_REGINFO& registration, int16_t count,
                           const DB_COLUMN_DEF* defs);

// The row's documents under new ids from the server's XML-id hook (each column's doc_id,
// 0 when the row carries none), written with their index values. A row of an insert.
int db_xml_insert_row_docs(DB_STREAM* stream, const int16_t* indicators, void* const* values);

// A document row (and its index values) for every XML column whose doc_id is above 0
// and whose value is not NULL. A value that conflicts with its tag marks the document
// (doc_property 1). Failures of the document's statement roll back the user transaction.
int db_execute_insert_xml(DB_STREAM* stream, const int16_t* indicators, void* const* values);

// The document updates of every XML column for id lists of `ids_per_list` ids: an update
// of the document where the row's indicator gives a value, else a delete; the index
// values are deleted by the same list and, for a value, inserted again.
int db_xml_prepare_update_by_ids(DB_STREAM* stream, int32_t ids_per_list, const int16_t* indicators);

// Every XML column with ids: each listed document replaced by the row's document or
// deleted, its index values rebuilt.
int db_execute_update_xml(DB_STREAM* stream, const int16_t* indicators, void* const* values);

// The row's documents in a versioned update, by the row's current document ids (0 none)
// and whether the row comes from another state than the edited one (its documents are
// then that version's too). A document no other row refers to is changed in place (or
// deleted when the new value is NULL) and keeps its id; a shared one stays as it is and
// the new document gets a new id. Each column's doc_id is what the row refers to
// afterwards. New documents are written here; *in_place tells that
// db_execute_update_xml must run once the row is written.
int db_xml_update_state_docs(DB_STREAM* stream, const std::u16string& business_table,
                             const std::u16string& adds_table, const std::u16string& row_id_column,
                             const int32_t* current_ids, bool from_other_state, const int16_t* indicators,
                             void* const* values, bool* in_place);

// The state rebuilt with all XML columns of the registration and the row's document ids
// (one per column, -1 for NULL). No ids (and *found false) when the table has no XML
// column or the row does not exist.
int db_xml_fetch_ids(DB_STREAM* stream, const DB_REGINFO& registration, const VYRWCHAR* row_id_column, int64_t row_id,
                     std::vector<int32_t>* ids, bool* found);

// Releases the state and clears the stream's pointer.
void db_xml_stream_free(DB_STREAM* stream);

// The XML state of a layer query (replacing the stream's earlier one): the XML columns
// among its selected ones (looked up in the catalogue of each registered XML table),
// the XPath-constrained columns with their conditions compiled and the property-filtered
// ones. No state when none of the three finds a column. -343 for a constrained column
// that is not an XML column of the query's tables, -344 for one of a table the query
// does not read; -12 or the error of a look-up or of the XPath compiler.
int db_xml_query_state_init(DB_STREAM* stream, const MssXmlQueryDescription& query);
// The state's restricted XML columns as the layer statement applies them (a log-file
// form's log file looked up by name): 0, -12 or the look-up's error.
int db_xml_query_restrictions(DB_STREAM* stream, std::vector<MssXmlRestriction>* out);
// Each XPath column's condition: " <doc table>.VYR_XML_ID IN (...)", or a log file of
// the matching ids when the expression does not fit SQL (or USEXPATHLOGFILE asks).
int db_xml_compile_xpath_columns(DB_STREAM* stream, const std::vector<MssXmlQueryXpath>& entries);
// 1 when the described column is one of the state's XML columns: its column part names
// the column and, when it has an owner, the owner and table (and database, when both
// name one) are the column's; a bare name also records `position` in the column map.
int db_stream_is_xml_column(DB_STREAM* stream, const DB_COLUMN_DEF& column, int16_t position);
// The current row's document of the state's column at `position`: its id from statement
// column `column` (1-based; NULL is no document), the document from its table in
// transfer form. A native XML column (no state column there) is read as it comes.
int db_xml_fetch_query_value(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t position, int16_t column,
                             DB_BLOB_VALUE* value, int* null);
// A native XML column's value: its UTF-16 text read 60,000 bytes at a time, converted
// to the encoding its declaration names and wrapped as a plain document in transfer
// form. An empty value that is not NULL reads as NULL.
int db_xml_read_native_value(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, int* null,
                             DB_BLOB_VALUE* value);
// Integer columns (type 2) whose names are the registration's product-stored XML columns
// become type 10 with size and scale 0; 0, -12 or the catalogue's error.
int db_xml_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);
// The hooks the instance's open gives the streams.
const MssStreamXmlHooks& db_xml_stream_hooks();

// One XPath search on a native XML column.
struct XmlNativeXpath {
  std::u16string table, column, expression;
};

// The where clause with one " <connector> <table>.<column>.exist('<expression>') = 1 "
// term per entry (the table without its owner, the expression's quotes doubled); the
// connector is empty for the first term of a clause that was empty, else "AND".
int db_xml_native_xpath_predicate(DB_INSTANCE* inst, const std::vector<XmlNativeXpath>& entries,
                                  std::u16string* where);

// The first of `count` new document ids of the column from the server's hook; -1 when
// the connection has none.
int64_t db_xml_get_next_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count);

// The head of the connection's XML-column cache records.
XMLCOLUMN_CACHE_ENTRY** db_xml_cache_get_head(DB_INSTANCE* inst);

// The XML change stamp the server keeps (the cache refreshes a record whose stamp
// differs); -1 without the server's hook.
int64_t db_xml_get_stamp(DB_INSTANCE* inst, DB_STREAM* stream, const XMLCOLUMN_CACHE_ENTRY* entry);

}  // namespace vyr::sqlserver
