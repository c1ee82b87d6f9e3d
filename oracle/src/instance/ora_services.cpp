// The Oracle back-end's root: what the common code asks of the DBMS. The shared-state
// store is the shared-state folder's; the catalogue services not built yet keep the
// common defaults ("not supported").
#include <memory>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "catalog/ora_privileges.h"
#include "layers/ora_column_stats.h"
#include "layers/ora_edit_envelopes.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_read.h"
#include "instance/ora_store.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_stream_calls.h"
#include "raster_store/ora_tile_stream_parts.h"
#include "session/ora_proxy.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "stream/ora_describe.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_query_registrations.h"
#include "stream/ora_stream.h"
#include "stream/ora_desc_entry.h"
#include "stream/ora_extent_stats.h"
#include "stream/ora_metadata_rows.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/common_export_services.h"
#include "vyr/common/log_file_services.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/temp_query_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/oracle/dialect.h"
#include "xml/ora_xml_catalog.h"
#include "xml/ora_xpath_sql.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/sql_string.h"

namespace {

using vyr::common::BackendFacts;

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_ORACLE;
  f.dbms_name = "Oracle";
  f.layer_sql = &vyr::oracle::layer_sql();
  f.setup_grants = &vyr::oracle::setup_grants();
  // An upgrade makes the registrations' missing sequences (SM_convert); a refusal lists
  // the grants the user lacks.
  f.setup_converts_shared_state = true;
  f.convert_refusal_lists_grants = true;
  // The set-up driver's Oracle: the DBA may log in by the operating system, the recycle
  // bin is purged, the admin user, the DBMS release and the grants are checked and an
  // existing schema refused; ST_Raster and the coordinate systems are set up with the
  // instance, DBTUNE's older layout is told by its column's type, the kwexstore's item
  // tables are upgraded, and the ST_Geometry operations check their grants and release.
  f.setup_dba_login_by_os = true;
  f.setup_purges_recyclebin = true;
  f.setup_requires_admin_user = true;
  f.setup_checks_dbms_version = true;
  f.setup_checks_privileges = true;
  f.setup_checks_user_schema = true;
  f.st_raster = vyr::common::StRasterSetup::kRuns;
  f.coordinate_systems = vyr::common::CoordinateSystemsSetup::kLoadOnly;
  f.dbtune_older_layout_by_column_type = true;
  f.upgrades_kwx_tab_schema = true;
  f.st_geometry_privileges = vyr::common::StGeometryPrivileges::kGrantList;
  f.st_geometry_checks_dbms_version = true;
  // A cached description serves a proxy user only on tables that user may read.
  f.describe_checks_access_on_reuse = true;
  return f;
}

// A temporary query of the XML-column cache: the cursor and whether its first row is
// still unread.
struct CacheQuery {
  vyr::ora::OraCursor cursor;
  bool first = true;
};
// The longest text a cached column's row holds (a table name).
constexpr size_t kCacheQueryTextUnits = 161;

using OraRootBase = vyr::common::CommonExportServices<vyr::common::LogFileServices<vyr::common::BackendServices>>;

