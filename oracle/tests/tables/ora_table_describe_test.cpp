// A table's columns described over the scripted Oracle client: the DBMS's select list
// with row-id kinds, the layer's shape column, the raster column and the XML columns,
// and the server's registered columns.
#include <cstdlib>
#include <string>
#include <vector>

#include "../raster_store/ora_raster_script.h"
#include "../statement/ora_test_instance.h"
#include "tables/ora_table_describe.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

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

// The position counts every described column; a name that is no XML column of the
// table (a plain column of that name included) gives the column count.
TEST_F(OraTableDescribeTest, XmlColumnPositionAmongTheColumns) {
  struct Case {
    const char16_t* column;
    int32_t position;
  } cases[] = {{u"NOTES", 1}, {u"body", 3}, {u"CODE", 4}, {u"GONE", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.column));
    script.expect("SELECT * FROM \"SCOTT\".\"DOCS\"");
    script.column("ID", SQLT_NUM, 22, 9, 0, false);
    script.column("NOTES", SQLT_NTY, 40);
    script.column_object("XMLTYPE", "SYS");
    script.column("CODE", SQLT_CHR, 8);
    script.column("BODY", SQLT_NTY, 40);
    script.column_object("XMLTYPE", "SYS");
    int32_t position = -1;
    ASSERT_EQ(db_xml_column_position(&inst, u"docs", c.column, &position), 0);
    EXPECT_EQ(position, c.position);
  }
  // A missing table is the describe's own answer, the position untouched.
  script.expect("SELECT * FROM \"SCOTT\".\"NOPE\"");
  script.fail(942, "table or view does not exist");
  int32_t position = -1;
  EXPECT_EQ(db_xml_column_position(&inst, u"NOPE", u"BODY", &position), QO_TABLE_NOEXIST);
  EXPECT_EQ(position, -1);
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

// The images table: its raster column IMG and its document column BODY are integer ids
// in the DBMS; what the catalogues say of them makes them a raster and an XML column.
class OraTableMarkingTest : public OraTableDescribeTest {
 protected:
  void SetUp() override {
    OraTableDescribeTest::SetUp();
    inst.common.backend = services();
    inst.global_privileges_read = 1;
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    inst.common.hooks.xml_stamp_get = [](void*) -> int64_t { return 5; };
    // The XML catalogue is asked only of tables registered with XML columns.
    inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      out->registration_id = 7;
      out->object_flags = 0x2000;
      return 0;
    };
  }
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    db_xml_cache_free(&inst);
    OraTableDescribeTest::TearDown();
  }
  void script_images() {
    script.expect("SELECT * FROM \"SCOTT\".\"IMAGES\"");
    script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    script.column("IMG", SQLT_NUM, 22, 9, 0);
    script.column("BODY", SQLT_NUM, 22, 9, 0);
  }
  // The raster catalogue's row of SCOTT.IMAGES.IMG with its storage mask, or none.
  void raster_row(const char* mask) {
    script.expect(
        "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, "
        "config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, "
        "falsem, munits, srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT "
        "OUTER JOIN VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name");
    script.binds({oraraster::bind(":owner", "SCOTT") + "; " + oraraster::bind(":table_name", "IMAGES")});
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    if (!mask) return;
    held = {"7",  "<null>", "<null>", "SCOTT", "IMAGES", "IMG", "1700000000", "<null>", "<null>", "0", mask, "-180",
            "-90", "1000000", "0", "1", "0", "1", "<null>", "<null>", "0.0001", "<null>", "2"};
    script.row(oraraster::values(held));
  }
  // The XML catalogue's rows of the table: BODY holds documents.
  void xml_rows() {
    script.expect(
        "SELECT r.owner, r.table_name,  x.column_name, x.column_id, x.index_id, x.registration_id,  x.minimum_id, "
        "x.config_keyword,x.xflags FROM VYR.table_registry r, VYR.vyr_xml_columns x WHERE r.registration_id = "
        "x.registration_id AND (( r.table_name = :i1 AND r.owner = :i2))");
    script.binds({oraraster::bind(":i1", "IMAGES") + "; " + oraraster::bind(":i2", "SCOTT")});
    script.row({"SCOTT", "IMAGES", "BODY", "3", nullptr, "7", "1", "DEFAULTS", "128"});
  }
  std::vector<std::string> held;
};

// Registration flags 0x40 and 0x2000 through the DBMS's description: the raster column
// becomes type 9 and the document column type 10, each with no size; a failure to read
// the raster column is the describe's, and the XML marking after it is not run.
TEST_F(OraTableMarkingTest, RasterAndXmlColumnsFromTheCatalogues) {
  struct Case {
    const char* name;
    int32_t flags;
    const char* raster_mask;  // the raster catalogue's row, null for none
    int rc;
    int32_t img, body;  // their client types
  } cases[] = {
      {"raster", 0x40, "65536", 0, DB_CT_RASTER, DB_CT_INTEGER},
      {"XML", 0x2000, nullptr, 0, DB_CT_INTEGER, DB_CT_XML},
      {"raster and XML", 0x40 | 0x2000, "196608", 0, DB_CT_RASTER, DB_CT_XML},
      {"no raster column", 0x40 | 0x2000, nullptr, QO_NO_RASTER_COLUMN, 0, 0},
      {"neither", 0, nullptr, 0, DB_CT_INTEGER, DB_CT_INTEGER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_images();
    if (c.flags & 0x40) raster_row(c.raster_mask);
    if ((c.flags & 0x2000) && c.rc == 0) xml_rows();
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe_from_dbms(&inst, u"IMAGES", &reg, &count, &defs), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(defs, nullptr);
    } else {
      ASSERT_EQ(count, 3);
      EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
      EXPECT_EQ(defs[1].type, c.img);
      EXPECT_EQ(defs[2].type, c.body);
      for (int k = 1; k < 3; ++k)
        if (defs[k].type != DB_CT_INTEGER) EXPECT_EQ(defs[k].size, 0) << k;
    }
    std::free(defs);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    db_rastercolumn_cache_free(&inst);
    db_xml_cache_free(&inst);
  }
}

