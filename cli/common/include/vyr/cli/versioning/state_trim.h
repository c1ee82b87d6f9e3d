// A stretch of a lineage trimmed onto its high state on a CLI back-end: the surviving
// rows of the kept states become the high state's, the trimmed states' rows go, and the
// whole is tried again while the DBMS picks it as a deadlock's victim.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::cli {

struct TrimStatement {
  std::u16string sql;
  const char* what;  // the failure's line
};

// The adds rows of the kept states (`kept`, a list the statements embed) that no kept
// state replaced, moved to `parent`: the one statement whose pair test differs per DBMS.
using KeptAddsUpdate = std::u16string (*)(const std::u16string& adds, const std::u16string& deletes,
                                          const std::u16string& rowid, const std::u16string& kept,
                                          const std::u16string& parent);

// The trim's statements in order over the adds and deletes tables: the kept adds rows
// moved to the parent, the trimmed states' adds rows gone, the kept deletes rows moved to
// the parent (their states too unless `keep_deletes_states`), the trimmed states' deletes
// rows gone. `removed` is the trimmed states' list as the statements embed it.
std::vector<TrimStatement> db_trim_state_statements(KeptAddsUpdate kept_adds, const std::u16string& adds,
                                                    const std::u16string& deletes, const std::u16string& rowid,
                                                    const std::u16string& kept, const std::u16string& removed,
                                                    const std::u16string& parent, bool keep_deletes_states);

// `once` tried up to five times while it fails with -51 under SQLSTATE 40001 (the DBMS
// rolled its unit of work back as a deadlock's victim), `pause` (null: the thread
// sleeps) for 2,000 ms between attempts; each retried failure is logged. Its last result.
int db_trim_states_attempts(DB_INSTANCE* inst, void (*pause)(DB_INSTANCE* inst, int32_t milliseconds),
                            const std::function<int()>& once);

// The failure line of a trim that ends in a failure.
void db_trim_states_log_failure(DB_INSTANCE* inst, int rc);

}  // namespace vyr::cli
