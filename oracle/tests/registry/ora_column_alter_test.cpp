// A registered column's change in place: the clause each type, size and digits give on
// empty and non-empty tables, or the refusal; and over the scripted client the widening
// of a national string on a versioned table with rows, a type change refused while the
// table holds rows, and the owner rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "ora_registry_stamp.h"
#include "registry/ora_column_alter.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Checks the alter rules twice: as a pure function from types and sizes to a clause, and through
// the full call on a registered column. The fixture's hook gives the column as registered, and
// each test passes a changed copy of that record as the wanted one. The full call describes the
// column and probes the tables for rows before it decides. Only then come the ALTER statements,
// the registry row and the registry stamp, scripted in that order.
vyr::common::BackendServices* services();
}

namespace ora_column_alter_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// Calls db_column_alter_clause directly, with no instance or script, so a new rule needs only a
// new row in the table.
TEST(OraColumnAlterClause, EachTypeSizeAndDigitsGiveTheirClauseOrARefusal) {
  const struct {
    const char* what;
    // reg_size and reg_digits are what the registry holds, size and digits what is asked for, with
    // 0 for not given, and dbms_size is the width in the database. For a double, size 20 without
    // digits gives NUMBER(20) when dbms_size is 38, but size 9 is refused when it is 8.
    int32_t type, reg_size, reg_digits, size, digits, dbms_size;
    // With empty false a change that could lose data is refused: a 32-bit column of 10 may become
    // NUMBER(8,0) only while there are no rows.
    bool empty, unicode;
    int rc;
    const char* clause;  // "=" unchanged, "N" the national form
    // The size and digits to be registered after the change, which can differ from those asked
    // for: a float with no size is registered as 6 and 2.
    int32_t registry_size, registry_digits;
  } cases[] = {
      {"16-bit, no size", DB_CT_SMALLINT, 2, 0, 0, 0, 4, true, false, 0, " NUMBER(4,0)", 4, 0},
      {"16-bit, size 5", DB_CT_SMALLINT, 4, 0, 5, 0, 4, true, false, 0, " NUMBER(5,0)", 5, 0},
      {"16-bit, size 6", DB_CT_SMALLINT, 4, 0, 6, 0, 4, true, false, QO_NAME_TOO_LONG, nullptr, 0, 0},
      {"32-bit, no size", DB_CT_INTEGER, 10, 0, 0, 0, 10, true, false, 0, " INTEGER", 0, 0},
      {"32-bit, size 8", DB_CT_INTEGER, 10, 0, 8, 0, 10, true, false, 0, " NUMBER(8,0)", 8, 0},
      {"32-bit, size 38", DB_CT_INTEGER, 10, 0, 38, 0, 10, true, false, 0, " NUMBER(38,0)", 38, 0},
      {"32-bit, size 12", DB_CT_INTEGER, 10, 0, 12, 0, 10, true, false, QO_NAME_TOO_LONG, nullptr, 0, 0},
      {"32-bit, smaller on rows", DB_CT_INTEGER, 10, 0, 8, 0, 10, false, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"float, no size", DB_CT_FLOAT, 5, 1, 0, 0, 6, true, false, 0, " NUMBER(6,2)", 6, 2},
      {"float, size 6 digits 3", DB_CT_FLOAT, 5, 1, 6, 3, 6, true, false, 0, " NUMBER(6,3)", 6, 3},
      {"float, more digits on rows", DB_CT_FLOAT, 5, 1, 6, 3, 6, false, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"double, no size", DB_CT_DOUBLE, 20, 5, 0, 0, 38, true, false, 0, " NUMBER(15,4)", 15, 4},
      {"double, size 20 digits 6", DB_CT_DOUBLE, 15, 4, 20, 6, 38, true, false, 0, " NUMBER(20,6)", 20, 6},
      {"double, no digits on a wide column", DB_CT_DOUBLE, 15, 4, 20, 0, 38, true, false, 0, " NUMBER(20)", 20, 0},
      {"double, no digits on a narrow column", DB_CT_DOUBLE, 8, 4, 9, 0, 8, true, false, QO_NAME_TOO_LONG, nullptr, 0,
       0},
      {"double, fewer digits on rows", DB_CT_DOUBLE, 15, 4, 20, 2, 38, false, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"double, size 40", DB_CT_DOUBLE, 15, 4, 40, 4, 38, true, false, QO_NAME_TOO_LONG, nullptr, 0, 0},
      {"64-bit, size 19", DB_CT_INT64, 38, 0, 19, 0, 38, true, false, 0, " NUMBER(19,0)", 19, 0},
      {"64-bit, size 9", DB_CT_INT64, 38, 0, 9, 0, 38, true, false, QO_NAME_TOO_LONG, nullptr, 0, 0},
      {"national string widened on rows", DB_CT_NSTRING, 20, 0, 40, 0, 20, false, false, 0, "N", 40, 0},
      {"national string shrunk on rows", DB_CT_NSTRING, 40, 0, 20, 0, 40, false, false, QO_UNSUPPORTED, nullptr, 0,
       0},
      {"national string, only digits", DB_CT_NSTRING, 20, 0, 20, 1, 20, true, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"string without Unicode strings", DB_CT_STRING, 20, 0, 40, 0, 20, true, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"string with Unicode strings", DB_CT_STRING, 20, 0, 40, 0, 20, true, true, 0, "N", 40, 0},
      {"string too wide for the national form", DB_CT_STRING, 3000, 0, 3500, 0, 3000, true, true, QO_UNSUPPORTED,
       nullptr, 0, 0},
      {"date", DB_CT_DATE, 0, 0, 8, 0, 7, true, false, QO_UNSUPPORTED, nullptr, 0, 0},
      {"size and digits as registered", DB_CT_INTEGER, 10, 0, 10, 0, 10, false, false, 0, "=", 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OraColumnAlterInput in;
    in.type = c.type;
    in.registered_size = c.reg_size;
    in.registered_digits = c.reg_digits;
    in.size = c.size;
    in.digits = c.digits;
    in.dbms_size = c.dbms_size;
    in.empty = c.empty;
    in.unicode_strings = c.unicode;
    OraColumnAlterClause out;
    EXPECT_EQ(db_column_alter_clause(in, &out), c.rc);
    // A refused case has a null clause, and building the string below from it would be undefined.
    if (c.rc != 0) continue;
    const std::string clause = c.clause;
    EXPECT_EQ(out.unchanged, clause == "=");
    EXPECT_EQ(out.national, clause == "N");
    // The text is compared only for ordinary clauses; for the national form and for no change the
    // flags above are the whole check.
    if (clause != "=" && clause != "N") EXPECT_EQ(vyr::core::narrow(out.clause.c_str()), clause);
    // When nothing changes the registry values are not compared, so those in the "as registered"
    // row are only informative.
    if (clause != "=") {
      EXPECT_EQ(out.registry_size, c.registry_size);
      EXPECT_EQ(out.registry_digits, c.registry_digits);
    }
  }
}

// The column as registered. It is global because the hook is a plain function pointer, and SetUp
// fills it again for each test.
DB_COLUMN_REGINFO g_note{};
int note_defs(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  *out = static_cast<DB_COLUMN_REGINFO*>(std::calloc(1, sizeof(DB_COLUMN_REGINFO)));
  **out = g_note;
  *count = 1;
  return 0;
}
// Frees the single block that note_defs allocated, so the two must be installed together.
void free_defs(int16_t, DB_COLUMN_REGINFO* d) { std::free(d); }

class OraColumnAlterTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.hooks.column_defs_hook = note_defs;
    inst.common.hooks.column_defs_release = free_defs;
    config = DB_SERVER_CONFIG{};
    inst.config = &config;
    // Together with the multiversion bit set on the next line, id 12 makes GIS.A12 the adds table
    // that the scripts name.
    reg.registration_id = 12;
    reg.object_flags = 0x8;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    g_note = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(g_note.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(g_note.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(g_note.column_name, DB_COLREG_COLUMN_LEN, u"NOTE");
    g_note.vyr_type = DB_CT_NSTRING;
    g_note.column_size = 20;
    g_note.object_flags = 0x4;
  }
  void TearDown() override {
    // Takes the hooks off before the base class tears the instance down.
    inst.common.hooks = DB_INSTANCE_HOOKS{};
    OraInstanceTest::TearDown();
  }
  // Queues what the full call reads before it decides: the column's describe, then one probe for
  // rows in each table, the adds table first.
  void describe_and_rows() {
    script.expect("SELECT NOTE FROM GIS.ROADS");
    // The size is in bytes: the 20 registered national characters take 2 bytes each, so 40.
    script.column("NOTE", SQLT_CHR, 40, 0, 0, true);
    script.column_form(SQLCS_NCHAR);
    for (const char* t : {"GIS.A12", "GIS.ROADS"}) {
      script.expect((std::string("select 1 from ") + t + " where rownum = 1").c_str());
      script.column("1", SQLT_NUM, 22);
      // One row is enough to make a table count as non-empty, so both tables hold data in the
      // tests that use this.
      script.row({"1"});
    }
  }
  DB_SERVER_CONFIG config;
  DB_REGINFO reg{};
};

TEST_F(OraColumnAlterTest, ATypeChangeOnATableWithRowsIsRefusedAndOnlyTheOwnerChangesAColumn) {
  DB_COLUMN_REGINFO wanted = g_note;
  wanted.vyr_type = DB_CT_INTEGER;
  describe_and_rows();
  // No ALTER is queued after the probes, so the refusal must come before any DDL.
  EXPECT_EQ(DB_registered_column_metadata_alter(&inst, &reg, &wanted), QO_UNSUPPORTED);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Nothing is queued after the reset, so a user who is not the owner must be refused without a
  // single statement.
  inst.current_user = u"EDITOR";
  EXPECT_EQ(DB_registered_column_metadata_alter(&inst, &reg, &wanted), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

// A national string widened on a versioned table with rows: the table, then its adds
// table, then the registry row with the new size.
TEST_F(OraColumnAlterTest, ANationalStringIsWidenedOnTheTableAndItsAddsTable) {
  DB_COLUMN_REGINFO wanted = g_note;
  wanted.column_size = 40;
  describe_and_rows();
  // The new size is in characters, as registered, not in bytes as the describe gives it.
  script.expect("ALTER TABLE GIS.ROADS MODIFY (NOTE NVARCHAR2(40))");
  script.expect("ALTER TABLE GIS.A12 MODIFY (NOTE NVARCHAR2(40))");
  script.expect(
      "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ "
      "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; "
      "reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
      ":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
      "reg_column.object_id := :object_id; VYR.registry_util.update_registered_column (reg_column); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // Each bind reads as type/bytes=value. Strings are 2 bytes a character with a terminator: ROADS
  // is (5+1)*2 = 12 and GIS is (3+1)*2 = 8, while a null description is the 2-byte terminator
  // alone. The digits are 0 in the record and are bound as null.
  script.binds({":table_name 5/12=ROADS; :owner 5/8=GIS; :column_name 5/10=NOTE; :vyr_type 3/4=14; :column_size "
                "3/4=40; :decimal_digits 3/4=<null>; :description 5/2=<null>; :object_flags 3/4=4; :object_id "
                "3/4=<null>; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  // Queued last, because the stamp is expected after the registry row has been written.
  vyr::ora::testing::expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_column_metadata_alter(&inst, &reg, &wanted), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_column_alter_test
