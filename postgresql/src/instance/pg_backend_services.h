// The back-end's root, made in instance/ (pg_backend_services.cpp).
#pragma once

struct DB_INSTANCE;

namespace vyr::common {
class BackendServices;
}

namespace vyr::pg {

// The back-end's catalogue services for the common caches; one object for every instance
// (everything it keeps lives in the instance).
vyr::common::BackendServices* db_backend_services();
// Put into the instance at open, taken out at close after the caches are freed.
void db_backend_services_install(DB_INSTANCE* inst);
void db_backend_services_release(DB_INSTANCE* inst);

}  // namespace vyr::pg
