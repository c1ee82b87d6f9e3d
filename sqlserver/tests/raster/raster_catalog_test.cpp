// Raster-column catalogue rows over the scripted driver: the insert's bound values (empty
// texts and a missing reference as NULL) and its duplicate key, reads by id and by name
// that fill, check and cache the record (a row without a spatial reference leaves the
// caller's pointer null), the spatial reference of an update changed in place when the
// column alone uses it, and the ids of the columns on a base column's views.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace rastertest;

// Records read are kept for the whole case, as between a server's changes of raster
// columns: a second passing mid-case would otherwise read a column again.
using MssRasterCatalog = RasterScripted;

TEST_F(MssRasterCatalog, InsertBindsNullsAndADuplicateKeyIsRefused) {
  open_ready();
  const char* call = "{ call gisdb.vyr.VYR_rascol_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }";
  QO_RASTERCOLUMN col = raster_column(0);
  // the empty description, keyword and missing reference NULL; the machine's time as cdate
  const std::string now = std::to_string(now_early_in_a_second());
  const std::vector<std::string> values = {"7",  "<null>", "gisdb", "gis",     "parcels", "image",
                                           now,  "<null>", "1",     "0",       "1048576", "<null>"};
  odbc_.expect(call);
  odbc_.binds(values);
  EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &col), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=7;2=<null>;3=gisdb;4=gis;5=parcels;6=image;"), std::string::npos) << log;
  EXPECT_NE(log.find(";8=<null>;9=1;10=0;11=1048576;12=<null>"), std::string::npos) << log;
  odbc_.expect(call);
  odbc_.binds(values);
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'rascol_pk'.");
  EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &col), QO_RASTER_COLUMN_REGISTERED);
  EXPECT_NE(log_text().find("DB_sp_rastercolumn_def_insert error -194"), std::string::npos);
}

TEST_F(MssRasterCatalog, ReadsFillTheRecordAndTheCacheAnswersAgain) {
  open_ready();
  expect_rastercolumn_rows(odbc_, select_from() + "   WHERE rastercolumn_id = ? ", {rastercolumn_row()});
  odbc_.binds({"7"});
  KxCoordRef ref{};
  char text[1024] = "left as it was";
  ref.description = text;
  QO_RASTERCOLUMN col{};
  col.coordref = &ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 7, &col), 0);
  EXPECT_EQ(N(col.owner), "EDITOR1");
  EXPECT_EQ(N(col.description), "") << "NULL reads as empty";
  EXPECT_EQ(N(col.config_keyword), "");
  EXPECT_EQ(col.minimum_id, 1) << "NULL minimum id reads as 1";
  EXPECT_EQ(col.rastercolumn_mask, 0x10000);
  EXPECT_EQ(col.permissions, 30) << "the connected user owns the table";
  EXPECT_EQ(col.coordref, nullptr) << "srid NULL: no reference, even when the caller lent one";
  // the same id again comes from the cache: no statement
  QO_RASTERCOLUMN again{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 7, &again), 0);
  EXPECT_EQ(N(again.table_name), "parcels");
  // by name, a spatial reference read into the caller's record; the cache has only id 7
  expect_rastercolumn_rows(odbc_,
                           select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?  AND "
                                           "raster_column = ?",
                           {rastercolumn_row("9", "EDITOR1", true)});
  odbc_.binds({"GISDB", "EDITOR1", "SCANS", "IMAGE"});
  QO_RASTERCOLUMN named{};
  named.coordref = &ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"gisdb.editor1.scans", u"image", nullptr, &named), 0);
  EXPECT_NE(odbc_.params_log().find("1=GISDB;2=EDITOR1;3=SCANS;4=IMAGE"), std::string::npos) << odbc_.params_log();
  ASSERT_EQ(named.coordref, &ref);
  EXPECT_EQ(named.rastercolumn_id, 9);
  EXPECT_EQ(named.minimum_id, 5);
  EXPECT_EQ(ref.falsex, -400);
  EXPECT_EQ(ref.xyunits, 1000);
  EXPECT_EQ(ref.srid, 4);
  EXPECT_STREQ(text, "PROJCS[x]");
  EXPECT_EQ(ref.xy_cluster_tol, 0.5);
  // no row; no table name
  expect_rastercolumn_rows(odbc_, select_from() + " WHERE  owner = ? AND table_name = ?", {});
  odbc_.binds({"EDITOR1", "ROADS"});  // the connected user's table
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"roads", nullptr, nullptr, &named), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"", nullptr, nullptr, &named), QO_INVALID_POINTER);
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 7, nullptr), QO_INVALID_POINTER);
}

