// The upkeep of the administrator's pool of log-file tables on a CLI back-end: tables 1
// to the configured size made and listed in the pool catalogue, a surplus table retired
// and dropped only while no live connection holds it. The SQL, the connection it runs
// on and the tables' form are the build's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::cli {

struct LogPoolUpkeep {
  // The numbers of the pool tables there are.
  std::function<int(std::vector<int32_t>* numbers)> list;
  // Whether a live connection holds pool table n.
  std::function<int(int32_t n, bool* held)> held;
  // A table within the size kept as it is (null: every one); a build that makes a
  // misfit table again drops it here and answers false.
  std::function<int(int32_t n, bool* keep)> keep;
  // Pool table n's catalogue row removed, its table dropped, and a table made with its
  // row and grants.
  std::function<int(int32_t n)> retire;
  std::function<int(int32_t n)> drop;
  std::function<int(int32_t n)> make;
};

// The pool brought to tables 1..size; the first failure is returned.
int db_log_pool_upkeep(int32_t size, const LogPoolUpkeep& pool);

// The number a pool table's name ends in after `prefix` (compared without case): 0 for
// any other name, for a number out of range, or for anything after the digits.
int32_t db_log_pool_number(const std::u16string& name, const std::u16string& prefix);

// The numbers of the pool tables a catalogue query names (its first column), read in
// blocks of `rows` on the cursor kind given; a failed read is logged and answers -51.
int db_log_pool_list(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& prefix, int32_t cursor_kind,
                     int32_t rows, std::vector<int32_t>* numbers);

}  // namespace vyr::cli
