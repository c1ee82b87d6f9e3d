#include "vyr/common/archive_import_errors.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr int32_t kGrowth = 100;

void copy_cut(VYRWCHAR* out, size_t cap, const VYRWCHAR* in) {
  size_t i = 0;
  for (; in && in[i] && i + 1 < cap; ++i) out[i] = in[i];
  out[i] = 0;
}

}  // namespace

int archive_import_errors_start(ArchiveImportErrors** list) {
  if (!list) return QO_INVALID_POINTER;
  if (!*list) {
    *list = static_cast<ArchiveImportErrors*>(std::malloc(sizeof(ArchiveImportErrors)));
    if (!*list) return QO_OUT_OF_MEMORY;
    (*list)->capacity = 0;
  }
  (*list)->count = (*list)->read = 0;
  return 0;
}

int archive_import_errors_add(ArchiveImportErrors** list, int64_t row_id, const VYRWCHAR* global_id,
                              const VYRWCHAR* message, int rc) {
  if (rc == 0 || !list || !*list) return rc;
  ArchiveImportErrors* l = *list;
  if (l->count >= kArchiveImportErrorsMax) return rc;
  if (l->count >= l->capacity) {
    const int32_t capacity = l->capacity + kGrowth;
    void* grown = std::realloc(l, sizeof(ArchiveImportErrors) + size_t(capacity) * sizeof(ArchiveImportError));
    if (!grown) return rc;  // not recorded: the failure stays the caller's
    *list = l = static_cast<ArchiveImportErrors*>(grown);
    l->capacity = capacity;
  }
  ArchiveImportError& e = l->entries()[l->count];
  std::memset(&e, 0, sizeof e);
  e.row_id = row_id;
  copy_cut(e.global_id, DB_ARCHIVE_ERROR_NAME_LEN, global_id);
  copy_cut(e.message, DB_ARCHIVE_ERROR_MESSAGE_LEN, message);
  ++l->count;
  return l->count < kArchiveImportErrorsMax ? 0 : rc;
}

int archive_import_errors_pending(const ArchiveImportErrors* list) {
  return list && list->read < list->count ? 0 : QO_FAILURE;
}

int archive_import_errors_next(ArchiveImportErrors* list, int64_t* row_id, VYRWCHAR global_id[DB_ARCHIVE_ERROR_NAME_LEN],
                               VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]) {
  if (!row_id || !global_id || !message) return QO_INVALID_POINTER;
  *row_id = 0;
  global_id[0] = 0;
  message[0] = 0;
  if (!list || list->read >= list->count) return QO_NO_MORE_ROWS;
  const ArchiveImportError& e = list->entries()[list->read++];
  *row_id = e.row_id;
  copy_cut(global_id, DB_ARCHIVE_ERROR_NAME_LEN, e.global_id);
  copy_cut(message, DB_ARCHIVE_ERROR_MESSAGE_LEN, e.message);
  return 0;
}

}  // namespace vyr::common
