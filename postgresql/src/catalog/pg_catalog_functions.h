// Generators of the installed catalogue function groups (layers and geometry columns,
// table and column registry, metadata, spatial references, coordinate systems,
// versions, raster columns, locators, DBTUNE, XML). Writers that run with the admin's
// rights check that the caller owns the row they change, or is the admin.
#pragma once

#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

int db_create_layer_functions(DB_INSTANCE* inst);
int db_create_spatial_ref_functions(DB_INSTANCE* inst);
// Ends by re-creating the trigger VYR_coord_sys_insert_tg on the coordinate-system table.
int db_create_coord_sys_functions(DB_INSTANCE* inst);
int db_create_coord_sys_trigger(DB_INSTANCE* inst);
int db_create_version_functions(DB_INSTANCE* inst);
int db_create_registry_functions(DB_INSTANCE* inst);
int db_create_metadata_functions(DB_INSTANCE* inst);
int db_create_rascol_functions(DB_INSTANCE* inst);
int db_create_locator_functions(DB_INSTANCE* inst);
// DBTUNE is written by the admin only (-25 for anyone else).
int db_create_dbtune_functions(DB_INSTANCE* inst);
int db_create_xml_functions(DB_INSTANCE* inst);

// A body or parameter list with the {{...}} table, function and admin placeholders filled.
std::string db_catalog_fill(DB_INSTANCE* inst, const std::string& text);

}  // namespace vyr::pg
