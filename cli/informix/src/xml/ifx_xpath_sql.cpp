/*
 * Turns XPath predicates into Informix SQL that selects the document ids (vyr_xml_id) they match.
 * One route writes the values as literals into a parenthesised expression: ExprWriter walks the
 * steps, then a step's predicates, and writes each chain as one merged SELECT or as SELECTs joined
 * by UNION ALL. The other, db_xpath_pred_logfile_sql, writes one predicate as a query of its own,
 * with markers for most strings and their values listed in marker order. Both build on the same
 * tag condition and text-search call, and both answer a product code when a predicate has no form
 * in SQL.
 */
#include "xml/ifx_xpath_sql.h"

#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_terms.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;
using vyr::common::xpath_alias_number;
using vyr::common::xpath_ends_in_descendant;
using vyr::common::xpath_from_anywhere;
using vyr::common::xpath_number_text;
using vyr::common::xpath_term_name;
using vyr::common::xpath_term_value;
using vyr::common::xpath_wildcard;

constexpr int kMalformed = QO_XML_VALIDATION_SCHEMA;
constexpr int kNotExpressible = QO_FAILURE;

// The order of nesting matters: a value goes through phrase_body or like_part first, for the
// search or pattern syntax, and through literal last, because the SQL quotes are the outermost
// layer. A bound value skips literal, since it never stands between quotes.
Text literal(const Text& s) { return vyr::common::xpath_sql_literal(s); }
Text phrase_body(const Text& s) { return vyr::common::xpath_phrase_body(s); }
Text like_part(const Text& s) { return vyr::common::xpath_like_part(s); }

// The C++ text holds one backslash. Every LIKE written here must be followed by this clause, so
// that the pattern's escape character does not depend on a server default.
constexpr char16_t kEscape[] = u" ESCAPE '\\' ";

bool whole_document(const XPATH_PRED& p) { return Text(p.path) == u"//*"; }

// The predicate's tag condition. With `bind` the name or pattern goes to *values and
// the text holds its marker; else it is a literal.
int tag_condition(const XPATH_PRED& p, bool bind, std::vector<Text>* values, Text* out) {
  // The branches are tried in order and the first that fits decides. An empty name or "." means
  // the path itself is the tag, so nothing is added to it.
  const Text path(p.path), name = xpath_term_name(p);
  const Text joint = p.attribute ? u"@" : u"/";
  // With bind, the value is stored at the moment its marker is written, which keeps the list and
  // the markers in step. Without bind, values is not touched and may be null.
  auto put = [&](const Text& v) { return bind ? (values->push_back(v), Text(u"?")) : u"'" + literal(v) + u"'"; };
  // The two leading characters give way to a %, so //item with the element name id becomes
  // %item/id. The % is added outside like_part, which keeps it a wildcard while the path's own
  // characters are taken literally.
  if (xpath_from_anywhere(path)) {
    Text pattern = u"%" + like_part(path.substr(2));
    if (!name.empty() && name != u".") pattern += like_part(joint + name);
    *out = u" t.tag_name like " + put(pattern) + kEscape;
  } else if (xpath_ends_in_descendant(path)) {
    Text pattern = like_part(path.substr(0, path.size() - 2));
    if (!name.empty() && name != u".") pattern += like_part(joint + name);
    *out = u" t.tag_name like " + put(pattern + u"%") + kEscape;
  } else if (p.location) {
    // The alias goes into the statement unquoted and unbound even when bind is set, so this check
    // is what keeps anything but a number out of the text.
    if (!xpath_alias_number(name)) return kMalformed;
    *out = u" t.tag_alias = " + name + u" ";
  } else if (!name.empty() && name != u".") {
    *out = u" t.tag_name = " + put(path + (p.attribute ? u"/@" : u"/") + name) + u" ";
  } else {
    *out = u" t.tag_name = " + put(path) + u" ";
  }
  return 0;
}

// The text-search function on `column` over one search string (already a literal's body).
Text contains(XmlFullText type, const Text& column, const Text& search) {
  // Only the enclosing quotes are added here, so search must already have been through literal.
  // Etx takes its search string and its tuning text together in a ROW; the other extension takes
  // the string alone.
  if (type == XmlFullText::kEtx)
    return u"etx_contains (" + column + u",  ROW('" + search + u"','SEARCH_TYPE = BOOLEAN_SEARCH'))";
  return u"bts_contains (" + column + u", '" + search + u"')";
}

