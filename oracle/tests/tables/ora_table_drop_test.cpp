// Dropping, truncating and renaming over the scripted client: what hangs on a table is
// removed only after its DDL succeeded, and only in the owner's own rows; a refused
// drop leaves the metadata row and the sequence in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_autoincrement.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::ora;

// Builds the text that the script compares with a bound value: the placeholder's name, then twice
// the character count as the byte length of a two-byte string, then the value. ":table_name" with
// "ROADS" gives ":table_name 1/10=ROADS". The length comes from the narrow string, so values must
// be plain ASCII.
std::string drop_bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

// The statement filters by table name alone. The USER_ view shows the connected user's rows, so
// running it after dropping another owner's table would hit a table of the same name belonging to
// the user.
const char* kSdoDelete = "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name";
// Unlike the metadata view, this one spans owners, so the table's owner is bound next to the
// sequence name. The count it returns decides whether a DROP SEQUENCE follows.
const char* kSequences =
    "SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name";

// Stands in for the registry: GIS.PARCELS is registered and other names are not. The comparison is
// exact, so the tested code has to pass the name already qualified with its owner and in upper
// case. The registration record is left unfilled; the return code alone carries the answer.
int32_t registered_hook(void*, const VYRWCHAR* table, DB_REGINFO*) {
  return std::u16string(table) == u"GIS.PARCELS" ? 0 : QO_TABLE_NOREGISTERED;
}

// The user is GIS and the admin schema VYR, so an unqualified ROADS has to turn up as GIS.ROADS in
// the statements below.
class OraTableDropTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.hooks.registration_by_name_hook = registered_hook;
  }
  // Closes one scenario inside a test. The faults are compared before the reset, while the script
  // still holds them. The reset also restarts the execute and commit counters, which lets each
  // scenario assert its own small numbers, and clearing the error record keeps one scenario's
  // failure out of the next.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // Scripts the existence lookup and nothing more. A caller passing a count other than "0" has to
  // expect the DROP SEQUENCE itself, right after this call.
  void sequences(const std::string& owner, const std::string& seq, const char* n) {
    script.expect(kSequences);
    script.binds({drop_bind(":owner", owner), drop_bind(":sequence_name", seq)});
    script.row({n});
  }
};

TEST_F(OraTableDropTest, DropCleansUpAfterTheDropOnly) {
  // An unregistered table of the user's: the metadata row, then its sequence.
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  // The argument below is the lower-case "roads"; the DDL text carries the resolved owner and the
  // upper-case name.
  script.expect("drop table GIS.ROADS");
  script.expect(kSdoDelete);
  script.binds({drop_bind(":table_name", "ROADS")});
  // The sequence name comes from the object number in the description: 5001 gives SEQ_5001. The
  // number has to be read before the drop, since the table can no longer be described afterwards.
  sequences("GIS", "SEQ_5001", "1");
  script.expect("drop sequence GIS.SEQ_5001");
  EXPECT_EQ(DB_table_drop(&inst, u"roads"), 0);
  // The single commit belongs to the metadata delete; the same drop inside a user transaction,
  // further down, expects 0.
  EXPECT_EQ(script.counts().commits, 1);
  next();
  // A registered table's metadata row is the layer code's; no sequence.
  script.describe_object("GIS.PARCELS", OCI_PTYPE_TABLE, 5002);
  // The metadata delete is deliberately not expected between this statement and the sequence
  // lookup, because the hook reports GIS.PARCELS as registered.
  script.expect("drop table GIS.PARCELS");
  sequences("GIS", "SEQ_5002", "0");
  EXPECT_EQ(DB_table_drop(&inst, u"PARCELS"), 0);
  next();
  // Another owner's table: USER_SDO_GEOM_METADATA is not that owner's.
  script.describe_object("MAPS.ROADS", OCI_PTYPE_TABLE, 5003);
  script.expect("drop table MAPS.ROADS");
  // The lookup is bound to MAPS, the table's owner, and not to the connected user. The count of 0
  // ends the work there.
  sequences("MAPS", "SEQ_5003", "0");
  EXPECT_EQ(DB_table_drop(&inst, u"MAPS.ROADS"), 0);
  next();
  // Inside a user transaction the metadata delete is not committed here.
  inst.own_trans.user_transaction = 1;
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("drop table GIS.ROADS");
  // The delete is still sent within the transaction; only its commit is left to whoever owns that
  // transaction.
  script.expect(kSdoDelete);
  script.binds({drop_bind(":table_name", "ROADS")});
  sequences("GIS", "SEQ_5001", "0");
  EXPECT_EQ(DB_table_drop(&inst, u"ROADS"), 0);
  EXPECT_EQ(script.counts().commits, 0);
  // Put back by hand, as next() resets the script and the error record but not the instance's
  // transaction state.
  inst.own_trans.user_transaction = 0;
  next();
}

