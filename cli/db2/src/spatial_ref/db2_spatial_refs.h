// The engine's spatial references on DB2: a spatial reference system of the Spatial
// Extender and the engine's auxiliary row beside it (flags and cluster tolerances), read
// together into the client's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Every reference (srid null) or the one of *srid, each record with a coordinate
// reference of its own, fetched 100 rows a block: 0 (no record when none matched), -51
// with the extended error, -12, or a shape-library failure mapped.
int db_spatial_ref_query(DB_INSTANCE* inst, const int32_t* srid, std::vector<DB_SREFINFO>* records);

// The srid of a stored reference equal to ref (*found true), else of a new one: the
// Spatial Extender's reference system and its auxiliary row, committed; a failed row
// takes the new system away again. 0, or the first failure (the extended error kept).
// A new system keeps the description given.
int db_sp_spatial_ref_def_insert(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, bool* found = nullptr,
                                 const std::u16string& description = {});

}  // namespace vyr::db2
