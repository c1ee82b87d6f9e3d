// z/OS reaches the Spatial Extender's procedures in SYSPROC (the catalogue views and
// functions stay DB2GSE's): registering a column (-8 -> -129 with a rollback, SQLSTATE
// 23512 -> -129 without one), unregistering (-1006 -> -20, no rollback), dropping a
// reference system and creating a grid index, each call's values bound.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/db2_gse.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kSrsName = "SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";
constexpr const char* kRegister = "call sysproc.ST_register_spatial_column (?,?,?,?,?,?)";

class Db2ZosSpatialExtender : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    std::memset(&layer_, 0, sizeof layer_);
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void expect_call(const char* sql, std::vector<std::string> binds) {
    binds.push_back("<out>");
    binds.push_back("<out>");
    markers_ = binds.size();
    scripted_db2().expect(sql);
    scripted_db2().binds(binds);
  }
  void answer(const char* code, const char* message = "") {
    scripted_db2().output(int(markers_ - 1), code);
    scripted_db2().output(int(markers_), message);
  }
  void expect_srs_name(const char* srid, const char* name) {
    scripted_db2().expect(kSrsName);
    scripted_db2().binds({srid});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    scripted_db2().row({name});
  }
  std::string ends_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  QO_LAYER layer_;
  size_t markers_ = 0;
};

TEST_F(Db2ZosSpatialExtender, RegisteringACallsSysprocAndMapsItsAnswers) {
  struct Case {
    const char* name;
    const char* code;      // the procedure's message code, or none: the call fails
    const char* sqlstate;  // the failed call's
    int rc;
    std::string ends;
  } cases[] = {
      {"registered", "0", nullptr, 0, ""},
      {"no such column", "-8", nullptr, QO_INVALID_SPATIAL_COLUMN, "rollback " + std::to_string(primary_) + ";"},
      {"refused by a check", nullptr, "23512", QO_INVALID_SPATIAL_COLUMN, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_srs_name("4326", "WGS84_SRS_1003");
    expect_call(kRegister, {"GIS", "PARCELS", "SHAPE", "WGS84_SRS_1003"});
    if (c.code) answer(c.code, "GSE0008N column");
    else scripted_db2().fail(c.sqlstate, -545, "check constraint");
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(vyr::db2::db_sp_gselayers_def_insert(inst_, &layer_, 4326), c.rc);
    EXPECT_EQ(ends_since(mark), c.ends);
  }
  EXPECT_EQ(scripted_db2().statements().find("db2gse.ST_"), std::string::npos);
}

TEST_F(Db2ZosSpatialExtender, UnregisteringAColumnTheExtenderDoesNotKnowIsNoLayer) {
  expect_call("call sysproc.ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "PARCELS", "SHAPE"});
  answer("-1006", "GSE1006N not registered");
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_delete(inst_, u"GIS", u"PARCELS", u"SHAPE"), QO_LAYER_NOEXIST);
  EXPECT_EQ(ends_since(mark), "");
}

TEST_F(Db2ZosSpatialExtender, AReferenceSystemInUseIsNotDropped) {
  expect_srs_name("42", "42");
  expect_call("call sysproc.ST_drop_srs (?,?,?)", {"42"});
  answer("-1045", "in use");
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_delete(inst_, 42), QO_SRID_IN_USE);
}

}  // namespace

namespace {

// A layer's spatial index is asked of ST_create_index with the layer's grid sizes, the
// old index dropped first; the procedure's -219 is an index already there, named in the
// extended error.
TEST_F(Db2ZosSpatialExtender, ALayersSpatialIndexIsBuiltByTheExtendersProcedure) {
  layer_.layer_id = 7;
  layer_.gsize1 = 100;
  scripted_db2().expect("DROP INDEX A7_IX1");
  scripted_db2().no_data();
  expect_call("call sysproc.ST_create_index (?,?,?,?,?,?,?,?,?,?,?)",
              {"GIS", "PARCELS", "SHAPE", "GIS", "A7_IX1", "<null>", "100", "0", "0"});
  answer("-219", "GSE0219N index exists");
  EXPECT_EQ(DB_sqltype_create_index(inst_, &layer_), QO_INDEX_EXISTS);
  EXPECT_EQ(inst_->common.xerr.code, QO_INDEX_EXISTS);
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("(A7_IX1)"), std::string::npos);
  EXPECT_EQ(scripted_db2().statements().find("EXTEND USING"), std::string::npos);
}

}  // namespace

namespace {

// The adds table's grid index is asked of ST_create_index too, in the adds table with
// the "_a" name; the procedure's -1006 is no layer, the index named in the error.
TEST_F(Db2ZosSpatialExtender, TheAddsTablesSpatialIndexIsBuiltByTheExtendersProcedure) {
  layer_.layer_id = 7;
  layer_.gsize1 = 100;
  expect_call("call sysproc.ST_create_index (?,?,?,?,?,?,?,?,?,?,?)",
              {"GIS", "A12", "SHAPE", "GIS", "A7_IX1_a", "<null>", "100", "0", "0"});
  answer("-1006", "GSE1006N not registered");
  EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 12), QO_LAYER_NOEXIST);
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("(A7_IX1_a)"), std::string::npos);
  // No grid: no index.
  layer_.gsize1 = 0;
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 12), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
