#include "vyr/cli/logfile/log_keys.h"

#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

std::u16string db_log_number(int64_t value) { return vyr::core::widen(std::to_string(value)); }

std::u16string db_log_key_condition(const DB_LOGFILE_INFO& log, const char16_t* joiner) {
  if (!vyr::common::db_log_has_data_id(log)) return {};
  return std::u16string(joiner) + u"logfile_data_id = " + db_log_number(log.data_id);
}

int db_log_open_id_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const std::u16string& data_table,
                          int32_t cursor_kind, int32_t block_rows, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  vyr::odbc::CliCursor& cursor = *made;
  *out = std::move(made);
  return cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT DISTINCT vyr_row_id FROM " + data_table + db_log_key_condition(log, u" WHERE "),
      cursor_kind, block_rows);
}

}  // namespace vyr::cli
