// A raster column's catalogue row on Informix: written through the admin schema's
// procedures inside the update transaction (nothing of a failed write stays), read by id,
// by table and as the listing through the shared bodies, the connected user's privileges
// deciding what is seen.
#include "raster_store/ifx_raster_columns.h"

#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_list.h"
#include "vyr/cli/raster_store/raster_column_row.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Informix's unique-constraint violation: the column is registered already.
constexpr int32_t kDuplicateKey = -268;
// The direction as the plain int32_t that each parameter triple in call_two takes as its third
// number.
constexpr int32_t kIn = int32_t(vyr::common::ParamDirection::kInput);
// The widths of the catalogue's name columns.
constexpr size_t kDatabaseWidth = 32, kOwnerWidth = 32, kTableWidth = 160, kColumnWidth = 32;
// Counted in char16_t units. It is both the width call_two declares for its text marker and the
// longest text update_spatial_reference lets through, so the two must change together.
constexpr size_t kSrtextWidth = 2048;

// The caller's markers bring the closing brace of the escape opened here: a procedure p with
// "(?,?)}" gives "{CALL p(?,?)}". Markers without the brace would leave the escape open.
Text raster_call_text(const DB_INSTANCE* inst, const char16_t* procedure, const char16_t* markers) {
  return u"{CALL " + db_make_vyr_object_name(inst, procedure, false) + markers;
}

Text raster_columns(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"raster_columns"); }

// The primary's statements, the unit of work the update brackets': inside a user
// transaction the user ends it.
const vyr::cli::PrimaryCalls& catalogue_calls() {
  // A copy of the primary's table with two entries replaced, so readers that use
  // ifx_primary_calls() directly keep its own commit and rollback. It is static because the column
  // policy keeps its address.
  static const vyr::cli::PrimaryCalls calls = [] {
    vyr::cli::PrimaryCalls c = ifx_primary_calls();
    c.commit = DB_trans_updt_commit;
    c.rollback = DB_trans_updt_rollback;
    return c;
  }();
  return calls;
}

// On success the id also goes into the reference itself, so the caller's record agrees with the
// SRID handed back; on failure this function leaves ref->srid alone.
int raster_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  const int rc = db_srid_find_or_create(inst, ref, srid);
  if (rc == 0) ref->srid = *srid;
  return rc;
}

// A procedure of two inputs: the column's id and an integer or a text.
int call_two(DB_INSTANCE* inst, const char16_t* procedure, int32_t id, const int32_t* value, const Text* text) {
  // One triple of type, width and direction for each marker. The second follows `text`: a text
  // gives NSTRING of 2048, a null text gives INTEGER of 4.
  const int32_t spec[] = {DB_CT_INTEGER, 4, kIn, text ? DB_CT_NSTRING : DB_CT_INTEGER,
                          text ? int32_t(kSrtextWidth) : 4, kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, raster_call_text(inst, procedure, u"(?,?)}"), 2, spec,
                                            vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, id);
  // `value` is read only when `text` is null, so a caller passes exactly one of the two.
  if (rc == 0) rc = text ? cursor.setWString(2, 0, text->c_str()) : cursor.setInt(2, 0, *value);
  if (rc == 0) rc = cursor.execute();
  // The driver's error has to be copied out while the cursor still exists. A failure that left no
  // code in the cursor does not overwrite what the instance holds.
  if (rc != 0 && cursor.lastError().code != 0) db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

// A new reference of a column: the column moved to an SRID equal to it while its own is
// shared, else its own SRID's text rewritten.
int update_spatial_reference(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  bool shared = false;
  if (int rc = db_raster_spatial_ref_shared(inst, column->rastercolumn_id, &shared)) return rc;
  // Rewriting a shared reference would change the coordinates' meaning for every other user of
  // that SRID, so this column alone is moved.
  if (shared) {
    int32_t srid = 0;
    if (int rc = raster_find_srid(inst, column->coordref, &srid)) return rc;
    return call_two(inst, u"update_rastercolumn_srid", column->rastercolumn_id, &srid, nullptr);
  }
  const Text srtext = db_srtext_of(column->coordref);
  // Checked before the call because the parameter is declared with this width: 2048 units pass,
  // 2049 are refused and nothing is sent.
  if (srtext.size() > kSrtextWidth) return QO_INVALID_PARAM_VALUE;
  return call_two(inst, u"update_rastercolumn_spatial_ref", column->rastercolumn_id, nullptr, &srtext);
}

// A column the user holds nothing on is no error here: its mask becomes 0 and the loop goes on.
// Any other failure ends the whole pass at that entry.
int list_privileges(DB_INSTANCE* inst, std::vector<vyr::cli::RasterColumnEntry>& entries) {
  for (vyr::cli::RasterColumnEntry& e : entries)
    if (int rc = db_raster_column_privileges(inst, &e.record)) return rc;
  return 0;
}

const vyr::cli::RasterColumnListPolicy kListPolicy{
    -1,  // every database's columns are listed
    [](DB_INSTANCE* inst, bool) { return db_raster_column_select(inst) + u" ORDER BY rastercolumn_id"; },
    [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); },
    list_privileges,
};

