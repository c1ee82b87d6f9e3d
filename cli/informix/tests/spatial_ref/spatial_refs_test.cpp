// Informix's spatial references: the srid of an equal stored reference, a new row taken
// under the table's exclusive lock, and the checks that keep a used srid as it is.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend_api.h"
#include "vyr/common/sref_records.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"

namespace {

// Each test scripts the statements a spatial reference call should send, in order, with their
// binds and answers, then makes the call and checks its return code, the srid it leaves and the
// commits. Creating a reference runs a find, the lock, a second find, the largest srid and the
// insert routine. Altering and deleting count the srid's own row, then its uses by layers and by
// raster columns, and only then take the lock and call the routine. Where a script ends early, the
// call is expected to stop there.
constexpr const char* kLock = "{ call VYRSCRIPT:vyr.lock_spatial_references ()}";
constexpr const char* kMax = "select max(srid) from VYRSCRIPT:vyr.spatial_references";
constexpr const char* kInsert = "{call VYRSCRIPT:vyr.insert_spatial_references (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) }";
constexpr const char* kAlter = "{call VYRSCRIPT:vyr.alter_spatial_references (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) }";
constexpr const char* kDelete = "{call VYRSCRIPT:vyr.delete_spatial_references (?) }";
constexpr const char* kExists = "SELECT count(*) from VYRSCRIPT:vyr.spatial_references WHERE srid = ?";
constexpr const char* kLayerUses = "SELECT count(*) from VYRSCRIPT:vyr.layers WHERE srid = ? OR secondary_srid = ?";
constexpr const char* kRasterUses = "SELECT count(*) from VYRSCRIPT:vyr.raster_columns WHERE srid = ?";

// The reference's values as the find binds them: a negative m tolerance compared as 0.
const std::vector<std::string> kFound = {"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
                                         "GEOGCS[\"x\"]", "1", "0.5", "0.25", "0"};

// record_ points at ref_ instead of holding its own copy, so a change to ref_ or text_ also
// changes what record_ describes. kFound and row() spell out the values SetUp gives, and the three
// must be changed together.
class InformixSpatialRefs : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // The order is false x, false y, xy units, false z, z units, false m, m units, the same as in
    // kFound; 1e9 is expected to be bound as 1000000000.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    std::strcpy(text_, "GEOGCS[\"x\"]");
    ref_->object_flags = 1;
    ref_->xy_cluster_tol = 0.5;
    ref_->z_cluster_tol = 0.25;
    // The insert must bind 0 for this as well, as row() does, or the stored row would not equal
    // the same reference at its next find.
    ref_->m_cluster_tol = -1;
    record_.coordref = ref_;
    // The sizes are bytes and include the terminator: seven characters and a null are 8 units of 2
    // bytes, 16 in all, and EPSG takes 5 units, 10 bytes.
    std::memcpy(record_.description, u"parcels", 16);
    std::memcpy(record_.auth_name, u"EPSG", 10);
    record_.auth_srid = 4326;
  }
  // A null srid declares the column but queues no row, which is how the find says that no equal
  // reference is stored.
  void expect_find(const char* srid) {
    expect(ifxtest::kSridFind);
    odbc_.binds(kFound);
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    if (srid) odbc_.row({srid});
  }
  // A null value is one row holding NULL, not an empty result: max() over an empty table answers
  // that way, so the column is declared nullable. Empty binds leave the bind check out, as kMax
  // has no parameters.
  void expect_int(const char* sql, std::vector<std::string> binds, const char* value) {
    expect(sql);
    if (!binds.empty()) odbc_.binds(binds);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({value});
  }
  // A stored routine reports through a one-row result: 0 is success and a negative number is its
  // refusal or an engine error, even though the statement itself ran.
  void expect_answer(const char* sql, std::vector<std::string> binds, const char* answer) {
    expect(sql);
    odbc_.binds(binds);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({answer});
  }
  // The sixteen values follow the placeholders of kInsert and kAlter. The order is not that of
  // kFound: here the tolerances come before the text, and the object flags are last.
  std::vector<std::string> row(const char* srid) {
    return {srid, "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "0.5", "0.25", "0",
            "GEOGCS[\"x\"]", "parcels", "EPSG", "4326", "1"};
  }
  std::string commits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(first_) + ";";
    return out;
  }
  ifxtest::TextCoordRef cr_;
  KxCoordRef* const ref_ = cr_.ref;
  char* const text_ = cr_.text;
  DB_SREFINFO record_{};
};

