// Kwexstore utility functions: SQL functions in the admin schema that answer questions
// about a class of the kwexstore data model (registration, row-id and global-id columns,
// versioning, replication, archiving).
#pragma once

#include "pg_instance.h"

// Release compiled into kwx_util_release().
#define PG_KWX_UTIL_RELEASE 2

namespace vyr::pg {

// Installs the utility functions in order; the first failing create or grant ends it.
int db_create_kwx_util_functions(DB_INSTANCE* inst);

}  // namespace vyr::pg

extern "C" {
// 1 when the functions are missing or older than this release, 0 when current, or the
// failure of the query.
VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_kwx_util_functions_create(DB_INSTANCE* inst);
}
