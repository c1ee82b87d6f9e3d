// Back-end calls the server's lock requests need beyond the shared-state manager.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct DB_REGINFO;

extern "C" {

// Privilege bits of the session's current user on a registered table (2 SELECT,
// 4 UPDATE, 8 INSERT, 16 DELETE) into *bits; -220 when the registration or its table
// is gone.
VYR_EXPORT int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                               int32_t* bits);

// Splits "owner.name" at its last dot outside double quotes; without one the owner is
// the connected user. The owner takes the DBMS's case unless quoted, the name keeps its
// case. -171 for an empty name or a part longer than its field (owner 32, name 64).
VYR_EXPORT int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner,
                                     VYRWCHAR* name);

// Row locks of a registered table, worked through a stream of the caller's. A back-end
// that keeps none says so through DB_row_lock_is_enable and is not asked these.
// Modes: 0x101 adding, 0x8 removing, 0x60 listing; batch is the number of ids at once.
VYR_EXPORT int DB_row_lock_init(DB_STREAM* stream, const DB_REGINFO* registration, int32_t mode, int32_t kind,
                                int32_t batch, int32_t flags);
// Locks the ids (ascending, no repeats) in the state (-1 outside versioned tables). A
// row another user holds or that does not exist stops it with -22 and its id.
VYR_EXPORT int DB_row_lock_add(DB_STREAM* stream, int64_t count, const int64_t* ids, int64_t state_id,
                               int64_t* failed_id);
// Other users' row locks on the rows an edit is about to change: by the stream's
// prepared condition, or by ids; flush writes what the removals gathered.
VYR_EXPORT int DB_row_lock_conflict_by_query(DB_STREAM* stream, int32_t* conflicts);
VYR_EXPORT int DB_row_lock_conflict_by_ids(DB_STREAM* stream, int32_t count, const int64_t* ids, int32_t* conflicts);
VYR_EXPORT int DB_row_lock_flush(DB_STREAM* stream);
VYR_EXPORT int DB_row_lock_remove_by_ids(DB_STREAM* stream, int64_t count, const int64_t* ids, int64_t state_id);
// Every lock the user holds on the table (state -1: in any state).
VYR_EXPORT int DB_row_lock_remove_by_query(DB_STREAM* stream, const VYRWCHAR* user, int64_t state_id);
// The locks the condition selects, with the name of each holder (lists malloc'ed for
// the caller, as DB_row_lock_get_by_user hands them out).
VYR_EXPORT int DB_row_lock_get_where(DB_STREAM* stream, const VYRWCHAR* where, int32_t* count, int64_t** ids,
                                     VYRWCHAR*** users);

}  // extern "C"
