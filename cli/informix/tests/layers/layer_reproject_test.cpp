// A layer's shapes moved to another srid: positioned updates committed every autocommit
// interval and at the end, a failure leaving the committed slices in place; the whole
// move over the business and adds tables, then the geometry-columns row, with no index
// touched in load-only mode.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layers/ifx_layer_indexes.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace {

using vyr::informix::db_layer_transform_geometries;
using vyr::informix::db_layer_upgrade_spatial_ref;

// The srid condition makes a rerun pick up just the rows still to move, and FOR UPDATE OF is what
// lets each fetched row be updated through the cursor. The trailing blank belongs to the expected
// text.
constexpr const char* kToTransform = "SELECT objectid FROM ann.parcels WHERE ST_SRID(shape) != 5 FOR UPDATE OF shape ";
// The cursor named here has to be the one expect_rows scripts, since WHERE CURRENT OF addresses
// the row that cursor stands on.
constexpr const char* kPositionedUpdate =
    "UPDATE ann.parcels SET shape = ST_Transform(shape,5)::st_multipolygon WHERE CURRENT OF SQLCUR7";

// Registration lookup for the load-only case. Id 12 together with the multiversion flag is what
// brings in a second table, ann.a12, named after the id.
int32_t parcels_versioned(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 12;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

// Fixture for moves to srid 5. Each test scripts the cursor's rows, runs the move and compares the
// complete transaction log, so a surplus commit or a rollback fails it as surely as a lacking
// commit.
class InformixLayerReproject : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // A small interval lets seven rows show two full slices and a remainder: 3, 3 and 1.
    inst_->common.hooks.autocommit = 3;
  }
  // Scripts a cursor whose object ids run from 1 to rows. With 0 the column is still declared, so
  // the select succeeds with an empty result.
  void expect_rows(const char* select, int rows) {
    expect(select);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    for (int i = 1; i <= rows; ++i) {
      const std::string id = std::to_string(i);
      odbc_.row({id.c_str()});
    }
    odbc_.cursor_name("SQLCUR7");
  }
  std::string commits(int n) const {
    std::string all;
    for (int i = 0; i < n; ++i) all += "commit " + std::to_string(first_) + ";";
    return all;
  }
  int transform() { return db_layer_transform_geometries(inst_, u"ann", u"parcels", u"objectid", u"shape",
                                                         u"st_multipolygon", 5); }
};

TEST_F(InformixLayerReproject, UpdatesAreCommittedEveryIntervalAndAtTheEnd) {
  expect_rows(kToTransform, 7);
  // One expectation stands for the seven positioned updates, one for each fetched row.
  expect(kPositionedUpdate);
  ASSERT_EQ(transform(), 0);
  // Commits fall after row 3, after row 6, and at the end for row 7 alone.
  EXPECT_EQ(odbc_.transactions(), commits(3));
  const std::string log = log_text();
  // The logged totals are cumulative, so the last slice reports 7 and not 1.
  for (const char* total : {"after 3 positioned", "after 6 positioned", "after 7 positioned"})
    EXPECT_NE(log.find(total), std::string::npos) << total;
}

TEST_F(InformixLayerReproject, ShapesAlreadyInTheSridChangeNothingButAreCommitted) {
  expect_rows(kToTransform, 0);
  ASSERT_EQ(transform(), 0);
  // The closing commit does not depend on an update having run: no rows still give one commit.
  EXPECT_EQ(odbc_.transactions(), commits(1));
  EXPECT_NE(log_text().find("after 0 positioned updates on table 'parcels'"), std::string::npos);
}

TEST_F(InformixLayerReproject, AFailureKeepsTheCommittedSlices) {
  expect_rows(kToTransform, 7);
  expect(kPositionedUpdate);
  // The fifth execution fails, after rows 1 to 3 were committed and while row 4 is updated but not
  // yet committed.
  odbc_.fail_execution(5, "HY000", -271, "Could not insert new row into the table.");
  EXPECT_EQ(transform(), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), commits(1)) << "the first three stay transformed; a rerun selects the rest";
  EXPECT_EQ(inst_->common.xerr.dbms_code, -271);
}

TEST_F(InformixLayerReproject, ALoadOnlyLayerMovesBothTablesWithoutTouchingAnIndex) {
  inst_->common.hooks.registration_by_name_hook = parcels_versioned;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  char text[64] = "GEOGCS[\"x\"]";
  // The description borrows a local array. It is set back to null before KxCoordRefFree, so that
  // the free never meets stack memory.
  ref->description = text;
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
  ref->object_flags = 1;
  ref->xy_cluster_tol = 0.5, ref->z_cluster_tol = 0.25, ref->m_cluster_tol = 0;
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.eflags = 0x100000;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"ann");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  layer.coordref = ref;

  expect("SELECT shape FROM ann.parcels");
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  // The column's type name read here is what a positioned update casts the transformed shape back
  // to.
  odbc_.column_type_name("shape", "st_multipolygon");
  expect(ifxtest::kSridFind);
  odbc_.binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "GEOGCS[\"x\"]", "1", "0.5",
               "0.25", "0"});
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  // The srid found for the reference, 5, reappears in both cursor selects and as the first value
  // bound to the geometry-columns update.
  odbc_.row({"5"});
  expect_rows(kToTransform, 0);
  expect_rows("SELECT objectid FROM ann.a12 WHERE ST_SRID(shape) != 5 FOR UPDATE OF shape ", 0);
  expect("UPDATE VYRSCRIPT:vyr.geometry_columns SET srid = ? WHERE f_table_schema = ? AND f_table_name = ? AND "
         "f_geometry_column = ? ");
  odbc_.binds({"5", "ann", "parcels", "shape"});
  EXPECT_EQ(db_layer_upgrade_spatial_ref(inst_, &layer), 0);
  // Each of the two empty moves commits once, as an empty move does on its own, and the third
  // commit completes the upgrade.
  EXPECT_EQ(odbc_.transactions(), commits(3));
  EXPECT_NE(log_text().find("Successfully upgraded spatial reference for layer 'parcels'."), std::string::npos);
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

}  // namespace
