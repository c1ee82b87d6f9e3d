// Versions on PostgreSQL: named, owned pointers to states, read with prepared SELECTs
// and written through the installed version functions.
#pragma once

#include <string>

namespace vyr::pg {

// The two-character suffix of retry k (1 .. 256) of a unique-name insert: 01..99,
// 0a..9f, a0..ff, then 00; "" for any other k.
std::string db_version_name_suffix(int k);

}  // namespace vyr::pg
