// Spatial references on DB2: the Spatial Extender's reference systems read with the
// engine's auxiliary rows, the search for an equal one, their creation, change and
// deletion through both catalogues' procedures, and the per-connection coordinate
// references of srids.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/db2_srids.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sref_records.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"

namespace {

using db2test::scripted_db2;

// The left outer join keeps a reference system that has no auxiliary row and returns its four sra
// columns as null, which is the second row of the list test. Reading one reference uses this same
// text with a WHERE clause on srs_id appended.
constexpr const char* kList =
    "SELECT  sr.srs_id srid, sr.description description, sr.organization auth_name, sr.organization_coordsys_id auth_srid, "
    "sr.x_offset falsex, sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
    "sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, sra.object_flags, sra.xycluster_tol, "
    "sra.zcluster_tol, sra.mcluster_tol FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra ON sr.srs_id = sra.srs_id ";
// Offsets and scales match within 1e-15 of the stored value: a stored X_OFFSET of -400 accepts a
// difference up to 4e-13, a stored 0 accepts nothing but 0. Ids from 2000000000 to 2000001000 are
// left out. Null object_flags match whatever flags are asked for, and null tolerances compare as
// 0, so a system without an auxiliary row can still be found equal.
constexpr const char* kFind =
    " SELECT sr.srs_id  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra  ON sr.srs_id = sra.srs_id  WHERE ( sr.srs_id < 2000000000 OR sr.srs_id > "
    "2000001000 )  AND ABS( X_OFFSET - ? ) <= ABS( X_OFFSET / POWER(10.0,15) )  AND ABS( Y_OFFSET - ? ) <= ABS( "
    "Y_OFFSET / POWER(10.0,15) )  AND ABS( X_SCALE  - ? ) <= ABS( X_SCALE  / POWER(10.0,15) )  AND ABS( Z_OFFSET - "
    "? ) <= ABS( Z_OFFSET / POWER(10.0,15) )  AND ABS( Z_SCALE  - ? ) <= ABS( Z_SCALE  / POWER(10.0,15) )  AND ABS( "
    "M_OFFSET - ? ) <= ABS( M_OFFSET / POWER(10.0,15) )  AND ABS( M_SCALE  - ? ) <= ABS( M_SCALE  / POWER(10.0,15) ) "
    " AND definition = ?  AND ( object_flags = ? OR object_flags IS NULL )  AND COALESCE(xycluster_tol,0.0) = ?  AND "
    "COALESCE(zcluster_tol,0.0) = ?  AND COALESCE(mcluster_tol,0.0) = ?";
// Reads the reference system's table alone, so neither object flags nor cluster tolerances come
// with a looked-up srid.
constexpr const char* kLookup =
    " SELECT    x_offset,    y_offset,    x_scale,    z_offset,    z_scale,    m_offset,    m_scale,    definition  "
    "FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ";
// The insert and the update share one parameter order: srid, object flags, the xy, z and m
// tolerances, then a code and a message as outputs. The delete takes the srid and the same two
// outputs.
constexpr const char* kInsertAux = "call VYR.vyr_insert_sref_ax (?,?,?,?,?,?,?) ";
constexpr const char* kUpdateAux = "call VYR.vyr_update_sref_ax (?,?,?,?,?,?,?) ";
constexpr const char* kDeleteAux = "call VYR.vyr_delete_sref_ax (?,?,?) ";
// ST_drop_srs takes a system's name, not its id, so a deletion has to read the name first.
constexpr const char* kSrsName = "SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";
constexpr const char* kDropSrs = "call db2gse.ST_drop_srs (?,?,?)";
// An alteration asks this count before it changes anything, while a deletion learns of the use
// from the drop procedure's code.
constexpr const char* kInUse = "SELECT COUNT(*) FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS WHERE SRS_ID = ?";
constexpr const char* kWgs = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
                             "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";

// Runs as the admin with one prepared reference that the find, create and alter tests share. The
// helpers script the statements in the order the engine is to send them, and what follows an
// expect (binds, columns, rows, outputs) belongs to that statement. A test therefore has to script
// before it calls.
class Db2SpatialRefs : public db2test::Db2OpenTest {
 protected:
  // These numbers come back as text in the scripted binds: 1e9 as "1000000000" and 8.98e-9 as
  // "8.98e-09". A value changed here has to change in expect_find, in expect_srs_create and in the
  // auxiliary row's binds too.
  void SetUp() override {
    open_as("VYR", u"vyr");
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
    ref_->falsex = -400;
    ref_->falsey = -400;
    ref_->xyunits = 1e9;
    ref_->falsez = -100000;
    ref_->zunits = 10000;
    ref_->falsem = -100000;
    ref_->munits = 10000;
    ref_->object_flags = 1;
    ref_->xy_cluster_tol = 8.98e-9;
    ref_->z_cluster_tol = -1;  // a negative tolerance is kept and compared as 0
    // The copy checks no length, so a longer definition needs a larger text buffer in the create
    // call above.
    std::strcpy(ref_->description, kWgs);
    // The record borrows the reference; ref_ stays the owner.
    record_.coordref = ref_;
  }
  // The reference is freed once, through ref_, and record_.coordref is not freed again.
  void TearDown() override {
    db_coordref_free_with_text(ref_);
    Db2OpenTest::TearDown();
  }
  // Sixteen columns in the order of the select list of kList, because a scripted row gives its
  // values by position. The last four are nullable since they come from the outer joined table.
  void list_columns() {
    auto& o = scripted_db2();
    const char* ints[] = {"SRID", "AUTH_SRID"};
    o.column("SRID", SQL_INTEGER, 10, 0, false);
    o.column("DESC", SQL_VARCHAR, 256, 0, true);
    o.column("AUTH_NAME", SQL_VARCHAR, 128, 0, true);
    o.column(ints[1], SQL_INTEGER, 10, 0, true);
    for (const char* d : {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS"})
      o.column(d, SQL_DOUBLE, 15, 0, false);
    o.column("SRTEXT", SQL_VARCHAR, 2048, 0, false);
    o.column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, true);
    for (const char* d : {"XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"}) o.column(d, SQL_DOUBLE, 15, 0, true);
  }
  // The twelve binds follow the markers of kFind and hold the values of SetUp, with the z
  // tolerance of -1 bound as 0. A null argument scripts an empty result, meaning that no equal
  // reference exists.
  void expect_find(const char* found) {
    scripted_db2().expect(kFind);
    scripted_db2().binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", kWgs, "1", "8.98e-09",
                          "0", "0"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    if (found) scripted_db2().row({found});
  }
  // Appends the two output parameters to the caller's inputs, then sets them by their position
  // counted from 1. Five inputs make seven parameters, with the code at 6 and the message at 7;
  // the delete's single input puts them at 2 and 3. The vector is taken by value because it grows
  // here.
  void expect_aux(const char* sql, std::vector<std::string> binds, const char* code, const char* message = "") {
    binds.push_back("<out>");
    binds.push_back("<out>");
    scripted_db2().expect(sql);
    scripted_db2().binds(binds);
    scripted_db2().output(int(binds.size() - 1), code);
    scripted_db2().output(int(binds.size()), message);
  }
  void expect_srs_name(const char* srid, const char* name) {
    scripted_db2().expect(kSrsName);
    scripted_db2().binds({srid});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    if (name) scripted_db2().row({name});
  }
  void expect_count(const char* sql, const char* srid, const char* n) {
    scripted_db2().expect(sql);
    scripted_db2().binds({srid});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({n});
  }
  // The Spatial Extender's reference system 31 made for the reference (catalog/db2_gse.h),
  // with the description given.
  void expect_srs_create(const char* description = "") {
  // The exclusive lock comes before the highest id is read, so another creation that takes the
  // same lock cannot pick the same new id.
  scripted_db2().expect("LOCK TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX IN EXCLUSIVE MODE");
  scripted_db2().expect("SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS WHERE definition = ?");
  scripted_db2().binds({kWgs});
  scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
  scripted_db2().row({"GCS_WGS_1984"});
  // The new id is the highest one below 1999999999 plus one, here 30 + 1 = 31. It also serves as
  // the new system's name, hence "31" twice in the binds of the create call.
  scripted_db2().expect("SELECT MAX(SRS_ID) FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE SRS_ID < 1999999999");
  scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"30"});
  scripted_db2().expect("call db2gse.ST_create_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  // Each offset is followed by its scale, unlike in kFind, and the one xyunits value is passed for
  // both x and y.
  scripted_db2().binds({"31", "31", "-400", "1000000000", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
                        "GCS_WGS_1984", description, "<out>", "<out>"});
  scripted_db2().output(13, "0");
  scripted_db2().output(14, "");
  }
  // The commits and rollbacks logged since the last mark, so those of the opening or of an earlier
  // call do not disturb a comparison.
  std::string ends() { return scripted_db2().transactions().substr(mark_); }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  // Builds one entry of the transaction log for the primary connection: with connection number 1,
  // "commit" gives "commit 1;". Entries joined with + state their order as well.
  std::string primary(const char* what) { return std::string(what) + " " + std::to_string(primary_) + ";"; }
  KxCoordRef* ref_ = nullptr;
  DB_SREFINFO record_{};
  size_t mark_ = 0;
};

TEST_F(Db2SpatialRefs, TheListReadsBothCatalogsAndFillsMissingAuxiliaryValuesWithZero) {
  scripted_db2().expect(kList);
  list_columns();
  // The z tolerance of -2 is there to show that a negative value reads back as 0, while the m
  // tolerance of 0.001 is kept.
  scripted_db2().row({"4326", "WGS 84", "EPSG", "4326", "-180", "-90", "1000000", "-100000", "10000", "-100000",
                      "10000", kWgs, "1", "8.98e-09", "-2", "0.001"});
  // A reference system without an auxiliary row and without a known system.
  scripted_db2().row({"0", nullptr, nullptr, nullptr, "0", "0", "1", "0", "1", "0", "1", "UNKNOWN", nullptr, nullptr,
                      nullptr, nullptr});
  DB_SREFINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_spatial_ref_get_info_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 2);
  const DB_SREFINFO& a = list[0];
  EXPECT_EQ(a.srid, 4326);
  EXPECT_EQ(vyr::core::wstr(a.description), u"WGS 84");
  EXPECT_EQ(vyr::core::wstr(a.auth_name), u"EPSG");
  EXPECT_EQ(a.auth_srid, 4326);
  EXPECT_EQ(a.coordref->srid, 4326);
  EXPECT_EQ(a.coordref->falsey, -90);
  EXPECT_EQ(a.coordref->xyunits, 1000000);
  EXPECT_STREQ(a.coordref->description, kWgs);
  // No selected column holds the rounding, so it has to be computed from xyunits while the record
  // is filled.
  EXPECT_EQ(a.coordref->xy_round, KxsCalcCRound(1000000)) << "rounding from the units of a known system";
  EXPECT_EQ(a.coordref->object_flags, 1);
  EXPECT_EQ(a.coordref->xy_cluster_tol, 8.98e-9);
  EXPECT_EQ(a.coordref->z_cluster_tol, 0) << "a negative tolerance reads 0";
  EXPECT_EQ(a.coordref->m_cluster_tol, 0.001);
  // Null text becomes an empty string and a null number becomes 0, so a caller needs no separate
  // null mark for these members.
  const DB_SREFINFO& b = list[1];
  EXPECT_EQ(b.description[0], 0);
  EXPECT_EQ(b.auth_name[0], 0);
  EXPECT_EQ(b.auth_srid, 0);
  EXPECT_EQ(b.coordref->description, nullptr) << "UNKNOWN keeps the defaults";
  EXPECT_EQ(b.coordref->object_flags, 0);
  EXPECT_EQ(b.coordref->xy_cluster_tol, 0);
  EXPECT_EQ(b.coordref->m_cluster_tol, 0);
  // The copy is shallow: it keeps the coordref pointers while the array itself, a single block, is
  // released. The records are then handed to db_sref_records_free from the vector.
  std::vector<DB_SREFINFO> owned(list, list + count);
  std::free(list);
  vyr::common::db_sref_records_free(&owned);
}

