// One fetched row of the metadata table ("SELECT record_id, object_name, object_database,
// object_owner, object_type, class_name, property, prop_value, description,
// creation_date") into the client's metadata record, the same on every back-end.
#pragma once

#include <cstdint>
#include <memory>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/metadata_record.h"

namespace vyr::common {

struct MetadataRowPolicy {
  // A creation date outside the 32-bit seconds since 1970 is -1 (else any calendar
  // time mktime gives).
  bool creation_date_in_32_bits;
  // DB_metadata_get_info_by_id of an id without a row: 0 and an empty record rather
  // than QO_METADATA_ID_NOEXIST.
  bool missing_id_gives_empty_record = false;
};

// Every field is written: a NULL text leaves it empty, not the previous row's text. The
// creation date is local time converted as mktime converts it (daylight saving its
// choice, the fraction of a second dropped); NULL or unconvertible, -1.
void db_metadata_read_row(Cursor& cursor, DB_METADATA_RECORD* record, const MetadataRowPolicy& policy);

// A back-end's read of one row of the metadata table: sets *cursor to a new cursor of
// the back-end and runs on it the SELECT of the row with that record id (0 with the
// row current, QO_NO_MORE_ROWS when there is none).
using MetadataSelect = int (*)(DB_INSTANCE* instance, int32_t record_id, std::unique_ptr<Cursor>* cursor);
// DB_metadata_get_info_by_id: QO_INVALID_POINTER without an instance or a record,
// QO_METADATA_ID_NOEXIST without such a row (or as the policy says); the instance's
// extended error cleared first.
int db_metadata_export_get_by_id(MetadataSelect select, const MetadataRowPolicy& policy, DB_INSTANCE* instance,
                                 int32_t record_id, DB_METADATA_RECORD* record);

// A back-end's scan of the metadata table: `first` starts it afresh under the filter
// (a condition, or null) and the object name (or null), else the next row; 0 with the
// record filled, QO_NO_MORE_ROWS after the last.
using MetadataScan = int (*)(DB_INSTANCE* instance, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                             const VYRWCHAR* object_name);
// DB_metadata_first (first 1) and DB_metadata_next: QO_INVALID_POINTER without an
// instance or a record; running out of memory, QO_OUT_OF_MEMORY.
int db_metadata_export_scan(MetadataScan scan, DB_INSTANCE* instance, int first, DB_METADATA_RECORD* record,
                            const VYRWCHAR* filter, const VYRWCHAR* object_name);

// A back-end's metadata table, as its root gives it (BackendServices::metadata_table)
// to the exports written once in common/exports/metadata_table.
struct MetadataTable {
  MetadataSelect select;
  MetadataRowPolicy policy;
  MetadataScan scan;
};

}  // namespace vyr::common
