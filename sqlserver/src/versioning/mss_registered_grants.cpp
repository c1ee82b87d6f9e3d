// Privileges across the family of a registered table: the business table (through its
// layer or raster column when it has one), the XML document and index tables, the adds
// and deletes tables and the versioned view of a multiversioned table, and EXECUTE on
// the row-id procedures for those who may insert or update.
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "schema/mss_privileges.h"
#include "versioning/mss_registry.h"
#include "xml/mss_xml_cleanup.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kWrites = kPrivUpdate | kPrivInsert | kPrivDelete;
constexpr int32_t kDeltaPrivileges = kPrivAll;  // all four on the adds and deletes tables

// The business table and the storage tables beside it; `held` is what the grantee held
// on the table before a revoke.
int change_base_tables(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& table, int32_t privileges,
                       int32_t with_grant_option, const VYRWCHAR* grantee, bool grant, int32_t held) {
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
    return grant ? db_xml_grant_access(inst, *reg, privileges, with_grant_option != 0, grantee)
                 : db_xml_revoke_access(inst, *reg, privileges, grantee, held);
  return grant ? DB_table_grant_access(inst, table.c_str(), privileges, with_grant_option, grantee)
               : DB_table_revoke_access(inst, table.c_str(), privileges, grantee);
}

// The registration's versioned view as database.owner.view, "" when it has none.
int versioned_view_name(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name) {
  name->clear();
  if (!reg->imv_view_name[0]) return 0;
  if (DB_check_identifier(inst, reg->imv_view_name) != 0) return QO_INVALID_NAME;
  DB_REGINFO view = *reg;
  vyr::core::wcopy(view.table_name, DB_REGINFO_TABLE_LEN, reg->imv_view_name);
  return db_registered_table_name(inst, &view, name);
}

// EXECUTE on i<n>_get_ids, then i<n>_return_ids; a missing first procedure (-37) ends the
// work with 0, and for a revoke a failure of the second is passed over.
int change_id_procedures(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* grantee, bool grant,
                         bool with_grant_option) {
  const std::u16string get = db_make_get_ids_procedure_name(reg->database_name, reg->owner, reg->registration_id);
  const std::u16string give = db_make_return_ids_procedure_name(reg->database_name, reg->owner, reg->registration_id);
  const std::u16string who = vyr::core::wstr(grantee);
  int rc = db_grant_revoke(inst, u"EXECUTE", get, who, grant, with_grant_option);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  rc = db_grant_revoke(inst, u"EXECUTE", give, who, grant, with_grant_option);
  return grant ? rc : 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    std::u16string table;
    if (int rc = db_registered_table_name(inst, reg, &table)) return rc;
    if (int rc = change_base_tables(inst, reg, table, privileges, with_grant_option, grantee, true, 0)) return rc;
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // Editing a version writes adds and deletes rows whatever the edit.
      const int32_t delta = (privileges & kWrites) ? kDeltaPrivileges : privileges;
      for (const std::u16string& t : {db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner),
                                      db_make_deletes_table_name(inst, reg->registration_id, reg->database_name,
                                                                 reg->owner)})
        if (int rc = db_table_grant(inst, t.c_str(), delta, with_grant_option != 0, grantee)) return rc;
      // The versioned view is edited in the table's place: it takes the table's
      // privileges, SELECT with any edit as on the table.
      std::u16string view;
      if (int rc = versioned_view_name(inst, reg, &view)) return rc;
      if (!view.empty())
        if (int rc = db_table_grant(inst, view.c_str(), privileges | ((privileges & kWrites) ? kPrivSelect : 0),
                                    with_grant_option != 0, grantee))
          return rc;
    }
    if (privileges & (kPrivUpdate | kPrivInsert))
      return change_id_procedures(inst, reg, grantee, true, with_grant_option != 0);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    std::u16string table;
    if (int rc = db_registered_table_name(inst, reg, &table)) return rc;
    int32_t held = 0;
    if (int rc = db_table_get_grantee_privileges(inst, grantee, table.c_str(), &held, true)) return rc;
    if (int rc = change_base_tables(inst, reg, table, privileges, 0, grantee, false, held)) return rc;
    const int32_t kept = held & ~privileges;
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // A grantee who keeps a write privilege keeps all four there.
      const int32_t delta = (kept & kWrites) ? (privileges & ~kDeltaPrivileges) : (privileges | kWrites);
      if (delta != 0)
        for (const std::u16string& t :
             {db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner),
              db_make_deletes_table_name(inst, reg->registration_id, reg->database_name, reg->owner)})
          if (int rc = db_table_revoke(inst, t.c_str(), delta, grantee)) return rc;
      std::u16string view;
      if (int rc = versioned_view_name(inst, reg, &view)) return rc;
      if (!view.empty())
        if (int rc = db_table_revoke(inst, view.c_str(), privileges, grantee)) return rc;
    }
    if (!(kept & (kPrivUpdate | kPrivInsert))) return change_id_procedures(inst, reg, grantee, false, false);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
