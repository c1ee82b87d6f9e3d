// ST_COORDINATE_SYSTEMS loaded from the installation's coordinate-system file and kept
// current with it, and the spatial-reference range checks around the default
// references. Ids below 200000 are the file's; a refresh keeps the others.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Every record of the file inserted through the type's st_cref_util, committed every
// 500 rows and at the end; 0, -79 (no file, or empty), -66 (a malformed record), the
// package's code or -51.
int32_t db_stgeom_load_coordinate_systems(DB_INSTANCE* inst);
// The same, only the records whose id is below 200000.
int32_t db_stgeom_reload_coordinate_systems(DB_INSTANCE* inst);
// The file's stamp: its first record's description when that record's id is 0, else empty.
int32_t db_stgeom_read_cref_stamp(DB_INSTANCE* inst, std::u16string* stamp);
// 0 when the loaded systems are current (or the file carries no stamp); 4, with the
// coordinate-reload flag set, when they must be reloaded; another code on failure.
int32_t db_stgeom_check_cref_stamp(DB_INSTANCE* inst);
// The file's rows deleted (ST_SPREFS_FK1, where a schema has it, dropped first) and
// reloaded; -51 rolled back when either fails. A file that cannot be read deletes
// nothing; a reload that fails is rolled back.
int32_t db_stgeom_coordinate_ref_update(DB_INSTANCE* inst);
// ST_SPREF_SEQ made to hand out numbers above 300000 (the default references' range):
// left alone when it is past 299999, else made again from 300001; its failure.
int32_t db_stgeom_reset_spref_sequence(DB_INSTANCE* inst);
// 1 when ST_SPATIAL_REFERENCES holds no srid from 2000 to 300000, else 0 (also when the
// count cannot be read).
int32_t db_stgeom_default_sprefs_missing(DB_INSTANCE* inst);

}  // namespace vyr::ora
