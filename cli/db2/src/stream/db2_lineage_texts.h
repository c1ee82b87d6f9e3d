// The lineage texts of DB2's versioned reads: a state's lineage and the subqueries other
// statements embed, with the connection's lineage predicates the versioned SELECT copies
// (the part of a lineage another state does not share and the long lists of state ids
// are the versioning folder's).
#pragma once

#include <cstdint>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/sql_string.h"

namespace vyr::db2 {

// The predicates by the parameter-group kind that asks for their values (1-5).
enum class Db2Lineage : int32_t {
  kSource = 0,      // kind 1: the source state's lineage
  kDifference,      // kind 2: the difference state's lineage
  kSourceAfter,     // kind 3: the source's lineage after the common ancestor
  kDifferenceAfter, // kind 4: the difference state's lineage after it
  kPast,            // kind 5: a past lineage segment
};
Db2LineagePredicate& db_lineage_predicate(DB_INSTANCE* inst, Db2Lineage which);
// Refills a predicate: its text and values.
void db_lineage_predicate_set(DB_INSTANCE* inst, Db2Lineage which, std::u16string text, int64_t v1, int64_t v2,
                              int64_t v3);

// A generated text in groups (VYRPRETTYSQL ends each with a line feed).
struct Db2SqlText {
  SQL_STRING s;
  Db2SqlText() { vyr::cli::db_sql_text_start(&s); }
  ~Db2SqlText() { db_sql_string_free(&s); }
  Db2SqlText(const Db2SqlText&) = delete;
  Db2SqlText& operator=(const Db2SqlText&) = delete;
  int take(VYRWCHAR** out) { return vyr::cli::db_sql_text_take(&s, out); }
};

// "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = <name> AND ".
int db_lineage_string_head(Db2SqlText& t, const vyr::cli::SqlPiece& name);

}  // namespace vyr::db2
