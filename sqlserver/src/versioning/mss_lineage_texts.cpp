// The lineage selections other statements embed after "IN (" (vyr/cli/versioning/
// lineage_texts.h), over VYR_state_lineages; and the id lists.
#include "catalog/mss_object_names.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/versioning/lineage_texts.h"
#include "vyr/common/lineage_list.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The one thing this back-end supplies to the shared lineage texts is the name of the lineages
// table. It is asked for through the instance at run time because the name is built per instance,
// not fixed in the text.
const vyr::cli::LineageTextPolicy kLineageTexts = {
    [](DB_INSTANCE* inst) { return db_make_state_lineages_table_name(inst); },
};

}  // namespace

}  // namespace vyr::sqlserver

using vyr::sqlserver::kLineageTexts;

extern "C" {

// The trailing integers a and b are handed on in the same order and are not interpreted here;
// their meaning is settled by the shared function.
int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void* formatter, int32_t size,
                            VYRWCHAR** text, int32_t bind, int32_t a, int32_t b) {
  return vyr::cli::db_state_lineage_string(kLineageTexts, inst, state, formatter, size, text, bind, a, b);
}

// Takes two states and also hands back their common ancestor through common_ancestor. The order of
// a and b is kept in the call, so a caller that swaps them asks a different question.
int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void* formatter,
                               int32_t size, int64_t* common_ancestor, VYRWCHAR** text, int32_t c, int32_t d) {
  return vyr::cli::db_state_sublineage_string(kLineageTexts, inst, a, b, formatter, size, common_ancestor, text, c, d);
}

int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                    void* formatter, int32_t size, int64_t* common_ancestor, VYRWCHAR** text) {
  return vyr::cli::db_state_past_sublineage_string(kLineageTexts, inst, a, b, formatter, size, common_ancestor, text);
}

// Unlike the two functions above, this one takes no size, so the caller has no way to state a
// limit here.
int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void* formatter,
                                    VYRWCHAR** text) {
  return vyr::cli::db_state_partial_lineage_string(kLineageTexts, inst, state, start_id, formatter, text);
}

// The subquery forms fill a DB_LINEAGE_SUBQUERY of the caller's instead of returning a text
// through a VYRWCHAR pointer, so DB_state_list_string_free is not the call that goes with them.
int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  return vyr::cli::db_state_lineage_subquery(kLineageTexts, inst, state, out);
}

int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                      DB_LINEAGE_SUBQUERY* out) {
  return vyr::cli::db_state_partial_lineage_subquery(kLineageTexts, inst, state, start_state_id, out);
}

int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                         DB_LINEAGE_SUBQUERY* out) {
  return vyr::cli::db_state_partial_sublineage_subquery(kLineageTexts, inst, state, start_state_id, out);
}

// The caller passes the ids as an array with its length and names the lineage itself; no
// DB_STATE_INFO is involved.
int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  return vyr::cli::db_state_list_subquery(kLineageTexts, inst, state_ids, count, lineage_name, out);
}

// The caller's formatter writes the list when it gives one, else a plain list of the ids:
// long lists too, as this back-end keeps no log files.
int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  return vyr::common::db_state_list_string_export(inst, ids, count, formatter, text);
}

// Counterpart of DB_state_list_string: its text goes back through this call and not through a
// plain free, so that the shared code that made it also releases it. The instance parameter is
// unnamed because it is not used.
int DB_state_list_string_free(DB_INSTANCE*, VYRWCHAR* text) {
  return vyr::common::db_state_list_string_release(text);
}

}  // extern "C"
