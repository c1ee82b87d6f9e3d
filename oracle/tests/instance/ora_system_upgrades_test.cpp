// The upgrades of an older instance: the release row rewritten, the spatial references'
// missing columns, MVTABLES_MODIFIED's old constraints, an index-organised
// STATE_LINEAGES made a heap table (each failure and what it keeps), and the item
// tables' change-counting triggers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_install.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraSystemUpgradesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    OraInstanceTest::TearDown();
  }
  void iot_count(const char* count) {
    script.expect(
        "SELECT count(*) FROM all_tables WHERE owner = :owner AND table_name = 'STATE_LINEAGES' AND iot_type = 'IOT'");
    script.binds({":owner 1/6=VYR"});
    script.row({count});
  }
};

const char* kUpdate =
    "UPDATE VYR.version SET major = :major, minor = :minor, bugfix = :bugfix, description = :description, release = "
    ":release, vyrsvr_rel_low = :vyrsvr_rel_low WHERE release = 93001";

// The row of the old release takes every value of the new record; nothing is
// committed. A missing table is -88 whether the prepare or the execution says so.
TEST_F(OraSystemUpgradesTest, TheReleaseRowIsRewrittenWhereItHoldsTheOldRelease) {
  RELEASE_RECORD rel{};
  rel.major = 10;
  rel.minor = 3;
  rel.bugfix = 0;
  rel.release = 103006;
  rel.release_low = 93001;
  vyr::core::wcopy(rel.desc, 96, std::u16string_view(u"10.3.1 kwexstore"));
  const std::vector<std::string> binds = {":major 3/4=10", ":minor 3/4=3", ":bugfix 3/4=0",
                                         ":description 5/192=10.3.1 kwexstore", ":release 3/4=103006",
                                         ":vyrsvr_rel_low 3/4=93001"};
  script.expect(kUpdate);
  script.binds(binds);
  script.row_count(1);
  EXPECT_EQ(DB_instance_update_release(&inst, 93001, &rel), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(kUpdate);
  script.fail_prepare(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_update_release(&inst, 93001, &rel), QO_RELEASE_TABLE_INVALID);
  EXPECT_NE(log_text().find("RELEASE table does not exist."), std::string::npos);
  script.expect(kUpdate);
  script.binds(binds);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_update_release(&inst, 93001, &rel), QO_RELEASE_TABLE_INVALID);
  script.expect(kUpdate);
  script.binds(binds);
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_instance_update_release(&inst, 93001, &rel), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
}

