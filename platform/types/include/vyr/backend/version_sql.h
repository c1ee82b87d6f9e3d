// Records of versioned SQL shared by the back-end's versioned reads and writes.
#pragma once

#include <cstdint>

#include "vyr/types.h"

// One lineage subquery with its values. Bound (bound = 1): the text selects lineage ids
// with the markers $1 (lineage name), $2 (state id, the high end) and $3 (start id, the
// low end), each bound wherever it appears. Not bound (bound = 0): the text is a plain
// comma list of state ids.
typedef struct DB_LINEAGE_SUBQUERY {
  char suffix;
  VYRWCHAR* text;
  int64_t start_id;
  int64_t state_id;
  int64_t lineage_name;
  int32_t bound;
} DB_LINEAGE_SUBQUERY;
