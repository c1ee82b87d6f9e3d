// The archive view of a table that archives in place (not multiversioned) and its
// INSTEAD OF triggers: texts only. The view shows the current versions without the
// three archive columns; the triggers turn an insert into a new current version, an
// update into a closed version and a new one, a delete into a closed version.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// CREATE VIEW <owner>.<view name> over the business table's current versions; `columns`
// are the business table's in catalogue order, archive columns included. No text after
// a failure; -322 for a name that is no identifier.
int db_nv_archive_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                                int16_t count, VYRWCHAR** text);

// The trigger of a kind: 0 INSERT (NVV<n>_INSERT), 1 DELETE, 2 UPDATE; any other kind
// writes nothing and answers 0. *text gets what was built in every case (the caller
// frees it); `layer` is null for a table that is no layer.
int db_nv_archive_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const QO_LAYER* layer,
                                   const VYRWCHAR* const* columns, int16_t count, int32_t kind, VYRWCHAR** text);

}  // namespace vyr::sqlserver
