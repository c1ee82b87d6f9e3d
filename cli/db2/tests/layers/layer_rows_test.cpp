// A layer's LAYERS row written through the engine's procedures: the insert with its
// spatial reference and its column registered with the Spatial Extender (and
// unregistered again when the row cannot be written), the extent widened on the
// autonomous connection, the rename.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "grid_sizes_script.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Twenty-four inputs come first, then two outputs: position 25 brings back the procedure's code
// and position 26 its message. The tests set both by number, so a parameter added before them
// moves every output() index.
constexpr const char* kInsertLayer =
    "call VYR.vyr_insert_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Offsets and scales match within a relative tolerance of the stored value. A stored X_OFFSET of
// -400 accepts a difference up to 4e-13, while a stored 0 accepts 0 alone. Ids from 2000000000 to
// 2000001000 are left out, null object_flags match whatever is asked, and a null cluster tolerance
// counts as 0. Of the two planar scales X_SCALE alone is compared, which makes twelve markers.
constexpr const char* kFindSrid =
    " SELECT sr.srs_id  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra  ON sr.srs_id = sra.srs_id  WHERE ( sr.srs_id < 2000000000 OR sr.srs_id > "
    "2000001000 )  AND ABS( X_OFFSET - ? ) <= ABS( X_OFFSET / POWER(10.0,15) )  AND ABS( Y_OFFSET - ? ) <= ABS( "
    "Y_OFFSET / POWER(10.0,15) )  AND ABS( X_SCALE  - ? ) <= ABS( X_SCALE  / POWER(10.0,15) )  AND ABS( Z_OFFSET - "
    "? ) <= ABS( Z_OFFSET / POWER(10.0,15) )  AND ABS( Z_SCALE  - ? ) <= ABS( Z_SCALE  / POWER(10.0,15) )  AND ABS( "
    "M_OFFSET - ? ) <= ABS( M_OFFSET / POWER(10.0,15) )  AND ABS( M_SCALE  - ? ) <= ABS( M_SCALE  / POWER(10.0,15) ) "
    " AND definition = ?  AND ( object_flags = ? OR object_flags IS NULL )  AND COALESCE(xycluster_tol,0.0) = ?  AND "
    "COALESCE(zcluster_tol,0.0) = ?  AND COALESCE(mcluster_tol,0.0) = ?";
// The Spatial Extender's register procedure takes a reference by name while the layer holds its
// id, so this lookup comes before each registration.
constexpr const char* kSrsName = "SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";

