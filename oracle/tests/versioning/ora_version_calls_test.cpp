// State and version changes through version_util over the scripted client: each call's
// block and binds, the package's codes made product codes, the lists bound at exactly
// the call's count, and what a call leaves of the connection's transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_states.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_version_calls_test {

using testing::OraInstanceTest;

// Product texts are UTF-16; narrowing them lets a failed comparison print readably.
std::string text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// The tail opens with a space, so a body is joined to it without one. It turns any PL/SQL
// exception into the two out binds, which is why the tests script failures as outputs of a
// statement that itself ran.
constexpr const char* kEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
// The out binds as they stand before the call, written as name, type/size and value. They come
// last in each expected list, and the text must match exactly.
const std::string kOut = ":sql_code 3/4=0; :error_string 5/1024=";

// Puts one space after the tag. Calls whose text lacks that space, or that start with DECLARE,
// have to spell out their block themselves.
std::string block(const std::string& body) { return "BEGIN /* Wendal plsql */ " + body + kEnd; }

// The current user is deliberately not the admin schema, so a test starts without admin rights and
// has to switch inst.current_user to get them.
class OraVersionCallsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    // Server dates are turned into epoch seconds, so the zone is fixed to keep the expected
    // numbers the same on every machine: 2024-03-05 12:34:56 in UTC is 1709642096. tzset makes the
    // new value take effect in this process.
    setenv("TZ", "UTC", 1);
    tzset();
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"EDITOR1";
  }
  void TearDown() override {
    // Versioning state hangs off the instance, so it is released before the base class tears the
    // instance down.
    db_versioning_free(&inst);
    OraInstanceTest::TearDown();
  }
};

