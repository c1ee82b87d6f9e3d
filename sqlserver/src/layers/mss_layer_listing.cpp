// The layer listing behind DB_layer_first and DB_layer_next on SQL Server (the walk in
// vyr/cli/layers/layer_listing.h): its statement, and the connected user's privileges read
// once per database through fn_my_permissions or HAS_PERMS_BY_NAME.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_errors.h"
#include "layers/mss_layers.h"
#include "catalog/mss_database_visit.h"
#include "schema/mss_privileges.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_listing.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kListBlock = 100;
// The user may not enter a database the statement reaches.
constexpr int32_t kNoDatabaseAccess = 916;

// Used when the connection has no system tables; open_listing then ignores the caller's statement.
// INFORMATION_SCHEMA gives one row per spatial column, so a table with two of them comes twice.
const char16_t kDiscoveryAll[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE      FROM INFORMATION_SCHEMA.COLUMNS      "
    u"WHERE DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry'";

// One row comes back per right, so a table on which the user holds SELECT and UPDATE yields two
// rows, which db_layer_list_read_privileges merges into one mask.
const char16_t kMyPermissions[] =
    u" cross apply fn_my_permissions (name, 'OBJECT')   WHERE permission_name in ('SELECT','INSERT','DELETE','UPDATE')"
    u"   and subentity_name = '' ";

// The table list of the permission query of every spatial table of the current database:
// the engine's geometry columns, or INFORMATION_SCHEMA's; named geocol.
Text all_tables_list(DB_INSTANCE* inst) {
  // Both forms take the same two markers in the same order, database and then the schema to leave
  // out, so one set of values fits either. The select list also fixes where geocol.name stands:
  // column 5 after the four flags, column 2 after permission_name.
  if (inst->system_tables)
    return Text(inst->azure ? u"SELECT sel,isrt,upd,del, " : u"SELECT permission_name, ") +
           u"geocol.name FROM (select f_table_schema + '.' +   f_table_name  name from " +
           db_make_geocol_table_name(inst) + u"   where f_table_catalog = ? and f_table_schema != ? ) geocol ";
  return Text(inst->azure ? u"SELECT perms.sel, perms.isrt, perms.upd, perms.del, " : u"SELECT permission_name, ") +
         u"geocol.name FROM (select table_schema + '.' + table_name name from INFORMATION_SCHEMA.COLUMNS "
         u"where (DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry') and table_catalog = ? and "
         u"table_schema != ?) geocol ";
}

// The list, then what the user holds on each table.
Text all_tables_query(DB_INSTANCE* inst) {
  const Text list = all_tables_list(inst);
  if (!inst->azure) return list + u" " + kMyPermissions;
  if (inst->system_tables)
    return list + u"  cross apply " + db_make_get_permissions_function_name(inst) +
           u" (name)   WHERE sel = 1 or isrt = 1 or upd = 1 or del = 1 ";
  // There is no filter on the flags here, unlike the branch above, so a table on which the user
  // holds nothing still gives a row.
  return list +
         u" cross apply        (select HAS_PERMS_BY_NAME(geocol.name,'OBJECT','SELECT') sel,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','INSERT') isrt,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','UPDATE') upd,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','DELETE') del) perms";
}

}  // namespace

void db_layer_list_set_privileges(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, int32_t mask, LAYER_LISTING* list) {
  vyr::cli::db_layer_listing_set_privileges(inst, database, owner, table, mask, list);
}

// Runs the permission query for one database and folds its rows into one mask per table, handed to
// the listing as each table ends. No rows at all counts as success, and then no record is touched.
int db_layer_list_read_privileges(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const Text& user, const Text& database) {
  LAYER_LISTING* list = inst->common.layer_listing;
  const Text bare_user = db_bare_part(user);
  PermQuery query;
  query.direct = all_tables_query(inst);
  // The second form of the query joins the cache table by object id. It starts from the same list,
  // so it takes the same two values as the direct form.
  query.over_cache = [inst](const Text& cache) {
    return all_tables_list(inst) + u" inner join " + cache + u" p on         object_id(geocol.name) = p.object_id ";
  };
  query.direct_values = query.cache_values = {database, bare_user};
  query.param_size = 32;
  const int16_t name_column = inst->azure ? 5 : 2;
  for (;;) {
    cursor->reset();
    int rc = db_prepexec_perm_query(inst, nullptr, *cursor, database, bare_user, query);
    // 916: a table of the list lies in a database the user may not enter; the rows that
    // did come are still the answer.
    if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kNoDatabaseAccess) {
      vyr_xerr_clear(&inst->common.xerr);
      // A failed fetch is turned into the end of the rows, so a database closed to the user ends
      // in success instead of stopping the whole listing.
      rc = cursor->fetch();
      if (rc != 0) rc = QO_NO_MORE_ROWS;
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    Text previous;
    int32_t bits = 0;
    // Hands over the table whose rows have just ended. An empty previous means that no table has
    // been started; a name that does not parse is passed over and the rest go on.
    auto flush = [&]() {
      if (previous.empty()) return;
      TableNameParts p;
      if (db_parse_table_name(previous, u"", &p) == 0)
        db_layer_list_set_privileges(inst, database.c_str(), p.owner.c_str(), p.table.c_str(), bits, list);
    };
    // The first row is already in place when the query returns 0, so the body runs once before the
    // first fetch.
    for (; rc == 0; rc = cursor->fetch()) {
      VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
      int null = 0;
      if (cursor->getWString(name_column, &null, name, sizeof name / sizeof *name) != 0 || null == vyr::common::kCursorNull) continue;
      const Text current = vyr::core::wstr(name);
      // A change of name closes a table. Rows (SELECT, a.roads), (UPDATE, a.roads), (SELECT,
      // a.lakes) give one call for a.roads with both bits, made when a.lakes appears.
      if (current != previous) {
        flush();
        previous = current;
        bits = 0;
      }
      bits |= db_permission_row_bits(inst, *cursor);
    }
    if (rc == QO_NO_MORE_ROWS) {
      // The last table has no following row to close it, so it is handed over here.
      flush();
      return 0;
    }
    // Timed out while the rows came: from now on the cache table answers.
    if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kTimeoutDbmsCode && inst->permission_threshold >= 1) {
      // The retry needs a threshold of at least 1 and sets it to 0, so a second timeout with it
      // still at 0 is returned instead of looping. Tables already handed over are set again in the
      // new round.
      inst->permission_threshold = 0;
      continue;
    }
    return rc;
  }
}

