// The SQL Server build's root, and what the server asks of it. The catalogue answers
// keep the base's "not supported" until the engine's tables are read on SQL Server.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_primary_calls.h"
#include "vyr/cli/catalog/cache_query.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_dialect.h"
#include "connection/mss_instance.h"
#include "instance/mss_services.h"
#include "connection/mss_stream.h"
#include "instance/mss_store.h"
#include "layers/mss_column_stats.h"
#include "layers/mss_envelope.h"
#include "layers/mss_extent_stats.h"
#include "layers/mss_layers.h"
#include "schema/mss_metadata_rows.h"
#include "schema/mss_privileges.h"
#include "stream/mss_describe.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/common_export_services.h"
#include "vyr/common/log_file_services.h"
#include "vyr/common/record_root.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/sqlserver/dialect.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xml_indexes.h"
#include "xml/mss_xpath_logfile.h"
#include "xml/mss_xpath_sql.h"

namespace {

using vyr::common::BackendFacts;

// SQL Server's own SERVER_CONFIG defaults; the rest are the engine's.
const vyr::common::ServerConfigDefault kServerConfigDefaults[] = {
    {"STREAMPOOLSIZE", 3},     {"LOGFILEPOOLSIZE", 10}, {"MAXSTANDALONELOGS", 3},
    {"ALLOWSESSIONLOGFILE", 1}, {nullptr, 0}};
// Parameters of other DBMSs that SQL Server neither reads nor writes.
const char* const kServerConfigUnknown[] = {"PRECISION10", "DETECT8XNULLSHAPE", "TRIMLOCKINGTYPE", nullptr};

BackendFacts make_facts() {
  BackendFacts f;
  f.server_config_defaults = kServerConfigDefaults;
  f.server_config_unknown = kServerConfigUnknown;
  f.dbms_id = VYR_DBMS_SQLSERVER;
  f.dbms_name = "SQL Server";
  f.layer_sql = &vyr::sqlserver::layer_sql();
  f.sql_dialect = &vyr::sqlserver::mss_sql_dialect();
  // Process rows, locks, stamps and id generators live in the engine's tables.
  f.shared_state_in_dbms = true;
  // The owner conversion commands of the set-up library work on this DBMS alone.
  f.setup_converts_owner = true;
  // An upgrade brings the per-table objects of older releases up to date (SM_convert).
  f.setup_converts_shared_state = true;
  // The XML-column cache names a table by its table, owner and database, all bound.
  f.xml_registry_match = vyr::common::XmlRegistryMatch::kTableOwnerDatabase;
  return f;
}

using SqlServerRootBase = vyr::common::RecordRoot<
    vyr::common::CommonExportServices<vyr::common::LogFileServices<vyr::common::BackendServices>>>;

class SqlServerServices final : public SqlServerRootBase {
 public:
  // What the exports written once in common ask of this back-end.
  SqlServerServices()
      : SqlServerRootBase({&vyr::sqlserver::db_metadata_table(), &vyr::sqlserver::db_column_stats(),
                           &vyr::sqlserver::db_envelope_update_policy(), &vyr::sqlserver::db_extent_stats_policy(),
                           " for SQL Server"}) {}
  vyr::sm::SharedStateStore& shared_state_store() override {
    static vyr::sqlserver::SqlServerStore store;
    return store;
  }

