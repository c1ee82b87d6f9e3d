// A term's log file: an equality on a text tag finds its candidates through CONTAINS and
// keeps those whose whole text is the value (case aside), so a value that is one word
// of several does not match; other terms keep every id their SELECT gives.
#include "xml/db2_xpath_logfile.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/xml.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_logfile.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_documents.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

// Walks the connection's cached XML columns; null means the id is not among them, which
// term_statement reports as QO_NOT_XML_COLUMN.
const XMLCOLUMN_CACHE_ENTRY* cached_column(DB_INSTANCE* inst, int32_t column_id) {
  for (const XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(inst); e; e = e->next)
    if (e->column_id == column_id) return e;
  return nullptr;
}

int term_statement(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& pred, std::u16string* sql, bool* text_equality) {
  DB_INSTANCE* inst = ctx->instance;
  *text_equality = pred.value_kind == XPATH_VALUE_TEXT && pred.op == XPATH_OP_EQ && pred.value && pred.value[0] &&
                   std::u16string(pred.path) != u"//*";
  const XMLCOLUMN_CACHE_ENTRY* column = cached_column(inst, ctx->column_id);
  if (!column) return QO_NOT_XML_COLUMN;
  // While the column's index is being altered, just the text equality terms are refused, as they
  // are the ones that search through CONTAINS.
  if (*text_equality && (column->xflags & DB_XML_ALTERING)) return QO_XML_INDEX_ALTERING;
  return db_xpath_logfile_sql(ctx->index_id, pred, *text_equality, db_xpath_tables(inst, *ctx->registration, ctx->column_id),
                              sql);
}

// Column 2, the text, is read for text equality terms alone. For the value Smith, a text of smith
// is kept, while John Smith is dropped at once because its 10 characters differ from 5.
int term_row(vyr::odbc::CliCursor& c, bool text_equality, const std::u16string& value, int64_t* id, bool* keep) {
  int null = 0;
  if (int rc = c.getInt64(1, &null, id)) return rc;
  *keep = !null;
  if (!text_equality || null) return 0;
  std::u16string text;
  bool text_null = false;
  if (int rc = vyr::cli::db_cursor_text(c, 2, &text_null, &text)) return rc;
  *keep = !text_null && text.size() == value.size() && vyr::core::wequal_nocase(text, value);
  return 0;
}

const vyr::common::XpathLogfilePolicy<vyr::odbc::CliCursor> kTermLogfile{
    term_statement,
    [](const DB_REGINFO& reg, DB_LOGFILE_INFO* info) {
      // The log table's name is built from the owner and the registered table. One that does not
      // fit the buffer is reported as an error, since a shortened name could denote another table.
      return vyr::core::wcopy_fit(info->table_name, DB_LOG_TABLE_LEN, db_xml_owned(reg.owner, vyr::core::wstr(reg.table_name)))
                 ? 0
                 : int(QO_NAME_TOO_LONG);
    },
    [](vyr::odbc::CliCursor& c, DB_INSTANCE* inst, const std::u16string& sql) {
      return c.prepareAndExecuteDefault(inst, nullptr, sql);
    },
    term_row,
    [](const vyr::odbc::CliCursor&, int rc) { return rc == QO_TABLE_NOEXIST; },
    [](int rc) { return rc; },
};

}  // namespace

// Index values and documents have tables per XML column, chosen by the column id; the index tags
// come from one system table.
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id) {
  XpathTables t;
  t.index_values = db_xml_idx_table(reg.owner, column_id);
  t.index_tags = db_make_system_table_name(inst, SystemTable::kXmlIndexTags);
  t.documents = db_xml_doc_table(reg.owner, column_id);
  return t;
}

int db_xpath_term_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred) {
  return vyr::common::db_xpath_pred_logfile(ctx, pred, kTermLogfile);
}

}  // namespace vyr::db2