// One quoted phrase of a search string, as a literal's body.
Text phrase(const Text& value) { return literal(u"\"" + phrase_body(value) + u"\""); }

// One writer serves one call: it holds references to the caller's tables and text, and must not
// outlive them. Control runs from steps to step, then to merged, and to predicate only when merged
// declines.
struct ExprWriter {
  XmlFullText type;
  int32_t index_id;
  const XpathTables& t;
  // Grows as the walk goes on, so after a failure it can end in half a statement.
  Text& out;

  // Follows conditions directly, so an OR before it must already be inside parentheses; otherwise
  // the index would limit the last term alone.
  Text index_clause() const { return u" AND index_id = " + db_xml_number(index_id) + u" "; }
  // The index values joined to their tags; `gap` between the alias and the comma.
  Text joined(const char16_t* gap = u" x ,  ", const char16_t* where = u" t WHERE") const {
    // The text ends in AND, so the caller must write a condition next. The two parameters change
    // the spacing and nothing else; the aliases x and t stay, and the conditions rely on them.
    return u" SELECT vyr_xml_id FROM " + t.index_values + gap + t.index_tags + where + u" x.tag_id = t.tag_id AND ";
  }

  // A chain of two or more predicates on one name, of one kind and one operator, as one
  // condition; false when the chain is not of that shape (nothing written then).
  bool merged(const XPATH_PRED& first, int* rc) {
    // A true answer means the chain has been dealt with, and *rc then tells success or failure.
    // Each false answer comes before the first write to out, so step can start over with single
    // predicates.
    if (!first.next) return false;
    const Text name = xpath_term_name(first), path(first.path);
    const int32_t kind = first.value_kind;
    const bool whole = whole_document(first);
    if (kind != XPATH_VALUE_NUMBER && kind != XPATH_VALUE_TEXT && kind != XPATH_VALUE_STRING) return false;
    // A whole document has no string value to compare: one predicate at a time.
    if (whole && kind == XPATH_VALUE_STRING) return false;
    // The tag condition is written once, from the first predicate, so the others must share its
    // name and path. The operator must match too: price > 5 and price < 9 is not merged, and step
    // then refuses it at the AND.
    for (const XPATH_PRED* q = &first; q; q = q->next) {
      if (xpath_term_name(*q) != name || Text(q->path) != path || q->group || q->child || q->value_kind != kind ||
          q->op != first.op || !q->value)
        return false;
      if (q->next && q->connector != XPATH_AND && q->connector != XPATH_OR) return false;
    }
    // A negated text search has no form here.
    if (kind == XPATH_VALUE_TEXT && first.op == XPATH_OP_NE) return false;
    Text c;
    for (const XPATH_PRED* q = &first; q; q = q->next) {
      const Text value = xpath_term_value(*q);
      const bool more = q->next != nullptr;
      if (kind == XPATH_VALUE_TEXT) {
        // The phrases' outer quotes come later, from open and close. For red or blue, c becomes
        // red " || " blue here, and the finished search string is "red " || " blue". Etx writes
        // single & and | where the other extension doubles them.
        c += literal(phrase_body(value));
        if (more) {
          const bool both = q->connector == XPATH_AND;
          c += type == XmlFullText::kEtx ? (both ? u" \" & \" " : u" \" | \" ") : (both ? u" \" && \" " : u" \" || \" ");
        }
        continue;
      }
      if (kind == XPATH_VALUE_STRING) {
        // Not-equal is written as NOT before an equality, so neg is empty whenever the LIKE form
        // is chosen.
        const Text neg = q->op == XPATH_OP_NE ? u"NOT" : u"";
        c += q->op == XPATH_OP_CONTAINS
                 ? u" " + neg + u" UPPER(x.string_tag) LIKE UPPER('%" + literal(like_part(value)) + u"%')" + kEscape
                 : u" " + neg + u" UPPER(x.string_tag) = UPPER('" + literal(value) + u"')";
      } else {
        const char16_t* op = db_xpath_operator_text(q->op);
        Text n;
        // The number is written without quotes, so only text that xpath_number_text accepts may
        // reach the statement.
        if (!op || !xpath_number_text(q->value, &n)) {
          *rc = kMalformed;
          // True with the code set, so that step returns the failure and does not try the
          // predicates singly.
          return true;
        }
        c += Text(u" x.double_tag ") + op + u" " + n;
      }
      // No parentheses are set between terms, so a OR b AND c is read by SQL as a OR (b AND c).
      if (more) c += q->connector == XPATH_AND ? u" AND " : u" OR ";
    }
    if (kind == XPATH_VALUE_TEXT) {
      const Text column = whole ? t.documents + u".xml_doc_val" : Text(u"x.text_tag");
      const Text open = type == XmlFullText::kEtx ? u" etx_contains( " + column + u", ROW('\""
                                                  : u" bts_contains( " + column + u", '\"";
      const Text close = type == XmlFullText::kEtx ? u"\"','SEARCH_TYPE = BOOLEAN_SEARCH')) " : u"\"') ";
      c = open + c + close;
      if (whole) {
        out += u" SELECT vyr_xml_id FROM " + t.documents + u"  WHERE" + c;
        return true;
      }
    }
    // Only numbers get here with a whole document: strings were declined at the start and text has
    // returned above. The values are then compared under any tag of the index.
    if (whole) {
      out += joined(u" x,  ") + u"(" + c + u" ) " + index_clause();
      return true;
    }
    Text m;
    if ((*rc = tag_condition(first, false, nullptr, &m)) != 0) return true;
    // Terms joined by OR stay inside their parentheses, under the tag's condition.
    if (kind == XPATH_VALUE_TEXT)
      out += joined(u" x , ") + m + u" AND  " + c + index_clause();
    else if (kind == XPATH_VALUE_STRING)
      out += joined(u" x , ") + m + u" AND  (" + c + u" )" + index_clause();
    else
      out += joined(u" x ,  ", u" t  WHERE") + u" " + m + u" AND  (" + c + u" )" + index_clause();
    return true;
  }

