// A layer's load-only and normal I/O modes on Informix: load-only drops the R-tree index,
// the registration's row-id index and the adds table's twin, a missing one being no
// failure; normal mode makes each again, the R-tree only where the table has none.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layer_rows_fixture.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

// Normal mode creates the R-tree index only when this gives no row.
constexpr const char* kAnyRtreeIndex =
    " SELECT  si.idxname  FROM    systables st, sysindices si, sysams sa  WHERE   st.tabtype = 'T' AND  st.owner = ?  "
    "AND  st.tabname = ? AND  si.tabid = st.tabid AND  si.amid = sa.am_id AND  sa.am_name = 'rtree' ";

// The layer and the registration describe the same table, ann.parcels. Layer id 7 gives the names
// A7_IX1 and A7_IX1_a, registration id 12 gives r12_vyr_rowid_uk and the adds table a12.
class InformixLayerIoModes : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    layer_.layer_id = 7;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    reg_.registration_id = 12;
    // The row-id flag goes with the unique index and the multiversion flag with the adds table's
    // twin. NormalModeStopsAtAnIndexItCannotMake clears the second one and then expects no
    // statement for A7_IX1_a.
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  }
  // Fails the statement expected just before it, so it has to follow its expect() directly. Native
  // error -319 is the one the drops take as already done.
  void missing() { odbc_.fail("S0012", -319, "Index (a7_ix1) does not exist in the database."); }
  QO_LAYER layer_{};
  DB_REGINFO reg_{};
};

TEST_F(InformixLayerIoModes, LoadOnlyDropsTheLayersOwnIndexesAMissingOneIsNoFailure) {
  expect("DROP INDEX A7_IX1");
  missing();
  expect("DROP INDEX ann.r12_vyr_rowid_uk");
  expect("DROP INDEX A7_IX1_a");
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, &layer_, &reg_, 0), 0);

  // Each drop is tried; the first real failure is the answer.
  expect("DROP INDEX A7_IX1");
  expect("DROP INDEX ann.r12_vyr_rowid_uk");
  // A refusal, unlike -319, is kept as the answer, yet the twin's drop below is still sent.
  odbc_.fail("42000", -134, "No permission.");
  expect("DROP INDEX A7_IX1_a");
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, &layer_, &reg_, 0), QO_NO_PERMISSIONS);

  // Without a registration only the R-tree index is the layer's.
  expect("DROP INDEX A7_IX1");
  // The row-id index and the adds table are both named from the registration id, so neither can be
  // dropped without it.
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, &layer_, nullptr, 0), 0);
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, nullptr, &reg_, 0), QO_INVALID_POINTER);
}

TEST_F(InformixLayerIoModes, NormalModeMakesEveryIndexAgain) {
  // The layer's own indexes go first. Once A7_IX1 is gone, a row from the lookup that follows can
  // only be an index of another name.
  expect("DROP INDEX A7_IX1");
  missing();
  expect("DROP INDEX A7_IX1_a");
  missing();
  expect(kAnyRtreeIndex);
  odbc_.binds({"ann", "parcels"});
  odbc_.column("idxname", SQL_WVARCHAR, 32, 0, false);
  expect("CREATE INDEX A7_IX1 on ann.parcels (shape St_Geometry_Ops) using RTree ");
  expect("UPDATE STATISTICS FOR TABLE ann.parcels");
  expect("CREATE UNIQUE INDEX r12_vyr_rowid_uk on parcels (objectid) ");
  // An index that already exists counts as made: -316 is passed over and the work goes on to the
  // adds table.
  odbc_.fail("S0011", -316, "Index (r12_vyr_rowid_uk) already exists in database.");
  expect("CREATE INDEX A7_IX1_a on VYRSCRIPT:'ann'.a12 (shape St_Geometry_Ops) using RTree ");
  expect("UPDATE STATISTICS FOR TABLE VYRSCRIPT:'ann'.a12");
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &layer_, &reg_, 0), 0);
}

