// The one object a back-end hands the common library: its root. Everything the common
// code needs of a DBMS hangs off it: the common state inside the back-end's records, the
// facts, the shared-state store, the log-file store and the catalogue services below.
// A back-end makes one root, registers it once for its library (BackendRegistration)
// and also puts its address into CommonInstanceState::backend at open, where a null
// pointer means "no catalogue services on this connection". A back-end overrides only
// what it supports: the others keep the default answer -83 ("not supported"), an empty
// name or no match.
// Internal to each shared library: nothing here is exported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "vyr/types.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/log_files.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

struct LAYER_QUERY_PARAMS;
struct DB_REGINFO;
struct DB_LOGFILE_INFO;
struct DB_XMLINDEX_INFO;
struct DB_DBTUNE_KEYWORD;
struct DESC_CACHE_ENTRY;
struct DESC_QUERY;
struct XPATH_COMPILE_CONTEXT;
struct XPATH_NODE;
struct XPATH_PRED;

namespace vyr::sm {
class SharedStateStore;
}

namespace vyr::common {

struct MetadataTable;
struct ColumnStats;
struct EnvelopeUpdatePolicy;
struct ExtentStatsPolicy;

// Parts of a one-to-three-part object name; a missing part is empty.
struct ObjectName {
  std::u16string database;
  std::u16string owner;
  std::u16string table;
};

// Parts of a column name ([[database.]owner.]table.column or a bare column).
struct ColumnName {
  ObjectName table;
  std::u16string column;
};

// A result column of a temporary query: its name and the DBMS type text.
struct TempColumn {
  std::u16string name;
  int32_t client_type = 0;  // client column type (1..15, 99)
};

// What the common code reads of a table's registration.
struct RegistrationSummary {
  int64_t registration_id = 0;
  int64_t flags = 0;  // 4: the table has a layer; 0x2000: it has XML columns
};
#define REG_FLAG_HAS_LAYER 0x4
#define REG_FLAG_HAS_XML 0x2000

// One described column: the client definition, where it came from and how to bind it.
struct DescColumn {
  std::u16string name;
  int32_t type = 0;
  int32_t size = 0;
  int16_t decimal_digits = 0;
  int32_t nullable = 1;
  int16_t rowid_kind = 3;
  std::u16string database, owner, table;  // the registered table of the definition
  int32_t flags = 0;                       // column-registry flags: bit 0 row-id column
  int32_t bind_type = 0;
  int32_t bind_size = 0;
};
#define DESC_COLUMN_ROWID 0x1

// How a connection pages a client query: the capability value the client is told and
// the text that follows the query (the two markers of the page); no text where the
// connection cannot page.
struct QueryPaging {
  int32_t support = 0;
  const char16_t* suffix = nullptr;
};

class BackendServices {
 public:
  virtual ~BackendServices() = default;

  // --- the root -------------------------------------------------------------
  // The common state the back-end keeps inside its own records (never null for a
  // record; the common code checks for a null record first).
  virtual CommonInstanceState* common_state(DB_INSTANCE* instance) = 0;
  virtual CommonStreamState* common_state(DB_STREAM* stream) = 0;
  // What the shared-state manager (SM_) asks of the DBMS.
  virtual vyr::sm::SharedStateStore& shared_state_store() = 0;
  // The log-file rules' writes on one connection (null: the back-end keeps no log files).
  virtual std::unique_ptr<LogFileStore> log_file_store(DB_INSTANCE* instance) {
    (void)instance;
    return nullptr;
  }

  // --- identity -----------------------------------------------------------
  virtual int32_t dbms_id() const = 0;
  // What the caches need to know of the DBMS; common code asks these, not the id.
  virtual const BackendFacts& facts() const = 0;
  // Whether names compare with case (DB_dbms_is_case_sensitive).
  virtual bool is_case_sensitive() const { return false; }
  // Session id in effect (own or proxy session); cache entries are keyed by it.
  virtual uint32_t current_vyr_id(DB_INSTANCE* instance) = 0;
  virtual std::u16string current_user(DB_INSTANCE* instance) = 0;
  virtual std::u16string current_database(DB_INSTANCE* instance) { (void)instance; return {}; }
  // Owner of unqualified names in a stream's statements (the stream's user).
  virtual std::u16string stream_user(DB_STREAM* stream) = 0;

