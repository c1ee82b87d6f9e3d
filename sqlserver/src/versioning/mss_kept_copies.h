// The mark of the rows a save to base keeps in other versions' states.
#pragma once

#include <cstdint>

namespace vyr::sqlserver {

// A save to base copies the rows it changes into the other versions' current states so
// they keep seeing the old rows, and hides from them the rows they never saw. Each copy
// and each such hidden row gets a deletes entry with this mark as its state (no adds row
// has it): neither is an edit of that version, and a later save of the version must not
// write them back. An edit or delete of the copy in place drops the mark.
constexpr int64_t kPinnedRowMark = -1;

}  // namespace vyr::sqlserver
