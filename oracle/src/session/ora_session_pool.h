// The connection's extra sessions for statements that must run outside its main session
// (the class face's raster statements). A statement moves onto one only where that
// changes nobody's rights: inside a user transaction it stays in the transaction's
// session, and while a proxy session is in effect it stays on that session, so that it
// runs with the end user's rights and never with the application account's own.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "statement/ora_vyr_oci.h"

namespace vyr::ora {

// Seconds a free extra session is kept.
constexpr int64_t kPooledSessionIdleSeconds = 72000;

// Moves the cursor's statement onto a free extra session of the connection, beginning
// a new one as the connection's own user when none is free; the caller prepares the
// statement again. Throws VyrOCIError (-51) when the session cannot be begun, or the OCI
// status.
void db_cursor_use_own_session(OraThrowingStatement& cursor);
// Gives back the extra session whose service context the statement used (at the raster
// stream reset); ends the free sessions idle for longer than the limit.
void db_session_pool_release(DB_INSTANCE* inst, OCISvcCtx* service, int64_t now);
// Ends every extra session (at close).
void db_session_pool_end(DB_INSTANCE* inst);

}  // namespace vyr::ora
