// Typed helpers of the log-file requests. Ids and counts travel 32-bit below client
// release 89312, as the channel's release says. Each answers the server's return code,
// or -10 when the channel fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/client/client.h>
#include <vyr/logfile_record.h>

namespace vyr::client {

// mode 0 read, 1 create or empty, 2 append, 3 create new; table and persistent are sent
// for modes 1 and 3; mode 2 answers the log file's table into table_out.
int32_t log_open(Client& c, const std::u16string& name, int32_t mode, const std::u16string& table,
                 int32_t persistent, int32_t* fd, std::u16string* table_out = nullptr);
int32_t log_close(Client& c, int32_t fd);
int32_t log_delete(Client& c, const std::u16string& name);
int32_t log_add_id(Client& c, int32_t fd, int64_t id);
// The count sent is ids.size() unless count_override is given (ids then sent as they are).
int32_t log_add_id_list(Client& c, int32_t fd, const std::vector<int64_t>& ids, const int64_t* count_override = nullptr);
int32_t log_delete_id_list(Client& c, int32_t fd, const std::vector<int64_t>& ids);
int32_t log_sort(Client& c, const std::u16string& name, int64_t* count);
int32_t log_count(Client& c, int32_t fd, int64_t* count);
int32_t log_alter(Client& c, const std::u16string& name, int32_t change);
// The single value of the reply: a failure code, or the count of the result.
int32_t log_combine(Client& c, const std::u16string& first, const std::u16string& second,
                    const std::u16string& result, int32_t operation, int64_t* value);
int32_t log_copy(Client& c, const std::u16string& source, const std::u16string& target);
int32_t log_make_name(Client& c, std::u16string* name);
int32_t log_open_info(Client& c, DB_LOGFILE_INFO* info, int32_t mode, int32_t* fd);
int32_t log_get_by_name(Client& c, const std::u16string& name, DB_LOGFILE_INFO* out);
int32_t log_get_by_fdes(Client& c, int32_t fd, DB_LOGFILE_INFO* out);
int32_t log_get_by_owner(Client& c, const std::u16string& owner, std::vector<DB_LOGFILE_INFO>* out);
int32_t log_get_by_table(Client& c, const std::u16string& owner, const std::u16string& table,
                         std::vector<DB_LOGFILE_INFO>* out);
int32_t log_create(Client& c, DB_LOGFILE_INFO* info);
int32_t log_alter_info(Client& c, const DB_LOGFILE_INFO& info);
int32_t log_count_info(Client& c, const DB_LOGFILE_INFO& info, int64_t* count);
// Answers 0 or -4 (the last block) with the ids, or a failure.
int32_t log_get_id_list(Client& c, int32_t fd, int64_t wanted, std::vector<int64_t>* ids);
int32_t log_grant_access(Client& c, const std::u16string& owner, const std::u16string& user);
int32_t log_revoke_access(Client& c, const std::u16string& owner, const std::u16string& user);

}  // namespace vyr::client
