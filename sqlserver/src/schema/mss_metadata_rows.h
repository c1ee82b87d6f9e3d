// Metadata rows of the admin schema's metadata table, written through its installed
// procedures: inserts, updates, deletes ten ids a call, and deletes of the rows a query
// selects (its values bound, never pasted).
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/metadata_record.h"

namespace vyr::sqlserver {

// Runs a SELECT of record ids with its "?" markers bound to the texts as NVARCHAR and
// deletes those rows ten a call, each call committed; -267 when it selects none.
// Without commit the calls stay in the caller's unit of work, for the caller to end.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query,
                                const std::vector<std::u16string>& values, bool commit = true);

// Inserts the records through the insert procedure, their creation date the DBMS's
// clock; the caller ends the unit of work. The first failure stops the loop.
int db_metadata_insert_rows(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count);

// A scan of the metadata rows on the instance's metadata cursor: the first call (first 1)
// runs the query for a condition, an object name or all rows, ordered by record id, and
// reads the first row; the next calls read on. -4 after the last row.
int db_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* where,
                     const VYRWCHAR* object_name);
// What the root gives the metadata exports written once in common.
const vyr::common::MetadataTable& db_metadata_table();

}  // namespace vyr::sqlserver