// Three outcomes of a single read are kept apart: no row is an unknown srid, a failed statement is
// an I/O error that keeps the DBMS code, and an instance without system tables succeeds with an
// empty record.
TEST_F(Db2SpatialRefs, OneReferenceIsReadBySridAndAMissingOneIsUnknown) {
  scripted_db2().expect((std::string(kList) + " WHERE sr.srs_id = ?").c_str());
  scripted_db2().binds({"7"});
  list_columns();
  DB_SREFINFO out{};
  EXPECT_EQ(DB_spatial_ref_get_info(inst_, 7, &out), QO_SRID_UNKNOWN);
  scripted_db2().expect((std::string(kList) + " WHERE sr.srs_id = ?").c_str());
  scripted_db2().binds({"7"});
  scripted_db2().fail("08S01", -30081, "communication error");
  EXPECT_EQ(DB_spatial_ref_get_info(inst_, 7, &out), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -30081);
  // Without the engine's tables there are no references to read: an empty record.
  inst_->has_system_tables = 0;
  // Old values are put in first, so the checks below prove that the call clears the record and
  // does not merely leave it alone.
  vyr::core::wcopy(out.description, DB_SREFINFO_DESCRIPTION_LEN, u"old");
  out.srid = 9;
  EXPECT_EQ(DB_spatial_ref_get_info(inst_, 7, &out), 0);
  EXPECT_EQ(out.srid, 0);
  EXPECT_EQ(out.description[0], 0);
}

