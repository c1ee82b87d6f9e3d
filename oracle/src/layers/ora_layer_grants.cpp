/*
 * Turns a request for access to a layer into Oracle GRANT and REVOKE statements on its business
 * table and, where shapes are kept apart from it, on its feature and spatial index tables. The
 * exported calls check the names, split the asked privileges into a business mask and a storage
 * mask, build one statement per table and run the business table's first. Oracle's error numbers
 * become engine codes on the way back, with 1749 passed through raw so that grant and revoke can
 * each judge it. A revoke also reads what the grantee holds before it changes anything.
 */
#include "layers/ora_layer_grants.h"

#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

struct PrivWord {
  int32_t bit;
  const char16_t* word;
};

// The words come out in the caller's order, whatever the bit values: update and select in the
// grant order give "UPDATE, SELECT ". The closing blank lets the caller append "ON " directly. A
// mask with none of the bits gives an empty text, which leaves the statement without a privilege.
Text privilege_list(int32_t mask, std::initializer_list<PrivWord> order) {
  Text out;
  for (const PrivWord& p : order)
    if (mask & p.bit) out += Text(p.word) + u", ";
  // The last comma becomes a blank.
  if (!out.empty()) out.replace(out.size() - 2, 2, u" ");
  return out;
}

// Folds only a to z, so "scott" equals "SCOTT" while any other letter must match exactly. Quotes
// count as characters here, so callers strip them first.
bool same_user(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

int run_grant(DB_INSTANCE* inst, const Text& sql, const Text& grantee) {
  const int rc = db_execute_grant(inst, sql, false);
  // Granting to oneself is no failure; to anyone else it is a refused grant.
  if (rc == 1749) return same_user(db_strip_identifier_quotes(grantee), db_strip_identifier_quotes(inst->current_user))
                              ? 0
                              : QO_GRANT_REFUSED;
  return rc;
}

// A refusal (Oracle 1927, the privilege was not granted by this user) counts as done, because
// there is nothing of this user's to take back. Revoking from oneself (1749) is reported as
// refused, even though a grant to oneself succeeds.
int run_revoke(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_grant(inst, sql, false);
  if (rc == 1749) return QO_GRANT_REFUSED;
  return rc == QO_GRANT_REFUSED ? 0 : rc;
}

// What the grantee holds on the business table, as privilege bits.
int held_privileges(DB_INSTANCE* inst, const QO_LAYER& layer, const Text& grantee, int32_t* held) {
  *held = 0;
  const Text user = grantee.empty() || grantee[0] != u'"' ? grantee : db_strip_identifier_quotes(grantee);
  // The table's owner holds every privilege without a grant, so no row would show it.
  if (user == Text(layer.owner)) {
    *held = kPrivAll;
    return 0;
  }
  // Oracle stores an unquoted name in upper case and a quoted one as written: scott is looked up
  // as SCOTT, "scott" as scott. Binding the wrong case would find no rows, and the grantee would
  // seem to hold nothing.
  Text upper = user;
  if (grantee.empty() || grantee[0] != u'"')
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  OraCursor c;
  // Every name is bound: the grantee comes from the client's request.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner "
                     u"AND TABLE_NAME = :table_name");
  if (rc == 0) rc = c.setWString(1, 0, upper.c_str());
  if (rc == 0) rc = c.setWString(2, 0, db_strip_identifier_quotes(layer.owner).c_str());
  if (rc == 0) rc = c.setWString(3, 0, db_strip_identifier_quotes(layer.table_name).c_str());
  if (rc == 0) rc = c.execute();
  // The first row is read straight after execute, before any fetch. A failed prepare or bind skips
  // the loop and ends as QO_DB_IO_ERROR below; running out of rows is the normal end, with the
  // mask possibly still 0.
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[41] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 41);
    const Text p(name);
    // Other privileges, such as REFERENCES, set no bit.
    if (p == u"SELECT") *held |= kPrivSelect;
    else if (p == u"UPDATE") *held |= kPrivUpdate;
    else if (p == u"INSERT") *held |= kPrivInsert;
    else if (p == u"DELETE") *held |= kPrivDelete;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

bool shapes_in_business_table(const QO_LAYER& layer) {
  const int32_t kind = db_storage_kind_of(layer.eflags);
  return kind == kStorageSdoGeometry || kind == kStorageStGeometry;
}

}  // namespace

LayerGrantMasks db_layer_grant_masks(int32_t asked) { return vyr::common::db_grant_masks(asked & kPrivAll); }

int db_layer_revoke_masks(int32_t asked, int32_t held, LayerGrantMasks* out) {
  return vyr::common::db_revoke_masks(asked & kPrivAll, held, out);
}

