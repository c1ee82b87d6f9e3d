// The DB2 build's root, and what the server asks of it: the shared state in DB2's own
// tables is its store's.
#include "instance/db2_services.h"

#include <cstring>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_identity.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_dialect.h"
#include "connection/db2_instance.h"
#include "instance/db2_root_store.h"
#include "layers/db2_column_stats.h"
#include "layers/db2_extent_stats.h"
#include "layers/db2_edit_envelopes.h"
#include "layers/db2_layer_read.h"
#include "logfile/db2_log.h"
#include "registry/db2_metadata_reads.h"
#include "statement/db2_describe.h"
#include "stream/db2_delete_docs.h"
#include "stream/db2_describe_hooks.h"
#include "xml/db2_xml_cleanup.h"
#include "xml/db2_xml_index_defs.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xpath_logfile.h"
#include "xml/db2_xpath_sql.h"
#include "vyr/common/sql_string.h"
#include "catalog/db2_names.h"
#include "vyr/cli/catalog/cache_query.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/common/log_file_services.h"
#include "vyr/common/record_root.h"
#include "vyr/core/wstring.h"
#include "vyr/db2/facts.h"
#include "vyr/errors.h"
#include "vyr/types.h"

namespace vyr::db2 {

namespace {

vyr::common::BackendFacts facts_with_dialect() {
  vyr::common::BackendFacts f = db2_facts(db2_build_identity().zos);
  f.sql_dialect = &db2_sql_dialect();
  return f;
}

// Whether `given` ("column", "table.column", "owner.table.column" or with the database
// too) names the column of database.owner.table: DB2 folds unquoted names to upper case,
// so the parts compare without regard to case; a part the name leaves out matches.
bool db2_equal_column_names(DB_INSTANCE* i, const VYRWCHAR* given, const VYRWCHAR* database, const VYRWCHAR* owner,
                            const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!i || !given || !column) return false;
  ColumnName parts;
  db_parse_column_name(i, vyr::core::wstr(given), vyr::core::wstr(owner), true, &parts);
  auto same = [](const std::u16string& a, const VYRWCHAR* b) { return b && MUB_wstrcasecmp(a.c_str(), b) == 0; };
  if (!same(parts.column, column)) return false;
  if (parts.table.empty()) return true;
  if (!same(parts.table, table) || !same(db_unquote_identifier(parts.owner), owner)) return false;
  return parts.database.empty() || !database || !database[0] || same(parts.database, database);
}

using Db2RootBase = vyr::common::RecordRoot<vyr::common::LogFileServices<vyr::common::BackendServices>>;

class Db2Services final : public Db2RootBase {
 public:
  std::unique_ptr<vyr::common::LogFileStore> log_file_store(DB_INSTANCE* i) override {
    return std::make_unique<Db2LogStore>(i);
  }
  vyr::sm::SharedStateStore& shared_state_store() override {
    static Db2RootStore store;
    return store;
  }
  int32_t dbms_id() const override { return db2_build_identity().dbms_id; }
  const vyr::common::MetadataTable* metadata_table() const override { return &db_metadata_table(); }
  const vyr::common::ExtentStatsPolicy* extent_stats() const override { return &db_extent_stats_policy(); }
  const vyr::common::BackendFacts& facts() const override {
    static const vyr::common::BackendFacts kFacts = facts_with_dialect();
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override {
    return i ? static_cast<uint32_t>(shared_state_store().current_vyr_id(i)) : 0;
  }
  std::u16string current_database(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->database) : u""; }
  const char* dbms_rev_suffix() const override { return db2_build_identity().rev_suffix; }
  int dbtune_read_keyword(DB_INSTANCE* i, int64_t object_flags, const VYRWCHAR* keyword,
                          const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) override {
    return db_dbtune_read_keyword(i, object_flags, keyword, default_keyword, out);
  }
  // DB2 keeps unquoted names upper-cased: names compare without regard to case.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return a && b && MUB_wstrcasecmp(a, b) == 0;
  }
  // --- the layer cache's reads of LAYERS, and a table's privileges
  std::u16string layers_table(DB_INSTANCE* i) override { return db_make_system_table_name(i, SystemTable::kLayers); }
  std::u16string srid_table(DB_INSTANCE* i) override {
    return db_make_system_table_name(i, SystemTable::kSpatialReferenceSystems);
  }
  std::u16string srid_aux_table(DB_INSTANCE* i) override {
    return db_make_system_table_name(i, SystemTable::kSpatialReferenceAux);
  }
  std::u16string layer_table_name(const QO_LAYER& layer) override {
    return vyr::core::wstr(layer.owner) + u"." + vyr::core::wstr(layer.table_name);
  }
  int read_layer(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer, LAYER_QUERY_PARAMS* params,
                 int store_mode, bool caching) override {
    return db_layer_get_info(i, stream, sql, layer, params, store_mode, caching);
  }
  int read_layers_for_query(DB_INSTANCE* i, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int column_count,
                            const VYRWCHAR* const* columns, int table_count, const VYRWCHAR* const* tables,
                            const VYRWCHAR* sql, int qualifying_tables) override {
    return _db_construct_layers_cache(i, stream, params, column_count, columns, table_count, tables, sql,
                                      qualifying_tables);
  }
  int list_layers(DB_INSTANCE* i, const VYRWCHAR* sql, QO_LAYER* out) override { return db_layer_next(i, sql, out); }
  // A column's statistics (layers/db2_column_stats.h).
  const vyr::common::ColumnStats* column_stats() const override { return &db_column_stats(); }
  const vyr::common::EnvelopeUpdatePolicy* envelope_update() const override { return &db_envelope_update_policy(); }
  int table_privileges(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) override {
    return db_get_access_info_tableEx(i, stream, table, bits);
  }
  int registration_by_name(DB_INSTANCE* i, const VYRWCHAR* table, vyr::common::RegistrationSummary* out) override {
    return vyr::cli::db_layer_registration_by_name(i, table, out);
  }
  // "[[database.]owner.]table": the current database and the owner given stand in.
  int parse_table_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    if (!i || !name || !out) return QO_INVALID_POINTER;
    TableName parts;
    if (int rc = db_parse_table_name(i, vyr::core::wstr(name), vyr::core::wstr(default_owner), true, &parts))
      return rc;
    *out = {parts.database, parts.owner, parts.table};
    return 0;
  }
  int parse_column_name(DB_INSTANCE* i, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ColumnName* out) override {
    if (!i || !name || !out) return QO_INVALID_POINTER;
    ColumnName parts;
    db_parse_column_name(i, vyr::core::wstr(name), vyr::core::wstr(default_owner), true, &parts);
    *out = vyr::common::ColumnName{};
    out->column = parts.column;
    if (!parts.table.empty()) out->table = {parts.database, parts.owner, parts.table};
    return 0;
  }
  // --- the describe cache's DB2 steps
  int column_defs(DB_INSTANCE* i, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) override {
    return db_desc_get_table_columns(i, table, out);
  }
  int describe_sql(DB_INSTANCE* i, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    return sql ? db_describe_sql_text(i, vyr::core::wstr(sql), out) : QO_INVALID_POINTER;
  }
  int special_column_def(DB_INSTANCE* i, const VYRWCHAR* name, vyr::common::DescColumn* out) override {
    if (db_desc_pseudo_column(i, name, out) == 0) return 0;
    return BackendServices::special_column_def(i, name, out);
  }
  int shape_property_def(DB_INSTANCE*, int, const VYRWCHAR* item, const vyr::common::DescColumn&,
                         vyr::common::DescColumn* out) override {
    return db_desc_shape_function_column(item, out);
  }
  int mark_columns(DB_INSTANCE* i, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry) override {
    return db_desc_mark_join_rowid(i, query, entry);
  }
  int resolve_attribute(DB_INSTANCE* i, const DESC_QUERY* query, const VYRWCHAR* item, std::u16string* out) override {
    return db_desc_expand_rowid_pseudo_column(i, query, item, out);
  }
  int can_reuse(DB_INSTANCE* i, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) override {
    // Without the server's column records the common rule decides.
    if (!i->common.hooks.column_defs_hook) return -1;
    return db_desc_entry_matches_query(i, query, entry);
  }
  // --- the XML-column cache's reads of the registry and the XML columns' catalogue, on
  // the primary connection.
  std::u16string registry_table(DB_INSTANCE* i) override {
    return db_make_system_table_name(i, SystemTable::kTableRegistry);
  }
  std::u16string xmlcolumns_table(DB_INSTANCE* i) override {
    return db_make_system_table_name(i, SystemTable::kXmlColumns);
  }
  int temp_query_open(DB_INSTANCE* i, const VYRWCHAR* sql, const std::u16string* binds, int bind_count,
                      void** query) override {
    return vyr::cli::db_cache_query_open(db2_primary_calls(), i, sql, binds, bind_count, query);
  }
  int temp_query_fetch(void* query, std::u16string* values, bool* nulls, int count) override {
    return vyr::cli::db_cache_query_fetch(db2_primary_calls(), query, values, nulls, count);
  }
  void temp_query_close(void* query) override { vyr::cli::db_cache_query_close(query); }
  // --- the XML-column cache: a cached column's index, and its entry found by the name
  // a client gives.
  int xmlindex_get(DB_INSTANCE* i, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    return db_xmlindex_get_info_by_id(i, index_id, out);
  }
  bool equal_column_names(DB_INSTANCE* i, const VYRWCHAR* given, const VYRWCHAR* database, const VYRWCHAR* owner,
                          const VYRWCHAR* table, const VYRWCHAR* column) override {
    return db2_equal_column_names(i, given, database, owner, table, column);
  }
  // The document-id subquery of an XPath search over the column's tables; non-zero sends
  // the compiler to the log-file form.
  int xpath_generate_sql(DB_INSTANCE* i, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root, const VYRWCHAR* doc_table,
                         int32_t index_id, SQL_STRING* sql) override {
    if (!i || !ctx || !ctx->registration || !root || !sql) return QO_INVALID_POINTER;
    try {
      XpathTables tables = db_xpath_tables(i, *ctx->registration, ctx->column_id);
      if (doc_table && doc_table[0]) tables.documents = vyr::core::wstr(doc_table);
      std::u16string text;
      if (int rc = db_xpath_expression_sql(i, index_id, root, tables, &text)) return rc;
      return db_sql_string_append_w(sql, text.c_str());
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  // A term the subquery cannot express: its documents' ids in a log file of their own.
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) override {
    return db_xpath_term_logfile(ctx, node);
  }
};

