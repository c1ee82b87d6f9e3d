// Privileges on every table of a registration kept in step: the table (or its layer),
// the adds and deletes tables and the versioned view of a multiversioned one, the
// row-lock table; and whether the companions hold rows.
#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_grants.h"
#include "statement/ora_cursor.h"
#include "tables/ora_table_privileges.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Any one of these bits counts as an edit: on a grant it widens what the adds and deletes tables
// receive, and on a revoke it decides whether the grantee keeps them.
constexpr int32_t kRegisteredWritePrivileges = kPrivUpdate | kPrivInsert | kPrivDelete;

Text registered_business_of(const DB_REGINFO* reg) { return Text(reg->owner) + u"." + reg->table_name; }

// Finds the layer by the owner-qualified table name; a failed look-up's code goes back unchanged,
// so the caller must test it before using *layer.
int registered_layer_of(DB_INSTANCE* inst, const DB_REGINFO* reg, QO_LAYER** layer) {
  const Text business = registered_business_of(reg);
  return DB_layer_get_info_by_table_name(inst, nullptr, business.c_str(), nullptr, reg->owner, layer);
}

// The id of the registered table's raster column.
int registered_raster_of(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t* id) {
  const Text business = registered_business_of(reg);
  QO_RASTERCOLUMN raster{};
  const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, business.c_str(), nullptr, reg->owner, &raster);
  // The look-up can hand back a coordinate reference that belongs to this function. It is freed
  // before the return code is looked at, so a failed look-up does not leak it either.
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  *id = raster.rastercolumn_id;
  return rc;
}

