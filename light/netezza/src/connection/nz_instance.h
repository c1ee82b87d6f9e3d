// The Netezza back-end's view of the light records (vyr/light/light_instance.h) and its
// own connection-level functions.
#pragma once

#include "vyr/light/light_instance.h"

// The back-end's exit trace for a function of the given family.
#define NZ_EXIT(inst, rc) light_exit((inst), (rc), __func__, NZ_FAMILY, __LINE__)
#define NZ_EXIT_VOID(inst) light_exit_void((inst), __func__, NZ_FAMILY, __LINE__)

namespace vyr::netezza {

// The ODBC connect of an allocated instance (with the spatial functions' search path)
// and its disconnect.
int db_connect(DB_INSTANCE* inst);
int db_disconnect(DB_INSTANCE* inst);
// The stream's own DBMS connection, listed in the instance for the server test; and its
// close.
int db_stream_connect(DB_STREAM* stream);
int db_stream_disconnect(DB_STREAM* stream);
// The test query on one connection, numbered in its text.
int S_test_hdbc(DB_INSTANCE* inst, int32_t number, SQLHDBC hdbc);
// Reads the spatial package's version; the engine maker's own sets vyr_st_functions.
int S_check_spatial_version(DB_INSTANCE* inst);
// The SQLSTATE table of this DBMS, whole: exact states, the rest -51.
const LightSqlstateMap& sqlstate_rules();
int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error);
// ISO geometry type numbers of the geometry-columns catalogue and the shape-type flags.
void db_eflags_to_geometry_type(int32_t flags, int32_t* code);
void db_geometry_type_to_eflags(int32_t code, int32_t* flags);


// The light family's shared helpers.

}  // namespace vyr::netezza
