#include "registry/pg_registration.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "registry/pg_column_registry.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"

struct PgRegistrationScans {
  vyr::pg::DBCursor plain;     // all, or a set of ids
  vyr::pg::DBCursor modified;  // modified in a lineage stretch
  bool plain_open = false;
  bool modified_open = false;
};

namespace vyr::pg {
namespace {

// Ids bound per statement at least, so the few statement shapes are reused.
constexpr size_t kMinIdParams = 30;

const char* const kColumns =
    "r.registration_id, r.database_name, r.table_name, r.owner, r.rowid_column, r.description, r.object_flags, "
    "r.registration_date, r.config_keyword, r.minimum_id::bigint, r.imv_view_name";

// Every read here runs its statement as soon as it is prepared.
void secondary(DBCursor& cur) {
  cur.useConnection(1);
  cur.disableSavepoint();
  cur.prepareAtFirstExecute();
}

void clear(DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->tag, "ReG", 4);
}

// The current row in the order of kColumns; NULL texts stay empty, a NULL minimum id
// reads as 1.
void fill(DBCursor& cur, DB_REGINFO* out) {
  clear(out);
  int ind = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  cur.getInt(1, &ind, &out->registration_id);
  cur.getWString(2, &ind, out->database_name, DB_REGINFO_NAME_LEN);
  cur.getWString(3, &ind, out->table_name, DB_REGINFO_TABLE_LEN);
  cur.getWString(4, &ind, out->owner, DB_REGINFO_NAME_LEN);
  cur.getWString(5, &ind, out->rowid_column, DB_REGINFO_NAME_LEN);
  cur.getWString(6, &ind, out->description, DB_REGINFO_DESCRIPTION_LEN);
  cur.getInt(7, &ind, &out->object_flags);
  if (cur.getInt(8, &ind, &i32) == 0 && !ind) out->registration_date = uint32_t(i32);
  cur.getWString(9, &ind, out->config_keyword, DB_REGINFO_NAME_LEN);
  out->minimum_id = (cur.getInt64(10, &ind, &i64) == 0 && !ind) ? i64 : 1;
  cur.getWString(11, &ind, out->imv_view_name, DB_REGINFO_TABLE_LEN);
}

// One row by a fixed filter with bound values; the bookkeeping transaction ends here.
int get_one(DB_INSTANCE* inst, const std::string& where, int count, const PgParamDef* defs,
            const std::vector<std::u16string>& texts, int32_t id, DB_REGINFO* out,
            const VYRWCHAR* columns_of = nullptr) {
  DBCursor cur;
  secondary(cur);
  cur.commitWithExecution();
  std::u16string sql = from_utf8(std::string("SELECT ") + kColumns + " FROM " + db_systab_name(inst, "vyr_table_registry") +
                                 " r WHERE " + where);
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), count, defs);
  if (rc != 0) return rc;
  if (texts.empty()) cur.setInt(1, 0, id);
  for (size_t i = 0; i < texts.size(); ++i) cur.setWString(int(i) + 1, 0, texts[i].c_str());
  if (columns_of) {
    db_column_registry_ahead(inst, columns_of, &cur);
    db_state_row_ahead(inst, &cur);
  }
  rc = cur.executeDiscard();
  if (columns_of) {
    db_column_registry_ahead_mark(inst);
    db_state_row_ahead_mark(inst);
  }
  if (rc == 0) fill(cur, out);
  cur.close();
  int crc = cur.committedWithExecution() ? 0 : db_trans_commit_secondary(inst);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  return rc != 0 ? rc : crc;
}

PgRegistrationScans* scans(DB_INSTANCE* inst) {
  if (!inst->reg_scans) inst->reg_scans = new (std::nothrow) PgRegistrationScans;
  return inst->reg_scans;
}

// The outcome of an execute or fetch: a row fills the record; the end commits the
// read, a failure rolls it back, and both close the scan.
int row_or_end(DB_INSTANCE* inst, DBCursor& cur, int rc, bool& open, DB_REGINFO* out) {
  if (rc == 0) {
    open = true;
    fill(cur, out);
    return 0;
  }
  cur.close();
  open = false;
  if (rc == QO_NO_MORE_ROWS)
    db_trans_commit_secondary(inst);
  else
    db_trans_rollback_secondary(inst);
  return rc;
}

