// Column descriptions as a query's describe builds them: from what it knows without the
// DBMS (the engine's own row-id columns, and a registered table's columns as the
// server's column registry gives them), and from a column the DBMS described. Their bind sizes and types are the back-end's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

// A row-id column (a feature's row id, a state id): a non-null integer of the row-id
// kind, bound as a 4-byte integer of the DBMS's client type.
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

// A registered column: its name, type, size, digits, nullability, table and registry
// flags.
inline DescColumn db_registered_column_desc(const DB_COLUMN_REGINFO& r) {
  DescColumn d;
  d.name = vyr::core::wstr(r.column_name);
  d.type = r.vyr_type;
  d.size = r.column_size;
  d.decimal_digits = int16_t(r.decimal_digits);
  d.nullable = (r.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
  d.database = vyr::core::wstr(r.database_name);
  d.owner = vyr::core::wstr(r.owner);
  d.table = vyr::core::wstr(r.table_name);
  d.flags = r.object_flags;
  return d;
}

// A column the DBMS described, with the buffer it is fetched into; no row-id column.
inline DescColumn db_described_column_desc(const DB_COLUMN_DEF& def, int32_t bind_size, int32_t bind_type) {
  DescColumn d;
  d.name = vyr::core::wstr(def.name);
  d.type = def.type;
  d.size = def.size;
  d.decimal_digits = static_cast<int16_t>(def.decimal_digits);
  d.nullable = def.nullable;
  d.rowid_kind = 3;
  d.bind_size = bind_size;
  d.bind_type = bind_type;
  return d;
}

}  // namespace vyr::common
