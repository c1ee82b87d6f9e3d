// SQL Server's own SRIDs: the server's list read once and searched, a coordinate
// reference's projection turned into one (or -138), the authority SRID of a layer in
// the DBMS's geometry type, and the instance's list that answers a layer a second time
// without a query.
#include <cstring>
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_srid.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssNativeSrids = Scripted;

constexpr const char* kServerSrids =
    "SELECT spatial_reference_id FROM sys.spatial_reference_systems      ORDER BY spatial_reference_id";
constexpr const char* kAuthSrid =
    "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
    "where     L.layer_id = ?";

void expect_server_srids(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(kServerSrids);
  odbc.column("spatial_reference_id", SQL_INTEGER, 10, 0, false);
  for (const char* id : {"4269", "4326", "32632"}) odbc.row({id});
}

struct Reference {
  KxCoordRef ref{};
  std::string text;
  explicit Reference(const char* projection) : text(projection) { ref.description = text.data(); }
};

TEST_F(MssNativeSrids, CoordinateReferencesAndTheServersList) {
  open_ready();
  expect_server_srids(odbc_);
  struct Case {
    const char* projection;
    int rc;
    int32_t srid;
  };
  const Case cases[] = {
      {"+proj=utm +zone=32 +datum=WGS84", 0, 32632},
      {"+proj=longlat +datum=WGS84", 0, 4326},
      {"+proj=utm +zone=33 +datum=WGS84", QO_COORDREF_MISMATCH, 0},  // the server does not know 32633
      {"+proj=longlat +ellps=GRS80", QO_COORDREF_MISMATCH, 0},        // no authority code
      {"", QO_COORDREF_MISMATCH, 0},
  };
  for (const Case& c : cases) {
    Reference r(c.projection);
    int32_t srid = -5;
    EXPECT_EQ(db_coordref_native_srid(inst_, &r.ref, &srid), c.rc) << c.projection;
    EXPECT_EQ(srid, c.srid) << c.projection;
  }
  EXPECT_EQ(odbc_.statements().find(kServerSrids), odbc_.statements().rfind(kServerSrids)) << "read once";
}

TEST_F(MssNativeSrids, AnUnreadableListOnAzureAcceptsEverySrid) {
  open_ready();
  int32_t valid = -1;
  odbc_.expect(kServerSrids);
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  EXPECT_EQ(db_native_srid_is_valid(inst_, 4326, &valid), QO_NO_PERMISSIONS);
  inst_->azure = 1;
  odbc_.expect(kServerSrids);
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  EXPECT_EQ(db_native_srid_is_valid(inst_, 4326, &valid), 0);
  EXPECT_EQ(valid, 1);
}

// A layer in the DBMS's geometry type answers its spatial reference's authority SRID
// (its own SRID when none is stored), then from the instance's list without a query.
TEST_F(MssNativeSrids, LayersAnsweredOnceThenFromTheList) {
  open_ready();
  KxCoordRef ref{};
  ref.srid = 9;
  QO_LAYER layer{};
  layer.layer_id = 21;
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE;
  layer.coordref = &ref;
  odbc_.expect(kAuthSrid);
  odbc_.binds({"21"});
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc_.row({"4326"});
  int32_t srid = 0;
  ASSERT_EQ(db_layer_get_native_srid(inst_, &layer, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_NE(odbc_.params_log().find("1=21;"), std::string::npos) << odbc_.params_log();
  ASSERT_EQ(db_layer_get_native_srid(inst_, &layer, &srid), 0);
  EXPECT_EQ(srid, 4326) << "no second query";

  layer.layer_id = 22;
  odbc_.expect(kAuthSrid);
  odbc_.binds({"22"});
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  ASSERT_EQ(db_layer_get_native_srid(inst_, &layer, &srid), 0);
  EXPECT_EQ(srid, 9);
  layer.layer_id = 23;
  odbc_.expect(kAuthSrid);
  odbc_.binds({"23"});
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  EXPECT_EQ(db_layer_get_native_srid(inst_, &layer, &srid), -1) << "a layer without a row";
  db_native_srid_cache_remove(inst_, 21);
  EXPECT_EQ(inst_->layer_native_srids.size(), 1u);
}

}  // namespace