  // --- object names: fully qualified names of the admin schema's tables ----
  // Empty: the DBMS keeps no such table of the engine's.
  virtual std::u16string layers_table(DB_INSTANCE* instance) { (void)instance; return {}; }
  virtual std::u16string srid_table(DB_INSTANCE* instance) { (void)instance; return {}; }
  virtual std::u16string srid_aux_table(DB_INSTANCE* instance) { return srid_table(instance); }
  virtual std::u16string registry_table(DB_INSTANCE* instance) { (void)instance; return {}; }
  virtual std::u16string xmlcolumns_table(DB_INSTANCE* instance) { (void)instance; return {}; }
  virtual std::u16string rastercolumns_table(DB_INSTANCE* instance) { (void)instance; return {}; }
  // Business table of a layer ("owner.table") and its separate feature table.
  virtual std::u16string layer_table_name(const QO_LAYER& layer) { (void)layer; return {}; }
  virtual std::u16string feature_table_for_layer(const QO_LAYER& layer) { (void)layer; return {}; }

  // --- name parsing and comparison ----------------------------------------
  // Splits a table name; an absent owner becomes default_owner and an absent
  // database the DBMS's current one where the DBMS has databases.
  virtual int parse_table_name(DB_INSTANCE* instance, const VYRWCHAR* name,
                               const VYRWCHAR* default_owner, ObjectName* out) {
    (void)instance; (void)name; (void)default_owner; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int parse_column_name(DB_INSTANCE* instance, const VYRWCHAR* name,
                                const VYRWCHAR* default_owner, ColumnName* out) {
    (void)instance; (void)name; (void)default_owner; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // True when two names denote the same object part under the DBMS's rules.
  virtual bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) = 0;
  // True when `given` names the column of database.owner.table (qualified or not).
  // Without a catalogue of the engine's no name matches.
  virtual bool equal_column_names(DB_INSTANCE* instance, const VYRWCHAR* given,
                                  const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, const VYRWCHAR* column) {
    (void)instance; (void)given; (void)database; (void)owner; (void)table; (void)column;
    return false;
  }

  // --- catalogue reads ------------------------------------------------------
  // Runs a layer SELECT, fetches one row and, with `caching`, stores it through
  // db_layer_cache_store(store_mode) and returns the cached record in *layer;
  // without caching it fills *layer. -20 without a row, -51 on DBMS errors.
  virtual int read_layer(DB_INSTANCE* instance, DB_STREAM* stream, const VYRWCHAR* sql,
                         QO_LAYER** layer, LAYER_QUERY_PARAMS* params, int store_mode,
                         bool caching) {
    (void)instance; (void)stream; (void)sql; (void)layer; (void)params; (void)store_mode; (void)caching;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Runs the SELECT of a query's uncached layers (block b binds condition b) and
  // adds each row with db_layer_cache_add_for_stream.
  virtual int read_layers_for_query(DB_INSTANCE* instance, DB_STREAM* stream,
                                    LAYER_QUERY_PARAMS* params, int column_count,
                                    const VYRWCHAR* const* columns, int table_count,
                                    const VYRWCHAR* const* tables, const VYRWCHAR* sql,
                                    int qualifying_tables) {
    (void)instance; (void)stream; (void)params; (void)column_count; (void)columns;
    (void)table_count; (void)tables; (void)sql; (void)qualifying_tables;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Layer listing: with a text opens it, without one continues; -4 at the end.
  virtual int list_layers(DB_INSTANCE* instance, const VYRWCHAR* sql, QO_LAYER* out) {
    (void)instance; (void)sql; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Privilege bits (2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE) of the current user
  // on a table; -25 when there are none.
  virtual int table_privileges(DB_INSTANCE* instance, DB_STREAM* stream, const VYRWCHAR* table,
                               int32_t* bits) {
    (void)instance; (void)stream; (void)table; (void)bits;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Releases the back-end's cached privilege query.
  virtual void release_privilege_query(DB_INSTANCE* instance) { (void)instance; }
  // Registration of a (possibly qualified) table through the server's hook;
  // -220 when the table is not registered.
  virtual int registration_by_name(DB_INSTANCE* instance, const VYRWCHAR* table,
                                   RegistrationSummary* out) {
    (void)instance; (void)table; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Records the position of the layer's table in the stream's versioned read.
  virtual void state_select_set_spatial_pos(DB_STREAM* stream, int position) {
    (void)stream; (void)position;
  }

  // --- describe ------------------------------------------------------------
  // Server-side column definitions of a registered table (the column-definition hook),
  // with bind types; -220 when the table is not registered.
  virtual int column_defs(DB_INSTANCE* instance, const VYRWCHAR* table, std::vector<DescColumn>* out) {
    (void)instance; (void)table; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Describes an SQL text through the DBMS.
  virtual int describe_sql(DB_INSTANCE* instance, const VYRWCHAR* sql, std::vector<DescColumn>* out) {
    (void)instance; (void)sql; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Definition of the engine's own integer columns (QO_ROW_ID, VYR_STATE_ID, KWX_TILING).
  virtual int special_column_def(DB_INSTANCE* instance, const VYRWCHAR* name, DescColumn* out) {
    (void)instance;
    *out = DescColumn{};
    out->name = name;
    out->type = 2;
    out->size = 10;
    out->nullable = 0;
    return 0;
  }
  // Definition of a shape property item ("SHAPE.AREA"); -1 leaves it to the DBMS.
  virtual int shape_property_def(DB_INSTANCE* instance, int position, const VYRWCHAR* item,
                                 const DescColumn& shape, DescColumn* out) {
    (void)instance; (void)position; (void)item; (void)shape; (void)out;
    return -1;
  }
  // Feature-table alias of the query's table at `position` for a describe retry
  // ("" when that table has none).
  virtual std::u16string layer_table_alias(DB_INSTANCE* instance, const DESC_QUERY* query, int position) {
    (void)instance; (void)query; (void)position;
    return {};
  }
  // From the table after *index on, the next table whose layer makes the describe's FROM
  // list need more (layer_table_alias by default, behind a comma); *index becomes that
  // table's. 0 when the text changed, 1 when no further table does.
  virtual int add_layer_tables(DB_INSTANCE* instance, const DESC_QUERY* query, int32_t* index,
                               std::u16string* from);
  // A select item as the DBMS's describe must spell it (a row-id or shape-property
  // reference); 0 with `out` empty keeps the item as written, or an error code.
  virtual int resolve_attribute(DB_INSTANCE* instance, const DESC_QUERY* query, const VYRWCHAR* item,
                                std::u16string* out) {
    (void)instance; (void)query; (void)item;
    out->clear();
    return 0;
  }
  // Whether a cached description of a one-table query serves this query: 1 yes, 0 no,
  // -1 leaves it to the common rule.
  virtual int can_reuse(DB_INSTANCE* instance, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) {
    (void)instance; (void)query; (void)entry;
    return -1;
  }
  // Extra described columns a select list needs besides its own (the entry holds the
  // query's registration ids).
  virtual int count_extra_columns(DB_INSTANCE* instance, const DESC_CACHE_ENTRY* entry,
                                  const std::vector<DescColumn>& columns) {
    (void)instance; (void)entry; (void)columns;
    return 0;
  }
  // Notes the per-kind column lists of a finished entry described for the query.
  virtual int mark_columns(DB_INSTANCE* instance, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry) {
    (void)instance; (void)query; (void)entry;
    return 0;
  }
  // Frees the per-kind column lists mark_columns kept in an entry.
  virtual void free_entry_lists(DESC_CACHE_ENTRY* entry);
  // Access check of a query's tables before a cached description is used.
  virtual int check_query_access(DB_INSTANCE* instance, const DESC_QUERY* query) {
    (void)instance; (void)query;
    return 0;
  }
  // Name of a table for a generated statement ([database.]owner.table).
  virtual std::u16string table_make_name(DB_INSTANCE* instance, const ObjectName& name) {
    (void)instance;
    std::u16string s;
    if (!name.database.empty()) s += name.database + u".";
    if (!name.owner.empty()) s += name.owner + u".";
    return s + name.table;
  }

  // --- temporary queries (one statement at a time, rows as text) ------------
  virtual int temp_query_open(DB_INSTANCE* instance, const VYRWCHAR* sql,
                              const std::u16string* binds, int bind_count, void** query) {
    (void)instance; (void)sql; (void)binds; (void)bind_count; (void)query;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Next row: values as text (null entries for NULL); -4 after the last row.
  virtual int temp_query_fetch(void* query, std::u16string* values, bool* nulls, int count) {
    (void)query; (void)values; (void)nulls; (void)count;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual void temp_query_close(void* query) { (void)query; }

  // --- XML indexes and log files ------------------------------------------
  // Appends the subquery of an XPath parse tree; non-zero sends the compiler to
  // the log-file route.
  virtual int xpath_generate_sql(DB_INSTANCE* instance, XPATH_COMPILE_CONTEXT* ctx,
                                 XPATH_NODE* root, const VYRWCHAR* doc_table, int32_t index_id,
                                 SQL_STRING* sql) {
    (void)instance; (void)ctx; (void)root; (void)doc_table; (void)index_id; (void)sql;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Writes the document ids matching one predicate into a new log file and names it in the node.
  virtual int xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* node) {
    (void)ctx; (void)node;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int log_combine(DB_INSTANCE* instance, const VYRWCHAR* first, const VYRWCHAR* second,
                          const VYRWCHAR* result, int operation, int64_t* count) {
    (void)instance; (void)first; (void)second; (void)result; (void)operation; (void)count;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int log_delete(DB_INSTANCE* instance, const VYRWCHAR* name) {
    (void)instance; (void)name;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int log_make_name(DB_INSTANCE* instance, std::u16string* name) {
    (void)instance; (void)name;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // An XML index with its tags (the tag array is malloc'd for the caller).
  virtual int xmlindex_get(DB_INSTANCE* instance, int32_t index_id, DB_XMLINDEX_INFO* out) {
    (void)instance; (void)index_id; (void)out;
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Id of a log file by name.
  virtual int log_get_id(DB_INSTANCE* instance, const VYRWCHAR* name, int64_t* id) {
    (void)instance; (void)name; (void)id;
    return QO_FUNCTION_NOT_SUPPORTED;
  }

  // ---- DBTUNE ----
  // Fills a keyword record (vyr/common/dbtune_keyword.h) with the rows of the keyword
  // (null: the default keyword alone) and of its default keyword, over the back-end's
  // parameter table; 0 also when the keyword has no rows (own_rows 0).
  virtual int dbtune_read_keyword(DB_INSTANCE* instance, int64_t object_flags, const VYRWCHAR* keyword,
                                  const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
    (void)instance; (void)object_flags; (void)keyword; (void)default_keyword; (void)out;
    return QO_OPERATION_NOT_AVAILABLE;
  }

  // ---- the exports written once over the back-end's reads ----
  // The metadata table's reads (vyr/common/metadata_rows.h; null: the back-end keeps none).
  virtual const MetadataTable* metadata_table() const { return nullptr; }
  // The column statistics' run (vyr/common/stats_runs.h; null: the back-end computes none).
  virtual const ColumnStats* column_stats() const { return nullptr; }
  // The envelopes of an update (vyr/common/envelope_exports.h; null: none offered).
  virtual const EnvelopeUpdatePolicy* envelope_update() const { return nullptr; }
  // The extent statistics (vyr/common/extent_stats.h; null: none offered).
  virtual const ExtentStatsPolicy* extent_stats() const { return nullptr; }
  // The back-end's part of the revision texts (" for <DBMS>", vyr/common/dbms_rev.h;
  // null: none offered).
  virtual const char* dbms_rev_suffix() const { return nullptr; }
  // How the instance pages a client query (the group paging; none: paging is not
  // available). The instance may be null.
  virtual QueryPaging query_paging(DB_INSTANCE* instance) const {
    (void)instance;
    return {};
  }
};

// The root of the back-end linked into this library. A back-end registers its root once,
// with a BackendRegistration object at namespace scope in the file that defines it; every
// connection's open reaches that file (it puts the root into the instance), so every
// program that can open a connection holds the registration.
BackendServices& backend();
// The facts of the back-end linked into this library.
inline const BackendFacts& backend_facts() { return backend().facts(); }

class BackendRegistration {
 public:
  explicit BackendRegistration(BackendServices& root);
};

}  // namespace vyr::common
