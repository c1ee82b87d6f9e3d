// A table's indexes copied onto its adds or history table under derived names: plain
// indexes never unique, the layer's shape index by its own text, spatial domain indexes
// by the storage's builders.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Index kinds of a copy: onto the adds table, onto the history table.
constexpr int32_t kIndexCopyAdds = 1;
constexpr int32_t kIndexCopyHistory = 3;

struct OraIndexCopyRules {
  const VYRWCHAR* const* skip = nullptr;  // indexes not copied (any case)
  int32_t skip_count = 0;
  int32_t allow_unique = 0;               // every unique index may be copied (as non-unique)
  const VYRWCHAR* const* allowed = nullptr;  // else only these
  int32_t allowed_count = 0;
};

// 0; -195 for a unique index the rules do not admit; -196 for a spatial index of a table
// that is no SDO_GEOMETRY or ST_Geometry layer; an index whose copy exists already is
// logged and passed over; another failure ends the copy with the copies made so far left.
int db_table_duplicate_indexes(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* source,
                               const VYRWCHAR* target, const OraIndexCopyRules& rules, const VYRWCHAR* keyword,
                               int32_t kind);
// "CREATE INDEX <index> on <table> (<columns>) " with the keyword's A_INDEX_SHAPE.
int S_create_adds_tab_shape_index(DB_INSTANCE* inst, const VYRWCHAR* table, const std::u16string& index,
                                  const std::u16string& columns, const VYRWCHAR* keyword);

}  // namespace vyr::ora
