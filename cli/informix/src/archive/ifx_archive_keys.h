// The keys of a table archived in place follow its versions: every primary key, unique
// constraint and unique index of the table ends in KWX_TO_DATE while it archives (a
// row's versions share its key) and loses it again when archiving stops. Each is dropped
// and made again under its own name in the caller's unit of work (nothing committed).
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

int S_count_primary_keys(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table, int32_t* count);
int S_count_unique_constraints(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                               int32_t* count);
int S_count_unique_indexes(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                           int32_t* count);

// The key columns of one index in key order, KWX_TO_DATE left out, a descending one
// followed by " DESC", ", " between them; `with_to_date` appends KWX_TO_DATE last.
int S_get_index_key_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                            const std::u16string& index, std::u16string* out, bool with_to_date);

int S_rebuild_primary_key(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                          bool with_to_date);
int S_rebuild_unique_constraints(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                 int32_t count, bool with_to_date);
int S_rebuild_unique_indexes(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                             int32_t count, bool with_to_date);

// The three kinds in that order, each only where the table has one; the first failure
// ends it.
int S_rebuild_unique_keys(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                          bool with_to_date);

}  // namespace vyr::informix
