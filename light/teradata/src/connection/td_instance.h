// The Teradata back-end's view of the light records (vyr/light/light_instance.h) and its
// own connection-level functions.
#pragma once

#include "vyr/light/light_instance.h"

// The back-end's exit trace for a function of the given family.
#define TD_EXIT(inst, rc) light_exit((inst), (rc), __func__, TD_FAMILY, __LINE__)
#define TD_EXIT_VOID(inst) light_exit_void((inst), __func__, TD_FAMILY, __LINE__)

namespace vyr::teradata {

// The ODBC connect of an allocated instance.
int db_connect(DB_INSTANCE* inst);
// The SQLSTATE rules of this DBMS that the common table lacks.
const LightSqlstateMap& sqlstate_rules();
// SQLSTATE map of this build.
int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error);
void db_eflags_to_geometry_type(int32_t flags, int32_t* code);
void db_geometry_type_to_eflags(int32_t code, int32_t* flags);
void db_access_query_set_init_flag(DB_INSTANCE* inst, int32_t flag);
// The DBMS's geometry-column and spatial-reference catalogues (wide out, 64 units).
void db_make_geocol_table_name(DB_INSTANCE* inst, VYRWCHAR* name);
void db_make_srid_table_name(DB_INSTANCE* inst, VYRWCHAR* name);

// The light family's shared helpers.
using vyr::light::db_disconnect;
using vyr::light::db_eflags_to_wkt_type;
using vyr::light::db_fetch_int;
using vyr::light::db_get_current_vyr_id;
using vyr::light::db_get_layer_cache_handle;
using vyr::light::db_get_string_pool_handle;
using vyr::light::db_instance_xerr_clear;
using vyr::light::db_set_vyr_id;

}  // namespace vyr::teradata
