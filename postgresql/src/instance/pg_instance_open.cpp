#include "instance/pg_instance_open.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "statement/pg_connection.h"
#include "stream/pg_archive_diff.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_dbtune.h"
#include "connection/pg_error.h"
#include "catalog/pg_instance_query.h"
#include "layers/pg_layer_cache.h"
#include "logfile/pg_log.h"
#include "instance/pg_backend_services.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "registry/pg_registration.h"
#include "shared_state/pg_pinfo.h"
#include "shared_state/pg_proxy_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "connection/pg_slots.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trace.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "vyr/pg/dialect.h"
#include "vyr/common/admin_settings.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_cache_take_over.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/config.h"
#include "vyr/core/env.h"
#include "vyr/server_config.h"
#include "tables/pg_table_catalog.h"
#include "versioning/pg_states.h"
#include "vyr/shape/coordref.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

using U = std::u16string;

// The text without blanks (server-list entries carry none).
U without_blanks(const U& s) {
  U out;
  for (char16_t c : s)
    if (c != u' ') out += c;
  return out;
}

// A connect failure: refusals keep their codes, anything else becomes -51 with the
// DBMS's record in the extended error.
int connect_failure(DB_INSTANCE* inst, const DB_PG_ERROR& e) {
  if (e.code == QO_INVALID_USER || e.code == QO_INVALID_DATABASE || e.code == QO_DB_NAME_MIXED_CASE ||
      e.code == QO_DB_NAME_UPPER_CASE)
    return e.code;
  log_print(inst, 0, "DB_open_instance() PCC_connect error: %d\n", e.code);
  db_instance_set_pg_xerr(inst, e);
  return QO_DB_IO_ERROR;
}

// Administration settings of the installation (etc/pemvar.defs, PostgreSQL section).
U admin_setting(const char* name, const char* fallback) {
  return vyr::common::admin_setting(VYR_DBMS_POSTGRESQL, name, fallback);
}

int make_shape_names(PgShapeAttrNames& n) {
  n.select_list = static_cast<VYRWCHAR**>(std::calloc(1, sizeof(VYRWCHAR*)));
  n.table_list = static_cast<VYRWCHAR**>(std::calloc(1, sizeof(VYRWCHAR*)));
  if (!n.select_list || !n.table_list) return -1;
  n.select_list[0] = static_cast<VYRWCHAR*>(std::calloc(PG_SHAPE_SELECT_LEN, sizeof(VYRWCHAR)));
  n.table_list[0] = static_cast<VYRWCHAR*>(std::calloc(PG_SHAPE_TABLE_LEN, sizeof(VYRWCHAR)));
  if (!n.select_list[0] || !n.table_list[0]) return QO_OUT_OF_MEMORY;
  n.select_list[0][0] = u'*';
  n.select_count = 1;
  n.table_count = 1;
  return 0;
}

void free_shape_names(PgShapeAttrNames& n) {
  if (n.select_list) std::free(n.select_list[0]);
  if (n.table_list) std::free(n.table_list[0]);
  std::free(n.select_list);
  std::free(n.table_list);
  n = PgShapeAttrNames();
}

void free_coordrefs(DB_INSTANCE* inst) {
  for (int32_t i = 0; i < inst->open.coordref_count; ++i)
    if (inst->open.coordrefs && inst->open.coordrefs[i]) {
      // Each cached reference owns its copy of the definition text.
      std::free(inst->open.coordrefs[i]->description);
      KxCoordRefFree(inst->open.coordrefs[i]);
    }
  std::free(inst->open.coordrefs);
  inst->open.coordrefs = nullptr;
  inst->open.coordref_count = 0;
}

// What belongs to the current user of a pooled instance (close steps 2 to 5).
void release_user_state(DB_INSTANCE* inst) {
  db_session_trace_end(inst);
  inst->trace_level = 0;
  inst->trace_statements = 0;
  db_extent_stats_cache_free(inst);
}

