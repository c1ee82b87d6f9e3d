// Shared pieces of the user-table code: the identifier rule and quoting of names
// that reach DDL, table names split and checked in one step, single-expression
// checks for client default and CHECK texts, and DDL runs that commit only outside
// the caller's transaction.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

class DBCursor;

// Longest identifier PostgreSQL keeps whole (NAMEDATALEN - 1); longer ones it would cut.
#define PG_IDENTIFIER_MAX 63

// Letters, digits, '_' and '$', not starting with a digit, 1 to 63 characters.
bool db_identifier_ok(const std::u16string& name);
// The folded (lower-case) name in double quotes; the name passed db_identifier_ok.
std::string db_quote_ident(const std::u16string& name);
std::u16string db_lower(std::u16string s);

// A table name split into its parts, each folded and checked by the identifier rule.
struct PgTableRef {
  std::u16string database;  // empty: the current database
  std::u16string owner;
  std::u16string table;
  std::string quoted() const;  // "owner"."table"
};
// Splits [[database.]owner.]table (default owner: the current user). Double quotes
// around parts are removed before the rule is applied. -322 for a part that breaks
// the identifier rule, -162 for another database.
int db_table_ref(DB_INSTANCE* inst, const VYRWCHAR* name, PgTableRef* out);
// Prepares and runs a catalogue query of one table: $1 is bound to its name, $2 to its
// owner (as the catalogue keeps them).
int db_table_catalog_query(DB_INSTANCE* inst, DBCursor& cur, const char16_t* sql, const PgTableRef& t);
std::u16string db_current_user(DB_INSTANCE* inst);
std::u16string db_current_database(DB_INSTANCE* inst);

// Runs DDL on the primary connection; commits only when no user transaction is open.
int db_table_ddl(DB_INSTANCE* inst, const std::string& sql, int print);

// A client text meant as one SQL expression (a default or a CHECK clause): no ";", no
// comment markers, balanced parentheses and quotes outside literals. -66 otherwise.
int db_expression_text_ok(const std::u16string& text);
// The same and then parsed by the server as "SELECT (text)" (or, with a table, "SELECT
// (text) FROM table") under the caller's rights, without running it.
int db_expression_check(DB_INSTANCE* inst, const std::u16string& text, const std::string& table);

// One savepoint around a multi-statement change, so a failure leaves nothing behind.
class PgDdlUnit {
 public:
  explicit PgDdlUnit(DB_INSTANCE* inst);
  ~PgDdlUnit();  // rolls back to the savepoint unless committed
  int begin();
  int commit();

 private:
  DB_INSTANCE* inst_;
  bool open_ = false;
};

// Wide allocation helpers (malloc), null on failure.
VYRWCHAR* db_wdup(const std::u16string& s);

// The text after leading blanks, tabs and one leading "where " (any case), or null
// when nothing is left.
const VYRWCHAR* db_skip_where_keyword(const VYRWCHAR* text);

}  // namespace vyr::pg
