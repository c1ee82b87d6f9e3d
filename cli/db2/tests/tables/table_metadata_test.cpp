// What DB2 tells about a table: the view flag, the described columns, identity and
// defaults, the primary key in key order, one-column unique keys and the caller's
// privileges; and identity values kept in step with the rows, the one handed out taken
// under a lock of the table so two callers never get the same.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Scripts the catalogue reads behind a table's metadata and checks the structure filled from them,
// then the identity calls that build on the same reads. The view flag and the described columns
// come first in every metadata read here; identity, primary key and unique keys are further
// queries that the mask can leave out. The identity calls read view, columns and identity before
// they restart anything, except for setting a named column, which goes straight to its statement.
// A filled structure is released by the test.
constexpr const char* kTmdView =
    " SELECT COUNT(*)  FROM SYSCAT.TABLES st  WHERE st.TYPE = 'V'  AND st.TABSCHEMA = ?  AND st.TABNAME = ? ";
// Both flags come back as 1 or 0, and GENERATED counts as 1 for 'A' as well as 'D'. The default is
// the catalogue's own text, so a string default keeps its quotes.
constexpr const char* kTmdIdentity =
    " SELECT    sc.COLNAME AS column_name ,    CASE sc.IDENTITY    WHEN 'Y' THEN 1 /* TRUE */    ELSE 0 /* FALSE */    "
    "END AS is_identity_column ,    CASE sc.GENERATED    WHEN 'A' THEN 1 /* TRUE */    WHEN 'D' THEN 1 /* TRUE */    "
    "ELSE 0 /* FALSE */    END AS is_generated_column ,    sc.DEFAULT AS default_value  FROM    SYSCAT.COLUMNS sc  "
    "WHERE sc.TABSCHEMA = ?  AND sc.TABNAME = ? ";
constexpr const char* kTmdPrimaryKey =
    " SELECT    si.COLCOUNT AS num_pk_cols  ,    si.INDNAME AS pk_name ,    sc.COLNAME AS pkcol_name ,    sc.COLSEQ AS "
    "pkcol_num  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
    "si.UNIQUERULE = 'P'  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ORDER BY sc.COLSEQ ";
// Only indexes with rule 'U' and a single column qualify. The primary key's index has rule 'P' and
// so does not appear here, even when it has one column.
constexpr const char* kTmdUnique =
    " SELECT    sc.COLNAME AS unique_colname   FROM    SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  "
    "AND si.TABNAME = ?  AND si.UNIQUERULE = 'U'  AND si.COLCOUNT = 1  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME "
    "= sc.INDNAME ";