// Holds one layer, id 12 on GIS.ROADS.SHAPE, and one reference. The helpers append the statements
// the engine should send, with their answers, so a test calls them in the engine's own order and
// before the call it checks.
class Db2LayerRows : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    inst_->clock_read = 1;  // the DBMS's clock is the local one
    inst_->clock_offset = 0;
    // The ASSERT leaves SetUp if the reference could not be made, before the lines below write
    // through the pointer.
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
    // These numbers come back as text in expect_srid_found and in the ST_alter_srs call, for
    // instance 1e9 as "1000000000", so a change here has to be made there too.
    ref_->falsex = ref_->falsey = -400;
    ref_->xyunits = 1e9;
    ref_->falsez = ref_->falsem = -100000;
    ref_->zunits = ref_->munits = 10000;
    ref_->object_flags = 1;
    ref_->xy_cluster_tol = ref_->z_cluster_tol = ref_->m_cluster_tol = 0;
    std::strcpy(ref_->description, "UNKNOWN");
    layer_.layer_id = 12;
    // The layer points at the fixture's reference and holds no copy. Tests therefore set
    // ref_->srid to change the layer's reference, and read the same field to see the srid the
    // engine wrote back.
    layer_.coordref = ref_;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // In decimal this is 134611103, the text the update's binds and the layer's scripted row use.
    // Neither 0x20 (auto-registration) nor 0x100000 (load-only) is set, and tests add those bits
    // when they need them.
    layer_.eflags = 0x0806009F;
    layer_.layer_mask = 0;
    layer_.minx = 1, layer_.miny = 2, layer_.maxx = 3, layer_.maxy = 4;
    // A minimum above its maximum means no range at all, so both ends are bound as NULL.
    layer_.minz = 5, layer_.maxz = 1;  // an empty z range
    // Equal ends are still a range, so the measures are bound as 0 and 0 and not as NULL.
    layer_.minm = 0, layer_.maxm = 0;  // one measure
    layer_.minimum_id = 1;
  }
  // The fixture owns ref_ and layer_ merely points to it, so it is freed once, here, and not
  // through the layer.
  void TearDown() override {
    db_coordref_free_with_text(ref_);
    Db2OpenTest::TearDown();
  }
  // The twelve binds follow the markers of kFindSrid, with a single planar scale because the query
  // compares just one. The answer, srid 7, is what the insert then binds at position 22 and what
  // the update tests expect in ref_->srid.
  void expect_srid_found() {
    scripted_db2().expect(kFindSrid);
    scripted_db2().binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "UNKNOWN", "1", "0",
                          "0", "0"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"7"});
  }
  // The procedure text carries its own marker list, which needs two markers more than the binds
  // given, for the code and the message. Positions count from 1: with three binds the vector grows
  // to five, so the code is output 4 and the message output 5.
  void expect_gse(const char* procedure, std::vector<std::string> binds, const char* code) {
    scripted_db2().expect((std::string("call db2gse.") + procedure).c_str());
    binds.push_back("<out>");
    binds.push_back("<out>");
    scripted_db2().binds(binds);
    scripted_db2().output(int(binds.size() - 1), code);
    scripted_db2().output(int(binds.size()), "");
  }
  // Registration takes two steps: srid 7 is turned into its name, then that name is passed as the
  // fourth argument. A nonzero code makes the second step answer as a refusal.
  void expect_register(const char* code) {
    scripted_db2().expect(kSrsName);
    scripted_db2().binds({"7"});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    scripted_db2().row({"WGS84_SRS_1003"});
    expect_gse("ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "ROADS", "SHAPE", "WGS84_SRS_1003"}, code);
  }
  // The insert's call: eflags without the auto-registration bit, the empty z range as NULLs.
  void expect_insert(int32_t eflags) {
    scripted_db2().expect(kInsertLayer);
    // Both minimums precede both maximums: positions 13 and 15 are the z range and 14 and 16 the
    // measures. The NULLs therefore alternate with zeros when only z is empty.
    scripted_db2().binds({"12",     "<null>", "GISDB",  "GIS", "ROADS",  "SHAPE",  std::to_string(eflags & ~0x20),
                          "0",      "1",      "2",      "3",   "4",      "<null>", "0",
                          "<null>", "0",      "<now>",  "<null>", "<null>", "<null>", "1",
                          "7",      "0",      "<null>", "<out>", "<out>"});
  }
  // A new layer's row written with its reference found and its column registered, then
  // the layer's metadata rows read for its grid sizes' row.
  void expect_row_written_and_grid_rows_read() {
    // The reference has to be found first because its id names the system to register and goes
    // into the row. The registration precedes the insert, which is why a refused insert has
    // something to undo.
    expect_srid_found();
    expect_register("0");
    expect_insert(layer_.eflags);
    scripted_db2().output(25, "0");
    scripted_db2().expect(
        "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
        "description, creation_date FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
        "object_database = ? ORDER BY record_id");
    // No row follows, so the read finds no grid sizes. This is left as the last step so that a
    // test can attach a failure to this very statement by calling fail() straight after the
    // helper.
    scripted_db2().binds({"ROADS", "GIS", "GISDB"});
  }
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
};

// Three spaces count as no name. Nothing is scripted, so the refusal has to come before even the
// search for the reference.
TEST_F(Db2LayerRows, ABlankTableNameIsRefusedBeforeAnySql) {
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"   ");
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), QO_INVALID_LAYER_NAME);
}

TEST_F(Db2LayerRows, AnInsertRegistersTheColumnWritesTheRowAndKeepsTheGridSizes) {
  // The one size that is set comes back in the metadata row's value as 1.000000e+02, with the two
  // unset sizes written as zeros beside it.
  layer_.gsize1 = 100;
  // No grid-size row yet, in a database without the metadata id sequence: it is made
  // after the largest id in use, and the row still written.
  expect_row_written_and_grid_rows_read();
  scripted_db2().expect("SELECT PREVVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  // SQLSTATE 42704 with -204 is DB2's undefined name. That answer, and not a general failure, is
  // what leads to the sequence being created.
  scripted_db2().fail_prepare("42704", -204, "an undefined name");
  scripted_db2().expect("SELECT MAX(RECORD_ID) FROM GISDB.VYR.METADATA");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
  // The largest id in use is 40, so the sequence starts at 41 and cannot hand out an id that a row
  // already has.
  scripted_db2().row({"40"});
  scripted_db2().expect("CREATE SEQUENCE VYR.METADATA_ID_GENERATOR AS BIGINT INCREMENT BY 1 START WITH 41 NOCYCLE ");
  scripted_db2().expect("GRANT USAGE ON SEQUENCE VYR.METADATA_ID_GENERATOR TO PUBLIC");
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  // The first NEXTVAL of a new sequence returns its start value, so 41 is also the record id bound
  // in the metadata insert below.
  scripted_db2().row({"41"});
  scripted_db2().expect("call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().binds({"41", "ROADS", "GISDB", "GIS", "2", "VYR internal", "VYRSpatialIndex",
                        "1.000000e+02,0.000000e+00,0.000000e+00", "<null>", "<out>", "<out>"});
  scripted_db2().output(10, "0");
  scripted_db2().output(11, "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &layer_), 0);
}

// A layer named without its database is one of the instance's database: its row and its
// grid sizes' row are written with that name, which the caller's record then holds.
TEST_F(Db2LayerRows, ALayerWithoutADatabaseNameTakesTheInstancesDatabase) {
  // An empty name stands for a missing one. The shared helper still expects GISDB in the insert
  // and in the metadata read, which proves the name was filled in before either was sent.
  layer_.database_name[0] = 0;
  expect_row_written_and_grid_rows_read();
  // The grid sizes' row is a record beside the layer: its failure leaves the layer made.
  scripted_db2().fail("57011", -904, "resource unavailable");
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &layer_), 0);
  EXPECT_EQ(vyr::core::wstr(layer_.database_name), u"GISDB");
}