// The extended description marks the raster column as the plain one does but leaves the
// document column the integer it is in the DBMS (no XML catalogue read), and hands back
// each column as the DBMS describes it; a failed raster read leaves both lists empty.
TEST_F(OraTableMarkingTest, ExtendedDescriptionKeepsDocumentIdsAndTheDbmsColumns) {
  struct Case {
    const char* name;
    int32_t flags;
    const char* raster_mask;
    int rc;
    int32_t img;
  } cases[] = {
      {"XML only", 0x1 | 0x2 | 0x2000, nullptr, 0, DB_CT_INTEGER},
      {"raster and XML", 0x1 | 0x2 | 0x40 | 0x2000, "196608", 0, DB_CT_RASTER},
      {"no raster column", 0x1 | 0x2 | 0x40, nullptr, QO_NO_RASTER_COLUMN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_images();
    if (c.flags & 0x40) raster_row(c.raster_mask);
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    std::vector<DB_COLUMN_DEF> defs;
    std::vector<DB_VYA_COLUMN> dbms;
    ASSERT_EQ(db_table_describe_columns_ex(&inst, u"IMAGES", &reg, &defs, &dbms), c.rc);
    if (c.rc != 0) {
      EXPECT_TRUE(defs.empty());
      EXPECT_TRUE(dbms.empty());
    } else {
      ASSERT_EQ(defs.size(), 3u);
      ASSERT_EQ(dbms.size(), 3u);
      EXPECT_EQ(defs[0].rowid_kind, 1);
      EXPECT_EQ(defs[1].type, c.img);
      EXPECT_EQ(defs[2].type, DB_CT_INTEGER);
      const char16_t* names[] = {u"OBJECTID", u"IMG", u"BODY"};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(std::u16string(dbms[k].name), names[k]) << k;
        EXPECT_EQ(dbms[k].type, SQLT_NUM) << k;
        EXPECT_EQ(dbms[k].precision, 9) << k;
      }
      EXPECT_EQ(dbms[0].nullable, 0);
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
    db_rastercolumn_cache_free(&inst);
    db_xml_cache_free(&inst);
  }
}

int32_t image_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(4, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"OBJECTID", u"IMG", u"BODY", u"SHAPE"};
  const int32_t types[] = {DB_CT_INT64, DB_CT_RASTER, DB_CT_XML, DB_CT_SHAPE};
  for (int i = 0; i < 4; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    r[i].vyr_type = types[i];
    r[i].object_flags = i == 0 ? DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED : DB_COLREG_NULLABLE;
  }
  *out = r;
  *count = 4;
  return 0;
}

// The server's registered columns: with a registration their types stand, the raster
// catalogue unread; without one the shape and the documents are their integer ids, and
// the raster stays a raster only where the client reads it as one (both storage flags).
TEST_F(OraTableMarkingTest, RegisteredRasterStaysARasterOnlyWithBothStorageFlags) {
  inst.common.hooks.column_defs_hook = image_columns;
  inst.common.hooks.column_defs_release = release_columns;
  struct Case {
    const char* name;
    bool registration;
    const char* raster_mask;  // read only without a registration; null for no row
    int rc;
    int32_t img, body, shape;
  } cases[] = {
      {"registered", true, nullptr, 0, DB_CT_RASTER, DB_CT_XML, DB_CT_SHAPE},
      {"both storage flags", false, "196608", 0, DB_CT_RASTER, DB_CT_INTEGER, DB_CT_INTEGER},
      {"the first flag only", false, "65536", 0, DB_CT_INTEGER, DB_CT_INTEGER, DB_CT_INTEGER},
      {"the second flag only", false, "131072", 0, DB_CT_INTEGER, DB_CT_INTEGER, DB_CT_INTEGER},
      {"no raster column", false, nullptr, QO_NO_RASTER_COLUMN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.registration) raster_row(c.raster_mask);
    DB_REGINFO reg{};
    reg.object_flags = 0x1 | 0x2 | 0x4 | 0x40 | 0x2000;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe(&inst, u"IMAGES", c.registration ? &reg : nullptr, &count, &defs), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(defs, nullptr);
    } else {
      ASSERT_EQ(count, 4);
      EXPECT_EQ(defs[1].type, c.img);
      EXPECT_EQ(defs[2].type, c.body);
      EXPECT_EQ(defs[3].type, c.shape);
    }
    std::free(defs);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    db_rastercolumn_cache_free(&inst);
  }
}

}  // namespace ora_table_describe_test
