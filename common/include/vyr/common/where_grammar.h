// Where texts a client sends to filter the state and version scans. They are read with
// a small grammar instead of being pasted: columns of the scanned table, comparisons,
// AND/OR/NOT, LIKE, IN, IS [NOT] NULL, parentheses, and literals that become bound
// parameters; an ORDER BY over the same columns may follow. Anything else is refused
// with -42, so no other SQL reaches the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vyr/types.h"

namespace vyr::common {

enum class WhereKind { integer, text, time };

struct WhereColumn {
  const char* name;
  WhereKind kind;
};

struct WhereValue {
  bool is_integer = false;
  int64_t integer = 0;
  std::string text;
};

struct WhereText {
  std::string condition;  // "" when there is none
  std::string order_by;   // "" or "col [ASC|DESC], ..."
  std::vector<WhereValue> values;
};

// Parses `text` (may be null or blank) against the columns. Markers are "$first",
// "$first+1", ... for a first above 0 and "?" for 0; a text literal compared with a time
// column is cast to `time_type`. 0, or -42 for anything outside the grammar.
int db_where_parse(const VYRWCHAR* text, const WhereColumn* columns, size_t ncolumns, int first, WhereText* out,
                   const char* time_type = "timestamp");
// The same with named markers (prefix "1", prefix "2", ...: ":w1") and the DBMS's names
// of the types a text literal is cast to, for a DBMS without positional markers.
int db_where_parse_named(const VYRWCHAR* text, const WhereColumn* columns, size_t ncolumns, const char* prefix,
                         WhereText* out, const char* time_type, const char* integer_type);

}  // namespace vyr::common
