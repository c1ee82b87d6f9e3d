// Autoincrement columns over the scripted client: the sequence, trigger and comment of a
// table made from metadata before identity columns (a failure at each step drops the new
// table again), the reset that enables the trigger again on every way out, the identity
// restart and the next id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_autoincrement.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

// The trigger fills A from the sequence only when the insert leaves it NULL, so an id given by the
// caller is kept. The 7001 in both names is the object id that the scripted describe returns for
// MAPS.PARCELS.
const char* kTrigger =
    "CREATE OR REPLACE TRIGGER MAPS.BIFER_7001 BEFORE INSERT ON MAPS.PARCELS FOR EACH ROW DECLARE BEGIN IF :NEW.A IS "
    "NULL THEN :NEW.A := MAPS.SEQ_7001.NEXTVAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;";

// Runs each test as user GIS with admin schema VYR, so an unqualified name such as ROADS comes out
// as GIS.ROADS in the expected SQL.
class OraAutoincrementTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
  // Ends one scripted exchange. The faults are checked before the reset starts a new script, and
  // the error record is cleared so that a later dbms_code check cannot pass on a code left by an
  // earlier call.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
};

TEST_F(OraAutoincrementTest, MetadataTableBeforeIdentityColumnsGetsItsSequenceOrGoes) {
  // Release 16 takes the sequence-and-trigger path. The tests below set 17 where they expect the
  // identity statements instead.
  inst.dbms_release = 16;
  DB_COLUMN_METADATA col{};
  vyr::core::wcopy(col.name, DB_METADATA_NAME_LEN, u"A");
  col.column_type = DB_CT_INTEGER;
  // serial is what asks for the sequence, trigger and comment. unique puts UNIQUE into the CREATE
  // TABLE text.
  col.serial = 1;
  col.unique = 1;
  DB_TABLE_METADATA md{};
  vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, u"MAPS");
  vyr::core::wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"PARCELS");
  md.column_count = 1;
  // md holds the address of col, so col must stay alive and unchanged through each create call
  // below.
  md.columns = &col;
  // The order matters: the table's object id, 7001, exists only after the CREATE, and it is needed
  // to name the sequence and the trigger. "describe" is a marker for the object describe, not SQL.
  // The cases below refer to these entries by zero-based index.
  const std::vector<std::string> steps = {
      "CREATE TABLE MAPS.PARCELS (A INTEGER NOT NULL UNIQUE) ", "describe",
      "CREATE SEQUENCE MAPS.SEQ_7001 INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE", kTrigger,
      "COMMENT ON COLUMN MAPS.PARCELS.A IS 'TULO auto-incrementing' "};
  for (const std::string& s : steps)
    if (s == "describe") script.describe_object("MAPS.PARCELS", OCI_PTYPE_TABLE, 7001);
    else script.expect(s.c_str());
  EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &md, nullptr), 0);
  next();
  script.discard();
  // A failure after the CREATE drops the table and answers the first failure.
  struct Case {
    // Index into steps of the one that fails: 1 is the describe, 2 the sequence, 3 the trigger.
    size_t fail_at;
    // Expected answer, which follows the Oracle code scripted for that step: 4043 gives
    // QO_TABLE_NOEXIST, 1031 gives QO_NO_PERMISSIONS and 600 gives QO_DB_IO_ERROR.
    int rc;
  } cases[] = {{1, QO_TABLE_NOEXIST}, {2, QO_NO_PERMISSIONS}, {3, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(steps[c.fail_at]);
    // Scripts the steps up to and including the failing one. With fail_at 2 that is the CREATE
    // TABLE, the describe and the refused CREATE SEQUENCE; the trigger and the comment are not
    // expected, and the DROP follows at once.
    for (size_t i = 0; i <= c.fail_at; ++i) {
      if (steps[i] == "describe") {
        script.describe_object("MAPS.PARCELS", OCI_PTYPE_TABLE, 7001);
        if (i == c.fail_at) script.describe_fails_next("MAPS.PARCELS", 4043, "ORA-04043: object does not exist");
        continue;
      }
      script.expect(steps[i].c_str());
      // The failure belongs to the statement just expected. A failing describe does not reach this
      // line, since the branch above scripts its own error and continues.
      if (i == c.fail_at) script.fail(c.fail_at == 2 ? 1031 : 600, "refused");
    }
    // The drop succeeds here, and its success must not replace the failure that caused it: the
    // call still answers c.rc.
    script.expect("DROP TABLE MAPS.PARCELS");
    EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &md, nullptr), c.rc);
    // Oracle commits around DDL by itself, so a rollback could not take the new table away. The
    // undo has to be the DROP, and the caller's transaction calls stay at zero.
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    next();
    script.discard();
  }
}

