#include "instance/pg_server_config.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_facts.h"
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/common/state.h"
#include "vyr/core/env.h"
#include "vyr/errors.h"

namespace vyr::pg {

void db_server_config_defaults(DB_SERVER_CONFIG* cfg) {
  db_server_config_fill_defaults(db_backend_facts(), cfg);
  char tmp[1024] = {};
  if (MUB_get_temp_path(tmp, sizeof tmp) != 0) std::strcpy(tmp, "/tmp");
  wcopy_utf8(cfg->temp, DB_SERVER_CONFIG_TEMP_LEN, tmp);
}

int db_server_config_read_table(DB_INSTANCE* inst, int validate, DB_SERVER_CONFIG* cfg) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  db_server_config_defaults(cfg);
  if (!inst->schema_readable) return 0;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  cur.readsOnly();  // its transaction's end need not wait
  // The layer count is the primary's: it goes first, without waiting, and is answered
  // while the secondary reads the rows.
  db_layer_count_send_ahead(inst);
  std::u16string sql = from_utf8("SELECT prop_name, char_prop_value, num_prop_value FROM " +
                                 db_systab_name(inst, "vyr_server_config"));
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  while (rc == 0) {
    char name[64] = {};
    VYRWCHAR text[513] = {};
    int ind = 0, text_null = 0;
    int32_t num = 0;
    cur.getString(1, &ind, name, sizeof name);
    cur.getWString(2, &text_null, text, 513);
    cur.getInt(3, &ind, &num);
    db_server_config_apply_row(cfg, name, text_null ? nullptr : text, num, validate != 0);
    rc = cur.fetch();
  }
  if (cfg->defaultprecision == 0) cfg->defaultprecision = 64;
  if (rc != QO_NO_MORE_ROWS) {
    cur.close();
    db_layer_count_ahead_drop(inst);
    db_trans_rollback_secondary(inst);
    return rc;
  }
  cur.close();
  int64_t layers = 0;
  // A count that failed ahead is read again for its own failure.
  if (!db_layer_count_take_ahead(inst, &layers) && (rc = DB_instance_get_layer_count(inst, &layers)) != 0) {
    log_print(inst, 0, "Error %d in getting layer count for instance.\n", rc);
    db_trans_rollback_secondary(inst);
    return rc;
  }
  cfg->layer_cache_size = int32_t((layers / 5) * 5 + 10);
  return db_trans_commit_secondary(inst);
}

int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  if (cfg->defaultprecision == 32) return QO_PRECISION_MISMATCH;
  // The parameters govern every connection: only the admin writes them.
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  PgParamDef defs[3] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 512}, {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("INSERT INTO " + db_systab_name(inst, "vyr_server_config") +
                                 " (prop_name, char_prop_value, num_prop_value) VALUES ($1, $2, $3) ON CONFLICT "
                                 "(prop_name) DO UPDATE SET char_prop_value = EXCLUDED.char_prop_value, "
                                 "num_prop_value = EXCLUDED.num_prop_value");
  if ((rc = cur.prepareParams(inst, nullptr, sql.c_str(), 3, defs)) != 0) {
    log_print(inst, 0, "db_insert_server_config_table parse error.\n");
    return rc;
  }
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    const char* name = row.name;
    const bool is_temp = row.text != nullptr;
    const int32_t num = row.number;
    cur.setString(1, 0, name);
    cur.setWString(2, is_temp ? 0 : 1, is_temp ? row.text : u"");
    cur.setInt(3, 0, num);
    if ((rc = cur.execute()) != 0) {
      if (failed) {
        *failed = SERVER_CONFIG_PROPERTY{};
        wcopy_utf8(failed->name, 32, name);
        if (is_temp) wcopy(failed->char_value, 512, cfg->temp);
        failed->numeric_value = num;
      }
      log_print(inst, 0, "Error inserting following data into Server Config table:\n");
      log_print(inst, 0, "\tProperty name: %s\n", name);
      if (is_temp) {
        std::string t;
        t = vyr::core::narrow(cfg->temp);
        log_print(inst, 0, "\tCharactor property value : %s\n", t.c_str());
      }
      log_print(inst, 0, "\tNumeric property value : %d\n", int(num));
      cur.close();
      db_trans_rollback_secondary(inst);
      return rc;
    }
  }
  cur.close();
  return db_trans_commit_secondary(inst);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_svr_config_table_exists(DB_INSTANCE* inst) {
  return db_probe_table(inst, "1", db_systab_name(inst, "vyr_server_config"), 0);
}

int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  std::string tclause;
  int rc = db_storage_clause(st, DB_SYSTAB_B_STORAGE, &tclause);
  if (rc != 0) return rc;
  std::string table = db_systab_name(inst, "vyr_server_config");
  rc = db_sql_run(inst,
                  "CREATE TABLE " + table +
                      " (prop_name VARCHAR(32) NOT NULL, char_prop_value VARCHAR(512) NULL, num_prop_value INTEGER "
                      "NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name)" +
                      (tclause.empty() ? ")  WITHOUT OIDS" : ") " + tclause + " "),
                  1, 3);
  if (rc != 0) return rc;
  if ((rc = db_grant_revoke(inst, "SELECT", table, "PUBLIC", 1)) != 0) {
    DB_XERR saved = inst->common.xerr;
    db_sql_run(inst, "drop table " + table, 0, 3);
    inst->common.xerr = saved;
  }
  return rc;
}

int DB_server_config_read(DB_INSTANCE* inst, int32_t validate, DB_SERVER_CONFIG* cfg) {
  return db_server_config_read_table(inst, validate, cfg);
}

int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  return db_insert_server_config_table(inst, cfg, failed);
}

int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  return vyr::common::db_server_config_migrate_with(
      inst,
      [](DB_INSTANCE* i, bool* found) {
        int64_t n = 0;
        const int rc = db_sql_int64(i,
                                    "SELECT count(*) FROM " + db_systab_name(i, "vyr_server_config") +
                                        " WHERE prop_name = 'MAXGRIDSPERFEAT'",
                                    &n);
        db_trans_commit_secondary(i);
        *found = n >= 1;
        return rc;
      },
      failed);
}

}  // extern "C"
