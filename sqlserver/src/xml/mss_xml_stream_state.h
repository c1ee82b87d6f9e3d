// What a stream needs of its XML columns beyond the documents: the exist() terms of
// native XML columns in a layer query, document ids from the server and the XML-column
// cache's head and change stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"

struct XMLCOLUMN_CACHE_ENTRY;

namespace vyr::sqlserver {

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
