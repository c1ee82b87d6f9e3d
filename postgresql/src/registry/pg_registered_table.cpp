// Small services on registered tables: full rights for the admin on a side table, the
// modified marks of a registration, the column rows are queried by, and the locator
// rows the metadata table keeps for a table. Names and values are bound.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "tables/pg_column_types.h"
#include "statement/pg_connection.h"
#include "catalog/pg_grants.h"
#include "catalog/pg_instance_query.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_instance.h"
#include "statement/pg_names.h"
#include "registry/pg_registered_table.h"
#include "vyr/common/registry_stamp.h"
#include "registry/pg_column_registry.h"
#include "shared_state/pg_pinfo.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/archive_record.h"
#include "vyr/common/id_lists.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registry.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// Table objects in the metadata table; a table's locator rows are of this type too.
constexpr int32_t kLocatorObjectType = 1;

std::u16string lowered_table_name(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  std::u16string b(s ? s : u"");
  b.resize(cap);
  db_wstr_to_lower(inst, b.data(), int(cap));
  return std::u16string(b.c_str());
}

std::u16string registered_database_of(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return lowered_table_name(inst, reg->database_name[0] ? reg->database_name : inst->database, DB_REGINFO_NAME_LEN);
}

// The metadata rows of the table's locators; `extra` adds a condition on prop_value
// ($4). The names are bound, never pasted.
std::string locator_rows(DB_INSTANCE* inst, const char* select, const char* extra) {
  return std::string("SELECT ") + select + " FROM " + db_systab_name(inst, "vyr_metadata") +
         " WHERE object_type = " + std::to_string(kLocatorObjectType) +
         " AND lower(object_name) = $1 AND lower(coalesce(object_database, '')) = $2 AND lower(object_owner) = $3 "
         "AND class_name = 'VYR internal' AND property = 'Locator ID'" +
         extra;
}

int bind_object(DB_INSTANCE* inst, DBCursor& cur, const DB_REGINFO* reg) {
  int rc = cur.setWString(1, 0, lowered_table_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setWString(2, 0, registered_database_of(inst, reg).c_str());
  if (rc == 0) rc = cur.setWString(3, 0, lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
  return rc;
}

// The described type of a column of the table: smallint, integer, double precision ...
int column_data_type(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column, std::string* type,
                     int32_t* precision) {
  type->clear();
  *precision = 0;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[3] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}};
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT data_type::text, coalesce(numeric_precision, 0) FROM "
                                 u"information_schema.columns WHERE table_schema = $1 AND table_name = $2 AND "
                                 u"column_name = $3",
                                 3, defs);
  if (rc == 0) rc = cur.setWString(1, 0, lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
  if (rc == 0) rc = cur.setWString(2, 0, lowered_table_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setWString(3, 0, lowered_table_name(inst, column, DB_REGINFO_NAME_LEN).c_str());
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) {
    char buf[64] = {};
    int ind = 0;
    cur.getString(1, &ind, buf, sizeof buf);
    cur.getInt(2, &ind, precision);
    *type = buf;
  }
  cur.close();
  db_trans_commit_secondary(inst);
  return rc;
}

}  // namespace

int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  std::u16string admin = from_utf8(db_admin_schema(inst));
  int rc = db_grant_revoke(inst, nullptr, "SELECT,DELETE,UPDATE,INSERT", table, admin.c_str(), 1, 0);
  if (rc != 0) log_print(inst, 0, "S_grant_all_privileges_to_vyr Execute error (%d).\n", rc);
  return rc;
}

