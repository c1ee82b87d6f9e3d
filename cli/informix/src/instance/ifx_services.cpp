// The Informix build's root, its facts, and what the server asks of it. Catalogue
// services keep the base's "not supported" until the engine's tables are read on
// Informix.
#include "instance/ifx_services.h"

#include <cstring>

#include "catalog/ifx_describe_select.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/informix/dialect.h"

namespace vyr::informix {

namespace {

using vyr::common::BackendFacts;

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_INFORMIX;
  f.setup_open_flag = f.setup_admin_open_flag = 0;
  f.dbms_name = "Informix";
  f.setup_checks_privileges = true;
  f.privilege_refusal_install =
      "The vyr administrator user (vyr) must have RESOURCE privilege to install vyr for Informix.\n";
  f.privilege_refusal_upgrade =
      "The vyr administrator user (vyr) must have DBA privilege to upgrade vyr for Informix.\n";
  f.describe_second_clause = true;
  f.layer_sql = &layer_sql();
  f.sql_dialect = &ifx_sql_dialect();
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  // The shared state's tables are not read on Informix yet.
  f.shared_state_in_dbms = false;
  return f;
}

// The connection's own answers; every shared-state operation keeps "not supported".
class InformixStore final : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE*) override { return 0; }
  int is_read_only(DB_INSTANCE*) override { return 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* i) override { return i ? i->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* i) override { return i ? i->vyr_id : 0; }
  void set_vyr_id(DB_INSTANCE* i, int32_t id) override {
    if (i) i->vyr_id = id;
  }
};

class InformixServices final : public vyr::common::BackendServices {
 public:
  CommonInstanceState* common_state(DB_INSTANCE* i) override { return &i->common; }
  CommonStreamState* common_state(DB_STREAM* s) override { return &s->common; }
  vyr::sm::SharedStateStore& shared_state_store() override {
    static InformixStore store;
    return store;
  }
  int32_t dbms_id() const override { return VYR_DBMS_INFORMIX; }
  const BackendFacts& facts() const override {
    static const BackendFacts kFacts = make_facts();
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override { return i ? static_cast<uint32_t>(i->vyr_id) : 0; }
  std::u16string current_user(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->current_user) : u""; }
  std::u16string current_database(DB_INSTANCE* i) override {
    return i ? vyr::core::wstr(i->current_database) : u"";
  }
  std::u16string stream_user(DB_STREAM* s) override {
    return s && s->common.instance ? vyr::core::wstr(s->common.instance->current_user) : u"";
  }
  const char* dbms_rev_suffix() const override { return " for Informix"; }
  int describe_sql(DB_INSTANCE* i, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    if (!sql) return QO_INVALID_POINTER;
    return db_describe_sql_text(i, vyr::core::wstr(sql), out);
  }
  // Informix keeps names as folded: compared without case.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
  }
};

InformixServices root;
// Every instance the build opens takes the root, so a program that opens one holds this.
const vyr::common::BackendRegistration registration(root);

}  // namespace

vyr::common::BackendServices* services() { return &root; }

const vyr::common::SqlDialect& ifx_sql_dialect() {
  static const vyr::common::SqlDialect dialect{
      "informix",
      vyr::common::MarkerStyle::Question,
      u'"',
      u'"',
      vyr::common::NameFolding::Lower,
      {"SMALLINT", "INTEGER", "BIGINT", "SMALLFLOAT", "FLOAT", "NVARCHAR(%d)", "TEXT", "BYTE",
       "DATETIME YEAR TO FRACTION(3)"},
      "CREATE TEMP TABLE %s (%s) WITH NO LOG",
      "",
      &layer_sql(),
  };
  return dialect;
}

}  // namespace vyr::informix

extern "C" {

// Names of registrations in lower case, database names carrying a leading blank; every
// connection caches the layers it meets.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_INFORMIX;
  facts->registration_name_case = facts->raster_name_case = DB_NAME_CASE_LOWER;
  facts->raster_check_name_case = DB_NAME_CASE_LOWER;
  facts->grid_order_refused_eflags = -1;
  facts->user_from_session = 1;
  facts->database_name_blank = 1;
  facts->caches_all_layers = 1;
  facts->layer_dbms_index_kind = -2;
  facts->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
  facts->layer_shape_kinds_fixed = 1;
  facts->layer_registration_touched = 1;
  return 0;
}

}  // extern "C"
