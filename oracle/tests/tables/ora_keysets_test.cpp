// The connection's keyset table over the scripted client: made once, ids in order, a
// keyset deleted by id, the package when the user may not create tables, and a drop
// that touches no table but the connection's own.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// The client is expected to send this text, so its tabs, double blanks and blank before each
// closing quote belong to the expectation and must change together with the statement that the
// code under test sends. The table name is concatenated because DDL takes no bind variables.
const char* kCreate =
    "DECLARE sqlstmt CLOB; tname   VARCHAR2(256); BEGIN /* Wendal plsql */ tname  := :table_name; sqlstmt :='CREATE "
    "TABLE '|| tname ||'(KEYSET_ID INTEGER NOT NULL,';sqlstmt :=sqlstmt||'LONG_VAL\tINTEGER,STR_VAL\t\tVARCHAR2(256),"
    "DBL_VAL\t\tFLOAT(64),';sqlstmt :=sqlstmt||'DATE_VAL\tDATE ) ';sqlstmt :=sqlstmt||:storage;EXECUTE IMMEDIATE "
    "TO_CHAR(sqlstmt); EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; END; ";
// The table name has to be joined into the DELETE, while the id stays a bind. The inner :keyset_id
// sits inside a string literal and belongs to the dbms_sql cursor, so the outer block has just two
// binds. The handler closes the cursor before raising again, since otherwise a failed delete would
// leave it open in the session.
const char* kDelete =
    "DECLARE tabname       VARCHAR2(256);key_id        PLS_INTEGER;cursor_id     INTEGER;cursor_status INTEGER;/* "
    "Wendal plsql */ BEGIN tabname := :table_name;key_id := :keyset_id;cursor_id := dbms_sql.open_cursor;"
    "dbms_sql.parse(cursor_id, 'DELETE FROM '||tabname||' WHERE keyset_id = :keyset_id', dbms_sql.native);"
    "dbms_sql.bind_variable(cursor_id, ':keyset_id', key_id);cursor_status := dbms_sql.execute(cursor_id);"
    "dbms_sql.close_cursor(cursor_id);EXCEPTION WHEN OTHERS THEN dbms_sql.close_cursor(cursor_id);RAISE;END; ";
// DROP TABLE commits implicitly. The autonomous transaction keeps that commit, and the handler's
// ROLLBACK, away from the caller's open work.
const char* kDrop =
    "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; sqlstmt VARCHAR2(1024); tname   VARCHAR2(256); BEGIN /* Wendal plsql */ "
    "tname  := :table_name; sqlstmt :='DROP TABLE '||tname||'';EXECUTE IMMEDIATE sqlstmt; EXCEPTION WHEN OTHERS THEN "
    "ROLLBACK; RAISE; END; ";

class OraKeysetTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    // The 7 ends up in the table name: user SCOTT and id 7 give SCOTT.keyset_7.
    inst.own_vyr_id = inst.vyr_id_in_effect = 7;
  }
  // Scripts one successful create, so it must run before the call that sends it. A bind reads
  // type/size=value, the size being two bytes per character plus a terminator: SCOTT.keyset_7 has
  // 14 characters, so 14 * 2 + 2 = 30. The storage text is a single blank, hence 4.
  void created() {
    script.expect(kCreate);
    script.binds({":table_name 5/30=SCOTT.keyset_7; :storage 5/4= "});
  }
};