TEST_F(OraVersionCallsTest, PackageCodesBecomeProductCodes) {
  // A translated code is the package's number plus 20000 (-20998 gives -998) and leaves dbms_code
  // at 0. An untranslated one returns QO_DB_IO_ERROR and keeps Oracle's number in dbms_code. The
  // rows -20999 and -20000 pin the edges that stay untranslated. The order matters: the check
  // after the loop relies on the text of the last row.
  struct Case {
    const char* sql_code;
    const char* error_string;
    int rc;
    int dbms;
  } cases[] = {
      {"-20998", "ORA-20998: no such state", -998, 0},
      {"-20172", "ORA-20172: state not found", QO_STATE_NOEXIST, 0},
      {"-20010", "ORA-20010: x", QO_DB_IO_ERROR, -20010},  // -10 is the client channel's alone
      {"-20999", "ORA-20999: x", QO_DB_IO_ERROR, -20999},
      {"-20000", "ORA-20000: x", QO_DB_IO_ERROR, -20000},
      {"-1", "ORA-00001: unique constraint violated", QO_DB_IO_ERROR, -1},
  };
  const std::string sql = block("VYR.version_util.range_delete_ok (:start_id,:end_id);");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    script.expect(sql.c_str());
    script.binds({":start_id 3/8=3; :end_id 3/8=9; " + kOut});
    script.output(":sql_code", c.sql_code);
    script.output(":error_string", c.error_string);
    EXPECT_EQ(DB_state_range_delete_ok(&inst, 3, 9), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    EXPECT_EQ(text(inst.common.xerr.message), "Error executing stored procedure vyr.version_util.range_delete_ok");
    EXPECT_EQ(text(inst.common.xerr.text), c.error_string);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // An empty SQLERRM keeps the text of the failure before.
  script.expect(sql.c_str());
  script.binds({":start_id 3/8=3; :end_id 3/8=9; " + kOut});
  script.output(":sql_code", "-20172");
  // No :error_string is scripted here, so the bind comes back empty while the code is still
  // translated.
  EXPECT_EQ(DB_state_range_delete_ok(&inst, 3, 9), QO_STATE_NOEXIST);
  EXPECT_EQ(text(inst.common.xerr.text), "ORA-00001: unique constraint violated");
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVersionCallsTest, NewStatesTakeTheirParentFromTheLineageList) {
  // The parent is the last id of the list, so 9 is expected in :parent_state_id; 0 or 4 there
  // would mean the list was read from the wrong end.
  int64_t ids[] = {0, 4, 9};
  DB_STATE_INFO s = {};
  s.lineage_name = 4;
  s.lineage_count = 3;
  ASSERT_EQ(vyr::common::db_lineage_encode(ids, 3, &s.lineage_list), 0);
  script.expect(block("VYR.version_util.insert_state (:parent_state_id,:parent_lineage_name,:open_or_closed,"
                      ":new_state_id,:new_lineage_name,  :new_state_time);")
                    .c_str());
  // The three new values are in-out binds: they go in as 0, 0 and a null date, and the scripted
  // outputs replace them.
  script.binds({":parent_state_id 3/8=9; :parent_lineage_name 3/8=4; :open_or_closed 3/4=1; :new_state_id 3/8=0; "
                ":new_lineage_name 3/8=0; :new_state_time 12/7=<null>; " + kOut});
  script.output(":new_state_id", "10");
  script.output(":new_lineage_name", "4");
  script.output(":new_state_time", "2024-03-05 12:34:56");
  script.output(":sql_code", "0");
  int64_t id = 0, lineage = 0, created = 0;
  ASSERT_EQ(DB_sp_states_def_insert(&inst, &s, &id, &lineage, &created), 0);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(lineage, 4);
  EXPECT_EQ(created, 1709642096);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The encoded list stays the caller's after the insert. It is freed before the record is
  // cleared, which would lose the pointer.
  std::free(s.lineage_list);

  // An empty list: parent 0. A new edit state leaves the user transaction.
  s = DB_STATE_INFO{};
  inst.own_trans.user_transaction = 1;
  // Kept so that the check below can tell clearing the user_transaction flag from actually ending
  // a transaction: the flag must drop to 0 while this counter stands still.
  const int ends = inst.transaction_ends;
  script.expect(block("VYR.version_util.new_edit_state (:parent_state_id,:new_state_id,:new_lineage_name, "
                      ":new_state_time);")
                    .c_str());
  script.binds({":parent_state_id 3/8=0; :new_state_id 3/8=0; :new_lineage_name 3/8=0; :new_state_time "
                "12/7=<null>; " + kOut});
  script.output(":new_state_id", "11");
  script.output(":new_lineage_name", "11");
  script.output(":new_state_time", "2024-03-05 12:34:56");
  // No :sql_code is scripted, so the 0 it was bound with stands and the call succeeds.
  ASSERT_EQ(DB_sp_states_new_edit(&inst, &s, &id, &lineage, &created), 0);
  EXPECT_EQ(id, 11);
  EXPECT_EQ(inst.own_trans.user_transaction, 0);
  EXPECT_EQ(inst.transaction_ends, ends) << "no rollback segment set again";
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVersionCallsTest, OpenOrCloseByTheClosingTime) {
  for (int64_t closing : {int64_t(0), int64_t(1709642000)}) {
    // The record's closing time only chooses the procedure. Its value is not sent: :closing_time
    // is bound null in both cases and the result comes from the server. The input 1709642000
    // differs from the expected 1709642096, so an echoed input would fail.
    const char* proc = closing ? "close_state" : "open_state";
    SCOPED_TRACE(proc);
    script.expect(block(std::string("VYR.version_util.") + proc + " (:state_id,:closing_time);").c_str());
    script.binds({":state_id 3/8=5; :closing_time 12/7=<null>; " + kOut});
    script.output(":closing_time", closing ? "2024-03-05 12:34:56" : "<null>");
    DB_STATE_INFO s = {};
    s.state_id = 5;
    s.closing_time = closing;
    // Starts at -1 so that the 0 expected for an open state proves the call wrote it from the null
    // date.
    int64_t out = -1;
    ASSERT_EQ(DB_sp_states_def_update(&inst, &s, &out), 0);
    EXPECT_EQ(out, closing ? 1709642096 : 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraVersionCallsTest, ListsBindExactlyTheCallsElements) {
  // Built by hand because this block has no space between the tag comment and the procedure name.
  const std::string del = "BEGIN /* Wendal plsql */VYR.version_util.delete_states (:state_list);" + std::string(kEnd);
  std::vector<int64_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  script.expect(del.c_str());
  script.binds({":state_list 3/8=[1,2,3,4,5,6,7,8,9,10]; " + kOut});
  script.expect(del.c_str());
  script.binds({":state_list 3/8=[6,7,8,9,10]; " + kOut});
  ASSERT_EQ(DB_sp_states_def_delete(&inst, ten.data(), 10), 0);
  // Same text as the call before but half the elements, starting at the sixth. A count left over
  // from the first call would bind ten values, five of them past the end of the vector.
  ASSERT_EQ(DB_sp_states_def_delete(&inst, ten.data() + 5, 5), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(block("VYR.version_util.trim_state (:high_state_id,:low_state_id,:delete_list);").c_str());
  script.binds({":delete_list 3/8=[7,8]; :high_state_id 3/8=9; :low_state_id 3/8=5; " + kOut});
  int64_t trim[] = {7, 8};
  // The call takes the low id before the high one, while the block names the high one first;
  // swapping 5 and 9 would show in the binds.
  ASSERT_EQ(DB_sp_states_def_trim_lineage(&inst, trim, 2, 5, 9), 0);
  script.expect(block("VYR.version_util.del_mvmod_base_save(:reg_id_list,:high_id,:lineage_name);").c_str());
  script.binds({":reg_id_list 3/4=[12,14,15]; :high_id 3/8=9; :lineage_name 3/8=3; " + kOut});
  // Registration ids are 32-bit, so this list binds with element size 4 where the state lists use
  // 8.
  int32_t regs[] = {12, 14, 15};
  ASSERT_EQ(DB_sp_del_mvtables_mod_base_save(&inst, regs, 3, 9, 3), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // An empty list is refused before any statement is sent. The reset above cleared the recorded
  // statements, so the empty text below speaks for this call alone.
  EXPECT_EQ(DB_sp_states_def_delete(&inst, ten.data(), 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraVersionCallsTest, VersionCallsBindTheirRecord) {
  const std::string insert =
      "DECLARE version  VYR.version_util.version_record_t; BEGIN /* Wendal plsql */ version.name := :name; "
      "version.owner := :owner;version.version_id := :version_id; version.status := :status; version.state_id := "
      ":state_id; version.description := :description; version.parent_name := :parent_name; version.parent_owner "
      ":= :parent_owner; version.parent_version_id := :parent_version_id; VYR.version_util.insert_version "
      "(version,:name_rule,:new_version_name);" +
      std::string(kEnd);
  DB_VERSION_INFO v = {};
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"work");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"OTHER");
  vyr::core::wcopy(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(v.parent_owner, DB_VERSION_OWNER_LEN, u"VYR");
  v.parent_version_id = 1;
  v.status = 1;
  v.state_id = 44;
  script.expect(insert.c_str());
  // Text sizes are bytes of UTF-16 with the terminator: "work" is (4 + 1) * 2 = 10, and an empty
  // description is 2. The record says OTHER, yet EDITOR1 is bound, since a user who is not the
  // admin creates versions under their own name.
  script.binds({":name 5/10=work; :owner 5/16=EDITOR1; :version_id 3/4=0; :status 3/4=1; :state_id 3/8=44; "
                ":description 5/2=<null>; :parent_name 5/16=DEFAULT; :parent_owner 5/8=VYR; :parent_version_id "
                "3/4=1; :name_rule 3/4=1; :new_version_name 5/128=; " + kOut});
  script.output(":new_version_name", "work01");
  VYRWCHAR out[DB_VERSION_NAME_LEN];
  ASSERT_EQ(DB_sp_versions_def_insert(&inst, &v, 1, out, 0), 0);
  EXPECT_EQ(text(out), "work01");
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The owner of the record is taken from the admin only.
  v.status = 5;
  // Status 5 is refused to EDITOR1 without a statement; the admin's call below, with the same
  // record, goes through.
  EXPECT_EQ(DB_sp_versions_def_insert(&inst, &v, 0, out, 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.statements(), "");
  inst.current_user = u"VYR";
  std::string in_trans = insert;
  // The searched text includes its trailing space, which makes the 15 characters replaced.
  in_trans.replace(in_trans.find("insert_version "), 15, "insert_version_in_trans ");
  script.expect(in_trans.c_str());
  // As admin the record's owner OTHER is kept. Status 5 goes out as 1, and a name rule argument of
  // 0 goes out as 2, where 1 was bound as 1 before.
  script.binds({":name 5/10=work; :owner 5/12=OTHER; :version_id 3/4=0; :status 3/4=1; :state_id 3/8=44; "
                ":description 5/2=<null>; :parent_name 5/16=DEFAULT; :parent_owner 5/8=VYR; :parent_version_id "
                "3/4=1; :name_rule 3/4=2; :new_version_name 5/128=; " + kOut});
  script.output(":new_version_name", "work");
  ASSERT_EQ(DB_sp_versions_def_insert(&inst, &v, 0, out, 1), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"editor1");
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"parcels");
  script.expect(block("VYR.version_util.change_version_state(:name,:old_state_id,:new_state_id);").c_str());
  // Owner and name travel as one qualified text, 15 characters plus terminator, so 32 bytes. The
  // old state is the record's 44 and the new one is the argument.
  script.binds({":name 5/32=editor1.parcels; :old_state_id 3/8=44; :new_state_id 3/8=45; " + kOut});
  script.output(":sql_code", "-20126");
  EXPECT_EQ(DB_sp_versions_def_change_state(&inst, &v, 45, 0), QO_VERSION_NOEXIST);
  EXPECT_EQ(text(inst.common.xerr.message), "Error executing stored procedure VYR.version_util.change_version ");
  script.expect(block("VYR.version_util.delete_version (:name);").c_str());
  script.binds({":name 5/32=editor1.parcels; " + kOut});
  // Succeeds although the call before failed: the scripted -20126 belonged to that statement only.
  ASSERT_EQ(DB_sp_versions_def_delete(&inst, v.owner, v.name), 0);
  script.expect(block("VYR.version_util.rename_version (:owner,:old_name,:new_name);").c_str());
  script.binds({":owner 5/16=editor1; :old_name 5/16=parcels; :new_name 5/12=roads; " + kOut});
  ASSERT_EQ(DB_sp_versions_def_rename(&inst, v.owner, v.name, u"roads"), 0);
  script.expect(
      ("DECLARE version  VYR.version_util.version_record_t; BEGIN /* Wendal plsql */ version.name := :name; "
       "version.owner := :owner; version.status := :status; version.description := :description; "
       "VYR.version_util.update_version (version);" +
       std::string(kEnd))
          .c_str());
  // An update sends just the name, owner, status and description; the record's state and parent
  // are left out. Here status 5 is bound unchanged, unlike in the insert.
  script.binds({":name 5/16=parcels; :owner 5/16=editor1; :status 3/4=5; :description 5/2=<null>; " + kOut});
  ASSERT_EQ(DB_sp_versions_def_update(&inst, &v), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_version_calls_test
}  // namespace vyr::ora
