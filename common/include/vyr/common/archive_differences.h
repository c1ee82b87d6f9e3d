// The classification of a row changed between two moments of an archive, the same on
// every back-end: from the row's last to-date against the window's end and its first
// from-date against the window's start.
#pragma once

namespace vyr::common {

enum ArchiveDifferenceKind : int { kArchiveInserted = 0, kArchiveUpdated = 1, kArchiveDeleted = 2 };

// last_to_vs_end and first_from_vs_start: <0, 0 or >0 as the row's moment lies before,
// at or after the window's bound. Closed at or before the end: deleted, even when it
// began inside the window; else begun after the start: inserted; else updated.
inline ArchiveDifferenceKind archive_difference_kind(int last_to_vs_end, int first_from_vs_start) {
  if (last_to_vs_end <= 0) return kArchiveDeleted;
  return first_from_vs_start > 0 ? kArchiveInserted : kArchiveUpdated;
}

}  // namespace vyr::common