int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor cur;
  cur.disableSavepoint();
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8(" SELECT " + db_systab_name(inst, "VYR_registry_clear_modified") + " ($1) ");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, registration_id);
  if (rc == 0) rc = cur.executeDiscard();
  int32_t v = 0;
  int ind = 0;
  if (rc == 0) cur.getInt(1, &ind, &v);
  cur.close();
  if (rc != 0) {
    log_print(inst, 0, "S_registered_table_clear_modified_flags Execute error (%d).\n", rc);
    db_trans_rollback(inst);
    return rc;
  }
  // The function answers -1 for another user's registration: a refusal, nothing removed.
  if (v != 0) {
    db_trans_rollback(inst);
    return v == -1 ? QO_NO_PERMISSIONS : db_function_result(v);
  }
  return db_trans_commit(inst);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  column[0] = 0;
  try {
    if ((reg->object_flags & DB_REG_ROWID_MANAGED) && reg->rowid_column[0]) {
      std::memcpy(column, reg->rowid_column, sizeof reg->rowid_column);
      return 0;
    }
    if ((reg->object_flags & DB_REG_ROWID_COLUMN) && reg->rowid_column[0]) {
      std::string type;
      int32_t precision = 0;
      int rc = column_data_type(inst, reg, reg->rowid_column, &type, &precision);
      if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
      // Whole numbers only: a DOUBLE counts when it is the 38-digit number form.
      if (type == "smallint" || type == "integer" || (type == "numeric" && precision == 38)) {
        std::memcpy(column, reg->rowid_column, sizeof reg->rowid_column);
        return 0;
      }
    }
    if (!(reg->object_flags & DB_REG_RASTER)) return QO_LOG_NO_ROWID_COLUMN;
    std::u16string table = registered_database_of(inst, reg) + u"." +
                           lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN) + u"." +
                           lowered_table_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN);
    QO_RASTERCOLUMN raster = {};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, &raster)) return rc;
    wcopy(column, DB_REGINFO_NAME_LEN, raster.column_name);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  try {
    DBCursor cur;
    static const PgParamDef defs[3] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}};
    std::u16string sql = from_utf8(locator_rows(inst, "prop_value", " ORDER BY record_id"));
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
    if (rc == 0) rc = bind_object(inst, cur, reg);
    std::vector<int32_t> found;
    for (rc = rc == 0 ? cur.executeRowset(100) : rc; rc == 0; rc = cur.fetch()) {
      char buf[256] = {};
      int ind = 0;
      cur.getString(1, &ind, buf, sizeof buf);
      if (ind) continue;
      char* end = nullptr;
      long long v = std::strtoll(buf, &end, 10);
      if (end != buf && v > 0 && v <= INT32_MAX) found.push_back(int32_t(v));
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) return rc;
    return vyr::common::db_hand_out_list(found, ids, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_delete_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t locator_id,
                                       int32_t* last) {
  if (!inst || !reg || !last) return QO_INVALID_POINTER;
  *last = 0;
  try {
    std::string id = std::to_string(locator_id);
    static const PgParamDef defs[4] = {
        {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}, {PG_CT_STRING, 255}};
    // The rows go through the installed delete, which checks the caller owns them.
    std::u16string sql = from_utf8(
        "SELECT count(" + db_systab_name(inst, "VYR_metadata_def_delete") +
        "(m.record_id, -1, -1, -1, -1, -1, -1, -1, -1, -1)) FROM (" +
        locator_rows(inst, "record_id", " AND prop_value = $4") + ") m");
    DBCursor cur;
    cur.disableSavepoint();
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 4, defs);
    if (rc == 0) rc = bind_object(inst, cur, reg);
    if (rc == 0) rc = cur.setString(4, 0, id.c_str());
    if (rc == 0) rc = cur.executeDiscard();
    int64_t deleted = 0;
    int ind = 0;
    if (rc == 0) cur.getInt64(1, &ind, &deleted);
    cur.close();
    if (rc == 0 && deleted == 0) rc = QO_METADATA_NOEXIST;
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    if ((rc = db_trans_commit(inst)) != 0) return rc;
    // Another locator row of the table left?
    DBCursor other;
    other.useConnection(1);
    other.disableSavepoint();
    std::u16string q = from_utf8(locator_rows(inst, "count(*)", " AND prop_value <> $4"));
    rc = other.prepareWithParams(inst, nullptr, q.c_str(), 4, defs);
    if (rc == 0) rc = bind_object(inst, other, reg);
    if (rc == 0) rc = other.setString(4, 0, id.c_str());
    if (rc == 0) rc = other.executeDiscard();
    int64_t remaining = 0;
    if (rc == 0) other.getInt64(1, &ind, &remaining);
    other.close();
    db_trans_commit_secondary(inst);
    if (rc == QO_DB_IO_ERROR) return rc;
    *last = rc == 0 && remaining == 0;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // No condition text is taken here: it would have to be pasted into the statement.
  if (where && where[0]) return QO_INVALID_PARAM_VALUE;
  try {
    static const PgParamDef defs[3] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}};
    // Through the installed delete, which checks the caller owns the rows.
    std::u16string sql = from_utf8(
        "SELECT count(" + db_systab_name(inst, "VYR_metadata_def_delete") +
        "(m.record_id, -1, -1, -1, -1, -1, -1, -1, -1, -1)) FROM (SELECT record_id FROM " +
        db_systab_name(inst, "vyr_metadata") + " WHERE object_type = " + std::to_string(kLocatorObjectType) +
        " AND lower(object_name) = $1 AND lower(coalesce(object_database, '')) = $2 AND lower(object_owner) = $3"
        ") m");
    DBCursor cur;
    cur.disableSavepoint();
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
    if (rc == 0) rc = bind_object(inst, cur, reg);
    if (rc == 0) rc = cur.executeDiscard();
    cur.close();
    if (rc != 0) {
      db_trans_rollback(inst);
      return rc;
    }
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace vyr::pg {

int db_registered_table_archive(DB_INSTANCE* inst, const DB_REGINFO* reg, DB_ARCHIVE_INFO* info) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
  std::u16string table = std::u16string(reg->owner) + u"." + std::u16string(reg->table_name);
  return h.archive_find_hook(h.server_context, table.c_str(), reg->registration_id, info);
}

}  // namespace vyr::pg

