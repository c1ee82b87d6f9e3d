// The fake back-end of the set-up tests: every export the set-up code calls, over the
// model of setup_fake_backend.h.
#include "setup_fake_backend.h"

#include "fake_facts.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "vyr/backend_api.h"
#include "vyr/common/setup.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

struct DB_INSTANCE {
  int id;
  CommonInstanceState common;
};
struct DB_STREAM {
  std::string sql;
  CommonStreamState common;
};

CommonInstanceState* common_state(DB_INSTANCE* i) { return &i->common; }
CommonStreamState* common_state(DB_STREAM* s) { return &s->common; }
struct SM_HANDLE {
  int id;
};

namespace setupfake {

const std::vector<std::string> kAllObjects = {
    "registry", "csys",       "spatial_ref",  "geocol",     "layers",          "states",
    "versions", "modified",   "lineages",     "rascol",     "metadata",        "locators",
    "xmltags",  "column_registry", "archives", "instances", "layer_stats",     "logfile_pool",
    "functions", "procedures", "server_config", "dbtune",   "release",         "shared_memory",
    "stgeom"};

namespace {
Fake g_fake;
DB_INSTANCE g_instance{1, {}};
SM_HANDLE g_sm{1};

using vyr::core::narrow;

int answer(const std::string& call, int dflt) {
  Fake& f = g_fake;
  std::string name = call.substr(0, call.find('('));
  f.calls.push_back(call);
  auto s = f.script.find(name);
  if (s != f.script.end() && !s->second.empty()) {
    int rc = s->second.front();
    s->second.pop_front();
    return rc;
  }
  auto a = f.fail.find(name);
  if (a != f.fail.end()) return a->second;
  return dflt;
}

int exists(const char* name, const char* key, int missing = QO_TABLE_NOEXIST) {
  auto it = g_fake.objects.find(key);
  return answer(name, it == g_fake.objects.end() ? missing : it->second);
}

int create(const char* name, const char* key) {
  int rc = answer(name, 0);
  if (rc == 0) g_fake.objects[key] = 0;
  return rc;
}

void fill_release(int32_t number) {
  RELEASE_RECORD& r = g_fake.release;
  r = RELEASE_RECORD{};
  r.major = number / 10000;
  r.minor = number / 1000 % 10;
  r.bugfix = number % 1000;
  r.release = number;
  r.release_low = 93001;
  const char16_t* d = u"Vyr 10.3 on the fake back-end";  // as DB_dbms_get_rev says
  std::memcpy(r.desc, d, std::char_traits<char16_t>::length(d) * 2);
  g_fake.has_release = true;
}

}  // namespace

Fake& fake() { return g_fake; }

DB_INSTANCE* instance(VYR_ERRLOG* log) {
  g_instance.common = CommonInstanceState{};
  g_instance.common.log = log;
  return &g_instance;
}

void reset(int32_t dbms) {
  g_fake = Fake{};
  g_fake.dbms = dbms;
}

void installed(int32_t release, int32_t dbms) {
  reset(dbms);
  for (const std::string& k : kAllObjects) g_fake.objects[k] = 0;
  fill_release(release);
  g_fake.maxblobsize = 1000000;
  g_fake.connections = 48;
}

std::vector<std::string> Fake::calls_matching(std::initializer_list<const char*> prefixes) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    for (const char* p : prefixes)
      if (c.rfind(p, 0) == 0) {
        out.push_back(c);
        break;
      }
  return out;
}

bool Fake::called(const std::string& name) const {
  for (const std::string& c : calls)
    if (c.substr(0, c.find('(')) == name) return true;
  return false;
}

Sandbox::Sandbox() {
  char dir[] = "/tmp/vyrsetupXXXXXX";
  if (mkdtemp(dir)) home_ = dir;
  std::filesystem::create_directories(home_ + "/etc");
  whome_ = vyr::core::utf8_to_utf16(home_);
  MUB_errlog_open_path((home_ + "/test.log").c_str(), "a+", &log_);
  in_ = std::tmpfile();
  out_ = std::tmpfile();
  vyradm_set_console(in_, out_);
}

