// The lineage selections other statements embed after "IN (": a state's lineage, the
// part of one lineage another state does not share, the shared past of two states, a
// lineage cut at a start state, and lists of ids. Every text is a subquery over the
// back-end's lineages table or a list of numbers written here.
#include "vyr/cli/versioning/lineage_texts.h"

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/lineage_list.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/sql_string.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// S's list beside D's extended lineage (D's list, D, then -1 on): the last id they share
// before they part (0 when they part at once), and whether S is D or an ancestor of D.
struct LineageCut {
  int64_t common = 0;
  bool on_d = false;
};

// Copies the shared comparison's result into this file's struct, where its on_b becomes on_d. On
// failure cut keeps its defaults, so callers test the return code before reading it.
int compare_lineages(const DB_STATE_INFO* s, const DB_STATE_INFO* d, LineageCut* cut) {
  vyr::common::LineageCut c;
  if (int rc = vyr::common::db_lineage_cut(s, d, &c)) return rc;
  cut->common = c.common;
  cut->on_d = c.on_b;
  return 0;
}

// "SELECT l.lineage_id " | "FROM " <lineages> " l " | "WHERE l.lineage_name = " ... : the
// head of every lineage selection.
int lineage_head(const LineageTextPolicy& p, DB_INSTANCE* inst, SQL_STRING* s, const SqlPiece& name) {
  // The head ends in " AND ", so each caller has to add at least one condition after it or the
  // statement is left incomplete. A name of "?" becomes the first marker of the text.
  int rc = db_sql_group(s, {"SELECT l.lineage_id "});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", p.lineages_table(inst), " l "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE l.lineage_name = ", name, " AND "});
  return rc;
}

// Called at the end of a build whatever rc is: the text is taken only when every group succeeded,
// and the string is freed either way. On an earlier failure *text keeps the null its caller
// stored.
int finish(SQL_STRING* s, int rc, VYRWCHAR** text) {
  if (rc == 0) rc = db_sql_text_take(s, text);
  db_sql_string_free(s);
  return rc;
}

// False means either that the id is not in the lineage or that the lookup failed. Callers look at
// *rc first and answer QO_STATE_NOT_IN_LINEAGE only when it is 0.
bool is_ancestor(const DB_STATE_INFO* state, int64_t id, int* rc) {
  bool held = false;
  *rc = vyr::common::db_lineage_holds(*state, id, &held);
  return held;
}

// The bound form "... lineage_name = ? AND " | "l.lineage_id <= ?" with an optional
// lower bound group.
int bound_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const char* lower, DB_LINEAGE_SUBQUERY* out) {
  // Markers stand in the order lineage name, high id, then low id if lower is given. Values must
  // be bound in that order, which is not the order of subquery_values' parameters.
  SQL_STRING s;
  db_sql_text_start(&s);
  int rc = lineage_head(p, inst, &s, "?");
  if (rc == 0) rc = db_sql_group(&s, {lower ? "l.lineage_id <= ? AND " : "l.lineage_id <= ?"});
  if (rc == 0 && lower) rc = db_sql_group(&s, {lower});
  return finish(&s, rc, &out->text);
}

void subquery_values(DB_LINEAGE_SUBQUERY* out, int64_t low, int64_t high, int64_t lineage_name) {
  out->low_id = low;
  out->high_id = high;
  out->lineage_name = lineage_name;
}

}  // namespace

