#include "stream/mss_metadata_row.h"

#include <ctime>
#include <new>

#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

void metadata_text(vyr::odbc::CliCursor& cursor, int16_t column, VYRWCHAR* out, size_t capacity) {
  int null = 0;
  if (cursor.getWString(column, &null, out, capacity) != 0 || null == vyr::common::kCursorNull) out[0] = 0;
}

}  // namespace

void db_metadata_read_row(vyr::odbc::CliCursor& cursor, DB_METADATA_RECORD* record) {
  if (!record) return;
  *record = DB_METADATA_RECORD{};
  int null = 0;
  cursor.getInt(1, &null, &record->record_id);
  metadata_text(cursor, 2, record->object_name, DB_METADATA_OBJECT_LEN);
  metadata_text(cursor, 3, record->object_database, DB_METADATA_PART_LEN);
  metadata_text(cursor, 4, record->object_owner, DB_METADATA_PART_LEN);
  cursor.getInt(5, &null, &record->object_type);
  metadata_text(cursor, 6, record->class_name, DB_METADATA_PART_LEN);
  metadata_text(cursor, 7, record->property, DB_METADATA_PART_LEN);
  metadata_text(cursor, 8, record->prop_value, DB_METADATA_VALUE_LEN);
  metadata_text(cursor, 9, record->description, DB_METADATA_DESC_LEN);
  // The stored time is local time; the system decides daylight saving, the fraction of
  // a second is dropped.
  record->creation_date = -1;
  SQL_TIMESTAMP_STRUCT ts{};
  if (cursor.getDate(10, &null, &ts) == 0 && null != vyr::common::kCursorNull) {
    struct tm t {};
    t.tm_year = ts.year - 1900;
    t.tm_mon = ts.month - 1;
    t.tm_mday = ts.day;
    t.tm_hour = ts.hour;
    t.tm_min = ts.minute;
    t.tm_sec = ts.second;
    t.tm_isdst = -1;
    const time_t seconds = std::mktime(&t);
    if (seconds != time_t(-1) && seconds >= 0 && seconds <= INT32_MAX) record->creation_date = int64_t(seconds);
  }
}

int db_metadata_fetch_row(DB_INSTANCE* inst, const std::u16string* sql, DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  if (!inst->metadata_cursor) inst->metadata_cursor = new (std::nothrow) vyr::odbc::CliCursor();
  vyr::odbc::CliCursor* cursor = inst->metadata_cursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  int rc;
  if (sql) {
    cursor->reset();
    rc = cursor->prepareAndExecuteDefault(inst, nullptr, *sql);
  } else {
    rc = cursor->fetch();
  }
  if (rc != 0) {
    cursor->reset();
    return rc;
  }
  db_metadata_read_row(*cursor, record);
  return 0;
}

}  // namespace vyr::sqlserver
