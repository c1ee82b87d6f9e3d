// Test helpers of the DB2 back-end: the scripted ODBC driver registered under DB2's driver
// name in a private folder, and the statements of an instance's open.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/program_temp_dir.h"

namespace db2test {

constexpr const char* kFunctionPath = "set CURRENT FUNCTION PATH = CURRENT FUNCTION PATH, 'db2gse'";
constexpr const char* kTransformGroup = "SET CURRENT DEFAULT TRANSFORM GROUP vyr_client";
#ifdef VYR_DB2ZOS_TESTS
// DB2 for z/OS names the session's user USER.
constexpr const char* kCurrentUser = "SELECT RTRIM(USER) FROM SYSIBM.SYSDUMMY1";
#else
constexpr const char* kCurrentUser = "SELECT RTRIM(CURRENT_USER) FROM SYSIBM.SYSDUMMY1";
#endif
constexpr const char* kLayersProbe = "SELECT * FROM GISDB.VYR.LAYERS";
// The Spatial Extender's geometry columns that the layer count adds to the layers.
constexpr const char* kCandidateLayers =
    "SELECT gc.table_schema, gc.table_name FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS gc LEFT OUTER JOIN "
    "GISDB.VYR.LAYERS ly ON gc.table_schema = ly.owner AND gc.table_name = ly.table_name AND gc.column_name = "
    "ly.spatial_column WHERE ly.layer_id IS NULL AND gc.srs_id IS NOT NULL AND (SELECT count(*) FROM "
    "GISDB.DB2GSE.ST_GEOMETRY_COLUMNS g2 WHERE g2.table_schema = gc.table_schema AND g2.table_name = "
    "gc.table_name) < 2";

// The layer cache's select list of LAYERS and its joins with the Spatial Extender's
// reference systems and the engine's auxiliary rows (a condition follows).
constexpr const char* kLayerColumns =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm,eflags, layer_mask, "
    "database_name, table_name, owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, "
    "minimum_id, base_layer_id, sr.x_offset falsex, sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, "
    "sr.z_scale zunits, sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, ly.srid, sra.object_flags, "
    "sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol, sr2.x_offset falsex, sr2.y_offset falsey, sr2.x_scale "
    "xyunits, sr2.z_offset falsez, sr2.z_scale zunits, sr2.m_offset falsem, sr2.m_scale munits, ly.secondary_srid, "
    "sra2.object_flags ";
constexpr const char* kLayerJoins =
    " FROM GISDB.VYR.LAYERS ly LEFT OUTER JOIN GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr2 LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra2 ON sr2.srs_id = sra2.srs_id ON ly.secondary_srid = sr2.srs_id, "
    "GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN GISDB.VYR.SPATIAL_REFERENCE_AUX sra ON sr.srs_id = "
    "sra.srs_id ";

// The columns of that select as DB2 describes them.
inline void declare_layer_columns(vyr::odbc::ScriptedOdbc& o) {
  o.column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  o.column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  for (const char* c : {"MINX", "MINY", "MAXX", "MAXY"}) o.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"MINZ", "MINM", "MAXZ", "MAXM"}) o.column(c, SQL_DOUBLE, 15, 0, true);
  o.column("EFLAGS", SQL_INTEGER, 10, 0, false);
  o.column("LAYER_MASK", SQL_INTEGER, 10, 0, false);
  o.column("DATABASE_NAME", SQL_VARCHAR, 32, 0, true);
  o.column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  o.column("OWNER", SQL_VARCHAR, 32, 0, false);
  o.column("SPATIAL_COLUMN", SQL_VARCHAR, 32, 0, false);
  o.column("CDATE", SQL_INTEGER, 10, 0, false);
  o.column("LAYER_CONFIG", SQL_VARCHAR, 32, 0, true);
  o.column("OPTIMAL_ARRAY_SIZE", SQL_INTEGER, 10, 0, true);
  o.column("STATS_DATE", SQL_INTEGER, 10, 0, true);
  o.column("MINIMUM_ID", SQL_BIGINT, 19, 0, true);
  o.column("BASE_LAYER_ID", SQL_INTEGER, 10, 0, false);
  for (int i = 0; i < 7; ++i) o.column("ORIGIN", SQL_DOUBLE, 15, 0, false);
  o.column("SRTEXT", SQL_VARCHAR, 2048, 0, false);
  o.column("SRID", SQL_INTEGER, 10, 0, false);
  o.column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, true);
  for (int i = 0; i < 3; ++i) o.column("TOL", SQL_DOUBLE, 15, 0, true);
  for (int i = 0; i < 7; ++i) o.column("ORIGIN2", SQL_DOUBLE, 15, 0, true);
  o.column("SECONDARY_SRID", SQL_INTEGER, 10, 0, true);
  o.column("OBJECT_FLAGS2", SQL_INTEGER, 10, 0, true);
}

