// What Oracle knows of a table over the scripted client: the described columns, the
// owner's privileges or another user's with the read-only columns, defaults read whole,
// generated columns, the primary key, unique columns and the identity column.
#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"

namespace ora_table_metadata_test {

using vyr::ora::testing::OraInstanceTest;

// One row per column that has a default or a generation expression. The decode turns
// virtual_column into 1 or 0, which is what tells a generated column's expression from a real
// default.
const char* kDefaults =
    "select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols where owner "
    "= :owner_name and table_name = :table_name and hidden_column = :hidden and default_length > 0";
// One row per key column, with the constraint name repeated on each. The join needs owner, table
// and constraint name together, because a constraint name is unique only within its owner.
const char* kPrimaryKey =
    "SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE ac.owner = "
    ":owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND ac.owner = acc.owner AND "
    "ac.table_name = acc.table_name AND ac.constraint_name = acc.constraint_name";
// The window count gives each index row the number of columns in its index, and only 1 passes. An
// index on (A, B) yields cnt = 2 for both rows and marks neither column, since neither is unique
// alone.
const char* kUnique =
    "SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY aic.index_name) cnt "
    "FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND ai.table_name = :table_name AND "
    "ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND ai.owner = aic.index_owner AND ai.table_name = "
    "aic.table_name) WHERE cnt = 1";
const char* kIdentity =
    "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
    "identity_column = :id_col";
const char* kGrants =
    "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
    "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')";
// SELECT is not in the list, because a grant to read a column does not make it writable.
const char* kColumnGrants =
    "SELECT column_name FROM all_col_privs WHERE table_schema = :owner_name AND table_name = :table_name AND "
    "privilege IN ('INSERT', 'UPDATE', 'DELETE') ";

// The comparison is exact, so it finds the table only by its upper-case name with the owner in
// front. A lookup with plain "roads" would come back as not registered.
int32_t registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  out->registration_id = 9;
  return std::u16string(table) == u"SCOTT.ROADS" ? 0 : QO_TABLE_NOREGISTERED;
}

class OraTableMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.global_privileges_read = 1;  // no ANY TABLE privileges
    inst.dbms_release = 17;
    inst.common.hooks.registration_by_name_hook = registered;
  }
  // The default texts are freed before the array that points to them. A failed call leaves columns
  // null, which the loop condition allows for and free accepts.
  void TearDown() override {
    for (int32_t i = 0; md.columns && i < md.column_count; ++i) std::free(md.columns[i].default_text);
    std::free(md.columns);
    std::free(md.pk_columns);
    OraInstanceTest::TearDown();
  }
  // The object id 70001 returns in the autoincrement test as part of the trigger and sequence
  // names. The trailing false makes OBJECTID and CODE NOT NULL; NAME and TWICE leave it out.
  void describe_roads() {
    script.describe_object("SCOTT.ROADS", OCI_PTYPE_TABLE, 70001);
    script.describe_column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.describe_column("NAME", SQLT_CHR, 400);
    script.describe_column("CODE", SQLT_NUM, 22, 9, 0, false);
    script.describe_column("TWICE", SQLT_NUM, 22, 9, 0);
  }
  // A bind reads as type/bytes=value, with two bytes for each UTF-16 character: SCOTT has five
  // characters, hence 1/10. The extra bind always comes last.
  void name_binds(const std::string& extra = "") {
    if (extra.empty()) script.binds({":owner_name 1/10=SCOTT", ":table_name 1/10=ROADS"});
    else script.binds({":owner_name 1/10=SCOTT", ":table_name 1/10=ROADS", extra});
  }
  // Looks a column up by name, so the checks do not depend on the order of the array. An unknown
  // name records a failure and hands back the first column so that the test can go on; the record
  // must therefore hold at least one column.
  const DB_COLUMN_METADATA& column(const char* name) {
    for (int32_t i = 0; i < md.column_count; ++i)
      if (vyr::core::utf16_to_utf8(vyr::core::wstr(md.columns[i].name)) == name) return md.columns[i];
    ADD_FAILURE() << name;
    return md.columns[0];
  }
  // Zeroed at the start, so that TearDown finds null pointers when a call fails before filling
  // anything.
  DB_TABLE_METADATA md{};
};

