// GRANT and REVOKE of table privileges, the permission reads and the grant list. Every
// name a read needs is bound; a grantee reaches GRANT or REVOKE only through the
// grantee rule, and a table name only after the DDL name check.
#include "tables/ora_table_privileges.h"

#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_layer_grants.h"
#include "session/ora_proxy.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Counted on the name as given, before quotes are put round it: a 32-unit name that needs them
// comes out 34 units long.
constexpr size_t kGranteeUnits = 32;

// A user name as the catalogue keeps it: a quoted one without its quotes, another
// upper-cased.
Text catalogue_user(DB_INSTANCE* inst, const Text& user) {
  if (!user.empty() && user.front() == u'"') return db_strip_identifier_quotes(user);
  Text up = user;
  db_wstr_toupper(inst, up.data(), int32_t(up.size()));
  return up;
}

}  // namespace

// A null grantee counts as an empty one. Upper-casing comes before the question of quotes, so
// smith and Smith both give SMITH and a mixed-case user cannot be addressed here. `*out` is
// already written when the last check refuses it, so use it only after a 0.
int db_grantee_identifier(DB_INSTANCE* inst, const VYRWCHAR* grantee, Text* out) {
  const Text g = grantee ? grantee : u"";
  if (g.empty() || g.find(u'"') != Text::npos) return QO_INVALID_NAME;
  if (g.size() > kGranteeUnits) return QO_NAME_TOO_LONG;
  Text up = g;
  db_wstr_toupper(inst, up.data(), int32_t(up.size()));
  *out = db_name_needs_quotes(up) ? u"\"" + up + u"\"" : up;
  return db_ddl_name_check(*out);
}

int db_grant_privileges(DB_INSTANCE* inst, const VYRWCHAR* object, int32_t mask, int32_t grant_option,
                        const VYRWCHAR* grantee) {
  const Text target = object ? object : u"";
  // Both names are checked before the mask is looked at: a bad name is reported even when there is
  // nothing to grant.
  if (int rc = db_ddl_name_check(target)) return rc;
  Text who;
  if (int rc = db_grantee_identifier(inst, grantee, &who)) return rc;
  mask &= kPrivAll;
  if (mask == 0) return 0;
  const int rc = db_execute_grant(inst, db_grant_text(mask, target, who, grant_option != 0), false);
  // ORA-01749, a grant to oneself, arrives as the plain Oracle number and is settled here. It is
  // success only when the grantee is the connected user, compared without quotes or case;
  // otherwise the grant is refused.
  if (rc != 1749) return rc;
  // Granting to oneself changes nothing.
  return vyr::core::wequal_nocase(db_strip_identifier_quotes(who), db_strip_identifier_quotes(db_connected_user(inst)))
             ? 0
             : QO_GRANT_REFUSED;
}

int db_revoke_privileges(DB_INSTANCE* inst, const VYRWCHAR* object, int32_t mask, const VYRWCHAR* grantee) {
  const Text target = object ? object : u"";
  if (int rc = db_ddl_name_check(target)) return rc;
  Text who;
  if (int rc = db_grantee_identifier(inst, grantee, &who)) return rc;
  mask &= kPrivAll;
  if (mask == 0) return 0;
  const int rc = db_execute_grant(inst, db_revoke_text(mask, target, who), false);
  // This test has to stay ahead of the next one. QO_GRANT_REFUSED from db_execute_grant becomes 0
  // below, so a 1749 turned into that code any earlier would be reported as success.
  if (rc == 1749) return QO_GRANT_REFUSED;
  // Privileges this user never granted: nothing to take.
  return rc == QO_GRANT_REFUSED ? 0 : rc;
}