// Folds only A to Z and leaves digits, underscores and accented letters as they are; the parameter
// is a copy, so the caller's text keeps its case.
Text raster_lower(Text s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// A null `column` asks by table alone, while an empty one is refused. An empty `owner` is treated
// like a null one.
int read_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* owner,
                 QO_RASTERCOLUMN* out) {
  vyr::common::ObjectName name;
  if (int rc = db_parse_table_name(inst, table, owner && owner[0] ? owner : nullptr, &name)) return rc;
  // Only the column name is folded here; database, owner and table are compared as
  // db_parse_table_name returns them.
  const Text wanted = column ? raster_lower(vyr::core::wstr(column)) : Text();
  // A part wider than its column names no row the catalogue can hold.
  if (name.database.size() > kDatabaseWidth || name.owner.size() > kOwnerWidth || name.table.size() > kTableWidth ||
      wanted.size() > kColumnWidth || name.table.empty() || (column && wanted.empty()))
    return QO_INVALID_PARAM_VALUE;
  Text sql = db_raster_column_select(inst) + u"WHERE database_name = ? AND owner = ? AND table_name = ?";
  if (column) sql += u" AND raster_column = ?";
  // All four are declared, but the span passed to prepare is cut to n. Its length must match the
  // markers in the text: 3 without a column, 4 with one.
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, int32_t(kDatabaseWidth)},
                                             {DB_CT_NSTRING, int32_t(kOwnerWidth)},
                                             {DB_CT_NSTRING, int32_t(kTableWidth)},
                                             {DB_CT_NSTRING, int32_t(kColumnWidth)}};
  const Text values[] = {name.database, name.owner, name.table, wanted};
  const size_t n = column ? 4 : 3;
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, std::span(params, n), false);
  // Markers count from 1 and the array from 0, hence i + 1. The first failed bind ends the loop.
  for (size_t i = 0; rc == 0 && i < n; ++i) rc = calls.set_text(st, int(i + 1), values[i]);
  if (rc != 0) return rc;
  rc = vyr::cli::rastercolumn_read_one(inst, calls, st, db_raster_column_privileges, out);
  // A missing row is an ordinary answer, so it does not put a driver error into the instance.
  if (rc != 0 && rc != QO_NO_RASTER_COLUMN && st.lastError().code != 0)
    db_cli_set_instance_xerr(inst, st.lastError());
  return rc;
}

}  // namespace

// The outer join keeps a raster column whose SRID has no spatial reference row; its srtext and
// other reference fields then come back NULL. The trailing blank matters, since callers append
// "WHERE ..." directly.
Text db_raster_column_select(const DB_INSTANCE* inst) {
  return u"SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, "
         u"config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, "
         u"zunits, falsem, munits, TRIM(srtext), a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM " +
         raster_columns(inst) + u" a LEFT OUTER JOIN " + db_make_system_table_name(inst, u"spatial_references") +
         u" b  ON a.srid = b.srid ";
}

int db_raster_column_privileges(DB_INSTANCE* inst, QO_RASTERCOLUMN* out) {
  // Both names must match, without regard to case. The user's own table in another database
  // therefore takes the permission query below.
  if (MUB_wstrcasecmp(out->database_name, inst->current_database) == 0 &&
      MUB_wstrcasecmp(out->owner, inst->current_user) == 0) {
    out->permissions = vyr::cli::kPrivAll;
    return 0;
  }
  // Fully qualified, so the lookup does not depend on the current database: gis, ann and roads
  // give "gis:ann.roads".
  const Text table = vyr::core::wstr(out->database_name) + u":" + vyr::core::wstr(out->owner) + u"." +
                     vyr::core::wstr(out->table_name);
  int32_t mask = 0;
  const int rc = DB_table_get_permissions(inst, nullptr, table.c_str(), &mask);
  // Holding no permission is turned into mask 0 with success; any other failure returns with
  // out->permissions untouched.
  if (rc != 0 && rc != QO_NO_PERMISSIONS) return rc;
  out->permissions = rc == 0 ? mask : 0;
  return 0;
}

