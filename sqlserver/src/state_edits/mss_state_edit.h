// What the edits in a version's state share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/raster_column_record.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "xml/mss_xml_cleanup.h"
#include "versioning/mss_kept_copies.h"

namespace vyr::sqlserver {

// The condition's names qualified by the registration's table ("database.owner.table.",
// "owner.table." or "table.", without regard to case, outside literals and quoted names,
// every occurrence) qualified by `name` instead; the rest stays as written.
int db_where_replace_table_name(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view where,
                                std::u16string_view name, std::u16string* out);

// The tables and statements of one edit in a version's state
// (vyr/cli/versioning/state_deletes.h), and SQL Server's names, texts and helpers for them.
struct MssDeleteStateContext : vyr::cli::StateDeleteContext {};
const vyr::cli::StateEditPolicy& db_state_edit_policy();

// database.owner.table of the registration, as the versioned read names it.
std::u16string db_state_table_name(DB_INSTANCE* inst, const DB_REGINFO& registration);
inline int db_state_entry(const DB_STATE_SELECT* select, const DB_REGINFO& registration, DB_STATE_SELECT_TABLE* entry) {
  return vyr::cli::state_entry(select, registration, entry);
}
inline int S_is_shape_multiply_used(DB_STREAM* stream, vyr::cli::StateDeleteContext& context,
                                    const DB_REGINFO& registration, int64_t feature_id, bool* used) {
  return vyr::cli::state_shape_multiply_used(db_state_edit_policy(), stream, context, registration, feature_id, used);
}
inline int S_delete_feature(DB_STREAM* stream, vyr::cli::StateDeleteContext& context, int64_t feature_id) {
  return vyr::cli::state_delete_feature(db_state_edit_policy(), stream, context, feature_id);
}
inline int db_state_ids_log(DB_INSTANCE* inst, const DB_REGINFO& registration, const int64_t* ids, int32_t count,
                            DB_LOGFILE_INFO* log) {
  return vyr::cli::state_ids_log(db_state_edit_policy(), inst, registration, ids, count, log);
}

}  // namespace vyr::sqlserver
