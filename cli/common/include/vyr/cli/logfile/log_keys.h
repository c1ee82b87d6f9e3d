// A log file's rows picked out of its data table on a CLI back-end: the number form its
// texts use, the condition on its data id, and the reader of its distinct ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/logfile_record.h"

namespace vyr::cli {

// An id as a SQL text writes it (C locale).
std::u16string db_log_number(int64_t value);
// "<joiner>logfile_data_id = <id>" for a table with data ids, else empty.
std::u16string db_log_key_condition(const DB_LOGFILE_INFO& log, const char16_t* joiner);
// The distinct row ids of the log file in `data_table`, fetched `block_rows` at a time
// on the cursor kind's connection; the cursor is the caller's (in *out) even when the
// statement fails.
int db_log_open_id_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const std::u16string& data_table,
                          int32_t cursor_kind, int32_t block_rows, std::unique_ptr<vyr::common::Cursor>* out);

}  // namespace vyr::cli
