// The Oracle release behind a connection, as the back-end's release code: 1 "8.0.4" ...
// 16 "11.2", 17 "12.1"; every later release takes 17, the newest code known, so that a
// current Oracle opens.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

namespace vyr::ora {

constexpr int32_t kNewestReleaseCode = 17;

// The code of a version text ("19.0.0.0.0"), compared as numbers part by part; -51
// for a release older than the oldest known or not a version.
int32_t db_release_code(std::u16string_view version, int32_t* code);
// Asks the DBMS (dbms_utility.db_version) and answers its release code; -51 with the
// DBMS error, or with the text logged when it is no known release.
int32_t db_get_dbms_release(DB_INSTANCE* inst, int32_t* code);
// The release row's six values bound to a prepared statement's markers (:major,
// :minor, :bugfix, :description, :release, :vyrsvr_rel_low), then run once; the
// statement stays the caller's to free.
int32_t db_release_row_bind_execute(DB_VYA* vya, const RELEASE_RECORD* rel);

}  // namespace vyr::ora
