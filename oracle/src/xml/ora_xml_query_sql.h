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

// One table of the query: its name as owner.table, the alias a versioned read gives it.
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

}  // namespace vyr::ora
