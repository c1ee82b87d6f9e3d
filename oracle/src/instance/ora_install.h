// The installation's steps shared by its exports: the built-in packages' privileges and
// the SRID metadata of ST_Geometry layers (its tests, repairs and triggers).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "catalog/ora_packages.h"

#include "connection/ora_instance.h"

namespace vyr::ora {

// The built-in packages' privileges, those of the shared state or (st_geometry) those the
// ST_Geometry type calls: 0 (remembered in the instance); -25 after the package's
// message (role_text for one held through a role); -51 or another code.
int32_t db_install_builtin_privileges(DB_INSTANCE* inst, const char* role_text, bool st_geometry);

// The SRID tests the installation's exists tests run: 1 in *found when a layer's
// reference and its ST_Geometry column disagree, a legacy srid 0 has no reference, the
// KWX_ITEMS layer needs its fix, a trigger is missing or an auth_srid 0 has no authority
// name. Nothing is tested without the ST_Geometry type. 0, or -1 after a message.
int32_t db_srid_metadata_checks(DB_INSTANCE* inst, int32_t* found);
// The two SRID triggers of the admin schema, made where missing or disabled. 0 (also
// without the ST_Geometry type, which they read), or -1 after a message.
int32_t S_srid_triggers(DB_INSTANCE* inst);
// The repairs the registered tables' upgrade runs while the repair flag is set: layers
// pointed at references that carry their column's srid, auth_srid 0 without authority
// made NULL, the triggers; the flag cleared. 0, or -1 after the failing step's message.
int32_t db_registered_tables_srid_upgrade(DB_INSTANCE* inst);
// The KWX_ITEMS layer's shapes, column metadata, index and reference moved to srid 4326
// when an older release wrote them with 0. 0 (also with nothing to fix), or -1 after the
// failing step's message.
int32_t S_kwx_items_srid_fix(DB_INSTANCE* inst);

// The ST_Geometry type's packages and types in their load order, and the release one
// reports: a "_body" item's from its type body, a type's from its text, a package's
// constant. 0 when missing, 65485 when the read fails otherwise.
std::span<const OraPackageItem> db_stgeom_items();
uint16_t db_type_release_get(DB_INSTANCE* inst, std::string_view item);

// Loads every ST_Geometry item older than expected from its script files (a body
// item from its type's), reads its release back and grants EXECUTE; compiles again the
// current ones marked for it. The first failure, its reason also in *message; nothing
// is dropped. The type's native library and the functions of earlier releases.
int32_t db_stgeom_types_install(DB_INSTANCE* inst, std::u16string* message);
int32_t db_stgeom_library_create(DB_INSTANCE* inst);
void db_stgeom_functions_drop(DB_INSTANCE* inst);
// Revalidates the type's objects: with mode 1 every type body and package is compiled
// first (the first failure, -51); then the index type is pointed at its methods, every
// invalid ST_Geometry object of VYR validated and every invalid ST_Spatial_Index index
// rebuilt, none of which fails the pass. 0, or the code of a query that could not run.
int32_t S_stgeom_recompile(DB_INSTANCE* inst, int32_t mode);
// The names the revalidation looks for (exposed for its tests).
std::vector<std::u16string> db_stgeom_object_names();

// The change-counting triggers of the kwexstore item tables KWX_ITEMS and
// KWX_ITEMRELATIONSHIPS of the admin schema, made for each table that is there; the
// first failure.
int32_t db_kwx_items_triggers_create(DB_INSTANCE* inst);

}  // namespace vyr::ora
