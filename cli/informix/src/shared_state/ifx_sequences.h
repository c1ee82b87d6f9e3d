// The DBMS sequences behind the instance's id generators: read by a one-value query on
// the primary connection.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The sequence of the connection ids.
constexpr std::u16string_view kConnectionIdSequence = u"vyr.connection_id_generator";

// The sequence of an object-id type: 5 layers, 6 registrations, 7 raster columns, 8
// states, 9 versions, 10 metadata records, 11 locators; empty for another type.
std::u16string_view db_object_id_sequence(int32_t id_type);

// The sequence's next value: -900 for a missing sequence, -51 for another failure.
int db_sequence_get_next(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value);
// Its current value in this session; the next one where the session has none yet.
int db_sequence_get_current(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value);

// 0 when the sequence exists (its CURRVAL prepares), -900 when it does not; the prepare's
// diagnostics are the extended error either way.
int db_sequence_exists(DB_INSTANCE* inst, std::u16string_view sequence);
// The sequence's increment from the catalogue, its name bound: -900 when the catalogue
// has no such sequence.
int db_sequence_get_increment(DB_INSTANCE* inst, std::u16string_view sequence, int32_t* increment);

// Makes the sequence with its first value `start`, committed on its own; `cycle` for the
// connection ids, which are INTEGER and go round within it.
int db_sequence_create(DB_INSTANCE* inst, std::u16string_view sequence, int64_t start, bool cycle);

}  // namespace vyr::informix
