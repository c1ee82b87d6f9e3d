// Business tables on SQL Server: the client's column definitions as SQL Server type texts,
// tables created, columns added and renamed, tables renamed, truncated and dropped with
// their id tables and procedures, identity values and a table's owner. Every name an
// operation writes into DDL is split, checked and put in brackets.
#pragma once

#include <string>

#include "catalog/mss_names.h"
#include "connection/mss_instance.h"
#include "vyr/common/dbtune_keyword.h"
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

// One name part without its quotes, in brackets.
std::u16string db_bracketed_part(const std::u16string& part);
// A column name as one bracketed identifier; -322 for a name that is none.
int db_column_identifier(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* out);
// A parameter's text of a keyword record, empty when it has none.
std::u16string db_keyword_text(const DB_DBTUNE_KEYWORD* k, int32_t id);
// The keyword's record, or null without a keyword; -87 (must_exist) when the keyword
// has no rows of its own.
int db_load_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, bool must_exist, DB_DBTUNE_KEYWORD** out,
                    int64_t object_flags = 0);

}  // namespace vyr::sqlserver
