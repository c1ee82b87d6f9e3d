// What the set-up driver asks of the PostgreSQL back-end besides the table creators:
// the instances catalogue, the table upgrades (PostgreSQL's tables never had the older
// layouts those upgrades convert, so they answer 0), the upgrade of registered tables
// and of the kwexstore item tables, and dropping or renaming a table.
#include <libpq-fe.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// A name made by the engine, quoted for SQL by libpq ("" when it cannot be).
std::string ident(DB_INSTANCE* inst, const std::string& name) {
  if (!inst->primary) return "";
  char* q = PQescapeIdentifier(inst->primary, name.c_str(), name.size());
  if (!q) return "";
  std::string out = q;
  PQfreemem(q);
  return out;
}

std::string utf8(const VYRWCHAR* s) {
  std::string out;
  if (s) out = vyr::core::narrow(s);
  return out;
}

// ---- instances catalogue ----

// A PostgreSQL database holds one kwexstore, in the admin schema, with id 0.
constexpr int32_t kMasterInstanceId = 0;

std::string instances_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_instances"); }

// Rows of an open scan, per instance; a scan is read whole when it starts (the
// catalogue holds one row per kwexstore of the database).
struct InstanceScan {
  std::vector<DB_INSTANCE_INFO> rows;
  size_t next = 0;
};
std::mutex g_scan_mutex;
std::map<DB_INSTANCE*, InstanceScan> g_scans;

int read_instances(DB_INSTANCE* inst, std::vector<DB_INSTANCE_INFO>* rows) {
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT instance_id, instance_name FROM " + instances_table(inst) +
                                 " ORDER BY instance_id");
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  while (rc == 0) {
    DB_INSTANCE_INFO row{};
    int ind = 0;
    int32_t id = 0;
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    cur.getInt(1, &ind, &id);
    cur.getWString(2, &ind, name, PG_OBJECT_NAME_LEN);
    size_t n = std::char_traits<char16_t>::length(name);
    // Names longer than the record's fields are refused, never cut.
    if (n >= sizeof row.schema / sizeof row.schema[0]) return QO_INVALID_NAME;
    row.id = id;
    std::memcpy(row.schema, name, n * sizeof(VYRWCHAR));
    for (size_t i = 0; i < n; ++i) {
      char16_t c = name[i];
      row.name[i] = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
    }
    rows->push_back(row);
    rc = cur.fetch();
  }
  // No catalogue yet means no kwexstore listed.
  return rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// ---- registered tables ----

bool last_error_is_state(DB_INSTANCE* inst, const char16_t* state) {
  return db_find_nocase(std::u16string(inst->common.xerr.text), state) != std::u16string::npos ||
         db_find_nocase(std::u16string(inst->common.xerr.message), state) != std::u16string::npos;
}


