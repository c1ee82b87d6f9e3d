// A table's columns described over the scripted Oracle client: the DBMS's select list
// with row-id kinds and the layer's shape column, and the server's registered columns.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_table_describe.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace ora_table_describe_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraTableDescribeTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    config.int64types = 1;
    inst.config = &config;
  }
  // The roads table: a 64-bit id, a 32-bit id, a name and the shape's integer column.
  void script_roads() {
    script.expect("SELECT * FROM \"SCOTT\".\"ROADS\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("CODE", SQLT_NUM, 22, 9, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 9, 0);
  }
  DB_SERVER_CONFIG config{};
};

TEST_F(OraTableDescribeTest, RowIdKindsByRegistration) {
  struct Case {
    const char* rowid_column;
    int32_t flags;
    bool registration;
    int16_t kind;  // of the row-id column; every other column 3
  } cases[] = {
      {"OBJECTID", 0x1 | 0x2, true, 1},         {"objectid", 0x1, true, 2},
      {"OBJECTID", 0x1 | 0x2 | 0x10, true, 4},  {"OBJECTID", 0x1 | 0x10, true, 5},
      // 64-bit ids make kinds 4 and 5 of 64-bit columns only.
      {"CODE", 0x1 | 0x2 | 0x10, true, 1},      {"CODE", 0x1 | 0x10, true, 2},
      {"OBJECTID", 0x2, true, 3},               {"OBJECTID", 0x1 | 0x2, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rowid_column) + " " + std::to_string(c.flags));
    script_roads();
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, vyr::core::widen(c.rowid_column).c_str());
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe_from_dbms(&inst, u"roads", c.registration ? &reg : nullptr, &count, &defs), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(defs[0].type, DB_CT_INT64);
    EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
    const int rowid = vyr::core::wequal_nocase(vyr::core::widen(c.rowid_column), u"CODE") ? 1 : 0;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(defs[k].rowid_kind, k == rowid ? c.kind : 3) << k;
    std::free(defs);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTableDescribeTest, LayerColumnFromTheLayersRow) {
  struct Case {
    const char* spatial;  // the LAYERS row's column, null for no row
    int shape;            // the column marked, -1 none
  } cases[] = {{"shape", 3}, {nullptr, -1}, {"GONE", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spatial ? c.spatial : "no row");
    script_roads();
    script.expect("SELECT spatial_column FROM VYR.LAYERS WHERE table_name = :table_name AND owner = :owner");
    script.column("SPATIAL_COLUMN", SQLT_CHR, 32);
    script.binds({":table_name 1/10=ROADS; :owner 1/10=SCOTT"});
    if (c.spatial) script.row({c.spatial});
    DB_REGINFO reg{};
    reg.object_flags = 0x4;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe_from_dbms(&inst, u"SCOTT.ROADS", &reg, &count, &defs), 0);
    ASSERT_EQ(count, 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(defs[k].type == DB_CT_SHAPE, k == c.shape) << k;
      if (k == c.shape) {
        EXPECT_EQ(defs[k].size, 0);
      }
    }
    std::free(defs);
  }
  // A DBMS failure of the lookup is the describe's.
  script_roads();
  script.expect("SELECT spatial_column FROM VYR.LAYERS WHERE table_name = :table_name AND owner = :owner");
  script.column("SPATIAL_COLUMN", SQLT_CHR, 32);
  script.binds({":table_name 1/10=ROADS; :owner 1/10=SCOTT"});
  script.fail_execution(1, 1013, "user requested cancel of current operation");
  DB_REGINFO reg{};
  reg.object_flags = 0x4;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  EXPECT_EQ(DB_table_describe_from_dbms(&inst, u"ROADS", &reg, &count, &defs), QO_DB_IO_ERROR);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTableDescribeTest, MissingTableAndNamesThatAreNoIdentifier) {
  script.expect("SELECT * FROM \"SCOTT\".\"NOPE\"");
  script.fail(942, "table or view does not exist");
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  EXPECT_EQ(DB_table_describe_from_dbms(&inst, u"NOPE", nullptr, &count, &defs), QO_TABLE_NOEXIST);
  // A name that would end the statement is no identifier: refused before any statement.
  const int executes = script.counts().executes;
  EXPECT_EQ(DB_table_describe_from_dbms(&inst, u"roads; drop table x", nullptr, &count, &defs), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, executes);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(script.faults(), "");
}

int32_t road_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(3, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"SHAPE"};
  const int32_t types[] = {DB_CT_INT64, DB_CT_STRING, DB_CT_SHAPE};
  const int32_t flags[] = {DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED, DB_COLREG_NULLABLE, DB_COLREG_NULLABLE};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    r[i].vyr_type = types[i];
    r[i].column_size = i == 1 ? 40 : 0;
    r[i].object_flags = flags[i];
  }
  *out = r;
  *count = 3;
  return 0;
}
void release_columns(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

TEST_F(OraTableDescribeTest, RegisteredColumnsFromTheServer) {
  inst.common.hooks.column_defs_hook = road_columns;
  inst.common.hooks.column_defs_release = release_columns;
  struct Case {
    bool registration;
    int32_t flags;
    int16_t rowid_kind;
    int32_t shape_type;
  } cases[] = {{true, 0x1 | 0x2 | 0x4, 1, DB_CT_SHAPE},
               {true, 0x1 | 0x2 | 0x4 | 0x10, 4, DB_CT_SHAPE},
               // Without a registration the shape is its integer id, no row-id kind.
               {false, 0, 3, DB_CT_INTEGER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe(&inst, u"ROADS", c.registration ? &reg : nullptr, &count, &defs), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(defs[0].rowid_kind, c.rowid_kind);
    EXPECT_EQ(defs[1].nullable, 1);
    EXPECT_EQ(defs[1].size, 40);
    EXPECT_EQ(defs[2].type, c.shape_type);
    std::free(defs);
  }
  EXPECT_EQ(script.faults(), "");  // nothing went to the DBMS
}

}  // namespace ora_table_describe_test