Text db_grant_text(int32_t mask, const Text& object, const Text& grantee, bool grant_option) {
  return u"GRANT " +
         privilege_list(mask, {{kPrivUpdate, u"UPDATE"}, {kPrivInsert, u"INSERT"}, {kPrivDelete, u"DELETE"},
                               {kPrivSelect, u"SELECT"}}) +
         u"ON " + object + u" to  " + grantee + (grant_option ? u" WITH GRANT OPTION" : u"");
}

Text db_revoke_text(int32_t mask, const Text& object, const Text& grantee) {
  // With all four bits set, ALL also takes back object privileges outside the mask, such as
  // REFERENCES, which the listed form would leave.
  if ((mask & kPrivAll) == kPrivAll) return u"REVOKE ALL ON " + object + u" from " + grantee;
  return u"REVOKE " +
         privilege_list(mask, {{kPrivSelect, u"SELECT"}, {kPrivUpdate, u"UPDATE"}, {kPrivInsert, u"INSERT"},
                               {kPrivDelete, u"DELETE"}}) +
         u"ON " + object + u" from " + grantee;
}

// Returns 0, an engine code, or the raw number 1749, so a new caller must handle that one itself.
// Only an error without its own case is recorded in the instance's xerr.
int db_execute_grant(DB_INSTANCE* inst, const Text& sql, bool ignore_errors) {
  const int ora = db_execute_immediate(inst, sql.c_str(), 0, kExecDefault);
  if (ora == 0 || ignore_errors) return 0;
  switch (ora) {
    case 942: return QO_TABLE_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    case 1917: return QO_INVALID_USER;
    case 1927: return QO_GRANT_REFUSED;
    case 1749: return 1749;
    default:
      inst->common.xerr.code = QO_DB_IO_ERROR;
      inst->common.xerr.dbms_code = ora;
      return QO_DB_IO_ERROR;
  }
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    const Text who(grantee), business = db_layer_make_table_name(*layer);
    // Both names are pasted into the statement text, since Oracle DDL takes no bind variables, so
    // they are checked before any SQL is built.
    for (const Text& n : {who, business})
      if (int rc = db_ddl_name_check(n)) return rc;
    const LayerGrantMasks m = db_layer_grant_masks(mask);
    if (m.business == 0) return 0;
    if (int rc = run_grant(inst, db_grant_text(m.business, business, who, grant_option != 0), who)) return rc;
    // Shapes kept in the business table have no storage tables of the engine's.
    if (shapes_in_business_table(*layer)) return 0;
    int rc = run_grant(inst, db_grant_text(m.storage, db_layer_feature_table(inst, *layer), who, grant_option != 0), who);
    if (rc == 0)
      rc = run_grant(inst, db_grant_text(m.storage, db_layer_spix_table(inst, *layer), who, grant_option != 0), who);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    const Text who(grantee), business = db_layer_make_table_name(*layer);
    for (const Text& n : {who, business})
      if (int rc = db_ddl_name_check(n)) return rc;
    if ((mask & kPrivAll) == 0) return 0;
    int32_t held = 0;
    // Must run before the business table's revoke: the masks depend on what is held, and
    // afterwards those rows would be gone.
    if (int rc = held_privileges(inst, *layer, who, &held)) return rc;
    LayerGrantMasks m;
    if (int rc = db_layer_revoke_masks(mask, held, &m)) return rc;
    if (int rc = run_revoke(inst, db_revoke_text(m.business, business, who))) return rc;
    if (m.storage == 0 || shapes_in_business_table(*layer)) return 0;
    // Privileges never held on the storage tables are no failure.
    int rc = run_revoke(inst, db_revoke_text(m.storage, db_layer_feature_table(inst, *layer), who));
    // A feature table that is missing or not permitted does not stop the revoke on the index
    // table; any other error does.
    if (rc != 0 && rc != QO_NO_PERMISSIONS && rc != QO_TABLE_NOEXIST) return rc;
    rc = run_revoke(inst, db_revoke_text(m.storage, db_layer_spix_table(inst, *layer), who));
    return rc == QO_NO_PERMISSIONS || rc == QO_TABLE_NOEXIST ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    const Text business = db_layer_make_table_name(*layer);
    for (const Text& n : {business, inst->admin_schema})
      if (int rc = db_ddl_name_check(n)) return rc;
    const Text sql = Text(grant ? u"GRANT SELECT ON " : u"REVOKE SELECT ON ") + business +
                     (grant ? u" TO " : u" FROM ") + inst->admin_schema;
    const int ora = db_execute_immediate(inst, sql.c_str(), 0, kExecCommit);
    if (ora == 0 || ora == 1749) return 0;  // 1749: the admin schema's own table
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_grant_vyr_privileges Execute Immedediate error (%d).\n", ora);
    // Tested before the no-storage flag, so a missing table is reported for every layer, while
    // other errors on a flagged layer are only logged.
    if (ora == 942) return QO_TABLE_NOEXIST;
    if (layer->eflags & kCreateNoStorage) return 0;
    inst->common.xerr.code = QO_DB_IO_ERROR;
    inst->common.xerr.dbms_code = ora;
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
