// The archive-import error list of a stream: entries in the order the rows failed, read
// once each.
#include <cstdlib>
#include <cstring>
#include <new>

#include "stream/pg_stream_archive_import.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

struct ImportError {
  int64_t row_id;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN];
  VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
};

// Held in the stream record's untyped slot (released there with free): the read
// position and room, then the entries.
struct ImportErrors {
  int32_t read;
  int32_t capacity;
  ImportError* entries() { return reinterpret_cast<ImportError*>(this + 1); }
};
static_assert(alignof(ImportError) <= alignof(ImportErrors) || sizeof(ImportErrors) % alignof(ImportError) == 0);

constexpr int32_t kGrowth = 100;

ImportErrors* list_of(DB_STREAM* stream) { return static_cast<ImportErrors*>(stream->rec.archive_import_errors); }

void wide_copy(VYRWCHAR* out, size_t cap, const VYRWCHAR* in) {
  size_t i = 0;
  for (; in && in[i] && i + 1 < cap; ++i) out[i] = in[i];
  out[i] = 0;
}

}  // namespace

int db_stream_archive_error_add(DB_STREAM* stream, int64_t row_id, int rc) {
  if (!stream || !stream->rec.archive_import || rc == 0) return rc;
  const int32_t count = stream->rec.archive_import_count;
  if (count >= kArchiveImportErrorsMax) return rc;
  ImportErrors* list = list_of(stream);
  if (!list || count >= list->capacity) {
    const int32_t capacity = (list ? list->capacity : 0) + kGrowth;
    void* grown = std::realloc(list, sizeof(ImportErrors) + size_t(capacity) * sizeof(ImportError));
    if (!grown) return rc;  // not recorded: the failure stays the caller's
    list = static_cast<ImportErrors*>(grown);
    if (!stream->rec.archive_import_errors) list->read = 0;
    list->capacity = capacity;
    stream->rec.archive_import_errors = list;
  }
  ImportError& e = list->entries()[count];
  std::memset(&e, 0, sizeof e);
  e.row_id = row_id;
  wide_copy(e.message, DB_ARCHIVE_ERROR_MESSAGE_LEN, stream->common.xerr.message);
  stream->rec.archive_import_count = count + 1;
  return count + 1 < kArchiveImportErrorsMax ? 0 : rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_stream_archive_import_edit(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  std::free(stream->rec.archive_import_errors);
  stream->rec.archive_import_errors = nullptr;
  stream->rec.archive_import_count = 0;
  stream->rec.archive_import = 1;
  return 0;
}

extern "C" int DB_stream_archive_import_error(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  const ImportErrors* list = list_of(stream);
  return list && list->read < stream->rec.archive_import_count ? 0 : QO_FAILURE;
}

extern "C" int DB_stream_archive_error_next(DB_STREAM* stream, int64_t* row_id, VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN],
                                            VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]) {
  if (!stream || !row_id || !name || !message) return QO_INVALID_POINTER;
  *row_id = 0;
  name[0] = 0;
  message[0] = 0;
  ImportErrors* list = list_of(stream);
  if (!list || list->read >= stream->rec.archive_import_count) return QO_NO_MORE_ROWS;
  const ImportError& e = list->entries()[list->read++];
  *row_id = e.row_id;
  wide_copy(name, DB_ARCHIVE_ERROR_NAME_LEN, e.name);
  wide_copy(message, DB_ARCHIVE_ERROR_MESSAGE_LEN, e.message);
  return 0;
}
