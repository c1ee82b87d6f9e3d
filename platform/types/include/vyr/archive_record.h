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
// Turns archiving on for a registered table: into the named history table, or in place
// (an empty name, a table that is not multiversioned). start_time: seconds since 1970,
// 0 for now. -413 when the table archives already.
VYR_EXPORT int DB_archive_create_history(struct DB_INSTANCE* inst, const struct DB_REGINFO* registration,
                                         const VYRWCHAR* history_table, const VYRWCHAR* from_column,
                                         const VYRWCHAR* to_column, int64_t start_time);
// Fills a new history table (registered as history) with the rows of the business
// table current in the state, each from the archive moment (the archive record's date,
// or now when it is 0 or later) to the open end, and writes the catalogue row. The
// column definitions are those of the history table.
VYR_EXPORT int DB_archive_init_history(struct DB_INSTANCE* inst, int32_t column_count,
                                       const struct DB_COLUMN_DEF* columns, const struct DB_REGINFO* business,
                                       const struct DB_REGINFO* history, const DB_ARCHIVE_INFO* archive,
                                       int64_t state_id);
// Carries the changes of a stretch of a lineage of a multiversioned table into its
// history table at archive_time (seconds since 1970): the open versions of the changed
// rows close, and the rows as the stretch's last state has them open new versions.
// stretch points to the three sub-lineage records of the stretch, written with
// numbers (not markers).
VYR_EXPORT int DB_registered_table_archive_table(struct DB_INSTANCE* inst, const struct DB_REGINFO* business,
                                                 int64_t archive_time,
                                                 const struct DB_LINEAGE_SUBQUERY* stretch);
// Turns archiving off; a history registration with id 0 means archiving in place. The
// option is the client's.
VYR_EXPORT int DB_archive_delete(struct DB_INSTANCE* inst, int32_t archiving_id,
                                 const struct DB_REGINFO* history, int32_t option);
// The catalogue row of an archiving table and its in-place trigger function go.
VYR_EXPORT int DB_archive_delete_metadata(struct DB_INSTANCE* inst, int32_t archiving_id);
// The moment (an OLE date, UTC) from which a difference query sees every change of the
// named tables committed: their writers are waited for.
VYR_EXPORT int DB_archive_differences_init(struct DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment);
}
