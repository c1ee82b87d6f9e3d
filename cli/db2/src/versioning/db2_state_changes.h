// Whole states of a multiversioned table rewritten in its adds and deletes tables: the
// changes of some states merged into another, states folded into the business table,
// and kept states moved to their parent while the removed ones go. The state lists are
// id lists or this build's lineage texts, written again from their numbers.
#pragma once

#include <cstdint>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

class Db2RemovedRasters;
class Db2XmlLogs;

// The surviving rows of the kept states `kept` move to `parent`, then the rows of the
// removed states `removed` go; the last statement commits the whole trim, a failure rolls
// it back. `first_call` (0 before a trim's first call, then 1) tells the first call of a
// trim, which collects the removed adds rows' rasters and documents into the caller's
// `rasters` and `documents` (the caller deletes those no row holds after the trim); a
// registration with a raster column and no `rasters`, or with an XML column and no
// `documents`, is refused (-1008) before any statement. `keep_deletes_states` leaves the
// states of the kept deletes rows as they are. 0, -42 for a list that is neither ids nor
// a lineage text, -37, -25, or -51 with the DBMS's diagnostics as the extended error.
int db_registered_table_trim_state(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t parent, const VYRWCHAR* kept,
                                   const VYRWCHAR* removed, int32_t* first_call, bool keep_deletes_states,
                                   Db2RemovedRasters* rasters = nullptr, Db2XmlLogs* documents = nullptr);

}  // namespace vyr::db2
