// The texts that carry a stretch of a lineage into a history table. Names come quoted
// as the DBMS needs them; SL1 to SL3 are the stretch's three sub-lineage selections.
#pragma once

#include <string>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"

namespace vyr::sqlserver {

// " FROM <adds> a ..." of the adds rows of SL1 that no state of SL2 deleted again: the
// rows the stretch inserted or updated, as its end state has them.
std::u16string db_archive_changed_rows_sql(const std::u16string& adds, const std::u16string& deletes,
                                           const std::u16string& rowid, const std::u16string& sl1,
                                           const std::u16string& sl2);

// Closes the open versions (to-date = the second marker) at the first marker of the
// rows the stretch inserted or updated, and of those a state of SL3 deleted without
// having added them.
std::u16string db_archive_close_versions_sql(const std::u16string& history, const std::u16string& to_column,
                                             const std::u16string& adds, const std::u16string& deletes,
                                             const std::u16string& rowid, const std::u16string& sl1,
                                             const std::u16string& sl2, const std::u16string& sl3);

// The grid-index rows of a binary history layer's features that have none (the history
// layer's grid differs from the business layer's, so they are computed, not copied).
// The features are read on the primary connection: they are the caller's uncommitted
// copies. Nothing to do for a layer that keeps no index rows.
int S_rebuild_history_spatial_index(DB_INSTANCE* inst, const QO_LAYER* layer);

}  // namespace vyr::sqlserver
