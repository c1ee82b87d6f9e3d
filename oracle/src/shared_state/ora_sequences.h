// The text of a sequence's creation; the store makes, drops, probes and advances the
// sequences (OraSharedStateStore::sequence_create and the rest).
#pragma once

#include <cstdint>
#include <string>

namespace vyr::ora {

// "CREATE SEQUENCE <name> INCREMENT BY n START WITH s [MAXVALUE m] CYCLE|NOCYCLE
// [NOCACHE|CACHE n]": MAXVALUE unless m is 4294967295, NOCACHE for cache 1, none for -1.
std::u16string db_sequence_create_text(const std::u16string& name, int64_t increment, int64_t start,
                                       int64_t max_value, bool cycle, int32_t cache);

}  // namespace vyr::ora
