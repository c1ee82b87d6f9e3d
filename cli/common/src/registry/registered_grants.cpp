// Privileges across the family of a registered table: the business table (through its
// layer or raster column when it has one), the XML document and index tables, the adds
// and deletes tables and the versioned view of a multiversioned table, and the row-id
// generators for those who may insert or update.
#include "vyr/cli/registry/registered_grants.h"

#include <new>
#include <string>

#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

namespace {

constexpr int32_t kGrantSelect = 2, kGrantUpdate = 4, kGrantInsert = 8, kGrantDelete = 16;
constexpr int32_t kGrantWrites = kGrantUpdate | kGrantInsert | kGrantDelete;
constexpr int32_t kDeltaPrivileges = kGrantSelect | kGrantWrites;  // all four on the adds and deletes tables

// The business table and the storage tables beside it; `held` is what the grantee held
// on the table before a revoke.
int change_base_tables(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                       const std::u16string& table, int32_t privileges, int32_t with_grant_option,
                       const VYRWCHAR* grantee, bool grant, int32_t held) {
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &layer)) return rc;
    return grant ? DB_layer_grant_access(inst, layer, privileges, with_grant_option, grantee)
                 : DB_layer_revoke_access(inst, layer, privileges, grantee);
  }
  if (reg->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &raster))
      return rc;
    return grant ? DB_rastercolumn_grant_access(inst, raster.rastercolumn_id, privileges, with_grant_option, grantee)
                 : DB_rastercolumn_revoke_access(inst, raster.rastercolumn_id, privileges, grantee);
  }
  // The document tables take INSERT and DELETE with UPDATE: updating a document
  // replaces its rows.
  if (reg->object_flags & DB_REG_XML)
    return grant ? p.xml_grant(inst, *reg, privileges, with_grant_option != 0, grantee)
                 : p.xml_revoke(inst, *reg, privileges, grantee, held);
  return grant ? DB_table_grant_access(inst, table.c_str(), privileges, with_grant_option, grantee)
               : DB_table_revoke_access(inst, table.c_str(), privileges, grantee);
}

// The registration's versioned view as database.owner.view, "" when it has none.
int versioned_view_name(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                        std::u16string* name) {
  name->clear();
  if (!reg->imv_view_name[0]) return 0;
  if (DB_check_identifier(inst, reg->imv_view_name) != 0) return QO_INVALID_NAME;
  DB_REGINFO view = *reg;
  vyr::core::wcopy(view.table_name, DB_REGINFO_TABLE_LEN, reg->imv_view_name);
  return p.table_name(inst, &view, name);
}

}  // namespace

int db_registered_table_grant_access(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                     int32_t privileges, int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    std::u16string table;
    if (int rc = p.table_name(inst, reg, &table)) return rc;
    if (int rc = change_base_tables(p, inst, reg, table, privileges, with_grant_option, grantee, true, 0)) {
      const bool plain = !(reg->object_flags & (DB_REG_LAYER | DB_REG_RASTER | DB_REG_XML));
      return rc == QO_TABLE_NOEXIST && plain && p.missing_table_ends_grant ? 0 : rc;
    }
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // Editing a version writes adds and deletes rows whatever the edit.
      const int32_t delta = (privileges & kGrantWrites) ? kDeltaPrivileges : privileges;
      for (const std::u16string& t : {p.adds_table(inst, reg), p.deletes_table(inst, reg)})
        if (int rc = p.table_grant(inst, t.c_str(), delta, with_grant_option != 0, grantee)) return rc;
      // The versioned view is edited in the table's place: it takes the table's
      // privileges, SELECT with any edit as on the table.
      std::u16string view;
      if (p.grants_versioned_view)
        if (int rc = versioned_view_name(p, inst, reg, &view)) return rc;
      if (!view.empty())
        if (int rc = p.table_grant(inst, view.c_str(), privileges | ((privileges & kGrantWrites) ? kGrantSelect : 0),
                                   with_grant_option != 0, grantee))
          return rc;
    }
    if (privileges & (kGrantUpdate | kGrantInsert)) return p.id_generators(inst, reg, grantee, true, with_grant_option != 0);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_registered_table_revoke_access(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      int32_t privileges, const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    std::u16string table;
    if (int rc = p.table_name(inst, reg, &table)) return rc;
    int32_t held = 0;
    if (int rc = p.grantee_privileges(inst, grantee, table.c_str(), &held)) return rc;
    if (p.revokes_held_only) {
      // A privilege the grantee does not hold is no part of the revoke.
      privileges &= held & kDeltaPrivileges;
      if (privileges == 0) return QO_GRANT_REFUSED;
    }
    if (int rc = change_base_tables(p, inst, reg, table, privileges, 0, grantee, false, held)) return rc;
    const int32_t kept = held & ~privileges;
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // A grantee who keeps a write privilege keeps all four there.
      const int32_t delta = (kept & kGrantWrites) ? (privileges & ~kDeltaPrivileges) : (privileges | kGrantWrites);
      if (delta != 0)
        for (const std::u16string& t : {p.adds_table(inst, reg), p.deletes_table(inst, reg)})
          if (int rc = p.table_revoke(inst, t.c_str(), delta, grantee)) return rc;
      std::u16string view;
      if (p.grants_versioned_view)
        if (int rc = versioned_view_name(p, inst, reg, &view)) return rc;
      if (!view.empty())
        if (int rc = p.table_revoke(inst, view.c_str(), privileges, grantee)) return rc;
    }
    if (!(kept & (kGrantUpdate | kGrantInsert))) return p.id_generators(inst, reg, grantee, false, false);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
