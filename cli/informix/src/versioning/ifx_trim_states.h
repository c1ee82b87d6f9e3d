// A stretch of a lineage trimmed onto its high state on Informix (the CLI builds' trim,
// vyr/cli/versioning/state_trim.h).
#pragma once

#include <string>

namespace vyr::informix {

// The kept states' adds rows that no kept state replaced moved to the parent: Informix
// compares (row id, state) pairs as "rowid-state" texts.
std::u16string db_trim_kept_adds_update(const std::u16string& adds, const std::u16string& deletes,
                                        const std::u16string& rowid, const std::u16string& kept,
                                        const std::u16string& parent);

}  // namespace vyr::informix
