/*
 * Translates compiled XPath predicates into Oracle SQL text that selects the ids of matching XML
 * documents. For a whole expression, tree walks the nodes and their groups, term_list handles each
 * node's predicates, and either combined merges them into one select or one_term writes a select
 * apiece, joined by INTERSECT and UNION ALL. The second route builds a statement for a single
 * predicate and hands it, with row and error hooks, to a shared driver. Values go into the text as
 * literals, not binds, so strings must pass through quoted or like_literal and numbers through
 * xpath_number_text. Functions that can fail return 0 or an error code.
 */
#include "xml/ora_xpath_sql.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/xml.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_logfile.h"
#include "vyr/common/xpath_terms.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using U = std::u16string;
using vyr::common::xpath_term_name;
using vyr::common::xpath_term_value;
using vyr::common::xpath_number_text;
using vyr::common::xpath_alias_number;
using vyr::common::xpath_wildcard;
using vyr::common::xpath_from_anywhere;
using vyr::common::xpath_ends_in_descendant;

// Inside a quoted literal: single quotes doubled.
U quoted(const U& s) {
  U out;
  for (char16_t c : s) {
    out += c;
    if (c == u'\'') out += c;
  }
  return out;
}
// The same for a LIKE pattern's literal part, its wildcards and the escape escaped.
U like_literal(const U& s) {
  // The escape goes before the character and the second quote after it: 5%_a'b becomes 5\%\_a''b.
  // A pattern's own % signs must be added after this call, or they would be escaped too.
  U out;
  for (char16_t c : s) {
    if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
    out += c;
    if (c == u'\'') out += c;
  }
  return out;
}
// Has to follow every pattern built with like_literal, because Oracle's LIKE has no default escape
// character and would otherwise take the backslashes literally.
constexpr char16_t kLikeEscape[] = u" ESCAPE '\\'";

// An EXISTS term counts as having no value even if it carries text, and so does an empty string.
bool has_value(const XPATH_PRED& p) { return p.value && p.value[0] && p.op != XPATH_OP_EXISTS; }
// Returns an empty string rather than null for the other operators, so callers can concatenate the
// result unconditionally.
const char16_t* negation(const XPATH_PRED& p) { return p.op == XPATH_OP_NE ? u"NOT" : u""; }

// The name a term adds to its path: "/name", "/@name" for an attribute; none for ".".
U name_part(const XPATH_PRED& p) {
  const U name = xpath_term_name(p);
  if (name.empty() || name == u".") return U();
  return (p.attribute ? u"/@" : u"/") + name;
}

// The tag condition of a term; `like_form` stays set for the later terms of the list
// once a path from anywhere was met.
int tag_condition(const XPATH_PRED& p, bool* like_form, U* out) {
  // Without a location, a path from anywhere loses its first two characters and gets a leading %:
  // //a with the name b gives the pattern %a/b. A path ending in a descendant step loses its last
  // two characters and gets a trailing % after the name.
  const U path(p.path);
  const bool tail = xpath_ends_in_descendant(path);
  if (xpath_from_anywhere(path) || tail) *like_form = true;
  // With a location the name is a tag alias and the path plays no part in the condition. It goes
  // into the SQL unquoted, hence the check that it is a number.
  if (p.location) {
    const U name = xpath_term_name(p);
    if (!xpath_alias_number(name)) return QO_XML_VALIDATION_SCHEMA;
    *out = u" t.tag_alias = " + name + u" ";
    return 0;
  }
  // A plain path reaching this branch because an earlier term set like_form gets a pattern without
  // wildcards, so it still matches only its own tag name.
  if (*like_form) {
    U pattern = xpath_from_anywhere(path) ? u"%" + like_literal(path.substr(2)) : like_literal(path);
    if (tail) pattern = like_literal(path.substr(0, path.size() - 2));
    pattern += like_literal(name_part(p));
    if (tail) pattern += u"%";
    *out = u" t.tag_name like N'" + pattern + u"'" + kLikeEscape + u" ";
    return 0;
  }
  *out = u" t.tag_name = N'" + quoted(path + name_part(p)) + u"' ";
  return 0;
}

