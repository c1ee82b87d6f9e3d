// The lineage texts of DB2's versioned reads. A lineage is the rows of the lineages table
// under the state's lineage name up to the state's id; the lineage strings name the
// table in the engine's schema, the subqueries by database, schema and table. The source
// and difference lineages are also kept as the connection's predicates, which the
// versioned SELECT copies with their values.
#include "stream/db2_lineage_texts.h"

#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace lineage_texts {
namespace {

using vyr::cli::db_sql_group;
using vyr::cli::SqlPiece;

// The exported C functions run their bodies through this, so running out of memory reaches the
// caller as a return code. The body's own result passes through unchanged, and unwinding has
// already freed its Db2SqlText.
template <typename F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// "SELECT l.lineage_id FROM <database>.VYR.STATE_LINEAGES l WHERE l.lineage_name = <name> AND ".
int subquery_head(DB_INSTANCE* inst, Db2SqlText& t, const SqlPiece& name) {
  // A group is added only while the ones before it succeeded, so the first error is what comes
  // back. The head ends in AND: a caller must add at least one condition.
  int rc = db_sql_group(&t.s, {"SELECT l.lineage_id "});
  if (rc == 0) rc = db_sql_group(&t.s, {"FROM ", db_make_system_table_name(inst, SystemTable::kStateLineages), " l "});
  if (rc == 0) rc = db_sql_group(&t.s, {"WHERE l.lineage_name = ", name, " AND "});
  return rc;
}

// With `bind` the text holds a "?" in place of the number, and whoever runs it has to supply the
// values in the order the markers were written: lineage name, upper id, then the lower id if there
// is one.
SqlPiece name_or_marker(bool bind, int64_t value) { return bind ? SqlPiece("?") : SqlPiece(value); }
// The same choice as name_or_marker, as plain text for the predicate that is put together by
// concatenation.
std::u16string value_text(bool bind, int64_t value) { return bind ? std::u16string(u"?") : SqlPiece(value).wide; }

// The lineage of `state` up to it and from `start` on (">= " with `start`, "> " after it).
int partial_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start, const char* from,
                     DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  // Cleared first, so a failing call leaves no stale pointer to be freed.
  out->text = nullptr;
  bool held = false;
  // A start id outside the state's lineage is refused here; the range condition alone would still
  // select rows and hide the mistake.
  if (int rc = vyr::common::db_lineage_holds(*state, start, &held)) return rc;
  if (!held) return QO_STATE_NOT_IN_LINEAGE;
  return guarded([&] {
    Db2SqlText t;
    // `out` is input as well: the caller sets its bind flag before the call.
    const bool bind = out->bind != 0;
    // `from` brings the operator and its blank. For state 42 and start 17, ">= " gives ids 17 to
    // 42 and "> " leaves 17 itself out.
    const std::string bound = std::string("l.lineage_id ") + from;
    int rc = subquery_head(inst, t, name_or_marker(bind, state->lineage_name));
    if (rc == 0) rc = db_sql_group(&t.s, {"l.lineage_id <= ", name_or_marker(bind, state->state_id), " AND "});
    if (rc == 0) rc = db_sql_group(&t.s, {bound.c_str(), name_or_marker(bind, start)});
    if (rc == 0) rc = t.take(&out->text);
    if (rc != 0) return rc;
    // Filled in only once the text has been handed over. low_id is `start` in both forms, so it
    // does not tell whether that id is included.
    out->low_id = start;
    out->high_id = state->state_id;
    out->lineage_name = state->lineage_name;
    return 0;
  });
}

}  // namespace
}  // namespace lineage_texts

// The enumerator is the array index, so the order of Db2Lineage and the instance's array belong
// together. The reference points into the instance and shows later refills.
Db2LineagePredicate& db_lineage_predicate(DB_INSTANCE* inst, Db2Lineage which) {
  return inst->lineage_predicates[size_t(which)];
}

void db_lineage_predicate_set(DB_INSTANCE* inst, Db2Lineage which, std::u16string text, int64_t v1, int64_t v2,
                              int64_t v3) {
  // All three values are overwritten, so a predicate with fewer markers passes 0 for the rest and
  // nothing of its predecessor remains.
  Db2LineagePredicate& p = db_lineage_predicate(inst, which);
  p.text = std::move(text);
  p.values[0] = v1;
  p.values[1] = v2;
  p.values[2] = v3;
}