namespace {

std::u16string index_copy_name(const VYRWCHAR* name, const std::u16string& prefix, size_t keep, const char16_t* suffix) {
  std::u16string n = prefix + std::u16string(name);
  if (n.size() > keep) n.resize(keep);
  return n + suffix;
}

int history_table(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* out) {
  DB_ARCHIVE_INFO info = {};
  int rc = db_registered_table_archive(inst, reg, &info);
  if (rc == 0) *out = info.history_table_name;
  return rc;
}

std::u16string owner_table(const DB_REGINFO* reg) {
  return std::u16string(reg->owner) + u"." + std::u16string(reg->table_name);
}

void drop_indexes(DB_INSTANCE* inst, const std::u16string& owner, const std::vector<std::u16string>& names) {
  for (const std::u16string& n : names) {
    std::string o, i;
    o = vyr::core::narrow(owner.c_str());
    i = vyr::core::narrow(n.c_str());
    db_table_ddl(inst, " DROP INDEX " + db_quote_identifier(o) + "." + db_quote_identifier(i), 0);
  }
}

}  // namespace

extern "C" {

int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  if (!inst || !reg || count < 0 || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    VYRWCHAR user[PG_USER_LEN] = {};
    int rc = DB_instance_get_current_user(inst, user);
    if (rc != 0) return rc;
    if (wcasecmp(user, reg->owner) != 0) return QO_NO_PERMISSIONS;
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    std::u16string table = owner_table(reg);
    bool pair_allowed = false;
    if (versioned && count == 1 && indexes[0].unique && indexes[0].column_count == 2) {
      // Unique over (global id, row id) is the one unique index an adds table can follow.
      DB_COLUMN_REGINFO* cols = nullptr;
      int16_t n = 0;
      if ((rc = DB_registered_columns_get_list(inst, table.c_str(), &cols, &n)) != 0) return rc;
      for (int16_t i = 0; i < n; ++i)
        if (wcasecmp(cols[i].column_name, indexes[0].column_names[0]) == 0 && (cols[i].object_flags & 0x100))
          pair_allowed = wcasecmp(indexes[0].column_names[1], reg->rowid_column) == 0;
      std::free(cols);
    }
    std::vector<DB_INDEX_DESC> adds_copies, history_copies;
    if (versioned) {
      for (int16_t i = 0; i < count; ++i) {
        if (indexes[i].unique && !pair_allowed) return QO_UNIQUE_INDEX_NOT_COPIED;
        DB_INDEX_DESC a = indexes[i];
        a.unique = 0;
        wcopy(a.index_name, DB_INDEX_NAME_LEN, index_copy_name(indexes[i].index_name, u"", 28, u"_a").c_str());
        adds_copies.push_back(a);
        DB_INDEX_DESC h = indexes[i];
        h.unique = 0;
        std::u16string prefix = u"H" + from_utf8(std::to_string(reg->registration_id)) + u"_";
        wcopy(h.index_name, DB_INDEX_NAME_LEN, index_copy_name(indexes[i].index_name, prefix, 30, u"").c_str());
        history_copies.push_back(h);
      }
    }
    const VYRWCHAR* kw = keyword && keyword[0] && keyword[0] != u' ' ? keyword : reg->config_keyword;
    if ((rc = DB_table_create_indexes(inst, table.c_str(), count, indexes, kw, DB_TABLE_KIND_BUSINESS)) != 0)
      return rc;
    if (!versioned) return 0;
    std::u16string owner = lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN);
    std::vector<std::u16string> base_names, adds_names;
    for (int16_t i = 0; i < count; ++i) {
      base_names.push_back(lowered_table_name(inst, indexes[i].index_name, DB_INDEX_NAME_LEN));
      adds_names.push_back(lowered_table_name(inst, adds_copies[size_t(i)].index_name, DB_INDEX_NAME_LEN));
    }
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    db_make_adds_table_name(inst, reg->registration_id, owner.c_str(), adds);
    rc = DB_table_create_indexes(inst, adds, count, adds_copies.data(), kw, DB_TABLE_KIND_ADDS);
    if (rc != 0) {
      drop_indexes(inst, owner, base_names);
      return rc;
    }
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return 0;
    std::u16string history;
    if ((rc = history_table(inst, reg, &history)) == 0)
      rc = DB_table_create_indexes(inst, history.c_str(), count, history_copies.data(), kw, DB_TABLE_KIND_HISTORY);
    if (rc != 0) {
      drop_indexes(inst, owner, base_names);
      drop_indexes(inst, owner, adds_names);
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The catalogue shows a UUID column as text: its kind lives in the column registry only,
// where the global-id fill looks for it.
int uuid_column_register(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& table,
                         const DB_COLUMN_DEF* column) {
  return db_column_registry_sync_table(inst, reg, column, table.c_str());
}

int registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column);

int columns_changed(DB_INSTANCE* inst, int rc) { return vyr::common::db_registered_columns_changed(inst, rc); }

}  // namespace

