// The SQL of an XPath search on a document-table XML column: a subquery of the ids of
// the documents that match, over the column's index-values table (x) and the index
// tags table (t), or over the document table for the whole document ("//*").
#include "xml/pg_xpath_sql.h"

#include <string>

#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

U ascii(const std::string& s) { return U(s.begin(), s.end()); }

U number_text(int64_t v) { return ascii(std::to_string(v)); }


bool whole_document(const U& path) { return path == u"//*"; }

U name_of(const XPATH_PRED& p) {
  U n = p.tag ? U(p.tag) : U();
  return n == u"." ? U() : n;
}

// The tag condition of a predicate: a LIKE for a path from "//", the alias number, or
// the full tag path.
int tag_condition(const XPATH_PRED& p, bool like, U* out) {
  const U path(p.path), name = name_of(p);
  const U sep = p.attribute ? u"/@" : u"/";
  if (p.location) {
    if (!xpath_plain_number(name)) return QO_XML_VALIDATION_SCHEMA;
    *out = u" t.tag_alias = " + name + u" ";
    return 0;
  }
  if (like) {
    U rest = path.size() >= 2 && path.compare(0, 2, u"//") == 0 ? path.substr(2) : path;
    *out = u" t.tag_name like '%" + xpath_sql_inside(rest + (name.empty() ? U() : sep + name)) + u"' ";
    return 0;
  }
  *out = u" t.tag_name = '" + xpath_sql_inside(path + (name.empty() ? U() : sep + name)) + u"' ";
  return 0;
}

// The to_tsquery text of text values: words joined by "&" (or "|" between predicates
// of an OR chain).
U tsquery_of(const U& joined) { return u"to_tsquery(" + xpath_sql_literal(u"(" + joined + u")") + u")"; }

struct Builder {
  Builder(const XPathSqlTables& t, int32_t id) : tables(t), index_id(id) {}
  const XPathSqlTables& tables;
  int32_t index_id;
  int32_t counter = 0;
  U text;

  U x() const { return tables.index_values; }
  U t() const { return tables.index_tags; }
  U idx() const { return number_text(index_id); }

  void alias() { text += u" VYR_XPATH" + number_text(++counter); }

  // One subquery per predicate.
  int predicate(const XPATH_PRED& p, bool like) {
    if (!p.value || p.child || p.group) return QO_FAILURE;
    const U value(p.value), path(p.path);
    const bool whole = whole_document(path);
    U tag;
    if (!whole)
      if (int rc = tag_condition(p, like, &tag)) return rc;
    switch (p.value_kind) {
      case XPATH_VALUE_NUMBER: {
        const char16_t* op = db_xpath_operator_text(p.op);
        if (!op || !xpath_plain_number(value)) return QO_FAILURE;
        if (whole)
          text += u"  (select vyr_xml_id from " + x() + u" x , " + t() + u" t  WHERE x.tag_id = t.tag_id AND x.double_tag " +
                  op + u" (" + value + u") AND index_id = " + idx() + u")";
        else
          text += u"  (select vyr_xml_id from " + x() + u" x ,  " + t() + u" t WHERE x.tag_id = t.tag_id AND" + tag +
                  u"AND  x.double_tag " + op + u" (" + value + u") AND index_id = " + idx() + u")";
        break;
      }
      case XPATH_VALUE_TEXT: {
        if (p.op != XPATH_OP_EQ && p.op != XPATH_OP_NE && p.op != XPATH_OP_CONTAINS) return QO_FAILURE;
        const U negate = p.op == XPATH_OP_NE ? u"NOT" : u" ";
        const U match = negate + u" vectors @@ " + tsquery_of(db_xpath_tsquery_text(value));
        if (whole)
          text += u" (select vyr_xml_id from " + tables.documents + u" WHERE " + match + u")";
        else
          text += u" (select vyr_xml_id from " + x() + u" x , " + t() + u" t WHERE x.tag_id = t.tag_id AND" + tag +
                  u"AND " + negate + u" x.vectors @@ " + tsquery_of(db_xpath_tsquery_text(value)) +
                  u" AND index_id = " + idx() + u")";
        break;
      }
      case XPATH_VALUE_STRING: {
        const U lit = xpath_sql_literal(value);
        if (whole) {
          if (p.op != XPATH_OP_EQ && p.op != XPATH_OP_NE) return QO_FAILURE;
          text += u" (select vyr_xml_id from " + tables.documents + u" WHERE xml_doc_val " +
                  (p.op == XPATH_OP_NE ? u"<> " : u"= ") + lit + u")";
          break;
        }
        U cond;
        if (p.op == XPATH_OP_EQ) cond = u"UPPER(x.string_tag) = UPPER(" + lit + u")";
        else if (p.op == XPATH_OP_NE) cond = u"UPPER(x.string_tag) <> UPPER(" + lit + u")";
        else if (p.op == XPATH_OP_CONTAINS) cond = u"UPPER(x.string_tag) LIKE UPPER(" + xpath_sql_literal(u"%" + value + u"%") + u")";
        else return QO_FAILURE;
        text += u" (select vyr_xml_id from " + x() + u" x INNER JOIN " + t() + u" t ON x.tag_id = t.tag_id WHERE" + tag +
                u"AND " + cond + u" AND index_id = " + idx() + u")";
        break;
      }
      default: return QO_FAILURE;
    }
    alias();
    return 0;
  }

