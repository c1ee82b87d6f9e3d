// Reading the state tree: states by condition, the lineage list of a state from the
// DBMS or from the lineage cache, and the scans the instance keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "vyr/backend/registry.h"
#include "vyr/common/where_grammar.h"

struct MSS_LINEAGE_CACHE {
  std::vector<int64_t> names, ids;  // the whole lineage table, by name then id
  bool loaded = false;
  size_t position = 0;  // first entry of the lineage served last
};

struct MSS_STATE_SCAN {
  bool open = false;
  vyr::odbc::CliCursor states, lineage;
  uint8_t* kept = nullptr;  // the list handed out with the last row
};

struct MSS_VERSIONING_SCANS {
  MSS_STATE_SCAN state, range;
  MSS_LINEAGE_CACHE cache;  // filled by a full state scan, used by both
  bool parentage_open = false;
  vyr::odbc::CliCursor parentage;
  bool version_open = false;
  vyr::odbc::CliCursor version;
};

namespace vyr::sqlserver {

// The instance's scans, made at the first use; null without memory.
MSS_VERSIONING_SCANS* db_versioning_scans(DB_INSTANCE* inst);

// Prepares `sql` with the literals a where text gave as bound values, in order.
int db_prepare_where_values(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const std::u16string& sql,
                            const std::vector<vyr::common::WhereValue>& values, int32_t kind);

// A condition the back-end writes itself, with one BIGINT marker for `id`.
int db_state_get_where(DB_INSTANCE* inst, const char16_t* condition, int64_t id, bool with_lineage,
                       DB_STATE_INFO* out);

int db_state_lineage_prepare(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor);
// The encoded ancestors of the state (the last id read is the state itself), cut after
// stop_id unless it is -1; -172 without a row.
int db_state_lineage_fetch_encoded(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int64_t lineage_name, int64_t state_id,
                                   int64_t stop_id, uint8_t** list, int32_t* count);
int db_state_lineage_cache_load(DB_INSTANCE* inst);
// -1 when no cache is loaded, -172 when the lineage or the state is not in it.
int db_state_lineage_cache_get(DB_INSTANCE* inst, int64_t lineage_name, int64_t state_id, int64_t stop_id,
                               uint8_t** list, int32_t* count);
void db_state_lineage_cache_free(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
