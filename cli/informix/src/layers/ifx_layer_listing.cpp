// The layer listing on Informix: every layer (or, without the engine's tables, every
// geometry-columns row) read at its start, then the user's privileges on each: all for a
// database administrator and on the user's own layers, else the catalogue's table grants
// to the user, PUBLIC and the user's roles, read in one query.
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "layers/ifx_layer_privileges.h"
#include "layers/ifx_layer_read.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_listing.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kListBlock = 250;

// One privilege bit of a grant position (or, for SELECT, a column grant at position 3).
Text grant_case(const char16_t* test, int32_t bit) {
  return Text(u"( CASE WHEN ( ") + test + u" ) THEN " + vyr::core::widen(std::to_string(bit)) + u" ELSE 0 END )";
}

// The grants of the layers not the user's own: by layer id, or without the engine's
// tables by the geometry-columns row's names.
Text grants_sql(const DB_INSTANCE* inst) {
  const bool layers = inst->system_tables != 0;
  const Text owner = layers ? u"l.owner" : u"g.f_table_schema";
  const Text table = layers ? u"l.table_name" : u"g.f_table_name";
  Text sql = layers ? u" SELECT l.layer_id,         " : u" SELECT g.f_table_schema, g.f_table_name,         ";
  sql += u"( CASE /* QO_SELECT_PRIVILEGE */           WHEN ( au.tabauth[1,1] IN ('s','S') OR                  "
         u"au.tabauth[3,3] = '*' ) THEN 2 ELSE 0 END ) + " +
         grant_case(u"au.tabauth[2,2] IN ('u','U')", 4) + u" + " + grant_case(u"au.tabauth[4,4] IN ('i','I')", 8) +
         u" + " + grant_case(u"au.tabauth[5,5] IN ('d','D')", 16) +
         u" AS privilege_mask FROM informix.systabauth au, informix.systables tab, " +
         (layers ? db_make_system_table_name(inst, u"layers") + u" l"
                 : db_make_system_table_name(inst, u"geometry_columns") + u" g") +
         u" WHERE au.tabid = tab.tabid AND tab.owner = REPLACE(" + owner + u", '\"', '') AND tab.tabname = " + table +
         u" AND " + owner + u" <> ? AND ( au.grantee = ? OR au.grantee = 'public' OR au.grantee IN ( SELECT "
         u"sr.rolename FROM informix.sysroleauth sr WHERE sr.grantee = ? ) ) AND au.tabauth[1,5] <> '-----'";
  if (layers) sql += u" ORDER BY l.layer_id";
  return sql;
}

int open_listing(DB_INSTANCE* inst, const VYRWCHAR* sql, vyr::odbc::CliCursor* cursor) {
  const Text text = inst->system_tables
                        ? vyr::core::wstr(sql)
                        : u"SELECT F_TABLE_SCHEMA,F_TABLE_NAME,F_GEOMETRY_COLUMN FROM " +
                              db_make_system_table_name(inst, u"geometry_columns");
  int rc = cursor->prepare(inst, nullptr, text, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor->executeRowset(kListBlock);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_cli_set_instance_xerr(inst, cursor->lastError());
    return QO_DB_IO_ERROR;
  }
  return rc;
}

void lower(VYRWCHAR* text) {
  for (; *text; ++text) *text = vyr::core::ascii_lower(*text);
}

int db_layer_list_fetch(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer) {
  if (int rc = db_layer_fetch_row(inst, cursor, layer, 1)) return rc;
  lower(layer->database_name);
  lower(layer->table_name);
  lower(layer->spatial_column);
  return 0;
}

// Every layer's bits: the administrator's and the user's own first, then the grants.
int db_layer_list_get_privileges(DB_INSTANCE* inst) {
  LAYER_LISTING* list = inst->common.layer_listing;
  const Text user = vyr::core::wstr(inst->current_user);
  const bool dba = DB_check_special_privileges(inst, 1) == 0;
  bool all_own = true;
  for (QO_LAYER& l : list->records) {
    const bool own = vyr::core::wequal_nocase(vyr::core::wstr(l.owner), user);
    l.privileges = dba || own ? kAllPrivileges : 0;
    all_own = all_own && (dba || own);
  }
  if (all_own) return 0;
  std::unordered_map<int32_t, std::vector<size_t>> by_id;
  for (size_t i = 0; i < list->records.size(); ++i) by_id[list->records[i].layer_id].push_back(i);
  const int32_t pairs[] = {DB_CT_NSTRING, 64, DB_CT_NSTRING, 64, DB_CT_NSTRING, 64};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, grants_sql(inst), 3, pairs, true, vyr::odbc::kCursorPrimary);
  for (int i = 1; i <= 3 && rc == 0; ++i) rc = c.setWString(i, 0, user.c_str());
  for (rc = rc == 0 ? c.executeQuery() : rc; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t mask = 0;
    if (inst->system_tables) {
      int32_t id = 0;
      if ((rc = c.getInt(1, &ind, &id)) != 0 || (rc = c.getInt(2, &ind, &mask)) != 0) break;
      const auto found = by_id.find(id);
      if (found == by_id.end()) continue;
      for (size_t i : found->second) list->records[i].privileges |= mask;
    } else {
      VYRWCHAR owner[33] = {}, table[161] = {};
      if ((rc = c.getWString(1, &ind, owner, 33)) != 0 || (rc = c.getWString(2, &ind, table, 161)) != 0 ||
          (rc = c.getInt(3, &ind, &mask)) != 0)
        break;
      for (QO_LAYER& l : list->records)
        if (vyr::core::wequal_nocase(vyr::core::wstr(l.owner), vyr::core::wstr(owner)) &&
            vyr::core::wequal_nocase(vyr::core::wstr(l.table_name), vyr::core::wstr(table)))
          l.privileges |= mask;
    }
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

// The roles' grants are in the listing's query already.
int role_privileges(DB_INSTANCE*, const QO_LAYER&, int32_t* mask) {
  *mask = 0;
  return 0;
}

const vyr::cli::LayerListingPolicy kListing{open_listing, db_layer_list_fetch, db_layer_list_get_privileges,
                                            role_privileges, kAllPrivileges};

}  // namespace

int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  return vyr::cli::db_layer_listing_next(kListing, inst, sql, out);
}

}  // namespace vyr::informix
