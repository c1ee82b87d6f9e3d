// Liveness between two connections: a connection is gone only when its user lock is
// free, and only then do its rows go.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_cleanup.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string cleanup_text(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

constexpr const char* kLockPrefix = "VYR_CONNECTION_";

class OraCleanupTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    own_session = script.last_session();
    // A second connection of the instance, on its own session.
    ASSERT_EQ(OCIHandleAlloc(inst.own.environment, reinterpret_cast<void**>(&other), OCI_HTYPE_SESSION, 0, nullptr),
              OCI_SUCCESS);
    std::u16string user = u"editor1";
    OCIAttrSet(other, OCI_HTYPE_SESSION, user.data(), ub4(user.size() * 2), OCI_ATTR_USERNAME, inst.own.error);
    ASSERT_EQ(OCISessionBegin(inst.own.service, inst.own.error, other, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);
    other_session = script.last_session();
    OCIAttrSet(inst.own.service, OCI_HTYPE_SVCCTX, inst.own.session, 0, OCI_ATTR_SESSION, inst.own.error);
  }
  void TearDown() override {
    if (other) {
      if (!other_ended) OCISessionEnd(inst.own.service, inst.own.error, other, OCI_DEFAULT);
      OCIAttrSet(inst.own.service, OCI_HTYPE_SVCCTX, inst.own.session, 0, OCI_ATTR_SESSION, inst.own.error);
      OCIHandleFree(other, OCI_HTYPE_SESSION);
    }
    OraInstanceTest::TearDown();
  }
  // The purge as a conforming pinfo_util answers it, over the rows kept here: every row
  // but the caller's whose lock the caller's session gets at once is logged off; the
  // locks so taken go at the commit.
  void expect_purge() {
    script.expect(cleanup_text(db_dead_connections_block(u"VYR")).c_str());
    script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
    script.answer([this](vyr::oci::ScriptedCall& c) {
      std::vector<std::string> taken;
      for (auto it = rows.begin(); it != rows.end();) {
        const std::string lock = kLockPrefix + std::to_string(it->first);
        const int status = it->first == own_id ? 1 : script.lock_request(c.session, lock);
        if (status == 0) taken.push_back(lock);
        it = status == 0 || status == 4 ? rows.erase(it) : std::next(it);
      }
      for (const std::string& lock : taken) script.lock_release(c.session, lock);
      c.output(":sql_code", "0");
    });
    for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
      script.expect((std::string("DELETE FROM VYR.") + t +
                     " WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)").c_str());
  }

  int own_session = 0, other_session = 0;
  OCISession* other = nullptr;
  bool other_ended = false;
  int32_t own_id = 31;
  std::map<int32_t, std::string> rows;  // the process rows: id -> owner
  OraSharedStateStore store;
};

TEST_F(OraCleanupTest, OnlyADeadHoldersRowsGo) {
  rows = {{31, "VYR"}, {32, "EDITOR1"}, {33, "EDITOR1"}};
  // 32 is the other connection, alive; 33 died without a trace.
  ASSERT_EQ(script.lock_request(own_session, std::string(kLockPrefix) + "31"), 0);
  ASSERT_EQ(script.lock_request(other_session, std::string(kLockPrefix) + "32"), 0);
  expect_purge();
  EXPECT_EQ(store.dead_connections_purge(&inst), 0);
  EXPECT_EQ(rows, (std::map<int32_t, std::string>{{31, "VYR"}, {32, "EDITOR1"}}));
  EXPECT_EQ(script.lock_holder(std::string(kLockPrefix) + "32"), other_session);
  EXPECT_EQ(script.lock_holder(std::string(kLockPrefix) + "33"), 0);  // the cleaner kept none
  script.reset();

  // The other connection's session ends: its lock goes with it, and then its rows.
  ASSERT_EQ(OCISessionEnd(inst.own.service, inst.own.error, other, OCI_DEFAULT), OCI_SUCCESS);
  other_ended = true;
  OCIAttrSet(inst.own.service, OCI_HTYPE_SVCCTX, inst.own.session, 0, OCI_ATTR_SESSION, inst.own.error);
  expect_purge();
  EXPECT_EQ(store.dead_connections_purge(&inst), 0);
  EXPECT_EQ(rows, (std::map<int32_t, std::string>{{31, "VYR"}}));
  EXPECT_EQ(script.faults(), "");
}

