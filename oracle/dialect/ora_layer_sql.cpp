// Oracle's texts of the layer SELECTs, kept exactly as its reader expects them.
#include "vyr/oracle/dialect.h"

#include "vyr/common/layer_sql_fragments.h"

namespace vyr::oracle {

namespace {

const char kColumnsOra[] = VYR_LAYER_SQL_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";

const vyr::common::LayerSqlDialect kOracle = {
    "oracle", vyr::common::MarkerStyle::Named,
    /*lower*/ false, /*kinds*/ false, /*binds_database*/ false, /*owner*/ true,
    /*secondary*/ true, /*nocase*/ false, /*cache_lower*/ false, /*feature table*/ true,
    /*release priv*/ false, /*bulk skips*/ false, kColumnsOra,
    VYR_LAYER_SQL_FROM_JOIN "ly.layer_id = :layer_id AND ly.srid = sr.srid", "LSS", false, false,
    // Oracle names carry no database: a database part names no layer here.
    nullptr, "", "",
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid", "LSS",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.table_name = :table_name",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.owner = :owner_name",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " table_name = :table_name%d ", " table_name = :table_name%d ",
    " AND owner = :owner_name%d ", "", "",
    VYR_LAYER_SQL_FROM_JOIN "ly.srid = sr.srid ORDER BY layer_id", "LSS", false};

}  // namespace

const vyr::common::LayerSqlDialect& layer_sql() { return kOracle; }

}  // namespace vyr::oracle
