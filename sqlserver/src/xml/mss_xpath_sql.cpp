// XPath searches as SQL Server SQL: full-text CONTAINS on text_tag (or on the document
// table's xml_doc_val for "//*"), string comparisons on string_tag, numeric ones on
// double_tag, EXISTS for AND and UNION ALL for OR.
#include "xml/mss_xpath_sql.h"

#include <cstdlib>
#include <string>

#include "vyr/common/decimal_text.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_terms.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;
using vyr::common::xpath_term_name;
using vyr::common::xpath_term_value;
using vyr::common::xpath_number_text;
using vyr::common::xpath_alias_number;
using vyr::common::xpath_wildcard;
using vyr::common::xpath_from_anywhere;
using vyr::common::xpath_ends_in_descendant;

// Inside a string literal: single quotes doubled; inside a CONTAINS phrase the double
// quotes as well.
U xp_literal_inside(const U& s, bool phrase) {
  // The value O'Brien comes out as O''Brien either way, and 5" pipe becomes 5"" pipe only for a
  // phrase. Without the doubling, a quote in the search text would end the literal or the phrase
  // early.
  U out;
  for (char16_t c : s) {
    out += c;
    if (c == u'\'' || (phrase && c == u'"')) out += c;
  }
  return out;
}

// The LIKE pattern of a path from "//" or ending in "//" and one character.
U xp_pattern(const XPATH_PRED& p) {
  const U path(p.path), name = xpath_term_name(p);
  const bool tail = xpath_ends_in_descendant(path);
  // A leading "//" turns into "%", so "//a/b" with the name c gives "%a/b/c". For a tail such as
  // "/a//." without a name, the last two characters go, which leaves "/a/" with its slash, and the
  // closing "%" then takes whatever stands below a.
  U pattern = xpath_from_anywhere(path) ? u"%" + path.substr(2) : path;
  if (tail) pattern.resize(pattern.size() - 2);
  if (!name.empty() && name != u".") pattern += (p.attribute ? u"@" : u"/") + name;
  if (tail) pattern += u"%";
  return xp_literal_inside(pattern, false);
}

// The tag condition G of the SQL form.
int xp_tag_condition(const XPATH_PRED& p, U* out) {
  const U path(p.path), name = xpath_term_name(p);
  // The pattern test comes first because a path with "//" has no single tag name to compare with.
  // After the location case, an empty name or "." means that the path alone must match.
  if (xpath_from_anywhere(path) || xpath_ends_in_descendant(path)) {
    *out = u" t.tag_name like N'" + xp_pattern(p) + u"' ";
  } else if (p.location) {
    // The alias goes into the statement without quotes, so only text that passes as a number may
    // reach it.
    if (!xpath_alias_number(name)) return QO_XML_VALIDATION_SCHEMA;  // an alias is a tag number
    *out = u" t.tag_alias = " + name + u" ";
  } else if (!name.empty() && name != u".") {
    *out = u" t.tag_name = N'" + xp_literal_inside(path + (p.attribute ? u"/@" : u"/") + name, false) + u"' ";
  } else {
    *out = u" t.tag_name = N'" + xp_literal_inside(path, false) + u"' ";
  }
  return 0;
}

// Writes one statement by appending to text. A method that fails returns at once and may leave
// text half written, so text is usable only after the outermost call has returned 0.
struct XpBuilder {
  DB_INSTANCE* inst;
  int32_t index_id;
  const XpathSqlTables& tables;
  // The number of the last alias written. It grows only after a subquery is complete, so a group
  // gets a higher number than the steps inside it: in (A OR B) AND C, A is 1, B 2, the group 3 and
  // C 4.
  int32_t counter = 0;
  U text;

  U alias(int32_t n) const { return u"VYR_XPATH" + vyr::common::db_decimal(n); }

