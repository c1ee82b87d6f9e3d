// Altibase table creation through the scripted driver: the CREATE with its key, the
// defaults as literals, an autoincrement column's sequence, trigger and marker, geometry
// columns typed by their kind, the refusals before any statement, the undo of a create
// that fails after its CREATE, and making a present column autoincrementing.
#include <cstdlib>
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "tables/ab_table.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/light/testing/shapes.h"

namespace {

using abtest::N;

constexpr const char* kIdSql =
    " SELECT t.table_id FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON "
    "(t.user_id = u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        "
    "t.table_type = 'T'";
constexpr const char* kGeocolDelete =
    "DELETE FROM GEOMETRY_COLUMNS WHERE UPPER(f_table_schema) = UPPER(?) AND UPPER(f_table_name) = UPPER(?) AND "
    "UPPER(f_geometry_column) = UPPER(?)";

class AbCreate : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  DB_COLUMN_METADATA column(const char16_t* name, int32_t type, int32_t size = 0, bool nullable = true) {
    DB_COLUMN_METADATA c{};
    vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
    c.column_type = type;
    c.size = size;
    c.nullable = nullable ? 1 : 0;
    return c;
  }
  DB_TABLE_METADATA table(std::vector<DB_COLUMN_METADATA>& columns) {
    DB_TABLE_METADATA m{};
    vyr::core::wcopy(m.table_name, DB_METADATA_TABLE_LEN, u"ROADS");
    m.column_count = int32_t(columns.size());
    m.columns = columns.data();
    return m;
  }
  void expect_autoincrement(const char* id, const char* column) {
    const std::string c(column), s = std::string("EDITOR1.SEQ_") + id, t = std::string("EDITOR1.BIFER_") + id;
    odbc_.expect(kIdSql);
    odbc_.binds({"EDITOR1", "ROADS"});
    odbc_.row({id});
    odbc_.expect(("CREATE SEQUENCE " + s + " INCREMENT BY 1 START WITH 1 CACHE 2 ").c_str());
    odbc_.expect(("CREATE TRIGGER " + t + " BEFORE INSERT ON EDITOR1.ROADS REFERENCING NEW ROW new_row FOR EACH ROW "
                  "AS BEGIN IF new_row." + c + " IS NULL THEN SELECT " + s + ".NEXTVAL INTO new_row." + c +
                  " FROM DUAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;")
                     .c_str());
    odbc_.expect(("COMMENT ON COLUMN EDITOR1.ROADS." + c + " IS 'Tulo auto-incrementing' ").c_str());
  }
};

// The key column flagged identity gets its sequence, trigger and marker; the default is
// a literal; a point column is a plain GEOMETRY; an unknown reference leaves the column
// unregistered and the create a success.
TEST_F(AbCreate, IdentityKeyDefaultsAndAPointColumn) {
  std::vector<DB_COLUMN_METADATA> cols = {column(u"ID", DB_CT_INTEGER, 0, false), column(u"NAME", DB_CT_STRING, 40),
                                          column(u"SHAPE", DB_CT_SHAPE)};
  cols[0].serial = 1;
  std::u16string text = u"it's";
  cols[1].default_text = text.data();
  cols[2].shape_flags = 2;
  DB_TABLE_METADATA m = table(cols);
  VYRWCHAR key[1][DB_METADATA_NAME_LEN] = {u"ID"};
  m.pk_column_count = 1;
  m.pk_columns = key;
  odbc_.expect("CREATE TABLE EDITOR1.ROADS (ID INTEGER NOT NULL, NAME VARCHAR(40), SHAPE GEOMETRY, PRIMARY KEY ( ID ) "
               " ) ");
  odbc_.expect("ALTER TABLE EDITOR1.ROADS ALTER (NAME SET DEFAULT 'it''s')");
  expect_autoincrement("1234", "ID");
  odbc_.expect(kGeocolDelete);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.no_data();
  lighttest::Ref unknown("UNKNOWN");
  KxCoordRefSetOriginsUnits(unknown.ref, -1000, -1000, 1000, 0, 1, 0, 1);
  QO_LAYER layer{};
  layer.coordref = unknown.ref;
  const size_t before = odbc_.params_log().size();
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &m, &layer), 0);
  EXPECT_NE(odbc_.params_log().substr(before).find("1=EDITOR1;2=ROADS;3=SHAPE;"), std::string::npos);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(AbCreate, LargeObjectsLeaveTheIdentityPlainAndOtherKindsAreWide) {
  std::vector<DB_COLUMN_METADATA> cols = {column(u"ID", DB_CT_INT64, 0, false), column(u"NOTE", DB_CT_CLOB),
                                          column(u"AREA", DB_CT_SHAPE), column(u"V", DB_CT_DOUBLE),
                                          column(u"R", DB_CT_FLOAT)};
  cols[0].serial = 1;
  cols[2].shape_flags = 0x10;
  DB_TABLE_METADATA m = table(cols);
  odbc_.expect("CREATE TABLE EDITOR1.ROADS (ID BIGINT NOT NULL, NOTE CLOB, AREA GEOMETRY(100000000), V DOUBLE, R "
               "REAL ) ");
  odbc_.expect(kGeocolDelete);
  odbc_.binds({"EDITOR1", "ROADS", "AREA"});
  odbc_.no_data();
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &m, nullptr), 0);
}

