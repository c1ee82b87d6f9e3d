// One predicate of an XPath search, matched by its own statement into a log file.
#include "xml/mss_xpath_logfile.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/log_query_ids.h"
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
  for (;;) {
    constexpr int32_t piece = 4096;
    int null = 0;
    int32_t got = 0;
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    if (int rc = c.getBlobSegment(1, piece, &null, &got, bytes.data() + at)) return rc;
    bytes.resize(at + size_t(got));
    if (null || got < piece) break;
  }
  out->assign(bytes.size() / 2, u'\0');
  if (!out->empty()) std::memcpy(out->data(), bytes.data(), out->size() * 2);
  return 0;
}

}  // namespace

int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred) {
  if (!ctx || !ctx->instance || !ctx->registration || !pred) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = ctx->instance;
  try {
    const DB_REGINFO& reg = *ctx->registration;
    const std::u16string value = pred->value ? std::u16string(pred->value) : std::u16string();
    const bool text_equality = pred->value_kind == XPATH_VALUE_TEXT && pred->op == XPATH_OP_EQ && !value.empty() &&
                               std::u16string(pred->path) != u"//*";
    XpathSqlTables tables;
    tables.index_values = db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(ctx->column_id)));
    tables.index_tags = db_make_xml_index_tags_table_name(inst);
    tables.documents = db_xml_doc_table(reg, ctx->column_id);
    std::u16string sql;
    if (int rc = db_xpath_pred_logfile_sql(ctx->index_id, *pred, text_equality, tables, &sql)) return rc;
    std::string logged = vyr::core::narrow(sql);
    if (logged.size() > 512) logged = logged.substr(0, 512) + "...";
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_generate_xpath_pred_logfile - sql:\n%s\n\n", logged.c_str());

    vyr::odbc::CliCursor c;
    // The tag's whole value against the predicate's text, compared without case.
    auto same_text = [&](bool* wanted) {
      std::u16string text;
      if (int get = xl_text_value(c, &text)) return get;
      *wanted = text.size() == value.size() && vyr::core::wequal_nocase(text, value);
      return 0;
    };
    return vyr::common::db_xpath_pred_log_fill(
        inst, reg, pred, c, [&] { return c.prepareAndExecuteDefault(inst, nullptr, sql); }, text_equality ? 2 : 1,
        text_equality ? std::function<int(bool*)>(same_text) : nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver
