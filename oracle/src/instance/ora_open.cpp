// The connection's life: the open (connect, who is connected, the DBMS release, where
// the engine's tables are, whether the database is read-only), the init with the
// server's parameters, and the close that releases everything in a fixed order.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_release.h"
#include "connection/ora_instance.h"
#include "instance/ora_binary_conversion.h"
#include "instance/ora_dba_password.h"
#include "instance/ora_instances.h"
#include "layers/ora_layer_read.h"
#include "layers/ora_layer_stats_rows.h"
#include "layers/ora_valid_srid.h"
#include "layers/ora_sdo_layer.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_index.h"
#include "layers/ora_stgeom_layer.h"
#include "layers/ora_stgeom_srids.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "raster_store/ora_raster_migration.h"
#include "registry/ora_attribute_migration.h"
#include "registry/ora_layer_stgeom_move.h"
#include "registry/ora_registration_scan.h"
#include "session/ora_connect.h"
#include "session/ora_proxy.h"
#include "session/ora_session_pool.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_extent_stats.h"
#include "stream/ora_metadata_rows.h"
#include "stream/ora_session_trace.h"
#include "tables/ora_spatial_column.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_states.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_versioned.h"

namespace vyr::common {
class BackendServices;
}
namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

constexpr size_t kNameLen = 32;
// A layer cache smaller than this fills with the first layers met and refuses every
// later one, whatever the configuration asked for.
constexpr int32_t kMinLayerCacheSlots = 500;

std::u16string upper_name(const VYRWCHAR* s) {
  std::u16string out = s ? std::u16string(s) : std::u16string();
  if (out.size() > kNameLen) out.resize(kNameLen);
  for (char16_t& c : out)
    if (c < 0x80) c = char16_t(std::toupper(c));
  return out;
}

bool same_name(const std::u16string& a, const char16_t* b) { return upper_name(a.c_str()) == upper_name(b); }

// "SELECT * FROM <schema>.LAYERS" described only: 0 there, -37 not, else the failure.
int32_t probe_layers(DB_INSTANCE* inst, const std::u16string& schema) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  const std::u16string sql = u"SELECT * FROM " + schema + u".LAYERS";
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  db_vya_free(&vya);
  return rc;
}

// The ST_Geometry type: its release and owner, and whether its partition index table is
// there. A type that is not installed leaves the connection without ST_Geometry; any
// other failure ends the open.
int32_t read_st_geometry(DB_INSTANCE* inst) {
  int32_t rc = db_stgeom_get_release(inst);
  if (rc == QO_TYPE_MISSING) {
    inst->st_partition_index = 0;
    vyr_xerr_clear(&inst->common.xerr);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "\nST_Geometry is not installed.");
    return 0;
  }
  if (rc != 0) return rc;
  // Under the type's own schema name, whatever the admin schema is.
  DB_VYA vya;
  db_vya_init(inst, &vya);
  rc = db_vya_prepare_stmt(&vya, u"SELECT * FROM VYR.ST_PARTITION_INDEX");
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  db_vya_free(&vya);
  inst->st_partition_index = rc == 0 ? 1 : 0;
  vyr_xerr_clear(&inst->common.xerr);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "\nST_Geometry Schema Owner: (%U) Type Release: %d\n",
                   inst->st_owner.c_str(), int(inst->st_release));
  return 0;
}

// Finds where the engine's tables are: 0, -416 (under "VYR", not the admin schema given)
// or -434 (nowhere). Without them under "VYR" itself the connection works in its
// user's schema.
int32_t find_system_tables(DB_INSTANCE* inst) {
  int32_t rc = probe_layers(inst, inst->admin_schema);
  if (rc != QO_TABLE_NOEXIST) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  vyr_xerr_clear(&inst->common.xerr);
  if (!same_name(inst->admin_schema, u"VYR")) {
    rc = probe_layers(inst, u"VYR");
    vyr_xerr_clear(&inst->common.xerr);
    if (rc == QO_TABLE_NOEXIST) return QO_ADMIN_TABLES_NOT_FOUND;
    return QO_CONNECTED_WITH_WARNING;
  }
  inst->admin_tables = inst->system_tables = 0;
  std::u16string user = inst->current_user;
  if (user.size() >= 2 && user.front() == u'"' && user.back() == u'"') user = user.substr(1, user.size() - 2);
  inst->admin_schema = upper_name(user.c_str());
  return 0;
}

// Whether the database is open read-only: the block's :sql_code is ORA-16000. -51 when
// the block itself failed.
int32_t read_only_probe(DB_INSTANCE* inst) {
  inst->read_only = 0;
  const char16_t* sql =
      inst->admin_tables
          ? u"DECLARE table_id INTEGER; BEGIN /* Wendal plsql */ select VYR.TABLE_ID_GENERATOR.NEXTVAL into "
            u"table_id from dual;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := "
            u"SQLCODE; :error_string := SQLERRM; END;"
          : u"BEGIN /* Wendal plsql */ execute immediate 'create table tst_tab(id integer)';execute immediate "
            u"'drop table tst_tab';:sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
            u":error_string := SQLERRM; END;";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  int32_t sql_code = 0;
  char message[1024] = {};
  sb2 ind[2] = {};
  int32_t rc = db_vya_prepare_stmt(&vya, sql);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":sql_code", &sql_code, sizeof sql_code, SQLT_INT, &ind[0], nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":error_string", message, sizeof message, SQLT_STR, &ind[1], nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  if (rc != 0) return QO_DB_IO_ERROR;
  inst->read_only = (sql_code == 16000 || sql_code == -16000) ? 1 : 0;
  return 0;
}