// The block's own failure is the package result with the clean-up's message, and no
// lock row is removed after it; without the engine's tables nothing runs.
TEST_F(OraCleanupTest, AFailedPurgeRemovesNoLockRows) {
  script.expect(cleanup_text(db_dead_connections_block(u"VYR")).c_str());
  script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "-6550");
  script.output(":error_string", "PLS-00201: identifier 'DBMS_LOCK' must be declared");
  EXPECT_EQ(store.dead_connections_purge(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error in PL/SQL block to clean up on disconnect.");
  EXPECT_EQ(inst.common.xerr.dbms_code, -6550);
  script.reset();

  inst.system_tables = inst.admin_tables = 0;
  EXPECT_EQ(store.dead_connections_purge(&inst), 0);
  EXPECT_EQ(store.disconnect_cleanup(&inst), 0);
  EXPECT_EQ(script.statements(), "");
}

// The purge of unused entries by the instance's release: below 100000 the purge above,
// from it on pinfo_util's; the export logs a failure and returns it.
TEST_F(OraCleanupTest, UnusedEntriesArePurgedAsTheReleaseKeepsThem) {
  auto release = [&](const char* number) {
    script.expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYR.version");
    for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "DESCRIPTION", "RELEASE", "VYRSVR_REL_LOW"})
      script.column(c, SQLT_CHR, 96);
    script.row({"10", "3", "0", "10.3", number, "93004"});
  };
  release("99999");
  script.expect(cleanup_text(db_dead_connections_block(u"VYR")).c_str());
  script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
    script.expect((std::string("DELETE FROM VYR.") + t +
                   " WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)").c_str());
  EXPECT_EQ(DB_pinfo_purge_unused(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  const char* purge =
      "BEGIN /* Wendal plsql */ VYR.pinfo_util.purge_unused (:new_count); :sql_code := VYR.vyr_util.QO_SUCCESS; "
      "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  release("100000");
  script.expect(purge);
  script.binds({":new_count 3/4=0", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_pinfo_purge_unused(&inst), 0);
  release("103006");
  script.expect(purge);
  script.binds({":new_count 3/4=0", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "-6550");
  EXPECT_EQ(DB_pinfo_purge_unused(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error in PL/SQL block to clean  upleftover entries for VYR instance");
  EXPECT_NE(log_text().find("Error -51 in purge unused shared entries."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The set-up driver's entries: the same purge, and the user's recycle bin.
  release("103006");
  script.expect(purge);
  script.binds({":new_count 3/4=0", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DBS_shared_tables_purge_unused(&inst), 0);
  script.expect("PURGE RECYCLEBIN");
  EXPECT_EQ(DBS_user_purge_recyclebin(&inst), 0);
  script.expect("PURGE RECYCLEBIN");
  script.fail(1031, "insufficient privileges");
  EXPECT_LT(DBS_user_purge_recyclebin(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraCleanupTest, DisconnectRemovesADirectConnectionsOwnRowAndDeadOnesOfTheUser) {
  const std::string block = cleanup_text(db_disconnect_cleanup_block(u"VYR"));
  // The own row goes only for a direct connection; the others by their lock.
  EXPECT_NE(block.find("IF pinfo.direct_connect = VYR.pinfo_util.C_is_direct_connection THEN "
                       "VYR.pinfo_util.delete_pinfo (pinfo.vyr_id);"),
            std::string::npos);
  EXPECT_NE(block.find("WHERE owner = VYR.vyr_util.vyr_user"), std::string::npos);
  EXPECT_NE(block.find("DBMS_LOCK.REQUEST (lock_handle, DBMS_LOCK.X_MODE, 0, TRUE)"), std::string::npos);
  EXPECT_NE(block.find("VYR.pinfo_util.logoff (pinfo.vyr_id, pinfo.direct_connect);"), std::string::npos);
  script.expect(block.c_str());
  script.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(store.disconnect_cleanup(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