// Rows of one companion: 0 with *rows, a missing table counting as empty.
int companion_has_rows(DB_INSTANCE* inst, const Text& table, bool* rows) {
  *rows = false;
  OraCursor c;
  // ROWNUM = 1 stops the query at the first row, so the cost does not grow with the table. A
  // successful execute means that row exists, and QO_NO_MORE_ROWS means the table is empty.
  int rc = c.prepare(inst, nullptr, u"SELECT 1 FROM " + table + u" WHERE ROWNUM = 1");
  if (rc == 0) rc = c.execute();
  if (rc == 0) {
    *rows = true;
    return 0;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Native error 942 is Oracle's "table or view does not exist"; *rows is still false then, so a
  // companion that was never created reads as empty. Other DBMS errors are reported.
  return c.lastError().native == 942 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Grants go out in a fixed order: the table by way of its layer, raster column or plain name, then
// the XML tables, the companions and view, and last the row-lock table. The first failure returns
// at once and leaves the grants before it in place.
int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const bool xml = reg->object_flags & DB_REG_XML;
    // Tested before the first grant, so a missing XML hook fails the call with nothing changed.
    if (xml && !inst->xml_grant_access) return QO_OPERATION_NOT_AVAILABLE;
    const Text business = registered_business_of(reg);
    // The layer flag wins over the raster flag, and a table with neither gets a plain table grant.
    // An XML table with neither skips that grant because the hook further down covers the table
    // itself; an XML table that is also a layer or raster gets both calls.
    if (reg->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = registered_layer_of(inst, reg, &layer)) return rc;
      if (int rc = DB_layer_grant_access(inst, layer, privileges, with_grant_option, grantee)) return rc;
    } else if (reg->object_flags & DB_REG_RASTER) {
      // The raster column's side tables take the grant with the table.
      int32_t id = 0;
      if (int rc = registered_raster_of(inst, reg, &id)) return rc;
      if (int rc = DB_rastercolumn_grant_access(inst, id, privileges, with_grant_option, grantee)) return rc;
    } else if (!xml) {
      if (int rc = DB_table_grant_access(inst, business.c_str(), privileges, with_grant_option, grantee)) return rc;
    }
    // The table and its XML columns' document and index tables.
    if (xml)
      if (int rc = inst->xml_grant_access(inst, *reg, privileges, with_grant_option, grantee)) return rc;
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // A versioned edit writes both companions whatever the edit.
      const int32_t mask = (privileges & kRegisteredWritePrivileges) ? kPrivAll : (privileges & kPrivAll);
      for (const Text& t : {db_make_adds_table_name(reg->registration_id, reg->owner),
                            db_make_deletes_table_name(reg->registration_id, reg->owner)})
        if (int rc = db_grant_privileges(inst, t.c_str(), mask, with_grant_option, grantee)) return rc;
      // The versioned view is edited in the table's place: it takes the table's
      // privileges, SELECT with any edit as on the table.
      if (reg->imv_view_name[0]) {
        const Text view = Text(reg->owner) + u"." + reg->imv_view_name;
        // INSERT alone therefore gives INSERT and SELECT on the view, whereas the companions get
        // every privilege in kPrivAll.
        const int32_t on_view = (privileges & kPrivAll) | ((privileges & kRegisteredWritePrivileges) ? kPrivSelect : 0);
        if (int rc = db_grant_privileges(inst, view.c_str(), on_view, with_grant_option, grantee)) return rc;
      }
    }
    if (reg->object_flags & DB_REG_ROW_LOCKING) {
      const Text locks = db_make_row_lock_table_name(reg->registration_id, reg->owner);
      if (int rc = DB_table_grant_access(inst, locks.c_str(), privileges, with_grant_option, grantee)) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // These functions have C linkage and build strings that may throw, so running out of memory is
    // turned into a return code here instead of leaving as an exception.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const bool xml = reg->object_flags & DB_REG_XML;
    if (xml && !inst->xml_revoke_access) return QO_OPERATION_NOT_AVAILABLE;
    const Text business = registered_business_of(reg);
    int32_t held = 0;
    // Read before anything is revoked: both the XML hook and the companion mask below need to know
    // what the grantee held at the start, and the revokes change that.
    if (int rc = DB_table_get_user_permissions(inst, grantee, business.c_str(), &held)) return rc;
    if (reg->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = registered_layer_of(inst, reg, &layer)) return rc;
      if (int rc = DB_layer_revoke_access(inst, layer, privileges, grantee)) return rc;
    } else if (reg->object_flags & DB_REG_RASTER) {
      int32_t id = 0;
      if (int rc = registered_raster_of(inst, reg, &id)) return rc;
      if (int rc = DB_rastercolumn_revoke_access(inst, id, privileges, grantee)) return rc;
    } else if (!xml) {
      if (int rc = DB_table_revoke_access(inst, business.c_str(), privileges, grantee)) return rc;
    }
    // The table and its XML columns' tables: SELECT stays while the grantee keeps an edit.
    if (xml)
      if (int rc = inst->xml_revoke_access(inst, *reg, privileges, grantee, held)) return rc;
    if (reg->object_flags & DB_REG_MULTIVERSION) {
      // A grantee still editing the table keeps all four on the companions.
      const bool still_writes = (held & kRegisteredWritePrivileges & ~privileges) != 0;
      // While an edit remains the mask comes out as 0 and the companions are left alone, even if
      // SELECT is what is being revoked. Once no edit remains, the three write privileges go
      // together with whatever was asked: revoking a last UPDATE takes UPDATE, INSERT and DELETE
      // from the companions, but SELECT stays unless it was named.
      const int32_t mask = (still_writes ? privileges & ~kPrivAll : privileges | kRegisteredWritePrivileges) & kPrivAll;
      if (mask)
        for (const Text& t : {db_make_adds_table_name(reg->registration_id, reg->owner),
                              db_make_deletes_table_name(reg->registration_id, reg->owner)})
          if (int rc = db_revoke_privileges(inst, t.c_str(), mask, grantee)) return rc;
      if (reg->imv_view_name[0]) {
        const Text view = Text(reg->owner) + u"." + reg->imv_view_name;
        if (int rc = db_revoke_privileges(inst, view.c_str(), privileges & kPrivAll, grantee)) return rc;
      }
    }
    if (reg->object_flags & DB_REG_ROW_LOCKING) {
      const Text locks = db_make_row_lock_table_name(reg->registration_id, reg->owner);
      if (int rc = DB_table_revoke_access(inst, locks.c_str(), privileges, grantee)) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t* flag) {
  if (!inst || !reg || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  try {
    // A table without versioning has no companions to query, so the answer is the 0 already
    // stored.
    if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
    bool rows = false;
    if (int rc = companion_has_rows(inst, db_make_adds_table_name(reg->registration_id, reg->owner), &rows)) return rc;
    // One row in either companion settles the answer, so the deletes table is queried just when
    // the adds table turned out empty.
    if (!rows)
      if (int rc = companion_has_rows(inst, db_make_deletes_table_name(reg->registration_id, reg->owner), &rows)) return rc;
    *flag = rows ? 1 : 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