TEST_F(OraAutoincrementTest, ResetEnablesTheTriggerOnEveryWayOut) {
  inst.dbms_release = 16;
  const char* disable = "alter trigger GIS.BIFER_5001 disable";
  const char* drop = "drop sequence GIS.SEQ_5001";
  const char* create = "CREATE SEQUENCE GIS.SEQ_5001 INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE";
  const char* compile = "alter trigger GIS.BIFER_5001 compile";
  const char* enable = "alter trigger GIS.BIFER_5001 enable";
  // One way through the reset: the statements expected in order, which of them is refused and with
  // what code, and the answer.
  struct Case {
    const char* what;
    std::vector<const char*> sql;
    // Compared with the entries of sql by address, not by text, so it must be one of the same
    // pointers. Null means that no statement fails.
    const char* fails;
    // Code scripted for the failing statement; when the call itself fails, the same code must be
    // left in the error record.
    int ora;
    // Zero does not mean that no statement failed. 4080 on the disable (no such trigger) and 2289
    // on the drop (no such sequence) are passed over, while 1031 on the drop ends the reset after
    // the enable.
    int rc;
  } cases[] = {
      {"restarted at 1", {disable, drop, create, compile, enable}, nullptr, 0, 0},
      {"no trigger: nothing to reset", {disable}, disable, 4080, 0},
      {"the sequence missing: made again, the trigger enabled", {disable, drop, create, compile, enable}, drop, 2289, 0},
      {"the drop refused: the trigger enabled, the failure answered", {disable, drop, enable}, drop, 1031,
       QO_NO_PERMISSIONS},
      {"the sequence not made", {disable, drop, create, enable}, create, 600, QO_DB_IO_ERROR},
      {"the trigger not compiled", {disable, drop, create, compile, enable}, compile, 600, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
    for (const char* s : c.sql) {
      script.expect(s);
      if (c.fails == s) script.fail(c.ora, "refused");
    }
    EXPECT_EQ(DB_table_reset_autoincrement(&inst, u"ROADS"), c.rc);
    // Later statements succeed after the failure, such as the enable, and must not overwrite its
    // code. Where the failure is passed over, the record is not checked.
    if (c.rc != 0) {
      EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
    }
    next();
    script.discard();
  }
  // With identity columns: the identity restarts past its highest value.
  inst.dbms_release = 17;
  script.expect(
      "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
      "identity_column = :id_col");
  // The number after the slash is the value's length in bytes at two per character: GIS is 3 * 2 =
  // 6, ROADS 5 * 2 = 10.
  script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":id_col 1/6=YES"});
  script.row({"OBJECTID"});
  // No object describe is scripted on this path, because the identity column is found by name and
  // no object id is needed. Unlike the sequence path, which starts again at 1, this one goes on
  // from the values present.
  script.expect("ALTER TABLE GIS.ROADS MODIFY \"OBJECTID\" GENERATED BY DEFAULT AS IDENTITY (START WITH LIMIT VALUE)");
  EXPECT_EQ(DB_table_reset_autoincrement(&inst, u"ROADS"), 0);
  next();
}

