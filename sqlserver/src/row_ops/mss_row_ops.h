// What the operations on a multiversioned table's delta rows share: the table names, the
// caller's state lists read as numbers, the lineage selections written here from the
// values of the caller's records (never from a caller's text), statements bound to those
// values, and the working log of shapes whose rows go.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/backend/version_sql.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/xml_cache.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// [database].[owner].[table] of the business, adds and deletes tables, the row-id column
// bracketed, and database.owner.table of the business and adds tables as the layer and
// table lookups take them.
using MssDeltaNames = vyr::cli::DeltaNames;
int db_delta_table_names(DB_INSTANCE* inst, const DB_REGINFO& registration, MssDeltaNames* out);

// For the operations whose rows' rasters are not cleaned up yet: tables with a raster
// column are refused (-1008) before anything is sent.
int db_delta_refuse_side_values(const DB_REGINFO& registration);

// The state lists, statement patterns and bound statements (vyr/cli/versioning/delta_rows.h).
using vyr::cli::db_delta_clean_up_end;
using vyr::cli::db_delta_format;
using vyr::cli::db_delta_parse_state_list;
using vyr::cli::db_delta_run_bound;
using vyr::cli::db_delta_state_list_text;

using MssLineageLow = vyr::cli::LineageLow;
// The lineage selections over VYR_state_lineages.
std::u16string db_delta_lineage_select(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY& q, MssLineageLow low,
                                       std::vector<int64_t>* values);
std::u16string db_delta_lineage_literal(DB_INSTANCE* inst, int64_t lineage_name, int64_t high);
// The extended error kept across the clean-up after a failure, so the first failure is
// what stays reported.
using MssKeptError = vyr::cli::KeptError;

// The working logs' policy: SQL Server's log files, layers and XML clean-up.
const vyr::cli::DeltaLogPolicy& db_delta_log_policy();
int db_delta_qualified_log(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, DB_LOGFILE_INFO* out);

// The layer of a registration that is one (null otherwise), by the business table and
// the current user.
int db_delta_layer(DB_INSTANCE* inst, const DB_REGINFO& registration, const MssDeltaNames& names,
                   const QO_LAYER** layer);
// The names, then the layer.
int db_delta_names_and_layer(DB_INSTANCE* inst, const DB_REGINFO& registration, MssDeltaNames* names,
                             const QO_LAYER** layer);
// Shapes of removed rows are cleaned up for a layer without native storage, or a native
// one whose CAD data lives in its side table.
bool db_delta_feature_cleanup(const QO_LAYER* layer);
// The layer keeps CAD data in its side table.
bool db_delta_cad_side_table(const QO_LAYER* layer);

// The shapes of the adds rows a condition selects, on SQL Server's log files and layers.
class MssFeatureLog : public vyr::cli::FeatureLog {
 public:
  MssFeatureLog(DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_LAYER* layer)
      : FeatureLog(db_delta_log_policy(), inst, registration, layer) {}
};

// The statements of a merge into the new state, in order: the source states' adds rows,
// their CAD rows (with a geometry table), the delete entries. `columns` is the business
// table's columns as written, each followed by a comma; the lists are numbers.
std::vector<std::u16string> db_merge_statements(const MssDeltaNames& names, const std::u16string& columns,
                                                int64_t target, const std::u16string& target_lineage,
                                                const std::u16string& sources, const std::u16string& base_lineage,
                                                const std::u16string& geometry);

// The registration's XML columns from their catalogue, in column-id order.
int db_delta_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<XMLCOLUMN_CACHE_ENTRY>* out);

// The XML documents of the adds rows a condition selects, on SQL Server's log files.
class MssXmlLogs : public vyr::cli::XmlLogs {
 public:
  MssXmlLogs(DB_INSTANCE* inst, const DB_REGINFO& registration) : XmlLogs(db_delta_log_policy(), inst, registration) {}
};

}  // namespace vyr::sqlserver