// Appends SQL for one index to the caller's string. It holds the table names by reference, so they
// must outlive it, and after a nonzero return the string may hold a partial statement.
struct Builder {
  int32_t index_id;
  const XpathTables& t;
  U idx() const { return vyr::common::db_decimal(index_id); }
  // Leaves its opening parenthesis for the caller to close after the WHERE clause. The aliases x
  // (values) and t (tags) are relied on by the conditions built elsewhere; gap supplies the comma
  // between the tables.
  U tables_join(const char16_t* gap) const {
    return u"(select vyr_xml_id from " + t.index_values + u" x" + gap + t.index_tags + u" t";
  }

  // The terms merge into one condition: one name, no groups, one kind, and the text
  // and string terms one operator.
  bool combinable(const XPATH_PRED* first) const {
    const U name = xpath_term_name(*first);
    for (const XPATH_PRED* q = first; q; q = q->next) {
      if (q->group || q->child || xpath_term_name(*q) != name || q->value_kind != first->value_kind) return false;
      // Numbers are exempt because each comparison writes its own operator, while text terms share
      // a single CONTAINS call with one optional NOT in front.
      if (q->value_kind != XPATH_VALUE_NUMBER && q->op != first->op) return false;
      if (q->next && q->connector != XPATH_AND && q->connector != XPATH_OR) return false;
    }
    return true;
  }

  // Text terms become one search expression, so a OR b yields CONTAINS( x.text_tag, 'a OR b') > 0;
  // string and number terms become comparisons side by side on the same index row. The parenthesis
  // appended at the end closes the one term_list opened, so this must be called only from there or
  // after an equal opening.
  int combined(const XPATH_PRED* P, bool whole, bool* like_form, U* out) {
    const int32_t kind = P->value_kind;
    U c;
    if (kind == XPATH_VALUE_TEXT)
      c = whole ? u" select vyr_xml_id from " + t.documents + u" WHERE " + negation(*P) + u" CONTAINS( " + t.documents +
                      u".xml_doc_val, '"
                : u" " + U(negation(*P)) + u"  CONTAINS( x.text_tag, '";
    else if (kind == XPATH_VALUE_STRING && whole)
      return QO_XML_VALIDATION_SCHEMA;  // the document text is no string tag
    else if (kind != XPATH_VALUE_STRING && kind != XPATH_VALUE_NUMBER)
      return QO_FAILURE;
    for (const XPATH_PRED* q = P; q; q = q->next) {
      if (!has_value(*q)) return QO_FAILURE;
      const U value = xpath_term_value(*q);
      if (kind == XPATH_VALUE_TEXT) {
        c += quoted(value);
      } else if (kind == XPATH_VALUE_STRING) {
        // The first term's operator decides for all, which holds because combinable has already
        // required string terms to share it.
        if (P->op == XPATH_OP_CONTAINS)
          c += u" " + U(negation(*q)) + u" UPPER(x.string_tag) LIKE UPPER('%" + like_literal(value) + u"%')" + kLikeEscape;
        else
          c += u" " + U(negation(*q)) + u" UPPER(x.string_tag) = UPPER('" + quoted(value) + u"')";
      } else {
        // Both the operator and the number are written unquoted, so an unknown operator or a value
        // that is no number must stop here.
        const char16_t* op = db_xpath_operator_text(q->op);
        U n;
        if (!op || !xpath_number_text(q->value, &n)) return QO_FAILURE;
        c += U(u" x.double_tag ") + op + u" " + n;
      }
      if (q->next) c += q->connector == XPATH_AND ? u" AND " : u" OR ";
    }
    // Closes the literal and the CONTAINS call that were opened before the loop.
    if (kind == XPATH_VALUE_TEXT) c += u"') > 0 ";
    // Here c is already a complete select on the document table, so it needs neither the tag join
    // nor the index id.
    if (kind == XPATH_VALUE_TEXT && whole) {
      *out += c + u" ";
    } else if (kind == XPATH_VALUE_NUMBER && whole) {
      *out += u"  " + tables_join(u",  ") + u" WHERE x.tag_id = t.tag_id AND " + c + u"  AND index_id = " + idx() + u")";
    } else {
      // The first term's tag condition stands for the whole list, since the merged terms share one
      // name.
      U l;
      if (int rc = tag_condition(*P, like_form, &l)) return rc;
      if (kind == XPATH_VALUE_NUMBER)
        *out += u" " + tables_join(u" ,  ") + u"  WHERE x.tag_id = t.tag_id AND  " + l + u" AND  " + c +
                u" AND index_id = " + idx() + u")";
      else
        *out += u" " + tables_join(u" , ") + u" WHERE x.tag_id = t.tag_id AND " + l + u" AND  " + c +
                u" AND index_id = " + idx() + u")";
    }
    *out += u" )";
    return 0;
  }