TEST_F(InformixLayerIoModes, NormalModeStopsAtAnIndexItCannotMake) {
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  // A user's R-tree index of another name stays and is enough.
  expect("DROP INDEX A7_IX1");
  missing();
  expect(kAnyRtreeIndex);
  odbc_.binds({"ann", "parcels"});
  odbc_.column("idxname", SQL_WVARCHAR, 32, 0, false);
  // This row takes the place of the CREATE and the statistics update, so the row-id index comes
  // next.
  odbc_.row({"parcels_spx"});
  expect("CREATE UNIQUE INDEX r12_vyr_rowid_uk on parcels (objectid) ");
  // Duplicate row ids mean that the unique index was not made, so -371 is an answer to the caller
  // where -316 above was not.
  odbc_.fail("23000", -371, "Cannot create unique index on column with duplicate data.");
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &layer_, &reg_, 0), QO_OBJECT_EXISTS);

  // The R-tree index failing ends it before the row-id index.
  expect("DROP INDEX A7_IX1");
  expect(kAnyRtreeIndex);
  odbc_.binds({"ann", "parcels"});
  odbc_.column("idxname", SQL_WVARCHAR, 32, 0, false);
  expect("CREATE INDEX A7_IX1 on ann.parcels (shape St_Geometry_Ops) using RTree ");
  // Nothing is scripted after this failure: neither the statistics nor the row-id index is tried.
  odbc_.fail("HY000", -9809, "the column has no operator class");
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &layer_, &reg_, 0), QO_DB_IO_ERROR);
}

TEST_F(InformixLayerIoModes, TheDropsByLayerIdNameTheLayersIndexes) {
  // The drops by id find the layer through the connection's cache, so it must be set up before the
  // first of them.
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  // The layer read by its id once, with the connected user's rights on its table.
  expect(ifxtest::kLayerById);
  odbc_.binds({"7"});
  ifxtest::declare_layer_columns(odbc_);
  odbc_.row(ifxtest::listed_row("7", "ann", "134479888"));
  expect(ifxtest::kTableGrants);
  // Owner and table come first, then the connected user once for each of the four other
  // placeholders in the grants query.
  odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"s--------"});
  expect("DROP INDEX A7_IX1");
  EXPECT_EQ(DB_layer_disable_attr_indices(inst_, 7), 0);
  // No layer query is expected from here on, as the first call left layer 7 in the cache.
  expect("DROP INDEX A7_IX1_a");
  missing();
  EXPECT_EQ(DB_layer_disable_adds_indices(inst_, 7, 12), 0);
  expect("DROP INDEX A7_IX1_a");
  odbc_.fail("42000", -134, "No permission.");
  EXPECT_EQ(DB_layer_disable_adds_indices(inst_, 7, 12), QO_NO_PERMISSIONS);
}

}  // namespace

namespace {

// Deriving from InformixLayerIoModes reuses its SetUp and missing(). The layer under test is the
// one scripted below, reached by its id 7.
class InformixLayerDrop : public InformixLayerIoModes {
 protected:
  // Scripts the reading of layer 7 that comes before the lock. The ASSERT ends only this helper
  // when it fails, not the test that called it.
  void expect_layer() {
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    expect(ifxtest::kLayerById);
    odbc_.binds({"7"});
    ifxtest::declare_layer_columns(odbc_);
    odbc_.row(ifxtest::listed_row("7", "ann", "134479888"));
    expect(ifxtest::kTableGrants);
    odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s--------"});
  }
  // The text the scripted driver records for one commit on the first connection, to compare with
  // odbc_.transactions().
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
};

TEST_F(InformixLayerDrop, TheLockIsHeldUntilTheLayerIsOutOfTheCache) {
  expect_layer();
  // Informix holds a table lock until the transaction ends, so a commit between this and the index
  // drop would let other sessions in too early.
  expect("LOCK TABLE vyrscript:ann.parcels IN EXCLUSIVE MODE ");
  expect("DROP INDEX A7_IX1");
  missing();
  ASSERT_EQ(DB_layer_drop_tables(inst_, 7), 0);
  EXPECT_EQ(odbc_.transactions(), commit()) << "one commit, after the index";
  EXPECT_EQ(db_layer_cache_in_use(inst_), 0);
}

TEST_F(InformixLayerDrop, ATableAlreadyGoneIsNoFailure) {
  expect_layer();
  expect("LOCK TABLE vyrscript:ann.parcels IN EXCLUSIVE MODE ");
  // Error -206 on the lock says that the table is gone. The index drop is still sent, and its -319
  // is no failure either.
  odbc_.fail("S0002", -206, "The specified table (ann.parcels) is not in the database.");
  expect("DROP INDEX A7_IX1");
  missing();
  EXPECT_EQ(DB_layer_drop_tables(inst_, 7), 0);
}

TEST_F(InformixLayerDrop, ARefusedLockChangesNothingAndCommitsNothing) {
  expect_layer();
  expect("LOCK TABLE vyrscript:ann.parcels IN EXCLUSIVE MODE ");
  // Any other lock error ends the call here, so no DROP INDEX is scripted after it.
  odbc_.fail("HY000", -107, "ISAM error: record is locked.");
  EXPECT_EQ(DB_layer_drop_tables(inst_, 7), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(db_layer_cache_in_use(inst_), 1) << "the layer stays cached";
}

}  // namespace
