// The server settings written through the installed routines: 36 settings in their
// order, each inserted or, where its row is there, updated; one commit at the end, none
// after a setting that neither routine takes; then the log-file pool brought to the
// stored size.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

// Each test scripts, in order, the routine calls and the pool listing that one
// `DB_instance_load_svr_config_table` call should send, then makes that call and checks its return
// code, the recorded transactions and, where it matters, the failed property. The fixture supplies
// an open instance, a nearly empty `cfg_` and helpers that queue the expected statements.
// Everything must be queued before the call under test, because the scripted driver answers from
// that queue.
constexpr const char* kInsertCall = "{ call VYRSCRIPT:vyr.insert_server_config (?,?,?) }";
constexpr const char* kUpdateCall = "{ call VYRSCRIPT:vyr.update_server_config (?,?,?) }";

// The order is part of what is tested: the loops below queue one expectation per name in this
// sequence, so a new setting has to stand here at the position where it is written.
const std::vector<const char*> kSettings = {
    "CONNECTIONS",      "RASTERBUFSIZE",     "MINBUFSIZE",       "MAXBUFSIZE",          "MINBUFOBJECTS",
    "MAXTIMEDIFF",      "TEMP",              "MAXBLOBSIZE",      "BLOBMEM",             "AUTOCOMMIT",
    "MAXINITIALFEATS",  "MAXDISTINCT",       "SHAPEPTSBUFSIZE",  "ATTRBUFSIZE",         "MAXARRAYSIZE",
    "MAXARRAYBYTES",    "STREAMPOOLSIZE",    "STATECACHING",     "TCPKEEPALIVE",        "READONLY",
    "STATUS",           "DEFAULTPRECISION",  "TLMINTERVAL",      "STATEAUTOLOCKING",    "LAYERAUTOLOCKING",
    "INT64TYPES",       "MAXSTANDALONELOGS", "ALLOWSESSIONLOGFILE", "LOGFILEPOOLSIZE",  "HOLDLOGPOOLTABLES",
    "LARGEIDBLOCK",     "SMALLIDBLOCK",      "ERRLOGMODE",       "PROCSTATS",           "DISABLEDC",
    "MAXGRIDSPERFEAT"};

class InformixServerConfig : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The reset follows the open so that the transactions compared below are only those of the
    // write under test.
    odbc_.reset();
    // Zeroing makes each number not set afterwards go out as 0, which is what `expect_call` counts
    // on.
    std::memset(&cfg_, 0, sizeof cfg_);
    cfg_.connections = 48;
    vyr::core::wcopy(cfg_.temp, sizeof cfg_.temp / sizeof cfg_.temp[0], u"/tmp/vyr");
  }
  // One call of a routine for a setting, answering `answer`.
  void expect_call(const char* call, const char* name, const char* answer) {
    odbc_.expect(call);
    odbc_.on_connection(first_);
    const std::string setting(name);
    const std::string number = setting == "CONNECTIONS" ? "48" : setting == "DEFAULTPRECISION" ? "64" : "0";
    // Only TEMP carries text. TEMP goes out as ("TEMP", "/tmp/vyr", 0) and CONNECTIONS as
    // ("CONNECTIONS", null, 48).
    odbc_.binds({setting, setting == "TEMP" ? "/tmp/vyr" : "<null>", number});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({answer});
  }
  // The pool tables listed on the primary connection after the settings' commit.
  void expect_pool_list(const std::vector<const char*>& names) {
    // The escaped underscores match literally; a bare one in LIKE would match any single
    // character.
    odbc_.expect(
        "SELECT TABNAME FROM SYSTABLES WHERE OWNER = LOWER('vyr') AND TABNAME LIKE 'vyr\\_vyr\\_logpool\\_%' "
        "ESCAPE '\\'");
    odbc_.on_connection(first_);
    odbc_.column("TABNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* n : names) odbc_.row({n});
  }
  DB_SERVER_CONFIG cfg_;
};

