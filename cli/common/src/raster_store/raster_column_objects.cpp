/*
 * Works on a raster column's side tables, mostly together with its business table: creates the
 * side objects as views over a base column, empties them, and grants or revokes access. The policy
 * supplies the table names, and an empty side name ends the call with QO_INVALID_PARAM_VALUE.
 * Tables handled before an error are not restored here.
 */
#include "vyr/cli/raster_store/raster_column_objects.h"

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/raster_store/raster_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Side = RasterSideTable;
using Text = std::u16string;

int read_column(DB_INSTANCE* inst, int32_t id, QO_RASTERCOLUMN* c) {
  // Without a reference of its own: none is read into it.
  return DB_rastercolumn_get_info_by_id(inst, nullptr, id, c);
}

}  // namespace

int db_rastercolumn_create_views(const RasterObjectsPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  // Only the id differs in this copy, so the same naming call yields the base column's tables.
  // With id 9 and base 4, each view of 9 selects from the matching table of 4.
  QO_RASTERCOLUMN base = c;
  base.rastercolumn_id = c.base_rastercolumn_id;
  const Text business = p.business_table(inst, c);
  for (Side s : {Side::raster, Side::band, Side::aux, Side::block}) {
    const Text name = p.sides->side(inst, c, s), from = p.sides->side(inst, base, s);
    if (name.empty() || from.empty() || c.base_rastercolumn_id <= 0) return QO_INVALID_PARAM_VALUE;
    if (int rc = p.sides->ddl(inst, u"CREATE VIEW " + name + u" AS SELECT * FROM " + from)) return rc;
    if (int rc = p.copy_privileges(inst, business, name)) return rc;
  }
  return 0;
}

int db_rastercolumn_truncate_tables(const RasterObjectsPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& c,
                                    const DB_REGINFO* g) {
  for (Side s : {Side::raster, Side::band, Side::aux, Side::block}) {
    const Text name = p.sides->side(inst, c, s);
    if (name.empty()) return QO_INVALID_PARAM_VALUE;
    const int rc = DB_table_truncate(inst, name.c_str());
    // A side table that does not exist has nothing to empty, so the loop goes on.
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  // Once the rasters are gone, the ids left in the rows would point at nothing. The same clause
  // serves the business table and, when it is versioned, the adds table.
  const Text set = u" SET " + vyr::core::wstr(c.column_name) + u" = NULL";
  int rc = p.update(inst, u"UPDATE " + p.business_table(inst, c) + set);
  if (rc == 0 && g && (g->object_flags & DB_REG_MULTIVERSION))
    rc = p.update(inst, u"UPDATE " + p.adds_table(inst, c, *g) + set);
  // The commit happens only if the updates worked. On an error the transaction is left as it is
  // for the caller.
  return rc ? rc : p.commit(inst);
}

int db_rastercolumn_grant_access(const RasterObjectsPolicy& p, DB_INSTANCE* inst, int32_t id, int32_t privileges,
                                 bool option, const VYRWCHAR* grantee) {
  // Zeroed so that its coordref is null when read_column passes it on.
  QO_RASTERCOLUMN c{};
  if (int rc = read_column(inst, id, &c)) return rc;
  const int32_t mask = db_raster_grant_mask(privileges);
  if (int rc = p.grant(inst, p.business_table(inst, c).c_str(), mask, option, grantee)) return rc;
  // Derived from the mask already adjusted for the business table, not from the caller's raw
  // privileges.
  const int32_t sides = db_raster_tables_grant_mask(mask);
  for (Side s : {Side::raster, Side::aux, Side::band, Side::block}) {
    const Text name = p.sides->side(inst, c, s);
    if (name.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = p.grant(inst, name.c_str(), sides, option, grantee)) return rc;
  }
  return 0;
}

int db_rastercolumn_revoke_access(const RasterObjectsPolicy& p, DB_INSTANCE* inst, int32_t id, int32_t privileges,
                                  const VYRWCHAR* grantee) {
  // Success is returned before the column is read, so an unknown id is not noticed in this case.
  if (privileges == 0) return 0;
  QO_RASTERCOLUMN c{};
  if (int rc = read_column(inst, id, &c)) return rc;
  auto revoke = [&](const Text& table) {
    const int rc = p.revoke(inst, table.c_str(), privileges, grantee);
    // A refused revoke counts as done, so that one table does not keep the remaining ones from
    // being handled.
    return rc == QO_GRANT_REFUSED ? 0 : rc;
  };
  if (int rc = revoke(p.business_table(inst, c))) return rc;
  for (Side s : {Side::raster, Side::aux, Side::band, Side::block}) {
    const Text name = p.sides->side(inst, c, s);
    if (name.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = revoke(name)) return rc;
  }
  return 0;
}

}  // namespace vyr::cli
