// The lineage selections of a CLI back-end that other statements embed after "IN (":
// subqueries over its lineages table, written from the values of the caller's records.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"

namespace vyr::cli {

// What differs per DBMS.
struct LineageTextPolicy {
  // Qualified name of the lineages table.
  std::u16string (*lineages_table)(DB_INSTANCE* inst);
};

// The exports' bodies (their names without the prefix), each after the policy.
int db_state_lineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t, int32_t);
int db_state_sublineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                               int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t);
int db_state_past_sublineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*,
                                    int32_t, int64_t* common_ancestor, VYRWCHAR** text);
int db_state_partial_lineage_string(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void*,
                                    VYRWCHAR** text);
int db_state_lineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out);
int db_state_partial_lineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                      DB_LINEAGE_SUBQUERY* out);
int db_state_partial_sublineage_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_state_id,
                                         DB_LINEAGE_SUBQUERY* out);
int db_state_list_subquery(const LineageTextPolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out);

}  // namespace vyr::cli
