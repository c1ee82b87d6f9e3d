// A layer's rows written and removed through the admin schema's procedures over the
// scripted driver: the 27 and 11 values in order with their NULL rules, a duplicate layer
// refused before its geometry-columns row, a new srid taken under an exclusive lock with
// no commit of its own, a blank table name refused before any statement, and the removal
// of both rows.
#include <cstdlib>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "layers/mss_layers.h"
#include "stream/mss_feature_rows.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/proj/rq.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssLayerRows = Scripted;

constexpr const char* kLookup =
    "select srid, auth_srid from gisdb.vyr.VYR_spatial_references where falsex = ? and falsey = ? and     "
    "xyunits = ? and falsez = ? and zunits = ? and falsem = ? and munits = ?     and srtext = ? and object_flags = ? "
    "AND ISNULL(xycluster_tol,0.0) = ? AND ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?";
constexpr const char* kLayerInsert =
    "{ call gisdb.vyr.VYR_layer_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?) }";
constexpr const char* kGeocolInsert = "{ call gisdb.vyr.VYR_geocol_def_insert ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";

struct NewLayer {
  QO_LAYER l{};
  explicit NewLayer(const char16_t* table) {
    db_coordref_create_with_text(&l.coordref, 1024);
    l.coordref->xyunits = 1000;
    l.layer_id = 7;
    std::u16string t(table);
    t.copy(l.table_name, t.size());
    std::u16string(u"EDITOR1").copy(l.owner, 7);
    std::u16string(u"SHAPE").copy(l.spatial_column, 5);
    l.eflags = 0x2000000 | 0x10 | 0x40000;  // binary, areas, multipart
    l.gsize1 = 100;
    l.maxx = l.maxy = 10;
    l.minz = 1;  // no z range
    l.maxz = 0;
    l.minm = 0;
    l.maxm = 5;
    l.minimum_id = 1;
  }
  ~NewLayer() {
    if (l.coordref) {
      std::free(l.coordref->description);
      KxCoordRefFree(l.coordref);
    }
  }
};

void expect_lookup(vyr::odbc::ScriptedOdbc& odbc, const char* srid) {
  odbc.expect(kLookup);
  odbc.column("srid", SQL_INTEGER, 10, 0, false);
  odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  if (srid) odbc.row({srid, nullptr});
}

// The four names of layer 7 read, then its layer row's procedure.
void expect_names_and_delete(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "select database_name,owner,table_name,spatial_column            from gisdb.vyr.VYR_layers where layer_id = 7");
  for (const char* c : {"database_name", "owner", "table_name", "spatial_column"})
    odbc.column(c, SQL_WVARCHAR, 160, 0, false);
  odbc.row({"gisdb", "EDITOR1", "PARCELS", "SHAPE"});
  odbc.expect("{ call gisdb.vyr.VYR_layer_def_delete (7) }");
}

// The DBMS clock at kRowsNow (2027-01-01 00:00:00 UTC), the layer rows' creation date.
constexpr const char* kRowsNow = "1798761600";
class RowsClock {
 public:
  RowsClock(DB_INSTANCE* inst, vyr::odbc::ScriptedOdbc& odbc) { msstest::pin_dbms_clock(inst, odbc, std::atoll(kRowsNow)); }
};

