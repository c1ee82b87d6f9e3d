// The back-end's root: the common state inside its records, its facts, its shared-state
// and log-file stores, and the catalogue services the common caches reach PostgreSQL
// through (names of the admin schema's tables, name splitting and comparison, the
// layer reads).
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "connection/pg_facts.h"
#include "statement/pg_dbms.h"
#include "layers/pg_column_stats.h"
#include "layers/pg_describe_hooks.h"
#include "layers/pg_envelope.h"
#include "connection/pg_db_stream.h"
#include "connection/pg_instance.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "stream/pg_extent_stats.h"
#include "stream/pg_metadata_row.h"
#include "instance/pg_sm_store.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/backend.h"
#include "vyr/common/common_export_services.h"
#include "vyr/common/log_file_services.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "xml/pg_xml.h"
#include "xml/pg_xpath_sql.h"
#include "vyr/common/sql_string.h"

namespace vyr::pg {
namespace {

using vyr::common::ColumnName;
using vyr::common::DescColumn;
using vyr::common::ObjectName;
using vyr::common::RegistrationSummary;

std::u16string built(DB_INSTANCE* inst, int (*builder)(DB_INSTANCE*, VYRWCHAR*)) {
  VYRWCHAR w[PG_OBJECT_NAME_LEN] = {};
  return builder(inst, w) == 0 ? std::u16string(w) : std::u16string();
}

using PgRootBase = vyr::common::CommonExportServices<vyr::common::LogFileServices<vyr::common::BackendServices>>;

class PgBackendServices final : public PgRootBase {
 public:
  // What the exports written once in common ask of this back-end.
  PgBackendServices()
      : PgRootBase({&db_metadata_table(), &db_column_stats(), &db_envelope_update_policy(), &db_extent_stats_policy(),
                    " for PostgreSQL"}) {}
  CommonInstanceState* common_state(DB_INSTANCE* inst) override { return &inst->common; }
  CommonStreamState* common_state(DB_STREAM* stream) override { return &stream->common; }
  vyr::sm::SharedStateStore& shared_state_store() override { return db_shared_state_store(); }
  std::unique_ptr<vyr::common::LogFileStore> log_file_store(DB_INSTANCE* inst) override {
    return std::make_unique<PgLogStore>(inst);
  }

  int32_t dbms_id() const override { return VYR_DBMS_POSTGRESQL; }
  const vyr::common::BackendFacts& facts() const override { return db_backend_facts(); }
  bool is_case_sensitive() const override { return false; }
  uint32_t current_vyr_id(DB_INSTANCE* inst) override { return static_cast<uint32_t>(db_get_current_vyr_id(inst)); }
  std::u16string current_user(DB_INSTANCE* inst) override { return db_current_user(inst); }
  std::u16string current_database(DB_INSTANCE* inst) override { return db_current_database(inst); }
  std::u16string stream_user(DB_STREAM* stream) override { return db_stream_get_user(stream); }

  std::u16string layers_table(DB_INSTANCE* inst) override { return built(inst, db_make_layer_table_name); }
  std::u16string srid_table(DB_INSTANCE*) override { return from_utf8(db_srid_table_name()); }
  std::u16string registry_table(DB_INSTANCE* inst) override {
    return built(inst, db_make_registration_table_name);
  }
  std::u16string xmlcolumns_table(DB_INSTANCE* inst) override { return built(inst, db_make_xmlcolumns_table_name); }
  std::u16string rastercolumns_table(DB_INSTANCE* inst) override {
    return built(inst, db_make_rastercolumns_table_name);
  }
  std::u16string layer_table_name(const QO_LAYER& layer) override {
    VYRWCHAR w[PG_OBJECT_NAME_LEN] = {};
    return db_make_layer_qualified_name(&layer, w) == 0 ? std::u16string(w) : std::u16string();
  }
  std::u16string feature_table_for_layer(const QO_LAYER& layer) override {
    VYRWCHAR w[PG_OBJECT_NAME_LEN] = {};
    return db_make_feature_table_name_for_layer(&layer, w, 1) == 0 ? std::u16string(w) : std::u16string();
  }

