// The Oracle Spatial index of SDO_GEOMETRY layers over the scripted client: the
// PARAMETERS clause from the keyword's SDO parameters, the index made on the layer's
// table or on another, dropped, and what Oracle answers.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_dbtune.h"
#include "stream/ora_sdo_index.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace vyr::ora::ora_sdo_index_test {
namespace {

using vyr::ora::testing::w;

constexpr char kDescribe[] = "SELECT SHAPE FROM GIS.ROADS";
constexpr char kHead[] = "CREATE INDEX GIS.A12_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX ";

class OraSdoIndexTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    layer.layer_id = 12;
    layer.eflags = 0x8000000;
    layer.gsize1 = 0;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_dbtune_keyword_init(&keyword), 0);
  }
  void TearDown() override {
    vyr::common::db_dbtune_keyword_free(&keyword);
    OraInstanceTest::TearDown();
  }
  void describe(const char* sql, int type) {
    script.expect(sql);
    script.column("SHAPE", type, type == SQLT_NTY ? 0 : 22);
    if (type == SQLT_NTY) script.column_object("SDO_GEOMETRY", "MDSYS");
  }
  DB_DBTUNE_SDO_PARAMS params() {
    DB_DBTUNE_SDO_PARAMS p{};
    EXPECT_EQ(db_dbtune_get_sdo_params(&keyword, &p), 0);
    return p;
  }
  QO_LAYER layer{};
  DB_DBTUNE_KEYWORD keyword{};
};

TEST_F(OraSdoIndexTest, TheParametersClauseHasThePartsThatAreSet) {
  struct Case {
    const char* what;
    int32_t maxlevel, commit;
    const char16_t* shape;
    double gsize1;
    int rc;
    const char* clause;
  } cases[] = {
      {"the export's defaults", 30, 100, u"", 0, 0, " PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 100')"},
      {"with the index shape", -1, 1000, u"LAYER_GTYPE=POINT", -2, 0,
       " PARAMETERS('SDO_COMMIT_INTERVAL = 1000,LAYER_GTYPE=POINT')"},
      {"nothing set: no clause", -1, -1, u"", 0, 0, ""},
      {"no spatial index: no clause", 30, 100, u"", -1, 0, ""},
      {"a grid index is refused", 30, 100, u"", 1000, QO_INVALID_SPATIAL_INDEX, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_DBTUNE_SDO_PARAMS p{};
    p.maxlevel = c.maxlevel;
    p.commit_interval = c.commit;
    vyr::core::wcopy(p.index_shape, kSdoIndexParamsLen, c.shape);
    layer.gsize1 = c.gsize1;
    std::u16string sql = u"HEAD";
    EXPECT_EQ(db_sqltype_make_index_parameters(&inst, &sql, &layer, p), c.rc);
    EXPECT_EQ(vyr::core::narrow(sql), std::string("HEAD") + c.clause);
  }
}

TEST_F(OraSdoIndexTest, TheLayersIndexIsMadeAndOraclesAnswersRead) {
  struct Case {
    const char* what;
    int create_error;
    int rc;
    int rollbacks;
  } cases[] = {
      {"made", 0, 0, 0},
      {"already there", 29879, 0, 0},
      {"a name in use", 1702, 0, 0},
      {"refused", 13203, QO_DB_IO_ERROR, 1},
  };
  DB_DBTUNE_SDO_PARAMS p = params();
  p.maxlevel = 30;
  p.commit_interval = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    describe(kDescribe, SQLT_NTY);
    script.expect((std::string(kHead) + " PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 100')").c_str());
    if (c.create_error) script.fail(c.create_error, "refused");
    const int before = script.counts().rollbacks;
    EXPECT_EQ(db_sqltype_create_index(&inst, &layer, p), c.rc);
    EXPECT_EQ(script.counts().rollbacks - before, c.rollbacks);
    if (c.rc) {
      EXPECT_EQ(inst.common.xerr.dbms_code, c.create_error);
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("(MDSYS.SPATIAL_INDEX)"), std::string::npos)
          << vyr::core::narrow(inst.common.xerr.message);
    }
  }
  EXPECT_NE(log_text().find("db_sqltype_create_index() ExImmed Error (13203) SQL: CREATE INDEX GIS.A12_IX1"),
            std::string::npos)
      << log_text();
  // A column of no object type, before any DDL.
  describe(kDescribe, SQLT_NUM);
  EXPECT_EQ(db_sqltype_create_index(&inst, &layer, p), QO_INVALID_COLUMN_KIND);
  // A layer kept without its storage describes its column and runs no DDL.
  layer.eflags |= 0x20;
  describe(kDescribe, SQLT_NTY);
  EXPECT_EQ(db_sqltype_create_index(&inst, &layer, p), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSdoIndexTest, ALayerWithoutSpatialIndexLosesIt) {
  // A create that only drops answers 0 whatever the drop answered, so the drop's failure
  // must not roll back the caller's work; the drop asked for itself still does.
  layer.gsize1 = -1;
  script.expect("DROP INDEX A12_IX1 ");
  script.fail(1418, "specified index does not exist");
  int rollbacks = script.counts().rollbacks;
  EXPECT_EQ(db_sqltype_create_index(&inst, &layer, params()), 0);
  EXPECT_EQ(script.counts().rollbacks - rollbacks, 0) << "the caller's transaction was rolled back";
  EXPECT_NE(log_text().find("db_sqltype_create_index: drop_spidx ret=1418"), std::string::npos) << log_text();
  script.expect("DROP INDEX A12_IX1 ");
  script.fail(1418, "specified index does not exist");
  rollbacks = script.counts().rollbacks;
  EXPECT_EQ(db_sqltype_drop_index(&inst, &layer), 1418);
  EXPECT_EQ(script.counts().rollbacks - rollbacks, 1);
  script.expect("DROP INDEX A12_IX1 ");
  script.fail(1702, "a view is not appropriate here");
  EXPECT_EQ(db_sqltype_drop_index(&inst, &layer), 0);
  layer.eflags |= 0x20;
  EXPECT_EQ(db_sqltype_drop_index(&inst, &layer), 0);
}

