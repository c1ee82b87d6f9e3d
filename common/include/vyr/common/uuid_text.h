// Text of a new UUID for global-id columns.
#pragma once

#include <vyr/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "vyr/common/cursor.h"

typedef struct MUB_UUID_GENERATOR MUB_UUID_GENERATOR;

// Generates `count` UUIDs and writes the text of the first one (38 UTF-16 units and the
// terminator) to `out`. 0, -13 (no memory or the generator ran out of it), or the core
// library's code; `out` is untouched on failure.
int32_t db_uuid_generate_string(MUB_UUID_GENERATOR* generator, int32_t count, void* state, VYRWCHAR* out);

namespace vyr::common {

// Owns a UUID generator for the length of one run.
class UuidGenerator {
 public:
  UuidGenerator() = default;
  UuidGenerator(const UuidGenerator&) = delete;
  UuidGenerator& operator=(const UuidGenerator&) = delete;
  ~UuidGenerator();
  // 0, or -13 when the core library makes none.
  int create();
  MUB_UUID_GENERATOR* get() const { return generator_; }

 private:
  MUB_UUID_GENERATOR* generator_ = nullptr;
};

// Gives each row id a new UUID text through `update`, prepared with the text as marker 1
// and the row id as marker 2, and runs `after_row` after each row (the caller's commit
// step, 0 to go on). The first failure ends the run and is answered: the generator's, the
// cursor's (an update that touches no row is none) or after_row's.
int db_uuid_fill_rows(Cursor& update, const std::vector<int64_t>& ids, MUB_UUID_GENERATOR* generator,
                      const std::function<int()>& after_row);

}  // namespace vyr::common
