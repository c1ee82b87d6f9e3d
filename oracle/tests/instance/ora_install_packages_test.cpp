// The installation's tests of its packages and of ST_Geometry's SRID metadata, and
// what they leave for the create operations of the same connection: which packages are
// older, the flags set, the SRID tests in order and the triggers made.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_packages.h"
#include "instance/ora_install.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Admin schema and user are both VYR, so the instance stands as the master schema. The DBMS is
// played from the releases map: it starts with every package at its expected release, and a case
// lowers one entry to make that package older.
class OraInstallPackagesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.server_process = 0;
    for (const OraPackageTable t : {OraPackageTable::kAdministration, OraPackageTable::kMasterSchema})
      for (const OraPackageItem& item : db_package_items(t)) releases[item.name] = item.expected;
  }
  void TearDown() override {
    // The faults are read before the script is discarded and the base teardown runs, so a
    // statement the script objected to still fails the test that sent it.
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // The DBMS as the packages' and privileges' blocks find it; the ST_Geometry type is
  // not installed unless the case says so.
  void model() {
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          *columns = {"TEXT"};
          // rfind with position 0 is a prefix test. Four shapes are accepted: the PL/SQL blocks,
          // the create and the drop of a VYR procedure, and the type's version lookup. The lookup
          // has no branch in the answering function below, so it yields no row, and that is how a
          // missing ST_Geometry type is played.
          return sql.rfind("BEGIN /* Wendal plsql */ :", 0) == 0 || sql.rfind("CREATE OR REPLACE PROCEDURE VYR", 0) == 0 ||
                 sql.rfind("DROP PROCEDURE VYR", 0) == 0 || sql.find("ALL_TYPE_VERSIONS") != std::string::npos;
        },
        [this](vyr::oci::ScriptedCall& c) {
          // The privilege probe. Without the privilege it fails with 6550 and PLS-00201, as Oracle
          // answers a block that names a package the user cannot execute; otherwise the probe's
          // value comes back as 1.
          if (c.sql.find(":fetched_value := ") != std::string::npos) {
            if (!privileged) {
              c.error = 6550;
              c.error_message = "PLS-00201: identifier 'DBMS_PIPE' must be declared";
            }
            c.output(":fetched_value", "1");
            return;
          }
          const size_t at = c.sql.find(":package_release := VYR.");
          if (at != std::string::npos) {
            // The 24 is the length of ":package_release := VYR.", so the name starts right behind
            // it and ends at the next dot: "VYR.version_util.C_package_release" gives
            // version_util. Another marker or schema name needs another offset. A name that is not
            // in the map is answered as release 0.
            const size_t start = at + 24, end = c.sql.find('.', start);
            c.output(":package_release", std::to_string(releases[c.sql.substr(start, end - start)]));
          }
        });
  }
  // The release the model reports for each package, by item name. The model reads it at each call,
  // so a change made between two calls counts for the next one.
  std::map<std::string, int> releases;
  bool privileged = true;
};

// Which packages are older decides the flags: an administration package marks both
// tables for compiling again, a master-schema one only its own.
TEST_F(OraInstallPackagesTest, OlderPackagesSetTheFlagsTheCreateConsumes) {
  // One run of the test: the package made older (null for none), the answer expected, the exact
  // flags, and whether the items of each of the two tables must be marked for compiling again.
  struct Case {
    const char* older;
    int answer;
    int32_t flags;
    bool admin_recompiled, master_recompiled;
  } cases[] = {
      {nullptr, 0, 0, false, false},
      {"version_util", 1, kInstallPackages | kInstallMasterPackages, true, true},
      {"instances_util", 1, kInstallMasterPackages, false, true},
  };
  // Set once for all cases: the answering function holds the fixture's this pointer, so the
  // releases changed in the loop reach it without a new model.
  model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.older ? c.older : "none");
    // Brings every entry back to its expected release, because the case before may have left one
    // lowered.
    for (auto& [name, release] : releases) {
      release = 0;
      for (const OraPackageTable t : {OraPackageTable::kAdministration, OraPackageTable::kMasterSchema})
        for (const OraPackageItem& item : db_package_items(t))
          if (item.name == name) release = item.expected;
    }
    // One below the expected release is enough to count as older.
    if (c.older) releases[c.older] -= 1;
    // The flags and the item marks live in the instance and would carry over: after the
    // version_util case the administration marks would still be 1 when the instances_util case
    // expects 0.
    inst.st_flags = 0;
    inst.item_runs.clear();
    int32_t check = 1;
    EXPECT_EQ(DB_instance_stored_procedures_exists(&inst, &check), c.answer);
    EXPECT_EQ(inst.st_flags, c.flags);
    // In the version_util case vyr_util is itself at its expected release and must still be
    // marked, which shows that the mark goes to the whole table and not only to the older item.
    EXPECT_EQ(db_item_run(&inst, "vyr_util").recompile, c.admin_recompiled ? 1 : 0);
    EXPECT_EQ(db_item_run(&inst, "instances_util").recompile, c.master_recompiled ? 1 : 0);
    EXPECT_EQ(inst.builtin_privileges_tested, 1);
  }
  // The flag 0 asks nothing.
  script.reset();
  // A zero and a null pointer both mean that the test is not wanted. The script was reset just
  // before, so the empty statement list speaks for these two calls alone.
  int32_t off = 0;
  EXPECT_EQ(DB_instance_stored_procedures_exists(&inst, &off), 0);
  EXPECT_EQ(DB_instance_stored_procedures_exists(&inst, nullptr), 0);
  EXPECT_EQ(script.statements(), "");
}

// With the privilege withheld the model fails the probe, and the call must turn this into its own
// permission code and a log line that names DBMS_PIPE. The tested mark stays 0, so a failed probe
// is not recorded as done.
TEST_F(OraInstallPackagesTest, MissingBuiltinPrivilegesAreMinus25WithThePackageNamed) {
  privileged = false;
  model();
  int32_t check = 1;
  EXPECT_EQ(DB_instance_stored_procedures_exists(&inst, &check), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("No execute privilege for required Oracle builtin package DBMS_PIPE."), std::string::npos);
  EXPECT_EQ(inst.builtin_privileges_tested, 0);
}

// Without a test first the flags are clear: nothing is installed. A user schema still
// gets its SRID triggers, but only where the ST_Geometry type they read is there.
TEST_F(OraInstallPackagesTest, ACreateWithoutATestInstallsNothing) {
  EXPECT_EQ(DB_instance_stored_procedures_create(&inst, nullptr), 0);
  EXPECT_EQ(script.statements(), "");
  // EDITOR1 differs from VYR, which makes this a user schema. With st_release_read set and the
  // owner empty, the type counts as looked up and not found, so not even a query for it goes out.
  inst.admin_schema = u"EDITOR1";
  inst.st_release_read = 1;
  inst.st_owner.clear();
  EXPECT_EQ(DB_instance_stored_procedures_create(&inst, nullptr), 0);
  EXPECT_EQ(script.statements(), "");
}

// Only an enabled trigger counts as present; a disabled one gives no row and is treated like a
// missing one.
const char* kTriggerProbe =
    "select 1 from all_triggers where owner = upper(:owner_name) and trigger_name = :trigger_name and status = "
    "'ENABLED'";

