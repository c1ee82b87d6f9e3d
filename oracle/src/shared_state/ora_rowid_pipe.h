// Row ids of registrations whose ids the engine hands out: blocks drawn from the
// registration's sequence R<n>, and ranges a connection drew but did not use parked on
// the Oracle pipe of the registration, where any connection of the instance takes them
// again. A range from the pipe is trusted only as far as it is sane.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// A pipe found empty is not asked again for this long.
constexpr int64_t kRowidPipeRetrySeconds = 600;

// One range off the registration's pipe, without waiting: -950 when it holds none.
int32_t DBS_rowid_pipe_receive(DB_INSTANCE* inst, int32_t registration_id, int64_t* first, int64_t* count);
// Parks a range on the pipe (waiting at most 4 s for room).
int32_t DBS_rowid_pipe_send(DB_INSTANCE* inst, int32_t registration_id, int64_t first, int64_t count);
// Drops every range the pipe holds; an empty pipe is done.
int32_t DBS_rowid_pipe_drain(DB_INSTANCE* inst, int32_t registration_id);
// Up to `wanted` ids from the pipe (asked only when more than 600 s have passed since
// *last_empty, the caller's time the pipe was last found empty, which an empty pipe
// sets to now), else ceil(wanted / block) contiguous blocks of the sequence, which the
// table's owner creates when it is missing. *first 0 and *count 0 for none wanted.
int32_t DBS_rowid_range_get(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t wanted, int32_t block, int64_t now,
                            int64_t* last_empty, int64_t* first, int64_t* count);

// Brings R<n> up to the registration's minimum id: within 10,000 ids by drawing blocks
// (the ids from the minimum on parked on the pipe), further by making it again there.
int32_t DBS_rowid_sequence_advance(DB_INSTANCE* inst, const DB_REGINFO& reg);
// R<n>'s increment made 1 (NOCACHE) for a registration whose ids go one at a time, else
// 16; the block drawn before a change to 1 is parked.
int32_t DBS_rowid_sequence_set_increment(DB_INSTANCE* inst, const DB_REGINFO& reg);

}  // namespace vyr::ora
