// The parts of a layer query's SELECT that its XML columns add: the documents in the
// select list, the document tables (or log files of ids) in the FROM list, and the join,
// XPath and doc_property conditions in the WHERE text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "xml/ora_xml_stream_io.h"

namespace vyr::ora {

// One table of the query: its name as owner.table, and the name the query's text gives
// it (its alias, a versioned read's too), empty when that is owner.table.
struct OraXmlQueryTable {
  std::u16string table;
  std::u16string alias;
  bool versioned = false;
};

// "<doc>.ROWID, " for each selected XML column, then "<doc>.XML_DOC, " for each.
std::u16string S_add_xml_columns_to_select(const OraXmlStreamIo& io);
// The business table's XML column of each doc_property filter, for a versioned read.
std::u16string S_add_xml_property_columns(const OraXmlStreamIo& io);
// The FROM entries of one query table ("<doc> ," each, or "<log data table> XLF_<n>,"
// for a search whose ids are in a log file), each document table once; `joined` keeps
// the column ids joined so far.
std::u16string S_add_xml_from_tables(DB_INSTANCE* inst, const OraXmlStreamIo& io, const OraXmlQueryTable& table,
                                     std::vector<int32_t>* joined);
// The WHERE conditions, each behind " AND " (" WHERE " while `where` is empty): the
// XPath searches of tables that are not versioned, the outer joins of the selected and
// filtered columns, and the doc_property filters (OR'ed in parentheses when several).
void S_add_xml_conditions(DB_INSTANCE* inst, const OraXmlStreamIo& io, const std::vector<OraXmlQueryTable>& tables,
                          std::u16string* where);

// The stream's query hooks (the instance's xml_query_*).
// The record of the query's XML columns and searches, replacing the stream's; *found
// is 0 and the stream keeps none when the query touches no XML column.
int32_t db_xml_stream_query_init(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t* found);
// The FROM entries (", <table>" each) and the WHERE conditions of the record's XPath,
// log-file and property searches over the query's tables (owner.table each, with the
// names the query's text gives them; a versioned table is named by its alias).
int32_t db_xml_stream_query_sql(DB_STREAM* stream, const std::vector<std::u16string>& tables,
                                const std::vector<std::u16string>& names, std::u16string* from,
                                std::vector<std::u16string>* conditions);
// 1 (and the position recorded) when the described column is a selected XML column.
int32_t db_xml_stream_query_column(DB_STREAM* stream, const VYRWCHAR* column, int32_t position);
// The document of the id in transfer form, in the caller's value (grown as needed);
// length -1 when the id names no document.
int32_t db_xml_stream_query_value(DB_STREAM* stream, int32_t position, int32_t doc_id, DB_BLOB_VALUE* value);

}  // namespace vyr::ora
