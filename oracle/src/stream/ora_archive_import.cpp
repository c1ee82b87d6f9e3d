/*
 * Keeps a stream's import failures in a list reached through its archive.import_errors pointer:
 * starting an import edit creates the list and turns recording on, failed rows are added to it,
 * and the client asks whether errors are pending and reads them in turn.
 */
#include "stream/ora_archive_import.h"

#include "stream/ora_stream.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/common/archive_import_errors.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

vyr::common::ArchiveImportErrors** list_of(DB_STREAM* s) {
  return reinterpret_cast<vyr::common::ArchiveImportErrors**>(&s->archive.import_errors);
}

}  // namespace

int32_t db_stream_archive_error_add(DB_STREAM* s, int64_t row_id, int32_t rc) {
  // Outside an import, or with status 0, the status passes through unchanged.
  if (!s || rc == 0 || !s->archive.import_edit) return rc;
  const int32_t out = vyr::common::archive_import_errors_add(list_of(s), row_id, nullptr, s->common.xerr.message, rc);
  // Cleared after the add was given its message; if the add returns a status, the error stays for
  // the caller.
  if (out == 0) vyr_xerr_clear(&s->common.xerr);
  return out;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_archive_import_edit(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  if (int rc = vyr::common::archive_import_errors_start(list_of(stream))) return rc;
  // Set last, so a list that fails to start does not turn recording on.
  stream->archive.import_edit = 1;
  return 0;
}

int DB_stream_archive_import_error(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  return vyr::common::archive_import_errors_pending(*list_of(stream));
}

int DB_stream_archive_error_next(DB_STREAM* stream, int64_t* row_id, VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN],
                                 VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN]) {
  if (!stream) return QO_INVALID_POINTER;
  return vyr::common::archive_import_errors_next(*list_of(stream), row_id, name, message);
}

}  // extern "C"