// Connects as GIS, the owner of the table that the helpers script, so privileges need no query of
// their own.
class Db2TableMetadata : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  void expect_view(const char* count) {
    scripted_db2().expect(kTmdView);
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  // No rows are queued, as the columns are taken from the statement's description. LEN has scale 3
  // to give the decimals flag something to find.
  void expect_columns() {
    scripted_db2().expect("SELECT * FROM GIS.ROADS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
    scripted_db2().column("LEN", SQL_DECIMAL, 12, 3, true);
  }
  void expect_identity(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(kTmdIdentity);
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("IS_IDENTITY_COLUMN", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("IS_GENERATED_COLUMN", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DEFAULT_VALUE", SQL_VARCHAR, 2048, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // The key flag only selects the shape of the result: four columns for the primary key, one for
  // the unique indexes. It has to agree with the query passed in.
  void expect_key_rows(const char* sql, const std::vector<std::vector<const char*>>& rows, bool key) {
    scripted_db2().expect(sql);
    scripted_db2().binds({"GIS", "ROADS"});
    if (key) {
      scripted_db2().column("NUM_PK_COLS", SQL_SMALLINT, 5, 0, false);
      scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
      scripted_db2().column("PKCOL_NAME", SQL_VARCHAR, 128, 0, false);
      scripted_db2().column("PKCOL_NUM", SQL_SMALLINT, 5, 0, false);
    } else {
      scripted_db2().column("UNIQUE_COLNAME", SQL_VARCHAR, 128, 0, false);
    }
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

TEST_F(Db2TableMetadata, EverythingOfAnOwnersTable) {
  expect_view("0");
  expect_columns();
  // GONE has no counterpart among the three described columns, so its row must be passed over and
  // the count stay at 3. A null default stays a null pointer, and the text default keeps its
  // doubled quote.
  expect_identity({{"OBJECTID", "1", "1", nullptr}, {"NAME", "0", "0", "'it''s'"}, {"GONE", "1", "0", "7"}});
  // The rows are queued with position 2 ahead of position 1, so the expected order OBJECTID, NAME
  // can come only from the key position and not from the order of arrival.
  expect_key_rows(kTmdPrimaryKey, {{"2", "ROADS_PK", "NAME", "2"}, {"2", "ROADS_PK", "OBJECTID", "1"}}, true);
  // The lower-case name has to find the described column LEN, so the match ignores case.
  expect_key_rows(kTmdUnique, {{"len"}}, false);
  DB_TABLE_METADATA md{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, u"gis", u"roads", 0x10, &md), 0);
  EXPECT_EQ(vyr::core::narrow(md.owner), "GIS");
  EXPECT_EQ(md.is_view, 0);
  EXPECT_EQ(md.privileges, 30) << "the owner's, without a catalogue read";
  ASSERT_EQ(md.column_count, 3);
  EXPECT_EQ(md.columns[0].serial, 1);
  EXPECT_EQ(md.columns[0].default_text, nullptr);
  ASSERT_NE(md.columns[1].default_text, nullptr);
  EXPECT_EQ(vyr::core::narrow(md.columns[1].default_text), "'it''s'");
  EXPECT_EQ(md.columns[2].has_decimals, 1);
  EXPECT_EQ(md.columns[2].readonly, 0);
  ASSERT_EQ(md.pk_column_count, 2);
  EXPECT_EQ(vyr::core::narrow(md.pk_columns[0]), "OBJECTID") << "in key order";
  EXPECT_EQ(vyr::core::narrow(md.pk_columns[1]), "NAME");
  EXPECT_EQ(md.columns[0].unique, 0) << "a composite key marks none";
  EXPECT_EQ(md.columns[2].unique, 1) << "a one-column unique index";
  vyr::common::db_table_metadata_release(&md);
}

TEST_F(Db2TableMetadata, MaskZeroReadsTheViewFlagAndColumnsAndAMissingTableIsSaid) {
  expect_view("1");
  expect_columns();
  DB_TABLE_METADATA md{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"GIS.ROADS", 0, &md), 0);
  EXPECT_EQ(md.is_view, 1);
  // With mask 0 no identity query is queued, so the flag stays 0 although other tests script
  // OBJECTID as an identity column.
  EXPECT_EQ(md.columns[0].serial, 0);
  vyr::common::db_table_metadata_release(&md);

  // A view count of 0 does not show that the table exists; that comes out only when the SELECT is
  // prepared. The structure is released after this failure too.
  expect_view("0");
  scripted_db2().expect("SELECT * FROM GIS.ROADS");
  scripted_db2().fail_prepare("42S02", -204, "SQL0204N  \"GIS.ROADS\" is an undefined name.");
  EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"GIS.ROADS", 0, &md), QO_TABLE_NOEXIST);
  vyr::common::db_table_metadata_release(&md);
}

TEST_F(Db2TableMetadata, TheNextIdentityValueIsHandedOutUnderALock) {
  expect_view("0");
  expect_columns();
  expect_identity({{"OBJECTID", "1", "1", nullptr}});
  // The lock comes before MAX is read, since two callers could otherwise read the same maximum and
  // be given the same value. DB2 holds it to the end of the unit of work, so there must be no
  // commit before the restart.
  scripted_db2().expect("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE");
  scripted_db2().expect(" SELECT MAX(OBJECTID) FROM GIS.ROADS ");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
  // MAX over an empty table is null and counts as 0: the caller gets 1 and the column restarts
  // with 2. With 41 below, 42 would be handed out, so the restart is with 43.
  scripted_db2().row({nullptr});
  scripted_db2().expect(" ALTER TABLE GIS.ROADS ALTER COLUMN OBJECTID RESTART WITH 2 ");
  const size_t mark = scripted_db2().transactions().size();
  int64_t next = -1;
  ASSERT_EQ(DB_table_get_next_aincr_id(inst_, u"GIS.ROADS", &next), 0);
  EXPECT_EQ(next, 1) << "an empty table";
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";")
      << "the lock held to the restart's commit";

  // A failed restart hands nothing out and ends the locked unit of work.
  expect_view("0");
  expect_columns();
  expect_identity({{"OBJECTID", "1", "1", nullptr}});
  scripted_db2().expect("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE");
  scripted_db2().expect(" SELECT MAX(OBJECTID) FROM GIS.ROADS ");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
  scripted_db2().row({"41"});
  scripted_db2().expect(" ALTER TABLE GIS.ROADS ALTER COLUMN OBJECTID RESTART WITH 43 ");
  scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
  // Starting from -1 shows that the failed call itself writes 0.
  next = -1;
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"GIS.ROADS", &next), QO_DB_IO_ERROR);
  EXPECT_EQ(next, 0);
}

