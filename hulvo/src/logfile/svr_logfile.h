// Log-file workers: one or two back-end calls on the connection's instance each; a
// failed call leaves the instance's extended error in last_xerr. Log files are usable on
// a read-only connection, so none of them applies the read-only rule.
#pragma once

#include <cstdint>

#include <vyr/logfile_record.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Largest number of ids one fetch hands back.
#define SVR_LOG_ID_BLOCK 1000

// mode: 0 read, 1 create or empty, 2 append, 3 create new. table is read for modes 1
// and 3 only; for mode 2 the log file's own table name goes into table_out (cap units).
int32_t svr_log_open(SVR_HANDLE* h, const VYRWCHAR* name, const VYRWCHAR* table, int32_t mode, int32_t persistent,
                     VYRWCHAR* table_out, int32_t table_out_cap, int32_t* descriptor);
int32_t svr_log_close(SVR_HANDLE* h, int32_t descriptor);
int32_t svr_log_delete(SVR_HANDLE* h, const VYRWCHAR* name);
int32_t svr_log_add_id_list(SVR_HANDLE* h, int32_t descriptor, const int64_t* ids, int64_t count);
int32_t svr_log_delete_id_list(SVR_HANDLE* h, int32_t descriptor, const int64_t* ids, int64_t count);
int32_t svr_log_sort(SVR_HANDLE* h, const VYRWCHAR* name, int64_t* count);
int32_t svr_log_count(SVR_HANDLE* h, int32_t descriptor, int64_t* count);
// change: 1 persistent, 2 temporary; anything else -66.
int32_t svr_log_alter(SVR_HANDLE* h, const VYRWCHAR* name, int32_t change);
int32_t svr_log_combine(SVR_HANDLE* h, const VYRWCHAR* first, const VYRWCHAR* second, const VYRWCHAR* result,
                        int32_t operation, int64_t* count);
int32_t svr_log_copy(SVR_HANDLE* h, const VYRWCHAR* source, const VYRWCHAR* target);
// name: DB_LOG_NAME_LEN units.
int32_t svr_log_make_name(SVR_HANDLE* h, VYRWCHAR* name);
int32_t svr_log_open_info(SVR_HANDLE* h, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor);
int32_t svr_log_get_by_name(SVR_HANDLE* h, const VYRWCHAR* name, DB_LOGFILE_INFO* out);
int32_t svr_log_get_by_fdes(SVR_HANDLE* h, int32_t descriptor, DB_LOGFILE_INFO* out);
// The list is the back-end's (malloc); the caller frees it.
int32_t svr_log_get_by_owner(SVR_HANDLE* h, const VYRWCHAR* owner, DB_LOGFILE_INFO** list, int32_t* count);
int32_t svr_log_get_by_table(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** list,
                             int32_t* count);
int32_t svr_log_create(SVR_HANDLE* h, DB_LOGFILE_INFO* info);
int32_t svr_log_alter_info(SVR_HANDLE* h, DB_LOGFILE_INFO* info);
int32_t svr_log_count_info(SVR_HANDLE* h, const DB_LOGFILE_INFO* info, int64_t* count);
// ids: room for `most` ids; -4 after the last block, the ids of that block still filled in.
int32_t svr_log_get_id_list(SVR_HANDLE* h, int32_t descriptor, int32_t most, int64_t* ids, int32_t* count);
int32_t svr_log_grant_access(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* user);
int32_t svr_log_revoke_access(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* user);

// The log-file requests (logfile/logfile_requests.cpp).
extern const SvrRequestEntry svr_logfile_requests[];
extern const int32_t svr_logfile_request_count;