TEST_F(MssLayerRows, InsertWritesBothRowsInOneTransaction) {
  open_ready();
  RowsClock clock(inst_, odbc_);
  NewLayer n(u"PAR CELS ");
  expect_lookup(odbc_, "3");
  odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "UNKNOWN", "2", "-1", "-1", "-1"});
  odbc_.expect(kLayerInsert);
  odbc_.binds({"7", "<null>", "gisdb", "PARCELS", "EDITOR1", "SHAPE", "33816592", "0", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", kRowsNow, "<null>", "<null>", "<null>", "1", "3", "0", "<null>"});
  odbc_.expect(kGeocolInsert);
  odbc_.binds({"gisdb", "EDITOR1", "PARCELS", "SHAPE", "gisdb", "EDITOR1", "f7", "1", "11", "2", "3"});
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &n.l), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  EXPECT_EQ(vyr::core::wstr(n.l.table_name), u"PAR CELS ") << "the caller's record is not changed";
  const std::string p = odbc_.params_log();
  // Description NULL, spaces gone, the current database filled in, no z range, an m range,
  // no keyword, array size or statistics date, srid 3, no secondary srid.
  EXPECT_NE(p.find("1=7;2=<null>;3=gisdb;4=PARCELS;5=EDITOR1;6=SHAPE;7=" + std::to_string(0x2040010) +
                   ";8=0;9=100;10=0;11=0;12=0;13=0;14=10;15=10;16=<null>;17=<null>;18=0;19=5;"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find(";21=<null>;22=<null>;23=<null>;24=1;25=3;26=0;27=<null>;"), std::string::npos) << p;
  // The geometry-columns row: binary storage 1, multipart areas 11, two dimensions.
  EXPECT_NE(p.find("1=gisdb;2=EDITOR1;3=PARCELS;4=SHAPE;5=gisdb;6=EDITOR1;7=f7;8=1;9=11;10=2;11=3;"), std::string::npos)
      << p;
}

TEST_F(MssLayerRows, RefusedInsertsLeaveNothing) {
  open_ready();
  RowsClock clock(inst_, odbc_);
  {
    // Only spaces: refused before any statement or transaction.
    NewLayer n(u"   ");
    const auto before = odbc_.counts();
    EXPECT_EQ(DB_sp_layers_def_insert(inst_, &n.l), QO_INVALID_LAYER_NAME);
    EXPECT_EQ(odbc_.counts().commits, before.commits);
    EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks);
  }
  // The layer row exists: -19, no geometry-columns call, rolled back.
  NewLayer n(u"PARCELS");
  expect_lookup(odbc_, "3");
  odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "UNKNOWN", "2", "-1", "-1", "-1"});
  odbc_.expect(kLayerInsert);
  odbc_.binds({"7", "<null>", "gisdb", "PARCELS", "EDITOR1", "SHAPE", "33816592", "0", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", kRowsNow, "<null>", "<null>", "<null>", "1", "3", "0", "<null>"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  const auto before = odbc_.counts();
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &n.l), QO_ALREADY_REGISTERED);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  EXPECT_EQ(odbc_.params_log().find("7=f7"), std::string::npos) << odbc_.params_log();

  // A failed geometry-columns row rolls the layer row back with it.
  expect_lookup(odbc_, "3");
  odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "UNKNOWN", "2", "-1", "-1", "-1"});
  odbc_.expect(kLayerInsert);
  odbc_.binds({"7", "<null>", "gisdb", "PARCELS", "EDITOR1", "SHAPE", "33816592", "0", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", kRowsNow, "<null>", "<null>", "<null>", "1", "3", "0", "<null>"});
  odbc_.expect(kGeocolInsert);
  odbc_.binds({"gisdb", "EDITOR1", "PARCELS", "SHAPE", "gisdb", "EDITOR1", "f7", "1", "11", "2", "3"});
  odbc_.fail("42000", 8144, "Procedure has too many arguments specified.");
  const auto again = odbc_.counts();
  EXPECT_NE(DB_sp_layers_def_insert(inst_, &n.l), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, again.rollbacks + 1);
}

// A geography layer whose definition names EPSG 4326 and no stored reference equal to it:
// the new srid is the highest plus one, taken under an exclusive lock, written with EPSG's
// authority, and nothing is committed before the layer rows.
TEST_F(MssLayerRows, NewSridUnderAnExclusiveLockWithoutACommit) {
  open_ready();
  RowsClock clock(inst_, odbc_);
  NewLayer n(u"PARCELS");
  n.l.eflags = 0x8000 | 0x2;
  RqObject* cs = rq_factory_coordsys(4326);
  rq_coordsys_to_string(cs, n.l.coordref->description, 1024);
  rq_coordsys_del(cs);
  expect_lookup(odbc_, nullptr);
  odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]", "2", "-1", "-1", "-1"});
  odbc_.expect("SELECT * from gisdb.vyr.VYR_spatial_references WITH (TABLOCKX, HOLDLOCK)");
  odbc_.expect("select max(srid) from gisdb.vyr.VYR_spatial_references");
  odbc_.row({"8"});
  odbc_.expect("{ call gisdb.vyr.VYR_sref_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"9", "0", "0", "1000", "0", "0", "0", "0", "2", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]", "<null>", "EPSG", "4326", "-1", "-1", "-1"});
  odbc_.expect(kLayerInsert);
  odbc_.binds({"7", "<null>", "gisdb", "PARCELS", "EDITOR1", "SHAPE", "32770", "0", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", kRowsNow, "<null>", "<null>", "<null>", "1", "9", "0", "<null>"});
  odbc_.expect(kGeocolInsert);
  odbc_.binds({"gisdb", "EDITOR1", "PARCELS", "SHAPE", "gisdb", "EDITOR1", "f7", "2", "1", "2", "9"});
  const int32_t commits = inst_->trans_commits;
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &n.l), 0);
  // One commit on the primary connection, the one that ends the update transaction
  // (the cursor connections commit their own reads).
  EXPECT_EQ(inst_->trans_commits - commits, 1);
  const std::string p = odbc_.params_log();
  EXPECT_NE(p.find("1=9;"), std::string::npos) << p;
  EXPECT_NE(p.find(";12=EPSG;13=4326;"), std::string::npos) << p;
  EXPECT_NE(p.find(";25=9;"), std::string::npos) << p;
  // Geography storage 2, points 1.
  EXPECT_NE(p.find("7=f7;8=2;9=1;10=2;11=9;"), std::string::npos) << p;
}