// Quotes are stripped but nothing is upper-cased, so unquoted names must already be in the
// catalogue's case. ALL_CATALOG shows what the connected user can reach: a count of 0 also covers
// a table hidden from that user, and views are counted like tables.
int S_count_catalog_entries(DB_INSTANCE* inst, const Text& owner, const Text& table, int64_t* count) {
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name");
  const Text o = db_strip_identifier_quotes(owner), t = db_strip_identifier_quotes(table);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return QO_DB_IO_ERROR;
  int ind = 0;
  if (c.getInt64(1, &ind, count) != 0) return QO_DB_IO_ERROR;
  return 0;
}

// `grants_view` and `owner_column` become part of the SQL text, since Oracle binds no identifiers:
// pass fixed names only. The user, owner and table are bound.
int db_table_read_user_privileges(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                  const char16_t* grants_view, const char16_t* owner_column, bool with_public,
                                  int32_t* mask) {
  *mask = 0;
  if (!user || !user[0]) return QO_INVALID_NAME;
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  const Text owner = db_strip_identifier_quotes(name.owner), tname = db_strip_identifier_quotes(name.table);
  const Text who = catalogue_user(inst, user);
  // An owner's rights do not come from grants and have no rows to read, so existence of the table
  // decides between the full mask and QO_TABLE_NOEXIST.
  if (who == owner) {
    int64_t n = 0;
    if (int rc = S_count_catalog_entries(inst, owner, tname, &n)) return rc;
    if (n == 0) return QO_TABLE_NOEXIST;
    *mask = kPrivAll;
    return 0;
  }
  OraCursor c;
  const Text sql = Text(u"SELECT DISTINCT PRIVILEGE FROM ") + grants_view +
                   (with_public ? u" WHERE GRANTEE IN (:grantee, 'PUBLIC') AND " : u" WHERE GRANTEE = :grantee AND ") +
                   owner_column + u" = :owner AND TABLE_NAME = :table_name";
  int rc = c.prepare(inst, nullptr, sql);
  // PUBLIC is a literal in the SQL, so the three positions are the same with and without it.
  if (rc == 0) rc = c.setWString(1, 0, who.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(3, 0, tname.c_str());
  if (rc == 0) rc = c.execute();
  int32_t found = 0;
  // execute() already stands on the first row, so the body runs before the first fetch(). Rows
  // SELECT and DELETE give 2 | 16 = 18.
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR privilege[41] = {};
    int ind = 0;
    c.getWString(1, &ind, privilege, 41);
    if (ind != vyr::common::kCursorNull) found |= db_privilege_bit(privilege);
  }
  // Any other ending is a broken read: the bits found so far are dropped and the mask stays 0, not
  // half filled.
  if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  *mask = found;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Unknown bits go before SELECT is added. UPDATE alone, 4, becomes 6; a mask of unknown bits
    // only becomes 0 and grants nothing.
    mask &= kPrivAll;
    // A privilege that changes rows needs them read.
    if (mask & (kPrivUpdate | kPrivInsert | kPrivDelete)) mask |= kPrivSelect;
    return db_grant_privileges(inst, table, mask, with_grant_option, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if ((mask & kPrivAll) == 0) return 0;
    Text who;
    // `who` itself is not used further; the call refuses a bad grantee before the catalogue is
    // read. As quoted names stop here, the permission read and the REVOKE upper-case the same
    // name.
    if (int rc = db_grantee_identifier(inst, grantee, &who)) return rc;
    OraTableName name;
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
    // The owner is fixed once, so that the read of held privileges and the REVOKE address the same
    // table.
    const Text qualified = name.owner + u"." + name.table;
    int32_t held = 0;
    // What the grantee holds now is needed to decide whether SELECT may go along with the
    // privileges asked for.
    if (int rc = DB_table_get_user_permissions(inst, grantee, qualified.c_str(), &held)) return rc;
    LayerGrantMasks m;
    if (int rc = db_layer_revoke_masks(mask, held, &m)) return rc;
    return db_revoke_privileges(inst, qualified.c_str(), m.business, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  try {
    // Only grants naming this very user count; what reaches the user through PUBLIC or a role is
    // not in the mask.
    return db_table_read_user_privileges(inst, user, table, u"ALL_TAB_PRIVS_MADE", u"OWNER", false, mask);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  try {
    const Text me = user && user[0] ? Text(user) : db_connected_user(inst);
    OraTableName name;
    // An unqualified table is looked for under the named user, not under the connected one.
    if (int rc = db_parse_table_name(table, me, &name)) return rc;
    if (catalogue_user(inst, me) == db_strip_identifier_quotes(name.owner)) {
      int64_t n = 0;
      if (int rc = S_count_catalog_entries(inst, name.owner, name.table, &n)) return rc;
      if (n == 0) return QO_TABLE_NOEXIST;
      *mask = kPrivAll;
      return 0;
    }
    const Text qualified = name.owner + u"." + name.table;
    const int rc = db_get_access_info_table(inst, nullptr, qualified.c_str(), mask);
    // No privilege at all is an answer, not a failure.
    return rc == QO_NO_PERMISSIONS ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                                int32_t* count) {
  if (!inst || !owner || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, kGrantListSql);
    if (rc == 0) rc = c.setWString(1, 0, owner);
    if (rc == 0) rc = c.setWString(2, 0, table);
    if (rc == 0) rc = c.execute();
    // `*list` and `*count` stay null and 0 until the whole read has succeeded. The array then
    // belongs to the caller; it comes from realloc, so it must be released with free.
    DB_GRANTINFO* out = nullptr;
    int32_t n = 0;
    auto fail = [&](int code) {
      std::free(out);
      return code;
    };
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR grantee[129] = {}, privilege[43] = {}, grantable[5] = {};
      int ind = 0, gind = 0;
      c.getWString(1, &ind, grantee, 129);
      c.getWString(2, &ind, privilege, 43);
      c.getWString(3, &gind, grantable, 5);
      const Text g(grantee);
      const Text shown = db_name_needs_quotes(g) ? db_quote_identifier(g) : g;
      // The quotes count towards the length, and one unit is kept for the terminator. A longer
      // name is refused because a shortened one would name another grantee.
      if (shown.size() >= DB_GRANTEE_NAME_LEN) return fail(QO_NAME_TOO_LONG);
      // Only the last entry is compared, so the query must deliver a grantee's rows together;
      // scattered rows would give the same grantee several entries.
      if (n == 0 || Text(out[n - 1].grantee) != shown) {
        auto* grown = static_cast<DB_GRANTINFO*>(std::realloc(out, sizeof(DB_GRANTINFO) * size_t(n + 1)));
        if (!grown) return fail(QO_OUT_OF_MEMORY);
        out = grown;
        // realloc leaves the new element unset, and the masks below are only ever or-ed into.
        out[n] = DB_GRANTINFO{};
        vyr::core::wcopy(out[n].grantee, DB_GRANTEE_NAME_LEN, shown);
        ++n;
      }
      const int32_t bit = db_privilege_bit(privilege);
      // SELECT with YES and UPDATE with NO give 2 and 4 in the two masks. A privilege granted both
      // ways sets its bit in both.
      if (gind != vyr::common::kCursorNull && vyr::core::wequal_nocase(grantable, u"YES")) out[n - 1].with_grant_option |= bit;
      else out[n - 1].without_grant_option |= bit;
    }
    if (rc != QO_NO_MORE_ROWS) return fail(QO_DB_IO_ERROR);
    // With no entry made, `out` is still null, so these returns have nothing to free.
    if (n == 0) {
      // No grants: the table must be there for that to be the answer.
      int64_t tables = 0;
      if (int r = S_count_catalog_entries(inst, catalogue_user(inst, owner), catalogue_user(inst, table), &tables))
        return r;
      return tables == 0 ? QO_TABLE_NOEXIST : 0;
    }
    *list = out;
    *count = n;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
