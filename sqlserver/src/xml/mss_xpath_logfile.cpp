// One predicate of an XPath search, matched by its own statement into a log file.
#include "xml/mss_xpath_logfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/row_id_log.h"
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

    vyr::common::RowIdLog log(inst);
    const std::u16string table = vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
                                 vyr::core::wstr(reg.table_name);
    if (int rc = log.open(reg, table)) return rc;
    vyr::core::wcopy(pred->logfile, XPATH_LOGNAME_LEN, log.name());
    auto drop = [&](int rc) {
      pred->logfile[0] = 0;
      return log.drop(rc);
    };
    vyr::odbc::CliCursor c;
    int rc = c.prepareAndExecuteDefault(inst, nullptr, sql);
    if (rc == QO_NO_MORE_ROWS) return log.close();
    if (rc == QO_TABLE_NOEXIST) return drop(QO_XML_TABLES_MISSING);
    if (rc) return drop(rc);
    for (; rc == 0; rc = c.fetch()) {
      int null = 0;
      int64_t id = 0;
      if (text_equality) {
        std::u16string text;
        if ((rc = xl_text_value(c, &text)) != 0) return drop(rc);
        if (text.size() != value.size() || !vyr::core::wequal_nocase(text, value)) continue;
      }
      if ((rc = c.getInt64(text_equality ? 2 : 1, &null, &id)) != 0) return drop(rc);
      if (null) continue;
      if ((rc = log.add(id)) != 0) return drop(rc);
    }
    rc = log.close();
    if (log.dropped()) pred->logfile[0] = 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver
