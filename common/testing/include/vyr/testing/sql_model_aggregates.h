// An ordered aggregate of texts as the beds' own reads write it (PostgreSQL's
// string_agg(value, separator ORDER BY ...)), for a model whose SQLite has no ordered
// aggregates: the rows of a subquery in that order, aggregated as they come.
#pragma once

#include <string>
#include <utility>

namespace vyr::testing {

inline std::pair<std::string, std::string> ordered_text_aggregate() {
  return {R"(^\s*SELECT\s+string_agg\s*\(([\s\S]+?),\s*('[^']*')\s+ORDER\s+BY\s+([^)]+)\)\s+FROM\s+([\s\S]+)$)",
          "SELECT group_concat($1, $2) FROM (SELECT * FROM $4 ORDER BY $3)"};
}

}  // namespace vyr::testing
