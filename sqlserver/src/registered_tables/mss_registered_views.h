// The one view a registered table may carry: the multiversioned view of a versioned
// table, or the archive view of a table archived in place, made and dropped with its
// INSTEAD OF triggers, the registry's view name following.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// 1 in *answer when the object of that name in the owner's schema is a view; a failed
// query, no row included, is returned with 0 in *answer.
int S_object_is_view(DB_INSTANCE* inst, const std::u16string& name, const std::u16string& owner, int* answer);
// An object named like a registration's archive view is the engine's own only when it is
// a view carrying the registration's NVV<n>_INSERT trigger; anything else is the user's.
int S_view_is_own_archive_view(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& view,
                               int32_t registration_id, bool* ours);

// The multiversioned view over the adds table's columns and its three triggers; a
// trigger that does not run drops the view again.
int S_create_imv_view_and_triggers(DB_INSTANCE* inst, DB_REGINFO* registration);

// The archive view <table>_EVW of a table archived in place with its triggers, the
// table's grants copied onto it; the name goes into the registration, and is cleared
// again on any failure.
int S_nv_archive_view_create(DB_INSTANCE* inst, DB_REGINFO* registration, const QO_LAYER* layer);
// Drops the archive view (committed); a view already gone counts as dropped.
int S_nv_archive_view_drop(DB_INSTANCE* inst, const DB_REGINFO* registration);

}  // namespace vyr::sqlserver
