// The delta tables of a multiversioned table: the adds table A<n> (the business table's
// columns and VYR_STATE_ID, with its two unique state indexes and the business table's
// other indexes copied) and the deletes table D<n> (state, row id, deleting state, with
// its three unique indexes). Each is made under the registration's owner; a failure after
// the CREATE drops the table again with the failure's extended error kept, and a table
// that was there before the call is never dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// A registration's delta table under its owner: "OWNER.A12" ('A') or "OWNER.D12" ('D').
std::u16string db_delta_table_name(const DB_REGINFO& reg, char16_t letter);

// The business table's copy as table `table` of kind 1 (the adds table): its columns with
// the row-id column NOT NULL, a layer's spatial column typed by the layer's shapes, and
// VYR_STATE_ID; the DBMS defaults when they can be read; then its indexes, the admin
// user's rights, the business table's grants, indexes and CHECK constraints. Kind 3 (the
// history table of archiving): the business table's columns and the two TIMESTAMP date
// columns named, without the state indexes and the index copy (the fill makes those),
// with the admin user's rights, the grants and CHECK constraints. Another kind: -66.
int db_registered_table_create_shadow_table(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind,
                                            const std::u16string& table, bool allow_unique,
                                            const std::u16string& from_column = {},
                                            const std::u16string& to_column = {});
// The adds table of the registration.
int S_create_adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg, bool allow_unique);
// A<n>_rx3 on (row id, state) and A<n>_rx2 on (state, row id), both unique, with the
// keyword's A_INDEX_USER storage; a layer's spatial index on the adds table. -87 for a
// keyword DBTUNE lacks. Any failure drops the adds table.
int S_create_adds_table_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& adds);
// The business table's indexes made again on the new table, but the row-id index (and a
// layer's UUID index): -195 for a unique one unless `allow_unique` (the copies are never
// unique). A failure drops the new table.
int db_registered_table_duplicate_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind,
                                          const std::u16string& table, bool allow_unique);
// The deletes table with D<n>_ix3, D<n>_ix4 and D<n>_ix5, the admin user's rights, the
// business table's grants and fresh statistics.
int S_create_deletes_table(DB_INSTANCE* inst, const DB_REGINFO& reg);

// The source table's indexes (looked up under the source's own owner) made on the target,
// not unique, named for the target's kind (1: "<index>_a"), leaving out `excluded`
// (compared without regard to case); -195 for a unique index that is neither excluded nor
// allowed when unique ones are not; an index already there is logged and passed over.
int db_table_duplicate_indexes(DB_INSTANCE* inst, const std::u16string& source, const std::u16string& target,
                               const std::vector<std::u16string>& excluded, bool allow_unique,
                               const std::vector<std::u16string>& allowed, const VYRWCHAR* keyword, int32_t kind);

}  // namespace vyr::db2
