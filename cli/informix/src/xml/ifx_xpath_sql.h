// An XPath search over an XML column on Informix: the whole expression as one subquery of
// document ids over the column's index-values table joined to the index-tags catalogue,
// or, where that cannot be, one query per predicate whose ids go into a log file. Text
// conditions use the text-search function of the column's extension: bts_contains, or
// etx_contains with a boolean search row.
//
// The subquery becomes part of the query's own text, so its values are written as
// literals: quotes doubled, the search syntax's quote and backslash escaped, LIKE
// wildcards escaped, numbers read whole and printed again. A predicate's own query binds
// its tag names and string values; only the text-search argument stays a literal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "xml/ifx_xml_fulltext.h"

namespace vyr::informix {

struct XpathTables {
  std::u16string index_values, index_tags, documents;
};

// The XML-column cache's entry of the column; null when it holds none.
const XMLCOLUMN_CACHE_ENTRY* db_xml_cached_column(DB_INSTANCE* inst, int32_t column_id);

// The column's index-values and document tables in the registered table's database and
// owner, and the engine's index-tags catalogue.
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id);

// The SQL of one step's predicates appended to *out: a chain on one name with one
// operator as one condition, else one SELECT per predicate under " UNION ALL ". 0; -1
// for an AND between predicates that do not merge, a negated text search or a
// predicate the SQL cannot express; -346 for a malformed predicate.
int db_xpath_expr_pred_sql(XmlFullText type, int32_t index_id, const XPATH_NODE& step, const XpathTables& tables,
                           std::u16string* out);

// The expression from `root` as " ( ... )" appended to *out: 0, -1 or -346. A child
// step's predicate takes its kind from the column's index (with an instance).
int db_xpath_expr_sql(DB_INSTANCE* inst, XmlFullText type, int32_t index_id, XPATH_NODE* root,
                      const XpathTables& tables, std::u16string* out);

// The same for the column of the translator's state, its extension from the column's
// DBTUNE keyword; 0, -1 (the log-file route then runs), -87, -429 or -346.
int db_generate_xpath_expr_sql(DB_INSTANCE* inst, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root,
                               const VYRWCHAR* doc_table, int32_t index_id, SQL_STRING* sql);

// One predicate's query for the log-file route and the values its markers take, in
// order. *exact_text: the rows carry text_tag and only a case-blind equal text counts.
struct XpathPredQuery {
  std::u16string sql;
  std::vector<std::u16string> values;
  bool exact_text = false;
};
int db_xpath_pred_logfile_sql(XmlFullText type, int32_t index_id, const XPATH_PRED& pred, const XpathTables& tables,
                              XpathPredQuery* out);

// The predicate's documents in a new log file, its name kept in the predicate: -87,
// -429, -346, -343 (the table has no XML column in the cache), -424 (exact text on a
// column whose index is being altered), -370 (its tables are missing); a failure leaves
// no log file.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred);

}  // namespace vyr::informix
