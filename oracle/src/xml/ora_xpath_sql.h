// XPath searches of an XML column as Oracle SQL over the column's index table, the tag
// catalogue and the document table: number terms on double_tag, string terms on
// string_tag, text terms through Oracle Text's CONTAINS (several on one tag merged into
// one CONTAINS), steps joined by INTERSECT and UNION ALL. Every literal reaches the text
// quoted, a number as the number it parses to, an alias as an integer, a LIKE pattern
// with its wildcards escaped.
#pragma once

#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/xpath_compiler.h"

namespace vyr::ora {

struct XpathTables {
  std::u16string index_values;  // vyr_xml_idx<n> of the table's owner
  std::u16string index_tags;    // the admin schema's tag catalogue
  std::u16string documents;     // vyr_xml_doc<n>
};

// The subquery of a step tree, appended to *out: 0; -346 for a term no form expresses;
// -1 (or another code) sends the compiler to the log-file form.
int db_xpath_generate_sql(DB_INSTANCE* inst, int32_t index_id, XPATH_NODE* root, const XpathTables& tables,
                          std::u16string* out);
// The condition of one step's term list, appended to *out.
int db_xpath_pred_sql(int32_t index_id, const XPATH_NODE& step, const XpathTables& tables, std::u16string* out);
// The SELECT of one term of the log-file form; *exact when the text read back must
// equal the literal.
int db_xpath_pred_logfile_sql(int32_t index_id, const XPATH_PRED& term, const XpathTables& tables,
                              std::u16string* out, bool* exact);
// The document ids matching one term written into a new log file named in term->logfile.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* term);
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, const VYRWCHAR* doc_table);

}  // namespace vyr::ora
