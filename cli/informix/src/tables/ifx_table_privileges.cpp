// Table privileges on Informix: GRANT and REVOKE of a mask to a grantee that is an
// identifier or PUBLIC, the mask a user holds, a table's grants one entry per grantee
// (decoded from systabauth's letters by one table), and whether a user is a DBA.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/id_lists.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

bool grantee_ok(std::u16string_view grantee) {
  return vyr::core::wequal_nocase(grantee, u"PUBLIC") || db_ddl_identifier_ok(grantee);
}

int grant_or_revoke(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
  return rc == QO_NO_PERMISSIONS ? QO_GRANT_REFUSED : rc;
}

int db_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  return grant_or_revoke(inst, u"REVOKE " + vyr::cli::db_privilege_list(mask, true) + u" ON " +
                                   vyr::core::wstr(table) + u" FROM " + vyr::core::wstr(grantee));
}

// A name with a database part is read in that database's catalogue, unless it is the
// current one (the owner is never the text before the colon).
int grantee_privileges(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  const Text name = vyr::core::wstr(table);
  const size_t colon = name.find(u':');
  Text database = colon == Text::npos ? Text() : name.substr(0, colon);
  if (vyr::core::wequal_nocase(database, vyr::core::wstr(inst->current_database))) database.clear();
  Text owner, bare;
  db_split_table_name(inst, nullptr, colon == Text::npos ? name : name.substr(colon + 1), &owner, &bare);
  return db_table_permissions(inst, vyr::core::wstr(grantee), owner, bare, held, database);
}

// The mask of `user` on a table named as the user means it, in another database's
// catalogue for a name with a database part.
int S_get_permissions_qualified(DB_INSTANCE* inst, const Text& user, const Text& name, int32_t* mask) {
  const size_t colon = name.find(u':');
  const Text database = name.substr(0, colon);
  if (!db_ddl_identifier_ok(database)) return QO_INVALID_NAME;
  Text owner, bare;
  db_split_table_name(inst, user.c_str(), std::u16string_view(name).substr(colon + 1), &owner, &bare);
  return db_table_permissions(inst, user, owner, bare, mask, database);
}

int S_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  *mask = 0;
  const Text name = vyr::core::wstr(table);
  const Text who = user && user[0] ? vyr::core::wstr(user) : vyr::core::wstr(inst->current_user);
  int rc = 0;
  if (name.find(u':') != Text::npos) {
    rc = S_get_permissions_qualified(inst, who, name, mask);
  } else {
    Text owner, bare;
    db_split_table_name(inst, who.c_str(), name, &owner, &bare);
    rc = db_table_permissions(inst, who, owner, bare, mask);
  }
  if (rc == QO_DB_IO_ERROR) {
    const DB_XERR& e = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_get_permissions: %d, %d\nS_get_permissions: %U\n", rc,
                     int(e.dbms_code), e.message);
  }
  return rc;
}

}  // namespace

int db_table_revoke_mask(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!db_ddl_table_name_ok(vyr::core::wstr(table)) || !grantee_ok(vyr::core::wstr(grantee)))
    return QO_INVALID_PARAM_VALUE;
  return db_table_revoke_access(inst, table, mask, grantee);
}

const vyr::cli::TableRevokePolicy& db_table_revoke_policy() {
  static const vyr::cli::TableRevokePolicy policy{grantee_privileges, db_table_revoke_access};
  return policy;
}

int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                          const VYRWCHAR* grantee) {
  const Text name = vyr::core::wstr(table), to = vyr::core::wstr(grantee);
  if (!db_ddl_table_name_ok(name) || !grantee_ok(to)) return QO_INVALID_PARAM_VALUE;
  const Text list = vyr::cli::db_privilege_list(mask, false);
  if (list.empty()) return QO_INVALID_PARAM_VALUE;
  return grant_or_revoke(inst, u"GRANT " + list + u" ON " + name + u" TO " + to +
                                   (with_grant_option ? u" WITH GRANT OPTION" : u""));
}

