// The changes of an existing table: a registered table dropped with the objects kept
// beside it even when one is already gone, geometry_columns following a drop and a
// rename only where it has a row, and the refusals that send nothing.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "tables/ifx_table_maintenance.h"
#include "tables/ifx_table_metadata.h"

namespace {

// DB_table_rename sends this read ahead of its RENAME, binding owner and then table name. What
// comes back decides whether an UPDATE of geometry_columns follows.
constexpr const char* kGeocolRead =
    " SELECT f_geometry_column, srid  FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND "
    "f_table_name = ?  AND f_geometry_column IS NOT NULL  AND srid IS NOT NULL ";

// editor1.parcels is registration 7, archiving and not multiversioned.
int32_t parcels_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // The test is against the qualified name, while one drop below passes plain "parcels", so the
  // name has to gain its owner before the hook is asked. Any other table, editor1.roads among
  // them, counts as not registered.
  if (vyr::core::wstr(table) != u"editor1.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  // The side objects take their names from this number: 7 gives the lock table l7, the id table i7
  // and the routines i7_get_ids and i7_return_ids.
  out->registration_id = 7;
  // wcopy is given the capacity in characters, not bytes, hence the division by the size of one
  // element.
  vyr::core::wcopy(out->owner, sizeof out->owner / sizeof out->owner[0], u"editor1");
  vyr::core::wcopy(out->table_name, sizeof out->table_name / sizeof out->table_name[0], u"parcels");
  out->object_flags = DB_REG_ARCHIVING;
  return 0;
}

// Runs each case on an open instance whose registration lookup is answered by
// parcels_registration, so no registry read has to be scripted. A case lists the statements it
// expects, in order, before it makes the call.
class InformixTableMaintenance : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->common.hooks.registration_by_name_hook = parcels_registration;
    // The reset follows the opening of the instance, so a case scripts its own statements and not
    // those of the connection.
    odbc_.reset();
  }
  // Ties the statement to the instance's first connection as well as to its text. Calls such as
  // binds, column, row and fail add to the statement expected last, so they have to follow it
  // directly.
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // Builds the transaction record of n commits on the first connection. With first_ at 1,
  // commits(2) is "commit 1;commit 1;". The cases compare the whole record with it, so an extra
  // commit or a rollback would show as a difference.
  std::string commits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(first_) + ";";
    return out;
  }
};

TEST_F(InformixTableMaintenance, ARegisteredTableGoesWithWhatIsLeftOfItsSideObjects) {
  // With this set, the drop scripts no DELETE on geometry_columns; the next case leaves it alone
  // and expects one.
  inst_->system_tables = 1;
  expect("DROP TABLE editor1.parcels");
  // The archive lock table is already gone: the id table and both routines still go.
  expect("SELECT dummy FROM editor1.l7");
  // The SELECT is a probe for existence. Since it fails with -206, no DROP TABLE editor1.l7 is
  // scripted, whereas i7 answers its probe and is dropped.
  odbc_.fail("S0002", -206, "The specified table (editor1.l7) is not in the database.");
  expect("SELECT id_type, base_id, num_ids, last_id FROM editor1.i7");
  expect("DROP TABLE editor1.i7");
  expect("DROP PROCEDURE editor1.i7_get_ids");
  // A routine that can't be resolved counts as already gone: the second routine is still dropped
  // and the call still returns 0.
  odbc_.fail("HY000", -674, "Routine (editor1.i7_get_ids) can not be resolved.");
  expect("DROP PROCEDURE editor1.i7_return_ids");
  EXPECT_EQ(DB_table_drop(inst_, u"parcels"), 0);
  EXPECT_EQ(odbc_.transactions(), commits(1)) << "one commit ends the whole drop";

  // The first failure is the answer; the later steps still run.
  expect("DROP TABLE editor1.parcels");
  // This time the main table itself is refused, with l7 still present and i7 missing, the reverse
  // of the first half.
  odbc_.fail("42000", -273, "No permission.");
  expect("SELECT dummy FROM editor1.l7");
  expect("DROP TABLE editor1.l7");
  expect("SELECT id_type, base_id, num_ids, last_id FROM editor1.i7");
  odbc_.fail("S0002", -206, "The specified table (editor1.i7) is not in the database.");
  expect("DROP PROCEDURE editor1.i7_get_ids");
  expect("DROP PROCEDURE editor1.i7_return_ids");
  // Two steps failed, -273 on the table and -206 on the probe of i7. The answer comes from -273,
  // so a later "not in the database" must not overwrite it.
  EXPECT_EQ(DB_table_drop(inst_, u"editor1.parcels"), QO_NO_PERMISSIONS);
}

