// The error list of an archive import, the same on every back-end: the rows that failed,
// in the order they failed, each read back once. At most 1,000 entries: every failure
// before the last is swallowed so the import goes on; the one that fills the list is
// recorded and returned, later ones only returned.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_archive.h"
#include "vyr/types.h"

namespace vyr::common {

inline constexpr int32_t kArchiveImportErrorsMax = 1000;

struct ArchiveImportError {
  int64_t row_id;
  VYRWCHAR global_id[DB_ARCHIVE_ERROR_NAME_LEN];
  VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
};

// One malloc'ed block (released with free): the counts, then the entries.
struct alignas(ArchiveImportError) ArchiveImportErrors {
  int32_t count;
  int32_t read;
  int32_t capacity;
  ArchiveImportError* entries() { return reinterpret_cast<ArchiveImportError*>(this + 1); }
};

// Empties *list (allocating it when there is none); 0 or -12.
int archive_import_errors_start(ArchiveImportErrors** list);
// Records a failure with status rc (nothing for rc 0). Returns what the caller's status
// becomes: 0 while the list had room to spare, else rc. The message and global id are
// cut to their fields.
int archive_import_errors_add(ArchiveImportErrors** list, int64_t row_id, const VYRWCHAR* global_id,
                              const VYRWCHAR* message, int rc);
// 0 while an unread entry is left, else -1.
int archive_import_errors_pending(const ArchiveImportErrors* list);
// The next entry into the outputs (cleared first): 0, or -4 when none is left.
int archive_import_errors_next(ArchiveImportErrors* list, int64_t* row_id, VYRWCHAR global_id[DB_ARCHIVE_ERROR_NAME_LEN],
                               VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]);

}  // namespace vyr::common
