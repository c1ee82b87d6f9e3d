// One fetched row of the metadata table ("SELECT record_id, object_name, object_database,
// object_owner, object_type, class_name, property, prop_value, description,
// creation_date") into the client's metadata record.
#pragma once

#include "vyr/common/cursor.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/metadata_record.h"

struct DB_INSTANCE;

namespace vyr::pg {

// Every field is written: a NULL text leaves it empty, not the previous row's text.
void db_metadata_read_row(vyr::common::Cursor& cursor, DB_METADATA_RECORD* record);
// The metadata rows a client filter or an object name selects: the first with start,
// then the next of the instance's scan; QO_NO_MORE_ROWS after the last.
int db_metadata_scan(DB_INSTANCE* inst, int start, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                     const VYRWCHAR* object_name);
// What the root gives the metadata exports written once in common.
const vyr::common::MetadataTable& db_metadata_table();

}  // namespace vyr::pg
