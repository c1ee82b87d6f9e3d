// The cascade-delete trigger over the scripted client: its text for the owner's and for
// another owner's layer, a history table without one, and drop, disable and enable
// naming the layer owner's trigger with a missing trigger no failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_layer_trigger.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"
#include "../statement/ora_test_instance.h"
#include "ora_trigger_text.h"

namespace {

using namespace vyr::ora;
using vyr::ora::testing::not_oracle_lines;
using vyr::ora::testing::trigger;

// Drives the create, drop and alter calls for the trigger against statements queued in a script,
// and compares their return codes. A stub registration hook answers from two file globals and
// records the table name it was asked about; the fixture installs it and restores the default
// answers before each test. Both tests walk a table of cases in the same order: queue the expected
// statement, attach a failure to it if the case has one, make the call, then reset the script for
// the next case.
int32_t g_reg_flags = 0;
int g_reg_rc = QO_TABLE_NOREGISTERED;
std::u16string g_asked;
// Fills in the flags even when it returns an error, so a case can pair a failed lookup with
// DB_REG_HISTORY and show that the flag then counts for nothing.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  g_asked = table;
  out->object_flags = g_reg_flags;
  return g_reg_rc;
}

class OraLayerTriggerTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.common.hooks.registration_by_name_hook = registration;
    g_reg_flags = 0;
    g_reg_rc = QO_TABLE_NOREGISTERED;
  }
  QO_LAYER layer(const char16_t* owner) {
    QO_LAYER l{};
    // The id ends up in the names the tests expect: 7 gives F7, S7 and SPCOL_DEL_CASCADE_7.
    l.layer_id = 7;
    l.eflags = 0x10000000;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
};

// The current user is GIS, so a GIS layer's text has plain F7 and S7, while a MAPS layer's needs
// MAPS.F7 and MAPS.S7.
TEST_F(OraLayerTriggerTest, CreatedForTheOwnerOrAnotherOwner) {
  struct Case {
    const char* what;
    const char16_t* owner;
    int reg_rc;
    int32_t reg_flags;
    std::string sql;  // empty: no statement
    int ora;
    int rc;
  } cases[] = {
      {"own layer, table not registered", u"GIS", QO_TABLE_NOREGISTERED, 0, trigger("GIS", "F7", "S7"), 0, 0},
      {"another owner's storage tables qualified", u"MAPS", 0, 0x8, trigger("MAPS", "MAPS.F7", "MAPS.S7"), 0, 0},
      {"a history table gets none", u"GIS", 0, DB_REG_HISTORY, "", 0, 0},
      {"a failed lookup goes on", u"GIS", QO_DB_IO_ERROR, DB_REG_HISTORY, trigger("GIS", "F7", "S7"), 0, 0},
      {"the CREATE's failure returned as its product code", u"GIS", QO_TABLE_NOREGISTERED, 0,
       trigger("GIS", "F7", "S7"), 1031, QO_NO_PERMISSIONS},
      {"a name that is no identifier: nothing run", u"GI S", QO_TABLE_NOREGISTERED, 0, "", 0, QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_reg_rc = c.reg_rc;
    g_reg_flags = c.reg_flags;
    if (!c.sql.empty()) {
      script.expect(c.sql.c_str());
      if (c.ora) script.fail(c.ora, "ORA-01031: insufficient privileges");
    }
    const QO_LAYER l = layer(c.owner);
    EXPECT_EQ(DB_layer_create_user_trigger(&inst, &l), c.rc);
    // Holds for the refused name too: "GI S.ROADS" is looked up before the call returns
    // QO_INVALID_NAME.
    EXPECT_EQ(vyr::core::narrow(g_asked), vyr::core::narrow(c.owner) + ".ROADS");
    script.reset();
  }
  // The trigger body is PL/SQL, which the grammar does not parse (and the check reads a
  // text a line at a time): the golden above checks it whole.
  for (const Case& c : cases) not_oracle_lines(c.sql);
}

// Oracle's 4080 (no such trigger) comes back as 0, but 1031 is a failure. Here 1031 gives
// QO_DB_IO_ERROR, whereas the create call turns it into QO_NO_PERMISSIONS.
TEST_F(OraLayerTriggerTest, DropAndAlterNameTheOwnersTrigger) {
  struct Case {
    const char* what;
    int op;  // 0 drop, 1 disable, 2 enable
    const char16_t* owner;
    // Null where the owner is refused, so no statement is queued for that case.
    const char* sql;
    int ora;
    int rc;
  } cases[] = {
      {"drop", 0, u"GIS", "DROP TRIGGER GIS.SPCOL_DEL_CASCADE_7", 0, 0},
      {"drop another owner's", 0, u"MAPS", "DROP TRIGGER MAPS.SPCOL_DEL_CASCADE_7", 0, 0},
      {"drop a missing one", 0, u"MAPS", "DROP TRIGGER MAPS.SPCOL_DEL_CASCADE_7", 4080, 0},
      {"drop refused", 0, u"MAPS", "DROP TRIGGER MAPS.SPCOL_DEL_CASCADE_7", 1031, QO_DB_IO_ERROR},
      {"disable", 1, u"MAPS", "ALTER TRIGGER MAPS.SPCOL_DEL_CASCADE_7 DISABLE", 0, 0},
      {"disable a missing one", 1, u"MAPS", "ALTER TRIGGER MAPS.SPCOL_DEL_CASCADE_7 DISABLE", 4080, 0},
      {"enable refused", 2, u"\"Mixed\"", "ALTER TRIGGER \"Mixed\".SPCOL_DEL_CASCADE_7 ENABLE", 1031, QO_DB_IO_ERROR},
      {"an owner that is no name", 2, u"MA;PS", nullptr, 0, QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An error left by the case before could otherwise satisfy the checks on xerr below.
    vyr_xerr_clear(&inst.common.xerr);
    if (c.sql) script.expect(c.sql);
    if (c.ora) script.fail(c.ora, "refused");
    // The last argument of the alter call picks the verb: op 2 passes true for ENABLE, op 1 false
    // for DISABLE.
    const int rc = c.op == 0 ? db_drop_user_trigger(&inst, c.owner, 7)
                             : db_alter_user_trigger(&inst, c.owner, kCascadeTriggerStem, 7, c.op == 2);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == QO_DB_IO_ERROR) {
      EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
      EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
    }
    // Oracle commits DDL by itself, so the calls issue no commit of their own.
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

}  // namespace
