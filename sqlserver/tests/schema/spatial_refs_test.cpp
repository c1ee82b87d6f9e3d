// Spatial references over the scripted driver: an equal reference found instead of a
// second row, new srids under an exclusive lock, the procedure's sixteen values, rows a
// layer or a raster column still uses, rows read back (an unknown text read as none), and
// definition texts by authority SRID and back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../mss_scripted.h"
#include "schema/mss_spatial_refs.h"
#include "vyr/proj/rq.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

using MssSpatialRefs = Scripted;

// The text is the only search key in SQL; units, offsets, flags and tolerances are compared on the
// rows that come back. With several equal rows, the order by srid makes the lowest one the answer.
constexpr const char* kEqual =
    "SELECT srid,falsex,falsey,xyunits,falsez,zunits,falsem,munits,object_flags,xycluster_tol,zcluster_tol,mcluster_tol "
    "FROM gisdb.vyr.VYR_spatial_references WHERE srtext = ? ORDER BY srid";
// The parameters are the srid, the coordinate system values in kEqual's order from falsex to
// object_flags, then the text, a value that is null here, the authority's name and SRID, and last
// the xy, z and m tolerances.
constexpr const char* kInsert =
    "{ call gisdb.vyr.VYR_sref_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";

// The definition text the projection library writes for code 4326. It is copied into a local
// buffer, so the library's object can be deleted before the return.
std::string geographic_text() {
  RqObject* cs = rq_factory_coordsys(4326);
  char text[1024] = {};
  rq_coordsys_to_string(cs, text, sizeof text);
  rq_coordsys_del(cs);
  return text;
}

// A reference to create or look up, with offsets and tolerances chosen to reach the edge cases of
// the comparison. It owns the coordref and its text through raw pointers, so hand it on by
// reference: a copy would free both a second time.
struct Record {
  DB_SREFINFO info{};
  Record(const std::string& srtext, double xyunits) {
    KxCoordRefCreate(&info.coordref);
    KxCoordRef* ref = info.coordref;
    ref->falsex = -400;
    ref->falsey = -400;
    ref->xyunits = xyunits;
    ref->zunits = ref->munits = 1;
    ref->falsez = ref->falsem = 0;
    ref->xy_cluster_tol = 0.000000008983153;
    ref->z_cluster_tol = -1;  // compared as 0
    // NaN stands for a tolerance that was not given: it matches a stored -1 and is written as -1.
    ref->m_cluster_tol = std::nan("");
    // An empty text allocates no description, which gives the tests a reference without a
    // definition.
    if (!srtext.empty()) {
      ref->description = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
      std::snprintf(ref->description, DB_SREFINFO_SRTEXT_BYTES, "%s", srtext.c_str());
    }
  }
  // The description was allocated here with calloc, so it is freed here, before the coordref that
  // points to it goes.
  ~Record() {
    if (!info.coordref) return;
    std::free(info.coordref->description);
    KxCoordRefFree(info.coordref);
  }
};

