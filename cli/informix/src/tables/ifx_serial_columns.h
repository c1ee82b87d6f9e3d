// A column's SERIAL (BIGSERIAL with 64-bit integers) type set with its start value, and
// taken back to a plain integer; each ALTER commits, the DBMS's error kept.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

int db_column_make_serial(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                          int64_t start);
// The same, declaring the column the table's primary key.
int db_column_make_serial_key(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                              int64_t start);
// A NOT NULL BIGINT or INTEGER again.
int db_column_drop_serial(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column);

}  // namespace vyr::informix
