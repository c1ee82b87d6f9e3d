// Business tables on SQL Server: the client's column definitions as SQL Server type texts,
// tables created, columns added and renamed, tables renamed, truncated and dropped with
// their id tables and procedures, identity values and a table's owner. Every name an
// operation writes into DDL is split, checked and put in brackets.
#pragma once

#include <string>

#include "connection/mss_instance.h"
#include "vyr/column_def.h"

namespace vyr::sqlserver {

// What the type text of a column depends on besides the column.
struct NativeTypeOptions {
  int32_t server_level = 7;
  bool unicode = true;
  std::u16string collation;
  std::u16string geometry_storage;
  bool metadata = false;  // a DBMS-metadata column: shapes as the storage's native type
};

// " INTEGER", " NVARCHAR(255) ", ...: the type text that follows a column's name.
// -56 for a size or scale the type does not take, -53 for a type without a text here,
// -196 for a native spatial column whose storage is neither GEOMETRY nor GEOGRAPHY.
int db_native_type_text(DB_INSTANCE* inst, const DB_COLUMN_DEF& column, const NativeTypeOptions& options,
                        std::u16string* out);

}  // namespace vyr::sqlserver