// A user schema, EDITOR1, beside an ST_Geometry type owned by VYR. Each helper queues one
// statement with its binds and answer, so a test reads as the list of statements the code must
// send, in that order.
class OraSridMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"EDITOR1";
    inst.current_user = u"EDITOR1";
    // The type's owner and release are given as already read, so the scripts need not begin with
    // the queries that would look them up.
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    inst.release.release = 103006;
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    OraInstanceTest::TearDown();
  }
  void count(const char* sql, const char* value) {
    script.expect(sql);
    script.row({value});
  }
  void trigger(const char* name, bool there) {
    script.expect(kTriggerProbe);
    // The expected bind size is two bytes a character: EDITOR1 has 7 characters and takes 14,
    // TG_LAYERS_SRID has 14 and takes 28. The size is computed from the name, so the helper serves
    // both triggers.
    script.binds({":owner_name 1/14=EDITOR1; :trigger_name 1/" + std::to_string(2 * std::string(name).size()) + "=" +
                  name});
    script.column("1", SQLT_NUM, 22);
    // No row is the answer for a missing trigger; the query itself still succeeds.
    if (there) script.row({"1"});
  }
  void mismatch(const char* n) {
    // Counts the layers whose reference carries another authority code than the srid of their
    // geometry column. In SQL a NULL auth_srid never satisfies <>, so references without a code
    // are not counted.
    count("select count(*) from EDITOR1.layers a, VYR.st_geometry_columns b, EDITOR1.spatial_references c where "
          "a.owner = b.owner and a.table_name = b.table_name and a.srid = c.srid and c.auth_srid <> b.srid",
          n);
  }
  void legacy(bool found) {
    // Finds a geometry column of srid 0 only while no reference has auth_srid 0. Once such a
    // reference exists the query gives no row, so the work is not found again on the next run.
    script.expect("select 1 from VYR.st_geometry_columns where srid = 0 and rownum = 1 and not exists (select "
                  "auth_srid from EDITOR1.spatial_references where auth_srid = 0)");
    script.column("1", SQLT_NUM, 22);
    if (found) script.row({"1"});
  }
  // Only the columns are queued and no row, so here KWX_ITEMS has no layer and its test finds
  // nothing. The cases with a row are played by the model fixture further down.
  void kwx_items() {
    script.expect("select a.srid,c.srid,c.auth_srid,b.srid from EDITOR1.layers a, VYR.st_geometry_columns b, "
                  "EDITOR1.spatial_references c where a.owner = b.owner and a.table_name = b.table_name and a.srid = "
                  "c.srid and a.owner = 'EDITOR1' and a.table_name = 'KWX_ITEMS'");
    for (const char* c : {"SRID", "SRID", "AUTH_SRID", "SRID"}) script.column(c, SQLT_NUM, 22);
  }
  void auth0(const char* n) {
    count("select count(*) from EDITOR1.spatial_references c where c.auth_srid = 0 and c.auth_name IS NULL ", n);
  }
};

