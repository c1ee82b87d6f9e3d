// A new layer checked against the shapes its table holds: an empty table keeps the
// client's extent and reference; stored shapes give theirs, when the column's type
// accepts the layer's shape types; a table without the column or the functions is no
// failure.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace {

constexpr const char* kExtent =
    "select max(st_srid(shape)), min(qo_xmin(shape)), min(qo_ymin(shape)), max(qo_xmax(shape)), max(qo_ymax(shape)), "
    "min(qo_zmin(shape)), min(qo_mmin(shape)),  max(qo_zmax(shape)), max(qo_mmax(shape))  from ann.parcels where "
    "shape is not null";

class InformixLayerVerify : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    std::strcpy(text_, "PROJCS[\"client\"]");
    ref_->description = text_;
    layer_.coordref = ref_;
    layer_.eflags = 0x10 | 0x40000;
    layer_.maxx = 10, layer_.maxy = 20;
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  }
  void TearDown() override {
    ref_->description = nullptr;
    KxCoordRefFree(ref_);
    ScriptedEngine::TearDown();
  }
  void expect_extent(const char* srid) {
    expect(kExtent);
    odbc_.column("srid", SQL_INTEGER, 10, 0, true);
    for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
      odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    odbc_.row({srid, "1", "2", "30", "40", nullptr, nullptr, nullptr, nullptr});
  }
  void expect_type(const char* type) {
    expect("SELECT shape FROM ann.parcels");
    odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
    odbc_.column_type_name("shape", type);
  }
  QO_LAYER layer_{};
  KxCoordRef* ref_ = nullptr;
  char text_[1024] = {};
};

TEST_F(InformixLayerVerify, AnEmptyTableKeepsTheClientsExtentAndReference) {
  expect_extent(nullptr);
  ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_TRUE(layer_.eflags & 0x8000000) << "shapes stored in the DBMS's own type";
  EXPECT_EQ(layer_.maxx, 10);
  EXPECT_STREQ(ref_->description, "PROJCS[\"client\"]");
}

TEST_F(InformixLayerVerify, StoredShapesGiveTheirExtentAndReference) {
  expect_extent("5");
  expect_type("st_multipolygon");
  expect("select falsex, falsey, xyunits,falsez,zunits,falsem,munits,srtext from VYRSCRIPT:vyr.spatial_references "
         "where srid = ?");
  odbc_.binds({"5"});
  for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  odbc_.column("srtext", SQL_WVARCHAR, 1024, 0, true);
  odbc_.row({"-400", "-400", "1000000", "0", "1", "0", "1", "GEOGCS[\"stored\"]   "});
  ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_EQ(layer_.minx, 1);
  EXPECT_EQ(layer_.maxy, 40);
  EXPECT_EQ(ref_->falsex, -400);
  EXPECT_EQ(ref_->xyunits, 1000000);
  EXPECT_STREQ(ref_->description, "GEOGCS[\"stored\"]") << "trailing blanks dropped, in the reference's own buffer";
  EXPECT_EQ(ref_->description, text_);
}

// A reference that held no value takes the stored system at the layer's precision (the
// server holds the two to agree); one the client filled keeps its own.
TEST_F(InformixLayerVerify, AnEmptyReferenceTakesTheLayersPrecision) {
  const struct {
    bool empty;
    int32_t layer_flags, client_precision, precision;
  } cases[] = {{true, 0x80, 32, 64}, {true, 0, 64, 32}, {false, 0x80, 32, 32}};
  for (const auto& c : cases) {
    ASSERT_EQ(KxCoordRefSetPrecision(ref_, c.client_precision), 0);
    if (c.empty) ref_->state_flags |= KX_CR_STATE_EMPTY;
    else ref_->state_flags &= ~KX_CR_STATE_EMPTY;
    layer_.eflags = 0x10 | 0x40000 | c.layer_flags;
    expect_extent("4326");
    expect_type("st_multipolygon");
    expect("select falsex, falsey, xyunits,falsez,zunits,falsem,munits,srtext from VYRSCRIPT:vyr.spatial_references "
           "where srid = ?");
    odbc_.binds({"4326"});
    for (const char* f : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
      odbc_.column(f, SQL_DOUBLE, 15, 0, false);
    odbc_.column("srtext", SQL_WVARCHAR, 1024, 0, true);
    odbc_.row({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "GEOGCS[\"stored\"]"});
    ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0) << c.empty << " " << c.layer_flags;
    EXPECT_EQ(ref_->precision, c.precision) << c.empty << " " << c.layer_flags;
    EXPECT_EQ((ref_->object_flags & KX_CR_PRECISION_64) != 0, c.precision == 64);
    EXPECT_FALSE(ref_->state_flags & KX_CR_STATE_EMPTY) << "the reference holds the stored system now";
  }
}

TEST_F(InformixLayerVerify, AColumnOfAnotherShapeTypeIsRefused) {
  expect_extent("5");
  expect_type("st_point");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(layer_.maxx, 10) << "nothing taken over";
}

TEST_F(InformixLayerVerify, ATableWithoutTheColumnIsNoFailure) {
  expect(kExtent);
  odbc_.fail_prepare("S0022", -217, "Column (shape) not found in any table in the query.");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), 0);
  expect(kExtent);
  odbc_.fail_prepare("HY000", -908, "the server is gone");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);
}

constexpr const char* kTabtype = "SELECT tabtype FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = ?";

int32_t registered_with_rowid(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 8;
  out->object_flags = DB_REG_ROWID_COLUMN;
  std::memcpy(out->rowid_column, u"objectid", 18);
  return 0;
}