// The primary's catalogue caches warmed for a session's first query while its login
// goes on on the secondary (pg_warm.h): the layer read, a table's columns and the
// shape functions of a spatial select, each matching nothing.
void warm_primary(DB_INSTANCE* inst) {
  if (!inst->open.system_tables || inst->postgis_install) return;
  std::vector<PgWarmStatement> list;
  // The shared-state manager's first reads, first: a later statement's failure cannot
  // keep them from their rows.
  if (!inst->open.read_only) {
    list.push_back({db_opening_reads_sql(inst), 0, db_opening_reads_keep});
    inst->opening = PgOpeningReads{};
    inst->opening.reads.read_at = static_cast<int64_t>(std::time(nullptr));
  }
  list.push_back({std::string(layer_sql().columns) + " FROM " + db_systab_name(inst, "vyr_layers") + " ly, " +
                      db_srid_table_name() +
                      " sr WHERE ly.srid = sr.srid AND ly.database_name = $1 AND ly.table_name = $2 AND ly.owner = $3",
                  3});
  list.push_back({vyr::core::narrow(kTableColumnsSql), 3});
  list.push_back({db_postgis_srid_sql(-1), 0});
  if (inst->postgis_schema[0]) {
    // A point's EWKB as the filter of a query's box; the row is a NULL shape.
    const std::string g = vyr::core::narrow(inst->postgis_schema) + ".";
    list.push_back({"SELECT " + g + "st_asewkb(" + g + "ST_setSRID(w.shape,-1)) FROM (SELECT NULL::" + g +
                        "geometry AS shape) w WHERE ((w.shape OPERATOR(" + g + "&&) " + g + "ST_setSRID(" + g +
                        "ST_GeomFromEWKB('\\x0101000000000000000000f03f000000000000f03f'::bytea),0)) = 't')",
                    0});
  }
  // The log files' start asks whether the owner's catalogue exists.
  db_log_catalogue_probe_ahead(inst, &list);
  // The server asks for the session's user once its start's bookkeeping is done.
  list.push_back(db_real_user_ahead(inst));
  if (!db_primary_warm_send(inst, list)) {
    db_real_user_ahead_drop(inst);
    db_log_catalogue_probe_ahead_drop(inst);
  }
}

}  // namespace

