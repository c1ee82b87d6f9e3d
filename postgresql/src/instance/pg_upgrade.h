// The instance upgrade driver of this back-end and two small SQL-text helpers.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

namespace vyr::pg {

// Releases before this one kept multiversioned views that would have to be re-created.
#define PG_RELEASE_CURRENT_VIEWS 94002

// The store's shared_state_convert (SM_convert's hand-over).
// Logs the upgrade, checks the right to upgrade the whole instance (-25) and scans the
// registrations of releases before 9.4.2. A registration whose multiversioned view would
// have to be re-created cannot be upgraded here: the scan goes on, and the driver then
// answers -1008 so that the caller does not stamp the new release.
int db_instance_upgrade(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log);
void db_upgrade_print_header(int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log);
// Where "<owner>." begins in the text, whatever the case of either; null when absent.
const VYRWCHAR* db_sql_find_owner_prefix(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* sql);
// The first table of the list that is a layer becomes the stream's layer; -38 when none.
int db_stream_find_query_layer(DB_STREAM* stream, int32_t count, const VYRWCHAR* const* tables);

}  // namespace vyr::pg
