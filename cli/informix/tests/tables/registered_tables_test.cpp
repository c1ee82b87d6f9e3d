// A registered table's own objects: the deletes table with its row-id width, five
// indexes and grants (a failing index dropping the table again with the first failure
// kept), the admin's rights where the user may not grant, and the row-id column's unique
// index replacing a one-column key.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_registered_tables.h"
#include "type_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::informix;

class InformixRegisteredTables : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The type names are scripted and read once during set-up, so that their lookup does not
    // appear among the statements each test expects.
    ifxtest::script_type_names_once(odbc_, inst_);
    odbc_.reset();
    // The id names the dependent objects: 7 gives the deletes table d7 and its indexes d7_idx1
    // onwards.
    reg_.registration_id = 7;
    // wcopy takes its limit in characters, so the byte size of the array is divided by the size of
    // one element.
    vyr::core::wcopy(reg_.owner, sizeof reg_.owner / sizeof reg_.owner[0], u"editor1");
    vyr::core::wcopy(reg_.table_name, sizeof reg_.table_name / sizeof reg_.table_name[0], u"parcels");
    vyr::core::wcopy(reg_.rowid_column, sizeof reg_.rowid_column / sizeof reg_.rowid_column[0], u"objectid");
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  DB_REGINFO reg_{};
};

TEST_F(InformixRegisteredTables, TheAdminsRightsAreNoFailureWhereTheUserMayNotGrant) {
  // The same GRANT fails twice with different codes. -273 (no permission) is swallowed and leaves
  // no DBMS code behind, while -242 is a real failure that reaches the caller as QO_DB_IO_ERROR
  // and is logged.
  expect("GRANT SELECT,DELETE,UPDATE,INSERT ON ann.parcels TO vyr");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(S_grant_all_privileges_to_vyr(inst_, u"ann.parcels"), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  expect("GRANT SELECT,DELETE,UPDATE,INSERT ON ann.parcels TO vyr");
  odbc_.fail("HY000", -242, "Could not open database table.");
  EXPECT_EQ(S_grant_all_privileges_to_vyr(inst_, u"ann.parcels"), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("S_grant_all_privileges_to_vyr: Execute Immediate error (-51)."), std::string::npos);
  // The DBMS's own code stays in the extended error beside the product code.
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -242);
}

