// The DBMS sequences that number the rows of the tables this build creates.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

namespace vyr::altibase {

// A maximum of this value writes no MAXVALUE clause; a cache size of -1 no CACHE clause.
constexpr uint64_t kSequenceNoMaximum = 4294967295ull;

// CREATE SEQUENCE with the clauses asked for; -901 when the sequence exists, -322 for a
// name that is not one, -51 for another DBMS failure (its diagnostic kept). Nothing is
// granted here: a user reads a table's sequence through the table's own grants.
int DBS_sequence_create(DB_INSTANCE* inst, const VYRWCHAR* name, uint64_t start, int32_t increment,
                        uint64_t maximum, int32_t cycle, int32_t cache);
// The sequence's next value (consumed); -900 when it does not exist, -4 without a row.
int DBS_sequence_get_nextval(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* value);

}  // namespace vyr::altibase
