// One predicate of an XPath search, matched by its own statement into a log file.
#include "xml/mss_xpath_logfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/xpath_logfile.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xpath_sql.h"

namespace vyr::sqlserver {
namespace {

// The whole text_tag value of the row.
int xl_text_value(vyr::odbc::CliCursor& c, std::u16string* out) {
  std::vector<uint8_t> bytes;
  // A piece shorter than 4096 bytes marks the end: 10,000 bytes arrive as 4096, 4096 and 1808. A
  // value of exactly 8192 bytes takes a third read to find that nothing is left.
  for (;;) {
    constexpr int32_t piece = 4096;
    int null = 0;
    int32_t got = 0;
    const size_t at = bytes.size();
    // Room for a full piece is made before the read and cut back to what arrived after it. The
    // target address is taken after the resize, which may move the buffer.
    bytes.resize(at + piece);
    if (int rc = c.getBlobSegment(1, piece, &null, &got, bytes.data() + at)) return rc;
    bytes.resize(at + size_t(got));
    if (null || got < piece) break;
  }
  // Two bytes make one UTF-16 unit, and an odd last byte is dropped. A NULL value ends up as an
  // empty string.
  out->assign(bytes.size() / 2, u'\0');
  if (!out->empty()) std::memcpy(out->data(), bytes.data(), out->size() * 2);
  return 0;
}

int pred_logfile_statement(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& pred, std::u16string* sql,
                           bool* text_equality) {
  DB_INSTANCE* inst = ctx->instance;
  const DB_REGINFO& reg = *ctx->registration;
  *text_equality = pred.value_kind == XPATH_VALUE_TEXT && pred.op == XPATH_OP_EQ && pred.value && pred.value[0] &&
                   std::u16string(pred.path) != u"//*";
  XpathSqlTables tables;
  tables.index_values = db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(ctx->column_id)));
  tables.index_tags = db_make_xml_index_tags_table_name(inst);
  tables.documents = db_xml_doc_table(reg, ctx->column_id);
  if (int rc = db_xpath_pred_logfile_sql(ctx->index_id, pred, *text_equality, tables, sql)) return rc;
  std::string logged = vyr::core::narrow(*sql);
  // Only the logged copy is cut to 512 characters; *sql keeps the whole statement.
  if (logged.size() > 512) logged = logged.substr(0, 512) + "...";
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_generate_xpath_pred_logfile - sql:\n%s\n\n", logged.c_str());
  return 0;
}

// The tag's whole value against the predicate's text, compared without case, before the id.
int pred_logfile_row(vyr::odbc::CliCursor& c, bool text_equality, const std::u16string& value, int64_t* id,
                     bool* keep) {
  // With text equality the row carries the text in column 1 and the id in column 2; otherwise the
  // id is column 1. A row whose text differs returns 0 without touching *keep, so the caller has
  // to set it to false beforehand.
  if (text_equality) {
    std::u16string text;
    if (int rc = xl_text_value(c, &text)) return rc;
    if (text.size() != value.size() || !vyr::core::wequal_nocase(text, value)) return 0;
  }
  int null = 0;
  // A NULL id is no error: the row is just not kept.
  if (int rc = c.getInt64(text_equality ? 2 : 1, &null, id)) return rc;
  *keep = !null;
  return 0;
}

const vyr::common::XpathLogfilePolicy<vyr::odbc::CliCursor> kPredLogfile{
    pred_logfile_statement,
    [](const DB_REGINFO& reg, DB_LOGFILE_INFO* info) {
      const std::u16string table = vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
                                   vyr::core::wstr(reg.table_name);
      // A database.owner.table name that does not fit the field is reported as an error, not
      // stored cut short.
      return vyr::core::wcopy_fit(info->table_name, DB_LOG_TABLE_LEN, table) ? 0 : int(QO_NAME_TOO_LONG);
    },
    [](vyr::odbc::CliCursor& c, DB_INSTANCE* inst, const std::u16string& sql) {
      return c.prepareAndExecuteDefault(inst, nullptr, sql);
    },
    pred_logfile_row,
    [](const vyr::odbc::CliCursor&, int rc) { return rc == QO_TABLE_NOEXIST; },
    [](int rc) { return rc; },
};

}  // namespace

// The shared routine drives the search and calls back through kPredLogfile for the SQL text, the
// log's table name, the execution and the test of each row.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred) {
  return vyr::common::db_xpath_pred_logfile(ctx, pred, kPredLogfile);
}

}  // namespace vyr::sqlserver
