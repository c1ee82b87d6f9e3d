// Product codes of SQLSTATEs. One table holds the states whose meaning the SQL and ODBC
// standards fix; a back-end hands over only the rules its DBMS answers otherwise, which
// are read first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

namespace vyr::common {

// One rule: an exact SQLSTATE (letters in either case), or any state for a null one,
// optionally only for one native error. First match wins.
struct SqlstateRule {
  const char* sqlstate;
  bool any_native;
  int32_t native_error;
  int32_t code;
};

// A back-end's rules, in order.
struct SqlstateMap {
  const SqlstateRule* rules;
  size_t count;
};

// The back-end's rules (none for null), then the common table; anything unmatched, a
// null state included, is a DBMS error (-51).
int32_t db_map_sqlstate(const SqlstateMap* overrides, const char* sqlstate, int32_t native_error);
int32_t db_map_sqlstate(const SqlstateMap* overrides, const VYRWCHAR* sqlstate, int32_t native_error);

}  // namespace vyr::common