class OraServices final : public OraRootBase {
 public:
  // What the exports written once in common ask of this back-end.
  OraServices()
      : OraRootBase({&vyr::ora::db_metadata_table(), &vyr::ora::db_column_stats(),
                     &vyr::ora::db_envelope_update_policy(), &vyr::ora::db_extent_stats_policy(), " for Oracle11g"}),
        facts_(make_facts()) {}
  CommonInstanceState* common_state(DB_INSTANCE* inst) override { return inst ? &inst->common : nullptr; }
  CommonStreamState* common_state(DB_STREAM* stream) override { return stream ? &stream->common : nullptr; }
  vyr::sm::SharedStateStore& shared_state_store() override { return store_; }
  vyr::ora::OraSharedStateStore& store() { return store_; }
  std::unique_ptr<vyr::common::LogFileStore> log_file_store(DB_INSTANCE* inst) override {
    return std::make_unique<vyr::ora::OraLogStore>(inst);
  }
  int32_t dbms_id() const override { return VYR_DBMS_ORACLE; }
  const BackendFacts& facts() const override { return facts_; }
  uint32_t current_vyr_id(DB_INSTANCE* inst) override {
    return inst ? uint32_t(vyr::ora::db_get_current_vyr_id(inst)) : 0;
  }
  std::u16string current_user(DB_INSTANCE*) override { return {}; }
  // The stream's caller, else the connection's user.
  std::u16string stream_user(DB_STREAM* s) override { return vyr::ora::db_stream_get_user(s); }
  // Names compare without regard to case; where one name is given bare although it
  // needs quotes, both compare without their quotes.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return a && b && vyr::ora::db_compare_names(nullptr, a, b) == 0;
  }
  // --- the names the caches put into their SQL, and the parsers they split names with
  std::u16string layers_table(DB_INSTANCE* i) override { return vyr::ora::db_make_layer_table_name(i); }
  std::u16string srid_table(DB_INSTANCE* i) override { return vyr::ora::db_make_srid_table_name(i); }
  std::u16string srid_aux_table(DB_INSTANCE* i) override {
    std::u16string name;
    vyr::ora::db_make_spatial_reference_aux_table_name(i, &name);
    return name;
  }
  std::u16string registry_table(DB_INSTANCE* i) override { return vyr::ora::db_make_registration_table_name(i); }
  std::u16string xmlcolumns_table(DB_INSTANCE* i) override { return vyr::ora::db_make_xmlcolumns_table_name(i); }
  // The XML-column cache's reads of the registry and the XML columns: its "?" markers
  // become Oracle's named ones, bound as texts, and the rows come back as texts.
  int temp_query_open(DB_INSTANCE* i, const VYRWCHAR* sql, const std::u16string* binds, int bind_count,
                      void** query) override {
    if (!query) return QO_INVALID_POINTER;
    *query = nullptr;
    if (!i || !sql || bind_count < 0 || (bind_count > 0 && !binds)) return QO_INVALID_POINTER;
    try {
      std::u16string text;
      const int32_t markers = vyr::ora::db_sql_rewrite_placeholders(sql, &text);
      if (markers < 0) return markers;
      if (markers != bind_count) return QO_INVALID_PARAM_VALUE;
      auto q = std::make_unique<CacheQuery>();
      int rc = q->cursor.prepare(i, nullptr, markers ? text : std::u16string(sql));
      for (int k = 0; rc == 0 && k < bind_count; ++k) rc = q->cursor.setWString(k + 1, 0, binds[k].c_str());
      if (rc == 0) rc = q->cursor.execute();
      if (rc != 0) return rc;
      *query = q.release();
      return 0;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  int temp_query_fetch(void* query, std::u16string* values, bool* nulls, int count) override {
    auto* q = static_cast<CacheQuery*>(query);
    if (!q || (count > 0 && (!values || !nulls))) return QO_INVALID_POINTER;
    return vyr::common::db_temp_query_row(q->cursor, &q->first, values, nulls, count,
                                          [&](int k, bool* null, std::u16string* value) {
                                            VYRWCHAR text[kCacheQueryTextUnits] = {};
                                            int ind = 0;
                                            if (int rc = q->cursor.getWString(k + 1, &ind, text, kCacheQueryTextUnits))
                                              return rc;
                                            *null = ind == -1;
                                            if (!*null) *value = text;
                                            return 0;
                                          });
  }
  void temp_query_close(void* query) override { delete static_cast<CacheQuery*>(query); }
  // The XML-column cache loads a column's index definition with its tags.
  int xmlindex_get(DB_INSTANCE* i, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    return vyr::ora::db_xmlindex_get_info_by_id(i, index_id, out);
  }
  // The document-id subquery of an XPath search; non-zero sends the compiler to the
  // log-file form, whose files are this back-end's.
  int xpath_generate_sql(DB_INSTANCE* i, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root, const VYRWCHAR* doc_table,
                         int32_t index_id, SQL_STRING* sql) override {
    if (!i || !ctx || !ctx->registration || !root || !sql) return QO_INVALID_POINTER;
    try {
      std::u16string text;
      const vyr::ora::XpathTables tables = vyr::ora::db_xpath_tables(i, *ctx->registration, ctx->column_id, doc_table);
      if (int rc = vyr::ora::db_xpath_generate_sql(i, index_id, root, tables, &text)) return rc;
      return db_sql_string_append_w(sql, text.c_str());
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) override {
    return vyr::ora::db_generate_xpath_pred_logfile(ctx, node);
  }
  std::u16string rastercolumns_table(DB_INSTANCE* i) override {
    return vyr::ora::db_make_rastercolumns_table_name(i);
  }
  std::u16string layer_table_name(const QO_LAYER& layer) override { return vyr::ora::db_layer_make_table_name(layer); }
  std::u16string feature_table_for_layer(const QO_LAYER& layer) override {
    return vyr::ora::db_make_feature_table_name_for_layer(&layer, true);
  }
  // Oracle names have no database part.
  std::u16string table_make_name(DB_INSTANCE*, const vyr::common::ObjectName& name) override {
    return vyr::ora::db_make_two_part_name(name.owner, name.table);
  }
  int parse_table_name(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    if (!name || !out) return QO_INVALID_POINTER;
    vyr::ora::OraTableName parts;
    if (int rc = vyr::ora::db_parse_table_name(name, default_owner ? default_owner : u"", &parts)) return rc;
    *out = vyr::common::ObjectName{};
    out->owner = std::move(parts.owner);
    out->table = std::move(parts.table);
    return 0;
  }
  int parse_column_name(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ColumnName* out) override {
    if (!name || !out) return QO_INVALID_POINTER;
    vyr::ora::OraColumnName parts;
    if (int rc = vyr::ora::db_parse_column_name(name, default_owner ? default_owner : u"", &parts)) return rc;
    *out = vyr::common::ColumnName{};
    out->table.owner = std::move(parts.owner);
    out->table.table = std::move(parts.table);
    out->column = std::move(parts.column);
    return 0;
  }
  // --- the layer cache's reads
  int read_layer(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer, LAYER_QUERY_PARAMS* params,
                 int store_mode, bool caching) override {
    return vyr::ora::db_layer_get_info(i, stream, sql, layer, params, store_mode, caching);
  }
  int read_layers_for_query(DB_INSTANCE* i, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int column_count,
                            const VYRWCHAR* const* columns, int table_count, const VYRWCHAR* const* tables,
                            const VYRWCHAR* sql, int qualifying_tables) override {
    return vyr::ora::_db_construct_layers_cache(i, stream, params, column_count, columns, table_count, tables, sql,
                                                qualifying_tables);
  }
  int list_layers(DB_INSTANCE* i, const VYRWCHAR* sql, QO_LAYER* out) override {
    return vyr::ora::db_layer_next(i, sql, out);
  }
  int table_privileges(DB_INSTANCE* i, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) override {
    return vyr::ora::db_layer_table_privileges(i, stream, table, bits);
  }
  void release_privilege_query(DB_INSTANCE* i) override { vyr::ora::db_get_access_info_clear(i); }
  // The layers of a query's tables are read for its registered layer tables.
  int registration_by_name(DB_INSTANCE* i, const VYRWCHAR* table, vyr::common::RegistrationSummary* out) override {
    DB_REGINFO reg{};
    if (int rc = vyr::ora::db_registration_get_by_name(i, table, &reg)) return rc;
    out->registration_id = reg.registration_id;
    out->flags = reg.object_flags;
    return 0;
  }
  // --- the describe cache's Oracle steps
  int column_defs(DB_INSTANCE* i, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) override {
    return vyr::ora::db_desc_column_lookup(i, table, out);
  }
  int describe_sql(DB_INSTANCE* i, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    return vyr::ora::db_desc_describe_sql(i, sql, out);
  }
  int check_query_access(DB_INSTANCE* i, const DESC_QUERY* query) override {
    return vyr::ora::db_query_check_table_access(i, nullptr, query);
  }
  int count_extra_columns(DB_INSTANCE* i, const DESC_CACHE_ENTRY* entry,
                          const std::vector<vyr::common::DescColumn>& columns) override {
    int32_t n = 0;
    if (int32_t rc = vyr::ora::db_desc_entry_count_buffers(i, entry, columns, &n)) return rc;
    return n;
  }
  int mark_columns(DB_INSTANCE* i, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry) override {
    return vyr::ora::db_desc_entry_mark_columns(i, query, entry);
  }
  void free_entry_lists(DESC_CACHE_ENTRY* entry) override { vyr::ora::db_desc_entry_free_dbms(entry); }
  int resolve_attribute(DB_INSTANCE* i, const DESC_QUERY* query, const VYRWCHAR* item, std::u16string* out) override {
    return vyr::ora::db_query_resolve_select_item(i, query, item, out);
  }
  int add_layer_tables(DB_INSTANCE* i, const DESC_QUERY* query, int32_t* index, std::u16string* from) override {
    return vyr::ora::db_query_add_layer_tables(i, query, index, from);
  }
  int can_reuse(DB_INSTANCE* i, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) override {
    // Without the server's column records the common rule decides.
    if (!i->common.hooks.column_defs_hook) return -1;
    return vyr::ora::db_desc_entry_fits_query(i, query, entry);
  }
  int special_column_def(DB_INSTANCE* i, const VYRWCHAR* name, vyr::common::DescColumn* out) override {
    if (vyr::ora::db_special_column_def(name, out) == 0) return 0;
    return BackendServices::special_column_def(i, name, out);
  }
  // "SHAPE.AREA": the item after the last dot names the pseudo-column.
  int shape_property_def(DB_INSTANCE* i, int, const VYRWCHAR* item, const vyr::common::DescColumn&,
                         vyr::common::DescColumn* out) override {
    if (!item) return -1;
    const std::u16string text(item);
    const size_t dot = vyr::ora::db_last_dot_outside_quotes(text);
    const std::u16string name = dot == std::u16string::npos ? text : text.substr(dot + 1);
    return vyr::ora::db_shape_attr_column_def(i, name.c_str(), out);
  }
  // --- DBTUNE keywords over Oracle's parameter table
  int dbtune_read_keyword(DB_INSTANCE* i, int64_t flags, const VYRWCHAR* keyword, const VYRWCHAR* default_keyword,
                          DB_DBTUNE_KEYWORD* out) override {
    return vyr::ora::db_dbtune_read_keyword(i, flags, keyword, default_keyword, out);
  }
  bool equal_column_names(DB_INSTANCE* i, const VYRWCHAR* given, const VYRWCHAR*, const VYRWCHAR* owner,
                          const VYRWCHAR* table, const VYRWCHAR* column) override {
    if (!given || !column) return false;
    return vyr::ora::db_equal_column_names(given, vyr::ora::db_connected_user(i), owner ? owner : u"",
                                           table ? table : u"", column);
  }
  // OFFSET ... FETCH from 12.1 (release code 17) on.
  vyr::common::QueryPaging query_paging(DB_INSTANCE* i) const override {
    if (!i || i->dbms_release < 17) return {};
    return {6, u" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"};
  }

 private:
  BackendFacts facts_;
  vyr::ora::OraStore store_;
};

OraServices root;
const vyr::common::BackendRegistration registration(root);
// What the folders below the raster folder reach of it: the stream's raster calls and
// the session's buffered tiles. With the root, so that every build holding it has them.
const vyr::ora::OraStreamRasterCallsRegistration raster_registration(vyr::ora::db_raster_stream_calls());
const vyr::ora::OraSessionTilesRegistration tiles_registration(vyr::ora::db_raster_session_tiles());

}  // namespace

namespace vyr::ora {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::ora