// The owner asks for everything: a default of 300 characters comes back whole, a
// generated column is read-only without a default to write, the identity column is the
// autoincrement one, names the table lacks are ignored.
TEST_F(OraTableMetadataTest, TheOwnersTableWithEverything) {
  describe_roads();
  // 298 characters and two quotes make 300, the length the scripted row reports for NAME.
  const std::string long_default = "'" + std::string(298, 'x') + "'";
  // The catalogue queries are scripted in the order they are run: defaults, primary key, unique
  // columns, identity. Changing that order in the backend means changing it here.
  script.expect(kDefaults);
  name_binds(":hidden 1/4=NO");
  script.column("COLUMN_NAME", SQLT_CHR, 256);
  script.column("DEFAULT_LENGTH", SQLT_NUM, 22, 0, -127);
  script.column("VIRTUAL", SQLT_NUM, 22, 0, -127);
  // A LONG is described with size 0, which says nothing of how long the text is; the length stands
  // in DEFAULT_LENGTH of the same row.
  script.column("DATA_DEFAULT", SQLT_LNG, 0);
  script.row({"NAME", "300", "0", long_default.c_str()});
  script.row({"TWICE", "8", "1", "CODE * 2"});
  // DROPPED is not among the four described columns, so its row must neither fail the call nor add
  // a fifth column.
  script.row({"DROPPED", "1", "0", "0"});
  script.expect(kPrimaryKey);
  name_binds(":cons_type 1/2=P");
  script.row({"ROADS_PK", "OBJECTID"});
  script.expect(kUnique);
  name_binds();
  script.row({"OBJECTID"});
  script.row({"CODE"});
  script.expect(kIdentity);
  name_binds(":id_col 1/6=YES");
  script.row({"OBJECTID"});
  // The table name goes in as lower case and without an owner, while the binds above expect ROADS
  // and SCOTT: the call has to fold and qualify the name before its first query.
  ASSERT_EQ(DB_table_get_dbms_metadata(&inst, u"SCOTT", u"roads", 0x10, &md), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(md.owner)), "SCOTT");
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(md.table_name)), "ROADS");
  EXPECT_EQ(md.column_count, 4);
  EXPECT_EQ(md.registered, 1);
  EXPECT_EQ(md.is_view, 0);
  // 30 is 2 + 4 + 8 + 16, all four table privileges. No grant query is scripted, because the owner
  // holds them without one.
  EXPECT_EQ(md.privileges, 30);
  EXPECT_EQ(column("OBJECTID").column_type, DB_CT_INTEGER);
  EXPECT_EQ(column("OBJECTID").nullable, 0);
  EXPECT_EQ(column("NAME").column_type, DB_CT_STRING);
  ASSERT_NE(column("NAME").default_text, nullptr);
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(column("NAME").default_text)), long_default);
  EXPECT_EQ(column("NAME").readonly, 0);
  // The expression is still reported as the default text; suppress_default is what keeps it from
  // being written.
  ASSERT_NE(column("TWICE").default_text, nullptr);
  EXPECT_EQ(column("TWICE").readonly, 1);
  EXPECT_EQ(column("TWICE").suppress_default, 1);
  EXPECT_EQ(column("CODE").default_text, nullptr);
  EXPECT_EQ(column("OBJECTID").unique, 1);
  EXPECT_EQ(column("CODE").unique, 1);
  EXPECT_EQ(column("NAME").unique, 0);
  // OBJECTID and CODE are both unique NOT NULL numbers, so only the identity query's answer can
  // tell them apart here.
  EXPECT_EQ(column("OBJECTID").serial, 1);
  EXPECT_EQ(column("CODE").serial, 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(md.pk_constraint)), "ROADS_PK");
  ASSERT_EQ(md.pk_column_count, 1);
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(md.pk_columns[0])), "OBJECTID");
  EXPECT_EQ(script.faults(), "");
}

// Another user who may only read the table: every column read-only but those a column
// grant lets it change; before 12.1 no identity column is looked for.
TEST_F(OraTableMetadataTest, AnotherUserSeesTheColumnsItMayNotChangeAsReadOnly) {
  inst.current_user = u"EDITOR";
  inst.dbms_release = 16;
  describe_roads();
  script.expect(kGrants);
  // This query names its bind :owner and not :owner_name, so name_binds does not fit.
  script.binds({":owner 1/10=SCOTT", ":table_name 1/10=ROADS"});
  // With SELECT alone there is no table-wide right to write, so the column grants are read next to
  // find the exceptions.
  script.row({"SELECT"});
  script.expect(kColumnGrants);
  name_binds();
  script.row({"CODE"});
  script.expect(kPrimaryKey);  // no key
  name_binds(":cons_type 1/2=P");
  script.column("CONSTRAINT_NAME", SQLT_CHR, 256);
  script.column("COLUMN_NAME", SQLT_CHR, 256);
  // These flags ask for privileges and the primary key only: no query for defaults or unique
  // columns is scripted.
  ASSERT_EQ(DB_table_get_dbms_metadata(&inst, u"EDITOR", u"SCOTT.ROADS", 0x2 | 0x8, &md), 0);
  EXPECT_EQ(md.privileges, QO_PRIV_SELECT);
  EXPECT_EQ(column("OBJECTID").readonly, 1);
  EXPECT_EQ(column("NAME").readonly, 1);
  EXPECT_EQ(column("CODE").readonly, 0);
  EXPECT_EQ(md.pk_column_count, 0);
  EXPECT_EQ(md.pk_constraint[0], 0);
  EXPECT_EQ(script.faults(), "");
}