TEST_F(AbCreate, RefusalsComeBeforeAnyStatement) {
  struct Case {
    std::vector<DB_COLUMN_METADATA> cols;
    int rc;
  };
  std::vector<Case> cases;
  cases.push_back({{column(u"A", DB_CT_INTEGER, 0, false), column(u"B", DB_CT_INTEGER, 0, false)},
                   QO_MULTIPLE_AUTOINCREMENT});
  cases.back().cols[0].serial = cases.back().cols[1].serial = 1;
  cases.push_back({{column(u"A", DB_CT_DOUBLE, 0, false)}, QO_INVALID_COLUMN_TYPE});
  cases.back().cols[0].serial = 1;
  cases.push_back({{column(u"A", DB_CT_INTEGER, 0, true)}, QO_INVALID_COLUMN_TYPE});
  cases.back().cols[0].serial = 1;
  cases.push_back({{column(u"A B", DB_CT_INTEGER)}, QO_INVALID_NAME});
  std::u16string pasted = u"0); DROP TABLE X; --";
  cases.push_back({{column(u"A", DB_CT_INTEGER)}, QO_INVALID_PARAM_VALUE});
  cases.back().cols[0].default_text = pasted.data();
  const int executes = odbc_.counts().executes;
  for (Case& c : cases) {
    DB_TABLE_METADATA m = table(c.cols);
    EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &m, nullptr), c.rc);
  }
  EXPECT_EQ(odbc_.counts().executes, executes);
}

// A failing default is the create's failure: the table it made goes again.
TEST_F(AbCreate, FailureAfterTheCreateDropsTheTable) {
  std::vector<DB_COLUMN_METADATA> cols = {column(u"ID", DB_CT_INTEGER, 0, false), column(u"SEEN", DB_CT_DATE)};
  std::u16string text = u"not a date";
  cols[1].default_text = text.data();
  DB_TABLE_METADATA m = table(cols);
  odbc_.expect("CREATE TABLE EDITOR1.ROADS (ID INTEGER NOT NULL, SEEN DATE ) ");
  odbc_.expect("ALTER TABLE EDITOR1.ROADS ALTER (SEEN SET DEFAULT 'not a date')");
  odbc_.fail("HY000", 21011, "invalid date");
  odbc_.expect("DROP TABLE EDITOR1.ROADS");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &m, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 21011) << "the failing step's diagnostic is the one reported";
}

// The metadata a column's change reads: its view test, columns and column properties.
void expect_metadata(vyr::odbc::ScriptedOdbc& odbc, const char* unique, const char* marker, bool key = true) {
  odbc.expect(
      " SELECT COUNT(*) FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON (t.user_id "
      "= u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        t.table_type = 'V'");
  odbc.binds({"EDITOR1", "ROADS"});
  odbc.column("N", SQL_INTEGER, 10, 0, false);
  odbc.row({"0"});
  odbc.expect("SELECT * FROM EDITOR1.ROADS");
  odbc.column("ID", SQL_INTEGER, 10, 0, false);
  odbc.column("NAME", SQL_VARCHAR, 40, 0, true);
  odbc.expect(
      " SELECT c.column_name,c.default_val FROM   system_.sys_columns_ c        INNER JOIN        system_.sys_tables_ "
      "t        ON (c.table_id = t.table_id)        INNER JOIN        system_.sys_users_ u        ON (c.user_id = "
      "u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        c.default_val IS NOT "
      "NULL");
  odbc.binds({"EDITOR1", "ROADS"});
  odbc.expect(
      " SELECT c.column_name FROM   system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON "
      "(u.user_id = t.user_id)        INNER JOIN        system_.sys_indices_ i        ON (t.table_id = i.table_id)    "
      "    INNER JOIN        system_.sys_index_columns_ ic        ON (i.index_id = ic.index_id)        INNER JOIN     "
      "   system_.sys_columns_ c        ON (ic.column_id = c.column_id) WHERE  u.user_name = UPPER(?) AND        "
      "t.table_name = UPPER(?) AND        i.is_unique = 'T' AND i.column_cnt = 1");
  odbc.binds({"EDITOR1", "ROADS"});
  if (unique) odbc.row({unique});
  if (unique) {
    odbc.expect(
        " SELECT column_name FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) "
        "AND        comments = ?");
    odbc.binds({"EDITOR1", "ROADS", "Tulo auto-incrementing"});
    if (marker) odbc.row({marker});
  }
  if (!key) return;
  odbc.expect(
      " SELECT co.constraint_name,c.column_name,ic.index_col_order FROM   system_.sys_users_ u        INNER JOIN      "
      "  system_.sys_tables_ t        ON (u.user_id = t.user_id)        INNER JOIN        system_.sys_constraints_ co "
      "       ON (t.table_id = co.table_id)        INNER JOIN        system_.sys_index_columns_ ic        ON "
      "(co.index_id = ic.index_id)        INNER JOIN        system_.sys_columns_ c        ON (ic.column_id = "
      "c.column_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        co.constraint_type = "
      "3 ORDER BY ic.index_col_order");
  odbc.binds({"EDITOR1", "ROADS"});
}