int S_split_name_list(const VYRWCHAR* text, VYRWCHAR*** list, int32_t* count) {
  if (!text || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  U rest(text);
  VYRWCHAR** out = nullptr;
  int32_t n = 0;
  auto fail = [&]() {
    S_free_name_list(out, n);
    *list = nullptr;
    *count = 0;
    return QO_OUT_OF_MEMORY;
  };
  while (!rest.empty()) {
    size_t sep = rest.find(u'#');
    if (sep == U::npos) sep = rest.find(u';');
    U entry = without_blanks(sep == U::npos ? rest : rest.substr(0, sep));
    rest = sep == U::npos ? U() : rest.substr(sep + 1);
    if (entry.empty()) continue;  // "a##b", a trailing separator: no empty entries
    auto** grown = static_cast<VYRWCHAR**>(std::realloc(out, size_t(n + 1) * sizeof(VYRWCHAR*)));
    if (!grown) return fail();
    out = grown;
    out[n] = static_cast<VYRWCHAR*>(std::malloc((entry.size() + 1) * sizeof(VYRWCHAR)));
    if (!out[n]) return fail();
    std::memcpy(out[n], entry.c_str(), (entry.size() + 1) * sizeof(VYRWCHAR));
    ++n;
  }
  *list = out;
  *count = n;
  return 0;
}

void S_free_name_list(VYRWCHAR** list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

std::string db_datasource_file_path() {
  const char* dir = env_value("DATASOURCEDIR");
  if (dir && *dir) return vyr::core::path_join(dir, "dsconnections.lst");
  const char* home = env_value("DIZUVEV");
  std::string base = vyr::core::path_join(home && *home ? home : "", "DatabaseSupport");
  return vyr::core::path_join(base, "dsconnections.lst");
}

int db_connect_server_list(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* user,
                           const VYRWCHAR* password) {
  U server(inst->common.hooks.server_part);
  U text = server;
  size_t dsid = db_find_nocase(server, u"DSID=");
  if (dsid != U::npos) {
    std::string key, path = db_datasource_file_path();
    key = vyr::core::narrow(without_blanks(server.substr(dsid + 5)).c_str());
    VYRWCHAR value[1024] = {};
    int rc = db_read_datasource_file(inst, path.c_str(), key.c_str(), value, 1024);
    if (rc != 0) return rc;
    text = value;
  }
  VYRWCHAR** list = nullptr;
  int32_t count = 0;
  int rc = S_split_name_list(text.c_str(), &list, &count);
  if (rc != 0) return rc;
  if (count == 0) {
    // Nothing to connect to is a failure, not an open instance without connections.
    db_xerr_set_a(&inst->common.xerr, QO_INVALID_PARAM_VALUE, 0, "The server list names no server.");
    log_print(inst, 0, "DB_open_instance() empty server list.\n");
    return QO_INVALID_PARAM_VALUE;
  }
  DB_PG_ERROR e = db_pg_error_make(0, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) db_pg_disconnect(inst);  // the failed attempt's handles
    e = PCC_connect(inst, list[i], user, password, database);
    if (e.code == 0) break;
  }
  S_free_name_list(list, count);
  if (e.code != 0) return connect_failure(inst, e);
  vyr_xerr_clear(&inst->common.xerr);  // earlier entries' failures are not this open's
  return 0;
}

int db_pinfo_purge_processes(DB_INSTANCE* inst) {
  if (!inst || !inst->open.system_tables || inst->open.read_only || !inst->secondary) return 0;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN];
  int rc = db_make_vyr_object_name(inst, "VYR_purge_processes", fn);
  if (rc != 0) return rc;
  U sql = u"SELECT " + U(fn) + u" ()";
  {
    DBCursor cur;
    cur.useConnection(1);
    cur.disableSavepoint();
    rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  }
  db_trans_commit_secondary(inst);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* database, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = new (std::nothrow) DB_INSTANCE();
  if (!inst) return QO_OUT_OF_MEMORY;
  *out = inst;  // from here on the caller closes it, also after a failure
  try {
    if (hooks) inst->common.hooks = *hooks;
    inst->common.log = log;
    inst->clock_offset = 2147483647;
    inst->open.system_tables = 1;
    inst->superuser = 0;

    // The database: the hooks' name stands in for an empty argument or "null=database".
    const VYRWCHAR* hook_db = inst->common.hooks.default_database;
    bool hook_db_set = hook_db && *hook_db;
    U db = database ? U(database) : U();
    if (db.empty() || wcasecmp(db.c_str(), u"null=database") == 0) db = hook_db_set ? U(hook_db) : U(u"vyr");
    U own_name = hook_db_set ? U(hook_db) : db;
    size_t caret = own_name.find(u'^');
    if (caret != U::npos) own_name = own_name.substr(caret + 1);
    if (own_name.size() >= sizeof inst->open.db_name / sizeof(VYRWCHAR)) return QO_INVALID_DATABASE;
    wcopy(inst->open.db_name, sizeof inst->open.db_name / sizeof(VYRWCHAR), own_name.c_str());

    U server(inst->common.hooks.server_part);
    int rc;
    if (!server.empty() && (server.find(u'#') != U::npos || db_find_nocase(server, u"DSID=") != U::npos)) {
      if ((rc = db_connect_server_list(inst, db.c_str(), user, password)) != 0) return rc;
    } else {
      DB_PG_ERROR e =
          PCC_connect(inst, server.empty() ? nullptr : server.c_str(), user, password, db.c_str(), true);
      if (e.code != 0) return connect_failure(inst, e);
    }

    db_instance_set_session_user(inst, user);
    // The common caches reach the catalogue through these from now on.
    db_backend_services_install(inst);
    if ((rc = db_desc_cache_take_over(&inst->common.desc_cache, inst, inst->user_name)) != 0) return rc;

    if (int level = db_session_trace_level(env_value("VYRSERVERTRACE")); level > 0) {
      // The trace writes on the secondary connection.
      if (DB_PG_ERROR e = db_secondary_login_finish(inst); e.code != 0) return connect_failure(inst, e);
      if ((rc = db_session_trace_init(inst, level)) != 0) return rc;
    }

    // Without the engine's tables (or when the caller asks for it) the instance works
    // as one on a bare database.
    VYRWCHAR layers[PG_OBJECT_NAME_LEN];
    db_make_layer_table_name(inst, layers);
    // Asked of the catalogue (a missing schema reads as a missing table), so opening a
    // bare database leaves no error in the server's log.
    std::string layers_name;
    layers_name = vyr::core::narrow(layers);
    rc = db_probe_table(inst, "*", layers_name, 0);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    if (rc == QO_TABLE_NOEXIST || inst->common.hooks.admin_mode != 0) inst->open.system_tables = 0;

    int32_t flag = 0;
    if (db_instance_user_is_superuser(inst, &flag) == 0 && flag > 0) inst->superuser = 1;
    if ((rc = db_instance_is_read_only(inst, &flag)) != 0) return rc;
    inst->open.read_only = flag;
    // The primary's checks above ran while the secondary logged in, and so do the type
    // ids; from here on both.
    if (DB_PG_ERROR e = db_type_oids_while_secondary_logs_in(inst); e.code == QO_DB_IO_ERROR)
      return connect_failure(inst, e);
    // With the geometry type's id known PostGIS's version is a read on the primary alone:
    // it goes while the secondary still logs in, not after.
    const bool version_beside = inst->oids.geometry > 0;
    if (version_beside && (rc = db_get_postgis_version(inst, inst->postgis_version)) != 0) return rc;
    // A server checks the instance's status right after the open: the primary reads it
    // while it waits for the secondary.
    if (version_beside) db_instance_status_send_ahead(inst);
    if (DB_PG_ERROR e = db_secondary_login_finish(inst); e.code != 0) return connect_failure(inst, e);

    log_print(inst, 1, "Instance initialized . . .\n");
    if ((rc = make_shape_names(inst->open.shape_names)) != 0) return rc;
    return version_beside ? 0 : db_get_postgis_version(inst, inst->postgis_version);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  } catch (...) {
    return QO_DB_IO_ERROR;
  }
}