// A refused or failed drop touches nothing else; a missing table runs no DROP.
TEST_F(OraTableDropTest, AFailedDropLeavesEverythingInPlace) {
  // Pairs the Oracle code given to the DROP with the answer the caller must get. A code without a
  // meaning of its own here, such as 2449 for a key still referenced by foreign keys, becomes the
  // general I/O error.
  struct Case {
    int ora;
    int rc;
  } cases[] = {{1031, QO_NO_PERMISSIONS}, {1403, QO_ROW_NOEXIST}, {2449, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
    script.expect("drop table GIS.ROADS");
    script.fail(c.ora, "refused");
    EXPECT_EQ(DB_table_drop(&inst, u"ROADS"), c.rc);
    // One execute means the DROP alone: neither the metadata delete nor the sequence lookup was
    // tried after it failed.
    EXPECT_EQ(script.counts().executes, 1);
    next();
  }
  // No description is scripted for RIVERS, so the name resolves to nothing and the call ends
  // before any DDL.
  EXPECT_EQ(DB_table_drop(&inst, u"RIVERS"), QO_TABLE_NOEXIST);
  // Identifiers cannot be bound in DDL, so the name is pasted into the statement text. It
  // therefore has to be refused before a statement is built.
  EXPECT_EQ(DB_table_drop(&inst, u"ROADS; DROP USER X"), QO_INVALID_NAME);
  // Covers both calls above; the counter restarted with the next() that ended the loop's last
  // round.
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraTableDropTest, TruncateRenameAndColumns) {
  // No description is scripted for a truncate. The name is qualified from the current user, and a
  // missing table shows up through Oracle's own 942 below.
  script.expect("truncate table GIS.ROADS drop storage");
  EXPECT_EQ(DB_table_truncate(&inst, u"ROADS"), 0);
  script.expect("truncate table GIS.RIVERS drop storage");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_table_truncate(&inst, u"RIVERS"), QO_TABLE_NOEXIST);
  next();

  // An unregistered table with an SDO column takes its metadata row along.
  script.expect("RENAME ROADS TO STREETS");
  // The description is asked for under the new name, as the rename has already taken effect by
  // then.
  script.describe_object("GIS.STREETS", OCI_PTYPE_TABLE, 5004);
  script.describe_column("NAME", SQLT_CHR, 64);
  script.describe_column("SHAPE", SQLT_NTY, 40);
  // An SDO column is recognised by two facts together: the column has an object type, and that
  // type is SDO_GEOMETRY owned by MDSYS.
  script.describe_column_object("SDO_GEOMETRY", "MDSYS");
  script.expect("UPDATE USER_SDO_GEOM_METADATA set table_name = :new_name WHERE table_name = :old_name");
  script.binds({drop_bind(":new_name", "STREETS"), drop_bind(":old_name", "ROADS")});
  EXPECT_EQ(DB_table_rename(&inst, u"ROADS", u"streets"), 0);
  next();
  // A registered one does not; the name in use, another failure.
  script.expect("RENAME PARCELS TO LOTS");
  // Nothing but the RENAME is scripted: a registered table needs no look at its columns and no
  // metadata update.
  EXPECT_EQ(DB_table_rename(&inst, u"PARCELS", u"LOTS"), 0);
  script.expect("RENAME ROADS TO LOTS");
  script.fail(955, "ORA-00955: name is already used by an existing object");
  EXPECT_EQ(DB_table_rename(&inst, u"ROADS", u"LOTS"), QO_OBJECT_EXISTS);
  script.expect("RENAME ROADS TO LOTS");
  script.fail(1031, "ORA-01031: insufficient privileges");
  // The same code 1031 is a permission error for a drop but the general I/O error for a rename;
  // the mapping differs per operation. The original code remains readable in the log line checked
  // next.
  EXPECT_EQ(DB_table_rename(&inst, u"ROADS", u"LOTS"), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_table_rename(ROADS,LOTS) Execute DDL Error (1031)"), std::string::npos);
  EXPECT_EQ(DB_table_rename(&inst, u"ROADS", u"X.LOTS"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_rename(&inst, u"MAPS.ROADS", u"LOTS"), QO_NO_PERMISSIONS);
  next();

  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN NAME TO TITLE");
  EXPECT_EQ(DB_table_rename_column(&inst, u"ROADS", u"NAME", u"TITLE"), 0);
  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN NAME TO TITLE");
  script.fail(957, "ORA-00957: duplicate column name");
  EXPECT_EQ(DB_table_rename_column(&inst, u"ROADS", u"NAME", u"TITLE"), QO_COLUMN_RENAME_FAILED);
  EXPECT_NE(log_text().find("DB_table_rename_column(NAME,TITLE) Execute DDL Error (957)"), std::string::npos);
  // The space makes the new column name invalid, and no ALTER is scripted for it.
  EXPECT_EQ(DB_table_rename_column(&inst, u"ROADS", u"NAME", u"A B"), QO_INVALID_NAME);
  next();

  // Dropping an SDO column removes its metadata row after the ALTER; a view refuses.
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.describe_column("SHAPE", SQLT_NTY, 40);
  script.describe_column_object("SDO_GEOMETRY", "MDSYS");
  // The column stands in the ALTER as the caller spelled it, since Oracle folds unquoted names
  // itself. The metadata delete compares a bound string, so there it has to be the upper-case
  // SHAPE.
  script.expect("ALTER TABLE GIS.ROADS DROP (shape) CASCADE CONSTRAINTS CHECKPOINT 5000");
  script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name");
  script.binds({drop_bind(":table_name", "ROADS"), drop_bind(":column_name", "SHAPE")});
  EXPECT_EQ(DB_table_drop_column(&inst, u"ROADS", u"shape"), 0);
  next();
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.describe_column("SHAPE", SQLT_NTY, 40);
  script.describe_column_object("SDO_GEOMETRY", "MDSYS");
  script.expect("ALTER TABLE GIS.ROADS DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000");
  // With the ALTER refused, no metadata delete is expected, although the description shows an SDO
  // column.
  script.fail(904, "ORA-00904: invalid identifier");
  EXPECT_EQ(DB_table_drop_column(&inst, u"ROADS", u"SHAPE"), QO_COLUMN_NOEXIST);
  next();
  // A table the catalogue cannot describe (ORA-04043) is left to the ALTER to judge.
  script.expect("ALTER TABLE GIS.ROADS DROP (NAME) CASCADE CONSTRAINTS CHECKPOINT 5000");
  EXPECT_EQ(DB_table_drop_column(&inst, u"ROADS", u"NAME"), 0);
  next();
  // The description alone settles this case: the object is a view, so no ALTER is sent, as the
  // execute count confirms.
  script.describe_object("GIS.ROADS_V", OCI_PTYPE_VIEW, 5005);
  EXPECT_EQ(DB_table_drop_column(&inst, u"ROADS_V", u"NAME"), QO_EDITS_REFUSED);
  EXPECT_EQ(script.counts().executes, 0);
  // An unqualified name succeeds but leaves the buffer as it was, so a caller has to fill in a
  // default owner before the call.
  VYRWCHAR owner[8] = u"KEPT";
  EXPECT_EQ(DB_table_get_owner(&inst, u"ROADS", owner), 0);
  EXPECT_EQ(std::u16string(owner), u"KEPT");
}

// An integer column the engine numbers by trigger: the trigger names the column, so it
// goes (with its sequence) once the column is gone, and only then; other columns read
// nothing more than the table's description.
TEST_F(OraTableDropTest, DroppingANumberedColumnDropsItsTriggerAfterIt) {
  const char* kDefaults =
      "select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols where owner "
      "= :owner_name and table_name = :table_name and hidden_column = :hidden and default_length > 0";
  const char* kPrimaryKey =
      "SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE ac.owner = "
      ":owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND ac.owner = acc.owner AND "
      "ac.table_name = acc.table_name AND ac.constraint_name = acc.constraint_name";
  // The window count gives the number of columns per index, so cnt = 1 keeps single-column unique
  // indexes. A two-column index yields 2 on both of its rows and drops out.
  const char* kUnique =
      "SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY aic.index_name) "
      "cnt FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND ai.table_name = :table_name AND "
      "ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND ai.owner = aic.index_owner AND ai.table_name = "
      "aic.table_name) WHERE cnt = 1";
  // The trigger counts when it is enabled, fires before each inserted row and depends on the
  // table's own sequence. :owner_name and :trig_name occur several times in the text but are
  // listed once among the binds.
  const char* kTrigger =
      "SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE at.owner = atc.trigger_owner AND "
      "at.trigger_name = atc.trigger_name AND at.table_owner = atc.table_owner AND at.table_name = atc.table_name AND "
      "at.trigger_type = :t_type AND at.triggering_event = :t_event AND at.status = :t_status AND at.table_owner = "
      ":owner_name AND at.table_name = :table_name AND at.trigger_name = :trig_name AND EXISTS (SELECT 1 FROM "
      "ALL_DEPENDENCIES WHERE owner = :owner_name AND name =:trig_name AND TYPE = :obj_type AND referenced_owner = "
      ":owner_name AND referenced_name = :r_obj AND referenced_type = :r_obj_type)";
  const std::vector<std::string> names = {drop_bind(":owner_name", "GIS"), drop_bind(":table_name", "ROADS")};
  // Works on a copy, so the shared owner and table binds stay at two however often it is called.
  auto with = [&](const std::string& extra) {
    std::vector<std::string> b = names;
    b.push_back(extra);
    return b;
  };
  struct Case {
    const char* column;
    bool numbered;       // the trigger query finds the column
    int32_t alter_fails;  // ORA code of the ALTER, 0 for success
    int expected;
  } cases[] = {
      {"OBJECTID", true, 0, 0},
      {"OBJECTID", true, 1031, QO_NO_PERMISSIONS},
      {"OBJECTID", false, 0, 0},
      {"NAME", false, 0, 0},
  };
  inst.dbms_release = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + (c.numbered ? " numbered" : "") + " ora " + std::to_string(c.alter_fails));
    // One description serves every describe of the case.
    script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
    // NUMBER(38,0) is the integer shape that sets off the lookups below. NAME is a character
    // column, so its case goes straight from the description to the ALTER.
    script.describe_column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.describe_column("NAME", SQLT_CHR, 400);
    if (std::string(c.column) == "OBJECTID") {
      script.expect(kDefaults);
      script.binds(with(drop_bind(":hidden", "NO")));
      // The columns are defined but no row follows, so no column of the table has a default
      // expression.
      script.column("COLUMN_NAME", SQLT_CHR, 256);
      script.column("DEFAULT_LENGTH", SQLT_NUM, 22, 0, -127);
      script.column("VIRTUAL", SQLT_NUM, 22, 0, -127);
      script.column("DATA_DEFAULT", SQLT_LNG, 0);
      script.expect(kPrimaryKey);
      script.binds(with(drop_bind(":cons_type", "P")));
      script.row({"ROADS_PK", "OBJECTID"});
      script.expect(kUnique);
      script.binds(names);
      script.row({"OBJECTID"});
      script.expect(kTrigger);
      // The trigger and sequence names are both derived from object number 5001. Lengths are again
      // two bytes a character: "BEFORE EACH ROW" has 15 characters and is bound with 30.
      script.binds({":t_type 1/30=BEFORE EACH ROW", ":t_event 1/12=INSERT", ":t_status 1/14=ENABLED",
                    ":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":trig_name 1/20=BIFER_5001",
                    ":obj_type 1/14=TRIGGER", ":r_obj 1/16=SEQ_5001", ":r_obj_type 1/16=SEQUENCE"});
      script.column("COLUMN_NAME", SQLT_CHR, 256);
      // Without this row the column is still primary key and unique, yet it does not count as
      // numbered, and its case expects no trigger or sequence drop.
      if (c.numbered) script.row({"OBJECTID"});
    }
    const std::string alter = "ALTER TABLE GIS.ROADS DROP (" + std::string(c.column) + ") CASCADE CONSTRAINTS CHECKPOINT 5000";
    script.expect(alter.c_str());
    if (c.alter_fails) script.fail(c.alter_fails, "ORA-01031: insufficient privileges");
    // Both conditions matter: if the ALTER fails, the column stays and still needs its trigger and
    // sequence.
    if (c.numbered && !c.alter_fails) {
      script.expect("drop trigger GIS.BIFER_5001");
      script.expect("drop sequence GIS.SEQ_5001");
    }
    // The widened string is a temporary that lives to the end of the full expression, so the
    // pointer stays valid for the whole call.
    EXPECT_EQ(DB_table_drop_column(&inst, u"ROADS", vyr::core::widen(c.column).c_str()), c.expected);
    next();
  }
}

