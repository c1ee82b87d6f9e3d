// The error list of an archive import, read back in the order the rows failed.
#include "vyr/cli/stream/archive_errors.h"

#include <cstring>
#include <new>
#include <vector>

#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

// One failed row. Both texts sit in fixed arrays, so only growing the list that holds it can run
// out of memory.
struct ArchiveError {
  int64_t row_id;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN];
  VYRWCHAR message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
};

// Belongs to the stream. The entries stay in failure order, and read is the index of the next one
// to hand out.
struct ArchiveErrors {
  std::vector<ArchiveError> entries;
  size_t read = 0;
};

namespace {

// Positions count from 1, so 0 or less means there is no such column; position 3 yields
// columns[2].
const DB_COLUMN_DEF* column_def(const StreamRecord* s, int16_t position) {
  if (position <= 0 || position > s->column_count || !s->columns) return nullptr;
  return &s->columns[position - 1];
}

int64_t row_id_of(const StreamRecord* s, const int16_t* indicators, void* const* values) {
  const DB_COLUMN_DEF* d = column_def(s, s->archive_id_column);
  // With no id column this index can be -1, so the null definition has to be tested before
  // values[i] is touched.
  const int16_t i = int16_t(s->archive_id_column - 1);
  if (!d || !values[i] || indicators[i] == DB_IND_NULL) return 0;
  if (d->type == DB_CT_INT64) return *static_cast<const int64_t*>(values[i]);
  return *static_cast<const int32_t*>(values[i]);
}

void name_of(const StreamRecord* s, const int16_t* indicators, void* const* values, VYRWCHAR* out) {
  out[0] = 0;
  const DB_COLUMN_DEF* d = column_def(s, s->archive_name_column);
  const int16_t i = int16_t(s->archive_name_column - 1);
  if (!d || !values[i] || indicators[i] == DB_IND_NULL) return;
  if (d->type == DB_CT_NSTRING) {
    vyr::core::wcopy(out, DB_ARCHIVE_ERROR_NAME_LEN, static_cast<const VYRWCHAR*>(values[i]));
  } else if (d->type == DB_CT_STRING) {
    const char* text = static_cast<const char*>(values[i]);
    size_t n = 0;
    // Each byte widens through unsigned char, so 0xE9 becomes 0x00E9 and not a sign-extended
    // 0xFFE9. The bound leaves one element for the terminator.
    for (; text[n] && n + 1 < DB_ARCHIVE_ERROR_NAME_LEN; ++n) out[n] = VYRWCHAR(static_cast<unsigned char>(text[n]));
    out[n] = 0;
  }
}

}  // namespace

void db_stream_archive_error_add(StreamRecord* s, const int16_t* indicators, void* const* values, int* status) {
  if (!s || !status || *status == 0 || !s->archive_import) return;
  int64_t row_id = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN] = {};
  // Without the row's buffers the failure is still recorded, with row id 0 and an empty name.
  if (indicators && values) {
    row_id = row_id_of(s, indicators, values);
    name_of(s, indicators, values, name);
  }
  db_stream_archive_error_add_row(s, row_id, name, status);
}

// Records a failure and then clears it, so the import can go on. The status stays set when nothing
// could be recorded, and also when the new entry fills the list: were the maximum 100, entries 1
// to 99 would clear it and the 100th would not.
void db_stream_archive_error_add_row(StreamRecord* s, int64_t row_id, const VYRWCHAR* name, int* status) {
  if (!s || !status || *status == 0 || !s->archive_import) return;
  if (!s->archive_errors) {
    s->archive_errors = new (std::nothrow) ArchiveErrors;
    if (!s->archive_errors) return;  // not recorded: the failure stays the caller's
  }
  ArchiveErrors& list = *s->archive_errors;
  if (list.entries.size() >= size_t(kArchiveErrorsMax)) return;
  ArchiveError e{};
  e.row_id = row_id;
  if (name) vyr::core::wcopy(e.name, DB_ARCHIVE_ERROR_NAME_LEN, name);
  if (*status == QO_NO_ROWS_UPDATED)
    vyr::core::wcopy(e.message, DB_ARCHIVE_ERROR_MESSAGE_LEN, u"No rows were updated");
  else
    vyr::core::wcopy(e.message, DB_ARCHIVE_ERROR_MESSAGE_LEN, s->common.xerr.message);
  try {
    list.entries.push_back(e);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (list.entries.size() < size_t(kArchiveErrorsMax)) {
    vyr_xerr_clear(&s->common.xerr);
    *status = 0;
  }
}

void db_stream_archive_errors_free(StreamRecord* s) {
  delete s->archive_errors;
  s->archive_errors = nullptr;
}

// Starts an import or restarts one. Room for the largest list is reserved up front and survives a
// restart, since clear() drops the entries and not their storage.
int db_stream_archive_import_edit(StreamRecord* stream) {
  if (!stream) return QO_INVALID_POINTER;
  if (!stream->archive_errors) {
    stream->archive_errors = new (std::nothrow) ArchiveErrors;
    if (!stream->archive_errors) return QO_OUT_OF_MEMORY;
    try {
      stream->archive_errors->entries.reserve(size_t(kArchiveErrorsMax));
    } catch (const std::bad_alloc&) {
      // The list is dropped so that a later call tries the reservation again instead of finding a
      // list without its capacity.
      db_stream_archive_errors_free(stream);
      return QO_OUT_OF_MEMORY;
    }
  }
  stream->archive_errors->entries.clear();
  stream->archive_errors->read = 0;
  stream->archive_import = 1;
  return 0;
}

// 0 means an unread error is waiting; QO_FAILURE means none is left or there is no list.
int db_stream_archive_import_error(const StreamRecord* stream) {
  if (!stream) return QO_INVALID_POINTER;
  const ArchiveErrors* list = stream->archive_errors;
  return list && list->read < list->entries.size() ? 0 : QO_FAILURE;
}

int db_stream_archive_error_next(StreamRecord* stream, int64_t* row_id, VYRWCHAR* name, VYRWCHAR* message) {
  if (!stream || !row_id || !name || !message) return QO_INVALID_POINTER;
  *row_id = 0;
  name[0] = 0;
  message[0] = 0;
  ArchiveErrors* list = stream->archive_errors;
  if (!list || list->read >= list->entries.size()) return QO_NO_MORE_ROWS;
  const ArchiveError& e = list->entries[list->read++];
  *row_id = e.row_id;
  vyr::core::wcopy(name, DB_ARCHIVE_ERROR_NAME_LEN, e.name);
  vyr::core::wcopy(message, DB_ARCHIVE_ERROR_MESSAGE_LEN, e.message);
  return 0;
}

}  // namespace vyr::cli
