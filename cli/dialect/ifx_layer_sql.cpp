// Informix's texts of the layer SELECTs, kept exactly as its reader expects them.
#include "vyr/informix/dialect.h"

#include "vyr/common/layer_sql_fragments.h"

namespace vyr::informix {

namespace {

// The object flags and cluster tolerances are read from sr and sr2 themselves, so this list needs
// no sra or sra2 alias as DB2's does.
const char kColumnsIfx[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.falsex, sr.falsey, "
    "sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,"
    "sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, "
    "sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";

// In the join text written out here, "LSS" has one letter per %U: ly, sr2, sr. The last SELECT
// puts the database name into the text as a quoted literal instead of binding it. Its lower()
// covers that literal alone, so the match relies on ly.database_name being kept in lower case. The
// text ending in "AND (" leaves a parenthesis open for the conditions that follow it.
const vyr::common::LayerSqlDialect kInformix = {
    "informix", vyr::common::MarkerStyle::Question,
    true, true, true, true, true, false, /*cache_lower*/ true, true, true, false, kColumnsIfx,
    VYR_LAYER_SQL_FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", true, true,
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "0",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid AND ly.database_name = lower('%U') ORDER BY layer_id", "LSS", true};

}  // namespace

const vyr::common::LayerSqlDialect& layer_sql() { return kInformix; }

}  // namespace vyr::informix