// The hook knows nothing of roads, so no probes for side objects are expected, just the drop and
// the clearing of its geometry_columns row.
TEST_F(InformixTableMaintenance, WithoutTheEngineTablesADropClearsGeometryColumns) {
  expect("DROP TABLE editor1.roads");
  expect(" DELETE FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND f_table_name = ? ");
  // The owner and the table name travel as bound values; in the DROP itself they are part of the
  // text, as an identifier can't be a parameter.
  odbc_.binds({"editor1", "roads"});
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), 0);
  // Two statements give two commits here, unlike the registered drop, where one commit covers all
  // the steps.
  EXPECT_EQ(odbc_.transactions(), commits(2));
  // A table the DBMS does not have clears nothing.
  expect("DROP TABLE editor1.roads");
  odbc_.fail("S0002", -206, "The specified table (editor1.roads) is not in the database.");
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), QO_TABLE_NOEXIST);
}

TEST_F(InformixTableMaintenance, AViewIsDroppedByItsOwnerAndNameAndCommitted) {
  expect("DROP VIEW editor1.parcels_v");
  EXPECT_EQ(DB_view_drop(inst_, u"parcels_v"), 0);
  EXPECT_EQ(odbc_.transactions(), commits(1));
  // Informix names a missing view a missing table: no such view; the DBMS's others.
  struct Case {
    // The state and native code are what the driver reports for the DROP; rc is the answer the
    // caller should get for them.
    const char* state;
    int native;
    int rc;
  } failures[] = {{"S0002", -206, QO_VIEW_NOEXIST}, {"42000", -273, QO_NO_PERMISSIONS}, {"HY000", -242, QO_DB_IO_ERROR}};
  for (const Case& c : failures) {
    // An owner given in the name is kept: ann's view is addressed although the unqualified name
    // above resolved to editor1.
    expect("DROP VIEW ann.parcels_v");
    odbc_.fail(c.state, c.native, "refused");
    EXPECT_EQ(DB_view_drop(inst_, u"ann.parcels_v"), c.rc) << c.state;
  }
  // This reads the error of the last failure in the table, so the -242 entry has to stay last.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -242) << "the DBMS's error is kept";
  // Nothing is scripted for this call or the next: the name is refused before a statement is built
  // from it. A null name has an answer of its own, apart from a malformed one.
  EXPECT_EQ(DB_view_drop(inst_, u"v; drop table parcels"), QO_INVALID_NAME);
  EXPECT_EQ(DB_view_drop(inst_, nullptr), QO_INVALID_POINTER);
}