// A duplicate can be reported in two ways, as a failed statement (-803) or as the procedure's own
// code (-20019), and both must end in the same result. The undo is tied to what this call did: a
// column that it did not register is left registered.
TEST_F(Db2LayerRows, ARowThatIsThereAlreadyUndoesTheRegistrationThisCallMade) {
  struct Case {
    int32_t eflags;
    bool cli_failure;  // else the procedure's own code
    int result;
  };
  // The two bare-flag cases differ just in how the duplicate is reported. The middle one adds
  // 0x20, which takes away both the registration and its undo and changes the result to -16.
  const Case cases[] = {
      {0x0806009F, true, QO_ALREADY_REGISTERED},
      {0x0806009F | 0x20, true, -16},  // auto-registration: the column was the Spatial Extender's already
      {0x0806009F, false, QO_ALREADY_REGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eflags);
    layer_.eflags = c.eflags;
    const bool auto_registered = (c.eflags & 0x20) != 0;
    expect_srid_found();
    if (!auto_registered) expect_register("0");
    expect_insert(c.eflags);
    if (c.cli_failure) {
      scripted_db2().fail("23505", -803, "duplicate key");
    } else {
      scripted_db2().output(25, "-20019");
      scripted_db2().output(26, "layer exists");
    }
    // The unregistration is scripted only where the registration was, after the failed insert.
    // With 0x20 set the column was registered before the call, and removing that would take away
    // something this call did not make.
    if (!auto_registered) expect_gse("ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "ROADS", "SHAPE"}, "0");
    EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), c.result);
    // The instance's error record has to carry the same code. The undo runs after the failure, so
    // this also shows that its success does not wipe the error.
    EXPECT_EQ(inst_->common.xerr.code, c.result);
  }
}

// The widening is committed at once on a connection of its own, so it neither waits for the user's
// transaction nor ends it.
TEST_F(Db2LayerRows, TheExtentGrowsOnTheAutonomousConnectionAndItsCodeIsMapped) {
  const double envelope[] = {1, 2, 3, 4};
  struct Case {
    double zm[4];  // minz, minm, maxz, maxm
    std::vector<std::string> zm_binds;
    const char* code;
    int result;
  };
  // In the second case z runs from 5 to 1 and the measures from 3 to 2, so both ranges are empty
  // and all four binds are NULL. The third sends the same binds as the first and differs only in
  // the procedure's code.
  const Case cases[] = {
      {{0, 1, 10, 2}, {"0", "1", "10", "2"}, "0", 0},
      {{5, 3, 1, 2}, {"<null>", "<null>", "<null>", "<null>"}, "0", 0},
      {{0, 1, 10, 2}, {"0", "1", "10", "2"}, "-20020", QO_LAYER_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The layer id and four envelope values make five binds and the z and measure ends four more,
    // which puts the code at output 10 and the message at 11.
    std::vector<std::string> binds = {"12", "1", "2", "3", "4"};
    binds.insert(binds.end(), c.zm_binds.begin(), c.zm_binds.end());
    binds.push_back("<out>");
    binds.push_back("<out>");
    scripted_db2().expect("call VYR.vyr_update_ly_ext (?,?,?,?,?,?,?,?,?,?,?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds(binds);
    scripted_db2().output(10, c.code);
    scripted_db2().output(11, "");
    // The transaction log keeps growing across the cases, so its length before the call marks
    // where this call's own entries begin.
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_sp_layers_def_update_extent(inst_, 12, envelope, c.zm), c.result);
    const std::string ends = scripted_db2().transactions().substr(mark);
    const std::string commit = "commit " + std::to_string(autonomous_) + ";";
    // On success the autonomous commit must be the first thing logged. After a refusal no commit
    // is demanded, but the checks below still forbid a rollback and anything on the primary
    // connection.
    if (c.result == 0) EXPECT_EQ(ends.substr(0, commit.size()), commit);
    EXPECT_EQ(ends.find("rollback"), std::string::npos);
    EXPECT_EQ(ends.find(std::to_string(primary_) + ";"), std::string::npos) << "the user's work is not touched";
  }
}

TEST_F(Db2LayerRows, ARenameMapsTheProceduresCode) {
  // The cast to int gives both pairs the same type, which the braced list needs to be deduced as
  // one range.
  for (const auto& [code, result] : {std::pair{"0", 0}, std::pair{"-20086", int(QO_INVALID_LAYER_NAME)}}) {
    scripted_db2().expect("call VYR.vyr_rename_layer (?,?,?,?)");
    scripted_db2().binds({"STREETS", "12", "<out>", "<out>"});
    scripted_db2().output(3, code);
    scripted_db2().output(4, "");
    EXPECT_EQ(DB_sp_layers_def_change_table_name(inst_, 12, u"STREETS"), result);
  }
}

}  // namespace

