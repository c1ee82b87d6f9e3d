// The column types an edit describes: the SELECT of exactly the edited columns, the
// large objects among them, an unregistered table's geometry columns, and the missing
// table and column.
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_edit_columns.h"
#include "stream/ora_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_edit_columns_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraEditColumnsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    stream.common.instance = &inst;
  }
  DB_STREAM stream{};
};

TEST(OraEditColumnsSql, Texts) {
  struct Case {
    std::vector<std::u16string> names;
    const char16_t* want;
    int rc;
  } cases[] = {
      {{u"NAME"}, u"SELECT NAME FROM  GIS.PARCELS ", 0},
      // Qualified names keep their column part; unquoted parts fold, quoted ones stay.
      {{u"name", u"GIS.PARCELS.CODE", u"\"Doc\""}, u"SELECT NAME,CODE,\"Doc\" FROM  GIS.PARCELS ", 0},
      {{u"A; DROP TABLE X"}, u"", -322},
      {{u"\"A"}, u"", -322},
      {{}, u"", QO_INVALID_POINTER},
  };
  for (const Case& c : cases) {
    std::vector<const VYRWCHAR*> names;
    for (const auto& n : c.names) names.push_back(n.c_str());
    std::u16string sql = u"left over";
    EXPECT_EQ(db_edit_columns_sql(u"GIS", u"PARCELS", int32_t(names.size()), names.data(), &sql), c.rc);
    EXPECT_EQ(sql, c.want);
  }
}

TEST_F(OraEditColumnsTest, TypesAndLargeObjects) {
  const VYRWCHAR* names[] = {u"NAME", u"DOC", u"CODE", u"NOTES"};
  script.expect("SELECT NAME,DOC,CODE,NOTES FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 40);
  script.column("DOC", 113, 4000);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  script.column("NOTES", 112, 4000);
  OraEditColumnTypes t;
  ASSERT_EQ(db_describe_edit_columns(&stream, &t, u"GIS", u"PARCELS", 4, names), 0);
  EXPECT_EQ(t.described, 1);
  EXPECT_EQ(t.column_count, 4);
  EXPECT_EQ(t.types, (std::vector<uint16_t>{SQLT_CHR, 113, SQLT_NUM, 112}));
  EXPECT_EQ(t.lob_count, 2);
  // Geometry columns are an unregistered table's concern only.
  EXPECT_EQ(t.st_geometry_column, -1);
  EXPECT_EQ(t.sdo_column, -1);

  // Without large objects, and a LONG RAW is none of them: it is bound per row all the same.
  const VYRWCHAR* two[] = {u"NAME", u"RAW"};
  script.expect("SELECT NAME,RAW FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 40);
  script.column("RAW", SQLT_LBI, 0);
  ASSERT_EQ(db_describe_edit_columns(&stream, &t, u"GIS", u"PARCELS", 2, two), 0);
  EXPECT_EQ(t.types, (std::vector<uint16_t>{SQLT_CHR, SQLT_LBI}));
  EXPECT_EQ(t.lob_count, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraEditColumnsTest, UpdateColumnsByTheirDefinitions) {
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"NAME");
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"DOC");
  script.expect("SELECT NAME,DOC FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 40);
  script.column("DOC", 112, 4000);
  OraEditColumnTypes t;
  ASSERT_EQ(db_describe_update_columns(&inst, &t, u"GIS", u"PARCELS", 2, defs), 0);
  EXPECT_EQ(t.types, (std::vector<uint16_t>{SQLT_CHR, 112}));
  EXPECT_EQ(t.lob_count, 1);
  // Without a stream the Oracle error is the instance's.
  script.expect("SELECT NAME,DOC FROM  GIS.PARCELS ");
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(db_describe_update_columns(&inst, &t, u"GIS", u"PARCELS", 2, defs), QO_TABLE_NOEXIST);
  EXPECT_EQ(t.described, 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraEditColumnsTest, Failures) {
  struct Case {
    int ora, rc;
  } cases[] = {{942, QO_TABLE_NOEXIST}, {904, QO_COLUMN_NOEXIST}, {1013, QO_DB_IO_ERROR}};
  const VYRWCHAR* names[] = {u"NAME", u"NOPE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    for (int noreg = 0; noreg < 2; ++noreg) {
      vyr_xerr_clear(&stream.common.xerr);
      script.expect("SELECT NAME,NOPE FROM  GIS.PARCELS ");
      script.fail(c.ora, "refused");
      OraEditColumnTypes t;
      t.described = 1;
      const int32_t rc = noreg ? db_describe_noreg_columns(&stream, &t, u"GIS", u"PARCELS", 2, names)
                               : db_describe_edit_columns(&stream, &t, u"GIS", u"PARCELS", 2, names);
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(t.described, 0);
      EXPECT_TRUE(t.types.empty());
      // The Oracle error is the stream's, not the instance's.
      EXPECT_EQ(stream.common.xerr.dbms_code, c.ora);
      EXPECT_EQ(inst.common.xerr.dbms_code, 0);
    }
  }
  // A name that is no identifier sends nothing.
  const VYRWCHAR* bad[] = {u"NAME", u"X) FROM DUAL --"};
  OraEditColumnTypes t;
  EXPECT_EQ(db_describe_edit_columns(&stream, &t, u"GIS", u"PARCELS", 2, bad), -322);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraEditColumnsTest, UnregisteredTablesNoteTheirGeometryColumns) {
  struct Case {
    const char* admin;
    const char* st_schema;
    int st, sdo;
  } cases[] = {
      {"VYR", "VYR", 1, 2},
      // Another schema's ST_GEOMETRY type is not the engine's.
      {"VYR", "OTHER", -1, 2},
      // Without a known owner any ST_GEOMETRY is taken.
      {"", "OTHER", 1, 2},
  };
  const VYRWCHAR* names[] = {u"NAME", u"SHAPE", u"GEOM"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st_schema);
    inst.admin_schema = vyr::core::widen(c.admin);
    script.expect("SELECT NAME,SHAPE,GEOM FROM  GIS.ROADS ");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 40);
    script.column_object("ST_GEOMETRY", c.st_schema);
    script.column("GEOM", SQLT_NTY, 40);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    OraEditColumnTypes t;
    ASSERT_EQ(db_describe_noreg_columns(&stream, &t, u"GIS", u"ROADS", 3, names), 0);
    EXPECT_EQ(t.st_geometry_column, c.st);
    EXPECT_EQ(t.sdo_column, c.sdo);
    EXPECT_EQ(t.lob_count, 0);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_edit_columns_test
