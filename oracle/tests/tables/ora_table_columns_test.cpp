// Columns added and altered over the scripted client: the ADD texts by client type and
// keyword, a UUID column always nullable, the metadata form with its default, an
// autoincrement column on an empty table and on one with rows, and the one alteration
// Oracle's columns take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// The record starts zeroed, so fields not named here stay 0, decimal digits among them. Columns
// are nullable unless the last argument is 0.
DB_COLUMN_DEF add_col(const char16_t* name, int32_t type, int32_t size = 0, int32_t nullable = 1) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  c.nullable = nullable;
  return c;
}

// Stands in for the registration lookup. The name is compared whole with its owner, so a bare
// PARCELS matches once the caller has put GIS in front; another table answers as not registered.
int32_t columns_registration(void*, const VYRWCHAR* table, DB_REGINFO*) {
  return std::u16string(table) == u"GIS.PARCELS" ? 0 : QO_TABLE_NOREGISTERED;
}

class OraTableColumnsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // The admin schema is the one the dbtune read names, VYR.dbtune, and the current user is the
  // owner a bare table name resolves to, which is how T becomes GIS.T in the statements below.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
    inst.common.hooks.registration_by_name_hook = columns_registration;
  }
  // The cached keywords hang on inst, so they are released before the base class takes the
  // instance down.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Closes one step: deviations from the script are reported first, since the reset starts the
  // script and its counts anew. The error record is cleared so that the next step's message is its
  // own.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // Scripts the dbtune read that a keyword causes. The cache is emptied first; a keyword still
  // held there would need no read, and the scripted statement would be left over. Bind sizes are
  // in bytes at two per character: K is 2 and DEFAULTS is 16.
  void keyword(const char* binary) {
    vyr::common::db_dbtune_cache_free(&inst);
    script.expect(
        "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
        "keyword = :default_keyword");
    script.binds({":upper_lyr_keyword 1/2=K", ":default_keyword 1/16=DEFAULTS"});
    script.row({"K", "ATTRIBUTE_BINARY", binary});
  }
};

TEST_F(OraTableColumnsTest, AddColumn) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"K");
  // The two UUID rows are the odd ones: asked for as NOT NULL the column is written NULL, and
  // asked for as nullable it gets no null clause at all. The other types follow the nullable field
  // directly.
  struct Case {
    DB_COLUMN_DEF c;
    const char* binary;  // the keyword's ATTRIBUTE_BINARY, or none
    const char* sql;
  } cases[] = {
      {add_col(u"A", DB_CT_INTEGER), nullptr, "ALTER TABLE T ADD (A  INTEGER NULL) "},
      {add_col(u"A", DB_CT_STRING, 40, 0), nullptr, "ALTER TABLE T ADD (A  VARCHAR2(40) NOT NULL) "},
      {add_col(u"G", DB_CT_UUID, 0, 0), nullptr, "ALTER TABLE T ADD (G  CHAR(38) NULL) "},
      {add_col(u"G", DB_CT_UUID, 0, 1), nullptr, "ALTER TABLE T ADD (G  CHAR(38)) "},
      {add_col(u"B", DB_CT_BLOB), nullptr, "ALTER TABLE T ADD (B  BLOB NULL) "},
      {add_col(u"B", DB_CT_BLOB), "BLOB", "ALTER TABLE T ADD (B  BLOB NULL) "},
      {add_col(u"B", DB_CT_BLOB), "LONGRAW", "ALTER TABLE T ADD (B  LONG RAW NULL) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The keyword reaches the call through the registration record. A case without one passes a
    // null record, so no dbtune read is scripted for it.
    if (c.binary) keyword(c.binary);
    script.expect(c.sql);
    EXPECT_EQ(DB_table_add_column(&inst, u"T", &c.c, c.binary ? &reg : nullptr), 0);
    next();
  }
  const DB_COLUMN_DEF a = add_col(u"A", DB_CT_INTEGER);
  // Three Oracle errors have their own answers: 1430 for a column already there, 942 for a missing
  // table and 1031 for missing privileges. Error 600 stands for the rest and becomes the general
  // I/O error.
  struct Fail {
    int ora, rc;
  } fails[] = {{1430, QO_COLUMN_EXISTS}, {942, QO_TABLE_NOEXIST}, {1031, QO_NO_PERMISSIONS}, {600, QO_DB_IO_ERROR}};
  for (const Fail& f : fails) {
    script.expect("ALTER TABLE T ADD (A  INTEGER NULL) ");
    script.fail(f.ora, "refused");
    EXPECT_EQ(DB_table_add_column(&inst, u"T", &a, nullptr), f.rc);
    next();
  }
  // The log is kept across next(), so a line written during the loop can still be found here.
  EXPECT_NE(log_text().find("DB_table_add_column(T) Execute DDL Error (-291)"), std::string::npos);
  // Neither column can be written: XML is refused as a type, and a small integer of 9 digits is
  // refused for its size.
  const DB_COLUMN_DEF xml = add_col(u"X", DB_CT_XML), small = add_col(u"S", DB_CT_SMALLINT, 9);
  EXPECT_EQ(DB_table_add_column(&inst, u"T", &xml, nullptr), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(DB_table_add_column(&inst, u"T", &small, nullptr), QO_NAME_TOO_LONG);
  // The last next() reset the counts, so this zero covers just the two refusals above.
  EXPECT_EQ(script.counts().executes, 0);
}

DB_COLUMN_METADATA md_col(const char16_t* name, int32_t type, int32_t size = 0, int32_t nullable = 1) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type;
  c.size = size;
  c.nullable = nullable;
  return c;
}

