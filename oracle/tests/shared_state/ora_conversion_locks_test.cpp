// Conversion locks between two sessions: the user lock of a registration is taken
// without waiting, so a second conversion of the table is refused (-49) until the first
// gives it back; the release conversion_waits the stamp interval, at most 5 s.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

constexpr const char* kConversionEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
constexpr const char* kConversionAdd =
    "DECLARE lock_handle  VARCHAR2(128); lock_status  INTEGER; table_lock  VYR.lock_util.table_lock_t; BEGIN /* "
    "Wendal plsql */ DBMS_LOCK.ALLOCATE_UNIQUE (:lock_name, lock_handle); lock_status := DBMS_LOCK.REQUEST "
    "(lock_handle, DBMS_LOCK.X_MODE, 0, FALSE); IF lock_status = 0 THEN table_lock.vyr_id := :vyr_id; "
    "table_lock.registration_id := :registration_id; table_lock.lock_type := 'E'; VYR.lock_util.add_table_lock "
    "(table_lock); ELSE RAISE_APPLICATION_ERROR (VYR.vyr_util.QO_LOCK_CONFLICT, 'Attempt to place conversion lock  ' "
    "|| :lock_name || ' conflicts  with existing conversion lock'); END IF;";
constexpr const char* kConversionRelease =
    "DECLARE lock_handle  VARCHAR2(128); lock_status  INTEGER; BEGIN /* Wendal plsql */ VYR.lock_util.delete_table_lock "
    "(:vyr_id,:registration_id); DBMS_LOCK.ALLOCATE_UNIQUE (:lock_name, lock_handle); lock_status := DBMS_LOCK.RELEASE "
    "(lock_handle);";

std::vector<int32_t> conversion_waits;

class OraConversionLocksTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"MAP";
    inst.own_vyr_id = 31;
    inst.config = &config;
    inst.sleep_ms = [](DB_INSTANCE*, int32_t ms) { conversion_waits.push_back(ms); };
    conversion_waits.clear();
  }
  void registration() {
    script.expect("SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
                  "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE owner = "
                  ":owner AND table_name = :table_name");
    for (int i = 0; i < 10; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 320);
    script.binds({":owner 1/6=MAP", ":table_name 1/10=ROADS"});
    script.row({"7", "ROADS", "MAP", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  }
  // The block as a conforming database runs it: the user lock requested for the
  // session without waiting, the package's conflict raised when another holds it.
  void expect_add() {
    registration();
    script.expect((std::string(kConversionAdd) + kConversionEnd).c_str());
    script.binds({":lock_name 5/40=VYR_Conversion_ID#7", ":vyr_id 3/4=31", ":registration_id 3/4=7",
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    script.answer([this](vyr::oci::ScriptedCall& c) {
      const int status = script.lock_request(c.session, c.value(":LOCK_NAME"));
      c.output(":sql_code", status == 0 ? "0" : "-20049");
      if (status != 0) c.output(":error_string", "ORA-20049: Attempt to place conversion lock  VYR_Conversion_ID#7");
    });
  }
  void expect_release() {
    registration();
    script.expect((std::string(kConversionRelease) + kConversionEnd).c_str());
    script.binds({":vyr_id 3/4=31", ":registration_id 3/4=7", ":lock_name 5/40=VYR_Conversion_ID#7",
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    script.answer([this](vyr::oci::ScriptedCall& c) {
      script.lock_release(c.session, c.value(":LOCK_NAME"));
      c.output(":sql_code", "0");
    });
  }
  DB_SERVER_CONFIG config{};
  OraSharedStateStore store;
};

TEST_F(OraConversionLocksTest, OneConversionOfATableAtATime) {
  const int own = script.last_session();
  const int other = own + 1000;  // another session of the instance
  ASSERT_EQ(script.lock_request(other, "VYR_Conversion_ID#7"), 0);
  expect_add();
  EXPECT_EQ(store.conversion_lock_add(&inst, u"ROADS"), QO_LOCK_CONFLICT);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error in PL/SQL block to add  conversion lock.");
  EXPECT_EQ(inst.common.xerr.dbms_code, 0);
  EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#7"), other);
  script.reset();

  // The other conversion ends: this one gets the lock and keeps it past its commits.
  ASSERT_EQ(script.lock_release(other, "VYR_Conversion_ID#7"), 0);
  expect_add();
  EXPECT_EQ(store.conversion_lock_add(&inst, u"MAP.ROADS"), 0);
  EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#7"), own);
  EXPECT_EQ(script.lock_request(other, "VYR_Conversion_ID#7"), 1);
  script.reset();

  config.tlminterval = 60;
  expect_release();
  EXPECT_EQ(store.conversion_lock_release(&inst, u"ROADS"), 0);
  EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#7"), 0);
  EXPECT_EQ(conversion_waits, std::vector<int32_t>{5000});
  EXPECT_EQ(script.faults(), "");
}

// The wait: the stamp interval up to 5 s, none for 0 or less.
TEST_F(OraConversionLocksTest, TheReleaseWaitsTheStampInterval) {
  struct Case {
    int32_t interval;
    std::vector<int32_t> conversion_waits;
  } cases[] = {{2, {2000}}, {5, {5000}}, {0, {}}, {-1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    config.tlminterval = c.interval;
    conversion_waits.clear();
    expect_release();
    EXPECT_EQ(store.conversion_lock_release(&inst, u"ROADS"), 0);
    EXPECT_EQ(conversion_waits, c.conversion_waits);
    script.reset();
  }
}

// Without a wait of the instance's own, the release sleeps the interval's seconds in the
// unit VYR_WAIT_UNIT_MS gives: 5 s of 40 ms are 200 ms, not the 5 s of whole seconds.
TEST_F(OraConversionLocksTest, TheReleaseSleepsInTheWaitUnit) {
  inst.sleep_ms = nullptr;
  config.tlminterval = 60;
  setenv("VYR_WAIT_UNIT_MS", "40", 1);
  expect_release();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store.conversion_lock_release(&inst, u"ROADS"), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  unsetenv("VYR_WAIT_UNIT_MS");
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_EQ(script.faults(), "");
}

// A table that is not registered is refused before any block.
TEST_F(OraConversionLocksTest, AnUnregisteredTableTakesNoLock) {
  script.expect("SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
                "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE owner = "
                ":owner AND table_name = :table_name");
  for (int i = 0; i < 10; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 320);
  script.binds({":owner 1/6=MAP", ":table_name 1/10=LAKES"});
  EXPECT_EQ(store.conversion_lock_add(&inst, u"LAKES"), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(store.conversion_lock_add(&inst, u""), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
