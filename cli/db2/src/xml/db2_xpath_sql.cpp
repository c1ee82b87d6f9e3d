/*
 * Builds the SELECT text that finds the ids of documents matching a compiled XPath search. There
 * are two forms: one nested subquery for a whole expression, and one plain SELECT for a single
 * term. In the first, expression() walks the nodes and chain() takes each node's terms, trying
 * combined() for a single SELECT before it falls back to term() with set operators. Both forms
 * share tag_condition() for the tag and the quoting helpers for the client's values. The nested
 * form appends to the caller's string as it goes, so its text counts only when the result is 0.
 */
#include "xml/db2_xpath_sql.h"

#include <string>

#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_terms.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::xpath_alias_number;
using vyr::common::xpath_ends_in_descendant;
using vyr::common::xpath_from_anywhere;
using vyr::common::xpath_number_text;
using vyr::common::xpath_term_name;
using vyr::common::xpath_term_value;
using vyr::common::xpath_wildcard;

// Either result ends the build at the first term that returns it. They must stay distinct, because
// only the second tells the caller that log files may still answer the search.
constexpr int kMalformed = QO_XML_VALIDATION_SCHEMA;
constexpr int kNotExpressible = QO_FAILURE;

// Inside an SQL literal: single quotes doubled.
Text literal(const Text& s) {
  // A value such as O'Neil becomes O''Neil, so its quote cannot end the SQL literal around it.
  Text out;
  for (char16_t c : s) out += c == u'\'' ? Text(u"''") : Text(1, c);
  return out;
}

// A phrase of the text-search grammar: the value in double quotes, its double quotes and
// backslashes escaped, so that the client's value stays one phrase.
Text phrase(const Text& s) {
  // Two layers of quoting meet here: the search phrase is escaped first, then the finished phrase
  // is made fit for an SQL literal. The value 5" O'Neil ends as "5\" O''Neil".
  Text out = u"\"";
  for (char16_t c : s) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return literal(out + u"\"");
}

// A part of a LIKE pattern matched as written (the escape character is '\'), as a literal's
// text.
Text like_part(const Text& s) { return literal(vyr::common::xpath_like_part(s)); }

// The tag condition of a term.
int tag_condition(const XPATH_PRED& p, Text* out) {
  const Text path(p.path), name = xpath_term_name(p);
  const bool deep_start = xpath_from_anywhere(path), deep_end = xpath_ends_in_descendant(path);
  // A path open at either end can only be matched by LIKE. Path "//lot" with the name "owner"
  // gives '%lot/owner', and "//lot//" without a name gives '%lot%'. Only the percent signs added
  // here act as wildcards, since like_part() escapes the rest.
  if (deep_start || deep_end) {
    Text body = deep_start ? path.substr(2) : path;
    if (deep_end) body.resize(body.size() - 2);
    Text pattern = (deep_start ? u"%" : u"") + like_part(body);
    if (!name.empty() && name != u".") pattern += like_part((p.attribute ? u"@" : u"/") + name);
    if (deep_end) pattern += u"%";
    *out = u" t.tag_name like '" + pattern + u"' ESCAPE '\\' ";
  } else if (p.location) {
    // The alias goes into the statement without quotes, so it has to be proved a number first.
    if (!xpath_alias_number(name)) return kMalformed;
    *out = u" t.tag_alias = " + name + u" ";
  } else if (name.empty() || name == u".") {
    *out = u" t.tag_name = '" + literal(path) + u"' ";
  } else {
    *out = u" t.tag_name = '" + literal(path + (p.attribute ? u"/@" : u"/") + name) + u"' ";
  }
  return 0;
}

// Holds the tables and the output by reference, so both must outlive it. Its methods append in
// statement order and take nothing back on an error.
struct Writer {
  DB_INSTANCE* inst;
  int32_t index_id;
  const XpathTables& t;
  Text& out;

  Text index_clause() const { return u" AND index_id = " + db_xml_number(index_id) + u" "; }
  // The comma join has no join condition of its own. Whoever uses this must add x.tag_id =
  // t.tag_id, or every value would pair with every tag.
  Text from() const { return u" SELECT vyr_xml_id FROM " + t.index_values + u" x ,  " + t.index_tags + u" t WHERE "; }

