// The texts that carry a stretch of a lineage into a history table, the same on every
// back-end: names come as the DBMS writes them, SL1 to SL3 are the stretch's three
// sub-lineage selections, and the policy gives the DBMS's moment marker and the text of
// the open end.
#pragma once

#include <string>

namespace vyr::common {

struct ArchiveStepSqlPolicy {
  std::u16string moment;    // the marker of the archive moment ("?", ":1")
  std::u16string open_end;  // a marker or the literal of the open end
};

// " WHERE ... NOT EXISTS ..." over the adds rows aliased a: none that a state of SL2
// deleted again.
std::u16string archive_not_deleted_again_sql(const std::u16string& deletes, const std::u16string& rowid,
                                             const std::u16string& sl2);

// " FROM <adds> a ..." of the adds rows of SL1 that no state of SL2 deleted again: the
// rows the stretch inserted or updated, as its end state has them.
std::u16string archive_changed_rows_sql(const std::u16string& adds, const std::u16string& deletes,
                                        const std::u16string& rowid, const std::u16string& sl1,
                                        const std::u16string& sl2);

// Closes at the moment the open versions of the rows the stretch inserted or updated,
// and of those a state of SL3 deleted without having added them.
std::u16string archive_close_versions_sql(const ArchiveStepSqlPolicy& policy, const std::u16string& history,
                                          const std::u16string& to_column, const std::u16string& adds,
                                          const std::u16string& deletes, const std::u16string& rowid,
                                          const std::u16string& sl1, const std::u16string& sl2,
                                          const std::u16string& sl3);

}  // namespace vyr::common