// Runs a prepared scan (rc: the preparing and binding so far) and answers its first record.
int started(DB_INSTANCE* inst, DBCursor& cur, int rc, bool& open, DB_REGINFO* out) {
  return row_or_end(inst, cur, rc == 0 ? cur.execute() : rc, open, out);
}

// The next row of an open scan.
int next(DB_INSTANCE* inst, DBCursor& cur, bool& open, DB_REGINFO* out) {
  if (!open) return QO_SCAN_NOT_OPEN;
  return row_or_end(inst, cur, cur.fetch(), open, out);
}

// Opens the scan over the registrations the user may see: his own and those whose
// table grants him (a role of his, or PUBLIC) a privilege. The per-table test always
// runs: a privilege kind held on some other table says nothing about this one.
int open_plain(DB_INSTANCE* inst, PgRegistrationScans* s, const std::vector<int32_t>* ids, DB_REGINFO* out) {
  DBCursor& cur = s->plain;
  cur.close();
  s->plain_open = false;
  secondary(cur);
  std::string registry = db_systab_name(inst, "vyr_table_registry");
  std::string from = registry + " r";
  // The admin, who keeps every registration, sees them all.
  from += " WHERE (r.owner = session_user OR session_user = " + db_sql_literal(db_admin_schema(inst)) + " OR EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN "
          "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = coalesce(r.schema, r.owner) AND "
          "c.relname = r.table_name AND pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')))";
  std::vector<PgParamDef> defs;
  if (ids) {
    size_t n = ids->size() < kMinIdParams ? kMinIdParams : ids->size();
    std::string list;
    for (size_t i = 0; i < n; ++i) list += (i ? ",$" : "$") + std::to_string(i + 1);
    from += " AND r.registration_id IN (" + list + ")";
    defs.assign(n, PgParamDef{PG_CT_INTEGER, 4});
  }
  std::u16string sql =
      from_utf8(std::string("SELECT ") + kColumns + " FROM " + from + " ORDER BY r.registration_id");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < defs.size(); ++i)
    rc = cur.setInt(int(i) + 1, 0, i < ids->size() ? (*ids)[i] : 0);
  return started(inst, cur, rc, s->plain_open, out);
}

}  // namespace

int db_registry_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  clear(out);
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  return get_one(inst, "r.registration_id = $1", 1, defs, {}, registration_id, out);
}

int db_registry_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_REGINFO* out, bool columns_too) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  clear(out);
  VYRWCHAR database[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
  int rc = DB_table_parse_name(inst, name, database, owner, table);
  if (rc != 0) return rc;
  std::string t;
  t = vyr::core::narrow(table);
  if (t.size() >= 7 && strncasecmp(t.c_str(), "keyset_", 7) == 0) return QO_TABLE_NOREGISTERED;
  if (!inst->open.system_tables) return QO_TABLE_NOREGISTERED;
  static const PgParamDef defs[3] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}};
  return get_one(inst, "r.table_name = $1 AND r.owner = $2 AND r.database_name = $3", 3, defs,
                 {table, owner, database}, 0, out, columns_too ? name : nullptr);
}

int S_registration_scan(DB_INSTANCE* inst, int32_t start, int32_t id_count, const int32_t* ids, DB_REGINFO* out) {
  if (!inst || !out || id_count < 0 || (id_count > 0 && !ids)) return QO_INVALID_POINTER;
  PgRegistrationScans* s = scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  if (!start) return next(inst, s->plain, s->plain_open, out);
  if (!ids) return open_plain(inst, s, nullptr, out);
  if (id_count == 0) {
    s->plain.close();
    s->plain_open = false;
    return QO_NO_MORE_ROWS;
  }
  std::vector<int32_t> list(ids, ids + id_count);
  return open_plain(inst, s, &list, out);
}

int S_registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!start || !bitmap) return S_registration_scan(inst, start, 0, nullptr, out);
  std::vector<int32_t> ids;
  for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1)) {
    if (b + 1 > INT32_MAX) return QO_INVALID_PARAM_VALUE;  // no registration id is that large
    ids.push_back(int32_t(b + 1));
  }
  static const int32_t none = 0;  // an empty list, not "every registration"
  return S_registration_scan(inst, start, int32_t(ids.size()), ids.empty() ? &none : ids.data(), out);
}