  // One term's SELECT.
  int term(const XPATH_PRED& q, bool wild) {
    if (q.group || q.child) return kNotExpressible;
    const bool negate = q.op == XPATH_OP_NE;
    const Text value = xpath_term_value(q);
    if (q.value_kind == XPATH_VALUE_NUMBER) {
      const char16_t* op = db_xpath_operator_text(q.op);
      Text number;
      if (!op || !xpath_number_text(q.value, &number)) return kMalformed;
      Text m;
      if (!wild)
        if (int rc = tag_condition(q, &m)) return rc;
      out += from() + u"x.tag_id = t.tag_id AND " + (wild ? Text() : m + u" AND ") + u" x.double_tag " + op + u" " +
             number + index_clause();
      return 0;
    }
    if (q.value_kind != XPATH_VALUE_TEXT && q.value_kind != XPATH_VALUE_STRING) return kNotExpressible;
    // An empty value is answered with "not expressible" here. db_xpath_logfile_sql then separates
    // a plain existence test, which it accepts, from an empty text or string value, which it
    // refuses.
    if (value.empty()) return kNotExpressible;
    if (q.value_kind == XPATH_VALUE_TEXT && wild) {
      out += u" SELECT vyr_xml_id FROM " + t.documents + u" WHERE " + (negate ? u"NOT " : u"") + u"CONTAINS (" +
             t.documents + u".xml_doc_val, '" + phrase(value) + u"') > 0";
      return 0;
    }
    // A whole document is no string to compare: the log files answer that.
    if (wild) return kNotExpressible;
    Text m;
    if (int rc = tag_condition(q, &m)) return rc;
    Text v;
    if (q.value_kind == XPATH_VALUE_TEXT)
      v = (negate ? u" NOT " : u" ") + Text(u"CONTAINS (x.text_tag, '") + phrase(value) + u"') > 0";
    else if (q.op == XPATH_OP_CONTAINS)
      v = u" (UPPER(x.string_tag) LIKE UPPER('%" + like_part(value) + u"%') ESCAPE '\\')";
    else
      v = u" (UPPER(x.string_tag) " + Text(negate ? u"!=" : u"=") + u" UPPER('" + literal(value) + u"'))";
    out += from() + u"x.tag_id = t.tag_id AND " + m + u" AND " + v + index_clause();
    return 0;
  }