  // The value condition V of the chain of predicates starting at P.
  int value_condition(const XPATH_PRED& P, bool wild, U* v) {
    const bool negate = P.op == XPATH_OP_NE;
    const int32_t kind = P.value_kind;
    U out;
    if (kind == XPATH_VALUE_TEXT) {
      if (wild)
        out = u" (SELECT vyr_xml_id FROM " + tables.documents + u" WHERE " + (negate ? u"NOT" : u"") + u" CONTAINS( " +
              tables.documents + u".xml_doc_val, '\"";
      else
        out = u" " + U(negate ? u"NOT" : u"") + u"  CONTAINS( x.text_tag, '\"";
    } else if (kind == XPATH_VALUE_NUMBER || kind == XPATH_VALUE_STRING) {
      if (wild && kind == XPATH_VALUE_STRING) return QO_FAILURE;
      out = u"(";
    } else {
      return QO_FAILURE;
    }
    const U name = xpath_term_name(P);
    for (const XPATH_PRED* q = &P; q; q = q->next) {
      // One name, one kind; texts and strings one operator: else no single condition.
      if (xpath_term_name(*q) != name || q->group || q->child || q->value_kind != kind) return QO_FAILURE;
      // Numbers may mix operators, since each comparison is written with its own. Texts share a
      // single CONTAINS, and the one NOT before it comes from the first predicate, so it holds
      // only if the operators agree.
      if (kind != XPATH_VALUE_NUMBER && q->op != P.op) return QO_FAILURE;
      const U value = xpath_term_value(*q);
      if (kind == XPATH_VALUE_TEXT) {
        if (value.empty()) return QO_FAILURE;
        out += xp_literal_inside(value, true);
      } else if (kind == XPATH_VALUE_STRING) {
        if (value.empty()) return QO_FAILURE;
        const U lit = xp_literal_inside(value, false);
        const U neg = q->op == XPATH_OP_NE ? u"NOT" : u"";
        // UPPER on both sides makes the comparison ignore case even where the column's collation
        // does not.
        if (P.op == XPATH_OP_CONTAINS)
          out += u" " + neg + u" UPPER(x.string_tag) LIKE UPPER('%" + lit + u"%')";
        else
          out += u" " + neg + u" UPPER(x.string_tag) = UPPER('" + lit + u"')";
      } else {
        const char16_t* op = db_xpath_operator_text(q->op);
        U number;
        if (!op || !xpath_number_text(q->value, &number)) return QO_FAILURE;
        out += U(u" x.double_tag ") + op + u" " + number;
      }
      if (q->next) {
        if (q->connector != XPATH_AND && q->connector != XPATH_OR) return QO_FAILURE;
        const U joint = q->connector == XPATH_AND ? u" AND " : u" OR ";
        // Text connectors stand inside the CONTAINS string between quoted phrases, so the phrase
        // is closed before the connector and opened again after it: oak OR elm gives '"oak" OR
        // "elm"'. For the other kinds the connector joins plain SQL comparisons.
        out += kind == XPATH_VALUE_TEXT ? u"\"" + joint + u"\"" : joint;
      }
    }
    if (kind == XPATH_VALUE_TEXT) out += wild ? u"\"') ) " : u"\"') ";
    else out += u")";
    *v = std::move(out);
    return 0;
  }

  // One step: one aliased subquery.
  int db_xpath_term_sql(const XPATH_NODE& n) {
    const XPATH_PRED* P = n.preds;
    if (!P) return QO_XML_VALIDATION_SCHEMA;
    const U path(P->path);
    const bool wild = xpath_wildcard(path);
    if (wild && path != u"//*") return QO_XML_VALIDATION_SCHEMA;
    if (!P->tag) return QO_XML_VALIDATION_SCHEMA;
    if (P->group || P->child) return QO_FAILURE;
    if (xpath_term_value(*P).empty()) return QO_FAILURE;
    U v;
    if (int rc = value_condition(*P, wild, &v)) return rc;
    const U idx = vyr::common::db_decimal(index_id);
    // The condition is already a whole subquery here and reads the document table, which is why
    // neither the tag join nor index_id appears.
    if (P->value_kind == XPATH_VALUE_TEXT && wild) {
      text += u" " + v + u" ";
    } else if (P->value_kind == XPATH_VALUE_NUMBER && wild) {
      text += u"  (select vyr_xml_id from " + tables.index_values + u" x,  " + tables.index_tags +
              u" t WHERE x.tag_id = t.tag_id AND " + v + u" AND index_id = " + idx + u")";
    } else {
      U g;
      if (int rc = xp_tag_condition(*P, &g)) return rc;
      if (P->value_kind == XPATH_VALUE_NUMBER)
        text += u" (select vyr_xml_id from " + tables.index_values + u" x ,  " + tables.index_tags +
                u" t  WHERE x.tag_id = t.tag_id AND  " + g + u" AND " + v + u" AND index_id = " + idx + u")";
      else
        text += u" (select vyr_xml_id from " + tables.index_values + u" x , " + tables.index_tags +
                u" t WHERE x.tag_id = t.tag_id AND " + g + u" AND   " + v + u" AND index_id = " + idx + u")";
    }
    // T-SQL requires a name for a derived table, and correlate needs it to refer to this step.
    text += u" " + alias(++counter);
    return 0;
  }