TEST_F(OraTableColumnsTest, AddColumnWithMetadata) {
  // default_text holds a pointer to this buffer, not a copy, so the buffer has to outlive the
  // calls that use n.
  VYRWCHAR def[] = u"'x'";
  DB_COLUMN_METADATA n = md_col(u"N", DB_CT_STRING, 20, 0);
  n.default_text = def;
  n.unique = 1;
  script.expect("ALTER TABLE T ADD N VARCHAR2(20) DEFAULT 'x' NOT NULL UNIQUE");
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"T", &n), 0);
  next();
  script.expect("ALTER TABLE T ADD N VARCHAR2(20) DEFAULT 'x' NOT NULL UNIQUE");
  // The same Oracle error that the plain form answers with QO_NO_PERMISSIONS comes back here as
  // the general I/O error, with the table's name added to the message.
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"T", &n), QO_DB_IO_ERROR);
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("(T)"), std::string::npos);
  next();
}

// An autoincrement column: on an empty table made NOT NULL at once, on one with rows
// numbered first and the sequence started past the highest number.
TEST_F(OraTableColumnsTest, AutoincrementColumnAdded) {
  // At this release autoincrement is built from a sequence and a trigger; at 17 the column is an
  // identity column instead.
  inst.dbms_release = 16;
  DB_COLUMN_METADATA id = md_col(u"ID", DB_CT_INTEGER, 0, 0);
  id.serial = 1;
  // The sequence and the trigger are both named after the table's object id, 6001. The trigger
  // fills ID just when the insert leaves it null, so a value given by the caller is kept.
  const char* trigger =
      "CREATE OR REPLACE TRIGGER GIS.BIFER_6001 BEFORE INSERT ON GIS.T FOR EACH ROW DECLARE BEGIN IF :NEW.ID IS NULL "
      "THEN :NEW.ID := GIS.SEQ_6001.NEXTVAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;";
  script.expect("select 1 from T");
  // A define without a row after it makes the probe find the table empty, which leads to the
  // single ALTER that has NOT NULL from the start.
  script.defines({"1 3/4"});
  script.expect("alter table T ADD ID integer not null unique using index");
  script.describe_object("GIS.T", OCI_PTYPE_TABLE, 6001);
  script.expect("CREATE SEQUENCE GIS.SEQ_6001 INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE");
  script.expect(trigger);
  script.expect("COMMENT ON COLUMN GIS.T.ID IS 'TULO auto-incrementing' ");
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"T", &id), 0);
  next();
  script.expect("select 1 from T");
  // One row is enough to take the longer path. Oracle refuses to add a NOT NULL column without a
  // default to a table with rows, so ID is added nullable, filled from rownum and then modified.
  script.row({"1"});
  script.expect("alter table T add ID integer unique using index");
  script.expect("update T set ID = rownum");
  script.expect("alter table T modify (ID not null)");
  script.expect("SELECT MAX(ID) FROM T");
  // The highest number is 3, so the sequence starts with 4. Starting it at 1 would hand out
  // numbers the existing rows hold and break the unique index.
  script.row({"3"});
  script.describe_object("GIS.T", OCI_PTYPE_TABLE, 6001);
  script.expect("CREATE SEQUENCE GIS.SEQ_6001 INCREMENT BY 1 START WITH 4 NOCYCLE NOCACHE");
  script.expect(trigger);
  script.expect("COMMENT ON COLUMN GIS.T.ID IS 'TULO auto-incrementing' ");
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"T", &id), 0);
  next();
  // A 64-bit autoincrement column is refused here, and so is one on the registered table PARCELS;
  // neither gets as far as the probe for rows.
  DB_COLUMN_METADATA wide = id;
  wide.column_type = DB_CT_INT64;
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"T", &wide), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(DB_table_add_column_with_metadata(&inst, u"PARCELS", &id), QO_REDUCED_BUILD);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraTableColumnsTest, OnlyTheAutoincrementPropertyIsTakenAway) {
  // off is copied before serial is set on on, so the two records differ in that one field.
  DB_COLUMN_METADATA on = md_col(u"ID", DB_CT_INTEGER, 0, 0), off = on;
  on.serial = 1;
  EXPECT_EQ(DB_table_alter_column_with_metadata(&inst, u"T", &off, &off), QO_UNSUPPORTED);
  EXPECT_EQ(DB_table_alter_column_with_metadata(&inst, u"T", &off, &on), QO_UNSUPPORTED);
  EXPECT_EQ(DB_table_alter_column_with_metadata(&inst, u"", &on, &off), QO_INVALID_POINTER);
  EXPECT_EQ(script.counts().executes, 0);
  // From this release the identity column is looked up by its owner and table, and the name found
  // is written in quotes in the ALTER.
  inst.dbms_release = 17;
  script.expect(
      "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
      "identity_column = :id_col");
  script.binds({":owner_name 1/6=GIS", ":table_name 1/2=T", ":id_col 1/6=YES"});
  script.row({"ID"});
  script.expect("ALTER TABLE GIS.T MODIFY \"ID\" DROP IDENTITY");
  EXPECT_EQ(DB_table_alter_column_with_metadata(&inst, u"T", &on, &off), 0);
  next();
  // The older form is undone piece by piece: the trigger goes before the sequence it draws from,
  // and the column's marking comment is overwritten with a blank.
  inst.dbms_release = 16;
  script.describe_object("GIS.T", OCI_PTYPE_TABLE, 6001);
  script.expect("drop trigger GIS.BIFER_6001");
  script.expect("drop sequence GIS.SEQ_6001");
  script.expect("COMMENT ON COLUMN GIS.T.ID IS ' ' ");
  EXPECT_EQ(DB_table_alter_column_with_metadata(&inst, u"T", &on, &off), 0);
  next();
}

}  // namespace