  // Appends one complete select of document ids. With whole set there is no tag condition: text is
  // searched in the document table, numbers in all of the index's values. A term without a value,
  // such as an existence test, ends in QO_FAILURE.
  int one_term(const XPATH_PRED& q, bool whole, bool* like_form, U* out) {
    const U value = xpath_term_value(q);
    const bool ne = q.op == XPATH_OP_NE;
    U l;
    if (!whole && q.value_kind != XPATH_VALUE_NONE)
      if (int rc = tag_condition(q, like_form, &l)) return rc;
    if (q.value_kind == XPATH_VALUE_TEXT && has_value(q)) {
      if (whole)
        *out += u" select vyr_xml_id from " + t.documents + u" WHERE " + (ne ? u"NOT " : u"") + u"CONTAINS (" +
                t.documents + u".xml_doc_val, '" + quoted(value) + u"') > 0";
      else
        *out += u"  " + tables_join(u",  ") + u" WHERE x.tag_id = t.tag_id AND " + l + u" AND " + (ne ? u" NOT " : u"") +
                u"CONTAINS (x.text_tag, '" + quoted(value) + u"') > 0 AND index_id = " + idx() + u")";
      return 0;
    }
    if (q.value_kind == XPATH_VALUE_STRING && has_value(q)) {
      // Even the wildcard path is refused for strings, as string_tag exists per tag and not per
      // document.
      if (whole) return QO_XML_VALIDATION_SCHEMA;  // the document text is no string tag
      U cond;
      if (ne) cond = u"(UPPER(x.string_tag) != UPPER('" + quoted(value) + u"'))";
      else if (q.op == XPATH_OP_CONTAINS)
        cond = u"(UPPER(x.string_tag) LIKE UPPER('%" + like_literal(value) + u"%')" + kLikeEscape + u")";
      else cond = u"(UPPER(x.string_tag) = UPPER('" + quoted(value) + u"'))";
      *out += u"  " + tables_join(u",  ") + u" WHERE x.tag_id = t.tag_id AND " + l + u" AND  " + cond +
              u" AND index_id = " + idx() + u")";
      return 0;
    }
    if (q.value_kind == XPATH_VALUE_NUMBER && has_value(q)) {
      const char16_t* op = db_xpath_operator_text(q.op);
      U n;
      if (!op || !xpath_number_text(q.value, &n)) return QO_FAILURE;
      if (whole)
        *out += u"  " + tables_join(u" ,  ") + u" WHERE x.tag_id = t.tag_id AND   x.double_tag " + op + u" " + n +
                u" AND index_id = " + idx() + u")";
      else
        *out += u"  " + tables_join(u" ,  ") + u" WHERE x.tag_id = t.tag_id AND " + l + u" AND  x.double_tag " + op +
                u" " + n + u" AND index_id = " + idx() + u")";
      return 0;
    }
    return QO_FAILURE;
  }

