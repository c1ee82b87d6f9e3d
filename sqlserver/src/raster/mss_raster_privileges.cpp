// Privileges of raster columns: grants and revokes on the business table carried to the
// column's own tables (whose rows an UPDATE rewrites, so INSERT and DELETE follow it), and
// the listing of the raster columns the connected user may read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "connection/mss_cursor_values.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/cli/raster_store/raster_column_list.h"
#include "vyr/column_def.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

namespace {

// The column's tables in the order grants and revokes treat them.
int rp_tables(const QO_RASTERCOLUMN& c, RasterTable* out) {
  // `out` must have room for four entries, the most this function writes; the return value is how
  // many were set. ST_Raster storage yields two, aux then block, so callers must loop to the count
  // and not over the whole array.
  if (db_raster_storage_kind(c) == kRasterKindStRaster) {
    out[0] = RasterTable::aux;
    out[1] = RasterTable::block;
    return 2;
  }
  out[0] = RasterTable::raster;
  out[1] = RasterTable::aux;
  out[2] = RasterTable::band;
  out[3] = RasterTable::block;
  return 4;
}

// Joins the parts with dots and adds no quoting: owner `o` and object `t` give `o.t`, or `d.o.t`
// with the database in front.
std::u16string rp_plain(const QO_RASTERCOLUMN& c, std::u16string_view object, bool with_database) {
  std::u16string s = with_database ? vyr::core::wstr(c.database_name) + u"." : std::u16string();
  return s + vyr::core::wstr(c.owner) + u"." + std::u16string(object);
}

// Returns 0 on a match, so callers can pass the result on as an error code. The names go through
// db_compare_names instead of a plain string comparison, as elsewhere here.
int rp_in_current_database(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  const std::u16string current = db_current_database_name(inst);
  return db_compare_names(inst, current.c_str(), c.database_name) == 0 ? 0 : QO_INVALID_DATABASE;
}

// Grants on the business table first, then on the column's own tables one by one. The first
// failing grant ends the run and its code is returned; grants made before it are not taken back
// here.
int rp_grant(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, int32_t privileges, int32_t option, const VYRWCHAR* grantee) {
  if (int rc = rp_in_current_database(inst, c)) return rc;
  const int32_t business = db_raster_grant_mask(privileges);
  // The name can omit the database because the check above has already returned for a column of
  // another one.
  const std::u16string table = rp_plain(c, vyr::core::wstr(c.table_name), false);
  if (int rc = db_table_grant(inst, table.c_str(), business, option != 0, grantee)) return rc;
  // A column that db_raster_taken_over reports gets the business-table grant only; rp_revoke stops
  // at the same point, so the two stay symmetrical.
  if (db_raster_taken_over(c)) return 0;
  RasterTable tables[4];
  const int n = rp_tables(c, tables);
  for (int i = 0; i < n; ++i) {
    const std::u16string t = rp_plain(c, db_raster_table_bare(tables[i], c.rastercolumn_id), false);
    // The mask is derived from the already reduced `business` mask, not from the caller's
    // `privileges`. The grant option is passed on unchanged to each table.
    if (int rc = db_table_grant(inst, t.c_str(), db_raster_tables_grant_mask(business), option != 0, grantee)) return rc;
  }
  return 0;
}

// `held` is the grantee's privilege mask as it stood before the revoke. Both masks below are
// computed from it, so it has to be read before the business table is touched.
int rp_revoke(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, int32_t privileges, const VYRWCHAR* grantee, int32_t held) {
  if (int rc = rp_in_current_database(inst, c)) return rc;
  const int32_t business = db_raster_revoke_mask(privileges, held);
  // Nothing left after the reduction is an error here, unlike a caller's mask of 0, which the
  // exported functions answer with success.
  if (business == 0) return QO_NOTHING_TO_REVOKE;
  const std::u16string table = rp_plain(c, vyr::core::wstr(c.table_name), true);
  if (int rc = db_table_revoke(inst, table.c_str(), business, grantee)) return rc;
  if (db_raster_taken_over(c)) return 0;
  const int32_t tables_mask = db_raster_tables_revoke_mask(business, held);
  // The business-table revoke can succeed while the column's tables need no change; that counts as
  // success.
  if (tables_mask == 0) return 0;
  RasterTable tables[4];
  const int n = rp_tables(c, tables);
  for (int i = 0; i < n; ++i) {
    const std::u16string t = rp_plain(c, db_raster_table_bare(tables[i], c.rastercolumn_id), false);
    if (int rc = db_table_revoke(inst, t.c_str(), tables_mask, grantee)) return rc;
  }
  return 0;
}

}  // namespace