// Walks the sorted records so that a database is entered and queried once, not per layer. The
// query for a database waits until the next one that needs a query, or the end of the walk; the
// visit may have moved on by then, which is why its name and user are kept in pending_db and
// pending_user.
int db_layer_list_get_privileges(DB_INSTANCE* inst) {
  LAYER_LISTING* list = inst->common.layer_listing;
  vyr::cli::db_layer_listing_sort(inst, list);
  MssDatabaseVisit visit(inst);
  const Text start = vyr::core::wstr(inst->current_database);
  Text here = start, user = vyr::core::wstr(inst->current_user), unreachable, pending_db, pending_user;
  vyr::odbc::CliCursor cursor;
  int first_error = 0;
  for (QO_LAYER& r : list->records) {
    const Text db = vyr::core::wstr(r.database_name);
    if (db_compare_names(inst, db.c_str(), here.c_str()) != 0) {
      // Only the last database that could not be entered is remembered, which is enough while its
      // layers stand together. They are skipped without another attempt and keep the privileges
      // they had.
      if (!unreachable.empty() && db_compare_names(inst, db.c_str(), unreachable.c_str()) == 0) continue;
      visit.leave();
      if (db_compare_names(inst, db.c_str(), start.c_str()) != 0 && visit.enter(db) != 0) {
        vyr_xerr_clear(&inst->common.xerr);
        unreachable = db;
        here = start;
        continue;
      }
      here = db;
      user = vyr::core::wstr(inst->current_user);
    }
    // An owner holds every right, so no query is needed; the permission query leaves out the
    // user's own schema to match. A database in which the user owns all listed layers is never
    // queried.
    if (db_compare_names(inst, r.owner, user.c_str()) == 0) {
      r.privileges = kPrivAll;
      continue;
    }
    if (pending_db.empty() || db_compare_names(inst, db.c_str(), pending_db.c_str()) != 0) {
      if (!pending_db.empty()) {
        int rc = db_layer_list_read_privileges(inst, &cursor, pending_user, pending_db);
        // Missing permission in one database does not end the listing. Any other error stops the
        // walk, yet the cursor is still closed and the visit left below.
        if (rc != 0 && rc != QO_NO_PERMISSIONS) {
          first_error = rc;
          break;
        }
      }
      pending_db = db;
      pending_user = user;
    }
  }
  if (first_error == 0 && !pending_db.empty()) {
    int rc = db_layer_list_read_privileges(inst, &cursor, pending_user, pending_db);
    if (rc != 0 && rc != QO_NO_PERMISSIONS) first_error = rc;
  }
  cursor.close();
  // Leaving must happen after an error too, or the connection would stay in another database. Its
  // own result counts only when nothing failed earlier.
  const int back = visit.leave();
  return first_error != 0 ? first_error : back;
}

void db_layer_list_free(DB_INSTANCE* inst) { vyr::cli::db_layer_listing_free(inst); }

namespace {

// The listing's statement: INFORMATION_SCHEMA's spatial columns without the engine's
// tables, else the caller's text in layer order, the current database bound when the
// connection filters by it (never pasted into the text).
int open_listing(DB_INSTANCE* inst, const VYRWCHAR* sql, vyr::odbc::CliCursor* cursor) {
  Text text;
  if (!inst->system_tables) {
    text = kDiscoveryAll;
  } else if (inst->cross_db_query_filter > 0) {
    // The filter is appended with AND, so the caller's text must already end inside a WHERE clause
    // and name its layer table ly.
    text = vyr::core::wstr(sql) + u" AND ly.database_name = ? ORDER BY layer_id";
  } else {
    text = vyr::core::wstr(sql) + u" ORDER BY layer_id";
  }
  const bool filtered = inst->system_tables && inst->cross_db_query_filter > 0;
  const int32_t pairs[] = {DB_CT_NSTRING, 32};
  int rc = cursor->prepareWithParams(inst, nullptr, text, filtered ? 1 : 0, filtered ? pairs : nullptr);
  if (rc == 0 && filtered) rc = cursor->setWString(1, 0, inst->current_database);
  if (rc == 0) rc = cursor->executeRowset(kListBlock);
  return rc;
}

int fetch_listed(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer) {
  return db_layer_fetch_row(inst, cursor, layer, 1);
}

// Only the mask is wanted; the role names come back through a pointer that is dropped.
int role_privileges(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* mask) {
  const std::vector<Text>* names = nullptr;
  return db_get_user_roles(inst, vyr::core::wstr(layer.database_name), mask, &names);
}

const vyr::cli::LayerListingPolicy kListing{open_listing, fetch_listed, db_layer_list_get_privileges,
                                            role_privileges, kPrivAll};

}  // namespace

int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  return vyr::cli::db_layer_listing_next(kListing, inst, sql, out);
}

}  // namespace vyr::sqlserver
