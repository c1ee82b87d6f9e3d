// Archiving in place on Informix: a registered table takes its own history (each row a
// validity period KWX_FROM_DATE..KWX_TO_DATE and an archive object id KWX_ARCHIVE_OID),
// its keys move onto KWX_TO_DATE, an archive view edits it. Every step runs in the
// primary connection's open transaction and commits nothing: a failure returns at once
// and the caller's rollback leaves the table as it was.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// Switches archiving on from archive_time (seconds since 1970, UTC; 0 is -66). A table
// archived already (its flag or its catalogue row) is refused with -413 before anything
// is touched; what an earlier half-finished attempt left is cleared first.
int S_archive_enable_in_place(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t archive_time);

// Switches it off: the history rows go, the current rows stay, the keys lose KWX_TO_DATE.
int S_archive_disable_in_place(DB_INSTANCE* inst, int32_t registration_id);

// The archiving objects of the registration removed, those not there passed over.
void S_clear_archive_objects(DB_INSTANCE* inst, const DB_REGINFO* reg);

}  // namespace vyr::informix
