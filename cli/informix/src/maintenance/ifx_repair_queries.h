// The state-tree repair's queries over one multiversioned table (its business table b,
// adds table a and deletes table d) and the removal of redundant delete rows. Every
// lineage selection is a (lineage name, highest state) pair of markers, bound in the
// order the pairs stand in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The marker pairs each kind carries.
constexpr int kRepairPairs[5] = {0, 5, 3, 5, 4};

// Kind 1: the row ids the version's view shows more than once, with their counts (kind 3
// the same with the base rows' delete test written as NOT IN); kind 2: every row of the
// log file as the version sees it, with the state holding it, newest state first per row
// id; kind 4: the delete rows that repeat an earlier delete of the same row version. The
// table names come qualified. 0 with the text; the builder's -12 with none; any other
// kind 0 and no text. Kind 2 needs the log file.
int S_build_repair_query(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view business,
                         std::u16string_view adds, std::u16string_view deletes, int kind, const DB_LOGFILE_INFO* log,
                         std::u16string* sql);

// The delete rows that kind 4 finds for each (lineage name, state) pair gathered in a
// temporary table of the connection, then removed from the deletes table by one DELETE
// and one commit. *removed counts the rows the DELETE removed. A failure while gathering
// deletes nothing; the temporary table is dropped on every path after its CREATE.
// Without `commit` nothing is committed: the CREATE, the removal and the DROP stay in the
// caller's unit of work.
int S_delete_redundant_deletes(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view business,
                               std::u16string_view adds, std::u16string_view deletes, const int64_t* state_ids,
                               const int64_t* lineage_names, int32_t count, int32_t* removed, bool commit = true);

}  // namespace vyr::informix
