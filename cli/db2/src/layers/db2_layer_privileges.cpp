// The users' privileges on tables and layers on DB2: SYSCAT.TABAUTH's grants to the user,
// its groups, its roles and PUBLIC, DBADM giving all. The layer listing reads every
// layer at its start and the privileges of those not the user's own in one query.
#include <algorithm>
#include <span>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "layers/db2_layer_read.h"
#include "statement/db2_grantees.h"
#include "tables/db2_table_grants.h"
#include "vyr/cli/layers/layer_listing.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::kPrivAll;

// Rows asked for per block when the listing's grants are read in S_set_all_layer_permissions.
constexpr int32_t kListBlock = 250;

// The grants that reach a user: those of its roles, PUBLIC's, its groups' and its own.
Text grantee_condition(const Text& list) {
  // One marker, the user whose roles are looked up; the list is spliced in as SQL text after
  // 'PUBLIC', so it has to be a comma-separated run of quoted names with at least one entry.
  return u"(GRANTEE IN       (SELECT rl.rolename        FROM SYSCAT.ROLEAUTH rl        WHERE rl.GRANTEE = ?)   OR "
         u"GRANTEE IN ('PUBLIC'," +
         list + u"))";
}

// The four authority columns come in the order S_execute_permission_query maps to bits. The second
// branch adds a row of four 'Y' when a DBADM grant reaches the user, so the table needs no grant
// of its own. Markers in order: schema, table, user, user, since each grantee condition brings
// one.
Text permission_sql(const Text& list) {
  return u" SELECT SELECTAUTH, DELETEAUTH, INSERTAUTH, UPDATEAUTH  FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND "
         u"TABNAME = ?  AND " +
         grantee_condition(list) + u"  UNION SELECT 'Y', 'Y', 'Y', 'Y' FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND " +
         grantee_condition(list);
}

// One privilege's share of the mask: its bit where its authority is held.
Text mask_term(const char16_t* name, const char16_t* column, int32_t bit) {
  // DB2 writes 'Y' for a privilege held and 'G' for one held and grantable; both give the bit. The
  // name goes only into an SQL comment.
  return Text(u"CASE /* ") + name + u" */           WHEN au." + column + u" IN ('Y','G') THEN " +
         vyr::core::widen(std::to_string(bit)) + u"           ELSE 0           END";
}

// The grants of the listed layers not the user's own: by layer id, or without the
// engine's tables by the geometry column's names.
Text listing_sql(const DB_INSTANCE* inst, const Text& list) {
  // The choice fixes the result's shape: layer id and mask (two columns) with the engine's tables,
  // schema, table and mask (three) without. The reader in S_set_all_layer_permissions branches on
  // the same flag, so both have to change together.
  const bool layers = inst->has_system_tables != 0;
  const Text owner = layers ? u"l.owner" : u"g.table_schema";
  const Text table = layers ? u"l.table_name" : u"g.table_name";
  Text sql = layers ? u" SELECT l.layer_id,         ( " : u" SELECT g.table_schema, g.table_name,         ( ";
  // The terms are added, which equals OR-ing them because each privilege appears once with its own
  // bit. A table granted to several grantees gives a row for each, and the reader merges those.
  sql += mask_term(u"QO_SELECT_PRIVILEGE", u"SELECTAUTH", vyr::cli::kPrivSelect) + u"           +           " +
         mask_term(u"QO_UPDATE_PRIVILEGE", u"UPDATEAUTH", vyr::cli::kPrivUpdate) + u"           +           " +
         mask_term(u"QO_INSERT_PRIVILEGE", u"INSERTAUTH", vyr::cli::kPrivInsert) + u"           +           " +
         mask_term(u"QO_DELETE_PRIVILEGE", u"DELETEAUTH", vyr::cli::kPrivDelete) +
         u" ) privilege_mask  FROM SYSCAT.TABAUTH au ,       " +
         (layers ? db_make_system_table_name(inst, SystemTable::kLayers) + u" l"
                 : db_make_system_table_name(inst, SystemTable::kGeometryColumns) + u" g") +
         u"  WHERE " + owner + u" != ?  AND au.TABSCHEMA = REPLACE ( " + owner + u" , '\"', '' )  AND au.TABNAME = " +
         table + u"  AND (au.GRANTEE IN ('PUBLIC', " + list +
         u" ) OR        (au.GRANTEE IN          (SELECT rl.rolename           FROM SYSCAT.ROLEAUTH rl           WHERE "
         u"rl.GRANTEE = ?) ) )  AND ( au.SELECTAUTH IN ('Y','G') OR        au.INSERTAUTH IN ('Y','G') OR        "
         u"au.UPDATEAUTH IN ('Y','G') OR        au.DELETEAUTH IN ('Y','G') ) ";
  if (layers) sql += u" ORDER BY l.layer_id ";
  return sql;
}

