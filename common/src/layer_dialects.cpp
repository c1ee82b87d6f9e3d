// Each DBMS family's texts of the layer SELECTs, kept exactly as that DBMS's reader
// expects them (the readers fetch by position). A back-end names its own in its facts.
#include "vyr/common/layer_sql_dialect.h"

namespace vyr::common {

namespace {

#define L_COMMON_HEAD                                                                        \
  "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, " \
  "minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, "       \
  "spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, "   \
  "base_layer_id, "

const char kColumnsOra[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsDef[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsMss[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, "
    "sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsIfx[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.falsex, sr.falsey, "
    "sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,"
    "sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, "
    "sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
const char kColumnsDb2[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm,eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.x_offset falsex, "
    "sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
    "sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, ly.srid, sra.object_flags, "
    "sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol, sr2.x_offset falsex, "
    "sr2.y_offset falsey, sr2.x_scale xyunits, sr2.z_offset falsez, sr2.z_scale zunits, "
    "sr2.m_offset falsem, sr2.m_scale munits, ly.secondary_srid, sra2.object_flags ";
const char kColumnsPg[] = L_COMMON_HEAD
    "falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,"
    "xycluster_tol, zcluster_tol, mcluster_tol";
const char kColumns15[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, table_name, spatial_column, cdate, minimum_id, base_layer_id, falsex, falsey, "
    "xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,xycluster_tol, "
    "zcluster_tol, mcluster_tol";

#define FROM_JOIN "%s FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE "
#define FROM_DB2                                                                          \
  "%s FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = "         \
  "sra2.srs_id ON ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON "      \
  "sr.srs_id = sra.srs_id "
#define FROM_PLAIN "%s FROM %U ly, %U sr WHERE "

const LayerSqlDialect kOracle = {
    "oracle", MarkerStyle::Named,
    /*lower*/ false, /*kinds*/ false, /*binds_database*/ false, /*owner*/ true,
    /*secondary*/ true, /*nocase*/ false, /*cache_lower*/ false, /*feature table*/ true,
    /*release priv*/ false, /*bulk skips*/ false, kColumnsOra,
    FROM_JOIN "ly.layer_id = :layer_id AND ly.srid = sr.srid", "LSS", false, false,
    // Oracle names carry no database: a database part names no layer here.
    nullptr, "", "",
    FROM_JOIN "ly.srid = sr.srid", "LSS",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.table_name = :table_name",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.owner = :owner_name",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " table_name = :table_name%d ", " table_name = :table_name%d ",
    " AND owner = :owner_name%d ", "", "",
    FROM_JOIN "ly.srid = sr.srid ORDER BY layer_id", "LSS", false};

const LayerSqlDialect kInformix = {
    "informix", MarkerStyle::Question,
    true, true, true, true, true, false, /*cache_lower*/ true, true, true, false, kColumnsIfx,
    FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", true, true,
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = lower('%U') ORDER BY layer_id", "LSS", true};

const LayerSqlDialect kSqlServer = {
    "sqlserver", MarkerStyle::Question,
    false, false, true, true, true, false, false, /*feature table*/ false, true,
    /*bulk skips*/ true, kColumnsMss,
    FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", false, false,
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ? ", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", " table_name = ?", " AND owner = ?", "", "",
    FROM_JOIN "ly.srid = sr.srid ", "LSS", false};

const LayerSqlDialect kDb2 = {
    "db2", MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDb2,
    FROM_DB2 "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id", "LSASA", true, true,
    FROM_DB2 "WHERE ly.srid = sr.srs_id AND ly.database_name = ?", "LSASA", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = sra2.srs_id ON "
    "ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON sr.srs_id = sra.srs_id "
    "WHERE ly.srid = sr.srs_id AND (",
    "LSASA", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_DB2 " WHERE ly.srid = sr.srs_id ORDER BY layer_id", "LSASA", false};

const LayerSqlDialect kPostgres = {
    "postgresql", MarkerStyle::Dollar,
    true, true, true, true, /*secondary*/ false, false, false, false, true, false, kColumnsPg,
    FROM_PLAIN "ly.layer_id = $%d AND ly.srid = sr.srid", "LS", true, false,
    FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = $%d", "LS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.table_name = $%d",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.owner = $%d",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = $%d AND table_name = $%d", "  table_name = $%d", " AND owner = $%d", "01", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

// Id 15: the database is not tested, names compare without case, no owner condition.
const LayerSqlDialect k15 = {
    "15", MarkerStyle::Question,
    true, true, false, /*owner*/ false, false, /*nocase*/ true, false, false, true, false, kColumns15,
    FROM_PLAIN "ly.layer_id = ? AND ly.srid = sr.srid", "LS", true, false,
    FROM_PLAIN "ly.srid = sr.srid", "LS", "",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE", nullptr,
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    "  table_name = ? COLLATE NOCASE", "  table_name = ? COLLATE NOCASE", nullptr, "1", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

// Every other DBMS (the light back-ends): positional markers bound by kinds; the layer
// id, a number, stays a literal.
const LayerSqlDialect kDefault = {
    "default", MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDef,
    FROM_PLAIN "ly.layer_id = %d AND ly.srid = sr.srid", "LS", false, false,
    FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = ?", "LS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

}  // namespace

const LayerSqlDialect& layer_sql_oracle() { return kOracle; }
const LayerSqlDialect& layer_sql_informix() { return kInformix; }
const LayerSqlDialect& layer_sql_sqlserver() { return kSqlServer; }
const LayerSqlDialect& layer_sql_db2() { return kDb2; }
const LayerSqlDialect& layer_sql_postgresql() { return kPostgres; }
const LayerSqlDialect& layer_sql_15() { return k15; }
const LayerSqlDialect& layer_sql_generic() { return kDefault; }

}  // namespace vyr::common
