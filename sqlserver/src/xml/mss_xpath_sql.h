// The SQL of XPath searches on SQL Server: the document-id subquery of a parse tree over
// an XML column's index-values table (x), the index tags table (t) and, for "//*", the
// document table's full text; and the statement of one predicate for the log-file form.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/common/xpath_compiler.h"

namespace vyr::sqlserver {

struct XpathSqlTables {
  std::u16string index_values, index_tags, documents;
};

// " (SELECT vyr_xml_id FROM ... ) " of the documents the tree selects, subqueries aliased
// VYR_XPATH1, 2, ... in writing order. -346 for a step without predicate or name or a
// path ending in "*" other than "//*"; -1 for a tree without this form (the compiler then
// takes the log-file form): group content with both a next node and content, a chain
// of predicates on other names, kinds or operators, an empty value.
int db_generate_xpath_expr_sql(DB_INSTANCE* inst, int32_t index_id, const XPATH_NODE* root,
                               const XpathSqlTables& tables, std::u16string* out);

// The statement of one predicate: its document ids (after the whole text value with
// `text_equality`). -346 for a path ending in "*" other than "//*", -1 for a predicate
// whose value cannot be written (an empty text or string value, a numeric value that is
// not a number).
int db_xpath_pred_logfile_sql(int32_t index_id, const XPATH_PRED& pred, bool text_equality,
                              const XpathSqlTables& tables, std::u16string* out);

}  // namespace vyr::sqlserver
