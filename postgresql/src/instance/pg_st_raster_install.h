// The SQL objects that bind the ST_Raster type's native library (kemorvin_pg): its four
// types, the functions on them, the trigger functions and the release functions, made in
// the admin schema and recorded on the ST_Geometry installation's function list, so that
// a failed upgrade can drop what it made.
#pragma once

#include <string>
#include <vector>

#include "connection/pg_instance.h"

namespace vyr::pg {

// The type release this engine installs: (major * 100 + minor) * 1000 + patch.
constexpr int kStRasterRelease = 101000;

// One statement of the installation. A function carries its signature ("schema.name(args)")
// for grants and drops; a CREATE TYPE carries none.
struct StRasterStatement {
  std::string sql;
  std::string signature;
  bool is_type = false;
};

// The statements in the order they run, names qualified with `schema`.
// Types with their I/O functions, raster_id and the trigger functions; with
// functions_only the I/O functions, raster_id and the trigger functions alone.
std::vector<StRasterStatement> db_straster_type_statements(const std::string& schema, bool functions_only);
// The function set: one statement per name and argument text.
std::vector<StRasterStatement> db_straster_function_statements(const std::string& schema);
// st_raster_getVersion, st_raster_getVersionLib and st_raster_check_compatibility.
std::vector<StRasterStatement> db_straster_release_statements(const std::string& schema);

struct StgeomContext;

// The lists run through the ST_Geometry installation's function list, grants and drops:
// each returns 0 or the first failure's code.
int db_straster_create_types(StgeomContext& c);
int db_straster_create_type_functions(StgeomContext& c);
int db_straster_create_functions(StgeomContext& c);
int db_straster_create_release_functions(StgeomContext& c);
// The function set, with CASCADE; failures are passed over.
void db_straster_drop_functions(StgeomContext& c);
// The function set, then the trigger, type and release functions (raster_id and the
// types stay); a type's I/O functions never with CASCADE.
void db_straster_drop_all_functions(StgeomContext& c, int cascade);
int db_straster_set_search_path(DB_INSTANCE* inst);

}  // namespace vyr::pg
