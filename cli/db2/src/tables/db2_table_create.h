// The client's column definitions as DB2 tables: the one CREATE TABLE builder (business
// tables, the adds, deletes and history tables of registered tables), the ADD COLUMN
// builder, and the type text of a column in each, from the DBMS's own names of its types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/column_def.h"

namespace vyr::db2 {

// The DBMS's names of the SQL types the builders write.
struct Db2TypeNames {
  std::u16string integer, smallint, bigint, fixed_char, varchar, dbl, decimal, clob, blob, xml;
};
// The keyword's large-object texts (each option followed by a blank when set).
struct Db2LobOptions {
  std::u16string blob_option, clob_option;
  std::u16string blob_size = u"1M", clob_size = u"32K";
};

// The type names through the driver's type information (the XML name only for a create);
// the first failed lookup's code.
int db_table_type_names(DB_INSTANCE* inst, bool with_xml, Db2TypeNames* out);

// A column's type text in a CREATE TABLE (`buffer_type` the source describe's CLI type of
// a date column, 0 none): 0, -56 for a size or scale the type does not allow, -53 for an
// unknown type.
int db_create_column_type(const DB_COLUMN_DEF& column, int16_t buffer_type, const Db2TypeNames& names,
                          const Db2LobOptions& lobs, std::u16string* out);
// The same in an ALTER TABLE ... ADD COLUMN (no spatial, raster or XML columns).
int db_add_column_type(const DB_COLUMN_DEF& column, const Db2TypeNames& names, std::u16string* out);

// Table kinds.
constexpr int32_t kTableAdds = 1, kTableDeletes = 2, kTableHistory = 3;

// CREATE TABLE with the keyword's storage, committed. The defaults of the source table
// (names and texts, `count` each) go with their columns; `buffer_types` (when given) say
// DATE, TIME or TIMESTAMP for date columns; `type_texts` (when given) get each column's
// type text. -453 while the current schema is not the user, -133 for a second spatial
// column, -26 for a NOT NULL spatial column on an instance with the engine's tables, -87
// for a keyword DBTUNE lacks, -62 for a table that exists, -322 for a name that is none,
// -56, -53, -51 (the extended error naming the table).
int db_table_create_with_defaults(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                  const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                  const std::vector<std::u16string>* default_names,
                                  const std::vector<std::u16string>* default_texts, const int16_t* buffer_types,
                                  std::vector<std::u16string>* type_texts);

// The source table's columns in their order with their default texts (empty where none),
// at most `count` of them: what a copy of the table takes over. 0 or -51.
int db_table_get_column_defaults(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table,
                                 int32_t count, std::vector<std::u16string>* names,
                                 std::vector<std::u16string>* defaults);
// The CHECK constraints of the source table (looked up under its own owner, the connected
// user's schema when it names none) added to the target table. 0 or -51.
int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);

}  // namespace vyr::db2
