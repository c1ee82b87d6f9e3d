// The lineage subqueries a versioned stream query and the spatial filters embed: a
// state's lineage (its source or difference slot filled on the way) and the states of a
// lineage after a start state.
#include <new>
#include <string>

#include "versioning/ifx_lineage_texts.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/errors.h"

using vyr::cli::SqlPiece;
using vyr::informix::db_lineage_number;
using vyr::informix::LineageBounds;
namespace ifx = vyr::informix;

namespace {

SqlPiece value_or_marker(bool bind, int64_t value) { return bind ? SqlPiece("?") : SqlPiece(value); }

}  // namespace

extern "C" {

// Kind 4 fills the source lineage slot, 5 the difference lineage slot; other kinds none.
int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t, int32_t kind) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    const LineageBounds bounds{value_or_marker(bind, state->lineage_name), value_or_marker(bind, state->state_id), "",
                               false};
    if (int rc = ifx::db_lineage_text(inst, bounds, text)) return rc;
    if (kind == 4 || kind == 5)
      ifx::db_lineage_slot_set(inst, kind == 4 ? ifx::kSourceSlot : ifx::kDifferenceSlot,
                               bind ? std::u16string(u" SL.lineage_name = ? AND SL.lineage_id <= ? ")
                                    : u" SL.lineage_name = " + db_lineage_number(state->lineage_name) +
                                          u" AND SL.lineage_id <= " + db_lineage_number(state->state_id),
                               state->lineage_name, state->state_id, 0);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The states after the start up to the state, without a directive: markers (lineage
// name, state, start) or the values by the record's bind flag. A start not among the
// state's ancestors is -190 with no text.
int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                         DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  bool held = false;
  if (int rc = vyr::common::db_lineage_holds(*state, start, &held)) return rc;
  if (!held) return QO_STATE_NOT_IN_LINEAGE;
  try {
    const bool bind = out->bind != 0;
    LineageBounds bounds{value_or_marker(bind, state->lineage_name), value_or_marker(bind, state->state_id),
                         value_or_marker(bind, start), true};
    bounds.directive = false;
    if (int rc = ifx::db_lineage_text(inst, bounds, &out->text)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  out->low_id = start;
  out->high_id = state->state_id;
  out->lineage_name = state->lineage_name;
  return 0;
}

}  // extern "C"