  // Predicates of one name and kind (one operator for texts and strings) make one
  // condition in one subquery.
  bool chain_form(const XPATH_PRED* first) const {
    const U name = first->tag ? U(first->tag) : U();
    for (const XPATH_PRED* p = first; p; p = p->next) {
      if (p->child || p->group || !p->value || U(p->tag ? p->tag : u"") != name || U(p->path) != U(first->path) ||
          p->attribute != first->attribute || p->value_kind != first->value_kind)
        return false;
      if (p->value_kind != XPATH_VALUE_NUMBER && p->op != first->op) return false;
      if (p->next && p->connector != XPATH_AND && p->connector != XPATH_OR) return false;
    }
    return first->next != nullptr;
  }

  int chain(const XPATH_PRED* first, bool like) {
    const U path(first->path);
    const bool whole = whole_document(path);
    U tag;
    if (!whole)
      if (int rc = tag_condition(*first, like, &tag)) return rc;
    U k;
    switch (first->value_kind) {
      case XPATH_VALUE_NUMBER:
        for (const XPATH_PRED* p = first; p; p = p->next) {
          const char16_t* op = db_xpath_operator_text(p->op);
          if (!op || !xpath_plain_number(U(p->value))) return QO_FAILURE;
          k += u" x.double_tag " + U(op) + u" (" + U(p->value) + u")";
          if (p->next) k += p->connector == XPATH_OR ? u" OR " : u" AND ";
        }
        // The joined conditions stay one operand of the AND around them.
        if (whole)
          text += u"  (select vyr_xml_id from " + x() + u" x,                 " + t() +
                  u" t WHERE x.tag_id = t.tag_id AND (" + k + u") AND index_id = " + idx() + u")";
        else
          text += u" (select vyr_xml_id from " + x() + u" x , " + t() + u" t  WHERE x.tag_id = t.tag_id AND " + tag +
                  u"AND (" + k + u") AND index_id = " + idx() + u")";
        break;
      case XPATH_VALUE_TEXT: {
        if (first->op != XPATH_OP_EQ && first->op != XPATH_OP_NE && first->op != XPATH_OP_CONTAINS) return QO_FAILURE;
        U joined;
        for (const XPATH_PRED* p = first; p; p = p->next) {
          joined += u"(" + db_xpath_tsquery_text(U(p->value)) + u")";
          if (p->next) joined += p->connector == XPATH_OR ? u"|" : u"&";
        }
        const U negate = first->op == XPATH_OP_NE ? u"NOT" : u" ";
        const U match = negate + u" vectors @@ to_tsquery(" + xpath_sql_literal(joined) + u")";
        if (whole)
          text += u" (select vyr_xml_id from " + tables.documents + u" WHERE " + match + u") ";
        else
          text += u" (select vyr_xml_id from " + x() + u" x , " + t() + u" t WHERE x.tag_id = t.tag_id AND " + tag +
                  u"AND " + negate + u" x.vectors @@ to_tsquery(" + xpath_sql_literal(joined) + u") AND index_id = " + idx() + u")";
        break;
      }
      case XPATH_VALUE_STRING: {
        if (whole) return QO_FAILURE;
        for (const XPATH_PRED* p = first; p; p = p->next) {
          const U v(p->value);
          if (first->op == XPATH_OP_CONTAINS) k += u"UPPER(x.string_tag) LIKE UPPER(" + xpath_sql_literal(u"%" + v + u"%") + u")";
          else if (first->op == XPATH_OP_NE) k += u"NOT UPPER(x.string_tag) = UPPER(" + xpath_sql_literal(v) + u")";
          else if (first->op == XPATH_OP_EQ) k += u"UPPER(x.string_tag) = UPPER(" + xpath_sql_literal(v) + u")";
          else return QO_FAILURE;
          if (p->next) k += p->connector == XPATH_OR ? u" OR " : u" AND ";
        }
        text += u" (select vyr_xml_id from " + x() + u" x , " + t() + u" t WHERE x.tag_id = t.tag_id AND " + tag +
                u"AND  (" + k + u") AND index_id = " + idx() + u")";
        break;
      }
      default: return QO_FAILURE;
    }
    alias();
    return 0;
  }