// Both regular answers are nonzero codes: a match gives QO_SPATIALREF_EXISTS and writes the found
// srid into the record, no match gives QO_SRID_UNKNOWN. A caller that tests for 0 would take both
// for failures.
TEST_F(Db2SpatialRefs, TheCheckNeverAnswersZero) {
  expect_find("12");
  EXPECT_EQ(DB_spatial_ref_check(inst_, &record_), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record_.srid, 12);
  expect_find(nullptr);
  EXPECT_EQ(DB_spatial_ref_check(inst_, &record_), QO_SRID_UNKNOWN);
  expect_find(nullptr);
  // Were this reported as QO_SRID_UNKNOWN, a creation could go on and make a duplicate of a
  // reference it failed to see.
  scripted_db2().fail("57011", -904, "resource unavailable");
  EXPECT_EQ(DB_spatial_ref_check(inst_, &record_), QO_DB_IO_ERROR) << "a failed search is no missing reference";
}

TEST_F(Db2SpatialRefs, ACreationMakesTheReferenceSystemThenItsAuxiliaryRowAndCommits) {
  // The record's description is kept in the reference system's own column, where the
  // list reads it back.
  const std::u16string grid = u"county grid";
  // The copy writes no terminator; the zero after the text is there because record_ is
  // value-initialised.
  std::copy(grid.begin(), grid.end(), record_.description);
  expect_find(nullptr);
  expect_srs_create("county grid");
  mark();
  expect_aux(kInsertAux, {"31", "1", "8.98e-09", "0", "0"}, "0");
  ASSERT_EQ(DB_spatial_ref_create(inst_, &record_), 0);
  EXPECT_EQ(record_.srid, 31);
  // As the system is committed before its row is written, a later rollback cannot undo it. This is
  // why the next test expects an explicit drop when the row fails.
  EXPECT_EQ(ends(), primary("commit") + primary("commit")) << "the reference system's own, then the row's";
}