// For callers that already have the column record and the held mask; it skips the two lookups that
// DB_rastercolumn_revoke_access makes and shares rp_revoke with it.
int db_rastercolumn_revoke_access(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t privileges,
                                  const VYRWCHAR* grantee, int32_t held) {
  if (!inst || !column || !grantee) return QO_INVALID_POINTER;
  if (privileges == 0) return 0;
  return db_raster_export(inst, "DB_rastercolumn_revoke_access error %d\n",
                          rp_revoke(inst, *column, privileges, grantee, held));
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                 int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN c{};
  int rc = DB_rastercolumn_get_info_by_id(inst, nullptr, rastercolumn_id, &c);
  // The grant runs only if the record was found; a lookup error falls through to the export call,
  // so both kinds of failure are reported the same way.
  if (rc == 0) rc = rp_grant(inst, c, privileges, with_grant_option, grantee);
  return db_raster_export(inst, "DB_rastercolumn_grant_access error %d\n", rc);
}

int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                  const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  // This comes before the lookup, so a mask of 0 returns 0 even for an id that does not exist.
  if (privileges == 0) return 0;
  QO_RASTERCOLUMN c{};
  int rc = DB_rastercolumn_get_info_by_id(inst, nullptr, rastercolumn_id, &c);
  int32_t held = 0;
  if (rc == 0) {
    const std::u16string table = rp_plain(c, vyr::core::wstr(c.table_name), true);
    // Fills `held` before rp_revoke changes anything. If this fails, no revoke is attempted.
    rc = db_table_get_grantee_privileges(inst, grantee, table.c_str(), &held, true);
  }
  if (rc == 0) rc = rp_revoke(inst, c, privileges, grantee, held);
  return db_raster_export(inst, "DB_rastercolumn_revoke_access error %d\n", rc);
}

}  // extern "C"

namespace {

constexpr int32_t rp_kCrossDbQueryFilter = 146;

using rp_Entry = vyr::cli::RasterColumnEntry;

// The connected user's privileges on each entry's business table: 30 for its own tables
// of the current database, else the table privilege lookup (a database that cannot be
// entered, or nothing held, gives none).
int db_rastercolumn_fill_privileges(DB_INSTANCE* inst, std::vector<rp_Entry>& entries) {
  const std::u16string user = db_current_user_name(inst);
  const std::u16string current = db_current_database_name(inst);
  // Orders by database, then owner, then table, and reorders the caller's vector itself. The sort
  // is stable, so several raster columns of one table keep the order they arrived in.
  std::stable_sort(entries.begin(), entries.end(), [inst](const rp_Entry& a, const rp_Entry& b) {
    int c = db_compare_names(inst, a.record.database_name, b.record.database_name);
    if (c == 0) c = db_compare_names(inst, a.record.owner, b.record.owner);
    if (c == 0) c = db_compare_names(inst, a.record.table_name, b.record.table_name);
    return c < 0;
  });
  for (rp_Entry& e : entries) {
    QO_RASTERCOLUMN& r = e.record;
    // Both tests are needed: the same owner name in another database does not prove ownership by
    // this user, so such an entry takes the lookup below.
    if (db_compare_names(inst, r.owner, user.c_str()) == 0 && db_compare_names(inst, r.database_name, current.c_str()) == 0) {
      r.permissions = kPrivAll;
      continue;
    }
    // The database is part of the name because entries may lie outside the current one.
    const std::u16string table = rp_plain(r, vyr::core::wstr(r.table_name), true);
    int32_t mask = 0;
    const int rc = db_table_get_privilege_mask(inst, nullptr, table.c_str(), &mask);
    // These two codes mean no access to this one table, so the entry stays in the list with
    // permissions 0 and the loop goes on. Another error ends the fill, leaving later entries
    // without their permissions set.
    if (rc && rc != QO_NO_PERMISSIONS && rc != QO_INVALID_DATABASE) return rc;
    r.permissions = rc ? 0 : mask;
  }
  return 0;
}

// The current database is bound, never pasted into the text.
std::u16string list_select(DB_INSTANCE* inst, bool by_database) {
  // With `by_database` the text has one parameter marker, which must be bound before execution;
  // without it there is none. Both forms order by rastercolumn_id.
  return db_raster_select_text(inst) + (by_database ? u"   WHERE a.database_name = ? ORDER BY rastercolumn_id"
                                                    : u"  ORDER BY rastercolumn_id");
}

std::u16string current_database(DB_INSTANCE* inst) { return db_current_database_name(inst); }

// The initialisers are positional, so their order must follow the fields of
// RasterColumnListPolicy. The shared list code gets its SQL Server behaviour through these
// functions.
const vyr::cli::RasterColumnListPolicy kListPolicy{rp_kCrossDbQueryFilter, list_select, current_database,
                                                   db_rastercolumn_fill_privileges};

}  // namespace

extern "C" {

int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  // With a valid instance a null output pointer is reported through db_raster_export; a null
  // instance has nothing to report on and returns directly.
  if (!list || !count) return db_raster_export(inst, "DB_rastercolumn_get_info_list error %d\n", QO_INVALID_POINTER);
  return db_raster_export(inst, "DB_rastercolumn_get_info_list error %d\n",
                          vyr::cli::rastercolumn_list(inst, db_primary_calls(), kListPolicy, list, count));
}

}  // extern "C"
