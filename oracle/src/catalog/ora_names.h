// Names as clients and the engine's tables give them: table, owner.table or
// owner.table.column, where a double-quoted part may hold dots. Every part that reaches
// SQL goes through one identifier rule: an unquoted part folds to upper case, a quoted
// part keeps its case and its doubled inner quotes, and a part longer than its field is
// refused (-56), never cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_identifiers.h"

namespace vyr::ora {

// The longest part of each kind, in UTF-16 units as written (quotes included).
constexpr size_t kOwnerPartUnits = 31;
constexpr size_t kTablePartUnits = 159;
constexpr size_t kColumnPartUnits = 31;
constexpr size_t kVersionNameUnits = 64;

struct OraTableName {
  std::u16string owner, table;
};

struct OraColumnName {
  std::u16string owner, table, column;
};

// The identifier rule for one part: 0 with the part as SQL takes it; -56 when it is
// longer than max_units; -322 for a quoted part whose quotes do not pair up.
int db_identifier_part(std::u16string_view part, size_t max_units, std::u16string* out);
// Position of the last '.' outside double quotes, or npos.
size_t db_last_dot_outside_quotes(std::u16string_view name);

// The connected user (the default owner); empty when it cannot be read.
std::u16string db_connected_user(DB_INSTANCE* inst);

// [owner.]table split at its last dot outside quotes; a missing owner is default_owner.
// -322 for a part that is neither a plain nor a quoted identifier ("ED; DROP USER X").
int db_parse_table_name(std::u16string_view name, std::u16string_view default_owner, OraTableName* out);
// The same split and folding without the identifier rule, for names that are values
// rather than identifiers (a log file's name proper may hold a comma).
int db_split_table_name(std::u16string_view name, std::u16string_view default_owner, OraTableName* out);
// [[owner.]table.]column: a bare column has neither owner nor table; a table without
// owner takes default_owner.
int db_parse_column_name(std::u16string_view name, std::u16string_view default_owner, OraColumnName* out);
// A column inside an aggregate: SUM(SCOTT.ROADS.LEN) gives SUM and the column's parts;
// an aggregate over a bare column (MAX(LEN)) is not recognised. Without a function
// output this is db_parse_column_name.
int db_parse_column_with_aggregate(std::u16string_view name, std::u16string_view default_owner, OraColumnName* out,
                                   std::u16string* function);
// Whether the name (connected user as default owner) is owner.table, ignoring case.
bool db_equal_table_names(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view owner,
                          std::u16string_view table);
// Whether the name is that column: a bare column matches the column of any table.
bool db_equal_column_names(std::u16string_view name, std::u16string_view default_owner, std::u16string_view owner,
                           std::u16string_view table, std::u16string_view column);

// A double-quoted text without its quotes; any other text as it is.
std::u16string db_strip_identifier_quotes(std::u16string_view text);
// The text with every single quote doubled, for a SQL literal; sized from the input.
std::u16string db_escape_quotes(std::u16string_view text);

}  // namespace vyr::ora