  // A parenthesised chain: its own set operation, one derived table of the chain around it.
  template <typename Item, typename Each>
  int group(const Item* first, Each each) {
    text += u" (SELECT vyr_xml_id FROM ";
    for (const Item* i = first; i; i = i->next) {
      if (int rc = each(*i)) return rc;
      if (i->next) text += (i->connector == XPATH_OR ? U(u" UNION ALL ") : U(u" INTERSECT ")) + u" SELECT vyr_xml_id FROM ";
    }
    text += u")";
    alias();
    return 0;
  }

  // A predicate of a step's chain: a subquery, or a parenthesised chain of them.
  int chain_member(const XPATH_PRED& p, bool like) {
    if (!p.group) return predicate(p, like);
    if (!p.child) return QO_FAILURE;
    return group(p.child, [&](const XPATH_PRED& c) { return chain_member(c, like); });
  }

  int node(const XPATH_NODE& n) {
    if (n.group) {
      if (!n.child) return QO_FAILURE;
      return group(n.child, [&](const XPATH_NODE& c) { return node(c); });
    }
    const XPATH_PRED* first = n.preds;
    if (!first || n.child) return QO_FAILURE;  // a path alone has no subquery: log files
    if (!first->group && !first->tag && !first->location) return QO_XML_VALIDATION_SCHEMA;
    const U path(first->path);
    if (!path.empty() && path.back() == u'*' && !whole_document(path)) return QO_XML_VALIDATION_SCHEMA;
    // Once a predicate began with "//", its chain is matched the same way.
    const bool like = path.size() >= 2 && path.compare(0, 2, u"//") == 0;
    if (chain_form(first)) return chain(first, like);
    for (const XPATH_PRED* p = first; p; p = p->next) {
      const U pp(p->path);
      if (!pp.empty() && pp.back() == u'*' && !whole_document(pp)) return QO_XML_VALIDATION_SCHEMA;
      if (int rc = chain_member(*p, like)) return rc;
      if (p->next) text += (p->connector == XPATH_OR ? U(u" UNION ALL ") : U(u" INTERSECT ")) + u" SELECT vyr_xml_id FROM ";
    }
    return 0;
  }
};

}  // namespace

std::u16string db_xpath_tsquery_text(const std::u16string& value) {
  // The value is a word list: the tsquery grammar's own signs become blanks.
  U v = value;
  for (char16_t& c : v)
    if (c == u'&' || c == u'|' || c == u'!' || c == u'(' || c == u')' || c == u':' || c == u'*' || c == u'\\' ||
        c == u'<' || c == u'>' || c == u'\'')
      c = u' ';
  // The first blank of every run of blanks joins the words.
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == u' ' && (i == 0 || (v[i - 1] != u' ' && v[i - 1] != u'&'))) v[i] = u'&';
  // No "&" before the first word or after the last one.
  size_t first = v.find_first_not_of(u" &");
  if (first == U::npos) return U(v.size(), u' ');
  for (size_t i = 0; i < first; ++i) v[i] = u' ';
  size_t last = v.find_last_not_of(u" &");
  for (size_t i = last + 1; i < v.size(); ++i) v[i] = u' ';
  return v;
}

int db_generate_xpath_expr_sql(const XPATH_NODE* root, const XPathSqlTables& tables, int32_t index_id, std::u16string* out) {
  if (!root || !out) return QO_INVALID_POINTER;
  try {
    Builder b(tables, index_id);
    b.text = u" (SELECT vyr_xml_id FROM ";
    for (const XPATH_NODE* n = root; n; n = n->next) {
      if (int rc = b.node(*n)) return rc;
      if (n->next) b.text += (n->connector == XPATH_OR ? U(u" UNION ALL ") : U(u" INTERSECT ")) + u" SELECT vyr_xml_id FROM ";
    }
    b.text += u") ";
    *out = b.text;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg
