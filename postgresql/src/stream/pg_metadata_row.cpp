#include "stream/pg_metadata_row.h"

#include <ctime>

namespace vyr::pg {

namespace {

void text_column(vyr::common::Cursor& cur, int col, VYRWCHAR* out, size_t cap) {
  out[0] = 0;
  int ind = 0;
  if (cur.getWString(col, &ind, out, cap) != 0 || ind == vyr::common::kCursorNull) out[0] = 0;
}

}  // namespace

void db_metadata_read_row(vyr::common::Cursor& cur, DB_METADATA_RECORD* rec) {
  if (!rec) return;
  *rec = DB_METADATA_RECORD{};
  int ind = 0;
  cur.getInt(1, &ind, &rec->record_id);
  text_column(cur, 2, rec->object_name, DB_METADATA_OBJECT_LEN);
  text_column(cur, 3, rec->object_database, DB_METADATA_PART_LEN);
  text_column(cur, 4, rec->object_owner, DB_METADATA_PART_LEN);
  cur.getInt(5, &ind, &rec->object_type);
  text_column(cur, 6, rec->class_name, DB_METADATA_PART_LEN);
  text_column(cur, 7, rec->property, DB_METADATA_PART_LEN);
  text_column(cur, 8, rec->prop_value, DB_METADATA_VALUE_LEN);
  text_column(cur, 9, rec->description, DB_METADATA_DESC_LEN);
  // The creation date is local time, converted as mktime converts it.
  vyr::common::CursorTime t;
  rec->creation_date = -1;
  if (cur.getDate(10, &ind, &t) == 0 && ind != vyr::common::kCursorNull) {
    struct tm tmv {};
    tmv.tm_sec = t.tm_sec, tmv.tm_min = t.tm_min, tmv.tm_hour = t.tm_hour;
    tmv.tm_mday = t.tm_mday, tmv.tm_mon = t.tm_mon, tmv.tm_year = t.tm_year;
    tmv.tm_isdst = -1;
    rec->creation_date = int64_t(std::mktime(&tmv));
  }
}

}  // namespace vyr::pg