  int parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       ObjectName* out) override {
    VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
    int rc = db_parse_table_name(inst, name, default_owner, db, owner, table);
    *out = ObjectName{db, owner, table};
    return rc;
  }
  int parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        ColumnName* out) override {
    VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {},
             column[PG_COLUMN_PART_LEN] = {};
    int rc = db_parse_column_name_with_owner(inst, name, default_owner, db, owner, table, column);
    *out = ColumnName{ObjectName{db, owner, table}, column};
    return rc;
  }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return db_compare_names(nullptr, a ? a : u"", b ? b : u"") == 0;
  }
  bool equal_column_names(DB_INSTANCE* inst, const VYRWCHAR* given, const VYRWCHAR* database,
                          const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column) override {
    std::u16string user = db_current_user(inst);
    return db_equal_column_names(inst, given, user.c_str(), database, owner, table, column) == 1;
  }

  int read_layer(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                 LAYER_QUERY_PARAMS* params, int store_mode, bool caching) override {
    return db_layer_get_info(inst, stream, sql, layer, params, store_mode, caching ? 1 : 0);
  }
  int read_layers_for_query(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int column_count,
                            const VYRWCHAR* const* columns, int table_count, const VYRWCHAR* const* tables,
                            const VYRWCHAR* sql, int qualifying) override {
    return _db_construct_layers_cache(inst, stream, params, column_count, columns, table_count, tables, sql,
                                      qualifying);
  }
  int list_layers(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) override {
    return db_layer_next(inst, sql, out);
  }
  int table_privileges(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) override {
    return db_get_access_info_table(inst, stream, table, bits);
  }
  int registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, RegistrationSummary* out) override {
    DB_REGINFO reg;
    std::memset(&reg, 0, sizeof reg);
    int rc = db_registration_get_by_name(inst, table, &reg);
    if (rc != 0) return rc;
    out->registration_id = reg.registration_id;
    out->flags = reg.object_flags;
    return 0;
  }

  int column_defs(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DescColumn>* out) override {
    return db_desc_registered_columns(inst, table, out);
  }
  int describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<DescColumn>* out) override {
    return db_desc_describe_select(inst, sql, out);
  }
  int special_column_def(DB_INSTANCE*, const VYRWCHAR* name, DescColumn* out) override {
    *out = DescColumn{};
    out->name = name;
    return db_desc_pseudo_column(name, out);
  }
  int mark_columns(DB_INSTANCE* inst, const DESC_QUERY*, DESC_CACHE_ENTRY* entry) override {
    return db_desc_find_row_id_column(inst, entry);
  }
  int count_extra_columns(DB_INSTANCE*, const DESC_CACHE_ENTRY*, const std::vector<DescColumn>&) override {
    int32_t n = 0;
    return db_desc_extra_column_count(&n) == 0 ? n : 0;
  }
  int xmlindex_get(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    return db_xmlindex_get_info_by_id(inst, index_id, out);
  }
  int dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                          const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) override {
    return db_dbtune_read_keyword(inst, object_flags, keyword, default_keyword, out);
  }
  // The document-id subquery of an XPath search; a column without its index-values table
  // has none (-334) and the compiler takes the log-file route.
  int xpath_generate_sql(DB_INSTANCE* instance, XPATH_COMPILE_CONTEXT* ctx, XPATH_NODE* root, const VYRWCHAR* doc_table,
                         int32_t index_id, SQL_STRING* sql) override {
    if (!instance || !ctx || !ctx->registration || !root || !sql) return QO_INVALID_POINTER;
    try {
      const DB_REGINFO& reg = *ctx->registration;
      XPathSqlTables tables;
      tables.index_values = from_utf8(db_xml_idx_table_name(reg, ctx->column_id));
      tables.index_tags = from_utf8(db_systab_name(instance, "vyr_xml_index_tags"));
      tables.documents = doc_table && doc_table[0] ? std::u16string(doc_table)
                                                   : from_utf8(db_xml_doc_table_name(reg, ctx->column_id));
      if (index_id > 0) {
        int16_t count = 0;
        DB_COLUMN_DEF* defs = nullptr;
        int rc = DB_table_describe(instance, tables.index_values.c_str(), nullptr, &count, &defs);
        std::free(defs);
        if (rc != 0) return QO_XML_INDEX_NOEXIST;
      }
      std::u16string text;
      if (int rc = db_generate_xpath_expr_sql(root, tables, index_id, &text)) return rc;
      log_print(instance, 0, "db_generate_xpath_expr_sql sql:\n%s\n\n", db_utf8(text).c_str());
      return db_sql_string_append_w(sql, text.c_str());
    } catch (...) {
      return QO_OUT_OF_MEMORY;
    }
  }
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) override {
    return db_generate_xpath_pred_logfile(ctx, node);
  }
  // LIMIT ... OFFSET on every release.
  vyr::common::QueryPaging query_paging(DB_INSTANCE*) const override { return {6, u" LIMIT ? OFFSET ?"}; }
};

PgBackendServices root;
// Every connection's open installs the root, so a program that opens one holds this.
const vyr::common::BackendRegistration registration(root);

}  // namespace

vyr::common::BackendServices* db_backend_services() { return &root; }

void db_backend_services_install(DB_INSTANCE* inst) {
  if (inst) inst->common.backend = db_backend_services();
}

void db_backend_services_release(DB_INSTANCE* inst) {
  if (!inst) return;
  db_layer_listing_free(inst);
  inst->common.backend = nullptr;
}

}  // namespace vyr::pg