TEST_F(InformixSpatialRefs, ANewReferenceTakesTheNextSridUnderTheLock) {
  struct Case {
    const char* largest;
    const char* srid;
  } cases[] = {{nullptr, "1"}, {"41", "42"}};  // an empty table gives 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srid);
    expect_find(nullptr);
    expect(kLock);
    expect_find(nullptr);
    expect_int(kMax, {}, c.largest);
    expect_answer(kInsert, row(c.srid), "0");
    ASSERT_EQ(DB_spatial_ref_create(inst_, &record_), 0);
    // On the second pass the record still holds 1 from the first, yet the row gets 42, so the srid
    // passed in does not choose the new one.
    EXPECT_EQ(record_.srid, std::stoi(c.srid));
    EXPECT_EQ(odbc_.transactions(), commits(1)) << "outside a user's transaction the request commits";
    odbc_.reset();
  }
  // Inside one the caller's commit ends it.
  inst_->user_trans_active = 1;
  expect_find(nullptr);
  expect(kLock);
  expect_find(nullptr);
  expect_int(kMax, {}, "2");
  expect_answer(kInsert, row("3"), "0");
  ASSERT_EQ(DB_spatial_ref_create(inst_, &record_), 0);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixSpatialRefs, AnEqualReferenceAnswersItsSridAndInsertsNothing) {
  expect_find("7");
  // The code is not 0 although the srid is filled in, so a caller has to accept
  // QO_SPATIALREF_EXISTS as an answer. The first find is enough here and no lock is taken.
  EXPECT_EQ(DB_spatial_ref_create(inst_, &record_), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record_.srid, 7);
  // Another connection made it while this one waited for the lock: still one row.
  expect_find(nullptr);
  expect(kLock);
  expect_find("9");
  EXPECT_EQ(DB_spatial_ref_create(inst_, &record_), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record_.srid, 9);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixSpatialRefs, ARefusedInsertLeavesNoSridAndCommitsNothing) {
  // The routine's own code -20025 becomes a permission error and leaves dbms_code at 0, while the
  // engine's -206 becomes a general I/O error and is kept in dbms_code.
  struct Case {
    const char* answer;
    int rc;
    int dbms_code;
  } cases[] = {{"-20025", QO_NO_PERMISSIONS, 0}, {"-206", QO_DB_IO_ERROR, -206}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    expect_find(nullptr);
    expect(kLock);
    expect_find(nullptr);
    expect_int(kMax, {}, "4");
    expect_answer(kInsert, row("5"), c.answer);
    EXPECT_EQ(DB_spatial_ref_create(inst_, &record_), c.rc);
    // The largest srid was 4, so 5 had been worked out and bound; it must not stay in the record,
    // where it would pass for a stored reference.
    EXPECT_EQ(record_.srid, 0);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms_code);
    EXPECT_EQ(std::u16string(inst_->common.xerr.message),
              u"Error executing stored procedure VYRSCRIPT:vyr.insert_spatial_references");
    EXPECT_EQ(odbc_.transactions(), "") << "the caller's pending work stays the caller's";
    odbc_.reset();
  }
}