int db_tabauth_to_privileges(const VYRWCHAR* tabauth, std::u16string (*names)[10], int32_t (*grantable)[10]) {
  if (!names || !grantable) return QO_INVALID_PARAM_VALUE;
  struct Letter {
    char16_t upper;
    const char16_t* name;
  };
  static constexpr Letter kLetters[] = {{u'A', u"ALTER"},      {u'D', u"DELETE"}, {u'I', u"INSERT"},
                                        {u'R', u"REFERENCES"}, {u'S', u"SELECT"}, {u'U', u"UPDATE"},
                                        {u'X', u"INDEX"}};
  const Text text = tabauth ? vyr::core::wstr(tabauth) : u"";
  for (size_t i = 0; i < 10; ++i) {
    (*names)[i].clear();
    (*grantable)[i] = 0;
    if (i >= text.size()) continue;
    const char16_t c = text[i];
    for (const Letter& l : kLetters) {
      if (c != l.upper && c != char16_t(l.upper + 32)) continue;
      (*names)[i] = l.name;
      (*grantable)[i] = c == l.upper ? 1 : 0;
    }
  }
  return 0;
}

int db_user_is_dba(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* mask) {
  *mask = 0;
  const Text who = user && user[0] ? vyr::core::wstr(user) : vyr::core::wstr(inst->current_user);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT COUNT(*) FROM informix.sysusers WHERE usertype = 'D' AND ( username = ? OR "
                            u"username = 'public' OR username IN ( SELECT rolename FROM informix.sysroleauth WHERE "
                            u"grantee = ? ) )",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {who, who}); });
  int32_t count = 0;
  if (rc == 0) rc = db_read_int(&cursor, 1, &count);
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  *mask = count > 0 ? vyr::cli::kPrivAll : 0;
  return 0;
}

int db_table_grantinfo(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                       int32_t* count) {
  Text own, bare;
  const Text given = owner && owner[0] ? vyr::core::wstr(owner) + u"." + vyr::core::wstr(table) : vyr::core::wstr(table);
  db_split_table_name(inst, nullptr, given, &own, &bare);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT DISTINCT auth.grantee, auth.tabauth FROM systabauth auth, systables tab WHERE "
                            u"tab.owner = ? AND tab.tabname = ? AND auth.tabid = tab.tabid AND auth.grantee != "
                            u"tab.owner ORDER BY grantee",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {own, bare}); });
  if (rc == QO_NO_MORE_ROWS) {
    // No grant at all: the table must be there.
    int32_t mask = 0;
    return db_table_permissions(inst, own, own, bare, &mask);
  }
  // The rows are read first: the DBA check of a grantee runs a statement of its own.
  std::vector<std::pair<Text, Text>> rows;
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR grantee[DB_GRANTEE_NAME_LEN] = {}, tabauth[11] = {};
    int ind = 0;
    if (cursor.getWString(1, &ind, grantee, DB_GRANTEE_NAME_LEN) != 0 || cursor.getWString(2, &ind, tabauth, 11) != 0)
      return QO_DB_IO_ERROR;
    Text name = vyr::core::wstr(grantee);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    rows.emplace_back(name, vyr::core::wstr(tabauth));
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  cursor.close();
  std::vector<DB_GRANTINFO> grants;
  for (const auto& [name, tabauth] : rows) {
    if (grants.empty() || vyr::core::wstr(grants.back().grantee) != name) {
      DB_GRANTINFO g{};
      vyr::core::wcopy(g.grantee, DB_GRANTEE_NAME_LEN, name);
      grants.push_back(g);
    }
    DB_GRANTINFO& g = grants.back();
    int32_t dba = 0;
    if (int r = db_user_is_dba(inst, g.grantee, &dba)) return r;
    if (dba) {
      g.without_grant_option |= dba;
      continue;
    }
    Text names[10];
    int32_t flags[10];
    db_tabauth_to_privileges(tabauth.c_str(), &names, &flags);
    for (int i = 0; i < 10; ++i) (flags[i] ? g.with_grant_option : g.without_grant_option) |= vyr::cli::db_privilege_bit(names[i]);
  }
  return vyr::common::db_hand_out_list(grants, list, count);
}

}  // namespace vyr::informix

extern "C" {

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    return db_table_grant_access(inst, table, vyr::cli::db_grant_mask(mask), with_grant_option != 0, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    if (!db_ddl_table_name_ok(vyr::core::wstr(table)) || !grantee_ok(vyr::core::wstr(grantee)))
      return QO_INVALID_PARAM_VALUE;
    return vyr::cli::db_table_revoke_access(db_table_revoke_policy(), inst, table, mask, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  try {
    return vyr::informix::S_get_permissions(inst, user, table, mask);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  try {
    return vyr::informix::S_get_permissions(inst, user, table, mask);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                                int32_t* count) {
  if (!inst || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    return vyr::informix::db_table_grantinfo(inst, owner, table, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
