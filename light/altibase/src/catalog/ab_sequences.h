// The DBMS sequences that number the rows of the tables this build creates.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

namespace vyr::altibase {

// A maximum of this value writes no MAXVALUE clause; a cache size of -1 no CACHE clause.
constexpr uint64_t kSequenceNoMaximum = 4294967295ull;

// The build's store of the DBMS sequences: the statements on them, each name checked
// before it goes into the text.
class AbSequenceStore {
 public:
  // CREATE SEQUENCE with the clauses asked for; -901 when the sequence exists, -322 for a
  // name that is not one, -51 for another DBMS failure (its diagnostic kept). Nothing is
  // granted here: a user reads a table's sequence through the table's own grants.
  int create(DB_INSTANCE* inst, const VYRWCHAR* name, uint64_t start, int32_t increment, uint64_t maximum,
             int32_t cycle, int32_t cache) const;
  // The sequence's next value (consumed); -900 when it does not exist, -4 without a row.
  int next_value(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* value) const;
};

const AbSequenceStore& db_sequence_store();

}  // namespace vyr::altibase