TEST_F(Db2TableMetadata, WithoutAnIdentityColumnNothingRestarts) {
  // The first pass asks for the next value and the second for a reset; both must end after the
  // identity read, with no lock and no restart.
  for (int reset = 0; reset < 2; ++reset) {
    expect_view("0");
    expect_columns();
    expect_identity({{"OBJECTID", "0", "0", nullptr}});
    int64_t next = -1;
    EXPECT_EQ(reset ? DB_table_reset_autoincrement(inst_, u"GIS.ROADS") : DB_table_get_next_aincr_id(inst_, u"GIS.ROADS", &next),
              QO_NO_AUTOINCREMENT);
  }
  expect_view("0");
  expect_columns();
  expect_identity({{"OBJECTID", "1", "1", nullptr}});
  // A reset goes back to 1 without a lock and without looking at the rows.
  scripted_db2().expect(" ALTER TABLE GIS.ROADS ALTER COLUMN OBJECTID RESTART WITH 1 ");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"GIS.ROADS"), 0);

  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"GIS.ROADS", u"OBJECTID", 0), 0) << "no statement";
  // Here the next free value is not handed out, so a maximum of 9 gives a restart with 10, not 11.
  scripted_db2().expect(" SELECT MAX(OBJECTID) FROM GIS.ROADS ");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
  scripted_db2().row({"9"});
  scripted_db2().expect(" ALTER TABLE GIS.ROADS ALTER COLUMN OBJECTID RESTART WITH 10 ");
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"GIS.ROADS", u"OBJECTID", 1), 0);
}

TEST_F(Db2TableMetadata, OnlyTheIdentityIsTakenFromAColumn) {
  DB_COLUMN_METADATA before{}, after{};
  vyr::core::wcopy(before.name, DB_METADATA_NAME_LEN, u"OBJECTID");
  before.serial = 1;
  // With both sides equal there is no identity to take away, and the call answers unsupported
  // without a statement. Clearing serial on the new side alone is what leads to DROP IDENTITY.
  after = before;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"GIS.ROADS", &before, &after), QO_UNSUPPORTED);
  after.serial = 0;
  scripted_db2().expect(" ALTER TABLE GIS.ROADS ALTER COLUMN OBJECTID DROP IDENTITY ");
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"GIS.ROADS", &before, &after), 0);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, nullptr, &before, &after), QO_INVALID_POINTER);
}

}  // namespace
