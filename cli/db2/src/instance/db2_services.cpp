// The DB2 build's root, and what the server asks of it. The shared state in DB2's own
// tables and the catalogue services keep the base's "not supported" until the
// back-end reads them.
#include "instance/db2_services.h"

#include <cstring>

#include "connection/db2_dialect.h"
#include "connection/db2_instance.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/db2/dialect.h"
#include "vyr/errors.h"
#include "vyr/types.h"

namespace vyr::db2 {

vyr::common::BackendFacts db2_facts(bool zos) {
  vyr::common::BackendFacts f;
  f.dbms_id = zos ? VYR_DBMS_DB2ZOS : VYR_DBMS_DB2;
  f.setup_open_flag = f.setup_admin_open_flag = 0;
  f.dbms_name = "DB2";
  f.setup_counts_clients = false;
  f.setup_checks_privileges = true;
  if (zos) {
    f.privilege_refusal_install =
        "The vyr administrator user (vyr) must have DBADM authority to install vyr for DB2.\n";
    f.privilege_refusal_upgrade =
        "The vyr administrator user (vyr) must have DBADM authority to upgrade vyr for DB2.\n";
  } else {
    f.privilege_refusal_install =
        "The vyr administrator user (vyr) must have DBADM \nauthority and also must belong to a group "
        "defined \nin the SYSMON_GROUP database manager parameter to \ninstall vyr for DB2.\n";
    f.privilege_refusal_upgrade =
        "The vyr administrator user (vyr) must have DBADM \nauthority and also must belong to a group "
        "defined \nin the SYSMON_GROUP database manager parameter to \nupgrade vyr for DB2.\n";
  }
  f.describe_second_clause = true;
  f.layer_sql = &layer_sql();
  f.sql_dialect = &db2_sql_dialect();
  f.spatial_ref_table_label = u"ST_SPATIAL_REFERENCE_SYSTEMS";
  f.geocol_table_label = u"ST_GEOMETRY_COLUMNS";
  f.setup_grants_modified_table = true;
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  // Process rows, locks and id ranges live in the engine's tables in DB2.
  f.shared_state_in_dbms = true;
  return f;
}

namespace {

// The connection answers of the shared state; the process rows, locks and id ranges
// keep the base's "not supported" until they are read in DB2's tables.
class Db2Store final : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE* inst) override { return inst ? inst->has_system_tables : 0; }
  int is_read_only(DB_INSTANCE* inst) override { return inst ? inst->read_only : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override {
    if (!inst) return 0;
    return inst->proxy_vyr_id ? inst->proxy_vyr_id : inst->vyr_id;
  }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override {
    if (inst) inst->vyr_id = id;
  }
};

class Db2Services final : public vyr::common::BackendServices {
 public:
  CommonInstanceState* common_state(DB_INSTANCE* i) override { return i ? &i->common : nullptr; }
  CommonStreamState* common_state(DB_STREAM* s) override { return s ? &s->common : nullptr; }
  vyr::sm::SharedStateStore& shared_state_store() override {
    static Db2Store store;
    return store;
  }
  int32_t dbms_id() const override { return VYR_DBMS_DB2; }
  const vyr::common::BackendFacts& facts() const override {
    static const vyr::common::BackendFacts kFacts = db2_facts(false);
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override {
    return i ? static_cast<uint32_t>(shared_state_store().current_vyr_id(i)) : 0;
  }
  std::u16string current_user(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->current_user) : u""; }
  std::u16string current_database(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->database) : u""; }
  std::u16string stream_user(DB_STREAM* s) override {
    return s && s->common.instance ? vyr::core::wstr(s->common.instance->current_user) : u"";
  }
  const char* dbms_rev_suffix() const override { return " for DB2"; }
  // DB2 keeps unquoted names upper-cased: names compare without regard to case.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return a && b && MUB_wstrcasecmp(a, b) == 0;
  }
};

Db2Services root_object;
// Every instance the build opens takes the root, so a program that opens one holds this.
const vyr::common::BackendRegistration registration(root_object);

}  // namespace

vyr::common::BackendServices& db2_root() { return root_object; }

}  // namespace vyr::db2

extern "C" {

int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_DB2;
  // An empty user name is the session's user once the instance is open.
  facts->user_from_session = 1;
  facts->caches_all_layers = 1;
  return 0;
}

}  // extern "C"