Sandbox::~Sandbox() {
  vyradm_set_console(nullptr, nullptr);
  MUB_errlog_close(log_);
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

namespace {
std::string read_all(FILE* f) {
  std::string s;
  std::fflush(f);
  long pos = std::ftell(f);
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fseek(f, pos, SEEK_SET);
  return s;
}
}  // namespace

std::string Sandbox::log_text() const {
  std::ifstream f(home_ + "/test.log");
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Sandbox::console_text() const { return read_all(out_); }

void Sandbox::answer(const std::string& line) {
  std::fclose(in_);
  in_ = std::tmpfile();
  std::fputs(line.c_str(), in_);
  std::rewind(in_);
  vyradm_set_console(in_, out_);
}

}  // namespace setupfake

using setupfake::answer;
using setupfake::create;
using setupfake::exists;
using setupfake::g_fake;
using ST = DB_SYSTAB_STORAGE_CONFIG;

#define FAKE_EXISTS(fn, key) \
  int fn(DB_INSTANCE*) { return exists(#fn, key); }
#define FAKE_CREATE(fn, key) \
  int fn(DB_INSTANCE*, const ST*) { return create(#fn, key); }
#define FAKE_PLAIN(fn) \
  int fn(DB_INSTANCE*) { return answer(#fn, 0); }
#define FAKE_PLAIN_ST(fn) \
  int fn(DB_INSTANCE*, const ST*) { return answer(#fn, 0); }

extern "C" {

int DB_dbms_get_id(void) { return g_fake.dbms; }
int DB_dbms_get_rev(char* r1, char* r2, char* r3, char* r4) {
  std::strcpy(r1, "10.3.0");
  std::strcpy(r2, "fake");
  std::strcpy(r3, "test");
  std::strcpy(r4, "Vyr 10.3 on the fake back-end");
  return 0;
}
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return answer("DB_dbms_is_case_sensitive", 0); }

int DB_instance_open(const char*, const VYRWCHAR* schema, const VYRWCHAR*, const VYRWCHAR*,
                     const VYRWCHAR*, DB_INSTANCE_HOOKS* hooks, int32_t flag, DB_INSTANCE** out,
                     VYR_ERRLOG*) {
  int rc = answer("DB_instance_open(" + setupfake::narrow(schema) + "," + std::to_string(flag) +
                      ",admin=" + std::to_string(hooks ? hooks->admin_mode : -1) + ")",
                  0);
  if (rc == 0 || rc == QO_CONNECTED_WITH_WARNING) {
    *out = &setupfake::g_instance;
    ++g_fake.open_instances;
  }
  return rc;
}
int DB_instance_open_as_dba(const char*, const VYRWCHAR* schema, const VYRWCHAR*,
                            const VYRWCHAR*, DB_INSTANCE_HOOKS*, DB_INSTANCE** out, VYR_ERRLOG*) {
  int rc = answer("DB_instance_open_as_dba(" + setupfake::narrow(schema) + ")", 0);
  if (rc == 0) {
    *out = &setupfake::g_instance;
    ++g_fake.open_instances;
  }
  return rc;
}
int DB_instance_close(DB_INSTANCE*) {
  --g_fake.open_instances;
  return answer("DB_instance_close", 0);
}
int DB_instance_init(DB_INSTANCE*, DB_SERVER_CONFIG*) { return answer("DB_instance_init", 0); }
int DB_instance_set_property(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* value) {
  return answer("DB_instance_set_property(" + setupfake::narrow(name) + "=" +
                    setupfake::narrow(value) + ")",
                0);
}
int DB_instance_get_current_user(DB_INSTANCE*, VYRWCHAR* user) {
  std::u16string u = vyr::core::utf8_to_utf16(g_fake.current_user);
  std::memcpy(user, u.c_str(), (u.size() + 1) * 2);
  return 0;
}
int DB_instance_get_admin_user(DB_INSTANCE*, VYRWCHAR* user) {
  std::memcpy(user, u"vyr", 8);
  return 0;
}
int DB_instance_user_is_vyr_admin(DB_INSTANCE*, const VYRWCHAR*) { return g_fake.admin ? 1 : 0; }
int DB_instance_get_process_count(DB_INSTANCE*, int32_t, int32_t* count) {
  *count = g_fake.process_count;
  return answer("DB_instance_get_process_count", 0);
}
FAKE_PLAIN(DB_pinfo_purge_unused)
FAKE_PLAIN(DBS_user_purge_recyclebin)
int DB_check_special_privileges(DB_INSTANCE*, int32_t flag) {
  return answer("DB_check_special_privileges(" + std::to_string(flag) + ")", 0);
}
FAKE_PLAIN(DB_check_user_schema)
FAKE_PLAIN(DB_connection_is_dbms_ver_supported)
FAKE_PLAIN(DB_instance_lock)
int DB_instance_update_table_stats(DB_INSTANCE*, const VYRWCHAR*) {
  return answer("DB_instance_update_table_stats", 0);
}
FAKE_PLAIN(DB_log_init)

int DB_server_config_read(DB_INSTANCE*, int32_t, DB_SERVER_CONFIG* cfg) {
  *cfg = DB_SERVER_CONFIG{};
  cfg->maxblobsize = g_fake.maxblobsize;
  cfg->connections = g_fake.connections;
  return answer("DB_server_config_read", 0);
}
int DB_read_system_tab_storage_config(DB_INSTANCE*, const VYRWCHAR*, ST* st) {
  st->state = DB_SYSTAB_STORAGE_FILLED;
  return answer("DB_read_system_tab_storage_config", 0);
}

int DB_instance_get_release(DB_INSTANCE*, RELEASE_RECORD* rel) {
  if (!g_fake.has_release) return answer("DB_instance_get_release", QO_RELEASE_TABLE_INVALID);
  *rel = g_fake.release;
  return answer("DB_instance_get_release", 0);
}
FAKE_EXISTS(DB_instance_release_table_exists, "release")
int DB_instance_release_table_drop(DB_INSTANCE*) {
  g_fake.objects.erase("release");
  return answer("DB_instance_release_table_drop", 0);
}
int DB_instance_release_table_create(DB_INSTANCE*, const RELEASE_RECORD* rel, const ST*) {
  int rc = create("DB_instance_release_table_create", "release");
  if (rc == 0) {
    g_fake.release = *rel;
    g_fake.has_release = true;
  }
  return rc;
}
int DB_instance_update_release(DB_INSTANCE*, int32_t, const RELEASE_RECORD* rel) {
  int rc = answer("DB_instance_update_release", 0);
  if (rc == 0) g_fake.release = *rel;
  return rc;
}

// Install: every system table in one go, with the release record.
int DB_instance_system_tables_create(DB_INSTANCE*, const ST*) {
  int rc = answer("DB_instance_system_tables_create", 0);
  if (rc != 0) return rc;
  for (const char* k : {"registry", "csys", "spatial_ref", "geocol", "layers", "states",
                        "versions", "modified", "lineages", "rascol", "metadata", "locators",
                        "xmltags", "column_registry", "archives", "instances", "layer_stats",
                        "release"})
    g_fake.objects[k] = 0;
  setupfake::fill_release(VYR_RELEASE_NUMBER);
  return 0;
}

FAKE_EXISTS(DB_instance_registry_table_exists, "registry")
FAKE_CREATE(DB_instance_registry_table_create, "registry")
FAKE_PLAIN_ST(DB_instance_registry_table_upgrade)
FAKE_EXISTS(DB_instance_csys_table_exists, "csys")
FAKE_CREATE(DB_instance_csys_table_create, "csys")
FAKE_EXISTS(DB_instance_spatial_ref_table_exists, "spatial_ref")
FAKE_CREATE(DB_instance_spatial_ref_table_create, "spatial_ref")
FAKE_PLAIN(DB_instance_spatial_ref_table_upgrade)
FAKE_EXISTS(DB_instance_geocol_table_exists, "geocol")
FAKE_CREATE(DB_instance_geocol_table_create, "geocol")
int DB_instance_geocol_view_create(DB_INSTANCE*, int) {
  return create("DB_instance_geocol_view_create", "geocol");
}
int DB_instance_layers_table_exists(DB_INSTANCE*) {
  return exists("DB_instance_layers_table_exists", "layers", QO_LAYERS_TABLE_MISSING);
}
FAKE_CREATE(DB_instance_layers_table_create, "layers")
FAKE_PLAIN_ST(DB_instance_layers_table_upgrade)
FAKE_EXISTS(DB_instance_states_table_exists, "states")
FAKE_CREATE(DB_instance_states_table_create, "states")
FAKE_PLAIN(DB_instance_states_table_upgrade)
FAKE_EXISTS(DB_instance_versions_table_exists, "versions")
FAKE_CREATE(DB_instance_versions_table_create, "versions")
FAKE_EXISTS(DB_instance_modified_table_exists, "modified")
FAKE_CREATE(DB_instance_modified_table_create, "modified")
FAKE_PLAIN(DB_instance_modified_table_upgrade)
FAKE_PLAIN(DB_instance_modified_table_grant)
FAKE_EXISTS(DB_instance_lineages_table_exists, "lineages")
int DB_instance_lineages_table_create(DB_INSTANCE*, const ST*, int older, int empty) {
  int rc = answer("DB_instance_lineages_table_create(" + std::to_string(older) + "," +
                      std::to_string(empty) + ")",
                  0);
  if (rc == 0) g_fake.objects["lineages"] = 0;
  return rc;
}
FAKE_PLAIN_ST(DB_instance_lineages_convert_iot_table)
FAKE_EXISTS(DB_instance_rascol_table_exists, "rascol")
FAKE_CREATE(DB_instance_rascol_table_create, "rascol")
FAKE_PLAIN(DB_instance_raster_tables_upgrade)
FAKE_PLAIN_ST(DB_instance_rascol_constraint_upgrade)
FAKE_EXISTS(DB_instance_metadata_table_exists, "metadata")
FAKE_CREATE(DB_instance_metadata_table_create, "metadata")
FAKE_EXISTS(DB_instance_vyrlocators_table_exists, "locators")
FAKE_CREATE(DB_instance_vyrlocators_table_create, "locators")
FAKE_EXISTS(DB_instance_xmltags_table_exists, "xmltags")
FAKE_CREATE(DB_instance_xml_tables_create, "xmltags")
FAKE_EXISTS(DB_instance_column_registry_table_exists, "column_registry")
FAKE_CREATE(DB_instance_column_registry_table_create, "column_registry")
FAKE_PLAIN_ST(DB_instance_column_registry_table_upgrade)
FAKE_EXISTS(DB_instance_archives_table_exists, "archives")
FAKE_CREATE(DB_instance_archives_table_create, "archives")
FAKE_EXISTS(DB_instance_instances_table_exists, "instances")
FAKE_CREATE(DB_instance_instances_table_create, "instances")
FAKE_EXISTS(DB_instance_layer_stats_table_exists, "layer_stats")
FAKE_CREATE(DB_instance_layer_stats_table_create, "layer_stats")
FAKE_PLAIN_ST(DB_instance_layer_stats_table_upgrade)
FAKE_CREATE(DB_instance_shared_memory_create, "shared_memory")
int DB_instance_logfile_pool_tables_exist(DB_INSTANCE*, int32_t) {
  return exists("DB_instance_logfile_pool_tables_exist", "logfile_pool");
}
int DB_instance_logfile_pool_tables_create(DB_INSTANCE*, const ST*, int32_t) {
  return create("DB_instance_logfile_pool_tables_create", "logfile_pool");
}
int DB_instance_functions_exists(DB_INSTANCE*) {
  return exists("DB_instance_functions_exists", "functions", 1);
}
FAKE_CREATE(DB_instance_functions_create, "functions")
FAKE_PLAIN(DB_instance_kwx_schema_create)
int DB_instance_stored_procedures_exists(DB_INSTANCE*, void*) {
  return exists("DB_instance_stored_procedures_exists", "procedures", 1);
}
FAKE_CREATE(DB_instance_stored_procedures_create, "procedures")
FAKE_EXISTS(DB_instance_svr_config_table_exists, "server_config")
int DB_instance_svr_config_tables_create(DB_INSTANCE*, const ST*) {
  int rc = create("DB_instance_svr_config_tables_create", "server_config");
  if (rc == 0) {
    g_fake.maxblobsize = -1;
    g_fake.connections = 999999;
  }
  return rc;
}
int DB_instance_load_svr_config_table(DB_INSTANCE*, const DB_SERVER_CONFIG*,
                                      SERVER_CONFIG_PROPERTY*) {
  return answer("DB_instance_load_svr_config_table", 0);
}
int DB_svr_config_table_migrate(DB_INSTANCE*, SERVER_CONFIG_PROPERTY*) {
  return answer("DB_svr_config_table_migrate", 0);
}
FAKE_EXISTS(DB_instance_dbtune_table_exists, "dbtune")
FAKE_CREATE(DB_instance_dbtune_table_create, "dbtune")
int DB_dbtune_table_migrate(DB_INSTANCE*, const ST*, DBTUNE_ERROR_INFO*) {
  return answer("DB_dbtune_table_migrate", 0);
}
int DB_instance_load_dbtune_table(DB_INSTANCE*, const VYRWCHAR* file, int32_t) {
  return answer("DB_instance_load_dbtune_table(" + setupfake::narrow(file) + ")", 0);
}
FAKE_PLAIN(DB_sp_instances_def_insert)
FAKE_PLAIN(DB_coordinate_sys_load)
FAKE_PLAIN(DB_spatial_ref_create_default)
FAKE_PLAIN(DB_registered_tables_upgrade)
int DB_kwx_tab_schema_upgrade(DB_INSTANCE*, const RELEASE_RECORD*) {
  return answer("DB_kwx_tab_schema_upgrade", 0);
}
FAKE_PLAIN(DB_layer_upgrade_user_triggers)

int DB_table_drop(DB_INSTANCE*, const VYRWCHAR* table) {
  std::string t = setupfake::narrow(table);
  int rc = answer("DB_table_drop(" + t + ")", 0);
  if (rc == 0) {
    if (t.find("dbtune") != std::string::npos || t.find("DBTUNE") != std::string::npos)
      g_fake.objects.erase("dbtune");
    if (t.find("server_config") != std::string::npos || t.find("SERVER_CONFIG") != std::string::npos)
      g_fake.objects.erase("server_config");
  }
  return rc;
}
int DB_table_rename(DB_INSTANCE*, const VYRWCHAR* from, const VYRWCHAR* to) {
  return answer("DB_table_rename(" + setupfake::narrow(from) + "," + setupfake::narrow(to) + ")",
                0);
}

int DB_stream_init(DB_STREAM** out, DB_INSTANCE*, const DB_STREAM_CALLER*,
                   const DB_STREAM_OPTIONS*) {
  int rc = answer("DB_stream_init", 0);
  if (rc == 0) {
    // Freed by the caller with free() after DB_stream_free, as the server does.
    void* mem = std::malloc(sizeof(DB_STREAM));
    *out = new (mem) DB_STREAM();
  }
  return rc;
}
int DB_stream_prepare_sql(DB_STREAM* s, const VYRWCHAR* sql, int32_t) {
  s->sql = setupfake::narrow(sql);
  return answer("DB_stream_prepare_sql(" + s->sql + ")", 0);
}
int DB_stream_execute_query(DB_STREAM* s, int32_t, int32_t, const DB_STATE_SELECT*, void**) {
  int rc = answer("DB_stream_execute_query", 0);
  if (rc == 0 && s->sql.find("'MAXBLOBSIZE'") != std::string::npos) g_fake.maxblobsize = -1;
  if (rc == 0 && s->sql.find("'CONNECTIONS'") != std::string::npos) g_fake.connections = 999999;
  return rc;
}
int DB_stream_free(DB_STREAM* s) {
  s->~DB_STREAM();
  return answer("DB_stream_free", 0);
}

int SM_master_create(DB_INSTANCE*, const char* service, const DB_SERVER_CONFIG* cfg, const ST*,
                     SM_HANDLE** out, VYR_ERRLOG*) {
  g_fake.shared_state_config = *cfg;
  int rc = answer(std::string("SM_master_create(") + service + ")", 0);
  if (rc == 0) *out = &setupfake::g_sm;
  return rc;
}
int SM_server_open(DB_INSTANCE*, const char*, const char*, int32_t, int32_t, int32_t, const char*,
                   SM_HANDLE** out, VYR_ERRLOG*) {
  int rc = answer("SM_server_open", 0);
  if (rc == 0) *out = &setupfake::g_sm;
  return rc;
}
int SM_server_close(SM_HANDLE*, int32_t) { return answer("SM_server_close", 0); }
int SM_master_destroy(SM_HANDLE*) { return answer("SM_master_destroy", 0); }
int SM_convert(DB_INSTANCE*, int32_t, const RELEASE_RECORD* previous, VYR_ERRLOG*) {
  return answer("SM_convert(" + std::to_string(previous ? previous->release : 0) + ")", 0);
}

int DB_instance_st_geometry_exists(DB_INSTANCE*, void*) {
  return exists("DB_instance_st_geometry_exists", "stgeom", 1);
}
int DB_instance_st_geometry_create(DB_INSTANCE*, const ST*, VYRWCHAR**) {
  return create("DB_instance_st_geometry_create", "stgeom");
}
int DB_stgeom_create_schema(DB_INSTANCE*, const ST*, VYRWCHAR**) {
  return create("DB_stgeom_create_schema", "stgeom");
}
int DB_instance_st_geometry_upgrade(DB_INSTANCE*, const ST*, int32_t drop) {
  return answer("DB_instance_st_geometry_upgrade(" + std::to_string(drop) + ")", 0);
}
int DB_instance_st_geometry_remove(DB_INSTANCE*) {
  g_fake.objects.erase("stgeom");
  return answer("DB_instance_st_geometry_remove", 0);
}
FAKE_PLAIN_ST(DB_instance_st_raster_create)
int DB_instance_st_raster_upgrade(DB_INSTANCE*, const ST*, int32_t drop) {
  return answer("DB_instance_st_raster_upgrade(" + std::to_string(drop) + ")", 0);
}

int DB_instance_enforce_version_constraints(DB_INSTANCE*, const ST*, int32_t value) {
  return answer("DB_instance_enforce_version_constraints(" + std::to_string(value) + ")", 0);
}
FAKE_PLAIN(DB_instance_disable_version_constraints)
FAKE_PLAIN(DB_instance_delete_project_instance)
int DB_instance_state_tree_repair_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE* f) {
  std::fputs("repair report\n", f);
  return answer("DB_instance_state_tree_repair_tables", 0);
}
int DB_instance_state_tree_diagnose_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*,
                                           FILE* f) {
  std::fputs("diagnosis report\n", f);
  return answer("DB_instance_state_tree_diagnose_tables", QO_NO_MORE_ROWS);
}
int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE*, FILE*) {
  return answer("DB_instance_state_tree_diagnose_metadata", 0);
}
int DB_instance_state_tree_repair_metadata(DB_INSTANCE*, FILE*) {
  return answer("DB_instance_state_tree_repair_metadata", 0);
}

}  // extern "C"

// The facts of the DBMS the fake plays in the current test.
const vyr::common::BackendFacts& vyr::common::backend_facts() { return fakefacts::facts_of(setupfake::g_fake.dbms); }