  int term_list(const XPATH_NODE& n, U* out) {
    *out += u" (";
    const XPATH_PRED* P = n.preds;
    if (!P || !P->tag) return QO_XML_VALIDATION_SCHEMA;
    const U path(P->path);
    if (xpath_wildcard(path) && path != u"//*") return QO_XML_VALIDATION_SCHEMA;
    const bool whole = path == u"//*";
    // Shared by all terms of the list, so one path from anywhere switches the later terms to LIKE
    // as well.
    bool like_form = false;
    if (combinable(P)) return combined(P, whole, &like_form, out);
    bool open = false;
    for (const XPATH_PRED* q = P; q; q = q->next) {
      if (q->group || q->child) return QO_FAILURE;
      const U qpath(q->path);
      if (xpath_wildcard(qpath) && qpath != u"//*") return QO_XML_VALIDATION_SCHEMA;
      // Each run of AND terms gets its own brackets, because Oracle evaluates INTERSECT and UNION
      // ALL left to right with equal precedence. For a OR b AND c the result is a UNION ALL ( b
      // INTERSECT c ); without the brackets c would also restrict a.
      if (q->next && q->connector == XPATH_AND && !open) {
        *out += u" ( ";
        open = true;
      }
      if (int rc = one_term(*q, qpath == u"//*", &like_form, out)) return rc;
      // The run closes after its last term and before the next connector: in a AND b OR c, b
      // carries the OR, so the bracket ends behind b.
      if ((!q->next || q->connector != XPATH_AND) && open) {
        *out += u" )";
        open = false;
      }
      // UNION ALL keeps duplicates, so a document matching both sides can appear twice in the
      // result.
      if (q->next) {
        if (q->connector == XPATH_AND) *out += u" INTERSECT ";
        else if (q->connector == XPATH_OR) *out += u" UNION ALL ";
        else return QO_FAILURE;
      }
    }
    *out += u" )";
    return 0;
  }

  // Recurses into groups, each level adding its own parentheses, and leaves ordinary nodes to
  // term_list. A node marked as a group but without content is an error.
  int tree(DB_INSTANCE* inst, XPATH_NODE* first, U* out) {
    *out += u" (";
    bool open = false;
    for (XPATH_NODE* n = first; n; n = n->next) {
      if (n->group || n->child) {
        XPATH_NODE* content = n->child;
        if (!content) return QO_FAILURE;
        // Has to run before the recursion, which reads the terms of this same content.
        db_xpath_group_term_kind(inst, content, index_id);
        if (int rc = tree(inst, content, out)) return rc;
      } else {
        if (n->next && n->connector == XPATH_AND && !open) {
          *out += u" ( ";
          open = true;
        }
        if (int rc = term_list(*n, out)) return rc;
        if ((!n->next || n->connector != XPATH_AND) && open) {
          *out += u" )";
          open = false;
        }
      }
      if (n->next) {
        if (n->connector == XPATH_AND) *out += u" INTERSECT ";
        else if (n->connector == XPATH_OR) *out += u" UNION ALL ";
        else return QO_FAILURE;
      }
    }
    // Only the branch for ordinary nodes closes a run, so one that ends in a group is still open
    // here: a AND (g) becomes ( a INTERSECT (g) ).
    if (open) *out += u" )";
    *out += u" )";
    return 0;
  }
};

}  // namespace

// Appends the SQL of one step's predicates without its neighbours. The output pointer must be
// valid, and an allocation failure passes to the caller as an exception.
int db_xpath_pred_sql(int32_t index_id, const XPATH_NODE& step, const XpathTables& tables, U* out) {
  Builder b{index_id, tables};
  return b.term_list(step, out);
}

