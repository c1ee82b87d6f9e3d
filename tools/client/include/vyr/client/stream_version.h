// Typed helpers of the global-id and archive stream requests and of the row-lock mode of
// a stream. Counts and row ids travel 32-bit below client release 89312.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/client/client.h>
#include <vyr/logfile_record.h>

namespace vyr::client {

// Row ids by global id into a new log file, and the back-end's bit per global id.
int32_t stream_query_rowid_by_uuid(Client& c, int32_t stream, const std::u16string& table,
                                   const std::u16string& column, const std::vector<std::u16string>& uuids,
                                   DB_LOGFILE_INFO* log, std::vector<uint32_t>* bits);  // 256
int32_t stream_query_rowid_by_uuid_array(Client& c, int32_t stream, const std::u16string& table,
                                         const std::u16string& column, const std::vector<std::u16string>& uuids,
                                         std::vector<int64_t>* row_ids);  // 292
int32_t stream_set_archive_time(Client& c, int32_t stream, double moment);  // 340
int32_t stream_get_archive_time(Client& c, int32_t stream, const std::u16string& table, double* moment,
                                struct tm* date);  // 341
// Row ids inserted, updated and deleted between two moments.
int32_t stream_query_archive_differences(Client& c, int32_t stream, const std::u16string& table, double from,
                                         double to, std::vector<int64_t> lists[3]);  // 343
int32_t stream_archive_import_edit(Client& c, int32_t stream);   // 348
int32_t stream_archive_import_error(Client& c, int32_t stream);  // 349
int32_t stream_archive_error_next(Client& c, int32_t stream, int64_t* row_id, std::u16string* name,
                                  std::u16string* message);  // 350
int32_t stream_set_row_locking(Client& c, int32_t stream, int32_t mode);  // 164

}  // namespace vyr::client
