// The log-file route of an XPath search: one predicate's query, its values bound, run on
// the primary connection, its document ids into a new log file of the table. An equal
// text selects its candidates through the text search and keeps those whose whole text
// is the value (case aside), so a value that is one word of several does not match.
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend/xml.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_logfile.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/ifx_xpath_sql.h"

namespace vyr::informix {

namespace {

// The values of the predicate whose query runs next. The shared runner takes the query
// as its text alone; statement and run come one after the other on this thread.
thread_local std::vector<std::u16string> t_values;

int pred_statement(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& pred, std::u16string* sql, bool* exact_text) {
  DB_INSTANCE* inst = ctx->instance;
  t_values.clear();
  const XMLCOLUMN_CACHE_ENTRY* column = db_xml_cached_column(inst, ctx->column_id);
  if (!column) return QO_NOT_XML_COLUMN;
  XmlFullText type{};
  if (int rc = db_xml_fulltext_type(inst, column->config_keyword, &type)) return rc;
  XpathPredQuery q;
  if (int rc = db_xpath_pred_logfile_sql(type, ctx->index_id, pred, db_xpath_tables(inst, *ctx->registration,
                                                                                    ctx->column_id), &q))
    return rc;
  if (q.exact_text && (column->xflags & DB_XML_ALTERING)) return QO_XML_INDEX_ALTERING;
  *sql = std::move(q.sql);
  *exact_text = q.exact_text;
  t_values = std::move(q.values);
  return 0;
}

int pred_run(vyr::odbc::CliCursor& c, DB_INSTANCE* inst, const std::u16string& sql) {
  std::vector<std::u16string> values;
  values.swap(t_values);
  std::vector<int32_t> pairs;
  for (const std::u16string& v : values) pairs.push_back(DB_CT_NSTRING), pairs.push_back(int32_t(v.size() + 1));
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs.data(), true,
                               vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setWString(int(i + 1), 0, values[i].c_str());
  if (rc == 0) rc = c.executeQuery();
  return rc;
}

int pred_row(vyr::odbc::CliCursor& c, bool exact_text, const std::u16string& value, int64_t* id, bool* keep) {
  int null = 0;
  int32_t n = 0;
  if (int rc = c.getInt(1, &null, &n)) return rc;
  *id = n;
  *keep = !null;
  if (!exact_text || null) return 0;
  std::u16string text;
  bool text_null = false;
  if (int rc = vyr::cli::db_cursor_text(c, 2, &text_null, &text)) return rc;
  *keep = !text_null && text.size() == value.size() && vyr::core::wequal_nocase(text, value);
  return 0;
}

const vyr::common::XpathLogfilePolicy<vyr::odbc::CliCursor> kPredLogfile{
    pred_statement,
    [](const DB_REGINFO& reg, DB_LOGFILE_INFO* info) {
      const std::u16string table = reg.owner[0] ? vyr::core::wstr(reg.owner) + u"." + reg.table_name
                                                : vyr::core::wstr(reg.table_name);
      return vyr::core::wcopy_fit(info->table_name, DB_LOG_TABLE_LEN, table) ? 0 : int(QO_NAME_TOO_LONG);
    },
    pred_run,
    pred_row,
    [](const vyr::odbc::CliCursor&, int rc) { return rc == QO_TABLE_NOEXIST; },
    [](int rc) { return rc; },
};

}  // namespace

int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred) {
  const int rc = vyr::common::db_xpath_pred_logfile(ctx, pred, kPredLogfile);
  t_values.clear();
  return rc;
}

}  // namespace vyr::informix
