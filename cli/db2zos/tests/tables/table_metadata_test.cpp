// A table's DBMS metadata on z/OS: the view check, the columns' defaults (no column is
// reported identity), the primary key from SYSTABCONST and SYSKEYCOLUSE in key order and
// the one-column unique keys (rules U, C and N) from SYSINDEXES and SYSKEYS, the table's
// creator and name bound; an identity asked of such a table is -571.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Scripts the two steps both tests share; the key and index statements are left to the one test
// that reaches them.
class Db2ZosTableMetadata : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  // The view count of 0 makes ROADS a plain table. The SELECT * has columns scripted but no rows:
  // it serves to describe the table, and the order given here is the order of the metadata's
  // columns, so OBJECTID is 0, NAME 1 and LEN 2.
  void expect_view_and_columns() {
    scripted_db2().expect(
        " SELECT COUNT(*)  FROM SYSIBM.SYSTABLES st  WHERE st.TYPE = 'V'  AND st.CREATOR = ?  AND st.NAME = ? ");
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"0"});
    scripted_db2().expect("SELECT * FROM GIS.ROADS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
    scripted_db2().column("LEN", SQL_DECIMAL, 12, 3, true);
  }
  // Each row holds four values in the order of the columns below: name, identity, generated,
  // default. A null pointer is an SQL NULL, which only the last column allows.
  void expect_defaults(const std::vector<std::vector<const char*>>& rows) {
    // Identity and generated are constants in the statement, so no column can come back as either.
    // A DEFAULT of N gives a NULL text, which keeps a column without a default apart from one
    // whose default is an empty string.
    scripted_db2().expect(
        " SELECT    sc.NAME AS column_name ,    0 AS is_identity_column ,    0 AS is_generated_column ,    CASE "
        "sc.DEFAULT    WHEN 'N' THEN NULL    ELSE sc.DEFAULTVALUE    END AS default_value  FROM    SYSIBM.SYSCOLUMNS sc  "
        "WHERE sc.TBCREATOR = ?  AND sc.TBNAME = ? ");
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("IS_IDENTITY_COLUMN", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("IS_GENERATED_COLUMN", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DEFAULT_VALUE", SQL_VARCHAR, 2048, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

TEST_F(Db2ZosTableMetadata, DefaultsKeysAndUniqueColumnsFromSysibm) {
  expect_view_and_columns();
  // LEN has no row here and still counts among the three columns, because the columns come from
  // the described SELECT and the defaults are matched to them by name.
  expect_defaults({{"OBJECTID", "0", "0", nullptr}, {"NAME", "0", "0", "'x'"}});
  scripted_db2().expect(
      " SELECT    st.COLCOUNT AS num_pk_cols ,    st.CONSTNAME AS pk_name ,    sc.COLNAME AS pkcol_name ,    sc.COLSEQ "
      "AS pkcol_num  FROM    SYSIBM.SYSTABCONST  st ,  SYSIBM.SYSKEYCOLUSE sc  WHERE st.TBCREATOR = ?  AND st.TBNAME = "
      "?  AND st.TYPE = 'P'  AND st.CONSTNAME = sc.CONSTNAME  AND st.TBCREATOR = sc.TBCREATOR  AND st.TBNAME = "
      "sc.TBNAME  ORDER BY sc.COLSEQ ");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("NUM_PK_COLS", SQL_SMALLINT, 5, 0, false);
  scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("PKCOL_NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("PKCOL_NUM", SQL_SMALLINT, 5, 0, false);
  scripted_db2().row({"1", "ROADS_PK", "OBJECTID", "1"});
  scripted_db2().expect(
      " SELECT    sk.COLNAME AS unique_colname   FROM    SYSIBM.SYSINDEXES si, SYSIBM.SYSKEYS sk  WHERE si.TBCREATOR = "
      "?  AND si.TBNAME = ?  AND si.UNIQUERULE IN ( 'U' , 'C' , 'N' )  AND si.COLCOUNT = 1  AND si.CREATOR = "
      "sk.IXCREATOR  AND si.NAME = sk.IXNAME ");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("UNIQUE_COLNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"LEN"});
  DB_TABLE_METADATA md{};
  // The owner and table are passed in lower case and expected in the binds as GIS and ROADS.
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, u"gis", u"roads", 0x10, &md), 0);
  ASSERT_EQ(md.column_count, 3);
  EXPECT_EQ(md.columns[0].serial, 0);
  ASSERT_NE(md.columns[1].default_text, nullptr);
  EXPECT_EQ(vyr::core::narrow(md.columns[1].default_text), "'x'");
  ASSERT_EQ(md.pk_column_count, 1);
  EXPECT_EQ(vyr::core::narrow(md.pk_columns[0]), "OBJECTID");
  // The index statement returned only LEN, so this mark on OBJECTID comes from the primary key,
  // whose column count is 1.
  EXPECT_EQ(md.columns[0].unique, 1) << "a one-column key";
  EXPECT_EQ(md.columns[2].unique, 1) << "a one-column unique index";
  // The metadata holds allocated texts such as default_text, so it is released once the checks
  // have read them.
  vyr::common::db_table_metadata_release(&md);
}

TEST_F(Db2ZosTableMetadata, AnIdentityLookedForIsNoneAndNothingChanges) {
  // The first pass asks for the next identity value, the second asks for a reset. Both read the
  // view check and the defaults before they can tell that no column is an identity.
  for (int reset = 0; reset < 2; ++reset) {
    SCOPED_TRACE(reset);
    expect_view_and_columns();
    expect_defaults({{"OBJECTID", "0", "0", nullptr}});
    // Starts at -1 so that the 0 expected below proves the call wrote to it even though it
    // returned an error.
    int64_t next = -1;
    EXPECT_EQ(reset ? DB_table_reset_autoincrement(inst_, u"ROADS") : DB_table_get_next_aincr_id(inst_, u"ROADS", &next),
              QO_NO_AUTOINCREMENT);
    if (!reset) EXPECT_EQ(next, 0);
  }
  // The refused reset must not have sent an ALTER that restarts a counter.
  EXPECT_EQ(scripted_db2().statements().find("RESTART"), std::string::npos);
}

}  // namespace
