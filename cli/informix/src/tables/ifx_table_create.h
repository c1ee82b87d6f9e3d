// A client's column definitions as Informix DDL: one type map for creating a table,
// adding a column and adding one the DBMS's metadata describes, and the CREATE TABLE the
// metadata copy also runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/column_def.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

// The DBMS's names of the CLI types the map writes, asked of the driver.
struct IfxTypeNames {
  std::u16string integer, smallint, bigint, fixed_char, varchar, dbl, decimal, clob, blob;
};
int db_table_type_names(DB_INSTANCE* inst, IfxTypeNames* out);

// Which operation the map serves: the creation takes more sizes and the spatial types,
// and writes a date by its buffer type.
enum class ColumnUse { kCreate, kAdd, kAddFromMetadata };

// The column's type text with its leading blank; -56 for a size or precision out of
// range, -53 for a type the map does not hold.
int db_column_type_text(const DB_COLUMN_DEF& column, ColumnUse use, int16_t buffer_type, const IfxTypeNames& names,
                        std::u16string* out);

// A name that reaches DDL as a column, index or view name: letters, digits, "_" and "$",
// not starting with a digit, at most 128 characters.
bool db_ddl_identifier_ok(std::u16string_view name);
// A table name of DDL: [database:][owner.]table, each part such an identifier.
bool db_ddl_table_name_ok(std::u16string_view name);

// CREATE TABLE of the columns, then the spatial column's storage and the default
// privileges taken from PUBLIC. `defaults` pairs a column name with its default text
// (an empty text is no default); `buffer_types` is the CLI buffer type per column (null:
// none); `type_texts` receives each column's type text when given. Table kind 1 adds, 2
// deletes, 3 history, other a business table.
struct ColumnDefault {
  std::u16string column;
  std::u16string text;
};
int db_table_create_with_defaults(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                  const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                  const std::vector<ColumnDefault>* defaults, const int16_t* buffer_types,
                                  std::vector<std::u16string>* type_texts);

// A new spatial reference of the coordinate reference: MAX(SRID) + 1 under an exclusive
// lock of the spatial references held until its row commits; the authority from the
// projection library, "TULO" 500000 for the text "UNKNOWN", -142 for another text it
// cannot read.
int db_srid_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);

}  // namespace vyr::informix
