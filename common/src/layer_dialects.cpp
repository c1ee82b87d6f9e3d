// The layer SELECT texts the common code keeps itself: the base dialect of every DBMS
// that names none of its own (the light back-ends), and those of DBMS id 15, which has no
// back-end folder. Each other family's texts live with its DBMS.
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/common/layer_sql_fragments.h"

namespace vyr::common {

namespace {

const char kColumnsDef[] = VYR_LAYER_SQL_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";

const char kColumns15[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, table_name, spatial_column, cdate, minimum_id, base_layer_id, falsex, falsey, "
    "xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,xycluster_tol, "
    "zcluster_tol, mcluster_tol";

const LayerSqlDialect k15 = {
    "15", MarkerStyle::Question,
    true, true, false, /*owner*/ false, false, /*nocase*/ true, false, false, true, false, kColumns15,
    VYR_LAYER_SQL_FROM_PLAIN "ly.layer_id = ? AND ly.srid = sr.srid", "LS", true, false,
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS", "",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE", nullptr,
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    "  table_name = ? COLLATE NOCASE", "  table_name = ? COLLATE NOCASE", nullptr, "1", "1",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

// Every other DBMS (the light back-ends): positional markers bound by kinds; the layer
// id, a number, stays a literal.
const LayerSqlDialect kDefault = {
    "default", MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDef,
    VYR_LAYER_SQL_FROM_PLAIN "ly.layer_id = %d AND ly.srid = sr.srid", "LS", false, false,
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = ?", "LS", "0",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    VYR_LAYER_SQL_FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

}  // namespace

const LayerSqlDialect& layer_sql_15() { return k15; }
const LayerSqlDialect& layer_sql_generic() { return kDefault; }

}  // namespace vyr::common
