// What the registration side of the shared-state manager asks of the back-end linked
// with it (the PostgreSQL one in pg_registration_sm.cpp). All run on the bookkeeping
// session; results are 0 or a negative product code.
#pragma once

#include <cstdint>

#include "vyr/archive_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::sm {

// -220 when not registered.
int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);
int DBS_registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, DB_REGINFO* out);
// count ids of a type (2 row ids, 1000 + column id XML ids) from the registration's
// generator; count 0 asks for its base. -37/-471 when the generator is missing.
int DBS_registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                             int64_t count, int64_t* first, int64_t* obtained);
int DBS_registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                                int64_t first, int64_t count);
// Id of an XML column of a registration by name (case ignored); -343 when none.
int DBS_xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id);

// Names: [database.][owner.]table split with the current user as default owner
// (outputs of DB_REGINFO_NAME_LEN, DB_REGINFO_NAME_LEN and DB_REGINFO_TABLE_LEN), and
// the full name made of the three parts (DB_ARCHIVE_TABLE_LEN).
int DBS_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table);
int DBS_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out);
// The archive record of an archiving registration (archiving id above 0) or of a
// history registration; -414 when there is none.
int DBS_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out);

}  // namespace vyr::sm