// Needs no instance, because the table is named by schema alone. Like subquery_head it ends in AND
// and waits for a condition.
int db_lineage_string_head(Db2SqlText& t, const vyr::cli::SqlPiece& name) {
  int rc = vyr::cli::db_sql_group(&t.s, {"SELECT  l.lineage_id "});
  if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"FROM ", "VYR", ".state_lineages l "});
  if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"WHERE l.lineage_name = ", name, " AND "});
  return rc;
}

}  // namespace vyr::db2

namespace lt = vyr::db2::lineage_texts;
using vyr::cli::SqlPiece;
using vyr::db2::Db2Lineage;
using vyr::db2::Db2SqlText;

extern "C" {

// Types 4 and 5 also refill the source's and the difference state's predicate.
int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t, int32_t type) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  return lt::guarded([&] {
    Db2SqlText t;
    int rc = vyr::db2::db_lineage_string_head(t, lt::name_or_marker(bind, state->lineage_name));
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", lt::name_or_marker(bind, state->state_id)});
    if (rc != 0) return rc;
    // The predicate uses the alias SL where the returned text uses l, so neither can stand in for
    // the other. Unbound, lineage name 7 and state 42 give " SL.lineage_name = 7 AND SL.lineage_id
    // <= 42 ". The values are stored with it whether or not it has markers.
    if (type == 4 || type == 5) {
      const std::u16string predicate = u" SL.lineage_name = " + lt::value_text(bind, state->lineage_name) +
                                       u" AND SL.lineage_id <= " + lt::value_text(bind, state->state_id) +
                                       u" ";
      vyr::db2::db_lineage_predicate_set(inst, type == 4 ? Db2Lineage::kSource : Db2Lineage::kDifference, predicate,
                                         state->lineage_name, state->state_id, 0);
    }
    return t.take(text);
  });
}

int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  if (!inst || !state || !out) return QO_INVALID_POINTER;
  out->text = nullptr;
  return lt::guarded([&] {
    Db2SqlText t;
    const bool bind = out->bind != 0;
    int rc = lt::subquery_head(inst, t, lt::name_or_marker(bind, state->lineage_name));
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", lt::name_or_marker(bind, state->state_id), " "});
    if (rc == 0) rc = t.take(&out->text);
    if (rc != 0) return rc;
    // low_id is left as the caller had it, since this text has no lower bound.
    out->high_id = state->state_id;
    out->lineage_name = state->lineage_name;
    return 0;
  });
}

int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                      DB_LINEAGE_SUBQUERY* out) {
  // Includes `start` itself.
  return lt::partial_subquery(inst, state, start, ">= ", out);
}

int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                         DB_LINEAGE_SUBQUERY* out) {
  // Leaves `start` out, so with `start` equal to the state's own id the range is empty.
  return lt::partial_subquery(inst, state, start, "> ", out);
}

// The lineage rows between the first and the last id of an ascending list.
int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  // A count of at least 1 is needed for both ids[0] and ids[count - 1] to exist.
  if (!inst || !out || count <= 0 || !ids) return QO_INVALID_POINTER;
  out->text = nullptr;
  return lt::guarded([&] {
    Db2SqlText t;
    const bool bind = out->bind != 0;
    // Only the two ends are read, and the order is not checked. For 3, 8, 12 the range is 3 to 12,
    // so an id 5 in the lineage matches although the list lacks it.
    const int64_t low = ids[0], high = ids[count - 1];
    int rc = lt::subquery_head(inst, t, lt::name_or_marker(bind, lineage_name));
    // Upper bound before lower, the same marker order as in the partial lineages.
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", lt::name_or_marker(bind, high), " AND "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id >= ", lt::name_or_marker(bind, low)});
    if (rc == 0) rc = t.take(&out->text);
    if (rc != 0) return rc;
    out->low_id = low;
    out->high_id = high;
    out->lineage_name = lineage_name;
    return 0;
  });
}

}  // extern "C"
