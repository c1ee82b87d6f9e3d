// The SQL that an XPath search on a document-table XML column compiles to.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/xpath_compiler.h"
#include "xml/pg_xml.h"

namespace vyr::pg {

// Texts pasted into the search's SQL: a SQL literal (every single quote doubled), the
// inside of one (for a pattern), and a check that a number is what the parser read
// (digits, one point, a sign, an exponent).
inline std::u16string xpath_sql_literal(const std::u16string& s) {
  std::u16string out = u"'";
  for (char16_t c : s) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out + u"'";
}
inline std::u16string xpath_sql_inside(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}
inline bool xpath_plain_number(const std::u16string& v) {
  if (v.empty()) return false;
  for (char16_t c : v)
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
  return true;
}

// The tables the subquery reads, qualified: the column's index-values table, the admin
// schema's index tags table and the column's document table.
struct XPathSqlTables {
  std::u16string index_values, index_tags, documents;
};

// " (SELECT vyr_xml_id FROM ... ) " of the documents the parse tree selects; a
// parenthesised group is a derived table of its own set operation. -1 for a form
// without SQL (a path without predicate, predicates without value, another kind), -346
// for a predicate without name or a path ending in "*" other than "//*".
int db_generate_xpath_expr_sql(const XPATH_NODE* root, const XPathSqlTables& tables, int32_t index_id, std::u16string* out);

// The statement of one predicate's log-file form: its document ids (with compare, also
// text_tag first, for a text compared whole). *whole_document for a "//*" path.
int db_xpath_pred_sql(const XPATH_PRED& pred, const XPathSqlTables& tables, int32_t index_id, bool compare,
                      std::u16string* out, bool* whole_document);

// A new temporary log file of the documents that match the predicate; its name goes
// into pred->logfile. No row leaves an empty log file; -370 when a table is missing.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred);

}  // namespace vyr::pg
