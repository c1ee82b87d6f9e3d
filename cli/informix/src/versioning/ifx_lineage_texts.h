// The lineage texts of Informix's versioned reads: subqueries over the engine's
// state_lineages table that yield a state's lineage or a part of it, each with the
// optimizer kept off the lineage id index and off a full scan; and the lineage predicate
// slots they fill for the versioned SELECT.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/statement/sql_groups.h"

namespace vyr::informix {

// The directive of the lineage subqueries.
constexpr const char* kLineageDirective = "/*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/";

// A lineage subquery: the states of lineage `name` up to `upper`, above `lower` (or from
// it on: `inclusive`) when `lower_op` is set.
struct LineageBounds {
  vyr::cli::SqlPiece name, upper, lower;
  bool has_lower = false;
  bool inclusive = false;
  bool directive = true;
};
// The text into *out (the caller frees it).
int db_lineage_text(DB_INSTANCE* inst, const LineageBounds& b, VYRWCHAR** out);

// A lineage text this back-end wrote (db_lineage_text's form, with or without the
// directive and a lower bound) read back into its numbers, so that a text handed in again
// is written afresh from them and nothing else reaches a statement; any other text is
// -42.
struct LineageTextValues {
  int64_t name = 0, upper = 0, lower = 0;
  bool has_lower = false, inclusive = false;
};
int db_lineage_text_read(DB_INSTANCE* inst, const VYRWCHAR* text, LineageTextValues* out);

// A decimal value as the texts write it.
std::u16string db_lineage_number(int64_t value);

}  // namespace vyr::informix
