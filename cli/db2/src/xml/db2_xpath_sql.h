// An XPath search as one DB2 subquery of document ids over a column's index-values and
// index-tags tables (DB2 Text Search's CONTAINS for text, UPPER comparisons for strings,
// numbers printed again), INTERSECT for "and" and UNION ALL for "or".
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/xpath_compiler.h"

struct DB_INSTANCE;

namespace vyr::db2 {

struct XpathTables {
  std::u16string index_values, index_tags, documents;
};

// The parenthesised subquery of the expression from `node`: 0; -346 for a malformed term
// (no name, a wildcard other than "//*", an alias or number that is none); -1 for one the
// subquery cannot express (the caller then goes through log files).
int db_xpath_expression_sql(DB_INSTANCE* inst, int32_t index_id, XPATH_NODE* node, const XpathTables& tables,
                            std::u16string* out);
// The SELECT of the document ids one term matches, for a log file of them (the tag's
// text after the id with `text_equality`): a "//*" term searches the documents' whole
// text through CONTAINS (a string as one phrase); 0, or -346 for a malformed term.
int db_xpath_logfile_sql(int32_t index_id, const XPATH_PRED& pred, bool text_equality, const XpathTables& tables,
                         std::u16string* out);

}  // namespace vyr::db2
