// Table privileges: grant and revoke on plain and registered tables (a registered table
// is granted on all of its DBMS objects at once), the copy of one table's grants onto
// others, and the hook the back-end calls to copy grants onto a new multiversioned view.
// Masks: 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE. A grantee is one user or role name.
#pragma once

#include <cstdint>

#include <vyr/backend/table_catalog.h>
#include <vyr/reginfo.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

#define SVR_GRANTEE_LEN 33  // 32 characters and the terminator

// 0 for one user or role name; -65 for an empty one, -322 for anything else (a list,
// quotes, blanks, too long).
int32_t grantee_check(SVR_HANDLE* h, const VYRWCHAR* grantee);

// Requests 85 and 86 (layer and raster-column grants come here too). The read-only
// rule applies; -289 under the id-list rule; revoke: -105 for the administrator on a
// multiversioned table, -248 when the grantee holds a lock on the table.
int32_t svr_table_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, int16_t grant_option,
                               const VYRWCHAR* grantee);
int32_t svr_table_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);

// Request 304: the targets (each possibly owner-qualified) take the source's grants;
// -96 unless the connection's user owns the source and every target. When one target
// fails, the targets already done get their own grants back.
int32_t svr_table_copy_grants(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                              const VYRWCHAR* const* targets);

// The registered-table halves: every DBMS object of the registration, then the shared
// state's caches of layers, raster columns and the registration.
int32_t registered_table_grant(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mask, int16_t grant_option,
                               const VYRWCHAR* grantee);
int32_t registered_table_revoke(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mask,
                                const VYRWCHAR* grantee);

// A grant-information list applied to a table: revoke each record's privileges (the
// administrator's kept when skip_admin is set), or grant them with and without grant
// option. Both stop at the first failure.
int32_t grants_revoke_list(SVR_HANDLE* h, const VYRWCHAR* table, const DB_GRANTINFO* list, int32_t count,
                           bool skip_admin);
int32_t grants_apply_list(SVR_HANDLE* h, const VYRWCHAR* table, const DB_GRANTINFO* list, int32_t count);

// The grant-copy slot of the instance hooks (ctx is the SVR_HANDLE): the table's grants
// onto its multiversioned view.
int32_t copy_grants_hook(void* ctx, DB_REGINFO* registration);