// Describes the result of kEqual in the order of its select list. Called without a row after it,
// it scripts an empty result, meaning that no stored reference has this text.
void describe_equal(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("srid", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc.column(c, SQL_DOUBLE, 15, 0, true);
  odbc.column("object_flags", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) odbc.column(c, SQL_DOUBLE, 15, 0, true);
}

// Each create starts with the search by text. An equal row ends it with QO_SPATIALREF_EXISTS and
// that row's srid; otherwise lock, highest srid and insert follow in this order. The later parts
// reuse one record, so what a call leaves in it matters to the next.
TEST_F(MssSpatialRefs, AnEqualReferenceOrANewSridUnderAnExclusiveLock) {
  open_ready();
  const int primary = odbc_.last_connection();
  const std::string wgs = geographic_text();
  Record r(wgs, 1000000000);
  // A row with the same text but other units, then an equal one (NULL offsets read as 0).
  odbc_.expect(kEqual);
  odbc_.binds({"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"});
  describe_equal(odbc_);
  // Same text, but 1000 units against the record's 1000000000, so the search has to go on to the
  // next row.
  odbc_.row({"3", "-400", "-400", "1000", "0", "1", "0", "1", "0", "0.000000008983153", "0", "-1"});
  const std::string flags = std::to_string(r.info.coordref->object_flags);
  // Equal despite its NULLs: the missing z tolerance reads as 0, as the record's -1 does, and the
  // stored m tolerance of -1 meets the record's NaN.
  odbc_.row({"5", "-400", "-400", "1000000000", nullptr, "1", nullptr, "1", flags.c_str(), "0.000000008983153", nullptr,
             "-1"});
  ASSERT_EQ(DB_spatial_ref_create(inst_, &r.info), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(r.info.srid, 5);
  // The row the same reference wrote: its negative z tolerance stored as given (-1),
  // found again, so a reference created twice adds no second row.
  odbc_.expect(kEqual);
  odbc_.binds({"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"});
  describe_equal(odbc_);
  odbc_.row({"6", "-400", "-400", "1000000000", "0", "1", "0", "1", flags.c_str(), "0.000000008983153", "-1", "-1"});
  // The record still holds srid 5 from the call before; the result 6 shows that the srid comes
  // from the row found and not from the input.
  ASSERT_EQ(DB_spatial_ref_create(inst_, &r.info), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(r.info.srid, 6);

  // None equal: the table locked, the highest srid plus one, the row through the procedure.
  Record fresh(wgs, 2000);
  // Two rounds: highest srid 7 gives 8 outside a user's transaction, then highest 8 gives 9 inside
  // one.
  for (const char* highest : {"7", "8"}) {
    odbc_.expect(kEqual);
    odbc_.binds({"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"});
    describe_equal(odbc_);
    // The lock has to come before the maximum is read and last until the insert. Otherwise two
    // sessions could read the same maximum and both insert the same srid.
    odbc_.expect("SELECT * from gisdb.vyr.VYR_spatial_references WITH (TABLOCKX, HOLDLOCK)");
    odbc_.expect("select max(srid) from gisdb.vyr.VYR_spatial_references");
    odbc_.row({highest});
    odbc_.expect(kInsert);
    // the next srid, the record's system, the text, EPSG's code the text names, the
    // tolerances (NaN as -1)
    odbc_.binds({std::to_string(std::atoi(highest) + 1), "-400", "-400", "2000", "0", "1", "0", "1", "2", wgs,
                 "<null>", "EPSG", "4326", "8.9831529999999992e-09", "-1", "-1"});
    // The request commits: the lock and the row are not left open on the primary, where
    // the level-2 transaction would hold them to some later commit. Inside a user's
    // transaction they stay in it.
    const bool users = highest[0] == '8';
    inst_->user_trans_active = users ? 1 : 0;
    // Marks the end of the transaction log so far, so that only what this create adds is searched
    // for a commit.
    const size_t seen = odbc_.transactions().size();
    ASSERT_EQ(DB_spatial_ref_create(inst_, &fresh.info), 0);
    const std::string ends = odbc_.transactions().substr(seen);
    // The semicolon closes the connection number, so connection 1 is not mistaken for 12. The
    // commit must be there in the first round and must be absent in the second.
    EXPECT_EQ(ends.find("commit " + std::to_string(primary) + ";") != std::string::npos, !users) << ends;
    inst_->user_trans_active = 0;
    // Clears the authority, so that the next create again has to take EPSG and 4326 from the text.
    fresh.info.auth_srid = 0;
    fresh.info.auth_name[0] = 0;
  }
  EXPECT_EQ(fresh.info.srid, 9) << "consecutive srids";
  // The text names EPSG 4326 and the record no authority: EPSG's is written; tolerances
  // as given, NaN as -1.
  const std::string params = odbc_.params_log();
  EXPECT_NE(params.find("1=9;2=-400;3=-400;4=2000;5=0;6=1;7=0;8=1;9=" + flags + ";10=" + wgs + ";11=<null>;12=EPSG;13=4326;"),
            std::string::npos)
      << params;
  EXPECT_NE(params.find(";15=-1;16=-1;"), std::string::npos) << params;

  // A failed insert leaves no srid in the record.
  odbc_.expect(kEqual);
  odbc_.binds({"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"});
  describe_equal(odbc_);
  odbc_.expect("SELECT * from gisdb.vyr.VYR_spatial_references WITH (TABLOCKX, HOLDLOCK)");
  odbc_.expect("select max(srid) from gisdb.vyr.VYR_spatial_references");
  odbc_.row({"9"});
  odbc_.expect(kInsert);
  odbc_.binds({"10", "-400", "-400", "2000", "0", "1", "0", "1", "2", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]", "<null>", "EPSG", "4326", "8.9831529999999992e-09", "-1", "-1"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  EXPECT_NE(DB_spatial_ref_create(inst_, &fresh.info), 0);
  // The record held 9 from the last successful create and 10 was tried, so 0 shows that neither
  // number is left behind.
  EXPECT_EQ(fresh.info.srid, 0);
}

// A delete asks up to three counts, in the order row, layers, raster columns, and stops at the
// first that decides. The procedure is called only when the row exists and both use counts are 0.
TEST_F(MssSpatialRefs, RowsInUseOrMissing) {
  open_ready();
  constexpr const char* kExists = "SELECT count(*) from gisdb.vyr.VYR_spatial_references WHERE srid = ?";
  constexpr const char* kLayers = "SELECT count(*) from gisdb.vyr.VYR_layers WHERE srid = ? OR secondary_srid = ?";
  constexpr const char* kRasters = "SELECT count(*) from gisdb.vyr.VYR_raster_columns WHERE srid = ?";
  struct Case {
    const char* what;
    const char *exists, *layers, *rasters;  // null: not asked
    int rc;
  };
  const Case cases[] = {
      {"no such srid", "0", nullptr, nullptr, QO_SRID_UNKNOWN},
      {"a layer's srid", "1", "1", nullptr, QO_SRID_IN_USE},
      {"a raster column's srid", "1", "0", "2", QO_SRID_IN_USE},
  };
  for (const Case& c : cases) {
    odbc_.expect(kExists);
    odbc_.binds({"12"});
    odbc_.row({c.exists});
    if (c.layers) {
      odbc_.expect(kLayers);
      // The srid is bound twice because a layer can use a reference as its srid or as its
      // secondary_srid.
      odbc_.binds({"12", "12"});
      odbc_.row({c.layers});
    }
    if (c.rasters) {
      odbc_.expect(kRasters);
      odbc_.binds({"12"});
      odbc_.row({c.rasters});
    }
    EXPECT_EQ(DB_spatial_ref_delete(inst_, 12), c.rc) << c.what;
  }
  odbc_.expect(kExists);
  odbc_.binds({"12"});
  odbc_.row({"1"});
  odbc_.expect(kLayers);
  odbc_.binds({"12", "12"});
  odbc_.row({"0"});
  odbc_.expect(kRasters);
  odbc_.binds({"12"});
  odbc_.row({"0"});
  // The srid stands in the text of the call as a number; unlike the insert, nothing is bound here.
  odbc_.expect("{ call gisdb.vyr.VYR_sref_def_delete (12) }");
  EXPECT_EQ(DB_spatial_ref_delete(inst_, 12), 0);
  EXPECT_NE(odbc_.params_log().find("1=12;2=12;"), std::string::npos) << "both srids of a layer";
}

TEST_F(MssSpatialRefs, RowsReadBackAndTextsByAuthority) {
  open_ready();
  constexpr const char* kRead =
      "SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,object_flags,"
      "srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM gisdb.vyr.VYR_spatial_references WHERE srid = ?";
  odbc_.expect(kRead);
  odbc_.binds({"4"});
  odbc_.row({"4", "local grid", nullptr, "0", "0", "0", "1000", "0", "1", "0", "1", "0", "UNKNOWN", nullptr, nullptr,
             nullptr});
  DB_SREFINFO info{};
  ASSERT_EQ(DB_spatial_ref_get_info(inst_, 4, &info), 0);
  EXPECT_EQ(info.srid, 4);
  EXPECT_EQ(N(info.description), "local grid");
  ASSERT_NE(info.coordref, nullptr);
  EXPECT_EQ(info.coordref->description, nullptr) << "an unknown text is none";
  EXPECT_EQ(info.coordref->xyunits, 1000);
  EXPECT_EQ(info.coordref->xy_cluster_tol, 0) << "NULL tolerances read as 0";
  // The call created the coordref and the caller frees it. There is no description to free before
  // it, as the check above shows.
  KxCoordRefFree(info.coordref);
  odbc_.expect(kRead);
  odbc_.binds({"40"});
  // A described column without a row is an empty result, which is reported as an unknown srid.
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  DB_SREFINFO none{};
  EXPECT_EQ(DB_spatial_ref_get_info(inst_, 40, &none), QO_SRID_UNKNOWN);

  // A code the projection library does not know: the row of that authority SRID.
  constexpr const char* kSchema =
      "select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_spatial_references'";
  // The schema in brackets is the one the lookup before it returned, so the two statements always
  // come as a pair.
  constexpr const char* kByAuth = "select falsex,falsey,xyunits,srtext from [vyr].VYR_spatial_references where    auth_srid = ?";
  const std::string wgs = geographic_text();
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect(kByAuth);
  odbc_.binds({"990001"});
  odbc_.row({"-400", "-400", "1000000000", wgs.c_str()});
  VYRWCHAR text[DB_SRTEXT_WIDE_LEN];
  ASSERT_EQ(DB_connection_get_srtext(inst_, 990001, text), 0);
  EXPECT_EQ(N(text), wgs);
  const size_t sent = odbc_.statements().size();
  ASSERT_EQ(DB_connection_get_srtext(inst_, 990001, text), 0) << "from the instance's list";
  EXPECT_EQ(odbc_.statements().size(), sent);
  // Two rows of one authority SRID do not say which system it is.
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect(kByAuth);
  odbc_.binds({"990002"});
  odbc_.row({"0", "0", "1000", wgs.c_str()});
  // Both rows carry the same text and differ only in units, yet the answer is still refused. The
  // buffer held the text of 990001 until now, so the empty string shows that it was cleared.
  odbc_.row({"0", "0", "10", wgs.c_str()});
  EXPECT_EQ(DB_connection_get_srtext(inst_, 990002, text), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(N(text), "");

  // And back: the first authority SRID of a text that SQL Server knows.
  int32_t auth = 0;
  // With false, SQL Server need not know the SRID: the entry that the earlier lookup of 990001
  // left in the list is taken without a statement.
  ASSERT_EQ(db_srid_from_srtext(inst_, wgs.c_str(), false, &auth), 0);
  EXPECT_EQ(auth, 990001) << "the instance's list first";
  // With true, each candidate must be counted in SQL Server's own catalogue. The list's 990001
  // counts 0, so the search moves on to the stored references.
  odbc_.expect("select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?");
  odbc_.binds({"990001"});
  odbc_.row({"0"});
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect("select auth_srid from [vyr].VYR_spatial_references where srtext = ?");
  odbc_.binds({"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]"});
  odbc_.row({"990001"});
  odbc_.row({"4326"});
  // The stored rows are tried in their order: 990001 is asked again and fails again, then 4326
  // counts 1 and is the answer.
  odbc_.expect("select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?");
  odbc_.binds({"990001"});
  odbc_.row({"0"});
  odbc_.expect("select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?");
  odbc_.binds({"4326"});
  odbc_.row({"1"});
  ASSERT_EQ(db_srid_from_srtext(inst_, wgs.c_str(), true, &auth), 0);
  EXPECT_EQ(auth, 4326);
}

// The srid a column stores a coordinate reference under: the projection library's code,
// for geography only one SQL Server knows; a text it cannot read looked up in the stored
// references (geometry falls back to 0).
TEST_F(MssSpatialRefs, ValidSridByKind) {
  open_ready();
  constexpr int32_t kGeography = 1, kGeometry = 2;
  constexpr const char* kKnows = "select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?";
  constexpr const char* kSchema =
      "select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_spatial_references'";
  const std::string wgs = geographic_text();
  int32_t srid = 0;

  // This reference is not marked active, as the others below are. It is refused, and the output is
  // set to -999 instead of keeping its earlier value.
  Record inactive(wgs, 0);
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, kGeometry, inactive.info.coordref, &srid), QO_COORDREF_INACTIVE);
  EXPECT_EQ(srid, -999);
  // Active but without a text, so there is nothing to find a code by, and even geometry does not
  // fall back to 0.
  Record textless("", 1000);
  textless.info.coordref->state_flags |= KX_CR_STATE_ACTIVE;
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, kGeometry, textless.info.coordref, &srid), QO_COORDSYS_UNKNOWN);

  Record geographic(wgs, 1000);
  geographic.info.coordref->state_flags |= KX_CR_STATE_ACTIVE;
  const size_t sent = odbc_.statements().size();
  ASSERT_EQ(DB_connection_get_valid_srid(inst_, kGeometry, geographic.info.coordref, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(odbc_.statements().size(), sent) << "geometry takes the code as it is";
  odbc_.expect(kKnows);
  odbc_.binds({"4326"});
  odbc_.row({"1"});
  ASSERT_EQ(DB_connection_get_valid_srid(inst_, kGeography, geographic.info.coordref, &srid), 0);
  EXPECT_EQ(srid, 4326);
  // A count of 0 refuses the code for geography, although geometry took the same 4326 above.
  odbc_.expect(kKnows);
  odbc_.binds({"4326"});
  odbc_.row({"0"});
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, kGeography, geographic.info.coordref, &srid), QO_COORDSYS_UNKNOWN);
  odbc_.expect(kKnows);
  odbc_.binds({"4326"});
  odbc_.fail("42000", 229, "The SELECT permission was denied");
  EXPECT_NE(DB_connection_get_valid_srid(inst_, kGeography, geographic.info.coordref, &srid), 0);
  // The same denied SELECT as above, but with azure set the failed check is passed over and the
  // code is accepted.
  inst_->azure = 1;
  odbc_.expect(kKnows);
  odbc_.binds({"4326"});
  odbc_.fail("42000", 229, "The SELECT permission was denied");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, kGeography, geographic.info.coordref, &srid), 0) << "not on Azure";
  inst_->azure = 0;

  // A text the projection library cannot read: the stored references decide.
  Record local("site grid of the works yard", 1000);
  local.info.coordref->state_flags |= KX_CR_STATE_ACTIVE;
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect("select auth_srid from [vyr].VYR_spatial_references where srtext = ?");
  odbc_.binds({"site grid of the works yard"});
  // Geometry takes the stored 300001 without asking whether SQL Server knows it.
  odbc_.row({"300001"});
  ASSERT_EQ(DB_connection_get_valid_srid(inst_, kGeometry, local.info.coordref, &srid), 0);
  EXPECT_EQ(srid, 300001);
  // No schema holds the table, so the search by text is not sent at all.
  odbc_.expect(kSchema);
  odbc_.column("TABLE_SCHEMA", SQL_WVARCHAR, 128, 0, true);
  ASSERT_EQ(DB_connection_get_valid_srid(inst_, kGeometry, local.info.coordref, &srid), 0);
  EXPECT_EQ(srid, 0) << "geometry without a stored reference";
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect("select auth_srid from [vyr].VYR_spatial_references where srtext = ?");
  odbc_.binds({"site grid of the works yard"});
  odbc_.row({"300001"});
  // For geography a stored SRID must pass the same check as a library code. Here it fails, and
  // there is no fallback to 0.
  odbc_.expect(kKnows);
  odbc_.binds({"300001"});
  odbc_.row({"0"});
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, kGeography, local.info.coordref, &srid), QO_COORDSYS_UNKNOWN);
}