Db2Services root_object;
// Every instance the build opens takes the root, so a program that opens one holds this.
const vyr::common::BackendRegistration registration(root_object);
// The documents a stream's delete leaves without a row.
const Db2OrphanDocsRegistration orphan_docs_registration(db_xml_delete_orphan_docs);

}  // namespace

vyr::common::BackendServices& db2_root() { return root_object; }

}  // namespace vyr::db2

extern "C" {

int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = vyr::db2::db2_build_identity().dbms_id;
  // An empty user name is the session's user once the instance is open.
  facts->user_from_session = 1;
  facts->caches_all_layers = 1;
  // Layers: the Spatial Extender's grid index takes grid sizes, so a layer asked without
  // them is made unindexed, keeping what it asked; the table is altered before the commit
  // and its layer's reading of the table's registration writes the registry row itself
  // (the row-id column it finds or adds), so the cached registration is touched, never
  // read before the storage exists; the extender's types are kept at high precision, and
  // a layer's shape kinds are the column's type.
  facts->layer_unindexed_grid_kept = 1;
  facts->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
  facts->layer_shape_kinds_fixed = 1;
  facts->layer_registration_touched = 1;
  return 0;
}

// DB2 keeps no recycle bin of dropped tables: nothing to purge.
int DBS_user_purge_recyclebin(DB_INSTANCE*) { return 0; }

}  // extern "C"
