// Log files: named lists of row ids a connection keeps in the DBMS, opened by descriptor.
#pragma once

#include <cstdint>

#include "vyr/logfile_record.h"
#include "vyr/types.h"

struct DB_INSTANCE;

extern "C" {

// The connection's log-file state, from the open of the instance to its end.
VYR_EXPORT int DB_log_init(DB_INSTANCE* inst);
VYR_EXPORT int DB_log_end(DB_INSTANCE* inst);
VYR_EXPORT int DB_log_close(DB_INSTANCE* inst, int32_t log_id);
VYR_EXPORT int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor);
VYR_EXPORT int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
VYR_EXPORT int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
VYR_EXPORT int DB_log_count(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int64_t* count);
VYR_EXPORT int DB_log_combine(DB_INSTANCE* inst, const VYRWCHAR* first, const VYRWCHAR* second,
                              const VYRWCHAR* result, int32_t operation, int64_t* count);
VYR_EXPORT int DB_log_get_id_list(DB_INSTANCE* inst, int32_t descriptor, int32_t most, int64_t* ids,
                                  int32_t* count);
VYR_EXPORT int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out);
VYR_EXPORT int DB_log_get_by_fdes(DB_INSTANCE* inst, int32_t descriptor, DB_LOGFILE_INFO* out);
VYR_EXPORT int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name);
VYR_EXPORT int DB_log_make_name(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_log_add_id_list(DB_INSTANCE* inst, int32_t descriptor, const int64_t* ids, int32_t count);
// Catalogue rows and open log files of an owner (the current user when none), or of the
// owner's log files of one table; the array is malloc'ed and the caller frees it.
VYR_EXPORT int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count);
VYR_EXPORT int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   DB_LOGFILE_INFO** out, int32_t* count);
// SELECT on an owner's log-file tables for one user (owner or admin only, -44).
VYR_EXPORT int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user);
VYR_EXPORT int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user);
VYR_EXPORT int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);
VYR_EXPORT int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count);
VYR_EXPORT int DB_log_delete_id_list(DB_INSTANCE* inst, int32_t descriptor, const int64_t* ids, int32_t count);

}  // extern "C"