  // A chain of terms of one name, kind (and for text and strings one operator) as one
  // SELECT; false when the chain is not of that shape.
  bool combined(const XPATH_PRED& first, bool wild, int* rc) {
    // True means the chain was dealt with here, which includes a failure left in *rc; the caller
    // must look at *rc before going on.
    const Text name = xpath_term_name(first);
    const int32_t kind = first.value_kind;
    if (kind != XPATH_VALUE_NUMBER && kind != XPATH_VALUE_TEXT && kind != XPATH_VALUE_STRING) return false;
    if (wild && kind == XPATH_VALUE_STRING) return false;
    // The whole chain is checked before anything is written, because after a false result the
    // caller writes the same terms one by one to the same string.
    for (const XPATH_PRED* q = &first; q; q = q->next) {
      if (xpath_term_name(*q) != name || q->group || q->child || q->value_kind != kind) return false;
      // Numbers may mix operators, so a lower and an upper bound can share one SELECT. Both then
      // apply to the same stored value, whereas INTERSECT would accept two different values of one
      // document.
      if (kind != XPATH_VALUE_NUMBER && (q->op != first.op || xpath_term_value(*q).empty())) return false;
      if (q->next && q->connector != XPATH_AND && q->connector != XPATH_OR) return false;
      // Text terms join inside one CONTAINS, which knows "and" and "or" only as a whole.
      if (kind == XPATH_VALUE_TEXT && q->next && q->connector != first.connector) return false;
    }
    Text e;
    for (const XPATH_PRED* q = &first; q; q = q->next) {
      const Text value = xpath_term_value(*q);
      if (kind == XPATH_VALUE_TEXT) {
        // Each value stays a phrase of its own inside the one CONTAINS: oak or elm becomes "oak"
        // || "elm".
        e += phrase(value);
        if (q->next) e += q->connector == XPATH_AND ? u" && " : u" || ";
      } else if (kind == XPATH_VALUE_STRING) {
        const Text neg = q->op == XPATH_OP_NE ? u"NOT" : u"";
        e += first.op == XPATH_OP_CONTAINS ? u" " + neg + u" UPPER(x.string_tag) LIKE UPPER('%" + like_part(value) + u"%') ESCAPE '\\'"
                                           : u" " + neg + u" UPPER(x.string_tag) = UPPER('" + literal(value) + u"')";
        if (q->next) e += q->connector == XPATH_AND ? u" AND " : u" OR ";
      } else {
        const char16_t* op = db_xpath_operator_text(q->op);
        Text number;
        if (!op || !xpath_number_text(q->value, &number)) {
          *rc = kMalformed;
          return true;
        }
        e += Text(u" x.double_tag ") + op + u" " + number;
        if (q->next) e += q->connector == XPATH_AND ? u" AND " : u" OR ";
      }
    }
    const Text neg = first.op == XPATH_OP_NE ? u"NOT " : u"";
    if (kind == XPATH_VALUE_TEXT && wild) {
      out += u" SELECT vyr_xml_id FROM " + t.documents + u" WHERE " + neg + u"CONTAINS( " + t.documents +
             u".xml_doc_val, '" + e + u"') > 0 ";
      return true;
    }
    // The parentheses around numbers and strings keep an OR in the chain from escaping the tag and
    // index conditions that AND adds. Text needs none, as its operators sit inside the CONTAINS
    // literal.
    if (kind == XPATH_VALUE_TEXT) e = u" " + neg + u"CONTAINS( x.text_tag, '" + e + u"') > 0 ";
    else e = u" (" + e + u" )";
    Text m;
    if (!wild)
      if ((*rc = tag_condition(first, &m)) != 0) return true;
    out += from() + u"x.tag_id = t.tag_id AND " + (wild ? Text() : m + u" AND ") + e + index_clause();
    return true;
  }

  // Writes one node's terms in parentheses. A connector belongs to the term before it and joins
  // that term to the next.
  int chain(const XPATH_NODE& node) {
    const XPATH_PRED* first = node.preds;
    if (!first || !first->tag) return kMalformed;
    const Text path(first->path);
    if (xpath_wildcard(path) && path != u"//*") return kMalformed;
    const bool wild = path == u"//*";
    out += u" (";
    int rc = 0;
    if (combined(*first, wild, &rc)) {
      if (rc) return rc;
      out += u" )";
      return 0;
    }
    bool open = false;
    for (const XPATH_PRED* q = first; q; q = q->next) {
      // Each run of "and" gets its own brackets: a and b or c becomes ( a INTERSECT b ) UNION ALL
      // c. UNION ALL keeps duplicates, so a document matching both sides is listed twice.
      if (!open && q->next && q->connector == XPATH_AND) {
        out += u" ( ";
        open = true;
      }
      if ((rc = term(*q, Text(q->path) == u"//*")) != 0) return rc;
      if (open && (!q->next || q->connector != XPATH_AND)) {
        out += u" )";
        open = false;
      }
      if (q->next) out += q->connector == XPATH_AND ? u" INTERSECT " : u" UNION ALL ";
    }
    out += u" )";
    return 0;
  }

  // Joins nodes by the same bracket rule as chain() and calls itself for a node with children. A
  // group term's kind has to be settled before chain() runs, since the kind decides which value
  // column is compared.
  int expression(XPATH_NODE* node, bool in_group) {
    out += u" (";
    bool open = false;
    for (XPATH_NODE* n = node; n; n = n->next) {
      // A group's term takes its kind from the column's index.
      if (in_group && index_id > 0 && n->path[0]) db_xpath_group_term_kind(inst, n, index_id);
      if (!open && n->next && n->connector == XPATH_AND) {
        out += u" ( ";
        open = true;
      }
      const int rc = n->child ? expression(n->child, true) : chain(*n);
      if (rc) return rc;
      if (open && (!n->next || n->connector != XPATH_AND)) {
        out += u" )";
        open = false;
      }
      if (n->next) out += n->connector == XPATH_AND ? u" INTERSECT " : u" UNION ALL ";
    }
    out += u" )";
    return 0;
  }
};

}  // namespace