// A decimal integer, or false when the text is not one.
bool read_int(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno) return false;
  *out = v;
  return true;
}

void read_switches(DB_INSTANCE* inst) {
  if (const char* t = std::getenv("VYRSERVERTRACE")) {
    long v = 0;
    inst->trace_level = (!read_int(t, &v) || v < 0) ? 1 : v > 2 ? 2 : int32_t(v);
  }
  inst->logfile_cursors_off = std::getenv("VYRDISLOGCUR") ? 1 : 0;
  inst->spatial_cache_off = std::getenv("DISABLE_SPATIAL_CACHE") ? 1 : 0;
  inst->max_spatial_cursors = 10;
  if (const char* t = std::getenv("MAX_SPATIAL_CURSORS_PER_LAYER")) {
    const long v = std::atol(t);
    inst->max_spatial_cursors = uint16_t(v < 0 || v > 250 ? 250 : v);
  }
}

int32_t open_instance(DB_INSTANCE* inst, const VYRWCHAR* admin, const VYRWCHAR* properties, const VYRWCHAR* user,
                      const VYRWCHAR* password, int32_t client_side, bool admin_entry) {
  inst->admin_schema = upper_name(admin && admin[0] ? admin : u"VYR");
  inst->schema_name = inst->admin_schema;
  if (properties) {
    const std::u16string p(properties);
    const size_t semi = p.find(u';');
    // The environment copies the text.
    if (semi != std::u16string::npos) setenv("NLS_LANG", vyr::core::narrow(p.substr(semi + 1)).c_str(), 1);
  }
  inst->server_process = client_side == 0 ? 1 : 0;

  const int32_t connected = db_open_connect(inst, user, password, admin_entry);
  if (connected != 0 && connected != 28002) return connected;
  db_instance_reread_user(inst);
  vyr_xerr_clear(&inst->common.xerr);
  int32_t rc = db_get_dbms_release(inst, &inst->dbms_release);
  if (rc != 0) return rc;
  if ((rc = find_system_tables(inst)) != 0) return rc;
  if ((rc = read_only_probe(inst)) != 0) return rc;
  // The cursor budget and every cache of the connection, before anything keeps a statement.
  if ((rc = vyr::ora::SGA_Param(inst)) != 0) return rc;
  inst->common.desc_cache.instance = inst;
  if ((rc = db_desc_cache_init(&inst->common.desc_cache)) != 0) return rc;
  read_switches(inst);
  if (inst->trace_level > 0 && (rc = vyr::ora::db_session_trace_init(inst, inst->trace_level)) != 0) return rc;
  if ((rc = read_st_geometry(inst)) != 0) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Instance initialized for ((%U)) . . .\n\n", user ? user : u"");
  if (connected == 28002) {
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_PASSWORD_EXPIRES;
    inst->common.xerr.dbms_code = inst->password_days;
    return QO_PASSWORD_EXPIRES;
  }
  return 0;
}