TEST_F(InformixRegisteredTables, AFailingIndexDropsTheDeletesTableAgain) {
  // With 0x10 set beside the multiversion flag, VYR_DELETES_ROW_ID is made as bigint. The second
  // half of this test clears it and the same column becomes integer.
  reg_.object_flags = DB_REG_MULTIVERSION | 0x10;
  expect("CREATE TABLE d7 (VYR_STATE_ID bigint NOT NULL, VYR_DELETES_ROW_ID bigint NOT NULL, DELETED_AT bigint NOT "
         "NULL) ");
  // PUBLIC loses its rights straight after the CREATE, before any index is built, so the table is
  // not left open to everyone while the remaining steps run.
  expect("REVOKE ALL ON d7 FROM PUBLIC");
  expect("CREATE INDEX VYRSCRIPT:'editor1'.d7_idx1 on VYRSCRIPT:'editor1'.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID) ");
  expect("CREATE INDEX VYRSCRIPT:'editor1'.d7_idx2 on VYRSCRIPT:'editor1'.d7 (DELETED_AT) ");
  expect("CREATE UNIQUE INDEX VYRSCRIPT:'editor1'.d7_idx3 on VYRSCRIPT:'editor1'.d7 "
         "(VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) ");
  // The third of five indexes fails, so the fourth, the fifth and the grants are not scripted: the
  // next statement has to be the DROP.
  odbc_.fail("HY000", -212, "Cannot add index.");
  // The DROP succeeds, yet the extended error must still hold -212. Clean-up may not overwrite the
  // failure that caused it.
  expect("DROP TABLE VYRSCRIPT:'editor1'.d7");
  EXPECT_EQ(S_create_deletes_table(inst_, reg_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -212) << "the index's failure is the one kept";
  EXPECT_NE(log_text().find("creating index VYRSCRIPT:'editor1'.d7_idx3"), std::string::npos);

  // 32-bit row ids: an INTEGER row-id column.
  reg_.object_flags = DB_REG_MULTIVERSION;
  expect("CREATE TABLE d7 (VYR_STATE_ID bigint NOT NULL, VYR_DELETES_ROW_ID integer NOT NULL, DELETED_AT bigint NOT "
         "NULL) ");
  // -310 gets its own product code instead of the general QO_DB_IO_ERROR. No DROP is scripted
  // after it, because the existing d7 belongs to someone else's earlier work and must survive.
  odbc_.fail("S0001", -310, "Table (editor1.d7) already exists in database.");
  EXPECT_EQ(S_create_deletes_table(inst_, reg_), QO_OBJECT_EXISTS) << "a table not made is not dropped";
}

TEST_F(InformixRegisteredTables, TheDeletesTableTakesTheBusinessTablesGrants) {
  reg_.object_flags = DB_REG_MULTIVERSION;
  expect("CREATE TABLE d7 (VYR_STATE_ID bigint NOT NULL, VYR_DELETES_ROW_ID integer NOT NULL, DELETED_AT bigint NOT "
         "NULL) ");
  expect("REVOKE ALL ON d7 FROM PUBLIC");
  // These statements must arrive in this order: the indexes first, then the rights of vyr. The
  // fifth index is spelled differently from the others, with a capital D7 and no database or owner
  // before its name.
  for (const char* sql :
       {"CREATE INDEX VYRSCRIPT:'editor1'.d7_idx1 on VYRSCRIPT:'editor1'.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID) ",
        "CREATE INDEX VYRSCRIPT:'editor1'.d7_idx2 on VYRSCRIPT:'editor1'.d7 (DELETED_AT) ",
        "CREATE UNIQUE INDEX VYRSCRIPT:'editor1'.d7_idx3 on VYRSCRIPT:'editor1'.d7 "
        "(VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) ",
        "CREATE INDEX VYRSCRIPT:'editor1'.d7_idx4 on VYRSCRIPT:'editor1'.d7 (DELETED_AT,VYR_STATE_ID) ",
        "CREATE INDEX D7_idx5 on VYRSCRIPT:'editor1'.d7 (VYR_DELETES_ROW_ID) ",
        "GRANT SELECT,DELETE,UPDATE,INSERT ON VYRSCRIPT:'editor1'.d7 TO vyr"})
    expect(sql);
  // The grants are copied from the business table, so the owner and name bound here are those of
  // parcels, not of d7.
  expect("SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = ? "
         "AND tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1");
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("grantee", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
  // In tabauth a letter stands for a right, and a capital means it may be passed on. Alice's S
  // therefore becomes SELECT WITH GRANT OPTION in a statement of its own. Her small u brings
  // UPDATE, INSERT and DELETE together, without that option.
  odbc_.row({"alice", "Su-------"});
  odbc_.row({"bob", "su-------"});
  expect("GRANT SELECT ON VYRSCRIPT:'editor1'.d7 TO alice WITH GRANT OPTION");
  expect("GRANT UPDATE, INSERT, DELETE ON VYRSCRIPT:'editor1'.d7 TO alice");
  // Bob's letters are both small, so one GRANT covers reading and writing.
  expect("GRANT UPDATE, INSERT, DELETE, SELECT ON VYRSCRIPT:'editor1'.d7 TO bob");
  expect("UPDATE STATISTICS  FOR TABLE VYRSCRIPT:'editor1'.d7 ");
  EXPECT_EQ(S_create_deletes_table(inst_, reg_), 0);
}

TEST_F(InformixRegisteredTables, TheRowIdIndexReplacesAOneColumnKey) {
  // The query finds a primary key made of this one column only. part2 = 0 excludes keys with a
  // second column, and ABS is needed because a descending key part is stored as a negative column
  // number.
  constexpr const char* kKey =
      " SELECT    so.constrname AS pk_name  FROM    informix.systables st ,    informix.sysconstraints so ,    "
      "informix.sysindexes si ,    informix.syscolumns sc  WHERE st.owner = ?  AND st.tabname = ?  AND sc.colname = ?  "
      "AND so.constrtype = 'P'  AND si.part2 = 0  AND st.tabid = so.tabid  AND st.tabid = sc.tabid  AND so.idxname = "
      "si.idxname  AND sc.colno = ABS ( si.part1 ) ";
  expect(kKey);
  odbc_.binds({"editor1", "parcels", "objectid"});
  odbc_.column("pk_name", SQL_WVARCHAR, 160, 0, false);
  odbc_.row({"u12_40"});
  // The constraint name comes from the row just read, u12_40. The key has to go before the unique
  // index is created on the same column.
  expect("ALTER TABLE editor1.parcels DROP CONSTRAINT u12_40 ");
  expect("CREATE UNIQUE INDEX r7_ix on parcels (objectid) ");
  EXPECT_EQ(db_create_rowid_index(inst_, reg_, u"r7_ix"), 0);
  // Again: no key left, the index already there.
  expect(kKey);
  odbc_.binds({"editor1", "parcels", "objectid"});
  odbc_.column("pk_name", SQL_WVARCHAR, 160, 0, false);
  expect("CREATE UNIQUE INDEX r7_ix on parcels (objectid) ");
  // -316 means the index is already there, which is the state the caller asked for, so the call
  // answers 0 and can be repeated.
  odbc_.fail("S0011", -316, "Index (r7_ix) already exists in database.");
  EXPECT_EQ(db_create_rowid_index(inst_, reg_, u"r7_ix"), 0);
}

}  // namespace

namespace {

TEST_F(InformixRegisteredTables, ClearingTheModifiedMarksAnswersTheRoutinesCode) {
  // The routine answers a number rather than raising an error. -20020 counts as success, -20025
  // becomes a product code, and -746, which is not an engine code, is reported as QO_DB_IO_ERROR.
  struct Case {
    const char* answer;
    int rc;
  } cases[] = {{"0", 0}, {"-20020", 0}, {"-20025", QO_NO_PERMISSIONS}, {"-746", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    expect("{call VYRSCRIPT:vyr.clear_registration_modified (?) }");
    odbc_.binds({"7"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.answer});
    EXPECT_EQ(db_clear_registration_modified(inst_, 7), c.rc) << c.answer;
  }
  // The last case leaves its raw answer in the extended error as the DBMS code.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -746);
  EXPECT_EQ(odbc_.transactions(), "") << "the caller commits";
}

}  // namespace

namespace {

TEST_F(InformixRegisteredTables, RowsAreNumberedFromTheMinimumIdInTheDbmsOrder) {
  // Numbering starts at the minimum itself: three rows get 10, 11 and 12.
  reg_.minimum_id = 10;
  expect("SELECT ROWID FROM editor1.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  // The ROWIDs are deliberately out of numeric order. 513 comes first and must get 10, so sorting
  // them before numbering would fail the binds below.
  for (const char* r : {"513", "257", "258"}) odbc_.row({r});
  expect("UPDATE editor1.parcels SET objectid = ? WHERE ROWID = ?");
  odbc_.binds({"10", "513"});
  odbc_.binds({"11", "257"});
  odbc_.binds({"12", "258"});
  EXPECT_EQ(db_registration_number_rows(inst_, reg_), 0);
  EXPECT_EQ(odbc_.transactions(), "") << "the caller commits";
  // The column name becomes part of the UPDATE text and cannot be bound, so a name with a
  // semicolon is refused, with no statement scripted for it.
  vyr::core::wcopy(reg_.rowid_column, sizeof reg_.rowid_column / sizeof reg_.rowid_column[0], u"oid; x");
  EXPECT_EQ(db_registration_number_rows(inst_, reg_), QO_INVALID_NAME);
}

}  // namespace

namespace {

// Stands in for the registration lookup and knows only editor1.roads. The id 5 it fills in matches
// the scanned row and the A5 table in the statements expected below.
int32_t roads_versioned(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"editor1.roads") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 5;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  out->object_flags = DB_REG_MULTIVERSION;
  return 0;
}

TEST_F(InformixRegisteredTables, TheGlobalIdUpgradeTouchesOnlyTablesWithTheOldIndex) {
  inst_->common.hooks.registration_by_name_hook = roads_versioned;
  // The doubled backslashes are C++ escapes: the server sees one, which makes the underscore in
  // the LIKE pattern literal instead of a wildcard.
  expect(
      "SELECT a.owner,a.table_name,a.column_name,       b.registration_id,b.object_flags,b.rowid_column FROM "
      "VYRSCRIPT:vyr.column_registry a,VYRSCRIPT:vyr.table_registry b WHERE a.object_flags = 256 AND       a.owner = "
      "b.owner AND       a.table_name = b.table_name AND       UPPER(b.table_name) NOT LIKE 'KWX\\_%' ESCAPE '\\'");
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
  odbc_.column("rowid_column", SQL_WVARCHAR, 32, 0, false);
  // The three rows take different paths. Roads and parks carry flag value 8 and are checked for
  // the old index; plain has 0 and is passed over without a query.
  odbc_.row({"editor1", "roads", "globalid", "5", "8", "objectid"});
  odbc_.row({"editor1", "parks", "globalid", "6", "8", "objectid"});
  odbc_.row({"editor1", "plain", "globalid", "7", "0", "objectid"});
  // The index counts only if the column is its first key part, position 0. Both signs of the
  // column number are compared because a descending part is negative.
  constexpr const char* kOldIndex =
      " SELECT 1  FROM systables st , sysindices si , syscolumns sc  WHERE st.tabid = sc.tabid  AND st.tabid = "
      "si.tabid  AND st.owner = ?  AND st.tabname = ?  AND sc.colname = ?  AND si.idxname = ?  AND ( sc.colno = "
      "ikeyextractcolno ( si.indexkeys , 0 )    OR sc.colno = -ikeyextractcolno ( si.indexkeys , 0 ) ) ";
  expect(kOldIndex);
  odbc_.binds({"editor1", "roads", "globalid", "uuid_5"});
  odbc_.column("(constant)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  expect("CREATE UNIQUE INDEX editor1.UUID_OID_5 ON editor1.roads(globalid,objectid)");
  // Duplicate ids in existing data make the unique index impossible. The upgrade then drops that
  // name and creates the same index without UNIQUE, instead of failing.
  odbc_.fail("23000", -371, "Cannot create unique index on column with duplicate data.");
  expect("DROP INDEX editor1.UUID_OID_5");
  expect("CREATE INDEX editor1.UUID_OID_5 ON editor1.roads(globalid,objectid)");
  // The adds table is named from the registration id, 5 giving A5. Its two indexes are plain ones
  // from the start.
  expect("CREATE INDEX editor1.UUID_5_A ON editor1.A5(globalid)");
  expect("CREATE INDEX editor1.UUID_OID_5_A ON editor1.A5(globalid,objectid)");
  expect("UPDATE STATISTICS  FOR TABLE VYRSCRIPT:'editor1'.a5 ");
  expect("UPDATE STATISTICS  FOR TABLE editor1.roads ");
  // parks has no old index; plain is not multiversioned.
  expect(kOldIndex);
  // No row is scripted for this query, so parks gets no DDL and the scan ends with success.
  odbc_.binds({"editor1", "parks", "globalid", "uuid_6"});
  odbc_.column("(constant)", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(db_upgrade_globalid_index(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";") << "what it made is kept, once";
}

}  // namespace