// Rebuilds the global-id indexes of multiversioned tables whose uuid_<id> index exists.
int db_upgrade_globalid_index(DB_INSTANCE* inst) {
  std::string cr = db_systab_name(inst, "vyr_column_registry");
  std::string reg = db_systab_name(inst, "vyr_table_registry");
  std::u16string sql = from_utf8(
      "SELECT a.schema,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column FROM " + cr +
      " a, " + reg +
      " b WHERE a.object_flags = 256 and a.schema = b.owner and a.table_name = b.table_name and b.table_name "
      "NOT LIKE 'kwx_%'");
  struct Row {
    std::string owner, table, column, rowid;
    int32_t id, flags;
  };
  std::vector<Row> rows;
  {
    DBCursor cur;
    if (cur.prepare(inst, nullptr, sql.c_str()) != 0) return 0;
    int rc = cur.execute();
    while (rc == 0) {
      VYRWCHAR o[PG_OBJECT_NAME_LEN] = {}, t[PG_OBJECT_NAME_LEN] = {}, c[PG_OBJECT_NAME_LEN] = {},
               r[PG_OBJECT_NAME_LEN] = {};
      int ind = 0;
      Row row{};
      cur.getWString(1, &ind, o, PG_OBJECT_NAME_LEN);
      cur.getWString(2, &ind, t, PG_OBJECT_NAME_LEN);
      cur.getWString(3, &ind, c, PG_OBJECT_NAME_LEN);
      cur.getInt(4, &ind, &row.id);
      cur.getInt(5, &ind, &row.flags);
      cur.getWString(6, &ind, r, PG_OBJECT_NAME_LEN);
      row.owner = utf8(o), row.table = utf8(t), row.column = utf8(c), row.rowid = utf8(r);
      rows.push_back(row);
      rc = cur.fetch();
    }
    if (rows.empty()) return 0;
  }
  DBCursor probe;
  PgParamDef defs[3] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 32}, {PG_CT_STRING, 160}};
  std::u16string probe_sql = u"SELECT 1 FROM pg_catalog.pg_index i, pg_catalog.pg_class t , pg_catalog.pg_class c, "
                             u"pg_catalog.pg_namespace n WHERE ( c.relname = $1 ) AND (c.relnamespace = n.oid AND "
                             u"n.nspname = $2) AND (t.relname = $3) AND (t.oid = i.indexrelid) AND (c.oid = i.indrelid)";
  if (int rc = probe.prepareParams(inst, nullptr, probe_sql.c_str(), 3, defs)) return rc;
  for (const Row& row : rows) {
    if (!(row.flags & 8)) continue;
    std::string uuid = "uuid_" + std::to_string(row.id);
    probe.setString(1, 0, row.table.c_str());
    probe.setString(2, 0, row.owner.c_str());
    probe.setString(3, 0, uuid.c_str());
    int rc = probe.execute();
    if (rc == QO_NO_MORE_ROWS) continue;  // no such index: nothing to rebuild for this table
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "db_upgrade_globalid_index - execute error (%d).\n", rc);
      return rc;
    }
    std::string id = std::to_string(row.id);
    std::string s = ident(inst, row.owner), t = ident(inst, row.table), g = ident(inst, row.column),
                r = ident(inst, row.rowid), adds = ident(inst, "a" + id);
    if (s.empty() || t.empty() || g.empty() || r.empty()) continue;
    // Results are not checked: each index is an optimisation the tables work without.
    const std::string columns = " ON " + s + "." + t + "(" + g + "," + r + ")";
    int u = db_sql_run(inst, "CREATE UNIQUE INDEX UUID_OID_" + id + columns, 0, 2);
    if (u == QO_DBMS_OBJECT_EXISTS || u == QO_INDEX_EXISTS || u == QO_OBJECT_EXISTS) {
      // An earlier run's unique index stays; only one without uniqueness is made again.
      int64_t unique = 0;
      db_sql_int64(inst,
                   "SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON "
                   "n.oid = c.relnamespace WHERE i.indisunique AND c.relname = 'uuid_oid_" + id +
                       "' AND n.nspname = " + db_sql_literal(row.owner),
                   &unique);
      if (unique == 0) {
        db_sql_run(inst, "DROP INDEX IF EXISTS " + s + ".UUID_OID_" + id, 0, 2);
        u = db_sql_run(inst, "CREATE UNIQUE INDEX UUID_OID_" + id + columns, 0, 2);
      }
    }
    // Rows that share a global id and row id keep the index from being unique.
    if (u != 0 && last_error_is_state(inst, u"23505")) db_sql_run(inst, "CREATE INDEX UUID_OID_" + id + columns, 0, 2);
    db_sql_run(inst, "CREATE INDEX UUID_" + id + "_A ON " + s + "." + adds + "(" + g + ")", 0, 2);
    db_sql_run(inst, "CREATE INDEX UUID_OID_" + id + "_A ON " + s + "." + adds + "(" + g + "," + r + ")", 0, 2);
    const std::u16string table = from_utf8(row.owner + "." + row.table);
    DB_table_update_dbms_stats(inst, table.c_str(), nullptr, nullptr, 34);  // the table and its adds table
  }
  return 0;
}

// ---- kwexstore item tables ----

struct ItemTable {
  const char* table;
  const char* trigger;
  const char* types;  // item types whose changes do not count
};
const ItemTable kItemTables[] = {
    {"KWX_ITEMS", "KWX_ITEMS_TAB_TR",
     "('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}',  '{D98421EB-D582-4713-9484-43304D0810F6}',  "
     "'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}',  '{5B966567-FB87-4DDE-938B-B4B37423539D}',  "
     "'{D86502F9-9758-45C6-9D23-6DD1A0107B47}')"},
    {"KWX_ITEMRELATIONSHIPS", "KWX_ITEMS_REL_TR",
     "('{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}',  '{CC28387C-441F-4D7C-A802-41A160317FE0}',  "
     "'{79CC71C8-B7D9-4141-9014-B6373E236ABB}',  '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}')"},
};