TEST_F(OraTableDropTest, AutoincrementObjectsDropped) {
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("drop trigger GIS.BIFER_5001");
  // A trigger that is already gone does not stop the work: the sequence is dropped all the same
  // and the call returns 0.
  script.fail(4080, "ORA-04080: trigger does not exist");
  script.expect("drop sequence GIS.SEQ_5001");
  EXPECT_EQ(db_table_drop_autoincrement(&inst, u"ROADS"), 0);
  next();
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("drop trigger GIS.BIFER_5001");
  // Any such real refusal ends the call at once, so no DROP SEQUENCE is expected while the trigger
  // may still be using it.
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_table_drop_autoincrement(&inst, u"ROADS"), QO_NO_PERMISSIONS);
  next();
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("drop trigger GIS.BIFER_5001");
  script.expect("drop sequence GIS.SEQ_5001");
  // A missing sequence is forgiven like a missing trigger, so repeating the call after a partial
  // clean-up succeeds.
  script.fail(2289, "ORA-02289: sequence does not exist");
  EXPECT_EQ(db_table_drop_autoincrement(&inst, u"ROADS"), 0);
  next();
  // The object number supplies both names, so a table that cannot be described leaves nothing to
  // drop and is reported as missing.
  EXPECT_EQ(db_table_drop_autoincrement(&inst, u"RIVERS"), QO_TABLE_NOEXIST);
}

}  // namespace
