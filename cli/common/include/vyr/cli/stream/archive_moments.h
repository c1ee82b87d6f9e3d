// A layer query over the rows the connection's last archive difference classified into
// its changes table: joined by their row id, each kind read at its moment (inserts and
// updates as of the later moment, deletes as of the earlier, rows inserted and deleted
// in between by their whole life), ordered by the kind. The moments are the build's
// literals.
#pragma once

#include <string>

namespace vyr::cli {

struct ArchiveMomentsSql {
  std::u16string join;       // "INNER JOIN <changes> ON <row id> = <changes>.VYR_ROW_ID "
  std::u16string condition;  // "( <the four kinds ORed> ) ", behind the build's WHERE or AND
  std::u16string order;      // "ORDER BY <changes>.DML_TYPE"
};

// `rowid` is the row-id column as the query's text names it (qualified by its table).
ArchiveMomentsSql db_archive_moments_sql(const std::u16string& changes, const std::u16string& rowid,
                                         const std::u16string& low, const std::u16string& high);

}  // namespace vyr::cli
