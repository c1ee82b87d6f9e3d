// A versioned read puts each versioned table of a query behind the alias of its derived
// table, while the caller's where, order-by and ON texts still name the table itself:
// every qualifier that names such a table ("database.owner.table.", "owner.table.",
// "table.") is rewritten to the alias. The DBMS decides how names fold and which
// characters continue a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyr::common {

// One table read under an alias: its database (empty when the name has none), owner (as
// written or the default one) and table. `current_database`: the database part is the
// connection's own, so the shorter forms name this table too.
struct SqlAliasedTable {
  std::u16string database, owner, table, alias;
  bool current_database = false;
};

// One qualifier with its dot, folded, and the alias it becomes.
struct SqlAliasPrefix {
  std::u16string prefix, alias;
  int32_t kind;  // 1 fully qualified, 2 owner.table., 3 table.
};

struct SqlNameRule {
  // The DBMS's case folding; one unit for one unit, so that positions agree.
  std::function<std::u16string(const std::u16string&)> fold;
  // Whether a character continues a name (a qualifier behind it is part of that name).
  bool (*continues_name)(char16_t c) = nullptr;
  // Double-quoted names are copied as they stand, like literals: a quoted name may hold
  // a dot and a blank, and what stands inside it is no qualifier.
  bool skip_quoted_names = false;
  // What stands between a database and its owner ("db.owner.table", Informix's
  // "db:owner.table").
  char16_t database_separator = u'.';
};

// The qualifiers in the order they are applied: all fully qualified ones, then the
// owner.table forms, then the table forms. A short form that two tables share names
// neither and is left out for both.
std::vector<SqlAliasPrefix> db_sql_alias_prefixes(const std::vector<SqlAliasedTable>& tables, const SqlNameRule& rule);

// Every occurrence of each qualifier in `text` becomes its alias and a dot. The match is
// made on a folded copy and spliced into the text as written; quoted literals are left
// alone, and a qualifier counts only where a name starts (not behind a name character or
// a dot).
void db_sql_apply_alias_prefixes(const std::vector<SqlAliasPrefix>& prefixes, const SqlNameRule& rule,
                                 std::u16string& text);

}  // namespace vyr::common