TEST_F(Db2SpatialRefs, AnEqualReferenceIsNotMadeTwiceAndAFailedRowTakesItsSystemAway) {
  expect_find("5");
  // Nothing is scripted after the find, so the creation has to stop at the match and hand back its
  // srid, 5.
  EXPECT_EQ(DB_spatial_ref_create(inst_, &record_), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record_.srid, 5);

  expect_find(nullptr);
  expect_srs_create();
  // The procedure's code is the engine's code shifted by -20000: -20025 becomes -25. Its message
  // goes into the extended error unchanged.
  expect_aux(kInsertAux, {"31", "1", "8.98e-09", "0", "0"}, "-20025", "No insert permission");
  expect_srs_name("31", "31");
  scripted_db2().expect(kDropSrs);
  scripted_db2().binds({"31", "<out>", "<out>"});
  scripted_db2().output(2, "0");
  scripted_db2().output(3, "");
  // The first error has to survive the clean-up: the drop that follows succeeds, yet the result
  // and the extended error still tell of the failed insert.
  EXPECT_EQ(DB_spatial_ref_create(inst_, &record_), -25) << "the engine's code of the procedure";
  // The srid goes back to 0 so that the record does not name a system that was dropped again.
  EXPECT_EQ(record_.srid, 0);
  EXPECT_EQ(inst_->common.xerr.code, -25);
  EXPECT_EQ(vyr::core::wstr(inst_->common.xerr.message), u"No insert permission");
}

