// SQL Server's texts of the layer SELECTs, kept exactly as its reader expects them.
#include "vyr/sqlserver/dialect.h"

#include "vyr/common/layer_sql_fragments.h"

namespace vyr::sqlserver {

namespace {

// The pieces join into one literal, so a comma or space lost at a seam breaks the SQL. The sr2
// columns come from an outer join on secondary_srid: a layer without a matching secondary row
// still comes back, with nulls there.
const char kColumnsMss[] = VYR_LAYER_SQL_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, "
    "sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";

// Values fill the struct by position, so two swapped flags would still compile. The added
// conditions begin with AND and bind their ? markers in text order; the FROM text ending in "AND
// (" leaves its parenthesis open for what follows.
const vyr::common::LayerSqlDialect kSqlServer = {
    "sqlserver", vyr::common::MarkerStyle::Question,
    false, false, true, true, true, false, false, /*feature table*/ false, true,
    /*bulk skips*/ true, kColumnsMss,
    VYR_LAYER_SQL_FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", false, false,
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ? ", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", " table_name = ?", " AND owner = ?", "", "",
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid ", "LSS", false};

}  // namespace

// The reference is to a constant of static lifetime, so callers must not free it.
const vyr::common::LayerSqlDialect& layer_sql() { return kSqlServer; }

}  // namespace vyr::sqlserver