// The tests run in order until one finds work; all clean asks every one.
TEST_F(OraSridMetadataTest, TheTestsStopAtTheFirstDriftTheyFind) {
  // Starts at -1, a value the checks do not give here, so that the 1 expected below must have been
  // written by the call.
  int32_t found = -1;
  // A count of 2 in the first test ends the run: nothing else is queued, so a further query would
  // have no expected statement to match.
  mismatch("2");
  EXPECT_EQ(db_srid_metadata_checks(&inst, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  mismatch("0");
  legacy(false);
  kwx_items();
  trigger("TG_LAYERS_SRID", true);
  // One trigger of the two missing is drift as well. The auth_srid 0 count is not queued here,
  // because the run must stop before it.
  trigger("TG_SPATIAL_REF_AUTH_SRID", false);
  EXPECT_EQ(db_srid_metadata_checks(&inst, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  mismatch("0");
  legacy(false);
  kwx_items();
  trigger("TG_LAYERS_SRID", true);
  trigger("TG_SPATIAL_REF_AUTH_SRID", true);
  // The count of references with code 0 comes last and is reached only when all tests before it
  // found nothing; here it is 0 as well, so found becomes 0.
  auth0("0");
  EXPECT_EQ(db_srid_metadata_checks(&inst, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failed test is -1 after its message.
  script.expect("select count(*) from EDITOR1.layers a, VYR.st_geometry_columns b, EDITOR1.spatial_references c where "
                "a.owner = b.owner and a.table_name = b.table_name and a.srid = c.srid and c.auth_srid <> b.srid");
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(db_srid_metadata_checks(&inst, &found), QO_FAILURE);
  EXPECT_NE(log_text().find("db_verify_st_geom_mismatch - Select SRID metadata."), std::string::npos);
}

// Without the type nothing is tested or made; a user schema's create makes the
// triggers that are missing, owner-qualified on the admin schema's tables.
TEST_F(OraSridMetadataTest, TheMissingTriggersAreMadeOnTheAdminSchemasTables) {
  // An empty owner means that the type is not installed. Both the checks and the trigger step then
  // succeed without sending a statement.
  inst.st_owner.clear();
  int32_t found = -1;
  EXPECT_EQ(db_srid_metadata_checks(&inst, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(S_srid_triggers(&inst), 0);
  EXPECT_EQ(script.statements(), "");

  inst.st_owner = u"VYR";
  // Both probes are queued ahead of the first create: the step finds out what is missing before it
  // makes anything.
  trigger("TG_LAYERS_SRID", false);
  trigger("TG_SPATIAL_REF_AUTH_SRID", false);
  // Lets a layer's srid change only to a reference whose auth_srid is the column's srid. With a
  // column srid of 4326 and a new srid of 7, reference 7 must have auth_srid 4326, or
  // NO_DATA_FOUND raises -20085. A table without a geometry column also raises NO_DATA_FOUND, but
  // st_srid is then still -1 and the update passes.
  script.expect(
      "CREATE OR REPLACE TRIGGER EDITOR1.TG_LAYERS_SRID BEFORE UPDATE OF SRID ON EDITOR1.LAYERS FOR EACH ROW DECLARE "
      "value    integer := 0; st_srid  integer := -1; BEGIN SELECT a.srid INTO st_srid FROM vyr.st_geometry_columns a "
      "WHERE a.owner = :old.owner AND a.table_name = :old.table_name; IF st_srid >= 0 THEN SELECT b.srid into value "
      "FROM EDITOR1.spatial_references b WHERE b.auth_srid = st_srid AND b.srid = :new.srid; END IF; EXCEPTION WHEN "
      "NO_DATA_FOUND THEN IF st_srid >= 0 THEN RAISE_APPLICATION_ERROR(-20085, 'Invalid EDITOR1.LAYERS update. Update "
      "violates the VYR.ST_GEOMETRY_COLUMNS SRID referential integrity on '||:old.owner||'.'||:old.table_name,TRUE); "
      "END IF; END;");
  // Refuses to change an auth_srid that is set. Setting it to NULL passes, because a comparison
  // with NULL is not true in SQL. The repair pass needs this: it updates auth_srid from 0 to NULL
  // on this table while the trigger may be enabled.
  script.expect(
      "CREATE OR REPLACE TRIGGER EDITOR1.TG_SPATIAL_REF_AUTH_SRID BEFORE UPDATE OF AUTH_SRID ON "
      "EDITOR1.SPATIAL_REFERENCES FOR EACH ROW BEGIN IF :old.AUTH_SRID IS NOT NULL AND :old.auth_srid <> "
      ":new.auth_srid THEN RAISE_APPLICATION_ERROR(-20085, 'Invalid EDITOR1.SPATIAL_REFERENCES update. The update "
      "attempted to change the AUTH_SRID.'); END IF; END;");
  // No install flag was set, so this also shows that a user schema's triggers do not depend on
  // one.
  EXPECT_EQ(DB_instance_stored_procedures_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failed creation is -1 after its message.
  trigger("TG_LAYERS_SRID", false);
  // This trigger is present, so only TG_LAYERS_SRID is created, and the refused creation is the
  // last statement of the step.
  trigger("TG_SPATIAL_REF_AUTH_SRID", true);
  script.expect(
      "CREATE OR REPLACE TRIGGER EDITOR1.TG_LAYERS_SRID BEFORE UPDATE OF SRID ON EDITOR1.LAYERS FOR EACH ROW DECLARE "
      "value    integer := 0; st_srid  integer := -1; BEGIN SELECT a.srid INTO st_srid FROM vyr.st_geometry_columns a "
      "WHERE a.owner = :old.owner AND a.table_name = :old.table_name; IF st_srid >= 0 THEN SELECT b.srid into value "
      "FROM EDITOR1.spatial_references b WHERE b.auth_srid = st_srid AND b.srid = :new.srid; END IF; EXCEPTION WHEN "
      "NO_DATA_FOUND THEN IF st_srid >= 0 THEN RAISE_APPLICATION_ERROR(-20085, 'Invalid EDITOR1.LAYERS update. Update "
      "violates the VYR.ST_GEOMETRY_COLUMNS SRID referential integrity on '||:old.owner||'.'||:old.table_name,TRUE); "
      "END IF; END;");
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(S_srid_triggers(&inst), QO_FAILURE);
  EXPECT_NE(log_text().find("S_srid_triggers - Create TG_LAYERS_SRID."), std::string::npos);
}

// The repair pass: mismatching layers pointed at their column's srid, an auth_srid 0
// without authority made NULL, the triggers, the flag cleared.
TEST_F(OraSridMetadataTest, TheRepairPassMendsTheAuthorityCodesAndClearsTheFlag) {
  inst.st_flags = kInstallSridRepair;
  // The queued order is the order of the pass: KWX_ITEMS, the legacy srid 0, the mismatching
  // layers, the references with code 0 and then the triggers.
  kwx_items();
  legacy(false);
  script.expect("select a.owner, a.table_name, a.spatial_column, a.layer_id, a.srid, c.srid, c.auth_srid, b.srid from "
                "EDITOR1.layers a, VYR.st_geometry_columns b, EDITOR1.spatial_references c where a.owner = b.owner and "
                "a.table_name = b.table_name and a.srid = c.srid and c.auth_srid <> b.srid");
  // Eight columns are described and no row follows, so no layer is updated here and the pass goes
  // straight on to the authority codes.
  for (const char* c : {"OWNER", "TABLE_NAME", "SPATIAL_COLUMN", "LAYER_ID", "SRID", "SRID", "AUTH_SRID", "SRID"})
    script.column(c, SQLT_CHR, 64);
  // A count of 1 is what makes the update below go out. It uses the same condition as the count,
  // so a reference with code 0 and a named authority keeps its code.
  auth0("1");
  script.expect("update EDITOR1.spatial_references set auth_srid = NULL where auth_srid = 0 and auth_name IS NULL ");
  trigger("TG_LAYERS_SRID", true);
  trigger("TG_SPATIAL_REF_AUTH_SRID", true);
  EXPECT_EQ(db_registered_tables_srid_upgrade(&inst), 0);
  // The flag is cleared only by a pass that got through all of its steps; the model tests below
  // show it kept after a failure.
  EXPECT_EQ(inst.st_flags & kInstallSridRepair, 0);
}

// The pass over a model of the instance: KWX_ITEMS's reference and column srids decide
// its fix, a legacy srid 0 gets its reference of authority 0 before the layers are
// mended; a failing step leaves the flag for the next run.
class OraSridRepairModelTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"EDITOR1";
    inst.current_user = u"EDITOR1";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    inst.release.release = 103006;
    script.model([](const std::string& sql, std::vector<std::string>* columns) {
                   *columns = {"A"};
                   // The number of column names has to fit the rows given below: four for the
                   // KWX_ITEMS query, eight for the query of mismatching layers, one for the rest.
                   if (sql.rfind("select a.srid,c.srid,c.auth_srid,b.srid", 0) == 0) *columns = {"A", "B", "C", "D"};
                   if (sql.rfind("select a.owner, a.table_name", 0) == 0)
                     *columns = {"A", "B", "C", "D", "E", "F", "G", "H"};
                   return true;
                 },
                 [this](vyr::oci::ScriptedCall& c) {
                   // Statement and binds are stored together and before any failure is decided, so
                   // sent[i] and bound[i] belong to the same call and a refused statement is in
                   // the list too.
                   sent.push_back(c.sql);
                   bound.push_back(c.bound);
                   const std::string& s = c.sql;
                   if (!fail.empty() && s.rfind(fail, 0) == 0) {
                     c.error = fail_code;
                     c.error_message = "refused";
                   } else if (s.rfind("select a.srid,c.srid,c.auth_srid,b.srid", 0) == 0) {
                     // The row holds the layer's srid, the reference's srid, the reference's
                     // auth_srid and the column's srid. The first two are equal, both 7, since the
                     // query joins on them; the case supplies the other two.
                     if (!kwx.empty()) c.rows.push_back({"7", "7", kwx[0], kwx[1]});
                   } else if (s.rfind("select 1 from VYR.st_geometry_columns where srid = 0", 0) == 0) {
                     if (legacy) c.rows.push_back({"1"});
                   } else if (s.rfind("select layer_id from", 0) == 0) {
                     // The layer id becomes part of the index name: 12 gives A12_IX1, the name the
                     // test expects in the drop and the create.
                     c.rows.push_back({"12"});
                   } else if (s.rfind("select max(srid)", 0) == 0) {
                     // The highest srid in use. A new reference is made one above it, so the tests
                     // expect 41.
                     c.rows.push_back({"40"});
                   } else if (s.rfind("select 1 from all_triggers", 0) == 0) {
                     c.rows.push_back({"1"});
                   } else if (s.find("st_geom_cols_util") != std::string::npos ||
                              s.find("insert_spatial_references") != std::string::npos) {
                     // The blocks catch their own exceptions and report through this output, so 0
                     // is the success that lets the pass go on.
                     c.output(":sql_code", "0");
                   } else if (s.rfind("select count(*)", 0) == 0) {
                     c.rows.push_back({"0"});
                   }
                 });
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // The statements sent but the queries.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    // Queries occur in both spellings and both are left out; what remains are DDL, updates and
    // PL/SQL blocks, including the one that takes the lock.
    for (const std::string& s : sent)
      if (s.rfind("select", 0) != 0 && s.rfind("SELECT", 0) != 0) out.push_back(s);
    return out;
  }
  std::vector<std::string> sent;
  std::vector<std::map<std::string, std::string>> bound;
  // Empty stands for no KWX_ITEMS layer; otherwise both values must be present, as the model reads
  // kwx[0] and kwx[1].
  std::vector<const char*> kwx;  // the reference's auth_srid and the column's srid
  bool legacy = false;
  // The head of the statement to refuse with fail_code. While it is empty nothing is refused.
  std::string fail;
  int fail_code = 1031;
};

// The pair of the reference's auth_srid and the column's srid decides. 4326/0 moves only the
// shapes, 0/0 moves the shapes and gives the layer a new reference, and equal pairs such as
// 4326/4326 or 2000/2000 are left alone. 4326/2000 and 0/4326 are conflicts the fix does not
// settle: it returns -1 and changes nothing.
TEST_F(OraSridRepairModelTest, KwxItemsMovesToSrid4326WhenItsShapesCarry0) {
  const std::string shapes = "update EDITOR1.kwx_items a set a.shape.srid = 4326 where a.shape.srid is not null";
  const std::string index = "create index EDITOR1.A12_IX1 on EDITOR1.kwx_items(shape) indextype is "
                            "vyr.st_spatial_index parameters('ST_GRIDS = 100 ST_SRID = 4326 ST_COMMIT_ROWS = 10000  "
                            "PCTFREE 0 INITRANS 4') NOPARALLEL";
  const std::string layers = "update EDITOR1.layers set srid = :srid where owner = :owner and table_name = 'KWX_ITEMS'";
  const struct {
    std::vector<const char*> kwx;
    int32_t answer;
    bool moved, layer;
  } cases[] = {{{}, 0, false, false},          {{"4326", "4326"}, 0, false, false}, {{"4326", "0"}, 0, true, false},
               {{"0", "0"}, 0, true, true},     {{"2000", "2000"}, 0, false, false}, {{"4326", "2000"}, -1, false, false},
               {{"0", "4326"}, -1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kwx.empty() ? std::string("no layer") : std::string(c.kwx[0]) + "/" + c.kwx[1]);
    sent.clear();
    bound.clear();
    kwx = c.kwx;
    EXPECT_EQ(S_kwx_items_srid_fix(&inst), c.answer);
    const std::vector<std::string> made = changes();
    std::vector<std::string> expected;
    if (c.moved) {
      // The index goes first and comes back last, since its parameters name ST_SRID = 4326: the
      // shapes and the registered column srid are changed between the two.
      expected = {"drop index EDITOR1.A12_IX1", shapes,
                  "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.update_srid(:owner,:table_name, :spatial_column, "
                  ":srid); :sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                  ":error_string := SQLERRM; END;",
                  index};
    }
    if (c.layer) {
      // Four changes to the shapes plus the lock, the new reference and the layer's update make
      // seven. This is asserted because made[4] to made[6] are read next.
      ASSERT_GE(made.size(), 7u);
      // A 4326 reference of the ST_GEOMETRY authority made after the highest srid, under the table's lock.
      EXPECT_NE(made[4].find("EDITOR1.sref_util.lock_spatial_references"), std::string::npos) << made[4];
      EXPECT_NE(made[5].find("EDITOR1.sref_util.insert_spatial_references"), std::string::npos) << made[5];
      EXPECT_EQ(made[6], layers);
      // The layer's update is the last statement sent, so its binds are the last entry. The srid
      // is the model's highest, 40, plus 1.
      EXPECT_EQ(bound[sent.size() - 1].at(":SRID"), "41");
      EXPECT_EQ(bound[sent.size() - 1].at(":OWNER"), "EDITOR1");
      EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 4), expected);
    } else {
      // Without a new reference the list must match exactly: the four shape statements when moved,
      // and nothing at all in the other cases, the two failing ones included.
      EXPECT_EQ(made, expected);
    }
  }

  // The missing index is no failure; a refused one is, and nothing after it runs.
  kwx = {"4326", "0"};
  // 1418 is Oracle's error for an index that does not exist, which leaves nothing to drop, so the
  // fix continues. 1031 means the index may still be there, so the fix stops before the shapes are
  // touched.
  for (const int code : {1418, 1031}) {
    SCOPED_TRACE(code);
    sent.clear();
    fail = "drop index";
    fail_code = code;
    EXPECT_EQ(S_kwx_items_srid_fix(&inst), code == 1418 ? 0 : -1);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), shapes) != sent.end(), code == 1418);
  }
  EXPECT_NE(log_text().find("S_update_kwx_items_shape_srid - Drop Index EDITOR1.A12_IX1."), std::string::npos);
}

TEST_F(OraSridRepairModelTest, ALegacySrid0GetsItsReferenceBeforeTheLayersAreMended) {
  legacy = true;
  inst.st_flags = kInstallSridRepair;
  EXPECT_EQ(db_registered_tables_srid_upgrade(&inst), 0) << log_text();
  EXPECT_EQ(inst.st_flags & kInstallSridRepair, 0);
  // Gives the position of the first statement holding the text, or sent.size() when there is none.
  // The assertion below needs this: a position under sent.size() proves the statement was sent and
  // makes the index into bound valid.
  const auto at = [&](const std::string& part) {
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].find(part) != std::string::npos) return i;
    return sent.size();
  };
  const std::string added = "EDITOR1.sref_util.insert_spatial_references";
  ASSERT_LT(at(added), sent.size());
  // The new reference has to carry an authority code. Left without one it would not answer the
  // query for auth_srid 0, and the legacy column would be found again.
  EXPECT_NE(bound[at(added)].at(":AUTH_SRID"), "");
  EXPECT_LT(at("select 1 from VYR.st_geometry_columns where srid = 0"), at(added));
  EXPECT_LT(at(added), at("select a.owner, a.table_name, a.spatial_column"));

  // Its failure stops the pass: the flag stays.
  sent.clear();
  inst.st_flags = kInstallSridRepair;
  // Matched as the head of a statement, this refuses the block that declares a reference record,
  // so the pass fails before it reaches the layers.
  fail = "DECLARE spatial EDITOR1.sref_util.sref_record_t;";
  EXPECT_EQ(db_registered_tables_srid_upgrade(&inst), QO_FAILURE);
  EXPECT_EQ(inst.st_flags & kInstallSridRepair, kInstallSridRepair);
  // A position equal to sent.size() means not sent: the query for mismatching layers never ran
  // after the failure.
  EXPECT_EQ(at("select a.owner, a.table_name, a.spatial_column"), sent.size());
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The ST_Geometry test as the master schema's administrator runs it: the type's release
// and every item's, the SRID tests when nothing else is needed.
class OraStgeomExistsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.release.release = 103006;
    // Every item of the type starts current; a test lowers single entries.
    for (const OraPackageItem& item : db_stgeom_items()) releases[item.name] = item.expected;
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  void answer(vyr::oci::ScriptedCall& c) {
    // A call that only describes its statement gets no rows or outputs; the answer is given when
    // the statement is executed.
    if (c.describe_only) return;
    const std::string& s = c.sql;
    // Returns the text between two markers, and relies on the caller having found the first one.
    // "VYR.st_point.get_release" gives st_point, to which the body branch adds "_body", because a
    // type and its body have separate releases in the map.
    auto between = [&](const char* before, const char* after) {
      const size_t a = s.find(before) + std::strlen(before);
      return s.substr(a, s.find(after, a) - a);
    };
    if (s.find(":fetched_value := ") != std::string::npos) {
      c.output(":fetched_value", "1");
    } else if (s.find("ALL_TYPE_VERSIONS") != std::string::npos) {
      std::string type = c.value(":TYPE_NAME");
      // The map's keys are in lower case, so the bound type name is lowered before the lookup.
      for (char& ch : type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      // Only st_geometry can be missing, and it then gets no row at all. A type not in the map
      // still gets a row, with release 0.
      const int release = type == "st_geometry" && type_missing ? -1 : releases[type];
      if (release >= 0) c.rows.push_back({("  -- C_Type_Release " + std::to_string(release)).c_str()});
    } else if (s.find(":body_release := VYR.") != std::string::npos) {
      c.output(":body_release", std::to_string(releases[between(":body_release := VYR.", ".get_release") + "_body"]));
    } else if (s.find(":package_release := VYR.") != std::string::npos) {
      c.output(":package_release", std::to_string(releases[between(":package_release := VYR.", ".C_package_release")]));
    } else if (s.rfind("select count(*)", 0) == 0) {
      c.rows.push_back({"0"});
    } else if (s.rfind("select 1 from all_triggers", 0) == 0) {
      c.rows.push_back({"1"});
    } else if (s.rfind("SELECT description from ST_COORDINATE_SYSTEMS", 0) == 0) {
      c.rows.push_back({"gcspcs 7"});  // loaded; the file cannot be compared here
    } else if (s.rfind("select instance_name from VYR.instances", 0) == 0) {
      // Each name listed here is an instance whose kept indexes are then looked up. No branch
      // answers the query on all_indexes, so the index of a listed instance always comes out as
      // missing.
      for (const std::string& n : instance_names) c.rows.push_back({n});
    }
  }
  std::vector<std::string> instance_names;
  int exists() {
    int32_t check = 1;
    return DB_instance_st_geometry_exists(&inst, &check);
  }
  std::map<std::string, int> releases;
  bool type_missing = false;
};

// The server's upgrade question: packages, the type, and the indexes the master keeps
// in every kwexstore (an instance listed without them asks for an upgrade).
TEST_F(OraStgeomExistsTest, TheUpgradeQuestionAsksPackagesTypeAndKeptIndexes) {
  // The upgrade question also covers the packages, so both package tables are added as current;
  // otherwise their releases would read as 0 and every case would answer 1.
  for (const OraPackageTable t : {OraPackageTable::kAdministration, OraPackageTable::kMasterSchema})
    for (const OraPackageItem& item : db_package_items(t)) releases[item.name] = item.expected;
  // The instance list is empty in the first two cases, so no index is looked up there and the
  // answer rests on the packages and the type alone.
  const struct {
    const char* what;
    bool type_missing;
    std::vector<std::string> instances;
    int32_t answer;
  } cases[] = {{"all current", false, {}, 0}, {"no type", true, {}, 1}, {"an index missing", false, {"VYR"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type_missing = c.type_missing;
    instance_names = c.instances;
    inst.st_flags = 0;
    inst.item_runs.clear();
    int32_t answer = -1;
    // The return value only says whether the question could be asked; whether an upgrade is needed
    // comes back through the pointer.
    ASSERT_EQ(DB_connection_is_instance_upgradeable(&inst, &answer), 0);
    EXPECT_EQ(answer, c.answer);
  }
  const std::string seen = script.statements();
  EXPECT_NE(seen.find("select 1 from all_indexes where owner = 'VYR' and table_name = 'TABLE_REGISTRY' and "
                      "index_name = 'OWNER_MVV_IX'"),
            std::string::npos);
  EXPECT_NE(seen.find("select 1 from all_indexes where owner = 'VYR' and table_name = 'VERSIONS' and index_name = "
                      "'VER_STATE_IX'"),
            std::string::npos);
}

TEST_F(OraStgeomExistsTest, TheFlagsSayWhatTheTypeNeeds) {
  // Not asked: nothing read.
  EXPECT_EQ(DB_instance_st_geometry_exists(&inst, nullptr), 0);
  EXPECT_EQ(script.statements(), "");

  type_missing = true;
  EXPECT_EQ(exists(), 1);
  EXPECT_EQ(inst.st_flags, kInstallStgeom);
  // The schema operation installs: without an installation home the library cannot be
  // named, and the flag stays for the next run.
  EXPECT_NE(DB_stgeom_create_schema(&inst, nullptr, nullptr), 0);
  EXPECT_EQ(inst.st_flags & kInstallStgeom, kInstallStgeom);

  // Everything current: only the SRID tests, which find nothing.
  type_missing = false;
  // The failed schema operation above left its flag set, so it is cleared by hand before the next
  // state is tested.
  inst.st_flags = 0;
  EXPECT_EQ(exists(), 0);
  EXPECT_EQ(inst.st_flags, 0);
  EXPECT_EQ(DB_stgeom_create_schema(&inst, nullptr, nullptr), 0);

  // One body older: an upgrade, that item marked for compiling again.
  releases["st_multipoint_body"] = 1007;
  EXPECT_EQ(exists(), 1);
  EXPECT_EQ(inst.st_flags, kInstallStgeomUpgrade);
  // The mark goes to the older item alone, unlike the package tables, where one older package
  // marks the whole table.
  EXPECT_EQ(db_item_run(&inst, "st_multipoint_body").recompile, 1);
  EXPECT_EQ(db_item_run(&inst, "st_point_body").recompile, 0);

  // A type below 1007 is removed and installed again: every item loads.
  releases["st_geometry"] = 1006;
  inst.st_flags = 0;
  EXPECT_EQ(exists(), 1);
  // An old type sets the install flag, not the upgrade flag, together with the one that has
  // everything removed first.
  EXPECT_EQ(inst.st_flags & (kInstallStgeom | kInstallStgeomRemoveFirst), kInstallStgeom | kInstallStgeomRemoveFirst);
  // The model still reports this item as current. Its installed release is put to 0 all the same,
  // because the removal takes it away and the loader skips items that look current.
  EXPECT_EQ(db_item_run(&inst, "st_type_util").installed, 0);

  // Another schema's administrator never looks at the items.
  releases["st_geometry"] = 1007;
  inst.st_flags = 0;
  inst.admin_schema = u"EDITOR1";
  inst.current_user = u"EDITOR1";
  // st_multipoint_body is still at the older release set above, so the answer 0 shows that the
  // items were not compared for this schema.
  EXPECT_EQ(exists(), 0);
  EXPECT_EQ(inst.st_flags, 0);
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The type's loader: only items older than expected load, a body from its type's body
// file, each granted on its type; a current item marked is compiled again; Oracle 10g's
// variants; a failure's reason in the message.
class OraStgeomTypesInstallTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.dbms_release = 17;
    // The process id is in the folder's name, so test processes running at the same time do not
    // remove each other's scripts.
    home = std::filesystem::path(::testing::TempDir()) / ("ora_st_" + std::to_string(getpid()));
    folder = home / "Resources" / "DatabaseSupport" / "Oracle" / "plsql";
    std::filesystem::create_directories(folder);
    // The loader finds its scripts through this variable, under the folder built above. The
    // teardown unsets it, so that a later test does not inherit a home that has been deleted.
    setenv("DIZUVEV", home.c_str(), 1);
    // Everything current but what a case loads.
    for (const OraPackageItem& item : db_stgeom_items()) db_item_run(&inst, item.name).installed = item.expected;
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    EXPECT_EQ(script.faults(), "");
    OraInstanceTest::TearDown();
  }
  // The stream is a temporary and closes at the end of the statement, so the script is complete on
  // disk before the loader reads it.
  void file(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
  std::filesystem::path home, folder;
};

TEST_F(OraStgeomTypesInstallTest, OlderItemsLoadFromTheirTypesFilesAndAreGrantedOnTheType) {
  // Three states beside the current items: 0 for a type not there, 1001 for a body older than
  // expected, and a mark on a body that is current. The first two load from files; the marked one
  // is only compiled, so it gets no script file.
  db_item_run(&inst, "st_point").installed = 0;
  db_item_run(&inst, "st_point_body").installed = 1001;
  db_item_run(&inst, "st_geomfromtext_body").recompile = 1;
  // The scripts are in SQL*Plus form. &1. is the first argument and its dot ends the name, so
  // "&1..st_point" becomes VYR.st_point. The line with the slash ends the statement and is not
  // sent.
  file("st_point.sts", "CREATE OR REPLACE TYPE &1..st_point UNDER &1..st_geometry (x NUMBER) NOT FINAL;\n/\n");
  file("st_point.stb", "CREATE OR REPLACE TYPE BODY &1..st_point AS END;\n/\n");
  script.expect("CREATE OR REPLACE TYPE VYR.st_point UNDER VYR.st_geometry (x NUMBER) NOT FINAL;\n");
  // After a load the release is read back from the DBMS: a declaration's from its stored source
  // text, a body's by calling its get_release function.
  script.expect("select text from ALL_TYPE_VERSIONS  where owner = 'VYR' and type_name = upper(:type_name)    and text "
                "like '%C_Type_Release%'");
  script.binds({":type_name 1/16=st_point"});
  script.row({"-- C_Type_Release 1001"});
  script.expect("GRANT EXECUTE ON VYR.st_point TO PUBLIC");
  script.expect("CREATE OR REPLACE TYPE BODY VYR.st_point AS END;\n");
  script.expect("BEGIN /* Wendal plsql */ :body_release := VYR.st_point.get_release; END;");
  script.binds({":body_release 68/2=0"});
  script.output(":body_release", "1007");
  // The grant is repeated after the body and names the type, since a body has no name of its own
  // to grant on.
  script.expect("GRANT EXECUTE ON VYR.st_point TO PUBLIC");
  script.expect("ALTER TYPE VYR.st_geomfromtext COMPILE");
  std::u16string message;
  EXPECT_EQ(db_stgeom_types_install(&inst, &message), 0) << log_text();
  EXPECT_EQ(message, u"");
  // The release stored is the one the body reported, 1007, and no longer the 1001 it had before
  // the load.
  EXPECT_EQ(db_item_run(&inst, "st_point_body").installed, 1007);
  EXPECT_EQ(db_item_run(&inst, "st_geomfromtext_body").recompile, 0);
}

TEST_F(OraStgeomTypesInstallTest, Oracle10gLoadsItsOwnScriptsAndAFailureNamesTheFile) {
  // Release 14 makes the loader take the files with _10g in their name. Only the package's
  // declaration is written here, so the load succeeds for the .sps file and stops at the .spb
  // file.
  inst.dbms_release = 14;
  db_item_run(&inst, "spx_util").installed = 0;
  file("spx_util_10g.sps", "CREATE OR REPLACE PACKAGE &1..spx_util AS END;\n/\n");
  script.expect("CREATE OR REPLACE PACKAGE VYR.spx_util AS END;\n");
  std::u16string message;
  // The body file is missing: nothing is dropped, the reason is the message too.
  EXPECT_EQ(db_stgeom_types_install(&inst, &message), QO_TEMP_FILE_WRITE);
  const std::string expected = "Unable to load Type spx_util, file " + (folder / "spx_util_10g.spb").string() +
                               " not found or badly formatted.\n";
  EXPECT_EQ(vyr::core::narrow(message.c_str()), expected);
}

// The library's path comes from the home; a quote in it never reaches the DDL.
TEST_F(OraStgeomTypesInstallTest, TheLibraryPointsAtTheHomesNativeLibrary) {
  setenv("DIZUVEV", "/opt/vyr/", 1);
  // The home was given with a slash at its end, and the path still has a single one at the joint.
  script.expect("CREATE OR REPLACE LIBRARY VYR.vondrel IS '/opt/vyr/DatabaseSupport/Oracle/Windows64/vondrel.so'");
  EXPECT_EQ(db_stgeom_library_create(&inst), 0);
  setenv("DIZUVEV", "/opt/it's", 1);
  // The quote would end the string literal inside the DDL, so the home is refused and no statement
  // is queued for this call.
  EXPECT_EQ(db_stgeom_library_create(&inst), QO_INVALID_PARAM_VALUE);
}

// The revalidation: compiles in mode 1 only, then validates each invalid object in its
// namespace and rebuilds each invalid domain index; one object's failure fails nothing.
TEST_F(OraStgeomTypesInstallTest, TheRecompileValidatesEachInvalidObjectAndIndex) {
  std::vector<std::string> sent;
  std::string fail;
  script.model([](const std::string& sql, std::vector<std::string>* columns) {
                 *columns = {"A", "B"};
                 return true;
               },
               [&](vyr::oci::ScriptedCall& c) {
                 sent.push_back(c.sql);
                 if (!fail.empty() && c.sql.rfind(fail, 0) == 0) {
                   c.error = 4043;
                   c.error_message = "object does not exist";
                 } else if (c.sql.rfind("SELECT object_name", 0) == 0) {
                   // Four kinds of object, so that the mapping from object type to namespace
                   // number is covered for bodies, operators and triggers.
                   c.rows = {{"ST_GEOMETRY_OPERATORS", "PACKAGE BODY"}, {"ST_AREA", "OPERATOR"},
                             {"TG_GCOL_NAME", "TRIGGER"}, {"ST_POINT", "TYPE BODY"}};
                 } else if (c.sql.rfind("SELECT table_owner", 0) == 0) {
                   // The second index name contains a double quote and must be skipped.
                   c.rows = {{"GIS", "ROADS_IDX"}, {"GIS", "Odd\"Name"}};
                 }
               });
  fail = "begin dbms_utility.validate('VYR', 'ST_AREA'";
  EXPECT_EQ(S_stgeom_recompile(&inst, 0), 0);
  // One alter of the index type, the query of invalid objects, four validations, the query of
  // domain indexes and one rebuild make eight. The refused validation of ST_AREA is counted, and
  // the index with the quote adds nothing.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], "alter indextype VYR.st_spatial_index using VYR.st_domain_methods");
  EXPECT_EQ(sent[1].rfind("SELECT object_name, object_type FROM ALL_OBJECTS WHERE owner = 'VYR' AND status = "
                          "'INVALID' AND object_name IN ('ST_GEOMETRY_SHAPELIB_PKG','ST_TYPE_USER',",
                          0),
            0u)
      << sent[1];
  for (const char* n : {"'ST_GEOMETRY'", "'ST_CONTAINS'", "'VYRXMLTOTEXT'", "'ST_ENVINTERSECTS'", "'ST_SPATIAL_INDEX'",
                        "'ST_AGGR_UNION'", "'DB_EV_ALTER_ST_METADATA'", "'TG_ST_CREF_SYS'"})
    EXPECT_NE(sent[1].find(n), std::string::npos) << n;
  // Bodies of packages and types are in namespace 2, operators in 1 and triggers in 3; validate
  // needs the number to tell apart objects that share a name.
  EXPECT_EQ(sent[2], "begin dbms_utility.validate('VYR', 'ST_GEOMETRY_OPERATORS', namespace=>2); end;");
  EXPECT_EQ(sent[3], "begin dbms_utility.validate('VYR', 'ST_AREA', namespace=>1); end;");
  EXPECT_EQ(sent[4], "begin dbms_utility.validate('VYR', 'TG_GCOL_NAME', namespace=>3); end;");
  EXPECT_EQ(sent[5], "begin dbms_utility.validate('VYR', 'ST_POINT', namespace=>2); end;");
  EXPECT_EQ(sent[6], "SELECT table_owner,index_name FROM ALL_INDEXES WHERE index_type = 'DOMAIN' AND ityp_name = "
                     "'ST_SPATIAL_INDEX' and domidx_status = 'IDXTYP_INVLD'");
  // A user's names are quoted; one holding a quote never reaches a statement.
  EXPECT_EQ(sent[7], "ALTER INDEX \"GIS\".\"ROADS_IDX\" PARAMETERS('validate')");
  // The error 4043 from ST_AREA must not stay in the instance, where a caller would take it for
  // the failure of a pass that returned 0.
  EXPECT_EQ(inst.common.xerr.dbms_code, 0);

  // Mode 1 compiles every type body and package first; the first failure is the answer.
  sent.clear();
  fail = "";
  EXPECT_EQ(S_stgeom_recompile(&inst, 1), 0);
  EXPECT_EQ(sent[0], "ALTER PACKAGE VYR.st_geometry_shapelib_pkg COMPILE");
  EXPECT_EQ(sent[7], "ALTER TYPE VYR.st_geometry COMPILE BODY");
  // Mode 1 puts 33 statements, positions 0 to 32, ahead of the one that mode 0 starts with.
  EXPECT_EQ(sent[33], "alter indextype VYR.st_spatial_index using VYR.st_domain_methods");
  sent.clear();
  fail = "ALTER TYPE VYR.st_point COMPILE BODY";
  EXPECT_EQ(S_stgeom_recompile(&inst, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.back(), fail);
  // The body of st_point is the eleventh statement and the last: after a refused compile neither
  // the remaining compiles nor the validations run.
  EXPECT_EQ(sent.size(), 11u);

  // A failing query of invalid objects ends that part, not the pass.
  sent.clear();
  fail = "SELECT object_name";
  EXPECT_EQ(S_stgeom_recompile(&inst, 0), 0);
  // The index type, the refused query, the query of domain indexes and one rebuild: only the
  // validations are left out.
  EXPECT_EQ(sent.size(), 4u);
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The type's create operation over a master schema as its test left it: an installation
// from nothing, in its order, that removes everything again when a step fails; an upgrade
// that keeps what loaded and its flag when a step fails; nothing to do without a flag or
// outside the master schema.
class OraStgeomCreateTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.dbms_release = 17;
    home = std::filesystem::path(::testing::TempDir()) / ("ora_stc_" + std::to_string(getpid()));
    const std::filesystem::path folder = home / "Resources" / "DatabaseSupport" / "Oracle" / "plsql";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home / "etc");
    setenv("DIZUVEV", home.c_str(), 1);
    // Two rows of the coordinate system file, with ? as the quote character: the row of id 0,
    // which carries the text "gcspcs 7", and one real system, 4326.
    std::ofstream(home / "etc" / "gcspcs.cref") << "0,?gcspcs?,?VYR?,?gcspcs 7?,??\n"
                                                   "4326,?GCS_WGS_1984?,?EPSG?,?WGS 84?,?GEOGCS[\"GCS_WGS_1984\"]?\n";
    // Each item's script files: a type's declaration, a package's with its release.
    const std::span<const OraPackageItem> items = db_stgeom_items();
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string name = items[i].name;
      releases[name] = items[i].expected;
      // A body item has no script of its own name; its text is in the .stb file written along with
      // its type.
      if (name.find("_body") != std::string::npos) continue;
      // A type has a body when its entry says so or when the next entry is named after it with
      // "_body". The second test relies on the table listing a body directly behind its type.
      const bool body = items[i].has_body || (i + 1 < items.size() && std::string(items[i + 1].name) == name + "_body");
      if (items[i].is_type) {
        std::ofstream(folder / (name + ".sts")) << "CREATE OR REPLACE TYPE &1.." << name << " AS OBJECT (x NUMBER);\n/\n";
        if (body) std::ofstream(folder / (name + ".stb")) << "CREATE OR REPLACE TYPE BODY &1.." << name << " AS END;\n/\n";
      } else {
        // The package's release is written into its declaration, so the statement sent looks like
        // a real package's; what the loader reads back still comes from the releases map.
        std::ofstream(folder / (name + ".sps")) << "CREATE OR REPLACE PACKAGE &1.." << name
                                                << " AS C_package_release CONSTANT NUMBER := " << items[i].expected
                                                << "; END;\n/\n";
        std::ofstream(folder / (name + ".spb")) << "CREATE OR REPLACE PACKAGE BODY &1.." << name << " AS END;\n/\n";
      }
    }
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this](vyr::oci::ScriptedCall& c) { answer(c); }, true);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  void answer(vyr::oci::ScriptedCall& c) {
    const std::string& s = c.sql;
    // Describing calls are left unanswered, except for SELECT * FROM, which must fail already at
    // its describe to show that the table is missing.
    if (c.describe_only && s.rfind("SELECT * FROM", 0) != 0) return;
    // Only executed statements are recorded, so a describe does not disturb the positions that the
    // order checks compare.
    if (!c.describe_only) sent.push_back(s);
    auto between = [&](const char* before, const char* after) {
      const size_t a = s.find(before) + std::strlen(before);
      return s.substr(a, s.find(after, a) - a);
    };
    // Checked before all other answers, so a case can refuse any executed statement by its head;
    // the statement is already in sent by then.
    if (!fail.empty() && s.rfind(fail, 0) == 0) {
      c.error = 1031;
      c.error_message = "ORA-01031: insufficient privileges";
    } else if (s.rfind("SELECT * FROM", 0) == 0) {
      c.error = 942;  // the engine's own references table is not made yet
      c.error_message = "table or view does not exist";
    } else if (s.find("ALL_TYPE_VERSIONS") != std::string::npos) {
      std::string type = c.value(":TYPE_NAME");
      for (char& ch : type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      c.rows.push_back({("  -- C_Type_Release " + std::to_string(releases[type])).c_str()});
    } else if (s.find(":body_release := VYR.") != std::string::npos) {
      c.output(":body_release", std::to_string(releases[between(":body_release := VYR.", ".get_release") + "_body"]));
    } else if (s.find(":package_release := VYR.") != std::string::npos) {
      c.output(":package_release", std::to_string(releases[between(":package_release := VYR.", ".C_package_release")]));
    } else if (s.find("st_spref_util") != std::string::npos) {
      c.output(":SRID_OUT", "300007");
      c.output(":SQL_CODE", "0");
    } else if (s.find("st_cref_util") != std::string::npos) {
      c.output(":SQL_CODE", "0");
    } else if (s.rfind("select count(*)", 0) == 0 || s.rfind("SELECT count(*)", 0) == 0) {
      c.rows.push_back({"0"});
    }
  }
  int create(VYRWCHAR** message) { return DB_instance_st_geometry_create(&inst, nullptr, message); }
  // Compares heads only, so a name that appears inside a longer block does not count. A head that
  // was never sent gives sent.size(), which the tests use to show absence.
  size_t at(const std::string& head) const {
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].rfind(head, 0) == 0) return i;
    return sent.size();
  }
  std::filesystem::path home;
  std::map<std::string, int> releases;
  std::vector<std::string> sent;
  std::string fail;
};

