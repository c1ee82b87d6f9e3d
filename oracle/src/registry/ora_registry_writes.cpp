// Registry rows through registry_util: registrations and registered columns.
#include "registry/ora_registry_writes.h"

#include <string>

#include "layers/ora_block_binds.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_registry_cache.h"
#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

constexpr int32_t kTypeShape = 8;
constexpr int32_t kTypeNoClientType = 99;


std::u16string registration_block(DB_INSTANCE* inst, bool insert, bool with_commit) {
  const std::u16string& a = inst->admin_schema;
  std::u16string body = u"registration.registration_id := :registration_id; ";
  if (insert) body += u"registration.table_name := :table_name; registration.owner := :owner; ";
  body += u"registration.rowid_column := :rowid_column; registration.description := :description; "
          u"registration.object_flags := :object_flags; ";
  if (insert) body += u"registration.registration_date := :registration_date; ";
  body += u"registration.config_keyword := :config_keyword; registration.minimum_id := :minimum_id; "
          u"registration.imv_view_name := :imv_view_name; " +
          a + (insert ? u".registry_util.insert_registration (registration);"
                      : with_commit ? u".registry_util.update_registration (registration, :txn_commit);"
                                    : u".registry_util.update_registration (registration);");
  return db_package_block(a, u"DECLARE registration  " + a + u".registry_util.registration_record_t; ", body);
}

int registry_call(DB_INSTANCE* inst, const std::u16string& block, const BlockBinds& b, const char* proc) {
  vyr_xerr_clear(&inst->common.xerr);
  return db_package_call(inst, block, b.list(), "registry_util", proc);
}

// Which writer runs: its procedure and the texts of its log lines.
struct ColumnWriter {
  const char* proc;
  const char* name;
};
constexpr ColumnWriter kInsertColumn{"insert_registered_column", "DB_column_registry_def_insert"};
constexpr ColumnWriter kUpdateColumn{"update_registered_column", "DB_column_registry_def_update"};
constexpr ColumnWriter kDeleteColumn{"delete_registered_column", "DB_column_registry_def_delete"};

std::u16string column_block(DB_INSTANCE* inst, const ColumnWriter& w, bool all_fields, std::u16string_view args) {
  const std::u16string& a = inst->admin_schema;
  std::u16string body =
      u"reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; ";
  if (all_fields)
    body += u"reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
            u":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
            u"reg_column.object_id := :object_id; ";
  body += a + u".registry_util." + vyr::core::widen(w.proc) + u" (reg_column" + std::u16string(args) + u");";
  return db_package_block(a, u"DECLARE reg_column  " + a + u".registry_util.registered_column_record_t; ", body);
}

void bind_column(BlockBinds& b, const DB_COLUMN_REGINFO& c, int32_t object_id, bool all_fields) {
  b.text("table_name", vyr::core::wstr(c.table_name), false);
  b.text("owner", vyr::core::wstr(c.owner), false);
  b.text("column_name", vyr::core::wstr(c.column_name), false);
  if (!all_fields) return;
  const ColumnRegistryNulls stored = db_column_registry_stored(c.vyr_type);
  b.integer("vyr_type", c.vyr_type);
  b.integer("column_size", c.column_size, !stored.size);
  b.integer("decimal_digits", c.decimal_digits, !stored.digits);
  b.text("description", vyr::core::wstr(c.description), true);
  b.integer("object_flags", c.object_flags);
  b.integer("object_id", object_id, !stored.object_id);
}

// The layer a shape column belongs to; 0 when none is found. A raster column's id comes
// with the raster columns, which this back-end does not hold yet.
int32_t column_object_id(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& c) {
  if (c.vyr_type != kTypeShape) return 0;
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info_by_table_name(inst, nullptr, c.table_name, c.column_name, c.owner, &layer) != 0 || !layer)
    return 0;
  return layer->layer_id;
}