// A given document table replaces the derived name; null or empty falls back to the one built from
// column id and owner. The tags table name depends on the instance alone, not on the column.
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, const VYRWCHAR* doc_table) {
  XpathTables t;
  t.index_values = db_make_xml_idx_table_name(column_id, reg.owner);
  t.index_tags = db_make_xml_index_tags_table_name(inst);
  t.documents = doc_table && doc_table[0] ? U(doc_table) : db_make_xml_doc_table_name(column_id, reg.owner);
  return t;
}

int db_xpath_generate_sql(DB_INSTANCE* inst, int32_t index_id, XPATH_NODE* root, const XpathTables& tables, U* out) {
  if (!root || !out) return QO_INVALID_POINTER;
  try {
    Builder b{index_id, tables};
    // Built in a local string so that a failure leaves the caller's text as it was; success
    // appends to that text instead of replacing it.
    U text;
    if (int rc = b.tree(inst, root, &text)) return rc;
    *out += text;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Replaces the output, unlike the two functions above. The exact flag is set for a nonempty text
// equality on a tag path, where CONTAINS alone is too wide: a search for red also finds red car,
// so the text itself has to be compared afterwards.
int db_xpath_pred_logfile_sql(int32_t index_id, const XPATH_PRED& p, const XpathTables& t, U* out, bool* exact) {
  if (!out || !exact) return QO_INVALID_POINTER;
  const U path(p.path), value = xpath_term_value(p);
  const bool ne = p.op == XPATH_OP_NE;
  *exact = p.op == XPATH_OP_EQ && p.value_kind == XPATH_VALUE_TEXT && !value.empty() && path != u"//*";
  if (xpath_wildcard(path)) {
    if (path != u"//*" || !has_value(p)) return QO_XML_VALIDATION_SCHEMA;
    if (p.value_kind == XPATH_VALUE_TEXT) {
      *out = u"SELECT  VYR_XML_ID FROM " + t.documents + u" x WHERE " + (ne ? u" NOT " : u"") +
             u"CONTAINS (x.xml_doc_val, '" + quoted(value) + u"') > 0";
      return 0;
    }
    if (p.value_kind == XPATH_VALUE_NUMBER) {
      const char16_t* op = db_xpath_operator_text(p.op);
      U n;
      if (!op || !xpath_number_text(p.value, &n)) return QO_XML_VALIDATION_SCHEMA;
      *out = u"SELECT  VYR_XML_ID FROM " + t.index_values + u" x WHERE  x.double_tag " + op + u" " + n + u" ";
      return 0;
    }
    // A string condition on the whole document has no column to compare.
    return QO_XML_VALIDATION_SCHEMA;
  }
  // An exact match selects text_tag as second column; pred_logfile_row reads the columns by
  // position, so their order must stay.
  U sql = (*exact ? u"select vyr_xml_id,text_tag from " : u"select vyr_xml_id from ") + t.index_values +
          u" x INNER JOIN  " + t.index_tags + u" t on x.tag_id = t.tag_id WHERE ";
  bool like_form = false;
  U l;
  if (int rc = tag_condition(p, &like_form, &l)) return rc;
  sql += l;
  // Without a value the tag condition alone decides, which makes an existence test valid here
  // although one_term rejects it.
  if (has_value(p)) {
    if (p.value_kind == XPATH_VALUE_TEXT) {
      sql += U(u" AND ") + (ne ? u"NOT " : u"") + u"CONTAINS (x.text_tag, '" + quoted(value) + u"') > 0";
    } else if (p.value_kind == XPATH_VALUE_STRING) {
      if (p.op == XPATH_OP_CONTAINS)
        sql += u" AND ( UPPER(x.string_tag) LIKE UPPER('%" + like_literal(value) + u"%')" + kLikeEscape + u")";
      else if (ne)
        sql += u" AND (x.string_tag != '" + quoted(value) + u"')";
      else
        sql += u" AND ( UPPER(x.string_tag) = UPPER('" + quoted(value) + u"'))";
    } else {
      // Any kind other than text or string lands here and must carry a valid number.
      const char16_t* op = db_xpath_operator_text(p.op);
      U n;
      if (!op || !xpath_number_text(p.value, &n)) return QO_XML_VALIDATION_SCHEMA;
      sql += U(u" AND x.double_tag ") + op + u" " + n + u" ";
    }
  }
  // Added for every tag path, with or without a value, to keep out rows belonging to other
  // indexes.
  sql += u" AND index_id = " + vyr::common::db_decimal(index_id) + u"\n";
  *out = std::move(sql);
  return 0;
}

namespace {

// Builds and logs the statement before checking the column, so the log also shows statements that
// are then refused.
int pred_logfile_statement(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& term, U* sql, bool* exact) {
  DB_INSTANCE* inst = ctx->instance;
  const XpathTables tables = db_xpath_tables(inst, *ctx->registration, ctx->column_id, nullptr);
  if (int rc = db_xpath_pred_logfile_sql(ctx->index_id, term, tables, sql, exact)) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_generate_xpath_pred_logfile - sql:\n%U\n\n", sql->c_str());
  // The column must be a known XML column; an exact text match reads text_tag, which an
  // alteration under way may be rewriting.
  const XMLCOLUMN_CACHE_ENTRY* entry = nullptr;
  for (const XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(inst); e; e = e->next)
    if (e->column_id == ctx->column_id) entry = e;
  if (!entry) return QO_NOT_XML_COLUMN;
  if (*exact && (entry->xflags & DB_XML_ALTERING)) return QO_XML_INDEX_ALTERING;
  return 0;
}

// The id first; an exact match also reads the text, and only a text equal to the literal
// counts, not one that merely holds the word.
int pred_logfile_row(OraCursor& c, bool exact, const U& value, int64_t* id, bool* keep) {
  // An indicator of -1 means NULL, and such a row is skipped without an error. The keep flag is
  // only ever set to true here, so it must be false on entry.
  int ind = 0;
  if (int rc = c.getInt64(1, &ind, id)) return rc;
  if (ind == -1) return 0;
  if (exact) {
    // Room for one character beyond the literal plus the terminator: for red that is five units,
    // so a longer text cut to fit would still differ from it.
    std::vector<VYRWCHAR> text(value.size() + 2, 0);
    int tind = 0;
    if (int rc = c.getWString(2, &tind, text.data(), text.size())) return rc;
    if (tind == -1 || U(text.data()) != value) return 0;
  }
  *keep = true;
  return 0;
}

// Oracle's steps for the shared driver, in the order its policy type declares them: build the
// statement, name the log's table, prepare and execute, judge a row, recognise a missing table,
// map an error. A missing table is known by the return code or by native error 942, Oracle's
// "table or view does not exist".
const vyr::common::XpathLogfilePolicy<OraCursor> kPredLogfile{
    pred_logfile_statement,
    [](const DB_REGINFO& reg, DB_LOGFILE_INFO* info) {
      vyr::core::wcopy(info->table_name, DB_LOG_TABLE_LEN, db_make_two_part_name(reg.owner, reg.table_name));
      return 0;
    },
    [](OraCursor& c, DB_INSTANCE* inst, const U& sql) {
      const int rc = c.prepare(inst, nullptr, sql.c_str());
      return rc ? rc : c.execute();
    },
    pred_logfile_row,
    [](const OraCursor& c, int rc) { return rc == QO_TABLE_NOEXIST || c.lastError().native == 942; },
    [](int) { return int(QO_DB_IO_ERROR); },
};

}  // namespace

// Evaluates this one term only; the terms linked after it are not part of the statement.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* term) {
  return vyr::common::db_xpath_pred_logfile(ctx, term, kPredLogfile);
}

}  // namespace vyr::ora