  int predicate(const XPATH_PRED& q) {
    if (q.group || q.child) return kNotExpressible;
    const bool whole = whole_document(q);
    const Text value = xpath_term_value(q);
    Text m;
    if (!whole)
      if (int rc = tag_condition(q, false, nullptr, &m)) return rc;
    if (q.value_kind == XPATH_VALUE_TEXT && q.value) {
      // The single expression has no negated text search; the log-file query does, through NOT IN.
      if (q.op == XPATH_OP_NE) return kNotExpressible;
      if (whole) {
        out += u" SELECT vyr_xml_id FROM " + t.documents + u"  WHERE " +
               contains(type, t.documents + u".xml_doc_val", phrase(value));
        return 0;
      }
      out += joined() + m + u" AND  " + contains(type, u"x.text_tag", phrase(value)) + index_clause();
      return 0;
    }
    if (q.value_kind == XPATH_VALUE_STRING && q.value) {
      const Text v = literal(value);
      if (whole) {
        out += u" SELECT vyr_xml_id FROM " + t.documents + u" WHERE (" + t.documents + u".xml_doc_val " +
               (q.op == XPATH_OP_NE ? u"!=" : u"=") + u" '" + v + u"')";
        return 0;
      }
      Text cond;
      if (q.op == XPATH_OP_CONTAINS)
        cond = u"(UPPER(x.string_tag) LIKE UPPER('%" + literal(like_part(value)) + u"%')" + kEscape + u")";
      else
        cond = u"(UPPER(x.string_tag) " + Text(q.op == XPATH_OP_NE ? u"!=" : u"=") + u" UPPER('" + v + u"'))";
      out += joined(q.op == XPATH_OP_NE ? u" x ,  " : u" x,  ") + m + u" AND  " + cond + index_clause();
      return 0;
    }
    if (q.value_kind == XPATH_VALUE_NUMBER && q.value) {
      const char16_t* op = db_xpath_operator_text(q.op);
      Text n;
      if (!op || !xpath_number_text(q.value, &n)) return kMalformed;
      // For a whole document the tag condition drops out, and the join's closing AND leads
      // straight to the number.
      out += joined() + (whole ? Text() : m + u" AND ") + u" x.double_tag " + op + u" " + n + index_clause();
      return 0;
    }
    // A predicate without a value, such as a plain existence test, ends here.
    return kNotExpressible;
  }