// One driver folder for the program: the driver manager keeps the first it read.
inline vyr::odbc::ScriptedOdbc& scripted_db2() {
  static std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc = [] {
    const std::string dir = vyr::testing::program_temp_dir("vyrdb2_");
    return std::make_unique<vyr::odbc::ScriptedOdbc>(dir.empty() ? "/tmp" : dir,
                                                     std::vector<std::string>{"IBM DB2 ODBC DRIVER"});
  }();
  return *odbc;
}

// DB2's answers about itself and the statements of an open of `user` (as DB2 names it)
// after the connects: the function path on both connections (but for the Spatial
// Extender's user), the transform group, the user, the LAYERS probe.
inline void script_open(vyr::odbc::ScriptedOdbc& odbc, const char* user, bool path = true) {
  odbc.info(SQL_DBMS_VER, "10.05.0007");
  odbc.info(SQL_DATABASE_NAME, "GISDB");
  if (path) {
    odbc.expect(kFunctionPath);
    odbc.expect(kFunctionPath);
  }
  odbc.expect(kTransformGroup);
  odbc.expect(kCurrentUser);
  odbc.column("1", SQL_VARCHAR, 128, 0, true);
  odbc.row({user});
  odbc.expect(kLayersProbe);
}

// The server settings the engine's tables hold, however often read: a STATECACHING of 5
// and a DEFAULTPRECISION of 0, and no layers.
inline void script_server_config(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.standing("SELECT prop_name, char_prop_value, num_prop_value FROM GISDB.VYR.SERVER_CONFIG");
  odbc.column("PROP_NAME", SQL_VARCHAR, 32, 0, false);
  odbc.column("CHAR_PROP_VALUE", SQL_VARCHAR, 512, 0, true);
  odbc.column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
  odbc.row({"STATECACHING", nullptr, "5"});
  odbc.row({"DEFAULTPRECISION", nullptr, "0"});
  odbc.standing("SELECT COUNT(*) FROM GISDB.VYR.LAYERS");
  odbc.column("1", SQL_INTEGER, 10, 0, false);
  odbc.row({"0"});
  odbc.standing(kCandidateLayers);
  odbc.column("TABLE_SCHEMA", SQL_VARCHAR, 32, 0, false);
  odbc.column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
}

// The release row 10.3.0 of the given number, as the release read sees it.
inline void expect_release_row(vyr::odbc::ScriptedOdbc& odbc, const char* number) {
  odbc.expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM GISDB.VYR.VERSION");
  odbc.column("MAJOR", SQL_INTEGER, 10, 0, false);
  odbc.column("MINOR", SQL_INTEGER, 10, 0, false);
  odbc.column("BUGFIX", SQL_INTEGER, 10, 0, false);
  odbc.column("DESCRIPTION", SQL_VARCHAR, 96, 0, false);
  odbc.column("RELEASE", SQL_INTEGER, 10, 0, false);
  odbc.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
  odbc.row({"10", "3", "0", "vyr 10.3 for DB2", number, "93001"});
}

// The installation's session global variables: each CREATE VARIABLE and its grant;
// `existing` (when given) answers that it is there already.
inline void expect_global_variables(vyr::odbc::ScriptedOdbc& odbc, const std::string& existing = "") {
  const char* vars[][2] = {
      {"G_CONNECTION_ID", "INTEGER DEFAULT NULL"},     {"G_CURRENT_STATE_ID", "BIGINT DEFAULT NULL"},
      {"G_DEFAULT_VERSION_SET", "SMALLINT DEFAULT 0"}, {"G_PROTECTED", "SMALLINT DEFAULT 0"},
      {"G_EDIT_MODE_DEFAULT", "SMALLINT DEFAULT 1"},   {"G_VERSION_OWNER", "VARCHAR(32) DEFAULT 'VYR'"},
      {"G_VERSION_NAME", "VARCHAR(64) DEFAULT 'DEFAULT'"}, {"G_EDIT_STATE", "INTEGER DEFAULT 1"},
  };
  for (const auto& v : vars) {
    odbc.expect((std::string("CREATE VARIABLE VYR.") + v[0] + " " + v[1]).c_str());
    if (existing == v[0]) odbc.fail("42710", -601, (existing + " already exists").c_str());
    odbc.expect((std::string("GRANT READ ON VARIABLE VYR.") + v[0] + " TO PUBLIC").c_str());
  }
}

// The columns of the registry's select list, in its order.
inline void script_registry_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  odbc.column("OWNER", SQL_VARCHAR, 32, 0, false);
  odbc.column("DATABASE_NAME", SQL_VARCHAR, 32, 0, true);
  odbc.column("ROWID_COLUMN", SQL_VARCHAR, 32, 0, true);
  odbc.column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  odbc.column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, false);
  odbc.column("REGISTRATION_DATE", SQL_INTEGER, 10, 0, false);
  odbc.column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
  odbc.column("MINIMUM_ID", SQL_BIGINT, 19, 0, true);
  odbc.column("IMV_VIEW_NAME", SQL_VARCHAR, 160, 0, true);
}

}  // namespace db2test
