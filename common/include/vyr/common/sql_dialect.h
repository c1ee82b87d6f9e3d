// What a DBMS's SQL looks like where common code writes it: the form and numbering of
// parameter markers, how identifiers are quoted and how unquoted ones fold, the type
// names of the client types, the form of a temporary table, and the family's layer
// texts. Each back-end fills its record in its own folder and names it in its facts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/common/layer_sql_dialect.h"

namespace vyr::common {

// The case an unquoted identifier takes in the DBMS's catalogue.
enum class NameFolding { Upper, Lower, Kept };

// Type names by client type; a name holding %d takes the size (characters or bytes).
struct SqlTypeNames {
  const char* int16;
  const char* int32;
  const char* int64;
  const char* float32;
  const char* float64;
  const char* text;       // DB_CT_STRING / DB_CT_NSTRING, with %d
  const char* long_text;  // DB_CT_CLOB / DB_CT_NCLOB
  const char* bytes;      // DB_CT_BLOB
  const char* timestamp;  // DB_CT_DATE
};

struct SqlDialect {
  const char* name;
  // Dollar: "$n", numbered by the writer, one number may stand more than once.
  // Question: "?", numbered by place in the text. Named: ":name".
  MarkerStyle markers;
  char16_t quote_open;   // '"' for most, '[' for SQL Server
  char16_t quote_close;  // a closing quote inside a name is doubled
  NameFolding folding;
  SqlTypeNames types;
  // "%s" the table's name, then "%s" its column list (without parentheses).
  const char* temporary_table;
  // Put before a temporary table's name where the DBMS marks temporary tables by name
  // ("#" on SQL Server); "" otherwise.
  const char* temporary_prefix;
  const LayerSqlDialect* layer;
};

// Marker number n (1-based) in the dialect's form.
std::u16string sql_marker(const SqlDialect& d, int n);
// The identifier quoted, any closing quote inside doubled.
std::u16string sql_quote_identifier(const SqlDialect& d, std::u16string_view name);
// The name an unquoted identifier has in the catalogue.
std::u16string sql_fold_identifier(const SqlDialect& d, std::u16string_view name);
// The type name of a client type (DB_CT_*), with the size where the name takes one;
// empty for a type the record does not name.
std::u16string sql_type_name(const SqlDialect& d, int32_t client_type, int32_t size);
// The statement that makes a temporary table of the given columns; its name gets the
// dialect's prefix.
std::u16string sql_temporary_table(const SqlDialect& d, std::u16string_view name, std::u16string_view columns);
// The name the statement above gives the table.
std::u16string sql_temporary_table_name(const SqlDialect& d, std::u16string_view name);

}  // namespace vyr::common
