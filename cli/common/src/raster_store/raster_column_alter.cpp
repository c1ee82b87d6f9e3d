/*
 * Adds a raster column to a user table in a fixed order: check, count of held ids, column, index,
 * triggers, and for a multiversion table the same column and index on the adds table. The policy
 * supplies the names and runs the statements. The first nonzero code is returned at once, with no
 * undo here.
 */
#include "vyr/cli/raster_store/raster_column_alter.h"

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_rastercolumn_alter_user_table(const RasterAlterPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& c,
                                     const DB_REGINFO& g) {
  using Text = std::u16string;
  const bool versioned = (g.object_flags & DB_REG_MULTIVERSION) != 0;
  if (int rc = p.check(inst, c, g)) return rc;
  const Text adds = versioned ? p.adds(inst, c, g) : Text();
  // For rastercolumn_id 7 the index is VYR_RIX_7 here and VYR_RIX_7_a on the adds table, so the
  // two names differ.
  const Text index = u"VYR_RIX_" + vyr::core::widen(std::to_string(c.rastercolumn_id)), t = p.business(inst, c),
             col = vyr::core::wstr(c.column_name);
  // Rows holding raster ids already would point at rasters the new tables lack.
  const Text count = versioned ? u"SELECT COUNT(*) FROM (SELECT a." + col + u" FROM " + adds + u" a WHERE a." + col +
                                     u" IS NOT NULL UNION SELECT b." + col + u" FROM " + t + u" b WHERE b." + col +
                                     u" IS NOT NULL)"
                               : u"SELECT COUNT(*) FROM " + t + u" t WHERE t." + col + u" IS NOT NULL";
  int32_t held = 0;
  if (int rc = p.count(inst, count, &held)) return rc;
  // The refusal comes before the first ALTER TABLE below.
  if (held != 0) return QO_ROWID_IS_RASTER_COLUMN;
  if (int rc = p.ddl(inst, u"ALTER TABLE " + t + u" ADD " + col + u" INTEGER DEFAULT NULL", true)) return rc;
  // This hook is optional and runs before the index and triggers exist.
  if (p.column_added) p.column_added(inst, c);
  if (int rc = p.ddl(inst, u"CREATE INDEX " + index + u" ON " + t + u" (" + col + u")", false)) return rc;
  if (int rc = p.create_triggers(inst, c)) return rc;
  if (!versioned) return 0;
  if (int rc = p.ddl(inst, u"ALTER TABLE " + adds + u" ADD " + col + u" INTEGER DEFAULT NULL", true)) return rc;
  return p.ddl(inst, u"CREATE INDEX " + index + u"_a ON " + adds + u" (" + col + u")", false);
}

}  // namespace vyr::cli
