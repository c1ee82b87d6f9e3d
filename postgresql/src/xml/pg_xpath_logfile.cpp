// The log-file form of an XPath search: one predicate's matching document ids, read by a
// statement of its own into a new temporary log file, which the compiler then combines
// with the others (an expression the subquery form cannot write, or USEXPATHLOGFILE).
#include <cstring>
#include <string>
#include <vector>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_cursor.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/xpath_logfile.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"
#include "xml/pg_xpath_sql.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

U xl_number(int64_t v) { return from_utf8(std::to_string(v)); }

}  // namespace

int db_xpath_pred_sql(const XPATH_PRED& p, const XPathSqlTables& tables, int32_t index_id, bool compare,
                      std::u16string* out, bool* whole_document) {
  const U path(p.path);
  U name = p.tag ? U(p.tag) : U();
  if (name == u".") name.clear();
  const bool whole = path == u"//*";
  *whole_document = whole;
  if (!path.empty() && path.back() == u'*' && !whole) return QO_XML_VALIDATION_SCHEMA;
  const bool has_value = p.value && p.value[0];
  if (whole && !has_value) return QO_XML_VALIDATION_SCHEMA;  // every document: nothing to select by
  const U value = has_value ? U(p.value) : U();
  U sql;
  if (whole) {
    const bool number = p.value_kind == XPATH_VALUE_NUMBER;
    sql = u"SELECT  vyr_xml_id FROM " + (number ? tables.index_values : tables.documents) + u" x WHERE ";
  } else {
    sql = (compare ? U(u"select text_tag,vyr_xml_id from ") : U(u"select vyr_xml_id from ")) + tables.index_values +
          u" x INNER JOIN  " + tables.index_tags + u" t on x.tag_id = t.tag_id ";
    const U sep = p.attribute ? u"/@" : u"/";
    if (p.location) {
      if (!xpath_plain_number(name)) return QO_XML_VALIDATION_SCHEMA;
      sql += u" where t.tag_alias = " + name + u" ";
    } else if (path.size() >= 2 && path.compare(0, 2, u"//") == 0) {
      sql += u" where t.tag_name like '%" + xpath_sql_inside(path.substr(2) + (name.empty() ? U() : sep + name)) + u"' ";
    } else {
      sql += u" where t.tag_name = '" + xpath_sql_inside(path + (name.empty() ? U() : sep + name)) + u"' ";
    }
  }
  const U conj = whole ? U() : U(u"AND ");
  if (has_value) {
    switch (p.value_kind) {
      case XPATH_VALUE_NUMBER: {
        const char16_t* op = db_xpath_operator_text(p.op);
        if (!op || !xpath_plain_number(value)) return QO_FAILURE;
        sql += u" " + conj + u"x.double_tag " + op + u" (" + value + u") ";
        break;
      }
      case XPATH_VALUE_TEXT:
        if (p.op != XPATH_OP_EQ && p.op != XPATH_OP_NE && p.op != XPATH_OP_CONTAINS) return QO_FAILURE;
        sql += conj + (p.op == XPATH_OP_NE ? U(u"NOT ") : U()) + u"x.vectors @@ to_tsquery(" +
               xpath_sql_literal(u"(" + db_xpath_tsquery_text(value) + u")") + u") ";
        break;
      case XPATH_VALUE_STRING:
        if (whole) {
          if (p.op != XPATH_OP_EQ && p.op != XPATH_OP_NE) return QO_FAILURE;
          sql += U(u"x.xml_doc_val ") + (p.op == XPATH_OP_NE ? u"<> " : u"= ") + xpath_sql_literal(value) + u" ";
        } else if (p.op == XPATH_OP_EQ) {
          sql += conj + u"UPPER(x.string_tag) = UPPER(" + xpath_sql_literal(value) + u") ";
        } else if (p.op == XPATH_OP_NE) {
          sql += conj + u"UPPER(x.string_tag) <> UPPER(" + xpath_sql_literal(value) + u") ";
        } else if (p.op == XPATH_OP_CONTAINS) {
          sql += conj + u"UPPER(x.string_tag) LIKE UPPER(" + xpath_sql_literal(u"%" + value + u"%") + u") ";
        } else {
          return QO_FAILURE;
        }
        break;
      default: return QO_FAILURE;
    }
  }
  if (!whole) sql += u" AND index_id = " + xl_number(index_id) + u"\n";
  *out = std::move(sql);
  return 0;
}

namespace {

int pred_logfile_statement(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& pred, U* sql, bool* compare) {
  DB_INSTANCE* inst = ctx->instance;
  const DB_REGINFO& reg = *ctx->registration;
  XPathSqlTables tables;
  tables.index_values = from_utf8(db_xml_idx_table_name(reg, ctx->column_id));
  tables.index_tags = from_utf8(db_systab_name(inst, "vyr_xml_index_tags"));
  tables.documents = from_utf8(db_xml_doc_table_name(reg, ctx->column_id));
  // A text compared with "=" matches the tag's whole value, not its words.
  *compare = pred.value_kind == XPATH_VALUE_TEXT && pred.op == XPATH_OP_EQ && pred.value && pred.value[0];
  bool whole = false;
  if (int rc = db_xpath_pred_sql(pred, tables, ctx->index_id, *compare, sql, &whole)) return rc;
  if (whole) *compare = false;
  log_print(inst, 1, "db_generate_xpath_pred_logfile - sql:\n%s\n\n", db_utf8(*sql).c_str());
  return 0;
}

// A compared row reads its text first, at its full length, and the id after it.
int pred_logfile_row(DBCursor& cur, bool compare, const U& value, int64_t* id, bool* keep) {
  int ind = 0;
  if (compare) {
    int32_t length = 0;
    if (int rc = cur.getLength(1, &ind, &length)) return rc;
    if (ind) return 0;
    std::vector<VYRWCHAR> text(size_t(length) + 1, 0);
    if (int rc = cur.getWString(1, &ind, text.data(), text.size())) return rc;
    if (U(text.data()) != value) return 0;
  }
  if (int rc = cur.getInt64(compare ? 2 : 1, &ind, id)) return rc;
  *keep = ind == 0;
  return 0;
}

const vyr::common::XpathLogfilePolicy<DBCursor> kPredLogfile{
    pred_logfile_statement,
    [](const DB_REGINFO& reg, DB_LOGFILE_INFO* info) {
      const U table = U(reg.database_name) + u"." + U(reg.owner) + u"." + U(reg.table_name);
      return vyr::core::wcopy_fit(info->table_name, DB_LOG_TABLE_LEN, table) ? 0 : int(QO_NAME_TOO_LONG);
    },
    [](DBCursor& cur, DB_INSTANCE* inst, const U& sql) {
      const int rc = cur.prepare(inst, nullptr, sql.c_str());
      return rc ? rc : cur.execute();
    },
    pred_logfile_row,
    [](const DBCursor&, int rc) { return rc == QO_TABLE_NOEXIST; },
    [](int rc) { return rc; },
};

}  // namespace

int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred) {
  return vyr::common::db_xpath_pred_logfile(ctx, pred, kPredLogfile);
}

}  // namespace vyr::pg