// The columns the exists test flagged go into one ALTER; none flagged sends nothing; a
// failure is no answer of its own. The flags are cleared.
// One ALTER adds every flagged column; the columns already there (ORA-1430) count as
// added.
TEST_F(OraSystemUpgradesTest, TheSpatialReferencesGetTheFlaggedColumnsInOneStatement) {
  struct Case {
    int32_t flags;
    const char* sql;
  } cases[] = {
      {2 | 8,
       "ALTER TABLE VYR.spatial_references ADD ( description VARCHAR2(64) NULL, xycluster_tol FLOAT(64) NULL, "
       "zcluster_tol FLOAT(64) NULL, mcluster_tol FLOAT(64) NULL)"},
      {4, "ALTER TABLE VYR.spatial_references ADD ( object_flags INTEGER DEFAULT 0 NOT NULL)"},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    inst.sref_upgrade_flags = c.flags;
    if (c.sql) {
      script.expect(c.sql);
      script.fail(1430, "column being added already exists in table");
    }
    EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(&inst), 0);
    EXPECT_EQ(inst.sref_upgrade_flags, 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // Any other failure is the answer and the flags stay for the next upgrade.
  inst.sref_upgrade_flags = 2;
  script.expect("ALTER TABLE VYR.spatial_references ADD ( description VARCHAR2(64) NULL)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_LT(DB_instance_spatial_ref_table_upgrade(&inst), 0);
  EXPECT_EQ(inst.sref_upgrade_flags, 2);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
}

// The second constraint goes only after the first did; the answer is 0 either way.
TEST_F(OraSystemUpgradesTest, TheModifiedTablesSecondConstraintGoesOnlyAfterTheFirst) {
  for (bool first_there : {true, false}) {
    script.expect("ALTER TABLE VYR.mvtables_modified DROP CONSTRAINT mvtables_modified_fk1");
    if (first_there) script.expect("ALTER TABLE VYR.mvtables_modified DROP CONSTRAINT mvtables_modified_fk2");
    else script.fail(2443, "cannot drop constraint - nonexistent constraint");
    EXPECT_EQ(DB_instance_modified_table_upgrade(&inst), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

const char* kCopy =
    "CREATE TABLE VYR.state_lineages__temp  (lineage_name,lineage_id)  PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 "
    "INITIAL 7M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)  AS SELECT lineage_name,lineage_id FROM VYR.state_lineages ORDER "
    "BY lineage_name,lineage_id";

// A heap table is left alone; an index-organised one is copied, dropped, the copy
// renamed, keyed, indexed, granted and analysed.
TEST_F(OraSystemUpgradesTest, AnIndexOrganisedLineagesTableBecomesAHeapTable) {
  iot_count("0");
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  iot_count("1");
  script.expect(kCopy);
  script.expect("DROP TABLE VYR.state_lineages");
  script.expect("ALTER TABLE VYR.state_lineages__temp RENAME TO state_lineages");
  script.expect("ALTER TABLE VYR.state_lineages ADD CONSTRAINT lineages_pk PRIMARY KEY (lineage_name,lineage_id)");
  script.expect("CREATE INDEX VYR.lineage_id_idx2  ON VYR.state_lineages(lineage_id) PCTFREE 10 INITRANS 4 STORAGE "
                "(FREELISTS 4 INITIAL 5M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)");
  script.expect("GRANT SELECT ON VYR.state_lineages TO PUBLIC");
  script.expect("BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;");
  script.binds({":owner 1/6=VYR", ":table_name 1/28=STATE_LINEAGES"});
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(&inst, nullptr), 0) << script.statements();
}

// The old table stays when the copy or its drop fails (the copy is dropped then); after
// the drop the copy holds the only rows and stays, the failure answered.
TEST_F(OraSystemUpgradesTest, TheOldLineagesStayUntilTheCopyStandsInTheirPlace) {
  iot_count("1");
  script.expect(kCopy);
  script.fail(1652, "unable to extend temp segment");
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  iot_count("1");
  script.expect(kCopy);
  script.expect("DROP TABLE VYR.state_lineages");
  script.fail(54, "resource busy");
  script.expect("DROP TABLE VYR.state_lineages__temp");
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  iot_count("1");
  script.expect(kCopy);
  script.expect("DROP TABLE VYR.state_lineages");
  script.expect("ALTER TABLE VYR.state_lineages__temp RENAME TO state_lineages");
  script.fail(955, "name is already used by an existing object");
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(&inst, nullptr), 955);
  EXPECT_NE(log_text().find("Error renaming new state_lineages table (955)"), std::string::npos);
  EXPECT_NE(log_text().find("Error dropping old IOT state_lineages table (54)"), std::string::npos);
}

// Each item table that is there gets its trigger; a missing one none.
TEST_F(OraSystemUpgradesTest, TheItemTablesThatAreThereGetTheirCountingTrigger) {
  script.describe_object("VYR.KWX_ITEMS", OCI_PTYPE_TABLE, 71001);
  // The whole trigger as sent: its five uncounted types, in the admin schema.
  std::string sent;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.rfind("CREATE OR REPLACE TRIGGER VYR.KWX_ITEMS_TAB_TR ", 0) == 0;
               },
               [&](vyr::oci::ScriptedCall& c) { sent = c.sql; });
  EXPECT_EQ(db_kwx_items_triggers_create(&inst), 0);
  EXPECT_EQ(sent,
            "CREATE OR REPLACE TRIGGER VYR.KWX_ITEMS_TAB_TR AFTER INSERT OR UPDATE OR DELETE ON VYR.KWX_ITEMS FOR EACH "
            "ROW DECLARE passed_table_name VARCHAR2 (32) := 'KWX_ITEMS'; v_update BOOLEAN := FALSE; BEGIN IF INSERTING "
            "OR UPDATING THEN IF :new.type NOT IN ('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', "
            "'{D98421EB-D582-4713-9484-43304D0810F6}', '{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', "
            "'{5B966567-FB87-4DDE-938B-B4B37423539D}', '{D86502F9-9758-45C6-9D23-6DD1A0107B47}') THEN v_update := TRUE; "
            "END IF; ELSE IF :old.type NOT IN ('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', "
            "'{D98421EB-D582-4713-9484-43304D0810F6}', '{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', "
            "'{5B966567-FB87-4DDE-938B-B4B37423539D}', '{D86502F9-9758-45C6-9D23-6DD1A0107B47}') THEN v_update := TRUE; "
            "END IF; END IF; IF v_update THEN UPDATE VYR.KWX_TABLES_LAST_MODIFIED SET last_modified_count = "
            "last_modified_count + 1 WHERE table_name = passed_table_name; IF SQL%NOTFOUND THEN INSERT INTO "
            "VYR.KWX_TABLES_LAST_MODIFIED VALUES (passed_table_name, 1); END IF; END IF; END;");
  EXPECT_EQ(script.statements().find("KWX_ITEMS_REL_TR"), std::string::npos);
  EXPECT_EQ(script.counts().executes, 1);
  script.discard();
}

// Releases up to 103003 get the item tables' triggers; later ones need nothing.
TEST_F(OraSystemUpgradesTest, TheItemTableUpgradeFollowsTheRelease) {
  RELEASE_RECORD release{};
  release.release = 103004;
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(&inst, &release), 0);
  EXPECT_EQ(script.statements(), "");
  release.release = 103003;
  int triggers = 0;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.rfind("CREATE OR REPLACE TRIGGER VYR.KWX_ITEMS_TAB_TR ", 0) == 0;
               },
               [&](vyr::oci::ScriptedCall&) { ++triggers; });
  script.describe_object("VYR.KWX_ITEMS", OCI_PTYPE_TABLE, 71001);
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(&inst, &release), 0);
  EXPECT_EQ(triggers, 1);
  script.discard();
  EXPECT_EQ(DB_instance_update_table_stats(&inst, nullptr), QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
}  // namespace vyr::ora
