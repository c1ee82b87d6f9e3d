// The order of a raster column's move from block tables to ST_Raster storage, the same
// in every back-end that has both: which table's column is moved, taken back or finished,
// given the storage kinds, the target and the migration marks a call finds. The steps
// themselves are the back-end's.
#pragma once

#include <cstdint>

namespace vyr::common {

class RasterMigrationSteps {
 public:
  virtual ~RasterMigrationSteps() = default;
  // The whole move of the business table's column (history false) or the history
  // table's.
  virtual int migrate(bool history) = 0;
  // Takes back a move cut short while the record still names block-table storage.
  virtual int reset(bool history) = 0;
  // Completes a move whose record names ST_Raster storage already.
  virtual int finish(bool history) = 0;
};

struct RasterMigrationState {
  int32_t kind = 0;                  // storage kind of the business table's column (mask bits 16-17)
  bool target_for_blocks = false;    // the target is ST_Raster as a block-table column accepts it
  bool target_for_st_raster = false; // the target is ST_Raster as an ST_Raster column accepts it
  bool pending = false;              // the business table carries an abandoned move's mark
  bool archived = false;             // the table has a history table
  int32_t history_kind = -1;         // storage kind of the history table's column
  bool history_pending = false;
};

// 0, -83 for a storage kind or target the move does not serve, or the first failing
// step's code.
int db_raster_migration_run(const RasterMigrationState& state, RasterMigrationSteps& steps);

}  // namespace vyr::common
