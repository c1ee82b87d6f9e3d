#include "vyr/common/metadata_rows.h"

#include <cstdint>
#include <ctime>

#include "vyr/errors.h"

namespace vyr::common {
namespace {

void text_column(Cursor& cursor, int column, VYRWCHAR* out, size_t capacity) {
  out[0] = 0;
  int ind = 0;
  if (cursor.getWString(column, &ind, out, capacity) != 0 || ind == kCursorNull) out[0] = 0;
}

}  // namespace

void db_metadata_read_row(Cursor& cursor, DB_METADATA_RECORD* record, const MetadataRowPolicy& policy) {
  if (!record) return;
  *record = DB_METADATA_RECORD{};
  int ind = 0;
  cursor.getInt(1, &ind, &record->record_id);
  text_column(cursor, 2, record->object_name, DB_METADATA_OBJECT_LEN);
  text_column(cursor, 3, record->object_database, DB_METADATA_PART_LEN);
  text_column(cursor, 4, record->object_owner, DB_METADATA_PART_LEN);
  cursor.getInt(5, &ind, &record->object_type);
  text_column(cursor, 6, record->class_name, DB_METADATA_PART_LEN);
  text_column(cursor, 7, record->property, DB_METADATA_PART_LEN);
  text_column(cursor, 8, record->prop_value, DB_METADATA_VALUE_LEN);
  text_column(cursor, 9, record->description, DB_METADATA_DESC_LEN);
  record->creation_date = -1;
  CursorTime t;
  if (cursor.getDate(10, &ind, &t) != 0 || ind == kCursorNull) return;
  struct tm tmv {};
  tmv.tm_sec = t.tm_sec, tmv.tm_min = t.tm_min, tmv.tm_hour = t.tm_hour;
  tmv.tm_mday = t.tm_mday, tmv.tm_mon = t.tm_mon, tmv.tm_year = t.tm_year;
  tmv.tm_isdst = -1;
  const time_t seconds = std::mktime(&tmv);
  if (policy.creation_date_in_32_bits && (seconds == time_t(-1) || seconds < 0 || seconds > INT32_MAX)) return;
  record->creation_date = int64_t(seconds);
}

int db_metadata_export_get_by_id(MetadataSelect select, const MetadataRowPolicy& policy, DB_INSTANCE* instance,
                                 int32_t record_id, DB_METADATA_RECORD* record) {
  if (!instance || !record) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(instance);
  try {
    std::unique_ptr<Cursor> cursor;
    int rc = select(instance, record_id, &cursor);
    if (rc == QO_NO_MORE_ROWS) {
      if (!policy.missing_id_gives_empty_record) return QO_METADATA_ID_NOEXIST;
      *record = DB_METADATA_RECORD{};
      return 0;
    }
    if (rc != 0) return rc;
    db_metadata_read_row(*cursor, record, policy);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_metadata_export_scan(MetadataScan scan, DB_INSTANCE* instance, int first, DB_METADATA_RECORD* record,
                            const VYRWCHAR* filter, const VYRWCHAR* object_name) {
  if (!instance || !record) return QO_INVALID_POINTER;
  try {
    return scan(instance, first, record, filter, object_name);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