  // Ends an EXISTS subquery by tying its document id to that of the first step of the AND chain.
  // It takes counter as the alias of the subquery just written, so it has to run before another
  // step is added.
  void correlate(int32_t first_alias) {
    text += u" WHERE " + alias(first_alias) + u".vyr_xml_id = " + alias(counter) + u".vyr_xml_id)";
  }

  // A AND B AND C becomes A as VYR_XPATH1, WHERE EXISTS on B with 1 = 2, AND EXISTS on C with 1 =
  // 3. The EXISTS parts stand side by side, each tied to the first step. first_alias is local, so
  // the content of a group keeps a chain of its own.
  int db_xpath_expr_sql_worker(const XPATH_NODE* first) {
    text += u" (SELECT vyr_xml_id FROM ";
    int32_t first_alias = 0, open_exists = 0, before = XPATH_NONE;
    for (const XPATH_NODE* n = first; n; n = n->next) {
      bool refused = false;
      if (n->group) {
        XPATH_NODE* content = n->child;
        if (!content) return QO_FAILURE;
        db_xpath_group_term_kind(inst, content, index_id);
        // The group's own query is the derived table: T-SQL takes no second pair of
        // parentheses around it.
        if (int rc = db_xpath_expr_sql_worker(content)) return rc;
        text += u" " + alias(++counter);
        refused = content->next && content->child;
      } else if (int rc = db_xpath_term_sql(*n)) {
        return rc;
      }
      // The step just written was the right side of an AND, so its EXISTS is closed before the
      // next connector is written.
      if (before == XPATH_AND && first_alias) {
        correlate(first_alias);
        --open_exists;
      }
      if (refused) return QO_FAILURE;
      if (n->next) {
        if (n->connector == XPATH_AND) {
          if (!first_alias) {
            text += u" WHERE ";
            first_alias = counter;
          } else {
            text += u" AND ";
          }
          text += u" EXISTS (SELECT * FROM  ";
          ++open_exists;
        } else if (n->connector == XPATH_OR) {
          // OR ends the AND chain, so AND binds tighter: in A OR B AND C, C is tied to B and not
          // to A. UNION ALL keeps duplicates, so a document that matches both branches is listed
          // twice.
          first_alias = 0;
          text += u" UNION ALL SELECT vyr_xml_id FROM ";
        } else {
          return QO_FAILURE;
        }
      }
      before = n->connector;
    }
    if (open_exists > 0 && first_alias) correlate(first_alias);
    text += u") ";
    return 0;
  }
};

}  // namespace

