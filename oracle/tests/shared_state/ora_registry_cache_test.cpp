// The other instances' registrations kept per connection: read again when an instance's
// stamp is new or moved, not before TLMINTERVAL, and dropped and stamped after this
// instance registers a table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_registry_cache.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {
namespace {

const char* kStamps =
    "SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> :schema_name "
    "AND instance_name in (select username from all_users)";

const char* kInstanceStamp =
    "BEGIN /* Wendal plsql */ VYR.set_instance_last_modified (:schema_name,:time_last_modified); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

class OraRegistryCacheTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    unsetenv("VYRNOFLAGGING");
    inst.admin_schema = u"GIS";
    inst.current_user = u"GIS";
    config.tlminterval = 60;
    inst.config = &config;
  }
  void TearDown() override {
    unsetenv("VYRNOFLAGGING");
    OraInstanceTest::TearDown();
  }
  void stamps(const std::vector<std::vector<const char*>>& rows) {
    script.expect(kStamps);
    script.binds({":schema_name 1/6=GIS"});
    script.column("INSTANCE_NAME", SQLT_CHR, 64);
    script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
    for (const auto& r : rows) script.row(r);
  }
  void registry(const std::string& schema, const std::vector<std::vector<const char*>>& rows) {
    script.expect(("SELECT owner,table_name from " + schema + ".TABLE_REGISTRY order by 1,2").c_str());
    script.column("OWNER", SQLT_CHR, 64);
    script.column("TABLE_NAME", SQLT_CHR, 320);
    for (const auto& r : rows) script.row(r);
  }
  void check() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  DB_SERVER_CONFIG config{};
};

// The first refresh reads every other instance; later ones only the new and the changed
// stamps (names compared ignoring case), and none inside the interval.
TEST_F(OraRegistryCacheTest, OnlyNewAndChangedStampsAreReadAgain) {
  stamps({{"P1", "2040-03-05 12:00:00"}, {"P2", "2040-03-05 12:00:00"}});
  registry("P1", {{"P1", "ROADS"}, {"MAPS", "PARCELS"}});
  registry("P2", {});
  ASSERT_EQ(db_instance_registry_cache_refresh(&inst), 0);
  check();
  EXPECT_TRUE(db_instance_registry_cache_holds(&inst, u"maps", u"Parcels"));
  EXPECT_FALSE(db_instance_registry_cache_holds(&inst, u"GIS", u"ROADS"));

  // Inside TLMINTERVAL nothing is read.
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), 0);
  EXPECT_EQ(script.statements(), "");

  // P1 unchanged (its name now in lower case), P2 moved, P3 new.
  inst.registry_cache->last_refresh -= 61;
  stamps({{"p1", "2040-03-05 12:00:00"}, {"P2", "2040-03-05 12:00:01"}, {"P3", "2040-01-01 00:00:00"}});
  registry("P2", {{"GIS", "ROADS"}});
  registry("P3", {{"P3", "PIPES"}});
  ASSERT_EQ(db_instance_registry_cache_refresh(&inst), 0);
  check();
  EXPECT_TRUE(db_instance_registry_cache_holds(&inst, u"GIS", u"ROADS"));
  EXPECT_TRUE(db_instance_registry_cache_holds(&inst, u"P3", u"PIPES"));
  EXPECT_TRUE(db_instance_registry_cache_holds(&inst, u"P1", u"ROADS"));
  EXPECT_EQ(inst.registry_cache->registrations.front().schema, u"P3") << "the last read first";

  // VYRNOFLAGGING: the cache is not used and nothing is read.
  inst.registry_cache->last_refresh = 0;
  setenv("VYRNOFLAGGING", "1", 1);
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), 1);
  EXPECT_EQ(script.statements(), "");
}

// A missing table is -37, other failures -51; the refresh time stays, and a failed
// instance is read again at the next refresh.
TEST_F(OraRegistryCacheTest, FailuresKeepTheRefreshDue) {
  script.expect(kStamps);
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst.registry_cache->last_refresh, 0);
  check();

  stamps({{"P1", "2040-03-05 12:00:00"}});
  script.expect("SELECT owner,table_name from P1.TABLE_REGISTRY order by 1,2");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), QO_TABLE_NOEXIST);
  check();
  stamps({{"P1", "2040-03-05 12:00:00"}});
  script.expect("SELECT owner,table_name from P1.TABLE_REGISTRY order by 1,2");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), QO_DB_IO_ERROR);
  check();
  stamps({{"P1", "2040-03-05 12:00:00"}});
  registry("P1", {{"P1", "ROADS"}});
  EXPECT_EQ(db_instance_registry_cache_refresh(&inst), 0);
  EXPECT_NE(inst.registry_cache->last_refresh, 0);
  check();
}

// Names read from the instances table reach SQL only when a user can have them, quoted
// when Oracle would not take them bare.
TEST_F(OraRegistryCacheTest, SchemaNamesFromTheInstancesTable) {
  registry("\"gis 2\"", {{"gis 2", "T"}});
  EXPECT_EQ(db_instance_registry_cache_load(&inst, u"gis 2"), 0);
  check();
  for (const char16_t* bad : {u"", u"P\"; DROP USER X; --", u"P\n1"}) {
    EXPECT_EQ(db_instance_registry_cache_load(&inst, bad), QO_INVALID_NAME);
    EXPECT_EQ(script.statements(), "");
  }
}

// The touch drops the instance's node and stamps its row with the DBMS's time; with
// VYRNOFLAGGING it only drops.
TEST_F(OraRegistryCacheTest, TheTouchDropsTheNodeAndStamps) {
  registry("P1", {{"P1", "ROADS"}});
  ASSERT_EQ(db_instance_registry_cache_load(&inst, u"P1"), 0);
  check();
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2040-03-05 12:34:56"});
  script.expect(kInstanceStamp);
  script.binds({":schema_name 5/6=P1", ":time_last_modified 12/7=2040-03-05 12:34:56", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(db_instance_registry_cache_touch(&inst, u"P1"), 0);
  EXPECT_FALSE(db_instance_registry_cache_holds(&inst, u"P1", u"ROADS"));
  check();

  registry("P1", {{"P1", "ROADS"}});
  ASSERT_EQ(db_instance_registry_cache_load(&inst, u"P1"), 0);
  check();
  setenv("VYRNOFLAGGING", "1", 1);
  EXPECT_EQ(db_instance_registry_cache_touch(&inst, u"P1"), 0);
  EXPECT_FALSE(db_instance_registry_cache_holds(&inst, u"P1", u"ROADS"));
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace vyr::ora