  int32_t dbms_id() const override { return VYR_DBMS_SQLSERVER; }
  const BackendFacts& facts() const override {
    static const BackendFacts kFacts = make_facts();
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override {
    return i ? static_cast<uint32_t>(vyr::sqlserver::db_get_current_vyr_id(i)) : 0;
  }
  std::u16string current_database(DB_INSTANCE* i) override {
    return i ? vyr::core::wstr(i->current_database) : u"";
  }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return vyr::sqlserver::db_compare_names(nullptr, a, b) == 0;
  }
  // --- the layer cache's reads of VYR_layers
  std::u16string layers_table(DB_INSTANCE* i) override { return vyr::sqlserver::db_make_layer_table_name(i); }
  std::u16string srid_table(DB_INSTANCE* i) override { return vyr::sqlserver::db_make_srid_table_name(i); }
  std::u16string registry_table(DB_INSTANCE* i) override {
    return vyr::sqlserver::db_make_registration_table_name(i);
  }
  std::u16string layer_table_name(const QO_LAYER& layer) override {
    return vyr::core::wstr(layer.database_name) + u"." + vyr::core::wstr(layer.owner) + u"." +
           vyr::core::wstr(layer.table_name);
  }
  int read_layer(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer, LAYER_QUERY_PARAMS* params,
                 int store_mode, bool caching) override {
    return vyr::sqlserver::db_layer_get_info(i, stream, sql, layer, params, store_mode, caching);
  }
  int read_layers_for_query(DB_INSTANCE* i, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int column_count,
                            const VYRWCHAR* const* columns, int table_count, const VYRWCHAR* const* tables,
                            const VYRWCHAR* sql, int qualifying_tables) override {
    return vyr::sqlserver::_db_construct_layers_cache(i, stream, params, column_count, columns, table_count, tables,
                                                      sql, qualifying_tables);
  }
  int list_layers(DB_INSTANCE* i, const VYRWCHAR* sql, QO_LAYER* out) override {
    return vyr::sqlserver::db_layer_next(i, sql, out);
  }
  int table_privileges(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) override {
    return vyr::sqlserver::db_table_get_privilege_mask(i, stream, table, bits);
  }
  // The layers of a query's tables are read for its registered layer tables.
  int registration_by_name(DB_INSTANCE* i, const VYRWCHAR* table, vyr::common::RegistrationSummary* out) override {
    return vyr::cli::db_layer_registration_by_name(i, table, out);
  }
  std::u16string feature_table_for_layer(const QO_LAYER& layer) override {
    return vyr::sqlserver::db_make_feature_table_name(layer);
  }
  int parse_table_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    vyr::sqlserver::TableNameParts parts;
    int rc = vyr::sqlserver::db_parse_table_name(vyr::core::wstr(name), vyr::core::wstr(default_owner), &parts);
    if (rc != 0) return rc;
    out->database = parts.database.empty() && i ? vyr::core::wstr(i->current_database) : parts.database;
    out->owner = parts.owner;
    out->table = parts.table;
    return 0;
  }
  int parse_column_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ColumnName* out) override {
    const std::u16string text = vyr::core::wstr(name);
    const size_t dot = text.rfind(u'.');
    *out = vyr::common::ColumnName{};
    if (dot == std::u16string::npos) {
      out->column = text;  // a bare column: no table, no default owner
      return 0;
    }
    out->column = text.substr(dot + 1);
    const std::u16string table = text.substr(0, dot);
    return parse_table_name(i, table.c_str(), default_owner, &out->table);
  }
  // --- the describe cache's SQL Server steps
  int column_defs(DB_INSTANCE* i, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) override {
    // A server without column records leaves the select list to the DBMS's describe.
    if (!i->common.hooks.column_defs_hook) return -1;
    return vyr::sqlserver::db_desc_column_lookup(i, table, out);
  }
  int describe_sql(DB_INSTANCE* i, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    return vyr::sqlserver::db_desc_describe_sql(i, sql, out);
  }
  int mark_columns(DB_INSTANCE* i, const DESC_QUERY*, DESC_CACHE_ENTRY* entry) override {
    return vyr::sqlserver::db_desc_mark_columns(i, entry);
  }
  int resolve_attribute(DB_INSTANCE* i, const DESC_QUERY* query, const VYRWCHAR* item, std::u16string* out) override {
    return vyr::sqlserver::db_desc_resolve_attribute(i, query, item, out);
  }
  std::u16string layer_table_alias(DB_INSTANCE* i, const DESC_QUERY* query, int position) override {
    int32_t at = position - 1;
    std::u16string text;
    if (vyr::sqlserver::db_desc_add_layer_column(i, query, &at, &text) != 0 || at != position) return {};
    return text.substr(1);  // the common describe writes the comma itself
  }
  int can_reuse(DB_INSTANCE* i, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) override {
    // Without the server's column records the common rule decides.
    if (!i->common.hooks.column_defs_hook) return -1;
    return vyr::sqlserver::db_desc_can_reuse(i, query, entry);
  }
  int count_extra_columns(DB_INSTANCE*, const DESC_CACHE_ENTRY*, const std::vector<vyr::common::DescColumn>&) override {
    int32_t n = 0;
    vyr::sqlserver::db_desc_no_extra(&n);
    return n;
  }
  int special_column_def(DB_INSTANCE* i, const VYRWCHAR* name, vyr::common::DescColumn* out) override {
    if (vyr::sqlserver::db_desc_rowid_column_def(i, vyr::core::wstr(name), out) == 0) return 0;
    return BackendServices::special_column_def(i, name, out);
  }
  int shape_property_def(DB_INSTANCE* i, int, const VYRWCHAR* item, const vyr::common::DescColumn&,
                         vyr::common::DescColumn* out) override {
    const std::u16string text = vyr::core::wstr(item);
    const size_t dot = text.rfind(u'.');
    return vyr::sqlserver::db_desc_pseudo_column_def(i, dot == std::u16string::npos ? text : text.substr(dot + 1),
                                                     out);
  }
  // --- the XML-column cache's reads of the registry and VYR_xml_columns
  std::u16string xmlcolumns_table(DB_INSTANCE* i) override { return vyr::sqlserver::db_make_xmlcolumns_table_name(i); }
  int temp_query_open(DB_INSTANCE* i, const VYRWCHAR* sql, const std::u16string* binds, int bind_count,
                      void** query) override {
    return vyr::cli::db_cache_query_open(vyr::sqlserver::db_primary_calls(), i, sql, binds, bind_count, query);
  }
  int temp_query_fetch(void* query, std::u16string* values, bool* nulls, int count) override {
    return vyr::cli::db_cache_query_fetch(vyr::sqlserver::db_primary_calls(), query, values, nulls, count);
  }
  void temp_query_close(void* query) override { vyr::cli::db_cache_query_close(query); }
  // The XML-column cache loads a cached column's index definition through this.
  int xmlindex_get(DB_INSTANCE* i, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    return vyr::sqlserver::db_xmlindex_get_info_by_id(i, index_id, out);
  }
  int dbtune_read_keyword(DB_INSTANCE* i, int64_t object_flags, const VYRWCHAR* keyword,
                          const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) override {
    return vyr::sqlserver::db_dbtune_read_keyword(i, object_flags, keyword, default_keyword, out);
  }
  // The document-id subquery of an XPath search; non-zero sends the compiler to the
  // log-file form.
  int xpath_generate_sql(DB_INSTANCE* i, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root, const VYRWCHAR* doc_table,
                         int32_t index_id, SQL_STRING* sql) override {
    if (!i || !ctx || !ctx->registration || !root || !sql) return QO_INVALID_POINTER;
    try {
      const DB_REGINFO& reg = *ctx->registration;
      vyr::sqlserver::XpathSqlTables tables;
      tables.index_values = vyr::sqlserver::db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(ctx->column_id)));
      tables.index_tags = vyr::sqlserver::db_make_xml_index_tags_table_name(i);
      tables.documents = doc_table && doc_table[0] ? std::u16string(doc_table)
                                                   : vyr::sqlserver::db_xml_doc_table(reg, ctx->column_id);
      std::u16string text;
      if (int rc = vyr::sqlserver::db_generate_xpath_expr_sql(i, index_id, root, tables, &text)) return rc;
      return db_sql_string_append_w(sql, text.c_str());
    } catch (...) {
      return QO_OUT_OF_MEMORY;
    }
  }
  // The log-file form of an XPath search runs over this back-end's log files.
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) override {
    return vyr::sqlserver::db_generate_xpath_pred_logfile(ctx, node);
  }
  // OFFSET ... FETCH from SQL Server 2012 (level 6) on; the capability is the level.
  vyr::common::QueryPaging query_paging(DB_INSTANCE* i) const override {
    using vyr::sqlserver::kPaginationLevel;
    if (!i || i->server_version_level < kPaginationLevel) return {};
    return {kPaginationLevel, vyr::sqlserver::kPaginationClause.data()};
  }
};