int db_generate_xpath_expr_sql(DB_INSTANCE* inst, int32_t index_id, const XPATH_NODE* root,
                               const XpathSqlTables& tables, std::u16string* out) {
  if (!root || !out) return QO_INVALID_POINTER;
  try {
    XpBuilder b{inst, index_id, tables};
    if (int rc = b.db_xpath_expr_sql_worker(root)) return rc;
    if (inst) {
      // The log keeps the statement's start: literals of the search are user data.
      std::string logged = vyr::core::narrow(b.text);
      if (logged.size() > 512) logged = logged.substr(0, 512) + "...";
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_generate_xpath_expr_sql sql:\n%s\n\n", logged.c_str());
    }
    *out = std::move(b.text);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only p itself is written. Its next, group and child are not looked at, so combining predicates
// is left to the caller.
int db_xpath_pred_logfile_sql(int32_t index_id, const XPATH_PRED& p, bool text_equality,
                              const XpathSqlTables& tables, std::u16string* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    const U path(p.path), name = xpath_term_name(p), value = xpath_term_value(p);
    const bool has_value = p.value != nullptr && p.op != XPATH_OP_EXISTS;
    // An empty text or string value has no condition that means anything.
    if (has_value && value.empty()) return QO_XML_VALIDATION_SCHEMA;
    const bool negate = p.op == XPATH_OP_NE;
    if (xpath_wildcard(path)) {
      if (path != u"//*") return QO_XML_VALIDATION_SCHEMA;
      if (p.value_kind == XPATH_VALUE_TEXT && has_value) {
        *out = u"SELECT  vyr_xml_id FROM " + tables.documents + u" x WHERE " + (negate ? u" NOT " : u"") +
               u"CONTAINS (x.xml_doc_val, '\"" + xp_literal_inside(value, true) + u"\"')";
        return 0;
      }
      if (p.value_kind == XPATH_VALUE_NUMBER && has_value) {
        const char16_t* op = db_xpath_operator_text(p.op);
        U number;
        if (!op || !xpath_number_text(p.value, &number)) return QO_XML_VALIDATION_SCHEMA;
        *out = u"SELECT  vyr_xml_id FROM " + tables.index_values + u" x WHERE  x.double_tag " + op + u" " + number + u" ";
        return 0;
      }
      return QO_XML_VALIDATION_SCHEMA;
    }
    // With text_equality the rows carry text_tag first and the id second, because CONTAINS also
    // finds the phrase inside a longer text and whoever reads the rows needs the whole value to
    // compare.
    U head = text_equality ? u"select text_tag,vyr_xml_id from " + tables.index_values + u" x INNER JOIN       " +
                                 tables.index_tags + u" t on x.tag_id = t.tag_id "
                           : u"select vyr_xml_id from " + tables.index_values + u" x INNER JOIN      " +
                                 tables.index_tags + u" t on x.tag_id = t.tag_id ";
    U cond;
    if (xpath_from_anywhere(path) || xpath_ends_in_descendant(path)) {
      cond = u" where t.tag_name like N'" + xp_pattern(p) + u"' ";
    } else if (name.empty() || name == u".") {
      cond = u" where t.tag_name = N'" + xp_literal_inside(path, false) + u"' ";
    } else if (p.location) {
      if (!xpath_alias_number(name)) return QO_XML_VALIDATION_SCHEMA;
      cond = u" where t.tag_alias = " + name + u" ";
    } else {
      cond = u" where t.tag_name = N'" + xp_literal_inside(path + (p.attribute ? u"/@" : u"/") + name, false) + u"' ";
    }
    if (has_value) {
      if (p.value_kind == XPATH_VALUE_TEXT) {
        cond += U(u" AND ") + (negate ? u"NOT " : u"") + u"CONTAINS (x.text_tag, '\"" + xp_literal_inside(value, true) +
                u"\"') ";
      } else if (p.value_kind == XPATH_VALUE_STRING) {
        const U lit = xp_literal_inside(value, false);
        // No UPPER is applied here, so upper and lower case count as the column's collation has
        // it.
        if (p.op == XPATH_OP_CONTAINS) cond += u" AND ( x.string_tag LIKE '%" + lit + u"%')";
        else if (negate) cond += u" AND (x.string_tag != '" + lit + u"')";
        else cond += u" AND ( x.string_tag = '" + lit + u"')";
      } else if (p.value_kind == XPATH_VALUE_NUMBER) {
        const char16_t* op = db_xpath_operator_text(p.op);
        U number;
        if (!op || !xpath_number_text(p.value, &number)) return QO_XML_VALIDATION_SCHEMA;
        cond += U(u" AND x.double_tag ") + op + u" " + number + u" ";
      } else {
        return QO_XML_VALIDATION_SCHEMA;
      }
    }
    // Each branch above starts cond with "where", so AND is right here whether or not a value
    // condition was added.
    cond += u" AND index_id = " + vyr::common::db_decimal(index_id) + u"\n";
    *out = head + cond;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver
