// The SQL that an XPath search on a document-table XML column compiles to.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/xpath_compiler.h"
#include "xml/pg_xml.h"

namespace vyr::pg {

// The tables the subquery reads, qualified: the column's index-values table, the admin
// schema's index tags table and the column's document table.
struct XPathSqlTables {
  std::u16string index_values, index_tags, documents;
};

// " (SELECT vyr_xml_id FROM ... ) " of the documents the parse tree selects. -1 for a
// form without SQL (nested groups, predicates without value, another kind), -346 for a
// predicate without name or a path ending in "*" other than "//*".
int db_xpath_expr_sql(const XPATH_NODE* root, const XPathSqlTables& tables, int32_t index_id, std::u16string* out);

}  // namespace vyr::pg