namespace {

// Asks for the three grid sizes by position. Only an index made with the Spatial Extender's
// SPATIAL_INDEX extension, with arguments and on this very column, gives a row, so an ordinary
// index on the table counts as none.
constexpr const char* kIndexParms =
    " SELECT    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 1) AS gsize1 ,    "
    "DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, "
    "si.INDNAME, 3) AS gsize3  FROM SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    "si.TABNAME = ?  AND sc.COLNAME = ?  AND si.IESCHEMA = 'DB2GSE'  AND si.IENAME = 'SPATIAL_INDEX'  AND "
    "si.IEARGUMENTS IS NOT NULL  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";

TEST_F(Db2LayerRows, GridSizesComeFromTheGridIndexElseFromTheMetadataRow) {
  struct Case {
    const char* index_row;  // null: no grid index
    const char* value;      // the metadata row's value, null: none
    int result;
    double g1, g2, g3;
  };
  // Null second and third sizes from the index become 0. The metadata value is read in plain and
  // in exponent form alike, and a value that cannot be read as sizes gives the same result as no
  // row.
  const Case cases[] = {
      {"250", nullptr, 0, 250, 0, 0},
      {nullptr, "1000,0,0", 0, 1000, 0, 0},
      {nullptr, "1.000000e+02,5.000000e+02,0.000000e+00", 0, 100, 500, 0},
      {nullptr, "not sizes", QO_INDEX_NOEXIST, 0, 0, 0},
      {nullptr, nullptr, QO_INDEX_NOEXIST, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "-");
    // The sizes start at 7, so the zeros expected below prove that they are written even when no
    // index is found, and that no stale size stays in the caller's record.
    layer_.gsize1 = layer_.gsize2 = layer_.gsize3 = 7;
    scripted_db2().expect(kIndexParms);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
    for (const char* g : {"GSIZE1", "GSIZE2", "GSIZE3"}) scripted_db2().column(g, SQL_DOUBLE, 15, 0, true);
    if (c.index_row) scripted_db2().row({c.index_row, nullptr, nullptr});
    // The metadata is scripted only when the index query gave no row: an index that exists decides
    // the sizes alone, whatever the metadata says.
    if (!c.index_row) {
      scripted_db2().expect(
          "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, "
          "prop_value, description, creation_date FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? "
          "AND object_database = ? ORDER BY record_id");
      scripted_db2().binds({"ROADS", "GIS", "GISDB"});
      for (const char* col : {"RECORD_ID", "OBJECT_NAME", "OBJECT_DATABASE", "OBJECT_OWNER", "OBJECT_TYPE",
                              "CLASS_NAME", "PROPERTY", "PROP_VALUE", "DESCRIPTION"})
        scripted_db2().column(col, SQL_VARCHAR, 255, 0, true);
      scripted_db2().column("CREATION_DATE", SQL_TYPE_TIMESTAMP, 26, 6, true);
      if (c.value)
        scripted_db2().row({"41", "ROADS", "GISDB", "GIS", "2", "VYR internal", "VYRSpatialIndex", c.value, nullptr,
                            "2026-12-01 10:00:00.000000"});
    }
    EXPECT_EQ(vyr::db2::S_get_spatial_index_parms(inst_, &layer_), c.result);
    EXPECT_EQ(layer_.gsize1, c.g1);
    EXPECT_EQ(layer_.gsize2, c.g2);
    EXPECT_EQ(layer_.gsize3, c.g3);
  }
}

}  // namespace

