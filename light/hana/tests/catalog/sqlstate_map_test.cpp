// HANA's SQLSTATE rules before the common table, and a statement that touched no row.
#include "../hn_scripted.h"

namespace {

using hntest::Scripted;

TEST(HnSqlstateMap, HanaRulesComeFirst) {
  struct Case {
    const char16_t* sqlstate;
    int32_t native;
    int32_t code;
  };
  const Case cases[] = {
      {u"42S01", 288, QO_OBJECT_EXISTS},
      {u"42S02", 0, QO_TABLE_NOEXIST},
      {u"HY000", 259, QO_TABLE_NOEXIST},  // the native error under any state
      {u"42000", 259, QO_TABLE_NOEXIST},
      {u"S1000", 321, QO_VIEW_NOEXIST},
      {u"S1000", 322, QO_DB_IO_ERROR},   // another native error under S1000: the common rules
      {u"HY000", 321, QO_DB_IO_ERROR},   // 321 only under S1000
      {u"08S01", 0, QO_DB_CONNECTION_LOST},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::hana::db_cli_map_sqlstate(c.sqlstate, c.native), c.code)
        << hntest::N(c.sqlstate) << " " << c.native;
}

using HnStatements = Scripted;

// An UPDATE that changes no row answers SQL_NO_DATA: -4, and no diagnostic is read; a
// DBMS failure keeps its native code and message in the extended error.
TEST_F(HnStatements, NoDataIsAResultAndFailuresKeepTheDiagnostic) {
  open_ready();
  odbc_.expect("UPDATE EDITOR1.T SET A = 1 WHERE 1 = 0");
  odbc_.no_data();
  EXPECT_EQ(db_execute_ddlsql(inst_, u"UPDATE EDITOR1.T SET A = 1 WHERE 1 = 0", 0), QO_NO_MORE_ROWS);
  DB_XERR x;
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, 0);

  odbc_.expect("DROP TABLE EDITOR1.GONE");
  odbc_.fail("HY000", 259, "invalid table name:  Could not find table/view GONE");
  EXPECT_EQ(db_execute_ddlsql(inst_, u"DROP TABLE EDITOR1.GONE", 0), QO_TABLE_NOEXIST);
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, 259);
  EXPECT_NE(hntest::N(x.message).find("invalid table name"), std::string::npos);
}

}  // namespace
