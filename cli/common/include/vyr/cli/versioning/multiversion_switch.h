// A registered table switched to multiversioned and back, the same steps on every CLI
// build: on, each writer of the table is given what it lacks, the adds and deletes
// tables are made, every writer gets all four privileges there, the admin gets its rights
// on the table and the statistics are fresh; any failure after the adds table is made
// drops the delta tables this call made, the first failure's extended error kept. Off,
// the delta tables are dropped (one already gone is none), the modified records cleared
// and the multiversioned view dropped, the first failure the answer. The registration's
// flag and registry row are the caller's to write.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What each back-end does its own way.
struct MultiversionSteps {
  // The adds ('A') or deletes ('D') table's name as DDL names it.
  std::u16string (*delta_table)(DB_INSTANCE* inst, const DB_REGINFO& reg, char16_t letter);
  int (*create_adds)(DB_INSTANCE* inst, const DB_REGINFO& reg, bool allow_unique);
  int (*create_deletes)(DB_INSTANCE* inst, const DB_REGINFO& reg);
  int (*grant_access)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                      const VYRWCHAR* grantee);
  // The admin's rights on the business table ("owner.table").
  int (*grant_admin)(DB_INSTANCE* inst, const std::u16string& business);
  int (*analyze)(DB_INSTANCE* inst, const DB_REGINFO& reg);
  int (*clear_modified)(DB_INSTANCE* inst, int32_t registration_id);
  // A table with raster columns, where the build versions one: on, after the statistics
  // (`undo_deltas` set where the delta tables must go with the failure); off, after the
  // modified records, its failure the answer where none came before. Null: nothing more.
  int (*raster_on)(DB_INSTANCE* inst, const DB_REGINFO& reg, bool* undo_deltas) = nullptr;
  int (*raster_off)(DB_INSTANCE* inst, const DB_REGINFO& reg) = nullptr;
};

// `options` takes DB_MULTIVERSION_*; the registration is checked by the caller.
int db_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* reg, bool on, int32_t options,
                                     const MultiversionSteps& steps);

}  // namespace vyr::cli
