// A registration checked against its table (the row-id column looked for only when the
// user keeps it, XML columns marked, unsupported types refused, views found), the
// largest row id with the adds table's view-edit ids left out, and the row query column.
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::expect_version;
using msstest::Scripted;

// Lists a table's columns in column order, found by table name and schema. The LEFT join to t2
// gives the system type under an alias type and keeps the column, with a null base name, when
// there is none.
constexpr const char* kDescribe =
    "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
    "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
    "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) "
    "= ?     ORDER BY c.column_id";
// xtype is a char(2) column, so its answers carry a trailing blank: "U " for a user table, "V "
// for a view.
constexpr const char* kKind = "SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? ";

class MssRegistryServices : public Scripted {
 protected:
  // The rest of the record stays zero. Id 7 also shapes SQL: the adds table in the largest-id test
  // is a7. The row-id column is named whatever the flags say, so a test that changes just the
  // flags shows their effect alone.
  DB_REGINFO reg(int32_t flags) {
    DB_REGINFO r{};
    r.registration_id = 7;
    r.object_flags = flags;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  // The table's columns: NAME, then the given one.
  void describe(const char* second, const char* type, const char* max_length) {
    expect_version(odbc_, inst_);
    odbc_.expect(kDescribe);
    // The description is asked for with the owner in capitals, while kind() expects the owner as
    // the registration spells it, so the two binds must stay different.
    odbc_.binds({"ROADS", "EDITOR1"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", nullptr});
    odbc_.row({second, type, "1", max_length, "10", "0", nullptr});
  }
  // Scripted after describe(), and just for the rows whose columns pass; a refused column ends the
  // check before this statement.
  void kind(const char* xtype) {
    odbc_.expect(kKind);
    odbc_.binds({"ROADS", "editor1"});
    odbc_.column("xtype", SQL_WVARCHAR, 2, 0, true);
    odbc_.row({xtype});
  }
};

TEST_F(MssRegistryServices, VerifyTableChecksColumnsAndKind) {
  open_ready();
  // The first two rows offer the same column CODE and differ in the flags: 3 passes although there
  // is no OBJECTID, 1 is refused for it.
  struct Case {
    const char* what;
    int32_t flags;
    const char* column;
    const char* type;
    const char* max_length;
    const char* xtype;  // null: the kind is not read
    int expected;
    int32_t flags_after;
  } cases[] = {
      {"engine row ids: the column is not looked for", 3, "CODE", "int", "4", "U ", 0, 3},
      {"a user row-id column that is missing", 1, "CODE", "int", "4", nullptr, QO_COLUMN_NOEXIST, 1},
      {"a user row-id column that is there", 1, "OBJECTID", "int", "4", "U ", 0, 1},
      {"a column of the DBMS's xml type", 0, "DOC", "xml", "-1", "U ", 0, 0x400000},
      {"a column of a type the engine cannot handle", 0, "ANY", "sql_variant", "8016", nullptr, QO_INVALID_DATA_TYPE, 0},
      {"a view", 0, "CODE", "int", "4", "V ", 0, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = reg(c.flags);
    describe(c.column, c.type, c.max_length);
    if (c.xtype) kind(c.xtype);
    EXPECT_EQ(DB_registration_verify_table(inst_, &r), c.expected);
    // A refusal keeps the flags as they came in. A success may add a bit: 0 becomes 0x400000 for
    // the xml column and 0x80 for the view.
    EXPECT_EQ(r.object_flags, c.flags_after);
  }
  // No statement is scripted for the two calls that follow, so both must be answered before the
  // table is described.
  DB_REGINFO other = reg(0);
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registration_verify_table(inst_, &other), QO_INVALID_DATABASE);
  DB_REGINFO bad = reg(0);
  vyr::core::wcopy(bad.table_name, DB_REGINFO_TABLE_LEN, u"ROADS;DROP TABLE X");
  EXPECT_EQ(DB_registration_verify_table(inst_, &bad), QO_INVALID_NAME) << "no name goes into SQL unchecked";
}

TEST_F(MssRegistryServices, MaxRowidLeavesOutTheViewEditIdsOfTheAddsTable) {
  open_ready();
  // 0x8 on top of 0x3 brings the adds table in: the base table answers 40, a7 answers 55, and the
  // larger one is returned.
  DB_REGINFO r = reg(0x8 | 0x3);
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.editor1.ROADS");
  odbc_.column("max", SQL_BIGINT, 19, 0, true);
  odbc_.row({"40"});
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.editor1.a7 WHERE OBJECTID < 2136997887");
  odbc_.column("max", SQL_BIGINT, 19, 0, true);
  odbc_.row({"55"});
  int64_t max = 0;
  ASSERT_EQ(DB_registered_table_get_max_rowid(inst_, &r, &max), 0);
  EXPECT_EQ(max, 55);
  // An empty table and a plain one: 0 from the NULL maximum, no adds table asked.
  DB_REGINFO plain = reg(0x3);
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.editor1.ROADS");
  odbc_.column("max", SQL_BIGINT, 19, 0, true);
  odbc_.row({nullptr});
  ASSERT_EQ(DB_registered_table_get_max_rowid(inst_, &plain, &max), 0);
  // max still held 55 from the call before, so this also shows that the NULL answer is written out
  // as 0.
  EXPECT_EQ(max, 0);
  vyr::core::wcopy(plain.rowid_column, DB_REGINFO_NAME_LEN, u"ID) FROM X --");
  EXPECT_EQ(DB_registered_table_get_max_rowid(inst_, &plain, &max), QO_INVALID_NAME);
}

TEST_F(MssRegistryServices, RowQueryColumnOfEngineIdsAndOfATableWithoutOne) {
  open_ready();
  VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
  DB_REGINFO managed = reg(0x3);
  ASSERT_EQ(DB_registered_table_get_row_query_column(inst_, &managed, column), 0);
  EXPECT_EQ(msstest::N(column), "OBJECTID");
  // reg() fills in OBJECTID here too, so the refusal rests on the zero flags and not on an empty
  // column name.
  DB_REGINFO none = reg(0);
  EXPECT_EQ(DB_registered_table_get_row_query_column(inst_, &none, column), QO_LOG_NO_ROWID_COLUMN);
}

}  // namespace