// The table a layer is about to stand on, as the user names it: the user's own, its
// column not named like it, a nullable spatial column or none yet; a view gets the view
// bit and no row-id column.
class InformixLayerVerifyTable : public InformixLayerVerify {
 protected:
  void SetUp() override {
    InformixLayerVerify::SetUp();
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"editor1.parcels");
    inst_->common.hooks.registration_by_name_hook = registered_with_rowid;
  }
  void expect_tabtype(const char* type) {
    expect(kTabtype);
    odbc_.binds({"editor1", "parcels"});
    odbc_.column("tabtype", SQL_CHAR, 1, 0, false);
    if (type) odbc_.row({type});
  }
  void expect_column(const char* type, bool nullable) {
    expect("SELECT shape FROM editor1.parcels");
    odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, nullable);
    odbc_.column_type_name("shape", type);
  }
};

TEST_F(InformixLayerVerifyTable, TheColumnDecidesAndOnlyReadsAreCommitted) {
  struct Case {
    const char* name;
    const char* tabtype;  // null: no catalogue row
    const char* type;     // null: the column is not there
    bool nullable;
    int rc;
    bool view_bit;
    int commits;
  } cases[] = {
      {"a nullable spatial column", "T", "st_multipolygon", true, 0, false, 1},
      {"a view's", "V", "st_geometry", true, 0, true, 1},
      {"no such column yet", "T", nullptr, true, 0, false, 1},
      {"not spatial", "T", "integer", true, QO_INVALID_COLUMN_KIND, false, 0},
      {"NOT NULL", "T", "st_point", false, QO_COLUMN_NOT_NULLABLE, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer_.eflags = 0x10;
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"editor1.parcels");
    expect_tabtype(c.tabtype);
    if (c.type) {
      expect_column(c.type, c.nullable);
    } else {
      expect("SELECT shape FROM editor1.parcels");
      odbc_.fail_prepare("42S22", -217, "Column (shape) not found in any table in the query.");
    }
    const int before = odbc_.counts().commits;
    DB_REGINFO reg{};
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, &reg), c.rc);
    EXPECT_EQ((layer_.eflags & 0x20000000) != 0, c.view_bit);
    EXPECT_EQ(odbc_.counts().commits - before, c.commits);
    EXPECT_EQ(std::u16string(layer_.table_name), u"parcels");
    EXPECT_EQ(reg.registration_id, 8) << "the registration goes to the caller";
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixLayerVerifyTable, AnotherOwnersTableOrAColumnNamedLikeItsTableRunsNothing) {
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ann.parcels");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_NOT_OWNER);
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shape");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_INVALID_SPATIAL_COLUMN_NAME);

  // A table missing from the catalogue is missing for its SELECT too.
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  expect_tabtype(nullptr);
  expect("SELECT shape FROM editor1.parcels");
  odbc_.fail_prepare("42S02", -206, "The specified table (parcels) is not in the database.");
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, nullptr), QO_TABLE_NOEXIST);
}

// A table registered without a row-id column is given the engine's OBJECTID, through the
// build's row-id column export: added, its rows (none here) numbered, its unique index
// made and the column made NOT NULL, each DDL committed as it runs; the registry row then
// names the column.
TEST_F(InformixLayerVerifyTable, ATableWithoutARowIdColumnIsGivenOne) {
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    out->registration_id = 8;
    return 0;
  };
  expect_tabtype("T");
  expect_column("st_polygon", true);
  expect("SELECT OBJECTID FROM editor1.parcels");
  odbc_.fail_prepare("42S22", -217, "Column (objectid) not found in any table in the query.");
  expect("ALTER TABLE editor1.parcels ADD OBJECTID INTEGER");
  expect("DROP INDEX r8_vyr_rowid_uk");
  expect("SELECT ROWID FROM editor1.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  expect("UPDATE editor1.parcels SET OBJECTID = ? WHERE ROWID = ?");
  expect("CREATE UNIQUE INDEX r8_vyr_rowid_uk on parcels (OBJECTID) ");
  expect("ALTER TABLE editor1.parcels MODIFY (OBJECTID INTEGER NOT NULL)");
  expect("SELECT MAX(OBJECTID) FROM   editor1.parcels");
  odbc_.column("(max)", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  expect("{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}");
  odbc_.binds({"8", "OBJECTID", "<null>", "3", "<null>", "0", "<null>"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  DB_REGINFO reg{};
  const int before = odbc_.counts().commits;
  EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, &reg), 0) << odbc_.faults();
  EXPECT_EQ(std::u16string(reg.rowid_column), u"OBJECTID");
  EXPECT_EQ(reg.object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED), DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
  EXPECT_EQ(std::u16string(reg.table_name), u"parcels");
  EXPECT_EQ(odbc_.counts().commits - before, 6)
      << "four DDL statements, the registry row's write, and the reads end the connection's own unit of work";
}

// A table not registered yet gets the column alone: its unique index is named with the
// registration's id, which the registration that follows has (an index named for no id
// would stand in the way of the next such table's).
TEST_F(InformixLayerVerifyTable, ATableNotRegisteredYetIsGivenTheColumnWithoutAnIndex) {
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO*) -> int32_t {
    return QO_TABLE_NOREGISTERED;
  };
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "the column there" : "the column added");
    expect_tabtype("T");
    expect_column("st_polygon", true);
    expect("ALTER TABLE editor1.parcels ADD OBJECTID INTEGER");
    if (exists) odbc_.fail_prepare("42S21", -328, "Column (objectid) already exists in the table.");
    DB_REGINFO reg{};
    EXPECT_EQ(DB_layer_verify_table(inst_, &layer_, &reg), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(std::u16string(reg.rowid_column), u"OBJECTID");
    EXPECT_EQ(reg.object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED),
              DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
    EXPECT_EQ(reg.registration_id, 0);
    odbc_.reset();
  }
}

}  // namespace
