// The description of one of the engine's own row-id columns (a feature's row id, a
// state id) as a query's describe answers it: a non-null integer of the row-id kind,
// bound as a 4-byte integer of the DBMS's client type.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/backend.h"

namespace vyr::common {

inline DescColumn db_rowid_column_desc(std::u16string name, int32_t size, int32_t bind_type) {
  DescColumn d{};
  d.name = std::move(name);
  d.type = DB_CT_INTEGER;
  d.size = size;
  d.nullable = 0;
  d.rowid_kind = 3;
  d.bind_size = 4;
  d.bind_type = bind_type;
  return d;
}

}  // namespace vyr::common