int db_raster_spatial_ref_shared(DB_INSTANCE* inst, int32_t rastercolumn_id, bool* shared) {
  *shared = false;
  const Text rc_table = raster_columns(inst);
  // Used in both halves of the union, so its one marker appears twice and the id is bound twice.
  // OUTER keeps the raster columns when no layer uses the SRID; a plain join would then count none
  // of them.
  const Text from = u" FROM " + rc_table + u" a, OUTER " + db_make_system_table_name(inst, u"layers") +
                    u" b WHERE (a.srid = b.srid OR a.srid = b.secondary_srid) AND  a.srid = (SELECT srid FROM " +
                    rc_table + u" WHERE rastercolumn_id = ?)";
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  vyr::odbc::CliCursor st;
  // UNION ALL is essential: one raster column and one layer give two rows of 1, which a plain
  // UNION would merge into one, making a shared SRID look unshared.
  int rc = calls.prepare(st, inst,
                         u"SELECT COUNT (DISTINCT a.rastercolumn_id)" + from +
                             u" UNION ALL SELECT COUNT (DISTINCT b.layer_id)" + from,
                         params, false);
  if (rc == 0) rc = st.setInt(1, 0, rastercolumn_id);
  if (rc == 0) rc = st.setInt(2, 0, rastercolumn_id);
  // The NULLs the counts leave out ("01003") are a warning, no failure.
  if (rc == 0) rc = st.execute();
  // The column counts itself, so sharing starts at 2: alone it gives 1 + 0 = 1, with one layer 1 +
  // 1 = 2. An id without a row gives 0.
  int64_t users = 0;
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    int64_t n = 0;
    if ((rc = calls.int64(st, 1, &null, &n)) != 0) break;
    if (!null) users += n;
  }
  // Only the end of the rows counts as a complete answer. Any other code is returned with *shared
  // still false, so callers must test the code first.
  if (rc != QO_NO_MORE_ROWS) {
    if (st.lastError().code != 0) db_cli_set_instance_xerr(inst, st.lastError());
    return rc;
  }
  *shared = users > 1;
  return 0;
}

// Built once on first use and then shared by all the exports below; it must stay unchanged after
// that.
const vyr::cli::RasterColumnDefPolicy& db_raster_column_policy() {
  static const vyr::cli::RasterColumnDefPolicy policy = [] {
    vyr::cli::RasterColumnDefPolicy p{};
    p.calls = &catalogue_calls();
    // Belongs with the DB_trans_updt_commit and DB_trans_updt_rollback of catalogue_calls(); the
    // three must come from the same bracket.
    p.trans_start = DB_trans_updt_start;
    p.call = [](const DB_INSTANCE* inst, vyr::cli::RasterColumnCall which) -> Text {
      using vyr::cli::RasterColumnCall;
      // The number of markers in each text is the number of parameters the shared body has to
      // bind. update_migrate has no procedure here and yields an empty text.
      switch (which) {
        case RasterColumnCall::insert: return raster_call_text(inst, u"insert_rastercolumn", u"(?,?,?,?,?,?,?,?,?,?,?,?)}");
        case RasterColumnCall::remove: return raster_call_text(inst, u"delete_rastercolumn", u"(?)}");
        case RasterColumnCall::rename: return raster_call_text(inst, u"rename_rastercolumn", u"(?,?)}");
        case RasterColumnCall::update: return raster_call_text(inst, u"update_rastercolumn", u"(?,?,?,?,?)}");
        case RasterColumnCall::update_migrate: break;
      }
      return Text();
    };
    p.select = db_raster_column_select;
    p.view_ids_select = [](const DB_INSTANCE* inst) {
      return u"SELECT rastercolumn_id FROM " + raster_columns(inst) + u" WHERE base_rastercolumn_id = ?";
    };
    p.duplicate_key_code = kDuplicateKey;
    p.find_srid = raster_find_srid;
    p.update_spatial_reference = update_spatial_reference;
    p.check_privileges = db_raster_column_privileges;
    p.export_failure = db_raster_export_failure;
    // Follows the select text directly, relying on the blank that text ends with.
    p.by_id_condition = u"WHERE rastercolumn_id = ? ";
    p.rename_id_first = true;
    return p;
  }();
  return policy;
}