// Selects the state and its ancestors. One lineage name can also hold rows of later states, so the
// upper bound is what ends the list: on a path 0, 3, 5, 9, state 5 gives 0, 3 and 5. A nonzero
// bind leaves two markers, the name and then the state id; otherwise both numbers are written into
// the text.
int db_state_lineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t, int32_t) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    SQL_STRING s;
    db_sql_text_start(&s);
    int rc = lineage_head(p, inst, &s, bind ? SqlPiece("?") : SqlPiece(state->lineage_name));
    if (rc == 0) rc = bind ? db_sql_group(&s, {" l.lineage_id <= ?"}) : db_sql_group(&s, {" l.lineage_id <= ", state->state_id});
    return finish(&s, rc, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Selects the states of a that b does not share, by cutting a's lineage just above their last
// common id. With a on 0, 2, 5, 8 and b on 0, 2, 6 the common id is 2, and the range above 2 up to
// 8 gives 5 and 8.
int db_state_sublineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                               int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    LineageCut cut;
    if (int rc = compare_lineages(a, b, &cut)) return rc;
    // Stored before the early return, so the caller gets the common id even when there is no text.
    if (common_ancestor) *common_ancestor = cut.common;
    // When a is b or one of its ancestors nothing is left over: the answer is success with a null
    // text, which callers must tell apart from a usable subquery.
    if (cut.on_d) return 0;
    SQL_STRING s;
    db_sql_text_start(&s);
    int rc = lineage_head(p, inst, &s, a->lineage_name);
    if (rc == 0) rc = db_sql_group(&s, {"l.lineage_id <= ", a->state_id, " AND "});
    if (rc == 0) rc = db_sql_group(&s, {"l.lineage_id > ", cut.common});
    return finish(&s, rc, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The counterpart of db_state_sublineage_string: the same comparison, but the ids up to and
// including the common one. For lineages 0, 2, 5, 8 and 0, 2, 6 it selects 0 and 2. When the
// common id is 0 and a is not on b's lineage, a text is still written, with 0 as its upper bound.
int db_state_past_sublineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*,
                                    int32_t, int64_t* common_ancestor, VYRWCHAR** text) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    LineageCut cut;
    if (int rc = compare_lineages(a, b, &cut)) return rc;
    if (common_ancestor) *common_ancestor = cut.common;
    // A child of state 0 on b's lineage has no past of its own.
    if (cut.on_d && cut.common == 0) return 0;
    SQL_STRING s;
    db_sql_text_start(&s);
    int rc = lineage_head(p, inst, &s, a->lineage_name);
    if (rc == 0) rc = db_sql_group(&s, {"l.lineage_id <= ", cut.common});
    return finish(&s, rc, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Both ends are included: on a path 0, 3, 5, 9, start 3 and state 9 give 3, 5 and 9. A start
// outside the lineage is an error rather than an empty selection.
int db_state_partial_lineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void*,
                                    VYRWCHAR** text) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    int rc = 0;
    if (!is_ancestor(state, start_id, &rc)) return rc ? rc : QO_STATE_NOT_IN_LINEAGE;
    SQL_STRING s;
    db_sql_text_start(&s);
    rc = lineage_head(p, inst, &s, state->lineage_name);
    if (rc == 0) rc = db_sql_group(&s, {"l.lineage_id <= ", state->state_id, " AND "});
    if (rc == 0) rc = db_sql_group(&s, {"l.lineage_id >= ", start_id});
    return finish(&s, rc, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_state_lineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    if (int rc = bound_subquery(p, inst, nullptr, out)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // This text has no marker for a lower bound, so low_id is handed back to itself and keeps
  // whatever the caller had there.
  subquery_values(out, out->low_id, state->state_id, state->lineage_name);
  return 0;
}

int db_state_partial_lineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                      DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    int rc = 0;
    if (!is_ancestor(state, start_state_id, &rc)) return rc ? rc : QO_STATE_NOT_IN_LINEAGE;
    if ((rc = bound_subquery(p, inst, "l.lineage_id >= ?", out)) != 0) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Filled in only once the text exists; after a failure the ids and the name in out are
  // unchanged.
  subquery_values(out, start_state_id, state->state_id, state->lineage_name);
  return 0;
}

// The states after the start: bound ("?" lineage name, state, start) or written out.
int db_state_partial_sublineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                         DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    int rc = 0;
    // A start equal to the state skips the ancestor test. The range is then above and up to the
    // same id, so the text is valid and selects no rows.
    if (start_state_id != state->state_id && !is_ancestor(state, start_state_id, &rc))
      return rc ? rc : QO_STATE_NOT_IN_LINEAGE;
    SQL_STRING s;
    db_sql_text_start(&s);
    // bind is read from out as an input, so the caller sets it beforehand. The ids and the name
    // are stored in out for both forms.
    const bool bind = out->bind != 0;
    rc = lineage_head(p, inst, &s, bind ? SqlPiece("?") : SqlPiece(state->lineage_name));
    if (rc == 0)
      rc = bind ? db_sql_group(&s, {"l.lineage_id <= ? AND "})
                : db_sql_group(&s, {"l.lineage_id <= ", state->state_id, " AND "});
    if (rc == 0) rc = bind ? db_sql_group(&s, {"l.lineage_id > ?"}) : db_sql_group(&s, {"l.lineage_id > ", start_state_id});
    if ((rc = finish(&s, rc, &out->text)) != 0) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  subquery_values(out, start_state_id, state->state_id, state->lineage_name);
  return 0;
}

// Only the first and last ids are read, as the low and high bound, so the list has to be in
// ascending order. The ids 3, 5, 9 give the range 3 to 9, and the text selects the lineage's
// states within it. A count of 0 or less is refused, which keeps the index of the last id valid.
int db_state_list_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !out || count <= 0 || !state_ids) return QO_INVALID_POINTER;
  out->text = nullptr;
  try {
    if (int rc = bound_subquery(p, inst, "l.lineage_id >= ?", out)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  subquery_values(out, state_ids[0], state_ids[count - 1], lineage_name);
  return 0;
}

}  // namespace vyr::cli