TEST_F(OraStgeomCreateTest, AnInstallationRunsInItsOrderAndARerunDoesNothing) {
  inst.st_flags = kInstallStgeom;
  VYRWCHAR* message = nullptr;
  ASSERT_EQ(create(&message), 0) << log_text();
  // The message is allocated on success too, as an empty string, and it belongs to the caller, who
  // frees it with std::free.
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message[0], 0);
  std::free(message);
  EXPECT_EQ(inst.st_flags & kInstallStgeom, 0);
  // Library, metadata, the items, operators, index type, coordinate systems, srid 0,
  // aggregates, then the default references with their trigger off.
  const char* order[] = {"CREATE OR REPLACE LIBRARY VYR.vondrel IS ",
                         "CREATE TABLE ST_COORDINATE_SYSTEMS ",
                         "CREATE OR REPLACE TRIGGER VYR.db_ev_rename_st_metadata ",
                         "CREATE OR REPLACE PACKAGE VYR.st_geometry_shapelib_pkg AS C_package_release",
                         "CREATE OR REPLACE TYPE BODY VYR.st_domain_stats AS END;",
                         "GRANT EXECUTE ON VYR.ST_Geometry TO PUBLIC",
                         "CREATE OR REPLACE OPERATOR ST_Contains ",
                         "CREATE OR REPLACE INDEXTYPE ST_Spatial_Index ",
                         "DECLARE cref VYR.st_cref_util.cref_record_t;",
                         "select 1 from VYR.st_spatial_references where srid = 0",
                         "CREATE OR REPLACE TYPE stgeom_aggr_union ",
                         "ALTER TRIGGER VYR.TG_ST_SPATIAL_REF_SRID DISABLE",
                         "SELECT ID,DEFINITION,NAME,TYPE,ORGANIZATION,DESCRIPTION FROM VYR.ST_COORDINATE_SYSTEMS",
                         "ALTER TRIGGER VYR.TG_ST_SPATIAL_REF_SRID ENABLE"};
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    // A statement never sent would have the position sent.size() and could pass as the later one
    // of a pair, so presence is asserted before the order is compared.
    ASSERT_LT(at(order[i]), sent.size());
    if (i > 0) EXPECT_LT(at(order[i - 1]), at(order[i]));
  }
  // A successful installation removes nothing, and since every item was just loaded, none is
  // altered or compiled again.
  EXPECT_EQ(at("drop library"), sent.size());
  EXPECT_EQ(at("ALTER TYPE"), sent.size());

  // The flags consumed: a second call sends nothing.
  sent.clear();
  EXPECT_EQ(create(nullptr), 0);
  EXPECT_TRUE(sent.empty());
}