TEST_F(Db2SpatialRefs, AReferenceInUseIsNeitherAlteredNorDeleted) {
  record_.srid = 31;
  // Two geometry columns use the system, so the alteration ends here, before the lock and the
  // alter procedure.
  expect_count(kInUse, "31", "2");
  EXPECT_EQ(DB_spatial_ref_alter(inst_, &record_), QO_SRID_IN_USE);

  mark();
  expect_srs_name("31", "31");
  scripted_db2().expect(kDropSrs);
  scripted_db2().binds({"31", "<out>", "<out>"});
  // The drop procedure's -1045 is answered as QO_SRID_IN_USE. No call of the auxiliary delete is
  // scripted, which keeps the row together with its system.
  scripted_db2().output(2, "-1045");
  scripted_db2().output(3, "in use");
  EXPECT_EQ(DB_spatial_ref_delete(inst_, 31), QO_SRID_IN_USE) << "the auxiliary row stays";
  EXPECT_EQ(ends(), primary("rollback") + primary("rollback"));
}

// The system is dropped first and the row follows only if the system is gone, so a refused drop
// never leaves a system without its row. The result then depends on the row's own code.
TEST_F(Db2SpatialRefs, ADeletionDropsTheSystemThenTheRowAndMapsTheRowsCode) {
  struct Case {
    const char* drop_code;
    const char* aux_code;
    int result;
    bool aux_called;
  };
  // Traced: drop code -7 counts as already gone, so the row is deleted and the result is 0. Row
  // code -20025 becomes -25, whereas -911 lies outside that shifted range and becomes an I/O
  // error. Drop code -9 ends the deletion before the row, so its aux_code is never used.
  const Case cases[] = {
      {"0", "0", 0, true},
      {"-7", "0", 0, true},  // the system is gone already: its row goes too
      {"0", "-20025", -25, true},
      {"0", "-911", QO_DB_IO_ERROR, true},
      {"-9", "", QO_DB_IO_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drop_code) + "/" + c.aux_code);
    expect_srs_name("31", "31");
    scripted_db2().expect(kDropSrs);
    scripted_db2().binds({"31", "<out>", "<out>"});
    scripted_db2().output(2, c.drop_code);
    scripted_db2().output(3, "");
    mark();
    if (c.aux_called) expect_aux(kDeleteAux, {"31"}, c.aux_code);
    EXPECT_EQ(DB_spatial_ref_delete(inst_, 31), c.result);
    // A missing system's rollback ends nothing of the deletion: its row's commit follows.
    const std::string end = ends();
    // Just the last entry is compared, because in the -7 case the failed drop logs a rollback of
    // its own before the row's commit.
    if (c.result == 0) EXPECT_EQ(end.substr(end.size() - primary("commit").size()), primary("commit"));
    else EXPECT_EQ(end.substr(end.size() - primary("rollback").size()), primary("rollback"));
  }
}

