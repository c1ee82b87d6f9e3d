// The coordinate-system table: loading and refreshing it from the installation's
// gcspcs.cref file (format in docs/coordinate-system-file.md), and the authority and
// code recorded with a spatial reference, adding the system on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "spatial_ref/pg_sref_seed.h"

#include "vyr/backend_api.h"
#include "vyr/common/coordsys_file.h"

namespace vyr::pg {

class DBCursor;

using vyr::common::CsysRecord;
using vyr::common::db_coordsys_format;
using vyr::common::db_coordsys_parse;
using vyr::common::db_coordsys_read_file;
using vyr::common::kCsysDefinitionMax;
using vyr::common::kCsysNameMax;

// The default-reference seeds written beside the coordinate-system file (gcspcs.seed).
// An absent or unreadable file gives no seeds (the set-up works them out itself).
void db_coordsys_read_seeds(DB_INSTANCE* inst, SrefSeedMap* seeds);

int S_get_coordinate_sys_version(DB_INSTANCE* inst, std::string* version);
int db_coordinate_sys_file_version(DB_INSTANCE* inst, std::string* version);
// 4 when the table must be refreshed, else 0 or a failure code.
int db_coordinate_sys_needs_refresh(DB_INSTANCE* inst);
int db_coordinate_sys_refresh(DB_INSTANCE* inst, int32_t limit);
int db_coordinate_sys_load_file(DB_INSTANCE* inst, int32_t limit);
// Inserts one row through the installed insert function on the secondary connection,
// committed; the function's answer (0) or the failure.
int db_coordinate_sys_insert_row(DB_INSTANCE* inst, const CsysRecord& rec);
// The insert of that function as one prepared statement on the secondary connection,
// run once per row inside the caller's transaction; *answer gets the function's answer.
int db_coordsys_insert_prepare(DB_INSTANCE* inst, DBCursor* cur);
int db_coordsys_insert_run(DBCursor* cur, const CsysRecord& rec, int32_t* answer);

// Adds the unknown coordinate system (500000) when the table lacks it, as the
// admin; it is what a reference with no identifiable system points at.
int db_coordinate_sys_seed_unknown(DB_INSTANCE* inst);

// Authority and code for a factory code (see below).
void db_coordsys_authority_of(int32_t factory, std::string* authority, int32_t* code);

// Authority and code of a coordinate-system text: EPSG for codes 1..32767, TULO with
// 500000 for no code (and 32768), TULO with the code above that. Adds the system to the
// table when missing, for ST_Geometry storage (0x4000000) or for PostGIS storage
// (0x8000000) with a code below 32768.
int db_coordsys_get_authority(DB_INSTANCE* inst, const char* text, int32_t storage, std::string* authority,
                              int32_t* code);

}  // namespace vyr::pg