// The same test as in mask_term, made on the fetched text's first letter.
bool held(const char* letter) { return letter[0] == 'Y' || letter[0] == 'G'; }

}  // namespace

// The mask is kept on the instance with the user it was read for, so a change of current_user
// causes a new read.
int db_layer_global_privileges(DB_INSTANCE* inst, int32_t* bits) {
  // Read once for each user the connection acts as.
  const Text me = vyr::core::wstr(inst->current_user);
  if (inst->global_privileges_user != me) {
    int32_t mask = 0;
    if (int rc = db_user_get_dba_mask(inst, nullptr, &mask)) return rc;
    inst->common.global_privileges = mask;
    // Set only after a successful read: a failure leaves the old user here and the next call asks
    // again.
    inst->global_privileges_user = me;
  }
  *bits = inst->common.global_privileges;
  return 0;
}

// An empty user means the current one. No grants at all is a success with 0 bits; turning that
// into an error is left to the caller.
int S_execute_permission_query(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view owner,
                               std::u16string_view table, std::u16string_view user, int32_t* bits) {
  *bits = 0;
  // The declared temporary tables of the session are the session's own.
  if (owner == u"SESSION") {
    *bits = kPrivAll;
    return 0;
  }
  const Text me = vyr::core::wstr(inst->current_user);
  // Only a user passed in is compared with the owner; db_get_access_info_tableEx passes none and
  // has tested ownership itself.
  if (!user.empty() && user == owner) {
    *bits = kPrivAll;
    return 0;
  }
  const Text who = user.empty() ? me : Text(user);
  Text list;
  if (int rc = db_user_grantee_list(inst, who.c_str(), &list)) return rc;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 32}};
  // The user is bound twice, once for the role lookup in each half of the UNION.
  const Text values[] = {Text(owner), Text(table), who, who};
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, stream, permission_sql(list), params);
  for (int i = 0; i < 4 && rc == 0; ++i) rc = c.setWString(i + 1, 0, values[i].c_str());
  int32_t found = 0;
  // Must follow the select list of permission_sql: column 1 is SELECTAUTH, column 2 DELETEAUTH,
  // and so on.
  const int32_t order[] = {vyr::cli::kPrivSelect, vyr::cli::kPrivDelete, vyr::cli::kPrivInsert,
                           vyr::cli::kPrivUpdate};
  // A failed prepare or bind skips the loop with its code kept. The rows are OR-ed together, so
  // SELECT from PUBLIC and UPDATE from a role give both bits.
  for (rc = rc == 0 ? c.executeQuery() : rc; rc == 0; rc = c.fetch()) {
    for (int i = 0; i < 4 && rc == 0; ++i) {
      char letter[32] = "N";
      int ind = 0;
      rc = c.getString(i + 1, &ind, letter, sizeof letter);
      if (rc == 0 && ind != vyr::common::kCursorNull && held(letter)) found |= order[i];
    }
    // Leaves before the loop's fetch can overwrite the code of a failed column read.
    if (rc != 0) break;
  }
  if (rc == QO_NO_MORE_ROWS) {
    *bits = found;
    return 0;
  }
  const Text name(table);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Error in S_execute_permission_query (%U)\n", name.c_str());
  db_instance_set_cursor_xerr(inst, c.lastError());
  if (stream) db_stream_copy_instance_xerr(inst, stream);
  return QO_DB_IO_ERROR;
}

int db_get_access_info_tableEx(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) {
  if (!inst || !table || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  const Text me = vyr::core::wstr(inst->current_user);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), me, true, &name)) return rc;
  if (name.owner == me) {
    *bits = kPrivAll;
    return 0;
  }
  // The cheaper answers come first: ownership, then the cached global mask, then an open listing,
  // and the catalog query last.
  int32_t global = 0;
  if (int rc = db_layer_global_privileges(inst, &global)) return rc;
  if ((global & kPrivAll) == kPrivAll) {
    *bits = global;
    return 0;
  }
  // A delimited owner such as "Abc" is looked up as Abc, the form in which the catalog holds
  // names.
  const Text owner = !name.owner.empty() && name.owner.front() == u'"' ? db_unquote_identifier(name.owner) : name.owner;
  int32_t found = 0;
  bool listed = false;
  // An open listing knows its layers' bits; a table it does not list is asked.
  if (const LAYER_LISTING* l = inst->common.layer_listing) {
    for (const QO_LAYER& r : l->records) {
      if (vyr::core::wstr(r.table_name) != name.table || vyr::core::wstr(r.owner) != owner ||
          vyr::core::wstr(r.database_name) != name.database)
        continue;
      found = r.privileges;
      // A listed layer with 0 privileges still counts as answered, so no query follows.
      listed = true;
      break;
    }
  }
  if (!listed)
    if (int rc = S_execute_permission_query(inst, stream, owner, name.table, u"", &found)) return rc;
  *bits = global | found;
  // Success means at least one bit; the caller still has to test for the one it needs.
  return *bits ? 0 : QO_NO_PERMISSIONS;
}

