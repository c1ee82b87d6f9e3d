// Where texts a client sends to filter the state and version scans. They are read with
// a small grammar instead of being pasted: columns of the scanned table, comparisons,
// AND/OR/NOT, LIKE, IN, IS [NOT] NULL, parentheses, and literals that become bound
// parameters; an ORDER BY over the same columns may follow. Anything else is refused
// with -42, so no other SQL reaches the statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/types.h"

namespace vyr::pg {

enum class PgWhereKind { integer, text, time };

struct PgWhereColumn {
  const char* name;
  PgWhereKind kind;
};

struct PgWhereValue {
  bool is_integer = false;
  int64_t integer = 0;
  std::string text;
};

struct PgWhere {
  std::string condition;  // "" when there is none; markers $first..
  std::string order_by;   // "" or "col [ASC|DESC], ..."
  std::vector<PgWhereValue> values;
};

// Parses `text` (may be null or blank) against the columns; markers start at $first.
// 0, or -42 for anything outside the grammar.
int db_where_parse(const VYRWCHAR* text, const PgWhereColumn* columns, size_t ncolumns, int first, PgWhere* out);

}  // namespace vyr::pg
