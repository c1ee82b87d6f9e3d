// The Informix build's root, its facts, and what the server asks of it. Catalogue
// services keep the base's "not supported" until the engine's tables are read on
// Informix.
#include "instance/ifx_services.h"


#include "catalog/ifx_dbtune.h"
#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "layers/ifx_column_stats.h"
#include "stream/ifx_metadata_reads.h"
#include "layers/ifx_edit_envelopes.h"
#include "layers/ifx_extent_stats.h"
#include "layers/ifx_layer_privileges.h"
#include "layers/ifx_layer_query_cache.h"
#include "layers/ifx_layer_read.h"
#include "instance/ifx_root_store.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/log_file_services.h"
#include "vyr/common/record_root.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/informix/dialect.h"
#include "vyr/informix/facts.h"
#include "xml/ifx_xml_tables.h"
#include "xml/ifx_xpath_sql.h"

namespace vyr::informix {

namespace {

using vyr::common::BackendFacts;

// Settings of other builds that the server configuration table does not hold here.
const char* const kServerConfigUnknown[] = {"PRECISION10", "DETECT8XNULLSHAPE", "TRIMLOCKINGTYPE", nullptr};

BackendFacts make_facts() {
  BackendFacts f = ifx_facts();
  f.server_config_unknown = kServerConfigUnknown;
  f.sql_dialect = &ifx_sql_dialect();
  // The manager keeps its rows in the engine's tables through the root's store.
  f.shared_state_in_dbms = true;
  f.setup_installs_kwx_util = true;
  return f;
}

// Its XPath searches read through log files combine, name and delete them with this
// build's own log-file exports.
class InformixServices final
    : public vyr::common::RecordRoot<vyr::common::LogFileServices<vyr::common::BackendServices>> {
 public:
  vyr::sm::SharedStateStore& shared_state_store() override {
    static InformixRootStore store;
    return store;
  }
  int32_t dbms_id() const override { return VYR_DBMS_INFORMIX; }
  const BackendFacts& facts() const override {
    static const BackendFacts kFacts = make_facts();
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override { return i ? static_cast<uint32_t>(i->vyr_id) : 0; }
  std::u16string current_database(DB_INSTANCE* i) override {
    return i ? vyr::core::wstr(i->current_database) : u"";
  }
  const char* dbms_rev_suffix() const override { return " for Informix"; }
  int describe_sql(DB_INSTANCE* i, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    if (!sql) return QO_INVALID_POINTER;
    return db_describe_sql_text(i, vyr::core::wstr(sql), out);
  }
  int dbtune_read_keyword(DB_INSTANCE* i, int64_t object_flags, const VYRWCHAR* keyword,
                          const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) override {
    return db_dbtune_read_keyword(i, object_flags, keyword, default_keyword, out);
  }
  // --- the layer cache's reads of the layers table, and a layer's privileges
  std::u16string layers_table(DB_INSTANCE* i) override { return db_make_system_table_name(i, u"layers"); }
  std::u16string srid_table(DB_INSTANCE* i) override { return db_make_system_table_name(i, u"spatial_references"); }
  int read_layer(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer, LAYER_QUERY_PARAMS* params,
                 int store_mode, bool caching) override {
    return db_layer_get_info(i, stream, sql, layer, params, store_mode, caching);
  }
  // The layers of a query's registered layer tables, read for its stream.
  int read_layers_for_query(DB_INSTANCE* i, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int column_count,
                            const VYRWCHAR* const* columns, int table_count, const VYRWCHAR* const* tables,
                            const VYRWCHAR* sql, int qualifying_tables) override {
    return db_layers_read_for_query(i, stream, params, column_count, columns, table_count, tables, sql,
                                    qualifying_tables);
  }
  int registration_by_name(DB_INSTANCE* i, const VYRWCHAR* table, vyr::common::RegistrationSummary* out) override {
    return vyr::cli::db_layer_registration_by_name(i, table, out);
  }
  int list_layers(DB_INSTANCE* i, const VYRWCHAR* sql, QO_LAYER* out) override { return db_layer_next(i, sql, out); }
  const vyr::common::ColumnStats* column_stats() const override { return &db_column_stats(); }
  const vyr::common::MetadataTable* metadata_table() const override { return &db_metadata_table(); }
  const vyr::common::EnvelopeUpdatePolicy* envelope_update() const override { return &db_envelope_update_policy(); }
  const vyr::common::ExtentStatsPolicy* extent_stats() const override { return &db_extent_stats_policy(); }
  std::u16string layer_table_name(const QO_LAYER& layer) override {
    return vyr::core::wstr(layer.owner) + u"." + vyr::core::wstr(layer.table_name);
  }
  int table_privileges(DB_INSTANCE* i, DB_STREAM*, const VYRWCHAR* table, int32_t* bits) override {
    return db_table_get_privilege_mask(i, table, bits);
  }
  // "[database:][owner.]table": the current database and the owner given (else the
  // connected user) stand in for missing parts.
  int parse_table_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    return db_parse_table_name(i, name, default_owner, out);
  }
  // "[table.]column", the table part as above; a bare column names no table.
  int parse_column_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ColumnName* out) override {
    if (!name || !out) return QO_INVALID_POINTER;
    *out = vyr::common::ColumnName{};
    const std::u16string text = vyr::core::wstr(name);
    const size_t dot = text.rfind(u'.');
    out->column = dot == std::u16string::npos ? text : text.substr(dot + 1);
    if (dot == std::u16string::npos) return 0;
    return parse_table_name(i, text.substr(0, dot).c_str(), default_owner, &out->table);
  }
  // Informix keeps names as folded: compared without case.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
  }
  // Whether a written column name names the column of database.owner.table.
  bool equal_column_names(DB_INSTANCE*, const VYRWCHAR* given, const VYRWCHAR* database, const VYRWCHAR* owner,
                          const VYRWCHAR* table, const VYRWCHAR* column) override {
    return db_equal_column_names(given, database, owner, table, column);
  }
  // An XPath search: the document-id subquery, else each predicate's log file.
  int xpath_generate_sql(DB_INSTANCE* i, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root, const VYRWCHAR* doc_table,
                         int32_t index_id, SQL_STRING* sql) override {
    return db_generate_xpath_expr_sql(i, ctx, root, doc_table, index_id, sql);
  }
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) override {
    return db_generate_xpath_pred_logfile(ctx, node);
  }
  // The XML-column cache's index records, read from the catalogue with their tags.
  int xmlindex_get(DB_INSTANCE* i, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    return vyr::cli::db_xmlindex_get_info_by_id(db_xml_index_policy(), i, index_id, out);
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

int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  vyr::informix::ifx_server_facts(facts);
  return 0;
}

}  // extern "C"