DB_INSTANCE* new_instance(DB_INSTANCE_HOOKS* hooks, VYR_ERRLOG* log) {
  DB_INSTANCE* inst = new (std::nothrow) DB_INSTANCE();
  if (!inst) return nullptr;
  if (hooks) inst->common.hooks = *hooks;
  // New layers take ST_Geometry storage unless a connection property says otherwise.
  inst->common.hooks.binary_storage_allowed = 1;
  inst->common.log = log;
  inst->error_output = log;
  inst->common.backend = services();
  inst->connect_retry_ms = db_connect_retry_delay();
  inst->versioned_table_sql = &db_query_versioned_table;
  inst->log_data_table = &db_make_logfile_data_table_name;
  inst->stgeom_layer_srid = &db_stgeom_get_layer_srid;
  inst->stgeom_srid_coordref = &db_stgeom_srid_coordref;
  inst->stgeom_column_properties = &db_stgeom_get_column_properties;
  inst->stgeom_spix_table = &db_stgeom_get_spix_table_name;
  inst->sdo_column_facts = &db_sdo_column_facts;
  inst->layer_stats_totals = &db_layer_stats_totals;
  inst->valid_srid = &db_connection_valid_srid;
  inst->table_coordref = &db_table_coordref;
  inst->sdo_validate_srid = &db_sqltype_validate_spatial_ref_text;
  inst->attribute_binary_migrate = &db_table_migrate_attribute_binary_storage;
  inst->raster_storage_migrate = &db_rastercolumn_migrate_storage;
  inst->binary_table_convert = &db_convert_binary_table;
  inst->binary_layer_convert = &db_convert_binary_layer;
  inst->registration_user_check = &db_instance_check_user;
  inst->layer_stgeom_move = &db_layer_move_to_stgeom;
  inst->lock_deletes_table = &db_lock_deletes_table;
  inst->raster_user_trigger = &db_rastercolumn_create_user_trigger;
  inst->raster_multiply_used = &db_raster_multiply_used_hook;
  inst->raster_delete_orphans = &db_rastercolumn_delete_deleted_rows_rasters;
  inst->raster_log_states = &db_rastercolumn_log_raster_ids;
  inst->raster_log_state_rows = &db_rastercolumn_log_raster_ids_of_state;
  inst->raster_log_lineage = &db_rastercolumn_log_raster_ids_of_lineage;
  inst->raster_log_where = &db_rastercolumn_log_raster_ids_where;
  inst->raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  // A state tree's compress runs in the rollback segment DBTUNE names.
  inst->read_compress_config = &db_compress_segment_of_dbtune;
  inst->xml_delete_orphan_docs = &db_xml_delete_orphan_docs_hook;
  inst->xml_grant_access = &db_xml_grant_access;
  inst->xml_revoke_access = &db_xml_revoke_access;
  inst->xml_insert_init = &db_xml_stream_insert_init;
  inst->xml_insert_docs = &db_xml_stream_insert_docs;
  inst->xml_stream_close = &db_xml_stream_close;
  inst->xml_update_init = &db_xml_stream_update_init;
  inst->xml_update_docs = &db_xml_stream_update_docs;
  inst->xml_update_rows_docs = &db_xml_stream_update_rows_docs;
  inst->xml_update_state_docs = &db_xml_update_state_docs_hook;
  inst->xml_state_delete_docs = &db_xml_state_delete_docs;
  inst->xml_query_init = &db_xml_stream_query_init;
  inst->xml_query_sql = &db_xml_stream_query_sql;
  inst->xml_query_column = &db_xml_stream_query_column;
  inst->xml_query_value = &db_xml_stream_query_value;
  return inst;
}

}  // namespace

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR* properties, const VYRWCHAR* admin, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t client_side, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = new_instance(hooks, log);
  if (!*out) return QO_OUT_OF_MEMORY;
  return open_instance(*out, admin, properties, user, password, client_side, false);
}

int DB_instance_open_as_dba(const char*, const VYRWCHAR* schema, const VYRWCHAR* user, const VYRWCHAR* password,
                            DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out, VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = new_instance(hooks, log);
  if (!*out) return QO_OUT_OF_MEMORY;
  DB_INSTANCE* inst = *out;
  const VYRWCHAR* login = user && user[0] ? user : schema;
  int32_t rc = open_instance(inst, schema, u"vyr", login, password, 0, true);
  if (rc == QO_INVALID_USER) rc = QO_LOGIN_REFUSED;
  // An expiring password still opens: the tool goes on and may check the password.
  if (rc != 0 && rc != QO_PASSWORD_EXPIRES) return rc;
  inst->admin_schema = upper_name(schema);
  inst->schema_name = user && user[0] ? std::u16string(user) : inst->admin_schema;
  inst->opened_as_dba = 1;
  // Only the password itself, not what follows "@" or the change form.
  ConnectText text;
  if (db_parse_connect_text(password ? password : u"", true, nullptr, &text) == 0)
    db_dba_password_keep(inst, text.new_password.empty() ? text.password : text.new_password);
  return rc;
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->config = config;
  inst->common.hooks.autocommit = config->autocommit;
  if (config->autocommit != 0) {
    const int rc = DB_trans_set_autocommit(inst, config->autocommit);
    if (rc != 0) return rc;
  }
  inst->statecaching = config->statecaching;
  // The shared state on Oracle always reports its second mode, which would switch the
  // instance lock off everywhere; an administration run still takes it, so that two
  // set-ups never run at once.
  inst->instance_lock_off = inst->opened_as_dba ? 0 : 1;
  int32_t slots = config->layer_cache_size;
  if (slots < kMinLayerCacheSlots) slots = kMinLayerCacheSlots;
  return db_layer_cache_init(inst, slots);
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In DB_close_instance...\n");
  vyr::ora::db_instance_close_stats(inst);
  vyr::ora::db_extent_stats_free(inst);
  vyr::ora::db_session_trace_end(inst);
  vyr::ora::db_cache_free(inst);
  vyr::ora::db_layer_list_free(inst);
  db_layer_cache_free(inst);
  db_xml_cache_free(inst);
  db_rastercolumn_cache_free(inst);
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  db_string_pool_free(inst);
  vyr::common::db_dbtune_cache_free(inst);
  // The connection's keyset table goes with it.
  if (!inst->keyset_table.empty()) DB_keysettable_remove(inst, inst->keyset_table.c_str());
  vyr::ora::db_session_pool_end(inst);
  vyr::ora::db_log_state_free(inst);
  vyr::ora::db_registration_scan_free(inst);
  vyr::ora::db_instance_scan_free(inst);
  vyr::ora::db_versioning_free(inst);
  vyr::ora::db_metadata_scan_free(inst);
  db_disconnect(inst);
  db_dba_password_wipe(inst);
  delete inst;
  return 0;
}

}  // extern "C"