int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  return columns_changed(inst, registered_table_add_column(inst, reg, column));
}

namespace {

int registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  try {
    if (reg->database_name[0] && !db_is_current_database(inst, nullptr, reg->database_name))
      return QO_INVALID_DATABASE;
    std::u16string name = db_lower(std::u16string(column->name));
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    std::u16string type;
    int rc = S_get_native_type(inst, column, &type, nullptr);
    if (rc != 0) return rc;
    std::string clause = " ADD COLUMN " + db_quote_ident(name) + db_utf8(type) + (column->nullable ? "" : " NOT NULL");
    std::u16string base = owner_table(reg);
    auto add_to = [&](const std::u16string& table) {
      PgTableRef t;
      int r = db_table_ref(inst, table.c_str(), &t);
      return r != 0 ? r : db_table_ddl(inst, "ALTER TABLE " + t.quoted() + clause, 1);
    };
    if ((rc = add_to(base)) != 0) return rc;
    if (column->type == DB_CT_UUID && (rc = uuid_column_register(inst, reg, base, column)) != 0) return rc;
    if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    db_make_adds_table_name(inst, reg->registration_id, lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str(), adds);
    if ((rc = add_to(adds)) != 0) return rc;
    if (reg->object_flags & DB_REG_ARCHIVING) {
      std::u16string history;
      rc = history_table(inst, reg, &history);
      if (rc == 0) rc = add_to(history);
      if (rc != 0) {
        std::string c, h;
        c = vyr::core::narrow(name.c_str());
        h = vyr::core::narrow(history.c_str());
        log_print(inst, 1, "DB_registered_table_add_column: Adding column %s to archive table, %s, failed, rc = %d.\n",
                  c.c_str(), h.c_str(), rc);
        // The adds table goes with the business table: both lose the column again.
        for (const std::u16string& table : {std::u16string(adds), base}) {
          PgTableRef t;
          int drc = db_table_ref(inst, table.c_str(), &t);
          if (drc == 0) drc = db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " DROP COLUMN " + db_quote_ident(name), 1);
          if (drc != 0) {
            std::string tb;
            tb = vyr::core::narrow(table.c_str());
            log_print(inst, 1, "DB_registered_table_add_column: Dropping column %s from %s failed, rc = %d.\n",
                      c.c_str(), tb.c_str(), drc);
          }
        }
        return rc;
      }
    }
    if (!reg->imv_view_name[0]) return 0;
    // The view and its edit functions are made again so they know the new column.
    DB_REGINFO copy = *reg;
    if ((rc = DB_registered_table_delete_imv_view(inst, &copy)) != 0) return rc;
    return DB_registered_table_create_imv_view(inst, &copy);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// The adds table of a multiversioned table (and the history table of an archived one)
// has the business table's columns: a column dropped or renamed there goes the same way.
namespace {

int adds_table_of(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* out) {
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
  int rc = db_make_adds_table_name(inst, reg->registration_id,
                                   lowered_table_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str(), adds);
  if (rc == 0) *out = adds;
  return rc;
}

// The tables that keep the business table's columns: a multiversioned table's adds table
// and, when it is archived, its history table. Found before the business table changes.
int column_followers(DB_INSTANCE* inst, const DB_REGINFO* reg, std::vector<std::u16string>* out) {
  out->clear();
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
  std::u16string table;
  if (int rc = adds_table_of(inst, reg, &table)) return rc;
  out->push_back(table);
  if (!(reg->object_flags & DB_REG_ARCHIVING)) return 0;
  if (int rc = history_table(inst, reg, &table)) return rc;
  out->push_back(table);
  return 0;
}

}  // namespace

int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    if (reg->database_name[0] && !db_is_current_database(inst, nullptr, reg->database_name))
      return QO_INVALID_DATABASE;
    const std::u16string name = db_lower(std::u16string(column));
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    std::vector<std::u16string> followers;
    int rc = column_followers(inst, reg, &followers);
    if (rc == 0) rc = DB_table_drop_column(inst, owner_table(reg).c_str(), column);
    for (size_t i = 0; rc == 0 && i < followers.size(); ++i) {
      PgTableRef t;
      rc = db_table_ref(inst, followers[i].c_str(), &t);
      if (rc == 0) rc = db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " DROP COLUMN " + db_quote_ident(name), 1);
    }
    return columns_changed(inst, rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  if (!inst || !reg || !column || !new_column) return QO_INVALID_POINTER;
  try {
    if (reg->database_name[0] && !db_is_current_database(inst, nullptr, reg->database_name))
      return QO_INVALID_DATABASE;
    std::vector<std::u16string> followers;
    int rc = column_followers(inst, reg, &followers);
    if (rc == 0) rc = DB_table_rename_column(inst, owner_table(reg).c_str(), column, new_column);
    if (rc != 0) return rc;
    for (size_t i = 0; rc == 0 && i < followers.size(); ++i)
      rc = db_table_rename_column_sql(inst, followers[i].c_str(), column, new_column);
    return columns_changed(inst, rc == QO_DB_IO_ERROR || rc == QO_OPERATION_NOT_AVAILABLE ? QO_COLUMN_RENAME_FAILED : rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