TEST_F(OraSdoIndexTest, IndexesOnOtherTablesTakeTheAddsTablesClause) {
  const char* describe_adds = "SELECT SHAPE FROM GIS.A7";
  const std::string head = "CREATE INDEX GIS.A7_SIDX ON GIS.A7(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX ";
  struct Case {
    const char* what;
    const char* index_shape;
    const char* a_index_shape;
    const char16_t* given;
    std::string tail;
  } cases[] = {
      {"the adds table's clause", "LAYER_GTYPE=LINE", "SDO_LEVEL=4", nullptr, " PARAMETERS('SDO_LEVEL=4')"},
      {"the table's own clause when that is empty", "LAYER_GTYPE=LINE", "", nullptr,
       " PARAMETERS('LAYER_GTYPE=LINE')"},
      {"neither: a blank", "", "", nullptr, " PARAMETERS(' ')"},
      {"the caller's text as it is", "LAYER_GTYPE=LINE", "", u"PARAMETERS('SDO_LEVEL=8')",
       " PARAMETERS('SDO_LEVEL=8')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"SDO_INDEX_SHAPE", w(c.index_shape)), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"SDO_A_INDEX_SHAPE", w(c.a_index_shape)), 0);
    describe(describe_adds, SQLT_NTY);
    script.expect((head + c.tail).c_str());
    EXPECT_EQ(db_sqltype_create_index_by_param(&inst, u"GIS.A7", u"GIS.A7_SIDX", u"SHAPE", c.given, &keyword), 0);
  }
  describe(describe_adds, SQLT_CHR);
  EXPECT_EQ(db_sqltype_create_index_by_param(&inst, u"GIS.A7", u"GIS.A7_SIDX", u"SHAPE", nullptr, &keyword),
            QO_INVALID_COLUMN_KIND);
}

// The export reads the layer's keyword (DEFAULTS when it names none) and fills what the
// keyword leaves unset: a keyword without SDO settings gives the defaults' clause, one
// that sets them its own values.
TEST_F(OraSdoIndexTest, TheExportTakesTheKeywordsSettingsOrTheDefaults) {
  inst.admin_schema = u"VYR";
  inst.common.backend = vyr::ora::services();
  auto bound = [](const char* name, const std::string& value) {
    return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
  };
  // The keyword's rows (and DEFAULTS'), read upper-cased.
  auto read = [&](const std::string& keyword, const std::vector<std::vector<const char*>>& rows) {
    {
      std::string sql = "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
                        ":upper_lyr_keyword";
      std::string binds = bound(":upper_lyr_keyword", keyword);
      if (keyword != "DEFAULTS") {
        sql += "  OR keyword = :default_keyword";
        binds += "; " + bound(":default_keyword", "DEFAULTS");
      }
      script.expect(sql.c_str());
      script.binds({binds});
      for (const auto& r : rows) script.row(r);
    }
  };
  struct Case {
    const char* what;
    const char16_t* config;
    std::string keyword;
    std::vector<std::vector<const char*>> rows;
    std::string clause;
  } cases[] = {
      {"no keyword: DEFAULTS, nothing set", u"", "DEFAULTS", {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}},
       " PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 100')"},
      {"a keyword that sets its own", u"ROADS_KW", "ROADS_KW",
       {{"ROADS_KW", "SDO_COMMIT_INTERVAL", "500"}, {"ROADS_KW", "SDO_INDEX_SHAPE", "LAYER_GTYPE=LINE"}},
       " PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 500,LAYER_GTYPE=LINE')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::db_dbtune_cache_free(&inst);
    vyr::core::wcopy(layer.layer_config, QO_LAYER_KEYWORD_LEN, c.config);
    read(c.keyword, c.rows);
    describe(kDescribe, SQLT_NTY);
    script.expect((std::string(kHead) + c.clause).c_str());
    EXPECT_EQ(DB_sqltype_create_index(&inst, &layer), 0) << script.faults();
  }
  vyr::common::db_dbtune_cache_free(&inst);
  EXPECT_EQ(script.faults(), "");
}

// Names and DBTUNE texts are written into the DDL: a name that is no identifier and a
// clause text with a quote (it would end the PARAMETERS literal) or a ';' are refused
// before any statement; a well-formed quoted name goes in as it is.
TEST_F(OraSdoIndexTest, NamesAndClauseTextsThatWouldBreakTheDdlAreRefused) {
  struct Case {
    const char* what;
    const char16_t *owner, *table, *column;
  } names[] = {
      {"a table with a statement behind it", u"GIS", u"ROADS(SHAPE); DROP TABLE GIS.X", u"SHAPE"},
      {"a column closing the list", u"GIS", u"ROADS", u"SHAPE) --"},
      {"an owner with an open quote", u"\"GIS", u"ROADS", u"SHAPE"},
  };
  DB_DBTUNE_SDO_PARAMS p{};
  p.maxlevel = 30;
  p.commit_interval = 100;
  for (const Case& c : names) {
    SCOPED_TRACE(c.what);
    QO_LAYER l = layer;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, c.owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, c.table);
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, c.column);
    EXPECT_EQ(db_sqltype_create_index(&inst, &l, p), QO_INVALID_NAME);
    const std::u16string table = std::u16string(c.owner) + u"." + c.table;
    EXPECT_EQ(db_sqltype_create_index_by_param(&inst, table.c_str(), u"GIS.A7_SIDX", c.column, nullptr, &keyword),
              QO_INVALID_NAME);
  }
  EXPECT_EQ(db_sqltype_create_index_by_param(&inst, u"GIS.A7", u"GIS.A7_SIDX ON GIS.B", u"SHAPE", nullptr, &keyword),
            QO_INVALID_NAME);

  for (const char16_t* text : {u"LAYER_GTYPE=POINT') --", u"LAYER_GTYPE=POINT; DROP TABLE X"}) {
    SCOPED_TRACE(vyr::core::narrow(text));
    vyr::core::wcopy(p.index_shape, kSdoIndexParamsLen, text);
    std::u16string sql = u"HEAD";
    EXPECT_EQ(db_sqltype_make_index_parameters(&inst, &sql, &layer, p), QO_INVALID_PARAM_VALUE);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"SDO_A_INDEX_SHAPE", text), 0);
    describe("SELECT SHAPE FROM GIS.A7", SQLT_NTY);
    EXPECT_EQ(db_sqltype_create_index_by_param(&inst, u"GIS.A7", u"GIS.A7_SIDX", u"SHAPE", nullptr, &keyword),
              QO_INVALID_PARAM_VALUE);
  }

  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"\"Roads\"");
  p.index_shape[0] = 0;
  describe("SELECT SHAPE FROM GIS.\"Roads\"", SQLT_NTY);
  script.expect(
      "CREATE INDEX GIS.A12_IX1 ON GIS.\"Roads\"(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX  "
      "PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 100')");
  EXPECT_EQ(db_sqltype_create_index(&inst, &layer, p), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora::ora_sdo_index_test
