// What the server tells clients about SQL Server names: the qualification rules, the
// shape-attribute slots, and each attribute's SQL expression on a layer kept in the
// engine's forms (the pseudo-columns) and on one of SQL Server's own type (its methods,
// the row-id column for the feature id, "not available" for the rest).
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

// The layer of a table's spatial column, of an owner in a database.
const std::string kLayerByColumnSql =
    "SELECT " + msstest::kLayerColumns +
    " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON ly.secondary_srid = "
    "sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND ly.database_name = ? AND "
    "ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?";

using msstest::N;
using msstest::Scripted;

TEST(MssDbmsNames, EveryPartIsQualifiedWithADot) {
  int32_t rules = 0;
  VYRWCHAR text[DB_TEXT_OUT_LEN] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(nullptr, text), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, nullptr), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(DB_dbms_get_qualify_rules(&rules, text), 0);
  EXPECT_EQ(rules, 0x3F);
  EXPECT_EQ(N(text), "...");
}

TEST(MssDbmsNames, FourteenShapeAttributeSlotsWithoutNames) {
  int32_t flag = -1, count = -1;
  VYRWCHAR names[DB_SHAPE_ATTR_SLOTS][33];
  for (auto& n : names) n[0] = u'x';
  EXPECT_EQ(DB_dbms_shape_attr_name(nullptr, &count, names), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(DB_dbms_shape_attr_name(&flag, &count, names), 0);
  EXPECT_EQ(flag, 0) << "slots are offered";
  EXPECT_EQ(count, 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(names[i][0], 0) << i;
  EXPECT_EQ(names[14][0], u'x') << "no slot beyond the fourteen is written";
}

class MssShapeAttributes : public Scripted {
 protected:
  DB_SERVER_CONFIG config_{};
  void start() {
    open_ready();
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      if (N(table) != "roads") return QO_TABLE_NOREGISTERED;
      *out = DB_REGINFO{};
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
  }
  // The layer of a table read by the cache: its row as VYR_layers holds it.
  void expect_layer(const char* table, const char* eflags) {
    odbc_.expect(kLayerByColumnSql.c_str());
    msstest::describe_layer_columns(odbc_);
    odbc_.row(msstest::layer_row("7", table, "SHAPE", "editor1", false, eflags));
  }
  int resolve(const char16_t* table, int32_t attribute, std::string* out) {
    std::vector<VYRWCHAR> text(DB_TEXT_OUT_LEN, u'x');
    const int rc = DB_dbms_shape_attr_name_resolve(inst_, table, u"SHAPE", attribute, text.data());
    *out = N(text.data());
    return rc;
  }
};

TEST_F(MssShapeAttributes, PseudoColumnsOfALayerInTheEnginesForms) {
  start();
  expect_layer("parcels", "16777232");  // binary features
  odbc_.binds({"gisdb", "parcels", "SHAPE", "editor1"});
  const char* names[] = {"numofpts", "entity", "eminx",       "emaxx",       "eminy", "emaxy", "eminz",
                         "emaxz",    "min_measure", "max_measure", "area",  "len",   "anno_text", "fid"};
  for (int32_t a = 0; a < 14; ++a) {
    std::string text;
    ASSERT_EQ(resolve(u"parcels", a, &text), 0) << a;
    EXPECT_EQ(text, std::string("SHAPE.") + names[a]);
  }
  EXPECT_EQ(msstest::bound_values(odbc_).front(), "1=gisdb;2=parcels;3=SHAPE;4=editor1;")
      << "the connected user's table of the current database";
}

TEST_F(MssShapeAttributes, MethodsOfANativeGeometryAndTheRowIdColumn) {
  start();
  expect_layer("roads", "134217732");  // SQL Server's geometry type
  odbc_.binds({"gisdb", "roads", "SHAPE", "editor1"});
  const struct {
    int32_t attribute;
    int rc;
    const char* text;
  } cases[] = {
      {0, 0, "SHAPE.STNumPoints()"}, {10, 0, "SHAPE.STArea()"},  {11, 0, "SHAPE.STLength()"},
      {13, 0, "OBJECTID"},           {1, QO_OPERATION_NOT_AVAILABLE, ""}, {2, QO_OPERATION_NOT_AVAILABLE, ""},
      {12, QO_OPERATION_NOT_AVAILABLE, ""}, {14, QO_INVALID_PARAM_VALUE, ""}, {-1, QO_INVALID_PARAM_VALUE, ""},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(resolve(u"roads", c.attribute, &text), c.rc) << c.attribute;
    EXPECT_EQ(text, c.text) << c.attribute;
  }
}

// A layer kept in a geography column is native too; a table the registration hook does
// not know has no feature id to name.
TEST_F(MssShapeAttributes, AGeographyLayerOfAnUnregisteredTable) {
  start();
  expect_layer("rivers", "32772");  // SQL Server's geography type
  odbc_.binds({"gisdb", "rivers", "SHAPE", "editor1"});
  std::string text;
  EXPECT_EQ(resolve(u"rivers", 11, &text), 0);
  EXPECT_EQ(text, "SHAPE.STLength()");
  EXPECT_EQ(resolve(u"rivers", 13, &text), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(text, "");
}

TEST_F(MssShapeAttributes, NoLayerOnTheColumn) {
  start();
  odbc_.expect(kLayerByColumnSql.c_str());
  odbc_.binds({"gisdb", "lakes", "SHAPE", "editor1"});
  msstest::describe_layer_columns(odbc_);
  std::string text;
  EXPECT_EQ(resolve(u"lakes", 0, &text), QO_LAYER_NOEXIST);
  EXPECT_EQ(text, "");
  VYRWCHAR out[8];
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, nullptr, u"SHAPE", 0, out), QO_INVALID_POINTER);
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, u"lakes", u"SHAPE", 0, nullptr), QO_INVALID_POINTER);
}

}  // namespace
