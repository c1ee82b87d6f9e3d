// XML index definitions on DB2: the shared bodies over the catalogue tables VYR_XML_INDEXES
// and VYR_XML_INDEX_TAGS, written through the engine's procedures; a column's tags and
// their index values removed together.
#pragma once

#include <cstdint>

#include "vyr/backend/xml.h"

struct DB_INSTANCE;

namespace vyr::cli {
struct XmlIndexPolicy;
}

namespace vyr::db2 {

// The tags by their ids: first their values in the column's index-values table (all of
// it by truncation with `truncate`), then their catalogue rows, 180 ids a call.
int db_xml_remove_column_tags(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                              const DB_XMLCOLUMN_INFO* column, bool truncate);
// The definition of an id with its tags (the XML-column cache reads a column's index so).
int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
// Tag names longer than the catalogue keeps, each logged: -467 when there is one.
int db_xml_check_tag_names(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index);

// DB2's statements and procedures of the shared index-definition bodies.
const vyr::cli::XmlIndexPolicy& db_xml_index_policy();

// The longest tag name the catalogue keeps.
constexpr size_t kTagNameChars = 896;

}  // namespace vyr::db2