// A connection lost while the stored references are searched: reconnected and asked again.
TEST_F(MssSpatialRefs, SridOfATextAskedAgainAfterAReconnect) {
  open_ready();
  constexpr const char* kSchema =
      "select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_spatial_references'";
  constexpr const char* kByText = "select auth_srid from [vyr].VYR_spatial_references where srtext = ?";
  const int connects = odbc_.counts().driver_connects;
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect(kByText);
  odbc_.binds({"site grid of the works yard"});
  // The link breaks at the second statement, after the schema has already been read.
  odbc_.fail("08S01", 0, "Communication link failure");
  // The new connection first gets its database and its NOCOUNT setting back. Then the search
  // starts over from the schema lookup, not from the statement that failed.
  odbc_.expect("use [gisdb]");
  odbc_.expect("SET NOCOUNT OFF");
  odbc_.expect(kSchema);
  odbc_.row({"vyr"});
  odbc_.expect(kByText);
  odbc_.binds({"site grid of the works yard"});
  odbc_.row({"300002"});
  int32_t auth = 0;
  ASSERT_EQ(db_srid_from_srtext_retry(inst_, "site grid of the works yard", false, &auth), 0);
  EXPECT_EQ(auth, 300002);
  // Exactly one reconnect: the second attempt succeeds on the new connection.
  EXPECT_EQ(odbc_.counts().driver_connects, connects + 1);
  EXPECT_NE(log_text().find("location: Querying spatial references table for given projection string."),
            std::string::npos)
      << log_text();
}

}  // namespace