TEST_F(AbCreate, PresentColumnStartsAfterItsMaximumAndItsRemovalBlanksTheMarker) {
  expect_metadata(odbc_, "ID", nullptr);
  odbc_.expect("SELECT MAX(ID) FROM roads");
  odbc_.column("M", SQL_BIGINT, 19, 0, true);
  odbc_.row({"41"});
  odbc_.expect(kIdSql);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.row({"1234"});
  odbc_.expect("CREATE SEQUENCE EDITOR1.SEQ_1234 INCREMENT BY 1 START WITH 42 CACHE 2 ");
  odbc_.expect(
      "CREATE TRIGGER EDITOR1.BIFER_1234 BEFORE INSERT ON EDITOR1.ROADS REFERENCING NEW ROW new_row FOR EACH ROW AS "
      "BEGIN IF new_row.ID IS NULL THEN SELECT EDITOR1.SEQ_1234.NEXTVAL INTO new_row.ID FROM DUAL; END IF; EXCEPTION "
      "WHEN OTHERS THEN RAISE; END;");
  odbc_.expect("COMMENT ON COLUMN EDITOR1.ROADS.ID IS 'Tulo auto-incrementing' ");
  ASSERT_EQ(DB_table_set_autoincrement(inst_, u"roads", u"ID", 1), 0);

  // A column that is neither unique nor the key, and one the table lacks, change nothing.
  expect_metadata(odbc_, nullptr, nullptr);
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"roads", u"ID", 1), QO_INVALID_COLUMN_TYPE);
  expect_metadata(odbc_, nullptr, nullptr);
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"roads", u"NOPE", 1), QO_COLUMN_NOEXIST);

  // Names written into the text are names, whatever part of them is parsed.
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"roads x", u"ID", 1), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"roads", u"ID) FROM X; --", 1), QO_INVALID_NAME);

  odbc_.expect(kIdSql);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.row({"1234"});
  odbc_.expect("DROP TRIGGER EDITOR1.BIFER_1234");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_1234");
  odbc_.expect("COMMENT ON COLUMN EDITOR1.ROADS.ID IS ' ' ");
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"roads", u"ID", 0), 0);
}

TEST_F(AbCreate, ColumnChanges) {
  // A large object beside an autoincrement column is refused.
  expect_metadata(odbc_, "ID", "ID", false);
  DB_COLUMN_METADATA note = column(u"NOTE", DB_CT_BLOB);
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"roads", &note), QO_AUTOINCREMENT_WITH_LOB);

  DB_COLUMN_METADATA code = column(u"CODE", DB_CT_STRING, 12, false);
  odbc_.expect("ALTER TABLE EDITOR1.ROADS ADD (CODE VARCHAR(12) NOT NULL DEFAULT  '' )");
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"roads", &code), 0);

  // An autoincrement column added to an empty table.
  DB_COLUMN_METADATA serial = column(u"RID", DB_CT_INTEGER, 0, false);
  serial.serial = 1;
  expect_metadata(odbc_, nullptr, nullptr, false);
  odbc_.expect("SELECT COUNT(*) FROM roads");
  odbc_.column("N", SQL_BIGINT, 19, 0, false);
  odbc_.row({"0"});
  odbc_.expect("ALTER TABLE roads ADD (RID INTEGER NOT NULL UNIQUE)");
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"roads", &serial), 0);

  DB_COLUMN_METADATA old_col = column(u"ID", DB_CT_INTEGER, 0, false), new_col = old_col;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"roads", &old_col, &new_col), QO_UNSUPPORTED);
  old_col.serial = 1;
  odbc_.expect(kIdSql);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.row({"9"});
  odbc_.expect("DROP TRIGGER EDITOR1.BIFER_9");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_9");
  odbc_.fail("42S02", 0, "no sequence");
  odbc_.expect("COMMENT ON COLUMN EDITOR1.ROADS.ID IS ' ' ");
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"roads", &old_col, &new_col), 0);

  odbc_.expect("ALTER TABLE roads RENAME COLUMN NAME TO LABEL ");
  EXPECT_EQ(DB_table_rename_column(inst_, u"roads", u"NAME", u"LABEL"), 0);
  odbc_.expect("ALTER TABLE roads RENAME COLUMN NAME TO ID ");
  odbc_.fail("HY000", 1, "odd");
  EXPECT_EQ(DB_table_rename_column(inst_, u"roads", u"NAME", u"ID"), QO_DB_IO_ERROR);
  EXPECT_EQ(count_in_log("DB_table_rename_column (roads,NAME,ID) Execute DDL Error (1)"), 1u);
}

}  // namespace