// An identity column switched on restarts and switched off keeps its identity, no
// statement sent; a sequence-and-trigger column switched off loses both and its comment.
TEST_F(OraAutoincrementTest, SetAutoincrement) {
  const char* identity_read =
      "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
      "identity_column = :id_col";
  inst.dbms_release = 17;
  // Both directions read the identity column first; only switching on sends the ALTER after it.
  for (int on : {1, 0}) {
    script.expect(identity_read);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":id_col 1/6=YES"});
    script.row({"OBJECTID"});
    if (on)
      script.expect("ALTER TABLE GIS.ROADS MODIFY \"OBJECTID\" GENERATED BY DEFAULT AS IDENTITY (START WITH LIMIT "
                    "VALUE)");
    // The column is passed in lower case and must still match OBJECTID as the dictionary returns
    // it.
    EXPECT_EQ(DB_table_set_autoincrement(&inst, u"ROADS", u"objectid", on), 0);
    next();
  }
  inst.dbms_release = 16;
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("drop trigger GIS.BIFER_5001");
  script.expect("drop sequence GIS.SEQ_5001");
  // Refuses the sequence drop, the statement expected last. The column comment is still blanked
  // afterwards, and the call answers 1031's code rather than the later success.
  script.fail(1031, "ORA-01031: insufficient privileges");
  script.expect("COMMENT ON COLUMN GIS.ROADS.ID IS ' ' ");
  EXPECT_EQ(DB_table_set_autoincrement(&inst, u"ROADS", u"ID", 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  next();
}

// Switching on over an existing column before identity columns: the column is checked
// against the table's metadata, and the sequence starts past the highest value; a column
// that cannot take the ids, or a registered table, gets nothing made.
TEST_F(OraAutoincrementTest, SwitchingOnChecksTheColumnAndStartsPastItsHighestValue) {
  const char* kDefaults =
      "select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols where owner "
      "= :owner_name and table_name = :table_name and hidden_column = :hidden and default_length > 0";
  const char* kPrimaryKey =
      "SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE ac.owner = "
      ":owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND ac.owner = acc.owner AND "
      "ac.table_name = acc.table_name AND ac.constraint_name = acc.constraint_name";
  // The count per index keeps columns that make a unique index on their own. An index on (A, B)
  // gives both columns cnt 2, so neither is returned.
  const char* kUnique =
      "SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY aic.index_name) "
      "cnt FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND ai.table_name = :table_name AND "
      "ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND ai.owner = aic.index_owner AND ai.table_name = "
      "aic.table_name) WHERE cnt = 1";
  // Finds the column already served by an enabled insert trigger of the expected name that depends
  // on the expected sequence. The cases return no row, so ID is not yet autoincrementing.
  const char* kTriggerRead =
      "SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE at.owner = atc.trigger_owner AND "
      "at.trigger_name = atc.trigger_name AND at.table_owner = atc.table_owner AND at.table_name = atc.table_name AND "
      "at.trigger_type = :t_type AND at.triggering_event = :t_event AND at.status = :t_status AND at.table_owner = "
      ":owner_name AND at.table_name = :table_name AND at.trigger_name = :trig_name AND EXISTS (SELECT 1 FROM "
      "ALL_DEPENDENCIES WHERE owner = :owner_name AND name =:trig_name AND TYPE = :obj_type AND referenced_owner = "
      ":owner_name AND referenced_name = :r_obj AND referenced_type = :r_obj_type)";
  const char* kTriggerMade =
      "CREATE OR REPLACE TRIGGER GIS.BIFER_5001 BEFORE INSERT ON GIS.ROADS FOR EACH ROW DECLARE BEGIN IF :NEW.ID IS "
      "NULL THEN :NEW.ID := GIS.SEQ_5001.NEXTVAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;";
  struct Case {
    const char* what;
    bool nullable;      // ID allows NULL
    bool key;           // ID is the primary key (else CODE is)
    bool registered;
    const char* highest;  // the column's MAX, null for an empty table
    // Start value expected in the CREATE SEQUENCE: a highest value of 41 gives 42, an empty table
    // 1. Null marks a refused case, for which no further statement is scripted.
    const char* start;
    int rc;
  } cases[] = {
      {"rows", false, true, false, "41", "42", 0},
      {"empty", false, true, false, nullptr, "1", 0},
      {"nullable", true, true, false, "41", nullptr, QO_INVALID_COLUMN_TYPE},
      {"not a key", false, false, false, "41", nullptr, QO_INVALID_COLUMN_TYPE},
      {"registered", false, true, true, "41", nullptr, QO_REDUCED_BUILD},
  };
  inst.dbms_release = 16;
  inst.system_tables = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The hook decides whether GIS.ROADS counts as registered: 0 means found. The cast gives both
    // lambdas the same return type, so that both convert to one function pointer type.
    inst.common.hooks.registration_by_name_hook = c.registered ? [](void*, const VYRWCHAR*, DB_REGINFO*) { return 0; }
                                                               : [](void*, const VYRWCHAR*, DB_REGINFO*) {
                                                                   return int32_t(QO_TABLE_NOREGISTERED);
                                                                 };
    script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
    script.describe_column("ID", SQLT_NUM, 22, 9, 0, c.nullable);
    // CODE is NOT NULL in each case and takes over the primary key when ID is not the key, so the
    // "not a key" case still has a table with a key.
    script.describe_column("CODE", SQLT_NUM, 22, 9, 0, false);
    script.expect(kDefaults);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":hidden 1/4=NO"});
    // Columns without a row describe an empty result: ROADS has no defaults, and below no unique
    // index and no trigger.
    script.column("COLUMN_NAME", SQLT_CHR, 256);
    script.column("DEFAULT_LENGTH", SQLT_NUM, 22, 0, -127);
    script.column("VIRTUAL", SQLT_NUM, 22, 0, -127);
    script.column("DATA_DEFAULT", SQLT_LNG, 0);
    script.expect(kPrimaryKey);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":cons_type 1/2=P"});
    script.row({"ROADS_PK", c.key ? "ID" : "CODE"});
    script.expect(kUnique);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS"});
    script.column("COLUMN_NAME", SQLT_CHR, 256);
    script.expect(kTriggerRead);
    script.binds({":t_type 1/30=BEFORE EACH ROW", ":t_event 1/12=INSERT", ":t_status 1/14=ENABLED",
                  ":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":trig_name 1/20=BIFER_5001",
                  ":obj_type 1/14=TRIGGER", ":r_obj 1/16=SEQ_5001", ":r_obj_type 1/16=SEQUENCE"});
    script.column("COLUMN_NAME", SQLT_CHR, 256);
    if (c.start) {
      script.expect("SELECT MAX(ID) FROM GIS.ROADS");
      script.column("MAX", SQLT_NUM, 22, 0, -127);
      // MAX over an empty table still returns one row, holding NULL. That is why a row is scripted
      // in the "empty" case too.
      script.row({c.highest});
      const std::string sequence =
          std::string("CREATE SEQUENCE GIS.SEQ_5001 INCREMENT BY 1 START WITH ") + c.start + " NOCYCLE NOCACHE";
      script.expect(sequence.c_str());
      // The sequence comes first because the trigger body names it.
      script.expect(kTriggerMade);
      script.expect("COMMENT ON COLUMN GIS.ROADS.ID IS 'TULO auto-incrementing' ");
    }
    EXPECT_EQ(DB_table_set_autoincrement(&inst, u"ROADS", u"ID", 1), c.rc);
    // The four are the reads of defaults, primary key, unique columns and trigger; the object
    // describe is not counted. The registered table is refused after the same four reads.
    if (!c.start) EXPECT_EQ(script.counts().executes, 4);  // the metadata reads only
    next();
  }
}

// The next id comes straight from the sequence named after the table's object id; no column or
// trigger is looked up.
TEST_F(OraAutoincrementTest, NextId) {
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("SELECT GIS.SEQ_5001.NEXTVAL FROM dual");
  script.row({"42"});
  int64_t v = 0;
  EXPECT_EQ(DB_table_get_next_aincr_id(&inst, u"ROADS", &v), 0);
  EXPECT_EQ(v, 42);
  next();
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.expect("SELECT GIS.SEQ_5001.NEXTVAL FROM dual");
  script.fail(2289, "ORA-02289: sequence does not exist");
  // A missing sequence, 2289, means here that the table has no autoincrement column. The reset
  // above passes over the same code and makes the sequence anew.
  EXPECT_EQ(DB_table_get_next_aincr_id(&inst, u"ROADS", &v), QO_NO_AUTOINCREMENT);
  next();
  // No describe is scripted for RIVERS, so the table is not found and no NEXTVAL is expected.
  EXPECT_EQ(DB_table_get_next_aincr_id(&inst, u"RIVERS", &v), QO_TABLE_NOEXIST);
}

}  // namespace