// Three renames of the same table: no geometry row, one geometry row, and a RENAME the DBMS
// refuses.
TEST_F(InformixTableMaintenance, ARenameMovesTheGeometryColumnsRowOnlyWhereThereIsOne) {
  expect(kGeocolRead);
  odbc_.binds({"editor1", "roads"});
  // The columns are described but no row is added, so the read succeeds with an empty result. That
  // means "no geometry column" and not an error.
  odbc_.column("f_geometry_column", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("srid", SQL_INTEGER, 10, 0, true);
  expect("RENAME TABLE editor1.roads TO streets");
  EXPECT_EQ(DB_table_rename(inst_, u"roads", u"streets"), 0);
  EXPECT_EQ(odbc_.transactions(), commits(1)) << "no UPDATE without a row";

  expect(kGeocolRead);
  odbc_.binds({"editor1", "roads"});
  odbc_.column("f_geometry_column", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("srid", SQL_INTEGER, 10, 0, true);
  // One row is enough to make the UPDATE follow. Its values, shape and 4, do not turn up in the
  // statements after it.
  odbc_.row({"shape", "4"});
  expect("RENAME TABLE editor1.roads TO streets");
  expect(" UPDATE VYRSCRIPT:vyr.geometry_columns  SET f_table_name = ?  WHERE f_table_schema = ?  AND f_table_name = ? ");
  // The new name is bound first, for the SET, then the owner and the old name that find the row.
  // Swapping the two names would look for a row under streets, which isn't there yet.
  odbc_.binds({"streets", "editor1", "roads"});
  EXPECT_EQ(DB_table_rename(inst_, u"editor1.roads", u"streets"), 0);

  expect(kGeocolRead);
  odbc_.binds({"editor1", "roads"});
  odbc_.column("f_geometry_column", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("srid", SQL_INTEGER, 10, 0, true);
  expect("RENAME TABLE editor1.roads TO streets");
  odbc_.fail("HY000", -360, "Cannot modify table or view used in subquery.");
  EXPECT_EQ(DB_table_rename(inst_, u"roads", u"streets"), QO_DB_IO_ERROR);
  // The log line has the names as the caller passed them, roads without its owner, though the
  // statement sent said editor1.roads.
  EXPECT_NE(log_text().find("DB_table_rename(roads,streets) Execute DDL Error (-360)"), std::string::npos);
  // The new name is checked too, and before the geometry_columns read, as not even that is
  // scripted here.
  EXPECT_EQ(DB_table_rename(inst_, u"roads", u"streets; drop table x"), QO_INVALID_NAME);
}

TEST_F(InformixTableMaintenance, ColumnsAndRowsChangeThroughTheirOwnStatements) {
  expect("DELETE FROM editor1.roads");
  // ODBC reports a DELETE that touched no rows as SQL_NO_DATA rather than success, so the truncate
  // has to accept that code as well.
  odbc_.no_data();
  EXPECT_EQ(DB_table_truncate(inst_, u"editor1.roads"), 0) << "an empty table is emptied too";
  EXPECT_EQ(odbc_.transactions(), "") << "the caller's transaction keeps the delete";

  expect("ALTER TABLE editor1.roads DROP (width) ");
  EXPECT_EQ(DB_table_drop_column(inst_, u"editor1.roads", u"width"), 0);
  // Maps the driver's report to the answer for a refused column drop. The -242 entry comes last,
  // as the check after the loop looks at the error left by the final pass.
  struct Case {
    const char* state;
    int native;
    int rc;
  } failures[] = {{"S0022", -217, QO_COLUMN_NOEXIST}, {"42000", -273, QO_NO_PERMISSIONS}, {"HY000", -242, QO_DB_IO_ERROR}};
  for (const Case& c : failures) {
    expect("ALTER TABLE editor1.roads DROP (width) ");
    odbc_.fail(c.state, c.native, "refused");
    EXPECT_EQ(DB_table_drop_column(inst_, u"editor1.roads", u"width"), c.rc) << c.state;
  }
  EXPECT_EQ(inst_->common.xerr.dbms_code, -242) << "the DBMS's error is kept";

  expect(" RENAME COLUMN editor1.roads.width TO lanes ");
  EXPECT_EQ(DB_table_rename_column(inst_, u"roads", u"width", u"lanes"), 0);
  // A name with its database (a history table's, as its archive keeps it) is the owner's
  // table in that database.
  expect(" RENAME COLUMN vyrdb:editor1.roads_h.width TO lanes ");
  EXPECT_EQ(DB_table_rename_column(inst_, u"vyrdb:editor1.roads_h", u"width", u"lanes"), 0);
  // Only the owner renames a column; a name that is not an identifier is not sent.
  EXPECT_EQ(DB_table_rename_column(inst_, u"ann.roads", u"width", u"lanes"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_rename_column(inst_, u"vyrdb:ann.roads", u"width", u"lanes"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_rename_column(inst_, u"roads", u"width", u"lanes TO x"), QO_INVALID_NAME);
  // Placed in DROP (...), this name would close the parenthesis itself and change the statement.
  EXPECT_EQ(DB_table_drop_column(inst_, u"roads", u"a)"), QO_INVALID_NAME);
  // Appended to DELETE FROM, this text would make a valid statement that deletes nothing and still
  // reports success, so the name check has to stop it.
  EXPECT_EQ(DB_table_truncate(inst_, u"roads where 1=0"), QO_INVALID_NAME);
}

}  // namespace

namespace {

// Serves the copies of check constraints and defaults from one table to another. No registration
// hook is set, since these cases call the copy functions directly.
class InformixCheckCopies : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
};

TEST_F(InformixCheckCopies, EachConstraintsPiecesAreJoinedInTheirOrder) {
  // Ordering by constrid and then seqno brings the pieces of one constraint together in sequence,
  // so a new constrid marks the start of the next text.
  odbc_.expect(
      "SELECT co.constrname, co.constrid, ch.checktext FROM informix.syschecks ch, informix.sysconstraints co, "
      "informix.systables st WHERE ch.constrid = co.constrid AND ch.type = 'T' AND co.tabid = st.tabid AND st.owner = "
      "? AND st.tabname = ? ORDER BY co.constrid, ch.seqno");
  odbc_.binds({"editor1", "roads"});
  odbc_.column("constrname", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("constrid", SQL_INTEGER, 10, 0, false);
  odbc_.column("checktext", SQL_WVARCHAR, 32, 0, false);
  // One piece; then two equal pieces of one text, which a DISTINCT would merge.
  odbc_.row({"c1", "11", "(lanes > 0)                     "});
  // The catalogue cuts a text every 32 characters: "(code IN ('" is 11, which leaves 21 letters in
  // this first piece. Two full pieces of 32 and the closing "'))" complete it.
  odbc_.row({"c2", "12", "(code IN ('aaaaaaaaaaaaaaaaaaaaa"});
  odbc_.row({"c2", "12", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"});
  odbc_.row({"c2", "12", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"});
  odbc_.row({"c2", "12", "'))"});
  // The padding of the 32-character piece is gone, and the constraint's name c1 isn't carried
  // over, so the DBMS names the copy's constraint itself.
  odbc_.expect("ALTER TABLE editor1.copy ADD CONSTRAINT CHECK (lanes > 0) ");
  const std::string a32(32, 'a');
  // The joined literal holds 21 + 32 + 32 = 85 letters. Losing one of the equal pieces would give
  // 53, a different constraint that the DBMS would still accept.
  odbc_.expect(("ALTER TABLE editor1.copy ADD CONSTRAINT CHECK (code IN ('" + std::string(21, 'a') + a32 + a32 +
                "')) ")
                   .c_str());
  EXPECT_EQ(vyr::informix::db_table_copy_check_constraints(inst_, u"roads", u"editor1.copy"), 0);
}

}  // namespace

namespace {

TEST_F(InformixCheckCopies, DefaultsAreCopiedButASerialsIsNot) {
  // The type and length are read along with the default because each MODIFY below spells the
  // column's full type again.
  odbc_.expect(
      "SELECT DISTINCT sc.colname, sc.coltype, sc.collength, sd.default, sd.type FROM informix.sysdefaults sd, "
      "informix.syscolumns sc, informix.systables st WHERE sd.tabid = sc.tabid AND sd.colno = sc.colno AND st.tabid = "
      "sc.tabid AND st.owner = ? AND st.tabname = ?");
  odbc_.binds({"editor1", "roads"});
  odbc_.column("colname", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("coltype", SQL_SMALLINT, 5, 0, false);
  odbc_.column("collength", SQL_SMALLINT, 5, 0, false);
  odbc_.column("default", SQL_WVARCHAR, 256, 0, true);
  odbc_.column("type", SQL_WVARCHAR, 1, 0, true);
  // 262 is 256 + 6: 256 marks NOT NULL and 6 is SERIAL. Its stored "4 0" is skipped, so no MODIFY
  // for objectid is expected.
  odbc_.row({"objectid", "262", "4", "4 0", "L"});
  odbc_.row({"name", "13", "40", "north ", "L"});
  // A number's default is stored as two words and the second is the value: "2 2   " becomes
  // DEFAULT 2. Character defaults such as "north " have no first word to drop; they lose the
  // trailing blank and gain quotes.
  odbc_.row({"lanes", "1", "2", "2 2   ", "L"});
  odbc_.row({"note", "13", "20", "", "N"});
  // A DATETIME's low byte holds its range, first unit times 16 plus last unit: 6 * 16 + 10 = 106
  // is HOUR TO SECOND. CURRENT must repeat that range, as the expected statement does.
  odbc_.row({"seen", "10", std::to_string(6 * 16 + 10).c_str(), "", "C"});
  odbc_.expect("ALTER TABLE editor1.copy MODIFY (name VARCHAR(40) DEFAULT 'north')");
  odbc_.expect("ALTER TABLE editor1.copy MODIFY (lanes SMALLINT DEFAULT 2)");
  odbc_.expect("ALTER TABLE editor1.copy MODIFY (note VARCHAR(20) DEFAULT NULL)");
  odbc_.expect("ALTER TABLE editor1.copy MODIFY (seen DATETIME HOUR TO SECOND DEFAULT CURRENT HOUR TO SECOND)");
  EXPECT_EQ(vyr::informix::db_table_copy_column_defaults(inst_, u"roads", u"editor1.copy"), 0);
}

TEST(InformixColumnTypeNames, TheCatalogueCodesAsDdlTypes) {
  struct Case {
    // collength is packed for some types. DECIMAL(10,2) is 10 * 256 + 2 = 2562, and a low byte of
    // 255 means no fixed scale, so 4351 gives DECIMAL(16). VARCHAR keeps its reserved length in
    // the high byte: 5 * 256 + 40 = 1320 is VARCHAR(40,5). The 256 added to a coltype is the NOT
    // NULL flag and doesn't change the name.
    int32_t coltype, collength;
    // The last entry expects an empty name: type 40 has no DDL spelling here, and a caller must be
    // ready for that.
    const char* name;
  } cases[] = {{0, 12, "CHAR(12)"},          {256 + 2, 4, "INTEGER"},        {5, 10 * 256 + 2, "DECIMAL(10,2)"},
               {5, 16 * 256 + 255, "DECIMAL(16)"}, {13, 5 * 256 + 40, "VARCHAR(40,5)"}, {52, 8, "BIGINT"},
               {10, 4 * 256 + 0 * 16 + 10, "DATETIME YEAR TO SECOND"}, {40, 2048, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(vyr::core::narrow(vyr::informix::db_column_type_name(c.coltype, c.collength)), c.name) << c.coltype;
}

}  // namespace