TEST_F(MssLayerRows, DeleteRemovesBothRows) {
  open_ready();
  expect_names_and_delete(odbc_);
  odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_delete (?, ?, ?, ?) }");
  odbc_.binds({"gisdb", "EDITOR1", "PARCELS", "SHAPE"});
  ASSERT_EQ(DB_sp_layers_def_delete(inst_, 7), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=EDITOR1;3=PARCELS;4=SHAPE;"), std::string::npos) << odbc_.params_log();

  // A failed layer-row procedure: -51, its own code kept, rolled back.
  expect_names_and_delete(odbc_);
  odbc_.fail("42000", 229, "The EXECUTE permission was denied");
  const auto before = odbc_.counts();
  EXPECT_EQ(DB_sp_layers_def_delete(inst_, 7), QO_DB_IO_ERROR);
  EXPECT_NE(inst_->common.xerr.code, 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
}

// Update: the 21 values, then the spatial reference changed in place when the layer alone
// uses it, or the layer moved to a matching row when another user shares it.
TEST_F(MssLayerRows, UpdateKeepsASharedSpatialReference) {
  open_ready();
  NewLayer n(u"PARCELS");
  std::u16string(u"gisdb").copy(n.l.database_name, 5);
  constexpr const char* kUpdate =
      "{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  const char* count =
      "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
      "gisdb.vyr.VYR_layers WHERE layer_id = 7)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
      "WHERE layer_id = 7)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
      "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 7) ) srid_expr";
  // Sole user: the row changes in place.
  odbc_.expect(kUpdate);
  odbc_.binds({"<null>", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", "33816592", "0", "<null>", "<null>", "<null>", "1", "7", "11", "<null>"});
  odbc_.expect(count);
  odbc_.row({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"7", "UNKNOWN", "-1", "-1", "-1"});
  ASSERT_EQ(DB_sp_layers_def_update(inst_, &n.l), 0);
  const std::string p = odbc_.params_log();
  EXPECT_NE(p.find(";13=" + std::to_string(0x2040010) + ";14=0;15=<null>;16=<null>;17=<null>;18=1;19=7;20=11;21=<null>;"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("1=7;2=UNKNOWN;"), std::string::npos) << p;

  // Shared with a raster column: an equal row found, the layer moved to it.
  odbc_.expect(kUpdate);
  odbc_.binds({"<null>", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5", "33816592", "0", "<null>", "<null>", "<null>", "1", "7", "11", "<null>"});
  odbc_.expect(count);
  odbc_.row({"2"});
  expect_lookup(odbc_, "4");
  odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "UNKNOWN", "2", "-1", "-1", "-1"});
  odbc_.expect("{ call gisdb.vyr.VYR_layer_srid_update (4, 7) }");
  ASSERT_EQ(DB_sp_layers_def_update(inst_, &n.l), 0);

  // Another database than the layer's: -162 before any statement.
  std::u16string(u"otherdb").copy(n.l.database_name, 7);
  EXPECT_EQ(DB_sp_layers_def_update(inst_, &n.l), QO_INVALID_DATABASE);
}

// A native layer updated to carry CAD data gets its storage first: nothing when the side
// table answers; else the side table made (by the layer's registration) or, in inline-CAD
// mode, the business table's attribute-data column added and the mask written with it;
// a table not registered stops before the layer row.
TEST_F(MssLayerRows, UpdateToCadDataMakesItsStorage) {
  constexpr const char* kUpdate =
      "{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  constexpr const char* kProbe = "select 1 from gisdb.EDITOR1.VYR_GEOMETRY7 where 1 = 0";
  constexpr const char* kColumnProbe = "select KWX_GEOMATTR_DATA from gisdb.EDITOR1.PARCELS where 1 = 0";
  constexpr int32_t kEflags = 0x8000000 | 0x400000 | 0x10;
  struct Case {
    const char* what;
    bool inline_cad, side_table, column, registered;
    std::vector<std::string> made;  // statements between the probes and the layer row
    int32_t rc;
    const char* mask;  // bound as the layer row's mask; null: no layer row
  };
  const std::string create =
      "CREATE TABLE [gisdb].[EDITOR1].[VYR_GEOMETRY7] (GEOMETRY_ID INTEGER NOT NULL, CAD VARBINARY(max), CONSTRAINT "
      "geom7_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID))";
  const Case cases[] = {
      {"the side table is there", false, true, false, true, {}, 0, "0"},
      {"the side table made", false, false, false, true, {create}, 0, "0"},
      {"inline, the column is there", true, false, true, true, {}, 0, "0"},
      {"inline, the column added", true, false, false, true,
       {"ALTER TABLE [gisdb].[EDITOR1].[PARCELS] ADD KWX_GEOMATTR_DATA VARBINARY(max) NULL"}, 0, "41943040"},
      {"not registered", false, false, false, false, {}, QO_TABLE_NOREGISTERED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ready();
    inst_->admin_release = c.inline_cad ? 103006 : 103005;
    inst_->inline_cad = c.inline_cad ? 1 : 0;
    inst_->common.hooks.registration_by_name_hook = c.registered
        ? +[](void*, const VYRWCHAR* name, DB_REGINFO* out) -> int32_t {
            EXPECT_EQ(std::u16string(name), u"gisdb.EDITOR1.PARCELS");
            *out = DB_REGINFO{};
            out->registration_id = 9;
            vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
            vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
            return 0;
          }
        : +[](void*, const VYRWCHAR*, DB_REGINFO*) -> int32_t { return QO_TABLE_NOREGISTERED; };
    NewLayer n(u"PARCELS");
    std::u16string(u"gisdb").copy(n.l.database_name, 5);
    n.l.eflags = kEflags;
    odbc_.expect(kProbe);
    if (!c.side_table) odbc_.fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.VYR_GEOMETRY7'.");
    if (c.inline_cad && !c.side_table) {
      odbc_.expect(kColumnProbe);
      if (!c.column) odbc_.fail("42S22", 207, "Invalid column name 'KWX_GEOMATTR_DATA'.");
    }
    for (const std::string& sql : c.made) {
      odbc_.expect(sql.c_str());
      if (sql.rfind("CREATE", 0) == 0) {
        rastertest::expect_grants(odbc_, {{"bob", "SELECT", "0"}});
        odbc_.binds({"EDITOR1", "PARCELS"});
        odbc_.expect("GRANT SELECT ON [EDITOR1].[VYR_GEOMETRY7] TO [bob]");
      }
    }
    if (c.mask) {
      odbc_.expect(kUpdate);
      odbc_.binds({"<null>", "100", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "0", "5",
                   std::to_string(kEflags), c.mask, "<null>", "<null>", "<null>", "1", "7", "5", "<null>"});
      odbc_.expect("SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT "
                   "srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 7)            or secondary_srid = (SELECT srid "
                   "FROM gisdb.vyr.VYR_layers WHERE layer_id = 7)            UNION ALL             SELECT "
                   "rastercolumn_id FROM gisdb.vyr.VYR_raster_columns WHERE srid =               (SELECT srid FROM "
                   "gisdb.vyr.VYR_layers WHERE layer_id = 7) ) srid_expr");
      odbc_.row({"1"});
      odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
      odbc_.binds({"7", "UNKNOWN", "-1", "-1", "-1"});
    }
    const size_t sent = odbc_.statements().size();
    EXPECT_EQ(DB_sp_layers_def_update(inst_, &n.l), c.rc);
    if (!c.mask) EXPECT_EQ(odbc_.statements().find("VYR_layer_def_update", sent), std::string::npos);
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

// Layer 7's row as the cache reads it again by its id after a write: PARCELS of EDITOR1
// with the extent given (x from minx to 10, y 0..10; NULL for an empty z or m range).
void expect_parcels_reread(vyr::odbc::ScriptedOdbc& odbc, const char* minx, const char* minz, const char* maxz,
                           const char* minm, const char* maxm) {
  odbc.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom + "ly.layer_id = ? AND ly.srid = sr.srid")
                  .c_str());
  odbc.binds({"7"});
  msstest::describe_layer_columns(odbc);
  std::vector<const char*> row = msstest::layer_row("7", "PARCELS", "SHAPE", "EDITOR1", false);
  row[5] = minx;
  row[9] = minz;
  row[10] = minm;
  row[11] = maxz;
  row[12] = maxm;
  odbc.row(row);
}

// Extent growth against a cached layer with envelope 0..10, z 0..5 and no m range: no
// statement when nothing grows; the union, a new range over an empty one, and NULLs for
// a range empty on both sides. Each growth starts from the row the one before wrote (the
// record is read again after a write, whatever the stamp).
TEST_F(MssLayerRows, ExtentGrowsOnlyOutward) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  NewLayer n(u"PARCELS");
  std::u16string(u"gisdb").copy(n.l.database_name, 5);
  n.l.minz = 0;
  n.l.maxz = 5;
  n.l.minm = 1;  // no m range
  n.l.maxm = 0;
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &n.l, &cached, LAYER_STORE_ADD), 0);
  constexpr const char* kEnvelope = "{ call gisdb.vyr.VYR_layer_def_envelope_update ( ?, ?, ?, ?, ?, ?, ?, ?, ? ) }";
  struct Case {
    const char* what;
    double envelope[4];
    double zm[4];  // minz, minm, maxz, maxm
    const char* params;  // null: no statement
    bool reread;         // the write before changed the row
  };
  const Case cases[] = {
      {"inside, empty new ranges", {1, 1, 9, 9}, {1, 1, 0, 0}, nullptr, false},
      {"inside, z inside", {0, 0, 10, 10}, {1, 1, 4, 0}, nullptr, false},
      {"x grows, z kept, m empty on both sides", {-5, 1, 9, 9}, {1, 1, 0, 0},
       "1=-5;2=0;3=10;4=10;5=0;6=5;7=<null>;8=<null>;9=7;", false},
      // From the row as written: x from -5 stays.
      {"z grows, m new over an empty one", {1, 1, 9, 9}, {-1, 2, 3, 4}, "1=-5;2=0;3=10;4=10;5=-1;6=5;7=2;8=4;9=7;",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = odbc_.params_log().size();
    if (c.reread) expect_parcels_reread(odbc_, "-5", "0", "5", nullptr, nullptr);
    if (c.params) {
      odbc_.expect(kEnvelope);
      msstest::binds_log(odbc_, std::string(c.params) + "\n");
    }
    ASSERT_EQ(DB_sp_layers_def_update_extent(inst_, 7, c.envelope, c.zm), 0);
    const std::string added = odbc_.params_log().substr(before);
    if (c.params)
      EXPECT_NE(added.find(c.params), std::string::npos) << added;
    else
      EXPECT_TRUE(added.empty()) << added;
  }
  // The same record, holding what the last growth wrote.
  expect_parcels_reread(odbc_, "-5", "-1", "5", "2", "4");
  QO_LAYER* now = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 7, &now), 0);
  EXPECT_EQ(now, cached);
  EXPECT_EQ(now->minx, -5);
  EXPECT_EQ(now->minz, -1);
  EXPECT_EQ(now->maxm, 4);
  // Another database than the layer's: refused before any statement.
  std::u16string(u"otherdb").copy(cached->database_name, 8);
  EXPECT_EQ(DB_sp_layers_def_change_table_name(inst_, 7, u"LOTS"), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_sp_layers_def_delete(inst_, 7), QO_INVALID_DATABASE);
}

// A layer's row rewritten by this connection in the second its record was read: the layer
// stamps count DBMS seconds, so the stamp is held here, and the next look-up must still
// read the row again. A write refused or failed leaves the record as it is, unread.
TEST_F(MssLayerRows, AWrittenLayerIsReadAgainUnderTheSameStamp) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  constexpr const char* kUpdate =
      "{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  const char* count =
      "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
      "gisdb.vyr.VYR_layers WHERE layer_id = 7)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
      "WHERE layer_id = 7)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
      "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 7) ) srid_expr";
  constexpr int32_t kLoadOnly = 0x100000;
  // The definition's values, the flags 13th (as cached, or with load-only).
  auto update_binds = [](const char* eflags) {
    return std::vector<std::string>{"<null>", "100",  "0",      "0",      "0",      "0", "10",
                                    "10",     "<null>", "<null>", "0",      "5",      eflags, "0",
                                    "<null>", "<null>", "<null>", "1",      "7",      "11", "<null>"};
  };
  NewLayer n(u"PARCELS");
  std::u16string(u"gisdb").copy(n.l.database_name, 5);
  struct Case {
    const char* what;
    std::function<void()> script;  // the write's statements
    std::function<int(QO_LAYER&)> write;
    bool written;
  };
  const Case cases[] = {
      {"definition updated",
       [&] {
         odbc_.expect(kUpdate);
         odbc_.binds(update_binds("34865168"));
         odbc_.expect(count);
         odbc_.row({"1"});
         odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
         odbc_.binds({"7", "UNKNOWN", "-1", "-1", "-1"});
       },
       [&](QO_LAYER& l) {
         l.eflags |= kLoadOnly;
         return DB_sp_layers_def_update(inst_, &l);
       },
       true},
      {"definition refused for another database", [] {},
       [&](QO_LAYER& l) {
         std::u16string(u"otherdb").copy(l.database_name, 8);
         return DB_sp_layers_def_update(inst_, &l);
       },
       false},
      {"definition failed in the procedure",
       [&] {
         odbc_.expect(kUpdate);
         odbc_.binds(update_binds("33816592"));
         odbc_.fail("42000", 50000, "layer row locked");
       },
       [&](QO_LAYER& l) { return DB_sp_layers_def_update(inst_, &l); }, false},
      {"extent grown",
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_layer_def_envelope_update ( ?, ?, ?, ?, ?, ?, ?, ?, ? ) }");
         odbc_.binds({"-5", "0", "10", "10", "<null>", "<null>", "0", "5", "7"});
       },
       [&](QO_LAYER&) {
         const double envelope[4] = {-5, 0, 10, 10}, zm[4] = {1, 1, 0, 0};
         return DB_sp_layers_def_update_extent(inst_, 7, envelope, zm);
       },
       true},
      {"mask written",
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_layer_def_mask_update ( ?, ? ) }");
         odbc_.binds({"4", "7"});
       },
       [&](QO_LAYER& l) { return db_layer_update_mask(inst_, 7, l.layer_mask | 0x4); }, true},
      {"table renamed",
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_geocol_def_change_table_name (?, ?) }");
         odbc_.binds({"PARCELS", "7"});
         odbc_.expect("{ call gisdb.vyr.VYR_layer_def_change_table_name (?, ?) }");
         odbc_.binds({"PARCELS", "7"});
       },
       [&](QO_LAYER&) { return DB_sp_layers_def_change_table_name(inst_, 7, u"PARCELS"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_layer_cache_clear(inst_);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &n.l, &cached, LAYER_STORE_ADD), 0);
    QO_LAYER* seen = nullptr;
    ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 7, &seen), 0) << "the stamp stands: no read";
    c.script();
    QO_LAYER change = *cached;
    const int rc = c.write(change);
    EXPECT_EQ(rc == 0, c.written) << rc;
    // The row as the DBMS holds it now: a description the cached record never had.
    if (c.written) {
      odbc_.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom + "ly.layer_id = ? AND ly.srid = sr.srid")
                       .c_str());
      odbc_.binds({"7"});
      msstest::describe_layer_columns(odbc_);
      std::vector<const char*> row = msstest::layer_row("7", "PARCELS", "SHAPE", "EDITOR1", false, "1048579");
      odbc_.row(row);
    }
    ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 7, &seen), 0);
    EXPECT_EQ(msstest::N(seen->description), c.written ? "roads" : "");
    EXPECT_EQ((seen->eflags & kLoadOnly) != 0, c.written);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// Rename: both procedures with the new name; a taken name is -62 and rolls back.
