// An existing table made spatial on Informix: its column added only where it is missing,
// typed by the layer's shape kinds, a SERIAL NOT NULL column of the table's own owner
// taken as its row-id column, and the rows numbered only where their ids are not usable.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kCount = "SELECT COUNT(*) FROM vyrscript:ann.parcels WHERE shape IS NOT NULL";
constexpr const char* kSerial =
    "SELECT col.colname FROM syscolumns col, systables tab WHERE tab.tabname = ? AND tab.owner = ? AND tab.tabid = "
    "col.tabid AND col.coltype = 258";

// ann.parcels registered, with or without its row-id column.
int32_t with_rowid(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 6, out->minimum_id = 1;
  out->object_flags = DB_REG_ROWID_COLUMN;
  std::memcpy(out->rowid_column, u"objectid", 18);
  return 0;
}
int32_t without_rowid(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 6, out->minimum_id = 1;
  return 0;
}

class InformixLayerAlterTable : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"vyrscript");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.eflags = 0x10;
    layer_.gsize1 = -1.0;  // no spatial index asked for
    inst_->common.hooks.registration_by_name_hook = with_rowid;
  }
  void expect_count(const char* shapes) {
    expect(kCount);
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
    odbc_.row({shapes});
  }
  void expect_minimum(const char* column, const char* value) {
    expect((std::string("SELECT MIN(") + column + ") FROM vyrscript:ann.parcels").c_str());
    odbc_.column("(min)", SQL_BIGINT, 19, 0, true);
    odbc_.row({value});
  }
  QO_LAYER layer_{};
};

// The column missing: one ALTER with the type the layer's kinds give, no storage clause
// without a keyword.
TEST_F(InformixLayerAlterTable, AMissingColumnIsAddedWithTheTypeOfTheLayersShapes) {
  struct Case {
    int32_t eflags;
    const char* type;
  } cases[] = {
      {0x10 | 0x40000, "ST_MultiPolygon"}, {0x10, "ST_Polygon"},   {0x2, "ST_Point"},
      {0x4 | 0x40000, "ST_MultiLineString"}, {0x2 | 0x4, "ST_Geometry"}, {0x2 | 0x4 | 0x10 | 0x40000, "ST_Geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    layer_.eflags = c.eflags;
    expect(kCount);
    odbc_.fail_prepare("42S22", -217, "Column (shape) not found in any table in the query.");
    expect((std::string("ALTER TABLE vyrscript:ann.parcels ADD ( shape ") + c.type + ")").c_str());
    expect_minimum("objectid", "1");
    DB_REGINFO reg{};
    EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// A registration without a row-id column gets the engine's OBJECTID with the shape
// column, and its registry row says so at once (the layer's own registration write that
// follows starts from the row as stored).
TEST_F(InformixLayerAlterTable, AnAddedRowIdColumnIsWrittenToTheRegistryRow) {
  inst_->common.hooks.registration_by_name_hook = without_rowid;
  expect(kCount);
  odbc_.fail_prepare("42S22", -217, "Column (shape) not found in any table in the query.");
  expect("ALTER TABLE vyrscript:ann.parcels ADD ( shape ST_Polygon)");
  expect("SELECT OBJECTID FROM ann.parcels");
  odbc_.fail_prepare("42S22", -217, "Column (objectid) not found in any table in the query.");
  expect("ALTER TABLE ann.parcels ADD OBJECTID INTEGER");
  expect("DROP INDEX r6_vyr_rowid_uk");
  expect("SELECT ROWID FROM ann.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  expect("UPDATE ann.parcels SET OBJECTID = ? WHERE ROWID = ?");
  expect("CREATE UNIQUE INDEX r6_vyr_rowid_uk on parcels (OBJECTID) ");
  expect("ALTER TABLE ann.parcels MODIFY (OBJECTID INTEGER NOT NULL)");
  expect("SELECT MAX(OBJECTID) FROM   ann.parcels");
  odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
  odbc_.row({nullptr});
  expect("{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}");
  odbc_.binds({"6", "OBJECTID", "<null>", "3", "<null>", "1", "<null>"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  expect_minimum("OBJECTID", nullptr);
  expect("SELECT ROWID FROM vyrscript:ann.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  expect("UPDATE vyrscript:ann.parcels SET OBJECTID = ? WHERE ROWID = ?");
  DB_REGINFO reg{};
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(std::u16string(reg.rowid_column), u"OBJECTID");
}

// The column there: no ALTER. A registration without a row-id column takes the table's
// SERIAL NOT NULL column, looked for in the table of the layer's owner only.
TEST_F(InformixLayerAlterTable, AnExistingColumnIsKeptAndASerialColumnServesAsRowId) {
  inst_->common.hooks.registration_by_name_hook = without_rowid;
  expect_count("3");
  expect(kSerial);
  odbc_.binds({"parcels", "ann"});
  odbc_.column("colname", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"fid"});
  expect_minimum("fid", "5");
  DB_REGINFO reg{};
  ASSERT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);
  EXPECT_EQ(std::u16string(reg.rowid_column), u"fid");
  EXPECT_EQ(reg.object_flags & DB_REG_ROWID_COLUMN, DB_REG_ROWID_COLUMN);
  EXPECT_EQ(std::u16string(reg.owner), u"ann");
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  // Two such columns name no row: neither is taken.
  expect_count("3");
  expect(kSerial);
  odbc_.binds({"parcels", "ann"});
  odbc_.column("colname", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"fid"});
  odbc_.row({"fid2"});
  DB_REGINFO other{};
  ASSERT_EQ(DB_layer_alter_user_table(inst_, &layer_, &other), 0);
  EXPECT_EQ(other.rowid_column[0], 0);
}

// Ids below 1 are numbered again; a count the DBMS refuses ends the run, committing
// nothing of the client's.
TEST_F(InformixLayerAlterTable, RowsAreNumberedOnlyWhereTheirIdsAreNotUsable) {
  expect_count("2");
  expect_minimum("objectid", nullptr);
  expect("SELECT ROWID FROM vyrscript:ann.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"257"});
  odbc_.row({"258"});
  expect("UPDATE vyrscript:ann.parcels SET objectid = ? WHERE ROWID = ?");
  odbc_.binds({"1", "257"});
  odbc_.binds({"2", "258"});
  DB_REGINFO reg{};
  ASSERT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), 0);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  expect(kCount);
  odbc_.fail_prepare("HY000", -908, "Attempt to connect to database server failed.");
  const int before = odbc_.counts().commits;
  EXPECT_EQ(DB_layer_alter_user_table(inst_, &layer_, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().commits, before);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);
}

}  // namespace
