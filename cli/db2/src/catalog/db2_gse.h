// The Spatial Extender's catalogue kept in step with the engine's: its spatial columns
// registered and unregistered, spatial reference systems and coordinate systems made
// and dropped, and its grid indexes, each through one of its procedures. A procedure's
// message code becomes a product code through one table.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/layer_record.h"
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

// The schema of the procedures: "db2gse".
extern const char16_t kGseProcedureSchema[];

// The layer's spatial column registered under the srid's spatial reference system:
// -4 (nothing called) for an srid the Spatial Extender does not hold.
int db_sp_gselayers_def_insert(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t srid);
// The column unregistered (committed); -20 when it was not registered.
int db_sp_gselayers_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column);
// A spatial reference system for the reference (its coordinate system found by its
// definition, or made), committed; the new srs_id in *srid. The numbers are taken under
// a lock of the engine's spatial-reference table in the same unit of work.
int db_sp_gsespatialref_def_insert(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);
// The srid's spatial reference system dropped (the caller ends the unit of work).
int db_sp_gsespatialref_def_delete(DB_INSTANCE* inst, int32_t srid);
// A grid index on the layer's spatial column (committed).
int db_sp_gsespatialindex_def_create(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                     const VYRWCHAR* index);

}  // namespace vyr::db2
