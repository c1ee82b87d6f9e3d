// A raster column's objects besides its tables: the four views a view's raster column
// reads its base column's tables through, the four tables emptied with the business
// table's raster ids, and privileges granted and revoked on the business table and the
// four tables together. The names, how a statement runs and the grant statements are the
// build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_drop.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RasterObjectsPolicy {
  // The side tables' names and their DDL; the business table as grants and updates name
  // it, and the adds table of a multiversioned registration.
  const RasterSidePolicy* sides;
  std::u16string (*business_table)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_REGINFO& registration);
  // The business table's grants copied onto a new side object.
  int (*copy_privileges)(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& object);
  // One UPDATE inside the caller's unit of work (no row touched is none), and the end of
  // that unit.
  int (*update)(DB_INSTANCE* inst, const std::u16string& sql);
  int (*commit)(DB_INSTANCE* inst);
  // GRANT and REVOKE of a privilege mask on one table to one grantee; a revoke of what the
  // grantee does not hold answers -105 (QO_GRANT_REFUSED).
  int (*grant)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
               const VYRWCHAR* grantee);
  int (*revoke)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
};

// The view column's four side views over its base column's tables (the record's base
// raster column id), each given the business table's grants; -66 for a name that
// cannot be used, else the first failing statement's code.
int db_rastercolumn_create_views(const RasterObjectsPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
// The four tables emptied (one that is not there is empty), then the raster column set to
// NULL on the business table and, for a multiversioned registration, on its adds table,
// committed together.
int db_rastercolumn_truncate_tables(const RasterObjectsPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                                    const DB_REGINFO* registration);
// Raster column `id`'s business table gets the grant's mask (SELECT with any write) and
// its four tables that mask with INSERT and DELETE where it holds UPDATE; a revoke takes
// the mask from all five, what the grantee does not hold left as it is.
int db_rastercolumn_grant_access(const RasterObjectsPolicy& p, DB_INSTANCE* inst, int32_t id, int32_t privileges,
                                 bool with_grant_option, const VYRWCHAR* grantee);
int db_rastercolumn_revoke_access(const RasterObjectsPolicy& p, DB_INSTANCE* inst, int32_t id, int32_t privileges,
                                  const VYRWCHAR* grantee);

}  // namespace vyr::cli