// Zero passes through without a log line, and a null instance only skips the logging, so the call
// can stand in a return statement.
int db_raster_export_failure(DB_INSTANCE* inst, const char* message, int rc) {
  if (rc != 0 && inst) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc);
  return rc;
}

namespace {

// Logs only the allocation failure it catches. Codes the body returns pass unlogged, unlike in
// db_raster_guarded: the list export logs inside its body, and logging here too would write the
// line twice.
template <class Body>
int guarded(DB_INSTANCE* inst, const char* message, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return db_raster_export_failure(inst, message, QO_OUT_OF_MEMORY);
  }
}

}  // namespace

}  // namespace vyr::informix

using vyr::informix::db_raster_column_policy;
using vyr::informix::guarded;

extern "C" {

int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_insert error %d\n",
                 [&] { return vyr::cli::db_sp_rastercolumn_def_insert(db_raster_column_policy(), inst, column); });
}

int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_delete error %d\n", [&] {
    return vyr::cli::db_sp_rastercolumn_def_delete(db_raster_column_policy(), inst, rastercolumn_id);
  });
}

int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_update error %d\n", [&] {
    // The code is held rather than returned at once, so that the cache entry is dropped whether
    // the update succeeded or failed.
    const int rc = vyr::cli::db_sp_rastercolumn_def_update(db_raster_column_policy(), inst, column);
    // The cached row is the one before the change.
    db_rastercolumn_cache_remove(inst, nullptr, column->rastercolumn_id);
    return rc;
  });
}

int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  if (!inst || !new_name) return QO_INVALID_POINTER;
  // The catalogue's table column holds 160 characters.
  if (vyr::core::wstr(new_name).size() > 160) return QO_INVALID_PARAM_VALUE;
  return guarded(inst, "DB_sp_rastercolumn_def_rename error %d\n", [&] {
    // The id survives a rename, so it still finds the cached row that carries the old table name.
    const int rc = vyr::cli::db_sp_rastercolumn_def_rename(db_raster_column_policy(), inst, rastercolumn_id, new_name);
    db_rastercolumn_cache_remove(inst, nullptr, rastercolumn_id);
    return rc;
  });
}

int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM*, int32_t rastercolumn_id, QO_RASTERCOLUMN* column) {
  if (!inst) return QO_INVALID_POINTER;
  return guarded(inst, "DB_rastercolumn_get_info_by_id error %d\n", [&] {
    return vyr::cli::db_rastercolumn_get_info_by_id(db_raster_column_policy(), inst, rastercolumn_id, column);
  });
}

// The owner argument stands for a table named without one; without it the connected user.
int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* column,
                                     const VYRWCHAR* owner, QO_RASTERCOLUMN* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!table || !table[0]) return QO_INVALID_POINTER;
  // Failure codes come back from guarded unlogged and are written below at diagnostic level; a row
  // not found is not logged at all.
  const int rc = guarded(inst, "DB_rastercolumn_get_info_by_name error %d\n",
                         [&] { return vyr::informix::read_by_name(inst, table, column, owner, out); });
  if (rc != 0 && rc != QO_NO_RASTER_COLUMN)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_rastercolumn_get_info_by_name error %d\n", rc);
  return rc;
}

int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  // Whichever output pointer was given is still set to empty, so a caller that ignores the code
  // finds no stale list or count.
  if (!inst || !list || !count) {
    if (list) *list = nullptr;
    if (count) *count = 0;
    return QO_INVALID_POINTER;
  }
  return guarded(inst, "DB_rastercolumn_get_info_list error %d\n", [&] {
    // Cleared first, so that an error found in the instance afterwards stems from this listing and
    // not from an earlier call.
    vyr_xerr_clear(&inst->common.xerr);
    const int rc = vyr::cli::rastercolumn_list(inst, vyr::informix::ifx_primary_calls(), vyr::informix::kListPolicy,
                                               list, count);
    return vyr::informix::db_raster_export_failure(inst, "DB_rastercolumn_get_info_list error %d\n", rc);
  });
}

}  // extern "C"