TEST_F(MssRasterCatalog, UpdateChangesTheSpatialReferenceTheColumnAloneUses) {
  open_ready();
  odbc_.expect("{ call gisdb.vyr.VYR_rascol_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"7", "scans", "<null>", "1", "1048576"});
  odbc_.expect(
      "SELECT COUNT(DISTINCT a.rastercolumn_id) + COUNT(DISTINCT b.layer_id)      FROM gisdb.vyr.VYR_raster_columns a "
      "LEFT JOIN gisdb.vyr.VYR_layers b ON (a.srid = b.srid       OR a.srid = b.secondary_srid) where a.srid =       "
      "(SELECT srid FROM gisdb.vyr.VYR_raster_columns WHERE rastercolumn_id = ?)");
  odbc_.binds({"7"});
  odbc_.column("n", SQL_INTEGER, 10, 0, true);
  odbc_.row({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_rascol_spatial_reference_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"7", "UNKNOWN", "0.001", "-1", "-1"});
  KxCoordRef ref{};
  ref.description = nullptr;
  ref.xy_cluster_tol = 0.001;
  ref.z_cluster_tol = std::nan("");
  ref.m_cluster_tol = std::nan("");
  QO_RASTERCOLUMN col = raster_column(0);
  vyr::core::wcopy(col.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, u"scans");
  col.coordref = &ref;
  EXPECT_EQ(DB_sp_rastercolumn_def_update(inst_, &col), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=7;2=scans;3=<null>;4=1;5=1048576"), std::string::npos) << log;
  EXPECT_NE(log.find("1=7;2=UNKNOWN;3=0.001;4=-1;5=-1"), std::string::npos)
      << "no text is UNKNOWN, a tolerance that is not a number -1: " << log;
}

TEST_F(MssRasterCatalog, IdsOfTheColumnsOnABaseColumnsViews) {
  open_ready();
  const char* sql = "SELECT rastercolumn_id from gisdb.vyr.VYR_raster_columns WHERE     base_rastercolumn_id = ?";
  odbc_.expect(sql);
  odbc_.binds({"7"});
  odbc_.column("rastercolumn_id", SQL_INTEGER, 10, 0, false);
  int32_t count = -1;
  int32_t* ids = reinterpret_cast<int32_t*>(&count);
  ASSERT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  odbc_.expect(sql);
  odbc_.binds({"7"});
  odbc_.column("rastercolumn_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"11"});
  odbc_.row({"12"});
  ASSERT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, &count, &ids), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 11);
  EXPECT_EQ(ids[1], 12);
  std::free(ids);
}

TEST_F(MssRasterCatalog, ListingKeepsTheColumnsTheUserMaySelectInOneBlock) {
  open_ready();
  // the cross-database filter binds the current database
  expect_keyword(odbc_, {{"DEFAULTS", "CROSS_DB_QUERY_FILTER", "1"}}, "DEFAULTS");
  expect_rastercolumn_rows(odbc_, select_from() + "   WHERE a.database_name = ? ORDER BY rastercolumn_id",
                           {rastercolumn_row("9", "EDITOR1", true), rastercolumn_row("8", "GIS"),
                            rastercolumn_row("7", "EDITOR1")});
  odbc_.binds({"gisdb"});
  // GIS's table: no role, no permission: left out
  odbc_.expect(
      "select distinct user_name(role_principal_id) from sys.database_role_members       where "
      "is_member(user_name(role_principal_id)) = 1");
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
  odbc_.expect(
      "select permission_name from  fn_my_permissions(?,'OBJECT')  where permission_name in "
      "('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''");
  odbc_.binds({"GIS.PARCELS"});
  odbc_.column("permission_name", SQL_WVARCHAR, 128, 0, true);
  QO_RASTERCOLUMN* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_rastercolumn_get_info_list(inst_, &list, &count), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;"), std::string::npos) << odbc_.params_log();
  ASSERT_EQ(count, 2);
  // sorted by database, owner and table, both of EDITOR1.parcels: the read order kept
  EXPECT_EQ(list[0].rastercolumn_id, 9);
  EXPECT_EQ(list[1].rastercolumn_id, 7);
  EXPECT_EQ(list[0].permissions, 30);
  ASSERT_NE(list[0].coordref, nullptr);
  EXPECT_STREQ(list[0].coordref->description, "PROJCS[x]");
  EXPECT_EQ(reinterpret_cast<unsigned char*>(list[0].coordref),
            reinterpret_cast<unsigned char*>(list) + 2 * sizeof(QO_RASTERCOLUMN))
      << "records, then references, then texts, in one block";
  EXPECT_EQ(list[1].coordref, nullptr);
  std::free(list);
}

}  // namespace