namespace {

constexpr const char* kUpdateLayer = "call VYR.vyr_update_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Counts the layers and the raster columns on the srid stored in this layer's row, the layer
// itself included. A count of 1 means nobody else uses the reference and 2 or more that it is
// shared. If the row's srid is null the comparison matches nothing and the count is 0.
constexpr const char* kSharing =
    "SELECT COUNT (DISTINCT a.layer_id) + COUNT (DISTINCT b.rastercolumn_id) FROM GISDB.VYR.LAYERS a LEFT OUTER JOIN "
    "     GISDB.VYR.RASTER_COLUMNS b ON (a.srid = b.srid) WHERE (a.srid = (SELECT srid FROM GISDB.VYR.LAYERS WHERE "
    "layer_id = ?)) ";

class Db2LayerChanges : public Db2LayerRows {
 protected:
  void SetUp() override {
    Db2LayerRows::SetUp();
    // Updates and deletes look the layer up through the cache, so it has to exist before a test
    // runs.
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  }
  // Takes the whole call text, where expect_gse adds the db2gse schema itself. It appends the same
  // two outputs, so callers list only the inputs.
  void expect_call(const char* sql, std::vector<std::string> binds, const char* code) {
    binds.push_back("<out>");
    binds.push_back("<out>");
    scripted_db2().expect(sql);
    scripted_db2().binds(binds);
    scripted_db2().output(int(binds.size() - 1), code);
    scripted_db2().output(int(binds.size()), "");
  }
  void expect_update(const char* code) {
    // The flags are 0x0806009F in decimal. As in the insert, the empty z range gives NULLs, here
    // at positions 9 and 11, with the measures' zeros between and after them.
    expect_call(kUpdateLayer,
                {"12", "<null>", "134611103", "0", "1", "2", "3", "4", "<null>", "0", "<null>", "0", "<null>", "<null>",
                 "<null>", "1", "<null>"},
                code);
  }
  void expect_sharing(const char* count) {
    scripted_db2().expect(kSharing);
    scripted_db2().binds({"12"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  // Layer 12 read through the cache: GIS.ROADS.SHAPE in srid 7, no grid sizes anywhere.
  void expect_layer_read(bool found = true) {
    // The index and metadata reads bind the owner, table and column that the layer's row supplies,
    // so the engine can only send them after the select scripted further down. They are set as
    // standing answers and not as steps in the sequence.
    scripted_db2().standing(kIndexParms);
    scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
    for (const char* g : {"GSIZE1", "GSIZE2", "GSIZE3"}) scripted_db2().column(g, SQL_DOUBLE, 15, 0, true);
    scripted_db2().standing(
        "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
        "description, creation_date FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
        "object_database = ? ORDER BY record_id");
    scripted_db2().binds({"ROADS", "GIS", "GISDB"});
    for (int i = 0; i < 10; ++i) scripted_db2().column("C", SQL_VARCHAR, 255, 0, true);
    scripted_db2().expect((std::string(db2test::kLayerColumns) + db2test::kLayerJoins +
                           "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id")
                              .c_str());
    scripted_db2().binds({"12"});
    db2test::declare_layer_columns(scripted_db2());
    // The columns are declared before this return, so a missing layer is a well-formed result with
    // no rows and not a failed statement.
    if (!found) return;
    // The values follow the order of the select's columns: 35 are given here and nine nulls are
    // added below, 44 in all. The 7 near the end is the layer's stored srid, which the in-place
    // update picks up.
    std::vector<const char*> row = {"12",      nullptr, "1",     "2",     "3",     "4",     nullptr, nullptr,
                                    nullptr,   nullptr, "134611103", "0", "GISDB", "ROADS", "GIS",   "SHAPE",
                                    "1000",    nullptr, nullptr, nullptr, "1",     "0",     "-400",  "-400",
                                    "1e9",     "-100000", "10000", "-100000", "10000", "UNKNOWN", "7", "1",
                                    "0",       "0",     "0"};
    for (int i = 0; i < 9; ++i) row.push_back(nullptr);
    scripted_db2().row(row);
  }
};

TEST_F(Db2LayerChanges, AnUpdateMovesALayerOffASharedReferenceAndStopsOnAFailure) {
  struct Case {
    const char* code;
    const char* sharing;  // null: not asked
    int result;
  };
  const Case cases[] = {
      {"0", "2", 0},
      {"0", "0", QO_DB_IO_ERROR},                // the layer's own row names no reference
      {"-20020", nullptr, QO_LAYER_NOEXIST},     // the procedure's code: nothing after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + std::string(c.sharing ? c.sharing : "-"));
    // The first case leaves 7 in the shared reference, so each case puts srid 3 back before it
    // starts.
    ref_->srid = 3;
    expect_update(c.code);
    if (c.sharing) expect_sharing(c.sharing);
    // Only the shared case goes on: an equal reference is looked up, found as 7, and the layer's
    // row alone is moved to it. With a count of 0 the update ends in an error and no further
    // statement is scripted.
    if (c.sharing && std::string(c.sharing) == "2") {
      // Another layer keeps srid 3 as it is: this one takes an equal reference.
      expect_srid_found();
      expect_call("call VYR.vyr_update_ly_srid (?,?,?,?)", {"12", "7"}, "0");
    }
    EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), c.result);
    if (c.result == 0) EXPECT_EQ(ref_->srid, 7);
  }
}

// The caller's reference has srid 0, so the id to change comes from the layer as stored, srid 7.
// With a sharing count of 1 the reference can be altered where it stands, since no other layer or
// raster column would see its numbers change.
TEST_F(Db2LayerChanges, AnUpdateChangesAReferenceOnlyThisLayerUsesInPlace) {
  ref_->srid = 0;
  expect_update("0");
  expect_sharing("1");
  expect_layer_read();
  // The lock comes before the lookups and both changes, so the auxiliary row cannot be changed by
  // others between reading the names and writing.
  scripted_db2().expect("LOCK TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX IN EXCLUSIVE MODE");
  // ST_alter_srs takes the coordinate system and the reference by name, so the definition and the
  // srid are each turned into a name first.
  scripted_db2().expect("SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS WHERE definition = ?");
  scripted_db2().binds({"UNKNOWN"});
  scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
  scripted_db2().row({"UNKNOWN_CS"});
  scripted_db2().expect("SELECT srs_name, description FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
  scripted_db2().binds({"7"});
  scripted_db2().column("SRS_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 128, 0, true);
  scripted_db2().row({"ROADS_SRS", nullptr});
  // Each offset is followed by its scale. The reference has one xyunits, so 1000000000 is sent
  // twice, for x and for y.
  expect_call("call db2gse.ST_alter_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              {"ROADS_SRS", "7", "-400", "1000000000", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
               "UNKNOWN_CS", "<null>"},
              "0");
  expect_call("call VYR.vyr_update_sref_ax (?,?,?,?,?,?,?)", {"7", "1", "0", "0", "0"}, "0");
  ASSERT_EQ(DB_sp_layers_def_update(inst_, &layer_), 0);
  EXPECT_EQ(ref_->srid, 7) << "the layer's own srid";
}

// A layer whose reference is upgraded (srid 0, mask bit 8): ROADS's shapes move from srid 3
// to 7 through a positioned update per row, committed every autocommit interval, the
// column unregistered before and registered after, its grid index dropped and made again.
class Db2LayerSridUpgrade : public Db2LayerChanges {
 protected:
  void SetUp() override {
    Db2LayerChanges::SetUp();
    // With an interval of 2, three rows fill one slice and leave a partial one, so both the commit
    // inside the loop and the one at the end are exercised.
    inst_->autocommit_interval = 2;
    // The flag is static and so outlives a test; it is cleared here so that a test that stopped
    // early cannot pass it on.
    versioned_ = false;
    // The lambda captures nothing, so versioned_ has to be a static member for it to read. The
    // registration id 9 gives the adds table its name A9, and OBJECTID is the column that the
    // transform's cursor selects.
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* name, DB_REGINFO* out) -> int {
      if (vyr::core::wstr(name) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
      *out = DB_REGINFO{};
      out->registration_id = 9;
      out->object_flags = versioned_ ? 0x1 | DB_REG_MULTIVERSION : 0x1;
      vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
      vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
    ref_->srid = 0;
    layer_.layer_mask = 8;
    layer_.gsize1 = 100;
  }
  // Up to the transform: the column's type, its registration (srid 3), the target found,
  // the column unregistered, the grid index's sizes kept and the index dropped.
  void expect_upgrade_start(const char* unregistered = "0") {
    scripted_db2().expect("SELECT SHAPE FROM GIS.ROADS");
    scripted_db2().column("SHAPE", -98, 1048576, 0, true);
    // The column's own type name is needed later: the transformed shape is cast back to it with
    // TREAT in the positioned update.
    scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_MULTILINESTRING");
    scripted_db2().expect(
        "SELECT srs_id FROM DB2GSE.ST_GEOMETRY_COLUMNS WHERE table_schema = ? AND table_name = ? AND column_name = ?");
    scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, true);
    // Srid 3 is the one to go back to: when the move fails the column is registered under it
    // again.
    scripted_db2().row({"3"});
    expect_srid_found();
    expect_gse("ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "ROADS", "SHAPE"}, unregistered);
  }
  void expect_sizes_kept() { db2test::expect_roads_grid_sizes_kept(); }
  void expect_index_dropped() {
    // The sizes are saved before the drop because afterwards there is no index left to read them
    // from.
    expect_sizes_kept();
    scripted_db2().expect("DROP INDEX A12_IX1");
  }
  // The grid index made again with the layer's sizes.
  void expect_index_made() {
    scripted_db2().expect("DROP INDEX A12_IX1");
    // The index is dropped again before it is made, and an undefined name there is tolerated, so
    // the same steps work whether or not the earlier drop took place.
    scripted_db2().fail("42704", -204, "undefined name");
    scripted_db2().expect(
        "CREATE INDEX A12_IX1 ON GIS.ROADS (SHAPE) EXTEND USING db2gse.spatial_index "
        "(1.000000e+02,0.000000e+00,0.000000e+00) ");
    expect_sizes_kept();
  }
  // The rows still in another srid, each updated where the cursor stands; `failing` (from
  // 1) answers the DBMS's failure.
  void expect_transform(int rows, int failing = 0) {
    // Rows already in srid 7 are not selected, so a move that was cut short after some commits can
    // be run again and continues with the rest.
    scripted_db2().expect("SELECT OBJECTID FROM GIS.ROADS WHERE DB2GSE.ST_SRID(SHAPE) != 7 FOR UPDATE OF SHAPE ");
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    for (int i = 1; i <= rows; ++i) scripted_db2().row({std::to_string(i).c_str()});
    // With no row to move, neither the cursor's name nor the update is asked for.
    if (rows == 0) return;
    scripted_db2().cursor_name("SQLCUR4");
    // Prepared once, run for each row.
    scripted_db2().expect(
        "UPDATE GIS.ROADS SET SHAPE = TREAT(DB2GSE.ST_Transform(SHAPE,7) AS DB2GSE.ST_MULTILINESTRING) WHERE "
        "CURRENT OF SQLCUR4");
    // A positioned update has to run on the connection that holds the cursor, so both statements
    // are pinned to the primary one.
    scripted_db2().on_connection(primary_);
    // The failure is tied to the nth execution and not to the prepare, because the statement is
    // prepared once and run for each row. Zero means that no run fails.
    if (failing) scripted_db2().fail_execution(failing, "57011", -904, "out of log space");
  }
  static inline bool versioned_ = false;
  void expect_registered(const char* srid, const char* srs, const char* code = "0") {
    scripted_db2().expect(kSrsName);
    scripted_db2().binds({srid});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    scripted_db2().row({srs});
    expect_gse("ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "ROADS", "SHAPE", srs}, code);
  }
};

TEST_F(Db2LayerSridUpgrade, TheShapesMoveInCommittedSlicesAndTheRowFollows) {
  struct Case {
    const char* what;
    int rows;
    int32_t eflags;
    // With an interval of 2, three rows need a commit after the second and one at the end, which
    // makes 2; no rows still need the final one, which makes 1.
    int commits;  // of the transform: every 2 updates and at the end
  } cases[] = {{"three rows, normal I/O", 3, 0x0806009F, 2},
               {"every row there already", 0, 0x0806009F, 1},
               {"load-only: no index dropped or made", 3, 0x0806009F | 0x100000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A successful pass writes 7 into the reference, and srid 0 is part of what asks for the
    // upgrade, so it is reset for each case.
    ref_->srid = 0;
    layer_.eflags = c.eflags;
    const bool normal = !(c.eflags & 0x100000);
    expect_upgrade_start();
    if (normal) expect_index_dropped();
    const size_t mark = scripted_db2().transactions().size();
    expect_transform(c.rows);
    expect_registered("7", "WGS84_SRS_1003");
    if (normal) expect_index_made();
    // The table's statistics are refreshed after the shapes have moved and the index is back, so
    // that they describe the final state.
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({"RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
    expect_call(kUpdateLayer,
                {"12", "<null>", std::to_string(c.eflags), "0", "1", "2", "3", "4", "<null>", "0", "<null>", "0",
                 "<null>", "<null>", "<null>", "1", "<null>"},
                "0");
    // The layer is alone on its reference, yet the next step moves its row to srid 7 and does not
    // alter the reference in place, because the shapes now carry the new id.
    expect_sharing("1");
    expect_call("call VYR.vyr_update_ly_srid (?,?,?,?)", {"12", "7"}, "0");
    testing::internal::CaptureStderr();
    EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ref_->srid, 7);
    const std::string commit = "commit " + std::to_string(primary_) + ";";
    const std::string tx = scripted_db2().transactions().substr(mark);
    size_t seen = 0;
    for (size_t at = tx.find(commit); at != std::string::npos; at = tx.find(commit, at + 1)) ++seen;
    // The count is a lower bound: the mark was taken before the whole call, so commits on the
    // primary connection outside the transform are counted too.
    EXPECT_GE(seen, size_t(c.commits)) << tx;
    EXPECT_NE(log.find("Transforming geometries in table 'ROADS' to SRID 7."), std::string::npos) << log;
    EXPECT_NE(log.find("Successfully upgraded spatial reference for layer 'ROADS'."), std::string::npos) << log;
    EXPECT_EQ(log.find("NORMAL_IO") != std::string::npos, normal) << log;
  }
}

TEST_F(Db2LayerSridUpgrade, AFailurePartWayRegistersTheColumnAgainAsItWas) {
  // The second update fails: the slice not committed is rolled back, the column
  // registered under srid 3 again and its index made again; the row is not touched.
  expect_upgrade_start();
  expect_index_dropped();
  // With an interval of 2 the failure on the second row comes before the first commit, so the
  // first row's update is rolled back as well.
  expect_transform(3, 2);
  expect_registered("3", "ROADS_SRS");
  expect_index_made();
  const size_t mark = scripted_db2().transactions().size();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), QO_DB_IO_ERROR);
  const std::string log = testing::internal::GetCapturedStderr();
  // The undo itself meets a tolerated -204 when the index is made again, so the -904 is still
  // there only if the error was kept aside.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904) << "the failure's own error survives the undo";
  EXPECT_NE(scripted_db2().transactions().find("rollback " + std::to_string(primary_) + ";", mark), std::string::npos);
  EXPECT_NE(log.find("Unable to transform geometries in table ROADS, error = -51."), std::string::npos) << log;
  // The caller's srid stays 0, so the same request can be made again.
  EXPECT_EQ(ref_->srid, 0);

  // A multiversioned table: its adds table's check constraints go before the move; the
  // adds table's transform fails after the business table's was committed, so the column
  // is registered again as it was and the adds table takes its constraints back.
  versioned_ = true;
  layer_.eflags = 0x0806009F | 0x100000;  // load-only: no index to drop
  expect_upgrade_start();
  scripted_db2().expect("SELECT ch.constname FROM SYSCAT.CHECKS ch WHERE ch.tabschema = ? AND ch.tabname = ? AND "
                        "ch.type = 'C'");
  scripted_db2().binds({"GIS", "A9"});
  scripted_db2().column("CONSTNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"A9_SRID_CK"});
  // The check holds the adds table's shapes to srid 3 and would refuse every shape moved to 7, so
  // it has to go before the first update.
  scripted_db2().expect("ALTER TABLE GIS.A9 DROP CONSTRAINT A9_SRID_CK ");
  expect_transform(1);
  scripted_db2().expect("SELECT OBJECTID FROM GIS.A9 WHERE DB2GSE.ST_SRID(SHAPE) != 7 FOR UPDATE OF SHAPE ");
  scripted_db2().fail("57011", -904, "out of log space");
  expect_registered("3", "ROADS_SRS");
  scripted_db2().expect("SELECT ch.constname, ch.text FROM syscat.checks ch WHERE ch.tabschema = ? AND ch.tabname = ? "
                        "AND ch.type = 'C'");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("CONSTNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("TEXT", SQL_VARCHAR, 255, 0, false);
  // The adds table has lost its own checks by now, so the text to restore is read from the
  // business table, which still has its check, and is added to A9 without a name.
  scripted_db2().row({"ROADS_SRID_CK", "DB2GSE.ST_SRID(SHAPE) = 3"});
  scripted_db2().expect("ALTER TABLE GIS.A9 ADD CHECK (DB2GSE.ST_SRID(SHAPE) = 3) ");
  testing::internal::CaptureStderr();
  EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to transform geometries in table A9, error = -51."),
            std::string::npos);
  // The fixture's state goes back to a plain table with normal I/O for the steps that follow.
  versioned_ = false;
  layer_.eflags = 0x0806009F;

  // Inside the client's transaction nothing is sent: the slices' commits would end it.
  inst_->user_transaction = 1;
  // The script's statement text is kept from before the call and compared afterwards, so that a
  // single statement sent would show.
  const std::string sent = scripted_db2().statements();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), QO_TRANS_IN_PROGRESS);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(scripted_db2().statements(), sent);
  inst_->user_transaction = 0;

  // The column cannot be unregistered: the failure is the answer, nothing else is sent.
  expect_upgrade_start("-2");
  const std::string before = scripted_db2().statements();
  testing::internal::CaptureStderr();
  EXPECT_NE(DB_sp_layers_def_update(inst_, &layer_), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to unregister spatial column for table ROADS"),
            std::string::npos);
}

TEST_F(Db2LayerChanges, ADeleteRemovesTheRowCommitsAndUnregistersTheColumn) {
  struct Case {
    const char* unregister;  // the Spatial Extender's code
    int result;
  };
  // The Spatial Extender's -1006 still counts as a successful delete, while another code such as
  // -3 is reported as a failure.
  const Case cases[] = {{"0", 0}, {"-1006", 0}, {"-3", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unregister);
    // The cache is emptied so that each case reads the layer from the database again, as the
    // script expects.
    db_layer_cache_clear(inst_);
    expect_layer_read();
    expect_call("call VYR.vyr_delete_layer (?,?,?)", {"12"}, "0");
    expect_gse("ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "ROADS", "SHAPE"}, c.unregister);
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_sp_layers_def_delete(inst_, 12), c.result);
    const std::string ends = scripted_db2().transactions().substr(mark);
    // The commit is required even where the unregistration fails: the row's removal stands and the
    // error concerns the column alone.
    EXPECT_NE(ends.find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends;
    // The layer leaves the cache in every case, the failing one included, since its row is gone
    // either way.
    EXPECT_EQ(db_layer_cache_has_column(inst_, u"GISDB", u"GIS", u"ROADS", u"SHAPE"), 0);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
    // The script is cleared after its checks, so the next case is judged on its own statements and
    // faults.
    scripted_db2().reset();
  }
}

TEST_F(Db2LayerChanges, ADeleteOfALayerThatIsNotThereOrThatTheProcedureRefusesStopsThere) {
  // The first delete finds no row and sends no procedure call. The layer is then scripted a second
  // time, because the miss must not be remembered as an answer.
  expect_layer_read(false);
  EXPECT_EQ(DB_sp_layers_def_delete(inst_, 12), QO_LAYER_NOEXIST);
  expect_layer_read();
  // The procedure's refusal ends the delete: no unregistration is scripted after it, since the
  // layer's row is still there and needs its column registered.
  expect_call("call VYR.vyr_delete_layer (?,?,?)", {"12"}, "-20025");
  EXPECT_EQ(DB_sp_layers_def_delete(inst_, 12), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst_->common.xerr.code, QO_NO_PERMISSIONS);
}

}  // namespace