TEST_F(Db2SpatialRefs, AnAlterationTakesTheReferenceSystemThenUpdatesTheRow) {
  record_.srid = 31;
  // A count of 0 lets the alteration go on to the lock and the procedure.
  expect_count(kInUse, "31", "0");
  scripted_db2().expect("LOCK TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX IN EXCLUSIVE MODE");
  scripted_db2().expect("SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS WHERE definition = ?");
  scripted_db2().binds({kWgs});
  scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
  scripted_db2().row({"GCS_WGS_1984"});
  // The record carries no description here and the stored one is null, so the alter call gets
  // "<null>" in that place. The name it passes is the one the system already has.
  scripted_db2().expect("SELECT srs_name, description FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
  scripted_db2().binds({"31"});
  scripted_db2().column("SRS_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 256, 0, true);
  scripted_db2().row({"31", nullptr});
  scripted_db2().expect("call db2gse.ST_alter_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().binds({"31", "31", "-400", "1000000000", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
                        "GCS_WGS_1984", "<null>", "<out>", "<out>"});
  scripted_db2().output(13, "0");
  scripted_db2().output(14, "");
  mark();
  expect_aux(kUpdateAux, {"31", "1", "8.98e-09", "0", "0"}, "0");
  EXPECT_EQ(DB_spatial_ref_alter(inst_, &record_), 0);
  // As with a creation, the system's change and the row's update are committed one after the
  // other.
  EXPECT_EQ(ends(), primary("commit") + primary("commit"));
}

// One scripted statement has to serve three calls: two reads of the text and one of the whole
// coordinate reference. They share the connection's srid cache, so a second query would find
// nothing scripted.
TEST_F(Db2SpatialRefs, ASridIsReadOncePerConnection) {
  scripted_db2().expect(kLookup);
  scripted_db2().binds({"4326"});
  for (const char* d : {"X_OFFSET", "Y_OFFSET", "X_SCALE", "Z_OFFSET", "Z_SCALE", "M_OFFSET", "M_SCALE"})
    scripted_db2().column(d, SQL_DOUBLE, 15, 0, true);
  scripted_db2().column("DEFINITION", SQL_VARCHAR, 2048, 0, false);
  scripted_db2().row({"-180", "-90", "1000000", "0", "1", "0", "1", kWgs});
  VYRWCHAR text[DB_SRTEXT_WIDE_LEN] = {};
  ASSERT_EQ(DB_connection_get_srtext(inst_, 4326, text), 0);
  EXPECT_EQ(vyr::core::wstr(text), vyr::core::widen(kWgs));
  // Emptied so that the second check cannot pass on the text left by the first call.
  text[0] = 0;
  ASSERT_EQ(DB_connection_get_srtext(inst_, 4326, text), 0) << "served from the cache: no statement scripted";
  EXPECT_EQ(vyr::core::wstr(text), vyr::core::widen(kWgs));
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  // Filled from the same cached entry, though a different function asks for it. The text is copied
  // into the caller's buffer, so the caller frees its reference without touching the cache.
  ASSERT_EQ(vyr::db2::db_lookup_srid(inst_, 4326, ref), 0);
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_EQ(ref->falsey, -90);
  EXPECT_EQ(ref->xy_round, KxsCalcCRound(1000000));
  EXPECT_EQ(KxsCoordRefIsActive(ref), 1) << "a reference the shape library works with";
  EXPECT_STREQ(ref->description, kWgs) << "the caller's own buffer";
  db_coordref_free_with_text(ref);
}

TEST_F(Db2SpatialRefs, AnUnknownSridAndAnOverlongDefinitionAreRefused) {
  scripted_db2().expect(kLookup);
  scripted_db2().binds({"99"});
  scripted_db2().column("X_OFFSET", SQL_DOUBLE, 15, 0, true);
  // Starts with a character so that the check below shows the refusal empties the text.
  VYRWCHAR text[DB_SRTEXT_WIDE_LEN] = {u'x'};
  EXPECT_EQ(DB_connection_get_srtext(inst_, 99, text), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(text[0], 0);
  // At 1100 characters the definition is refused with an error instead of being cut short, since a
  // shortened definition would no longer describe the system.
  const std::string wide(1100, 'A');
  scripted_db2().expect(kLookup);
  scripted_db2().binds({"98"});
  scripted_db2().row({"0", "0", "1", "0", "1", "0", "1", wide.c_str()});
  EXPECT_EQ(DB_connection_get_srtext(inst_, 98, text), QO_DB_IO_ERROR);
  // Had the failed read left an entry, later calls for srid 98 would be served from it without
  // asking the DBMS again.
  EXPECT_TRUE(inst_->srid_cache.find(98) == nullptr) << "nothing cached of a failed read";
}

}  // namespace