// The subquery is added after whatever *out already holds, and a failure can leave part of it
// there.
int db_xpath_expression_sql(DB_INSTANCE* inst, int32_t index_id, XPATH_NODE* node, const XpathTables& tables,
                            std::u16string* out) {
  if (!node || !out) return QO_INVALID_POINTER;
  try {
    Writer w{inst, index_id, tables, *out};
    return w.expression(node, false);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Unlike the nested form, this replaces *out, and does so only once the whole statement is built,
// so an error result leaves the string as it was.
int db_xpath_logfile_sql(int32_t index_id, const XPATH_PRED& p, bool text_equality, const XpathTables& tables,
                         std::u16string* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    const Text path(p.path), value = xpath_term_value(p);
    // Without a value the term is an existence test, and the tag condition alone selects the
    // documents.
    const bool has_value = p.value != nullptr && p.op != XPATH_OP_EXISTS;
    if (xpath_wildcard(path) && path != u"//*") return kMalformed;
    const bool wild = path == u"//*";
    const bool negate = p.op == XPATH_OP_NE;
    if (has_value && p.value_kind != XPATH_VALUE_NUMBER && p.value_kind != XPATH_VALUE_TEXT &&
        p.value_kind != XPATH_VALUE_STRING)
      return kMalformed;
    // An empty text or string value has no condition that means anything.
    if (has_value && p.value_kind != XPATH_VALUE_NUMBER && value.empty()) return kMalformed;
    Text number;
    const char16_t* op = nullptr;
    if (has_value && p.value_kind == XPATH_VALUE_NUMBER) {
      op = db_xpath_operator_text(p.op);
      if (!op || !xpath_number_text(p.value, &number)) return kMalformed;
    }
    if (wild) {
      // A whole document: its text searched (a string as the phrase it is), or any
      // numeric value of the document.
      if (!has_value) return kMalformed;
      if (p.value_kind == XPATH_VALUE_NUMBER) {
        *out = u"SELECT  vyr_xml_id FROM " + tables.index_values + u" x WHERE  x.double_tag " + op + u" " + number +
               u" ";
        return 0;
      }
      *out = u"SELECT  vyr_xml_id FROM " + tables.documents + u" x WHERE " + (negate ? u" NOT " : u"") +
             u"CONTAINS (x.xml_doc_val, '" + phrase(value) + u"') > 0";
      return 0;
    }
    Text m;
    if (int rc = tag_condition(p, &m)) return rc;
    // With text_equality each row has a second column, the tag's text, which the reader of the
    // result must expect.
    Text sql = Text(text_equality ? u"SELECT vyr_xml_id,text_tag FROM " : u"SELECT vyr_xml_id FROM ") +
               tables.index_values + u" x INNER JOIN  " + tables.index_tags + u" t ON x.tag_id = t.tag_id WHERE " + m;
    if (has_value) {
      if (p.value_kind == XPATH_VALUE_TEXT)
        sql += Text(u" AND ") + (negate ? u"NOT " : u"") + u"CONTAINS (x.text_tag, '" + phrase(value) + u"') > 0";
      else if (p.value_kind == XPATH_VALUE_STRING && p.op == XPATH_OP_CONTAINS)
        sql += u" AND ( UPPER(x.string_tag) LIKE UPPER('%" + like_part(value) + u"%') ESCAPE '\\')";
      else if (p.value_kind == XPATH_VALUE_STRING)
        sql += u" AND ( UPPER(x.string_tag) " + Text(negate ? u"!=" : u"=") + u" UPPER('" + literal(value) + u"'))";
      else
        sql += Text(u" AND x.double_tag ") + op + u" " + number + u" ";
    }
    *out = sql + u" AND index_id = " + db_xml_number(index_id) + u"\n";
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