SqlServerServices root;
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);

}  // namespace

namespace vyr::sqlserver {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::sqlserver

extern "C" {

// What the server needs to know of SQL Server: the database text carries server options,
// DISABLE_SCHEMA_LOCK is read at connect, the admin is told by name, every layer of a
// connection is cached and a view's columns come from the DBMS.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_SQLSERVER;
  facts->execute_reply_after_fill = 1;
  facts->logfile_query_envelope = 1;
  facts->grid_order_refused_eflags = QO_STORAGE_GEOMETRY_TYPE | 0x8000;
  facts->server_part = DB_SERVER_PART_OPTIONS;
  facts->schema_lock_switch = 1;
  facts->admin_by_admin_user_name = 1;
  facts->upgrade_checks_dbms_version = 1;
  facts->state_id_before_insert = 1;
  facts->caches_all_layers = 1;
  facts->describes_views_from_dbms = 1;
  facts->registration_sets_rowid_info = 1;
  // Users and owners compare as the database's collation compares names.
  facts->owner_names_by_dbms_case = 1;
  // A new layer's column is added to the business table before the creation commits.
  facts->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
  // The geometry and geography types keep spatial indexes of SQL Server's own (-6): no
  // grid sizes are proposed for them when a layer goes back to normal I/O.
  facts->layer_dbms_index_kind = -6;
  facts->layer_dbms_index_storage = QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_GEOGRAPHY_TYPE;
  // The storage of those types gives a registered table its row-id column and writes the
  // registry row itself.
  facts->layer_registration_reread_storage = QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_GEOGRAPHY_TYPE;
  // A layer made without a spatial index keeps the grid sizes it was given; the geometry
  // and geography types hold 64-bit coordinates, so their layers are made high precision.
  facts->layer_unindexed_grid_kept = 1;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
  return 0;
}

}  // extern "C"
