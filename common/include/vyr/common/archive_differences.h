// The classification of a row changed between two moments of an archive, the same on
// every back-end: from the row's last to-date against the window's end and its first
// from-date against the window's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr::common {

enum ArchiveDifferenceKind : int { kArchiveInserted = 0, kArchiveUpdated = 1, kArchiveDeleted = 2 };

// last_to_vs_end and first_from_vs_start: <0, 0 or >0 as the row's moment lies before,
// at or after the window's bound. Closed at or before the end: deleted, even when it
// began inside the window; else begun after the start: inserted; else updated.
inline ArchiveDifferenceKind archive_difference_kind(int last_to_vs_end, int first_from_vs_start) {
  if (last_to_vs_end <= 0) return kArchiveDeleted;
  return first_from_vs_start > 0 ? kArchiveInserted : kArchiveUpdated;
}

// The ids of one kind as the text of an IN list; an empty list is "0", which no row id
// matches.
inline std::u16string archive_difference_id_list(const std::vector<int64_t>& ids) {
  if (ids.empty()) return u"0";
  std::u16string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += u",";
    const std::string n = std::to_string(ids[i]);
    out.append(n.begin(), n.end());
  }
  return out;
}

}  // namespace vyr::common