// A table Oracle does not know is -37; a failing catalogue query is -51 with the Oracle
// error, and the record comes back empty.
TEST_F(OraTableMetadataTest, MissingTableAndFailingQuery) {
  // LAKES was never described, so the call fails at the describe with ORA-04043, before any
  // catalogue query.
  EXPECT_EQ(DB_table_get_dbms_metadata(&inst, u"SCOTT", u"LAKES", 0x10, &md), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4043);
  EXPECT_EQ(md.columns, nullptr);

  describe_roads();
  script.expect(kDefaults);
  script.fail(1031, "ORA-01031: insufficient privileges");
  // The describe had already succeeded when the defaults query failed, so the columns gathered by
  // then must be released and the count set back to 0.
  EXPECT_EQ(DB_table_get_dbms_metadata(&inst, u"SCOTT", u"ROADS", 0x4, &md), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_EQ(md.columns, nullptr);
  EXPECT_EQ(md.column_count, 0);
  EXPECT_EQ(script.faults(), "");
}

// Before 12.1, or without an identity column, the autoincrement column is the one the
// engine's trigger fills from its sequence (both named by the table's object id) on the
// owner's table, or the one a comment marks on another user's; neither is looked for
// when no column could be one.
TEST_F(OraTableMetadataTest, AutoincrementByTriggerOrCommentWhenAColumnCouldBeOne) {
  // The EXISTS part accepts the trigger only if it depends on the expected sequence; a trigger of
  // the right name alone is not enough. Names that occur several times, such as :owner_name, are
  // bound once.
  const char* kTrigger =
      "SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE at.owner = atc.trigger_owner AND "
      "at.trigger_name = atc.trigger_name AND at.table_owner = atc.table_owner AND at.table_name = atc.table_name AND "
      "at.trigger_type = :t_type AND at.triggering_event = :t_event AND at.status = :t_status AND at.table_owner = "
      ":owner_name AND at.table_name = :table_name AND at.trigger_name = :trig_name AND EXISTS (SELECT 1 FROM "
      "ALL_DEPENDENCIES WHERE owner = :owner_name AND name =:trig_name AND TYPE = :obj_type AND referenced_owner = "
      ":owner_name AND referenced_name = :r_obj AND referenced_type = :r_obj_type)";
  const char* kComment =
      "SELECT column_name FROM ALL_COL_COMMENTS WHERE owner = :owner_name AND table_name = :table_name AND comments = "
      ":ai_comment ";
  // found_by names the query expected after the unique columns; null means that neither may run.
  struct Case {
    const char* user;
    bool unique;  // OBJECTID is the only column of a unique index
    const char* found_by;
  } cases[] = {{"SCOTT", true, "trigger"}, {"EDITOR", true, "comment"}, {"SCOTT", false, nullptr}};
  inst.dbms_release = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.unique ? " unique" : ""));
    inst.current_user = vyr::core::widen(c.user);
    describe_roads();
    script.expect(kDefaults);
    name_binds(":hidden 1/4=NO");
    script.column("COLUMN_NAME", SQLT_CHR, 256);
    script.column("DEFAULT_LENGTH", SQLT_NUM, 22, 0, -127);
    script.column("VIRTUAL", SQLT_NUM, 22, 0, -127);
    script.column("DATA_DEFAULT", SQLT_LNG, 0);
    script.expect(kUnique);
    name_binds();
    script.column("COLUMN_NAME", SQLT_CHR, 256);
    // Without this row no column is a candidate, and the search ends before the trigger or comment
    // query.
    if (c.unique) script.row({"OBJECTID"});
    if (c.found_by && std::string(c.found_by) == "trigger") {
      script.expect(kTrigger);
      // The names are built from the object id: 70001 gives BIFER_70001, 11 characters in 22
      // bytes, and SEQ_70001, 9 characters in 18.
      script.binds({":t_type 1/30=BEFORE EACH ROW", ":t_event 1/12=INSERT", ":t_status 1/14=ENABLED",
                    ":owner_name 1/10=SCOTT", ":table_name 1/10=ROADS", ":trig_name 1/22=BIFER_70001",
                    ":obj_type 1/14=TRIGGER", ":r_obj 1/18=SEQ_70001", ":r_obj_type 1/16=SEQUENCE"});
      script.row({"OBJECTID"});
    } else if (c.found_by) {
      script.expect(kComment);
      name_binds(":ai_comment 1/44=TULO auto-incrementing");
      script.row({"OBJECTID"});
    }
    // Privileges are not asked for here, so even EDITOR causes no grant query.
    ASSERT_EQ(DB_table_get_dbms_metadata(&inst, inst.current_user.c_str(), u"SCOTT.ROADS", 0x4, &md), 0);
    EXPECT_EQ(column("OBJECTID").serial, c.found_by ? 1 : 0);
    EXPECT_EQ(column("CODE").serial, 0);
    // The record is reused by the next case, so its memory is released here. Resetting it
    // afterwards keeps TearDown from freeing the same pointers again.
    for (int32_t i = 0; i < md.column_count; ++i) std::free(md.columns[i].default_text);
    std::free(md.columns);
    std::free(md.pk_columns);
    md = DB_TABLE_METADATA{};
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_table_metadata_test
