// The texts of the layer SELECTs of DB2 and DB2 for z/OS, kept exactly as their reader
// expects them.
#include "vyr/db2/dialect.h"

#include "vyr/common/layer_sql_fragments.h"

namespace vyr::db2 {

namespace {

// The aliases falsex to munits occur twice, first for sr and then for sr2, so these columns can be
// told apart by position but not by name.
const char kColumnsDb2[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm,eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.x_offset falsex, "
    "sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
    "sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, ly.srid, sra.object_flags, "
    "sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol, sr2.x_offset falsex, "
    "sr2.y_offset falsey, sr2.x_scale xyunits, sr2.z_offset falsez, sr2.z_scale zunits, "
    "sr2.m_offset falsem, sr2.m_scale munits, ly.secondary_srid, sra2.object_flags ";

#define FROM_DB2                                                                          \
  "%s FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = "         \
  "sra2.srs_id ON ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON "      \
  "sr.srs_id = sra.srs_id "

// The initialisers are positional, so their order must follow the struct's fields. "LSASA" has one
// letter for each %U of the join, in order: ly, sr2, sra2, sr, sra.
const vyr::common::LayerSqlDialect kDb2 = {
    "db2", vyr::common::MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDb2,
    FROM_DB2 "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id", "LSASA", true, true,
    FROM_DB2 "WHERE ly.srid = sr.srs_id AND ly.database_name = ?", "LSASA", "0",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = sra2.srs_id ON "
    "ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON sr.srs_id = sra.srs_id "
    "WHERE ly.srid = sr.srs_id AND (",
    "LSASA", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_DB2 " WHERE ly.srid = sr.srs_id ORDER BY layer_id", "LSASA", false};

}  // namespace

const vyr::common::LayerSqlDialect& layer_sql() { return kDb2; }

}  // namespace vyr::db2
