// Kwexstore utility functions: SQL functions in the admin schema that answer questions
// about a class of the kwexstore data model (registration, row-id and global-id columns,
// versioning, replication, archiving).
#pragma once

#include "connection/pg_instance.h"

#include "vyr/backend_api.h"

// Release compiled into kwx_util_release().
#define PG_KWX_UTIL_RELEASE 2

namespace vyr::pg {

// Installs the utility functions in order; the first failing create or grant ends it.
int db_create_kwx_util_functions(DB_INSTANCE* inst);

}  // namespace vyr::pg
