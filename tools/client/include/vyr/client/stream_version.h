// Typed helpers of the global-id and archive stream requests and of the row-lock mode of
// a stream. Counts and row ids travel 32-bit below client release 89312.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/archive_record.h>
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

// Archiving of a table: on (266), off (267; the option travels from release 89310 on),
// the archive record by business table (281) or history table (282), and the moment
// from which a difference query sees every committed change of the tables (344).
int32_t archive_enable(Client& c, const DB_ARCHIVE_INFO& archive);                       // 266
// The edits of the lineage stretch after state low up to high into the history tables;
// *when receives the archive time (seconds since 1970).
int32_t archive_table(Client& c, int64_t low, int64_t high, int64_t* when);  // 271
int32_t archive_disable(Client& c, const std::u16string& table, int32_t option);         // 267
int32_t archive_get_info(Client& c, const std::u16string& table, bool by_history,
                         DB_ARCHIVE_INFO* out);                                           // 281, 282
int32_t archive_differences_init(Client& c, const std::vector<std::u16string>& tables,
                                 double* moment);                                         // 344

}  // namespace vyr::client
