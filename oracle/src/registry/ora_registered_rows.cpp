// Table-wide helpers around a registered table's rows: the highest row id in use (the
// adds table's too when versioned), the companions emptied (an archiving table's open
// history rows closed at that moment), and the column a row is asked for by.
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/archive_record.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Adds rows from here to the top of the 32-bit range are left out of the maximum.
constexpr int64_t kAddsRowIdCap = 2136997887;

// MAX of one pass: no row and NULL read 0.
int registered_max_of(DB_INSTANCE* inst, const Text& sql, const DB_REGINFO* r, uint64_t* out) {
  *out = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  int ind = 0;
  int64_t v = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &v);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_max_rowid(%U,%U) OCI Exec/Fet Error(%d)\n",
                     r->table_name, r->rowid_column, int(c.lastError().native));
    return QO_DB_IO_ERROR;
  }
  if (ind != vyr::common::kCursorNull) *out = uint64_t(v);
  return 0;
}

// The open history rows of an archiving table whose companions were emptied end now, at
// the DBMS's clock, where the versions opened after them begin; the archives' stamp is
// touched too, but the stamp it stores moves on by a second at each touch and can stand
// ahead of the clock, so it is no end date.
int truncated_history_close(DB_INSTANCE* inst, const DB_REGINFO* r) {
  int64_t now = 0;
  if (int rc = db_shared_state_store().dbms_current_time(inst, &now)) return rc;
  int64_t stamp = now;
  if (int rc = db_shared_state_store().table_touch(inst, SM_STAMP_ARCHIVES, &stamp)) return rc;
  uint8_t date[7] = {};
  if (int rc = db_moment_to_ora_date(now * 1000, OraTimeBase::kLocal, date)) return rc;
  DB_ARCHIVE_INFO a{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const int found = h.archive_find_hook ? h.archive_find_hook(h.server_context, r->table_name, 0, &a)
                                        : DB_archive_get_info(inst, r->registration_id, -1, &a);
  if (found != 0) return found;
  const Text history = vyr::core::wstr(a.history_table_name), to = vyr::core::wstr(a.to_date);
  for (const Text& part : {history, to})
    if (part.empty() || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
  const Text sql = u"UPDATE " + history + u" SET " + to + u" = :b1 WHERE " + to +
                   u" = to_date('9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS')";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  int rc = 0;
  if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0 ||
      db_vya_bind_by_name(&vya, ":b1", date, 7, SQLT_DAT, nullptr, nullptr) != 0 ||
      db_vya_execute_stmt(&vya, 1, kExecDefault) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t* max_id) {
  if (!inst || !r || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    for (const VYRWCHAR* part : {r->owner, r->table_name, r->rowid_column})
      if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
    const Text rowid = r->rowid_column;
    uint64_t best = 0, v = 0;
    if (int rc = registered_max_of(inst, u"SELECT MAX(" + rowid + u") FROM " + Text(r->owner) + u"." + r->table_name, r, &v))
      return rc;
    best = v;
    if (r->object_flags & DB_REG_MULTIVERSION) {
      Text sql = u"SELECT MAX(" + rowid + u") FROM " + db_make_adds_table_name(r->registration_id, r->owner);
      // 64-bit ids have no reserved range at the top of the 32-bit one.
      if (!(r->object_flags & DB_REG_ROWID_INT64))
        sql += u" WHERE " + rowid + u" < " + vyr::core::widen(std::to_string(kAddsRowIdCap));
      if (int rc = registered_max_of(inst, sql, r, &v)) return rc;
      if (v > best) best = v;
    }
    *max_id = int64_t(best);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return 0;
  try {
    // Owner-qualified: the companions of this registration, whoever is connected.
    const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
    const Text deletes = db_make_deletes_table_name(r->registration_id, r->owner);
    const int first = DB_table_truncate(inst, adds.c_str());
    const DB_XERR kept = inst->common.xerr;
    const int second = DB_table_truncate(inst, deletes.c_str());
    if (first != 0) {
      inst->common.xerr = kept;
      return first;
    }
    if (second != 0 || !(r->object_flags & DB_REG_ARCHIVING)) return second;
    return truncated_history_close(inst, r);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* r, VYRWCHAR* column) {
  if (!inst || !r || !column) return QO_INVALID_POINTER;
  column[0] = 0;
  try {
    const Text business = Text(r->owner) + u"." + r->table_name;
    if (r->object_flags & DB_REG_ROWID_MANAGED) {
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, Text(r->rowid_column));
      return 0;
    }
    if (r->object_flags & DB_REG_ROWID_COLUMN) {
      std::vector<DB_COLUMN_DEF> cols;
      if (int rc = db_table_describe_columns(inst, business.c_str(), nullptr, &cols)) return rc;
      for (const DB_COLUMN_DEF& c : cols) {
        if (!vyr::core::wequal_nocase(Text(c.name), Text(r->rowid_column))) continue;
        if (c.type == DB_CT_SMALLINT || c.type == DB_CT_INTEGER || (c.type == DB_CT_DOUBLE && c.size == 38)) {
          vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, Text(r->rowid_column));
          return 0;
        }
      }
    }
    if (r->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, business.c_str(), nullptr, r->owner, &layer))
        return rc;
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, Text(layer->spatial_column));
      return 0;
    }
    // A table of a raster column and no row id reads its rows by their raster ids.
    if (r->object_flags & DB_REG_RASTER) {
      QO_RASTERCOLUMN raster{};
      const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, business.c_str(), nullptr, r->owner, &raster);
      if (raster.coordref) KxCoordRefFree(raster.coordref);
      if (rc != 0) return rc;
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, Text(raster.column_name));
      return 0;
    }
    return QO_LOG_NO_ROWID_COLUMN;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