// A failure at any step of the installation removes everything made so far, says why
// and keeps the install flag, so that the next run starts clean.
TEST_F(OraStgeomCreateTest, AFailedInstallationRemovesEverything) {
  const struct {
    const char* fail;
    const char* message;
  } cases[] = {
      {"CREATE OR REPLACE LIBRARY", "Failed to create the ST_Geometry LIBRARY during install."},
      {"CREATE TABLE ST_GEOMETRY_COLUMNS", "Failed to create the ST_Geometry metadata tables during install.\n"},
      // A refusal the loader does not name itself.
      {"CREATE OR REPLACE TYPE VYR.st_point AS", "Unable to load the ST_Geometry types and packages."},
      {"CREATE OR REPLACE INDEXTYPE",
       "Failed to create the ST_Geometry operators, index type, coordinate systems or aggregates during install."},
      {"CREATE OR REPLACE TYPE BODY stgeom_aggr_convexhull",
       "Failed to create the ST_Geometry operators, index type, coordinate systems or aggregates during install."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    sent.clear();
    // The items loaded by the case before are recorded as installed although they were removed
    // since; without the clearing the loader would skip them.
    inst.item_runs.clear();
    inst.st_flags = kInstallStgeom;
    fail = c.fail;
    VYRWCHAR* message = nullptr;
    EXPECT_NE(create(&message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(vyr::core::narrow(message), c.message);
    std::free(message);
    EXPECT_EQ(inst.st_flags & kInstallStgeom, kInstallStgeom);
    // The removal sends many statements after the refused one, and the code 1031 of the original
    // failure must survive them.
    EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
    const size_t failed = at(c.fail);
    ASSERT_LT(failed, sent.size());
    // The removal follows the failure: the partition index first, the library last.
    EXPECT_LT(failed, at("drop table VYR.st_partition_index"));
    EXPECT_LT(at("drop table VYR.st_partition_index"), at("drop table VYR.st_geometry_columns"));
    EXPECT_EQ(sent.back(), "drop library VYR.vondrel");
    // The default references, which switch this trigger off and on, come after every step refused
    // here and are not reached.
    EXPECT_EQ(at("ALTER TRIGGER VYR.TG_ST_SPATIAL_REF_SRID"), sent.size());
  }
}

// An upgrade loads only the older items, compiles every body, makes the operators current
// and clears its flag; a failing step keeps the flag and removes nothing.
TEST_F(OraStgeomCreateTest, AnUpgradeKeepsItsFlagAfterAFailedStep) {
  const struct {
    const char* fail;
    const char* message;
  } cases[] = {
      {"", ""},
      {"ALTER TYPE VYR.st_domain_methods ADD STATIC FUNCTION odciindextruncate",
       "Error upgrading ST_Geometry type specifications."},
      {"CREATE OR REPLACE TYPE BODY VYR.st_multipoint", "Unable to load the ST_Geometry types and packages."},
      {"ALTER OPERATOR ST_EnvIntersects", "Error upgrading the ST_Geometry operators and index type."},
      {"ALTER TYPE VYR.st_point COMPILE BODY", "Error upgrading the ST_Geometry operators and index type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    sent.clear();
    inst.item_runs.clear();
    // The upgrade trusts the installed releases that the type's test leaves in the instance. All
    // are set current and one body is put back to 1007, so exactly one item has to load.
    for (const OraPackageItem& item : db_stgeom_items()) db_item_run(&inst, item.name).installed = item.expected;
    db_item_run(&inst, "st_multipoint_body").installed = 1007;
    inst.st_flags = kInstallStgeomUpgrade;
    fail = c.fail;
    VYRWCHAR* message = nullptr;
    const int rc = create(&message);
    EXPECT_EQ(vyr::core::narrow(message), c.message);
    std::free(message);
    // Checked for the failing cases too: an upgrade does not make the library again, does not
    // start the removal and does not reload a type that is current.
    EXPECT_EQ(at("CREATE OR REPLACE LIBRARY"), sent.size());
    EXPECT_EQ(at("drop library"), sent.size());
    EXPECT_EQ(at("CREATE OR REPLACE TYPE VYR.st_point AS"), sent.size());
    if (*c.fail) {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(inst.st_flags & kInstallStgeomUpgrade, kInstallStgeomUpgrade);
    } else {
      EXPECT_EQ(rc, 0) << log_text();
      EXPECT_EQ(inst.st_flags & kInstallStgeomUpgrade, 0);
      // The older body is loaded, and the operators are altered, before the compile of all bodies,
      // so that the compile works on the final state.
      EXPECT_LT(at("CREATE OR REPLACE TYPE BODY VYR.st_multipoint AS END;"), at("ALTER TYPE VYR.st_geometry COMPILE BODY"));
      EXPECT_LT(at("ALTER OPERATOR ST_EnvIntersects"), at("ALTER TYPE VYR.st_geometry COMPILE BODY"));
    }
  }
}

TEST_F(OraStgeomCreateTest, NothingOutsideTheMasterSchemaOrWithoutAFlag) {
  inst.st_flags = 0;
  EXPECT_EQ(create(nullptr), 0);
  inst.st_flags = kInstallStgeom;
  inst.admin_schema = u"EDITOR1";
  inst.current_user = u"EDITOR1";
  EXPECT_EQ(create(nullptr), 0);
  EXPECT_TRUE(sent.empty());
  // The flag is left as it was: a schema that may not do the work does not consume the request for
  // it either.
  EXPECT_EQ(inst.st_flags, kInstallStgeom);
}

}  // namespace
}  // namespace vyr::ora