// Change-counting triggers of the item tables (all names here are the engine's own).
int db_kwx_item_triggers_upgrade(DB_INSTANCE* inst) {
  std::string counter = db_systab_name(inst, "KWX_TABLES_LAST_MODIFIED");
  const char* admin = db_admin_schema(inst);
  for (const ItemTable& it : kItemTables) {
    int64_t n = 0;
    if (db_sql_int64(inst, std::string("select count(*) from pg_class where relname = lower('") + it.table +
                               "')  and relkind = 'r'",
                     &n) != 0 ||
        n == 0)
      continue;
    for (const char* suffix : {"", "_IU", "_D"}) {
      int rc = db_sql_run(inst, std::string("DROP TRIGGER ") + it.trigger + suffix + " ON " + admin + "." + it.table, 1, 3);
      if (rc != 0 && rc != QO_TYPE_MISSING) return rc;
    }
    std::string fn = std::string("CREATE OR REPLACE FUNCTION ") + admin + "." + it.trigger +
                     "_func() RETURNS trigger AS ' BEGIN \nUPDATE " + counter +
                     " SET last_modified_count = last_modified_count + 1 \nWHERE table_name = ''" + it.table +
                     "'' ; \nIF NOT FOUND THEN \nINSERT INTO " + counter + " VALUES (''" + it.table +
                     "'', 1); \nEND IF; \nIF (TG_OP = ''DELETE'') THEN \nRETURN OLD; \nELSE \nRETURN NEW; \nEND IF; "
                     "\nEND; ' LANGUAGE plpgsql SECURITY DEFINER SET search_path = vyr, pg_catalog, pg_temp; ";
    if (int rc = db_sql_run(inst, fn, 1, 3)) return rc;
    for (const char* row : {"NEW", "OLD"}) {
      bool insert = std::strcmp(row, "NEW") == 0;
      std::string trg = std::string("CREATE TRIGGER ") + it.trigger + (insert ? "_IU AFTER INSERT OR UPDATE" : "_D AFTER DELETE") +
                        " ON " + admin + "." + it.table + " FOR EACH ROW WHEN (" + row + ".TYPE NOT IN " + it.types +
                        ") EXECUTE PROCEDURE " + admin + "." + it.trigger + "_func(); ";
      if (int rc = db_sql_run(inst, trg, 1, 3)) return rc;
    }
  }
  return 0;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// The catalogue is made by the first row insert: the table driver treats it as present.
VYR_EXPORT int DB_instance_instances_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  std::string index_clause, table_clause;
  if (int rc = db_storage_clause(st, 1, &index_clause)) return rc;
  if (int rc = db_storage_clause(st, 0, &table_clause)) return rc;
  std::string t = instances_table(inst);
  std::string sql = "CREATE TABLE " + t +
                    " (instance_id INTEGER NOT NULL, instance_name VARCHAR(32) NOT NULL, creation_date TIMESTAMP "
                    "NOT NULL, status INTEGER NOT NULL, time_last_modified TIMESTAMP NULL, CONSTRAINT instances_pk "
                    "PRIMARY KEY (instance_id) " +
                    index_clause + ", CONSTRAINT instances_uk UNIQUE (instance_name) " + index_clause + ") " +
                    table_clause;
  if (int rc = db_sql_run(inst, sql, 1, 3)) return rc;
  if (int rc = db_grant_revoke(inst, "SELECT", t, "PUBLIC", 1)) {
    db_sql_run(inst, "DROP TABLE " + t, 0, 3);
    return rc;
  }
  return 0;
}

// The admin schema's row, added once; the catalogue is created first when missing.
VYR_EXPORT int DB_sp_instances_def_insert(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::string t = instances_table(inst);
  int rc = db_probe_table(inst, "instance_id", t, 0);
  if (rc == QO_TABLE_NOEXIST) rc = DB_instance_instances_table_create(inst, nullptr);
  if (rc != 0) return rc;
  std::string name = db_sql_literal(db_admin_schema(inst));
  return db_sql_run(inst,
                    "INSERT INTO " + t +
                        " (instance_id, instance_name, creation_date, status, time_last_modified) SELECT " +
                        std::to_string(kMasterInstanceId) + ", " + name +
                        ", LOCALTIMESTAMP, 1, LOCALTIMESTAMP WHERE NOT EXISTS (SELECT 1 FROM " + t +
                        " WHERE instance_name = " + name + ")",
                    1, 3);
}

// mode 1 starts (and answers the first row), 2 answers the next, 3 ends; -4 after the last.
VYR_EXPORT int DB_instance_scan(DB_INSTANCE* inst, int32_t mode, DB_INSTANCE_INFO* row) {
  if (!inst) return QO_INVALID_POINTER;
  std::lock_guard<std::mutex> lock(g_scan_mutex);
  if (mode == 3) {
    g_scans.erase(inst);
    return 0;
  }
  if (mode != 1 && mode != 2) return QO_INVALID_PARAM_VALUE;
  if (!row) return QO_INVALID_POINTER;
  *row = DB_INSTANCE_INFO{};
  if (mode == 1) {
    InstanceScan scan;
    if (int rc = read_instances(inst, &scan.rows)) {
      g_scans.erase(inst);
      return rc;
    }
    g_scans[inst] = std::move(scan);
  }
  auto it = g_scans.find(inst);
  if (it == g_scans.end()) return QO_SCAN_NOT_OPEN;
  if (it->second.next >= it->second.rows.size()) {
    g_scans.erase(it);
    return QO_NO_MORE_ROWS;
  }
  *row = it->second.rows[it->second.next++];
  return 0;
}

// The layouts these upgrades convert predate the PostgreSQL back-end: its tables are
// already current (the other upgrades of that kind are written once, in common/exports).
VYR_EXPORT int DB_instance_column_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_rascol_constraint_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
// State lineages are an ordinary table here; there is no index-organised form to convert.
VYR_EXPORT int DB_instance_lineages_convert_iot_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
// Layers carry no user triggers on PostgreSQL.
VYR_EXPORT int DB_layer_upgrade_user_triggers(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

VYR_EXPORT int DB_registered_tables_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_upgrade_globalid_index(inst);
  return 0;
}

VYR_EXPORT int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  if (release->release > 103003) return 0;
  return db_kwx_item_triggers_upgrade(inst);
}

}  // extern "C"