int S_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low, int64_t high, int64_t lineage,
                                 DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  PgRegistrationScans* s = scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  if (!start) return next(inst, s->modified, s->modified_open, out);
  DBCursor& cur = s->modified;
  cur.close();
  s->modified_open = false;
  secondary(cur);
  static const PgParamDef defs[3] = {{PG_CT_INT64, 8}, {PG_CT_INT64, 8}, {PG_CT_INT64, 8}};
  std::u16string sql = from_utf8(
      std::string("SELECT ") + kColumns + " FROM " + db_systab_name(inst, "vyr_table_registry") +
      " r WHERE r.registration_id IN (SELECT m.registration_id FROM " + db_systab_name(inst, "vyr_mvtables_modified") +
      " m WHERE m.state_id IN (SELECT l.lineage_id FROM " + db_systab_name(inst, "vyr_state_lineages") +
      " l WHERE l.lineage_name = $1 AND l.lineage_id >= $2 AND l.lineage_id < $3)) ORDER BY r.registration_id");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
  if (rc == 0) rc = cur.setInt64(1, 0, lineage);
  if (rc == 0) rc = cur.setInt64(2, 0, low);
  if (rc == 0) rc = cur.setInt64(3, 0, high);
  return started(inst, cur, rc, s->modified_open, out);
}

void db_registration_scans_free(DB_INSTANCE* inst) {
  if (!inst) return;
  delete inst->reg_scans;
  inst->reg_scans = nullptr;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return S_registration_scan(inst, start, 0, nullptr, out);
}

// ANALYZE (or VACUUM) of the engine's tables and of every registered table with its side
// tables.
extern "C" int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR* options) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_require_admin(inst); rc != 0) return rc;
  std::string opt;
  if (options) opt = vyr::core::narrow(options);
  for (char& c : opt) c = char(std::toupper(static_cast<unsigned char>(c)));
  const bool verbose = opt.find("VERBOSE") != std::string::npos;
  std::string prefix;
  if (opt.find("VACUUM") != std::string::npos) prefix = opt.find("FULL") != std::string::npos ? "VACUUM FULL" : "VACUUM";
  DB_trans_def_start(inst);
  static const char* const tables[] = {
      "vyr_archives",      "vyr_column_registry",   "vyr_compress_log",     "vyr_geometry_columns",
      "vyr_layers",        "vyr_layer_locks",       "vyr_layer_stats",      "vyr_lineages_modified",
      "vyr_locators",      "vyr_metadata",          "vyr_mvtables_modified", "vyr_object_ids",
      "vyr_object_locks",  "vyr_raster_columns",    "vyr_server_config",    nullptr,
      "vyr_state_lineages", "vyr_state_locks",      "vyr_states",           "vyr_table_locks",
      "vyr_table_registry", "vyr_tables_modified",  "vyr_versions",         "vyr_xml_columns",
      "vyr_xml_index_tags", "vyr_xml_indexes"};
  auto analyze = [&](const std::string& table) {
    int rc;
    if (!prefix.empty()) {
      std::string pre = prefix;
      if (pre == "VACUUM FULL" &&
          db_sql_run(inst, "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE NOWAIT", 0, 2) != 0)
        pre = "VACUUM";
      std::string sql = pre + (verbose ? " VERBOSE ANALYZE " : " ANALYZE ") + table + " ";
      // VACUUM runs outside a transaction block.
      db_trans_commit_end(inst);
      log_print(inst, 1, "S_update_table_statistics SQL: %s\n", sql.c_str());
      rc = db_sql_run(inst, sql, 1, 2);
      db_trans_begin_primary(inst);
    } else {
      std::string sql = std::string(verbose ? "ANALYZE VERBOSE " : "ANALYZE ") + table + " ";
      log_print(inst, 1, "S_update_table_statistics SQL: %s\n", sql.c_str());
      rc = db_sql_run(inst, sql, 1, 2);
    }
    return rc;
  };
  for (const char* t : tables) {
    // Tables this instance does not keep (a PostGIS kwexstore has no geometry-columns
    // table, an instance without compression no compress log) are skipped.
    std::string table = t ? db_systab_name(inst, t) : db_srid_table_name();
    int rc = db_probe_table(inst, "*", table, 0);
    if (rc == QO_TABLE_NOEXIST) continue;
    if (rc == 0) rc = analyze(table);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  return db_registered_tables_each(inst, analyze);
}