TEST_F(MssLayerRows, RenameBothRowsOrNeither) {
  open_ready();
  constexpr const char* kGeocol = "{ call gisdb.vyr.VYR_geocol_def_change_table_name (?, ?) }";
  constexpr const char* kLayer = "{ call gisdb.vyr.VYR_layer_def_change_table_name (?, ?) }";
  odbc_.expect(kGeocol);
  odbc_.binds({"LOTS", "7"});
  odbc_.expect(kLayer);
  odbc_.binds({"LOTS", "7"});
  ASSERT_EQ(DB_sp_layers_def_change_table_name(inst_, 7, u"LOTS"), 0);
  EXPECT_NE(odbc_.params_log().find("1=LOTS;2=7;"), std::string::npos) << odbc_.params_log();
  odbc_.expect(kGeocol);
  odbc_.binds({"LOTS", "7"});
  odbc_.expect(kLayer);
  odbc_.binds({"LOTS", "7"});
  odbc_.fail("23000", 2627, "Violation of UNIQUE KEY constraint");
  const auto before = odbc_.counts();
  EXPECT_EQ(DB_sp_layers_def_change_table_name(inst_, 7, u"LOTS"), QO_OBJECT_EXISTS);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
}

// Verification of a new layer's storage and grid flags.
TEST_F(MssLayerRows, VerifyStorageAndGridFlags) {
  open_ready();
  constexpr int32_t kNoGrids = 0x40000000;
  struct Case {
    const char* what;
    int32_t eflags;
    double gsize1;
    int rc;
    int32_t set, cleared;  // bits that must be set and cleared afterwards
  };
  const Case cases[] = {
      {"no storage bits: native geometry", 0x2, 0, 0, 0x8000000, 0},
      {"for loading: no grids", 0x2000000 | 0x100000 | 0x2, 0, 0, kNoGrids, 0},
      {"binary with a grid keeps its flags", 0x2000000 | 0x2, 100, 0, 0, kNoGrids},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewLayer n(u"PARCELS");
    n.l.eflags = c.eflags;
    n.l.gsize1 = c.gsize1;
    n.l.gsize2 = n.l.gsize3 = 0;
    EXPECT_EQ(DB_layer_verify(inst_, &n.l), c.rc);
    EXPECT_EQ(n.l.eflags & c.set, c.set);
    EXPECT_EQ(n.l.eflags & c.cleared, 0);
  }
}

}  // namespace