int DB_instance_open_as_dba(const char* instance_name, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR* password,
                            DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out, VYR_ERRLOG* log) {
  try {
    const VYRWCHAR* hook_db = hooks ? hooks->default_database : nullptr;
    U database = hook_db && *hook_db ? U(hook_db) : admin_setting("ADMIN_DATABASE", "");
    U user = password && *password ? admin_setting("VYR_DBA_USER", "vyr") : U(u"\\");
    // The password goes to the connect only; the instance never keeps it.
    int rc = DB_instance_open(instance_name, u"vyr", database.c_str(), user.c_str(), password, hooks, 0, out, log);
    if (rc == QO_INVALID_USER) return QO_LOGIN_REFUSED;
    if (rc == 0 && out && *out) (*out)->open.admin_connection = 1;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->open.config = config;
  inst->autocommit_interval = config->autocommit;
  inst->cfg_int64types = config->int64types;
  if (config->maxarraysize > 0) inst->cfg_max_array_size = config->maxarraysize;
  int rc = db_layer_cache_init(inst, config->layer_cache_size);
  if (rc == 0) warm_primary(inst);
  return rc;
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  log_print(inst, 1, "In DB_instance_close...\n");
  release_user_state(inst);
  DB_log_end(inst);  // a caller that did not end its log files still loses its temporary ones
  db_proxy_release(inst);
  db_pinfo_purge_processes(inst);
  // Work that cannot be committed is reported; the handles are released regardless.
  int rc = 0;
  if (inst->primary && PQstatus(inst->primary) == CONNECTION_OK) rc = db_trans_commit(inst);
  if (inst->secondary && PQstatus(inst->secondary) == CONNECTION_OK) {
    int rc2 = db_trans_commit_secondary(inst);
    if (rc == 0) rc = rc2;
  }
  db_layer_listing_free(inst);  // its statement goes while the connection is there
  db_catalog_state_free(inst);
  db_archive_diff_state_free(inst);
  db_pg_disconnect(inst);
  db_layer_cache_free(inst);
  db_rastercolumn_cache_free(inst);
  db_xml_cache_free(inst);
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  free_coordrefs(inst);
  db_string_pool_free(inst);
  db_string_slots_release(inst);
  free_shape_names(inst->open.shape_names);
  db_registration_scans_free(inst);
  db_versioning_scans_free(inst);
  db_dbtune_cache_free(inst);
  db_backend_services_release(inst);
  delete inst;
  return rc;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  release_user_state(inst);
  db_archive_diff_state_free(inst);
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  free_coordrefs(inst);
  db_string_pool_free(inst);
  db_string_slots_release(inst);
  return db_trans_commit(inst);
}

int DB_connection_acquire(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->common.desc_cache.instance = inst;
  inst->common.desc_cache.user = inst->user_name;
  if (inst->common.desc_cache.data) return 0;  // not released: keep what is cached
  return db_desc_cache_init(&inst->common.desc_cache);
}

}  // extern "C"
