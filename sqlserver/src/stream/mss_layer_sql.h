// The SQL Server SELECT of a layer query: select list, FROM list with the feature-table,
// side-table and log-file joins, WHERE text with the native primary filter, order-by and
// paging, and one record of what each "?" of the text stands for, in text order, so
// that the prepare's type list and the binding walk the same list.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "connection/mss_instance.h"
#include "stream/mss_query_info.h"
#include "stream/mss_stream_xml.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

// Layer flags the assembly and the readers test.
constexpr int32_t kLayerBinaryFeatures = 0x1000000;  // compressed features in f<n>
constexpr int32_t kLayerBinaryWkb = 0x2000000;       // OGC WKB in f<n>
constexpr int32_t kLayerNoIndex = 0x40000000;

// What a marker of the statement stands for.
enum MssQueryParamKind : int32_t {
  kQpLogDataId = 1,  // the log file's data id
  kQpCaller,         // the caller's parameter `index`
  kQpStamp,          // the archive moment
  kQpFilterShape,    // the filter envelope as a shape
  kQpFilterWkb,      // the filter envelope as WKB, then its SRID
  kQpFilterSrid,
  kQpPageOffset,
  kQpPageLimit,
  kQpDiffMoment,     // a moment of an archive difference read, `index` 0-7
  kQpKeysetId,       // the keyset's id
};

struct MssQueryParam {
  int32_t kind;
  int32_t client_type;
  int32_t size;
  int32_t index;  // caller's parameter number for kQpCaller
};

// Assembly modes: join the feature table where needed, always, or never.
constexpr int32_t kLayerSqlJoinNeeded = 0;
constexpr int32_t kLayerSqlJoinAlways = 1;
constexpr int32_t kLayerSqlJoinNever = 2;

// The shared head (vyr/cli/stream/auto_log.h) holds the owner of unqualified names, the
// query tables, the automatic log file's id column and the hidden columns' counts.
struct MssLayerSql : vyr::cli::LayerQueryTables {
  // What the build reads.
  DB_INSTANCE* inst = nullptr;  // names compare and fold by its database's rule
  std::vector<std::u16string> columns;
  std::u16string where, prefix, order;
  std::vector<MssQueryJoin> joins;
  bool paginate = false;
  int32_t query_method = 0;
  int32_t server_level = 0;
  const QO_LAYER* layer = nullptr;
  bool has_log = false;
  DB_LOGFILE_INFO log{};
  int64_t envelope[4] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), 0, 0};
  bool grid_search = false;
  int32_t caller_params = 0;
  const DB_INPUT_DESC* caller_types = nullptr;  // the caller's, caller_params entries
  // Registration of a query table: 0, -220 for a table that is not registered, or an error.
  std::function<int(const std::u16string& table, DB_REGINFO* out)> registration;
  // Versioned reads: the registration id of each query table in order of appearance (0
  // reads the table plainly), the entries' aliases, and each versioned table's read (its
  // derived table under the alias).
  std::vector<int32_t> versioned;
  std::vector<std::u16string> version_aliases, version_texts;
  // The layer's table read in a version with the grid index's candidates joined in each
  // branch, for a grid search: its derived table per grid fetch kind (3, 4, 10 and 11 in
  // that order) and the envelope markers each holds; the query table it stands for, -1
  // when none was made.
  int32_t grid_version_table = -1;
  int32_t grid_version_layer = 0;  // the layer whose index they search
  std::u16string grid_version_texts[4];
  int32_t grid_version_markers[4] = {};
  // The state those reads were written for: they carry its lineage as text, so a stream
  // given another state (or difference) since writes them again before it executes.
  struct VersionWritten {
    int32_t kind = 0;
    int64_t state = 0, lineage = 0, difference_state = 0, difference_lineage = 0;
    std::u16string lineage_text, difference_text, source_only, difference_only, past;
  } version_written;
  // The connection's current database: asked only when a versioned table's name has a
  // database part (its shorter forms then name it too when that database is current).
  std::function<std::u16string()> current_database;
  // The keyset restriction, when active: applied by this statement's FROM and WHERE
  // texts, or, for versioned query table `keyset_in_version`, inside its derived table,
  // which then holds `keyset_version_markers` keyset markers. `keyset_table` is the
  // connection's.
  MssKeyset keyset;
  std::u16string keyset_table;
  int32_t keyset_in_version = -1;
  int32_t keyset_version_markers = 0;
  // The XML columns the query's XML searches restrict, each on a table read plainly.
  std::vector<MssXmlRestriction> xml_restrictions;
  // The described columns of a table, for a "*" that must list them one by one.
  std::function<int(const std::u16string& table, std::vector<std::u16string>* out)> table_columns;

  // What the build made.
  std::u16string select_text, select_text_ext, from_text, where_text, statement;
  std::vector<MssQueryParam> params;
  int32_t table_qualification = 0;  // 1 bare, 3 owner.table, 4 database.owner.table
  int32_t fetch_kind = 5;           // 2 when the list carries the layer's shape
  bool feature_join = false, feature_columns_needed = false, full_shape_fetch = false;
  bool filter_in_process = false, shape_only = false, star_includes_shape = false;
  bool geomattr_column = false, geomattr_selected = false, cad_side_join = false;
  bool native_filter = false, stamp_param = false;
  int32_t feature_item = -1;
  std::vector<uint8_t> filter_value;  // the bound filter envelope, alive until the execution
  int32_t mode = 0;                     // the mode of the last build
  // The describe cache described the select list: the statement is prepared without a
  // describe by the execution.
  bool prepare_deferred = false;
  COMPRESSED_FEATURE hidden_shape{};    // the current row's shape when the caller does not select it

  MssLayerSql() = default;
  MssLayerSql(const MssLayerSql&) = delete;
  MssLayerSql& operator=(const MssLayerSql&) = delete;
  ~MssLayerSql();
};

// Builds the pieces and the statement. 0; -42 for a caller's fragment that is not one
// balanced piece; -41, -144 for select-list errors; -66 when the caller's markers and
// parameters disagree; -1008 for what SQL Server layer queries do not read here; the
// error of a name or registration look-up.
int db_stream_build_layer_sql(MssLayerSql& q, int32_t mode, bool append_shape);
// The caller's where, order-by or ON text with every qualifier that names a versioned
// table of the query (database.owner.table., owner.table., table.) made its alias.
std::u16string db_layer_sql_version_aliases(const MssLayerSql& q, const std::u16string& text);
// A query table as written, without its alias.
std::u16string db_table_without_alias(const std::u16string& written);
// Query table `index` as the statement's FROM list writes it (a lone table's alias is
// dropped), and the name it then has in scope: its versioned read's alias, the alias
// written behind it among several tables, else its name. Every text the statement adds
// on a query table names it so.
std::u16string db_layer_sql_table_in_from(const MssLayerSql& q, size_t index);
std::u16string db_layer_sql_table_in_scope(const MssLayerSql& q, size_t index);
// The position of the layer's table among the query's tables, -1 when none is.
int32_t db_layer_sql_layer_table(const MssLayerSql& q);
// Native storage: area, len and numofpts qualified by the spatial column become the
// spatial methods, everywhere outside literals, the rest of the text as written.
std::u16string db_where_map_geometry_attributes(const DB_INSTANCE* inst, const std::u16string& text,
                                                const std::u16string& spatial_column);
// The (client type, size) pairs of the markers, in text order.
std::vector<int32_t> db_layer_sql_param_pairs(const MssLayerSql& q);

}  // namespace vyr::sqlserver