  int step(const XPATH_NODE& node) {
    const XPATH_PRED* first = node.preds;
    if (!first) return kMalformed;
    // All paths are checked before anything is written, including those late in the chain.
    for (const XPATH_PRED* q = first; q; q = q->next) {
      const Text path(q->path);
      if (xpath_wildcard(path) && path != u"//*") return kMalformed;
    }
    int rc = 0;
    if (merged(*first, &rc)) return rc;
    // Each alternative becomes a SELECT of its own. UNION ALL keeps duplicates, so a document that
    // meets two of them is listed twice.
    for (const XPATH_PRED* q = first; q; q = q->next) {
      if ((rc = predicate(*q)) != 0) return rc;
      if (!q->next) break;
      if (q->connector != XPATH_OR) return kNotExpressible;
      out += u" UNION ALL ";
    }
    return 0;
  }

  int steps(DB_INSTANCE* inst, XPATH_NODE* node, bool in_group) {
    // The kind must be set before step reads it, and the lookup needs both an instance and a
    // positive index id. Nested groups are written flat, which keeps their meaning because OR is
    // the only connector accepted between SELECTs.
    for (XPATH_NODE* n = node; n; n = n->next) {
      // A child's predicate takes its kind from the column's index.
      if (in_group && inst && index_id > 0 && n->path[0]) db_xpath_group_term_kind(inst, n, index_id);
      const int rc = n->child ? steps(inst, n->child, true) : step(*n);
      if (rc) return rc;
      if (!n->next) break;
      if (n->connector != XPATH_OR) return kNotExpressible;
      out += u" UNION ALL ";
    }
    return 0;
  }
};

// The extension of the column's keyword; a column the cache does not hold searches
// with the defaults.
int column_fulltext(DB_INSTANCE* inst, int32_t column_id, XmlFullText* type) {
  const XMLCOLUMN_CACHE_ENTRY* e = db_xml_cached_column(inst, column_id);
  return db_xml_fulltext_type(inst, e ? e->config_keyword : nullptr, type);
}

}  // namespace

// Null for a null instance or an id not in the list. The entry belongs to the cache, so callers
// only read it.
const XMLCOLUMN_CACHE_ENTRY* db_xml_cached_column(DB_INSTANCE* inst, int32_t column_id) {
  for (const XMLCOLUMN_CACHE_ENTRY* e = inst ? db_get_xml_cache_handle(inst) : nullptr; e; e = e->next)
    if (e->column_id == column_id) return e;
  return nullptr;
}

// The first two names carry the column's number, so column 7 has vyr_xml_idx7 and vyr_xml_doc7.
// The tags table has no number in its name.
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id) {
  XpathTables t;
  t.index_values = db_make_registration_object_name(u"vyr_xml_idx", column_id, reg.database_name, reg.owner);
  t.documents = db_make_registration_object_name(u"vyr_xml_doc", column_id, reg.database_name, reg.owner);
  t.index_tags = db_make_system_table_name(inst, u"vyr_xml_index_tags");
  return t;
}