TEST_F(InformixSpatialRefs, AMissingOrUsedSridIsNeitherAlteredNorDeleted) {
  // A null count marks a query that must not be sent because the check before it has already
  // decided the result.
  struct Case {
    const char* rows;
    const char* layers;
    const char* rasters;
    int rc;
  } cases[] = {
      {"0", nullptr, nullptr, QO_SRID_UNKNOWN},
      {"1", "1", nullptr, QO_SRID_IN_USE},  // a layer's srid or secondary srid
      {"1", "0", "2", QO_SRID_IN_USE},      // a raster column's
  };
  for (bool alter : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (alter ? "alter " : "delete ") << c.rc << (c.rasters ? " raster" : ""));
      record_.srid = 12;
      expect_int(kExists, {"12"}, c.rows);
      // The srid is bound twice, once for each of the two columns the query compares.
      if (c.layers) expect_int(kLayerUses, {"12", "12"}, c.layers);
      if (c.rasters) expect_int(kRasterUses, {"12"}, c.rasters);
      EXPECT_EQ(alter ? DB_spatial_ref_alter(inst_, &record_) : DB_spatial_ref_delete(inst_, 12), c.rc);
      EXPECT_EQ(odbc_.transactions(), "");
      odbc_.reset();
    }
}

TEST_F(InformixSpatialRefs, AnUnusedSridIsAlteredOrDeletedUnderTheLock) {
  // The three counts come before the lock, so a request refused by them never holds the table.
  const auto expect_free = [&] {
    expect_int(kExists, {"12"}, "1");
    expect_int(kLayerUses, {"12", "12"}, "0");
    expect_int(kRasterUses, {"12"}, "0");
    expect(kLock);
  };
  record_.srid = 12;
  expect_free();
  expect_answer(kAlter, row("12"), "0");
  ASSERT_EQ(DB_spatial_ref_alter(inst_, &record_), 0);
  expect_free();
  expect_answer(kDelete, {"12"}, "0");
  ASSERT_EQ(DB_spatial_ref_delete(inst_, 12), 0);
  // Each of the two requests commits once; the transactions add up until the script is reset.
  EXPECT_EQ(odbc_.transactions(), commits(2));
  odbc_.reset();
  // The routine's refusal is mapped and nothing is committed.
  expect_free();
  expect_answer(kDelete, {"12"}, "-20256");
  // A caller gets the same code whether the counts or the routine found the srid in use.
  EXPECT_EQ(DB_spatial_ref_delete(inst_, 12), QO_SRID_IN_USE);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixSpatialRefs, WithoutTheEngineTablesAReferenceReadsAsZeros) {
  inst_->system_tables = 0;
  // The record starts with a non-zero srid, and SetUp filled its names, so the zeros below show
  // that the call cleared them.
  record_.srid = 33;
  ASSERT_EQ(DB_spatial_ref_get_info(inst_, 33, &record_), 0);
  EXPECT_EQ(record_.srid, 0);
  EXPECT_EQ(record_.auth_srid, 0);
  EXPECT_EQ(record_.description[0], 0);
  EXPECT_EQ(record_.auth_name[0], 0);
  EXPECT_EQ(DB_spatial_ref_get_info(inst_, 33, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixSpatialRefs, TheLayersSridIsFoundOrMadeThroughTheLayerRoutine) {
  int32_t srid = 0;
  expect_find("8");
  ASSERT_EQ(vyr::informix::db_srid_find_or_create(inst_, ref_, &srid), 0);
  EXPECT_EQ(srid, 8);
  EXPECT_EQ(ref_->state_flags, 0);
  expect_find(nullptr);
  expect(kLock);
  expect_find(nullptr);
  expect_int(kMax, {}, nullptr);
  // This routine takes thirteen values, not sixteen: a bare coordinate reference has no
  // description, authority name or authority srid to store.
  expect_answer("{ call VYRSCRIPT:vyr.insert_spatial_ref (?,?,?,?,?,?,?,?,?,?,?,?,?)}",
                {"1", "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "0.5", "0.25", "0",
                 "GEOGCS[\"x\"]", "1"},
                "0");
  ASSERT_EQ(vyr::informix::db_srid_find_or_create(inst_, ref_, &srid), 0);
  EXPECT_EQ(srid, 1);
  EXPECT_EQ(odbc_.transactions(), "") << "the caller's transaction holds the new row";
  // A failed find makes nothing.
  expect(ifxtest::kSridFind);
  odbc_.binds(kFound);
  odbc_.fail("HY000", -908, "the server is gone");
  EXPECT_EQ(vyr::informix::db_srid_find_or_create(inst_, ref_, &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);
}

TEST_F(InformixSpatialRefs, EveryStoredReferenceIsListedAndAnEqualOneAnswersItsSrid) {
  expect("SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,"
         "object_flags,srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM VYRSCRIPT:vyr.spatial_references");
  const char* names[] = {"srid",   "description", "auth_name", "auth_srid", "falsex",       "falsey",
                         "xyunits", "falsez",     "zunits",    "falsem",    "munits",       "object_flags",
                         "srtext", "xycluster_tol", "zcluster_tol", "mcluster_tol"};
  for (int i = 0; i < 16; ++i) {
    // Columns 1, 2 and 12 are the description, authority name and reference text; 0, 3 and 11 are
    // integers, and the rest are doubles.
    const bool text = i == 1 || i == 2 || i == 12;
    odbc_.column(names[i], text ? SQL_WVARCHAR : (i < 4 || i == 11 ? SQL_INTEGER : SQL_DOUBLE), text ? 1024 : 15, 0,
                 true);
  }
  odbc_.row({"3", "parcels", "EPSG", "4326", "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
             "1", "GEOGCS[\"x\"]", "0.5", "0.25", "0"});
  odbc_.row({"4", "roads", "", "0", "0", "0", "1000", "0", "1", "0", "1", "0", "UNKNOWN", "0", "0", "0"});
  DB_SREFINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_spatial_ref_get_info_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].srid, 3);
  EXPECT_EQ(list[0].auth_srid, 4326);
  EXPECT_EQ(list[1].srid, 4);
  EXPECT_EQ(list[0].coordref->xy_cluster_tol, 0.5);
  // The copies keep the coordref pointers, so the array can go to free first and the references
  // can still be released through the vector.
  std::vector<DB_SREFINFO> handed(list, list + count);
  std::free(list);
  vyr::common::db_sref_records_free(&handed);

  expect_find("7");
  record_.srid = 0;
  // The check uses the same find as a create but stops there: it takes no lock and adds no row
  // when nothing is equal.
  EXPECT_EQ(DB_spatial_ref_check(inst_, &record_), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record_.srid, 7);
  expect_find(nullptr);
  record_.srid = 0;
  EXPECT_EQ(DB_spatial_ref_check(inst_, &record_), QO_SRID_UNKNOWN) << "none equal";
  EXPECT_EQ(record_.srid, 0);
  EXPECT_EQ(DB_spatial_ref_check(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.transactions(), "") << "reads commit nothing";
}

TEST_F(InformixSpatialRefs, AFailedListReadHandsOutNothingAndWithoutTheEngineTablesTheListIsEmpty) {
  expect("SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,"
         "object_flags,srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM VYRSCRIPT:vyr.spatial_references");
  odbc_.fail("42S02", -206, "The specified table is not in the database.");
  // Both outputs start with values that are not empty, so the test sees them being cleared on
  // failure. The borrowed address is only compared, never read or freed.
  DB_SREFINFO* list = reinterpret_cast<DB_SREFINFO*>(&record_);
  int32_t count = 7;
  EXPECT_LT(DB_spatial_ref_get_info_list(inst_, &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  odbc_.reset();
  inst_->system_tables = 0;
  count = 7;
  EXPECT_EQ(DB_spatial_ref_get_info_list(inst_, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(DB_spatial_ref_get_info_list(inst_, nullptr, &count), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
