// A table's XML pattern indexes on DB2 (indexes of type XVIL over its XML columns), read
// from the catalogue and made again on another table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

struct Db2XmlPatternIndex {
  std::u16string schema, column, name;
  std::u16string type_model;  // "R": invalid values are rejected
  std::u16string data_type;
  std::u16string hashed;      // "Y": hashed
  int32_t length = 0;
  std::u16string pattern;
};

// The indexes of the table (named as the connected user means it, read under its own
// owner), of one column when given, in index and key order.
int db_table_get_xml_pattern_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                     std::vector<Db2XmlPatternIndex>* out);
// Each index of the source made again on the target, named after it with "_a" (naming
// mode 1) or "_<n>"; the first failure stops.
int db_table_duplicate_xml_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                                   int32_t naming);

}  // namespace vyr::db2
