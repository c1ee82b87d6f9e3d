// The lineage subqueries the server hands to the table operations of a save to base or a
// trim: a state's lineage, the part of it from a start state on, and the lineage rows
// between the first and the last id of a list, with markers (lineage name, upper id,
// lower id) or their values by the record's bind flag, in Informix's lineage form.
#include <new>

#include "versioning/ifx_lineage_texts.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/errors.h"

namespace {

using vyr::cli::SqlPiece;

SqlPiece subquery_value(bool bind, int64_t value) { return bind ? SqlPiece("?") : SqlPiece(value); }

// The text of lineage `name` up to `high`, from `low` on when `from_low`, into the record.
int subquery(DB_INSTANCE* inst, int64_t name, int64_t high, int64_t low, bool from_low, DB_LINEAGE_SUBQUERY* out) {
  try {
    const bool bind = out->bind != 0;
    vyr::informix::LineageBounds bounds{subquery_value(bind, name), subquery_value(bind, high),
                                        from_low ? subquery_value(bind, low) : SqlPiece(""), from_low, true};
    bounds.directive = false;
    if (int rc = vyr::informix::db_lineage_text(inst, bounds, &out->text)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (from_low) out->low_id = low;
  out->high_id = high;
  out->lineage_name = name;
  return 0;
}

}  // namespace

extern "C" {

int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  return subquery(inst, state->lineage_name, state->state_id, 0, false, out);
}

// A start not among the state's ancestors is -190 with no text.
int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                      DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  bool held = false;
  if (int rc = vyr::common::db_lineage_holds(*state, start, &held)) return rc;
  if (!held) return QO_STATE_NOT_IN_LINEAGE;
  return subquery(inst, state->lineage_name, state->state_id, start, true, out);
}

// The list is ascending: its first id is the lower bound, its last the upper.
int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !out || count <= 0 || !ids) return QO_INVALID_POINTER;
  out->text = nullptr;
  return subquery(inst, lineage_name, ids[count - 1], ids[0], true, out);
}

}  // extern "C"
