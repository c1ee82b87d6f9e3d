// The Spatial Extender's catalogue kept in step with the engine's: its spatial columns
// registered and unregistered, spatial reference systems and coordinate systems made
// and dropped, and its grid indexes, each through one of its procedures. A procedure's
// message code becomes a product code through one table.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/db2_gse_schema.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/shape/coordref.h"

struct DB_INSTANCE;

namespace vyr::db2 {

enum class GseProcedure {
  kRegister, kUnregister, kCreateSrs, kAlterSrs, kDropSrs, kCreateCoordsys, kAlterCoordsys, kCreateIndex,
};

// What a procedure's message code (not 0) comes to: the product code, and whether the
// unit of work is rolled back.
struct GseAnswer {
  int result;
  bool roll_back;
};
GseAnswer db_gse_code_answer(GseProcedure procedure, int32_t code);


// The layer's spatial column registered under the srid's spatial reference system:
// -4 (nothing called) for an srid the Spatial Extender does not hold.
int db_sp_gselayers_def_insert(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t srid);
// A spatial column registered under the srid's spatial reference system (the caller
// commits); -4 (nothing called) for an srid the Spatial Extender does not hold.
int db_sp_gsecolumn_def_register(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t srid);
// The column unregistered (committed); -20 when it was not registered.
int db_sp_gselayers_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column);
// A spatial reference system for the reference (its coordinate system found by its
// definition, or made), committed; the new srs_id in *srid. The numbers are taken under
// a lock of the engine's spatial-reference table in the same unit of work. The system's
// description column keeps the reference's description.
int db_sp_gsespatialref_def_insert(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid,
                                   const std::u16string& description = {});
// The raster column's spatial column registered, and unregistered, as a layer's.
int db_sp_gselayers_def_raster_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t srid);
int db_sp_gselayers_def_raster_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                      const VYRWCHAR* column);
// The record's srid takes its reference's offsets, scales and coordinate system (found
// by its definition, or made under the same lock as a creation), committed; its name and
// description stay. -51 for an srid the Spatial Extender does not hold.
int db_sp_gsespatialref_def_alter(DB_INSTANCE* inst, const DB_SREFINFO* record);
// The coordinate system of the reference's srid takes the reference's definition (the
// caller ends the unit of work); nothing is called when it has it already. -255 for an
// srid without a coordinate system.
int db_sp_gsecoordsysref_def_delete(DB_INSTANCE* inst, const KxCoordRef* ref);
// The srid's spatial reference system dropped (the caller ends the unit of work).
int db_sp_gsespatialref_def_delete(DB_INSTANCE* inst, int32_t srid);
// A grid index on the layer's spatial column (committed).
int db_sp_gsespatialindex_def_create(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                     const VYRWCHAR* index);

}  // namespace vyr::db2
