// PostgreSQL's texts of the layer SELECTs, kept exactly as its reader expects them.
#include "vyr/pg/dialect.h"

#include "vyr/common/layer_sql_fragments.h"

namespace vyr::pg {

namespace {

const char kColumnsPg[] = VYR_LAYER_SQL_COMMON_HEAD
    "falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,"
    "xycluster_tol, zcluster_tol, mcluster_tol";

const vyr::common::LayerSqlDialect kPostgres = {
    "postgresql", vyr::common::MarkerStyle::Dollar,
    true, true, true, true, /*secondary*/ false, false, false, false, true, false, kColumnsPg,
    VYR_LAYER_SQL_FROM_PLAIN "ly.layer_id = $%d AND ly.srid = sr.srid", "LS", true, false,
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = $%d", "LS", "0",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.table_name = $%d",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.owner = $%d",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = $%d AND table_name = $%d", "  table_name = $%d", " AND owner = $%d", "01", "1",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

}  // namespace

const vyr::common::LayerSqlDialect& layer_sql() { return kPostgres; }

}  // namespace vyr::pg
