// A state's whole lineage as a selection over STATE_LINEAGES, its values inline or as
// the source's or the difference state's binds; and the subqueries whose values a
// statement binds by names that carry the caller's suffix.
#include <new>
#include <string>
#include <vector>

#include "stream/ora_lineage_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

using Lines = OraLineageLines;
std::u16string num(int64_t v) { return ora_lineage_number(v); }
std::u16string from_line(DB_INSTANCE* inst) { return ora_lineage_from(inst); }
int take(const Lines& l, VYRWCHAR** out) { return l.take(out); }

}  // namespace

extern "C" {

// Builds the text that selects the ids of a state's lineage up to and including the state itself.
// The caller owns the returned text, which take mallocs, so it is released with free.
int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t difference, int32_t kind) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    // Either a nonzero difference or kind 5 picks the diff_ bind names. The choice shows in the
    // text only when bind is set, since inline values need no names.
    const bool diff = difference || kind == 5;
    Lines l;
    l.line(u"SELECT l.lineage_id ").line(from_line(inst));
    // With bind zero, lineage name 7 and state id 42, the text ends in "WHERE l.lineage_name = 7
    // AND l.lineage_id <= 42". With bind set, the state's values are not read at all and the
    // caller must bind them under the chosen names.
    if (bind)
      l.line(diff ? u"WHERE l.lineage_name = :diff_lineage_name AND " : u"WHERE l.lineage_name = :source_lineage_name AND ")
          .line(diff ? u"l.lineage_id <= :diff_state_id" : u"l.lineage_id <= :source_state_id");
    else
      l.line(u"WHERE l.lineage_name = " + num(state->lineage_name) + u" AND ")
          .line(u"l.lineage_id <= " + num(state->state_id));
    return take(l, text);
  } catch (const std::bad_alloc&) {
    // The exception is turned into a status here because this function has C linkage and its
    // callers expect a return code.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace {

// The caller's suffix character ('1' to '4') on every bind name, so one statement can
// carry several subqueries.
std::u16string suffix_of(const DB_LINEAGE_SUBQUERY* q) {
  // Identifier '2' gives binds such as :lineage_name2. Zero, negative values and 0x7f or above
  // give an empty suffix, so the plain names are used.
  return q->identifier > 0 && q->identifier < 0x7f ? std::u16string(1, char16_t(q->identifier)) : std::u16string();
}


// From the start state (inclusive with ">=", exclusive with ">").
int partial_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start, const char16_t* op,
                     DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  // Cleared first, so that a failure further down leaves the caller with a null text and not a
  // stale pointer.
  out->text = nullptr;
  try {
    bool held = false;
    int rc = vyr::common::db_lineage_holds(*state, start, &held);
    if (rc != 0) return rc;
    // A start state outside the state's lineage is an error and not an empty selection; the range
    // below would otherwise select ids that do not begin at a member of this lineage.
    if (!held) return QO_STATE_NOT_IN_LINEAGE;
    const std::u16string k = suffix_of(out);
    Lines l;
    // For start 10 and state 42 the range is 10 to 42 with ">=" and leaves out 10 itself with ">".
    l.line(u"SELECT /*+  */ l.lineage_id ")
        .line(from_line(inst))
        .line(u"WHERE l.lineage_name = :lineage_name" + k + u" AND ")
        .line(u"l.lineage_id <= :state_id" + k + u" AND ")
        .line(std::u16string(u"l.lineage_id ") + op + u" :start_id" + k);
    if ((rc = take(l, &out->text)) != 0) return rc;
    // These are the values for :start_id, :state_id and :lineage_name, under the same suffix. They
    // are filled in only once the text exists.
    out->low_id = start;
    out->high_id = state->state_id;
    out->lineage_name = state->lineage_name;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    const std::u16string k = suffix_of(out);
    Lines l;
    // The hint steers the optimizer towards the named index and has no effect on which rows come
    // back.
    l.line(u"SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id ")
        .line(from_line(inst))
        .line(u"WHERE l.lineage_name = :lineage_name" + k + u" AND ")
        .line(u"l.lineage_id <= :state_id" + k);
    if (int rc = take(l, &out->text)) return rc;
    // This form has no lower bound, so low_id is left as the caller had it.
    out->high_id = state->state_id;
    out->lineage_name = state->lineage_name;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                      DB_LINEAGE_SUBQUERY* out) {
  return partial_subquery(inst, state, start_state_id, u">=", out);
}

int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                         DB_LINEAGE_SUBQUERY* out) {
  return partial_subquery(inst, state, start_state_id, u">", out);
}

int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  // An empty list is refused because the first and last elements are read below.
  if (!inst || !out || !state_ids || count <= 0) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    const std::u16string k = suffix_of(out);
    Lines l;
    l.line(u"SELECT /*+  */ l.lineage_id ")
        .line(from_line(inst))
        .line(u"WHERE l.lineage_name = :lineage_name" + k + u" AND ")
        .line(u"l.lineage_id <= :high_id" + k + u" AND ")
        .line(u"l.lineage_id >= :low_id" + k);
    if (int rc = take(l, &out->text)) return rc;
    // Only the two ends of the list are used, so it has to be in ascending order: {5, 9, 12} gives
    // low 5 and high 12, and the text selects the lineage's ids in that range.
    out->low_id = state_ids[0];
    out->high_id = state_ids[count - 1];
    out->lineage_name = lineage_name;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
