// The archive record: an archiving (business) table and its history table, as the
// archive exports fill it and the shared-state manager caches it.
#pragma once

#include <cstdint>
#include "vyr/types.h"

#define DB_ARCHIVE_TABLE_LEN 226   // qualified names, terminator included
#define DB_ARCHIVE_COLUMN_LEN 34

typedef struct DB_ARCHIVE_INFO {
  int32_t reserved;  // left 0 by the back-ends
  VYRWCHAR table_name[DB_ARCHIVE_TABLE_LEN];          // the archiving table
  VYRWCHAR history_table_name[DB_ARCHIVE_TABLE_LEN];  // the table itself for archiving in place
  VYRWCHAR from_date[DB_ARCHIVE_COLUMN_LEN];
  VYRWCHAR to_date[DB_ARCHIVE_COLUMN_LEN];
  VYRWCHAR history_rowid_column[DB_ARCHIVE_COLUMN_LEN];
  int64_t archive_date;  // seconds since 1970
  int64_t archive_flags;
  int32_t archiving_regid;
  int32_t history_regid;
} DB_ARCHIVE_INFO;

extern "C" {
// The catalogue row of an archiving table (archiving id above 0) or of a history table
// (by its history id); -414 when there is none.
VYR_EXPORT int DB_archive_get_info(struct DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                   DB_ARCHIVE_INFO* out);
}