void dump_column(DB_INSTANCE* inst, const ColumnWriter& w, const DB_COLUMN_REGINFO& c, int32_t object_id,
                 bool all_fields) {
  const auto n = [](const VYRWCHAR* s) { return vyr::core::narrow(s); };
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s() OCI Exec error (%d).\n", w.name,
                   int(inst->common.xerr.dbms_code));
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "table_name       = \"%s\"\nowner            = \"%s\"\ncolumn_name      = \"%s\"\n",
                   n(c.table_name).c_str(), n(c.owner).c_str(), n(c.column_name).c_str());
  if (!all_fields) return;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "vyr_type         = %d\nsize             = %d\ndecimal_digits   = %d\ndescription      = "
                   "\"%s\"\nobject_flags     = %x\nobject_id        = %d\n",
                   int(c.vyr_type), int(c.column_size), int(c.decimal_digits), n(c.description).c_str(),
                   unsigned(c.object_flags), int(object_id));
}

// One column row through the package: -55 for a type without a client type, the
// package's answer otherwise. A block that could not run is dumped.
int column_call(DB_INSTANCE* inst, const ColumnWriter& w, const DB_COLUMN_REGINFO& c, int32_t object_id,
                bool all_fields, const VYRWCHAR* old_column) {
  if (all_fields && c.vyr_type == kTypeNoClientType) return QO_INVALID_DATA_TYPE;
  BlockBinds b;
  bind_column(b, c, object_id, all_fields);
  if (old_column) b.text("old_column_name", vyr::core::wstr(old_column), false);
  vyr_xerr_clear(&inst->common.xerr);
  const int rc = db_package_call(inst, column_block(inst, w, all_fields, old_column ? u", :old_column_name" : u""),
                                 b.list(), "registry_util", w.proc);
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.message[0] == 0) {
    const int32_t dbms = inst->common.xerr.dbms_code;
    if (dbms == 3114 || dbms == 1092) {
      inst->common.xerr.code = QO_DB_CONNECTION_GONE;
      return QO_DB_CONNECTION_GONE;
    }
    dump_column(inst, w, c, object_id, all_fields);
  }
  return rc;
}

}  // namespace

ColumnRegistryNulls db_column_registry_stored(int32_t t) {
  switch (t) {
    case 1: case 2: case 5: case 7: case 11: case 12: case 14:
      return {true, false, false};
    case 3: case 4:
      return {true, true, false};
    case 8: case 9:
      return {false, false, true};
    default:
      // 6, 10, 13, 15 store none; so does a type outside the client's.
      return {};
  }
}

int db_sp_registry_def_update_txn(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t commit) {
  if (!inst || !r) return QO_INVALID_POINTER;
  BlockBinds b;
  b.integer("registration_id", r->registration_id);
  b.text("rowid_column", r->object_flags & DB_REG_ROWID_COLUMN ? vyr::core::wstr(r->rowid_column) : u"", true);
  b.text("description", vyr::core::wstr(r->description), true);
  b.integer("object_flags", r->object_flags);
  b.text("config_keyword", vyr::core::wstr(r->config_keyword), true);
  b.uint64("minimum_id", uint64_t(r->minimum_id), !(r->object_flags & DB_REG_ROWID_MANAGED));
  b.text("imv_view_name", vyr::core::wstr(r->imv_view_name), true);
  b.integer("txn_commit", commit ? 1 : 0);
  return registry_call(inst, registration_block(inst, false, true), b, "update_registration");
}

int db_column_registry_def_rename(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* c, int32_t object_id,
                                  const VYRWCHAR* old_column) {
  if (!inst || !c || !old_column) return QO_INVALID_POINTER;
  return column_call(inst, kUpdateColumn, *c, object_id, true, old_column);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const bool rowid = r->object_flags & DB_REG_ROWID_COLUMN;
  BlockBinds b;
  b.integer("registration_id", r->registration_id);
  b.text("table_name", vyr::core::wstr(r->table_name), false);
  b.text("owner", vyr::core::wstr(r->owner), false);
  b.text("rowid_column", rowid ? vyr::core::wstr(r->rowid_column) : u"", true);
  b.text("description", vyr::core::wstr(r->description), true);
  b.integer("object_flags", r->object_flags);
  b.uint64("registration_date", uint32_t(now));
  b.text("config_keyword", vyr::core::wstr(r->config_keyword), true);
  b.uint64("minimum_id", uint64_t(r->minimum_id), !rowid);
  b.text("imv_view_name", vyr::core::wstr(r->imv_view_name), true);
  if (int rc = registry_call(inst, registration_block(inst, true, false), b, "insert_registration")) return rc;
  // The other instances read this one's tables again once its stamp moves. The row is
  // in either way: a failed stamp is no failed insert.
  const DB_XERR kept = inst->common.xerr;
  if (db_instance_registry_cache_touch(inst, inst->admin_schema) != 0) inst->common.xerr = kept;
  return 0;
}

