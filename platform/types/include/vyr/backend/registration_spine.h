// Exports behind the server's catalogue writers and registration workers that the
// registration and registry areas do not hold: raster-column rows, ids handed back,
// lineage stamps, the tables hanging on a registration, folding a version into the
// base table, version names, and the column registry of new tables and views.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct SM_HANDLE;

extern "C" {
// Raster-column rows: the record's names as the caller folded them.
VYR_EXPORT int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id);
VYR_EXPORT int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name);
// An id that was taken and not used goes back to its generator.
VYR_EXPORT int SM_return_layer_id(SM_HANDLE* sm, int32_t layer_id);
VYR_EXPORT int SM_return_rastercolumn_id(SM_HANDLE* sm, int32_t rastercolumn_id);
// Stamps a lineage's last change (seconds since 1970); the handle reads it again next time.
VYR_EXPORT int SM_lineage_set_last_modified(SM_HANDLE* sm, int64_t lineage, int64_t when);
// The DEFAULT version moved to the state: lineage -1 takes the DBMS's time and the id is
// cached under it (nothing while VYRNOFLAGGING is set).
VYR_EXPORT int SM_default_state_id_set(SM_HANDLE* sm, int64_t state_id);
// The existing tables that belong to a registration, by bare name; each name and the
// array are malloc'd and the caller frees them, also after a failure.
VYR_EXPORT int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                    const VYRWCHAR* table, VYRWCHAR*** names, int32_t* count);
// The base table takes the view of one state before versioning goes.
VYR_EXPORT int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                       int64_t state_id, int64_t lineage_name);
// A column name split into its qualifier parts (column DB_REGINFO_TABLE_LEN); the
// second form leaves an unqualified owner empty.
VYR_EXPORT int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                    VYRWCHAR* table, VYRWCHAR* column);
VYR_EXPORT int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database,
                                            VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
}  // extern "C"
