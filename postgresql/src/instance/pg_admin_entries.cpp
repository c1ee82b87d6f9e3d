// Entries of an administration program that PostgreSQL answers itself: the admin schema,
// and the entries whose answer is fixed on this DBMS. The rest of them are written once
// (common/exports/admin_entries).
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::core::wcopy_utf8;

extern "C" {

VYR_EXPORT int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  wcopy_utf8(name, PG_NAME_LEN, vyr::pg::db_admin_schema(inst));
  return 0;
}

// The type's metadata and its index are the DBMS's own; nothing to check, repair or
// build.
VYR_EXPORT int DB_stgeom_check_metadata(DB_INSTANCE*) { return 0; }
VYR_EXPORT int DB_stgeom_create_index(DB_INSTANCE*, const QO_LAYER*) { return 0; }

}  // extern "C"