// Runs with a listing already open and its records read: the pointer is used unchecked.
int S_set_all_layer_permissions(DB_INSTANCE* inst) {
  LAYER_LISTING* list = inst->common.layer_listing;
  int32_t global = 0;
  if (int rc = db_layer_global_privileges(inst, &global)) return rc;
  const Text me = vyr::core::wstr(inst->current_user);
  bool all = true;
  for (QO_LAYER& r : list->records) {
    const bool own = (global & kPrivAll) == kPrivAll || vyr::core::wstr(r.owner) == me;
    // Layers of others start from the global bits, and the grants read below are only ever added.
    r.privileges = own ? kPrivAll : global;
    all = all && own;
  }
  // Also taken for an empty listing, where no record clears the flag.
  if (all) return 0;
  Text grantees;
  if (int rc = db_user_grantee_list(inst, me.c_str(), &grantees)) return rc;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr, listing_sql(inst, grantees), params);
  // Marker 1 leaves out the user's own layers, marker 2 is the role lookup.
  if (rc == 0) rc = c.setWString(1, 0, me.c_str());
  if (rc == 0) rc = c.setWString(2, 0, me.c_str());
  auto& records = list->records;
  for (rc = rc == 0 ? c.executeRowset(kListBlock) : rc; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t mask = 0;
    if (inst->has_system_tables) {
      int32_t id = 0;
      if ((rc = c.getInt(1, &ind, &id)) != 0 || (rc = c.getInt(2, &ind, &mask)) != 0) break;
      // The listing is in layer id order, as the query is.
      auto it = std::lower_bound(records.begin(), records.end(), id,
                                 [](const QO_LAYER& r, int32_t v) { return r.layer_id < v; });
      if (it == records.end() || it->layer_id != id) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                         "In S_set_table_permissions: ** Unable to find match for layer %d\n", int(id));
        continue;
      }
      it->privileges |= mask;
    } else {
      // Room for 32 and 160 characters and the terminator.
      VYRWCHAR owner[33] = {}, table[161] = {};
      if ((rc = c.getWString(1, &ind, owner, 33)) != 0 || (rc = c.getWString(2, &ind, table, 161)) != 0 ||
          (rc = c.getInt(3, &ind, &mask)) != 0)
        break;
      // No early exit: a table with two geometry columns has two records, and both take the mask.
      for (QO_LAYER& r : records)
        if (db_compare_names(r.owner, owner) == 0 && db_compare_names(r.table_name, table) == 0) r.privileges |= mask;
    }
  }
  // Running out of rows is the normal end, also when the query finds none.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, c.lastError());
  return rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
}

namespace {

// The caller's statement is used only with the engine's tables; otherwise the geometry columns are
// listed. No rows is passed on as QO_NO_MORE_ROWS without touching the extended error.
int open_listing(DB_INSTANCE* inst, const VYRWCHAR* sql, vyr::odbc::CliCursor* cursor) {
  const Text text = inst->has_system_tables ? vyr::core::wstr(sql)
                                            : u"SELECT TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME FROM " +
                                                  db_make_system_table_name(inst, SystemTable::kGeometryColumns);
  int rc = cursor->prepare(inst, nullptr, text);
  if (rc == 0) rc = cursor->executeRowset(100);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, cursor->lastError());
    return rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
  }
  return rc;
}

int fetch_listed(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer) {
  return db_layer_fetch_row(inst, cursor, layer, 1);
}

// The roles' grants are in the listing's query already.
int role_privileges(DB_INSTANCE*, const QO_LAYER&, int32_t* mask) {
  *mask = 0;
  return 0;
}

// The shared listing code calls back through these: open, fetch each row, then set the privileges.
const vyr::cli::LayerListingPolicy kListing{open_listing, fetch_listed, S_set_all_layer_permissions,
                                            role_privileges, kPrivAll};

}  // namespace

int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  return vyr::cli::db_layer_listing_next(kListing, inst, sql, out);
}

}  // namespace vyr::db2