int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  BlockBinds b;
  b.integer("registration_id", r->registration_id);
  b.text("rowid_column", r->object_flags & DB_REG_ROWID_COLUMN ? vyr::core::wstr(r->rowid_column) : u"", true);
  b.text("description", vyr::core::wstr(r->description), true);
  b.integer("object_flags", r->object_flags);
  b.text("config_keyword", vyr::core::wstr(r->config_keyword), true);
  b.uint64("minimum_id", uint64_t(r->minimum_id), !(r->object_flags & DB_REG_ROWID_MANAGED));
  b.text("imv_view_name", vyr::core::wstr(r->imv_view_name), true);
  return registry_call(inst, registration_block(inst, false, false), b, "update_registration");
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  BlockBinds b;
  b.integer("registration_id", registration_id);
  return registry_call(inst,
                       db_package_block(inst->admin_schema, u"",
                                        inst->admin_schema + u".registry_util.delete_registration(:registration_id);"),
                       b, "delete_registration");
}

int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  BlockBinds b;
  b.text("table_name", vyr::core::wstr(table), false);
  b.integer("registration_id", registration_id);
  return registry_call(inst,
                       db_package_block(inst->admin_schema, u"",
                                        inst->admin_schema +
                                            u".registry_util.change_registration_table_name (:table_name, "
                                            u":registration_id);"),
                       b, "change_registration_table_name");
}

int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  if (!inst || (count > 0 && !entries)) return QO_INVALID_POINTER;
  // The first row refused ends the call; the rows before it stay in the open
  // transaction, uncommitted.
  for (int16_t i = 0; i < count; ++i)
    if (int rc = column_call(inst, kInsertColumn, entries[i], column_object_id(inst, entries[i]), true, nullptr))
      return rc;
  return db_commit(inst);
}

int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* c) {
  if (!inst || !c) return QO_INVALID_POINTER;
  if (int rc = column_call(inst, kUpdateColumn, *c, column_object_id(inst, *c), true, nullptr)) return rc;
  return db_commit(inst);
}

int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* c) {
  if (!inst || !c) return QO_INVALID_POINTER;
  if (int rc = column_call(inst, kDeleteColumn, *c, 0, false, nullptr)) return rc;
  return db_commit(inst);
}

int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  if (!inst || (count > 0 && !entries)) return QO_INVALID_POINTER;
  const std::u16string sql =
      u"INSERT INTO " + inst->admin_schema +
      u".column_registry (table_name, owner, column_name, vyr_type, column_size, decimal_digits, description, "
      u"object_flags, object_id) VALUES (:table_name, :owner, :column_name, :vyr_type, :column_size, "
      u":decimal_digits, :description, :object_flags, :object_id)";
  OraCursor c;
  if (int rc = c.prepare(inst, nullptr, sql)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_column_registry_def_direct_insert OCI oparse error.\n");
    return rc;
  }
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_REGINFO& e = entries[i];
    const ColumnRegistryNulls stored = db_column_registry_stored(e.vyr_type);
    const int32_t object_id = column_object_id(inst, e);
    int rc = c.setWString(1, 0, e.table_name);
    if (rc == 0) rc = c.setWString(2, 0, e.owner);
    if (rc == 0) rc = c.setWString(3, 0, e.column_name);
    if (rc == 0) rc = c.setInt(4, 0, e.vyr_type);
    if (rc == 0) rc = c.setInt(5, !stored.size, e.column_size);
    if (rc == 0) rc = c.setInt(6, !stored.digits, e.decimal_digits);
    if (rc == 0) rc = c.setWString(7, e.description[0] ? 0 : 1, e.description);
    if (rc == 0) rc = c.setInt(8, 0, e.object_flags);
    if (rc == 0) rc = c.setInt(9, !stored.object_id, object_id);
    if (rc != 0) return QO_DB_IO_ERROR;
    if (c.execute() != 0) {
      dump_column(inst, {"", "DB_column_registry_def_direct_insert"}, e, object_id, true);
      return QO_DB_IO_ERROR;
    }
  }
  return db_commit(inst);
}

}  // extern "C"