// Writes straight into the caller's text, without parentheses around the whole; after a failure,
// what was appended must be discarded.
int db_xpath_expr_pred_sql(XmlFullText type, int32_t index_id, const XPATH_NODE& step, const XpathTables& tables,
                           std::u16string* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    ExprWriter w{type, index_id, tables, *out};
    return w.step(step);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xpath_expr_sql(DB_INSTANCE* inst, XmlFullText type, int32_t index_id, XPATH_NODE* root,
                      const XpathTables& tables, std::u16string* out) {
  if (!root || !out) return QO_INVALID_POINTER;
  try {
    // Built aside, so *out gains the complete expression or nothing.
    Text text = u" (";
    ExprWriter w{type, index_id, tables, text};
    if (int rc = w.steps(inst, root, false)) return rc;
    *out += text + u" )";
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_generate_xpath_expr_sql(DB_INSTANCE* inst, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root,
                               const VYRWCHAR* doc_table, int32_t index_id, SQL_STRING* sql) {
  if (!inst || !ctx || !ctx->registration || !root || !sql) return QO_INVALID_POINTER;
  try {
    XmlFullText type{};
    if (int rc = column_fulltext(inst, ctx->column_id, &type)) return rc;
    XpathTables tables = db_xpath_tables(inst, *ctx->registration, ctx->column_id);
    // A table given by the caller replaces the documents table alone; index values and tags still
    // come from the column.
    if (doc_table && doc_table[0]) tables.documents = vyr::core::wstr(doc_table);
    Text text;
    if (int rc = db_xpath_expr_sql(inst, type, index_id, root, tables, &text)) return rc;
    return db_sql_string_append_w(sql, text.c_str());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Values are bound by position, so they must be pushed in the order their markers stand: the tag's
// first, then the predicate's. After a failure *out may be partly filled.
int db_xpath_pred_logfile_sql(XmlFullText type, int32_t index_id, const XPATH_PRED& p, const XpathTables& t,
                              XpathPredQuery* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    *out = XpathPredQuery{};
    const Text path(p.path), value = xpath_term_value(p);
    if (xpath_wildcard(path) && path != u"//*") return kMalformed;
    const bool whole = path == u"//*";
    // An existence test ignores any value it carries, and its query ends after the tag and index
    // conditions.
    const bool has_value = p.value != nullptr && p.op != XPATH_OP_EXISTS;
    const bool negate = p.op == XPATH_OP_NE;
    if (p.group || p.child) return kMalformed;
    Text n;
    const char16_t* op = nullptr;
    // Any kind other than text and string is treated as a number here, while ExprWriter insists on
    // the number kind.
    if (has_value && p.value_kind != XPATH_VALUE_TEXT && p.value_kind != XPATH_VALUE_STRING) {
      op = db_xpath_operator_text(p.op);
      if (!op || !xpath_number_text(p.value, &n)) return kMalformed;
    }
    // The word search for red also finds "red shirt". The flag makes the query return text_tag as
    // a second column, from which pred_row drops such a row.
    out->exact_text = !whole && has_value && p.value_kind == XPATH_VALUE_TEXT && p.op == XPATH_OP_EQ;
    auto bind = [&](const Text& v) {
      out->values.push_back(v);
      return Text(u"?");
    };
    if (whole) {
      if (!has_value) return kMalformed;
      // Numbers are kept in the index table's double_tag, so a numeric test reads that table,
      // while text and strings are tested on the document itself.
      const bool numeric = p.value_kind != XPATH_VALUE_TEXT && p.value_kind != XPATH_VALUE_STRING;
      Text sql = u"SELECT  vyr_xml_id FROM " + (numeric ? t.index_values : t.documents) + u" x WHERE ";
      if (p.value_kind == XPATH_VALUE_TEXT && negate)
        sql += u"x.vyr_xml_id NOT IN ( SELECT vyr_xml_id FROM " + t.documents + u" WHERE " +
               contains(type, u"xml_doc_val", phrase(value)) + u" )";
      else if (p.value_kind == XPATH_VALUE_TEXT)
        sql += contains(type, u"x.xml_doc_val", phrase(value));
      else if (p.value_kind == XPATH_VALUE_STRING)
        sql += Text(negate ? u" (x.xml_doc_val != " : u" (x.xml_doc_val = ") + bind(value) + u")";
      else
        sql += Text(u" x.double_tag ") + op + u" " + n + u" ";
      out->sql = std::move(sql);
      return 0;
    }
    Text m;
    if (int rc = tag_condition(p, true, &out->values, &m)) return rc;
    Text sql = Text(out->exact_text ? u"SELECT vyr_xml_id,text_tag FROM " : u"SELECT vyr_xml_id FROM ") +
               t.index_values + u" x INNER JOIN  " + t.index_tags + u" t ON x.tag_id = t.tag_id WHERE " + m;
    if (has_value) {
      if (p.value_kind == XPATH_VALUE_TEXT && negate)
        sql += u" AND x.vyr_xml_id NOT IN ( SELECT vyr_xml_id FROM " + t.index_values + u" WHERE " +
               contains(type, u"text_tag", phrase(value)) + u" )";
      else if (p.value_kind == XPATH_VALUE_TEXT)
        sql += u" AND " + contains(type, u"x.text_tag", phrase(value));
      else if (p.value_kind == XPATH_VALUE_STRING && p.op == XPATH_OP_CONTAINS)
        sql += u" AND ( UPPER(x.string_tag) LIKE UPPER(" + bind(u"%" + like_part(value) + u"%") + u")" + kEscape + u")";
      else if (p.value_kind == XPATH_VALUE_STRING && negate)
        sql += u" AND (x.string_tag != " + bind(value) + u")";
      else if (p.value_kind == XPATH_VALUE_STRING)
        sql += u" AND ( UPPER(x.string_tag) = UPPER(" + bind(value) + u"))";
      else
        sql += Text(u" AND x.double_tag ") + op + u" " + n + u" ";
    }
    out->sql = sql + u" AND index_id = " + db_xml_number(index_id) + u"\n";
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
