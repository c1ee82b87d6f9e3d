// The part of a state's lineage another state does not share, kept as the predicate
// after the common ancestor; and lists of state ids as SQL: the caller's formatter for
// short lists, a temporary log file for long ones (one per connection, deleted by the
// next long list or the list's release).
#include <new>
#include <string>

#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_lineage_texts.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/cli/versioning/state_list_log.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2::lineage_lists {
namespace {

using vyr::cli::db_sql_group;

// Long lists go through the connection's list log file (cli/common).
const vyr::cli::StateListLogPolicy kStateListLog = {
    [](DB_INSTANCE* inst) { return &inst->state_list_log; },
    [](DB_INSTANCE* inst) { return &inst->state_list_log_made; },
    db_log_data_table,
};

// A layer query names its log file's data table as the log files do.
const Db2LogDataTable kLogNames = db_layer_query_set_log_names(db_log_data_table);

template <typename F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace
}  // namespace vyr::db2::lineage_lists

namespace ll = vyr::db2::lineage_lists;
using vyr::cli::SqlPiece;
using vyr::db2::Db2Lineage;

extern "C" {

// Selector 0 or 1 refills the source's predicate after the common ancestor, 2 the
// difference state's. A state on the other's lineage has no part apart: no text.
int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, const DB_STATE_INFO* other, void*,
                               int32_t, int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t selector) {
  if (!inst || !state || !other || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  if (!common_ancestor) return QO_INVALID_PARAM_VALUE;
  return ll::guarded([&] {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(state, other, &cut)) return rc;
    if (cut.on_b) return 0;
    *common_ancestor = cut.common;
    const SqlPiece name(state->lineage_name), id(state->state_id), after(cut.common);
    vyr::db2::Db2SqlText t;
    int rc = vyr::db2::db_lineage_string_head(t, name);
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", id, " AND "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id > ", after});
    if (rc != 0) return rc;
    if (selector >= 0 && selector <= 2)
      vyr::db2::db_lineage_predicate_set(inst, selector == 2 ? Db2Lineage::kDifferenceAfter : Db2Lineage::kSourceAfter,
                                         u"SL.lineage_name = " + name.wide + u" AND SL.lineage_id <= " + id.wide +
                                             u" AND SL.lineage_id > " + after.wide + u" ",
                                         state->lineage_name, state->state_id, cut.common);
    return t.take(text);
  });
}

// a's lineage up to the last state it shares with b, kept as the past segment's
// predicate; no text when a lies on b's lineage with nothing shared but the root.
int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*,
                                    int32_t, int64_t* common_ancestor, VYRWCHAR** text) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  return ll::guarded([&] {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(a, b, &cut)) return rc;
    if (common_ancestor) *common_ancestor = cut.common;
    if (cut.on_b && cut.common == 0) return 0;
    const SqlPiece name(a->lineage_name), upto(cut.common);
    vyr::db2::Db2SqlText t;
    int rc = vyr::db2::db_lineage_string_head(t, name);
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", upto});
    if (rc != 0) return rc;
    vyr::db2::db_lineage_predicate_set(inst, Db2Lineage::kPast,
                                       u"SL.lineage_name = " + name.wide + u" AND SL.lineage_id <= " + upto.wide + u" ",
                                       a->lineage_name, a->state_id, cut.common);
    return t.take(text);
  });
}

// The lineage from the start state on, the start included; -190 and no text when the
// start is no ancestor of the state.
int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void*,
                                    VYRWCHAR** text) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  bool held = false;
  if (int rc = vyr::common::db_lineage_holds(*state, start_id, &held)) return rc;
  if (!held) return QO_STATE_NOT_IN_LINEAGE;
  return ll::guarded([&] {
    vyr::db2::Db2SqlText t;
    int rc = vyr::db2::db_lineage_string_head(t, SqlPiece(state->lineage_name));
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id <= ", SqlPiece(state->state_id), " AND "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&t.s, {"l.lineage_id >= ", SqlPiece(start_id)});
    return rc == 0 ? t.take(text) : rc;
  });
}

int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  return vyr::cli::db_state_list_string(ll::kStateListLog, inst, ids, count, formatter, text);
}

// The text is the caller's; the temporary log file of a long list goes with it.
int DB_state_list_string_free(DB_INSTANCE* inst, VYRWCHAR* text) {
  return vyr::cli::db_state_list_string_free(ll::kStateListLog, inst, text);
}

}  // extern "C"