TEST_F(InformixServerConfig, AnEmptyTableTakesEverySettingByInsertAndOneCommit) {
  ASSERT_EQ(kSettings.size(), 36u);
  for (const char* s : kSettings) expect_call(kInsertCall, s, "0");
  SERVER_CONFIG_PROPERTY failed{};
  // DEFAULTPRECISION 0 goes out as 64.
  expect_pool_list({});
  ASSERT_EQ(DB_instance_load_svr_config_table(inst_, &cfg_, &failed), 0);
  // An exact comparison: a second commit, a rollback or a commit on another connection would fail
  // it.
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

TEST_F(InformixServerConfig, ASecondWriteUpdatesEveryRow) {
  // The calls alternate for each setting, insert then update, rather than all inserts running
  // before the updates.
  for (const char* s : kSettings) {
    // The routine's answer for a row that is there: the DBMS's own duplicate code.
    expect_call(kInsertCall, s, "-239");
    expect_call(kUpdateCall, s, "0");
  }
  expect_pool_list({});
  ASSERT_EQ(DB_instance_load_svr_config_table(inst_, &cfg_, nullptr), 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

TEST_F(InformixServerConfig, ThePoolFollowsTheStoredSizeAfterTheSettingsCommit) {
  // A stored size of 1 against one listed table leaves nothing to make or drop, so no statement
  // follows the listing.
  cfg_.logfilepoolsize = 1;
  const std::string commit = "commit " + std::to_string(first_) + ";";
  struct Case {
    const char* name;
    bool listing_fails;
  };
  for (const Case& c : {Case{"the pool at its size", false}, Case{"a failing upkeep", true}}) {
    SCOPED_TRACE(c.name);
    odbc_.reset();
    for (const char* s : kSettings) {
      odbc_.expect(kInsertCall);
      odbc_.on_connection(first_);
      const std::string setting(s);
      // Spelled out here because `expect_call` would expect 0 for LOGFILEPOOLSIZE.
      const std::string number = setting == "CONNECTIONS"        ? "48"
                                 : setting == "DEFAULTPRECISION" ? "64"
                                 : setting == "LOGFILEPOOLSIZE"  ? "1"
                                                                 : "0";
      odbc_.binds({setting, setting == "TEMP" ? "/tmp/vyr" : "<null>", number});
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
      odbc_.row({"0"});
    }
    expect_pool_list({"vyr_vyr_logpool_1"});
    // The failure belongs to the statement queued last, the pool listing.
    if (c.listing_fails) odbc_.fail("42000", -272, "No SELECT permission.");
    // The upkeep's failure is the answer; the settings stay committed.
    EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg_, nullptr), c.listing_fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(odbc_.transactions(), commit);
  }
}

TEST_F(InformixServerConfig, ASettingNeitherRoutineTakesEndsTheWriteUncommitted) {
  expect_call(kInsertCall, "CONNECTIONS", "0");
  expect_call(kInsertCall, "RASTERBUFSIZE", "-239");
  // The update's refusal decides the result, yet the message checked below names the insert
  // routine. CONNECTIONS, already accepted, stays uncommitted too, and no later setting is sent.
  expect_call(kUpdateCall, "RASTERBUFSIZE", "-20025");
  SERVER_CONFIG_PROPERTY failed{};
  EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg_, &failed), QO_NO_PERMISSIONS);
  EXPECT_EQ(vyr::core::wstr(failed.name), u"RASTERBUFSIZE");
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  EXPECT_EQ(vyr::core::wstr(inst_->common.xerr.message), u"Error executing stored procedure insert_server_config");
  EXPECT_EQ(odbc_.transactions(), "");
  odbc_.reset();

  // Another answer is the DBMS's: -51 with it as the DBMS code.
  expect_call(kInsertCall, "CONNECTIONS", "-1");
  expect_call(kUpdateCall, "CONNECTIONS", "-746");
  EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg_, &failed), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -746);
  EXPECT_EQ(vyr::core::wstr(failed.name), u"CONNECTIONS");
  EXPECT_EQ(failed.numeric_value, 48);
}

}  // namespace