TEST_F(OraKeysetTest, OneTablePerConnectionAndIdsInOrder) {
  int32_t id = 0;
  EXPECT_EQ(DB_keysettable_get_keyset_id(&inst, &id), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_delete_keyset(&inst, 1), QO_NOT_SET_UP);
  created();
  VYRWCHAR name[226];
  ASSERT_EQ(DB_keysettable_create(&inst, name), 0);
  EXPECT_EQ(text(name), "SCOTT.keyset_7");
  // Just one create was scripted, so the second call must answer with the name already kept and
  // send nothing.
  ASSERT_EQ(DB_keysettable_create(&inst, name), 0);
  EXPECT_EQ(text(name), "SCOTT.keyset_7");
  // A missing name buffer is refused even though the table exists by now.
  EXPECT_EQ(DB_keysettable_create(&inst, nullptr), QO_FAILURE);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Ids are counted on the client; no statement is scripted for them.
  for (int32_t want : {1, 2, 3}) {
    ASSERT_EQ(DB_keysettable_get_keyset_id(&inst, &id), 0);
    EXPECT_EQ(id, want);
  }
  script.expect(kDelete);
  script.binds({":table_name 5/30=SCOTT.keyset_7; :keyset_id 3/4=2"});
  ASSERT_EQ(DB_keysettable_delete_keyset(&inst, 2), 0);
  ASSERT_EQ(DB_keysettable_get_keyset_id(&inst, &id), 0);
  EXPECT_EQ(id, 4) << "a deleted id is not handed out again";
  // The list holds the ids still in use. After the delete it was 1 and 3, so numbering by its size
  // would have handed out 3 a second time.
  EXPECT_EQ(inst.keyset_ids, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Dropped, then made again with ids from 1.
  script.expect(kDrop);
  script.binds({":table_name 5/30=SCOTT.keyset_7"});
  // The name is matched without regard to case, yet the statement binds the spelling kept at
  // creation.
  ASSERT_EQ(DB_keysettable_remove(&inst, u"scott.KEYSET_7"), 0);
  EXPECT_EQ(DB_keysettable_get_keyset_id(&inst, &id), QO_NOT_SET_UP);
  created();
  ASSERT_EQ(DB_keysettable_create(&inst, name), 0);
  ASSERT_EQ(DB_keysettable_get_keyset_id(&inst, &id), 0);
  EXPECT_EQ(id, 1);
  // Nothing handed out since: nothing to delete.
  inst.keyset_ids.clear();
  // An empty id list ends the call with success before any SQL, although the table exists.
  EXPECT_EQ(DB_keysettable_delete_keyset(&inst, 1), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraKeysetTest, OnlyTheConnectionsOwnTableIsDropped) {
  EXPECT_EQ(DB_keysettable_remove(&inst, u"SCOTT.keyset_7"), QO_KEYSET_DROP_FAILED) << "none made yet";
  EXPECT_EQ(DB_keysettable_remove(&inst, nullptr), QO_FAILURE);
  created();
  VYRWCHAR name[226];
  ASSERT_EQ(DB_keysettable_create(&inst, name), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Another owner, another id, an ordinary table of the same user, and text that is no identifier.
  for (const char16_t* other : {u"ED.keyset_7", u"SCOTT.keyset_8", u"SCOTT.ROADS", u"keyset_7\" OR 1=1"}) {
    SCOPED_TRACE(text(other));
    EXPECT_EQ(DB_keysettable_remove(&inst, other), QO_KEYSET_DROP_FAILED);
  }
  EXPECT_EQ(script.statements(), "") << "no SQL for another table";
  // A failed drop keeps the table.
  script.expect(kDrop);
  script.binds({":table_name 5/30=SCOTT.keyset_7"});
  script.fail(54, "resource busy");
  // A name without an owner is accepted as the connection's own; the bind still carries the owner.
  EXPECT_EQ(DB_keysettable_remove(&inst, u"keyset_7"), QO_KEYSET_DROP_FAILED);
  // Keeping the name after the failure lets a later call try the drop again.
  EXPECT_EQ(text(inst.keyset_table.c_str()), "SCOTT.keyset_7");
  EXPECT_NE(log_text().find("Unable to drop keyset table SCOTT.keyset_7, error = 54."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraKeysetTest, AUserThatMayNotCreateTablesGetsOneFromThePackage) {
  script.expect(kCreate);
  script.binds({":table_name 5/30=SCOTT.keyset_7; :storage 5/4= "});
  // ORA-01031 on the user's own create is what leads to the package call scripted next.
  script.fail(1031, "insufficient privileges");
  script.expect("DECLARE tname   VARCHAR2(256); user    VARCHAR2(64); dbtune_str_param  NCLOB;BEGIN /* Wendal plsql */ "
                "tname := :table_name; user  := :user_name; dbtune_str_param := :dbtune_str_param;VYR.keyset_util."
                "create_keyset_table(tname,user, dbtune_str_param);EXCEPTION WHEN OTHERS THEN RAISE; END; ");
  // The package gets the bare table name and the user separately: 8 * 2 + 2 = 18 and 5 * 2 + 2 =
  // 12.
  script.binds({":table_name 5/18=keyset_7; :user_name 5/12=SCOTT; :dbtune_str_param 5/4= "});
  VYRWCHAR name[226];
  ASSERT_EQ(DB_keysettable_create(&inst, name), 0);
  // The owner is now the admin schema, not the user.
  EXPECT_EQ(text(name), "VYR.keyset_7");
  // With this set, the delete and the drop below go through the package instead of the
  // connection's own blocks.
  EXPECT_EQ(inst.keyset_by_package, 1);
  int32_t id = 0;
  ASSERT_EQ(DB_keysettable_get_keyset_id(&inst, &id), 0);
  script.expect("DECLARE tabname    VARCHAR2(256);keyset_id  INTEGER;sqlstmt    VARCHAR2(1024); BEGIN /* Wendal plsql "
                "*/ tabname := :table_name;keyset_id := :keyset_id;VYR.keyset_util.delete_keyset(tabname,keyset_id);"
                "EXCEPTION WHEN OTHERS THEN RAISE; END; ");
  script.binds({":table_name 5/26=VYR.keyset_7; :keyset_id 3/4=1"});
  ASSERT_EQ(DB_keysettable_delete_keyset(&inst, 1), 0);
  script.expect("DECLARE sqlstmt VARCHAR2(1024); tname   VARCHAR2(256); BEGIN /* Wendal plsql */ tname  := :table_name; "
                "VYR.keyset_util.remove_keyset_table(tname);EXCEPTION WHEN OTHERS THEN RAISE; END; ");
  script.binds({":table_name 5/26=VYR.keyset_7"});
  ASSERT_EQ(DB_keysettable_remove(&inst, u"VYR.keyset_7"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Both refused: -430, nothing kept.
  script.expect(kCreate);
  // After the removal the user's own schema is tried first again; the earlier refusal is not
  // remembered.
  script.binds({":table_name 5/30=SCOTT.keyset_7; :storage 5/4= "});
  script.fail(1031, "insufficient privileges");
  script.expect("DECLARE tname   VARCHAR2(256); user    VARCHAR2(64); dbtune_str_param  NCLOB;BEGIN /* Wendal plsql */ "
                "tname := :table_name; user  := :user_name; dbtune_str_param := :dbtune_str_param;VYR.keyset_util."
                "create_keyset_table(tname,user, dbtune_str_param);EXCEPTION WHEN OTHERS THEN RAISE; END; ");
  script.binds({":table_name 5/18=keyset_7; :user_name 5/12=SCOTT; :dbtune_str_param 5/4= "});
  script.fail(20010, "no quota");
  EXPECT_EQ(DB_keysettable_create(&inst, name), QO_KEYSET_CREATE_FAILED);
  EXPECT_TRUE(inst.keyset_table.empty());
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
