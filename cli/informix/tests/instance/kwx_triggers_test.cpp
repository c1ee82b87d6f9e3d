// The change counters' triggers of the data model's item tables made again on Informix:
// for each item table that is there, each trigger dropped (a missing one no failure) and
// created in the engine's schema; a table that is not there gets none; a refused
// statement ends the upgrade with its code; a kwexstore of a later release is left alone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// The condition stands in all three triggers of the items table: a row of one of these five types
// does not call the procedure. The r is the alias that the REFERENCING clause gives the row.
constexpr const char* kItemsTypes =
    "WHEN (r.TYPE NOT IN ('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}',  '{D98421EB-D582-4713-9484-43304D0810F6}',  "
    "'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}',  '{5B966567-FB87-4DDE-938B-B4B37423539D}',  "
    "'{D86502F9-9758-45C6-9D23-6DD1A0107B47}')) ";
constexpr const char* kRelationshipTypes =
    "WHEN (r.TYPE NOT IN ('{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}',  '{CC28387C-441F-4D7C-A802-41A160317FE0}',  "
    "'{79CC71C8-B7D9-4141-9014-B6373E236ABB}',  '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}')) ";

class InformixKwxTriggers : public ifxtest::ScriptedEngine {
 protected:
  // A missing table shows when the probe is prepared, so its absence is scripted as a failed
  // prepare and not as a failed execution.
  void expect_probe(const std::string& table, bool present) {
    expect(("SELECT * FROM vyr." + table).c_str());
    if (!present) odbc_.fail_prepare("42S02", -206, "The specified table is not in the database.");
  }
  // The three triggers of a table, the drops of `missing` refused as missing; stops after
  // the statement that begins with `refused`.
  bool expect_triggers(const std::string& table, const std::string& prefix, const std::string& types,
                       bool missing = false, const std::string& refused = "") {
    struct Kind {
      const char *suffix, *event, *referencing;
    };
    // A deleted row has just its old values, so the delete trigger names OLD where the others name
    // NEW.
    for (const Kind& k : {Kind{"_UPD", "UPDATE", "NEW"}, Kind{"_INS", "INSERT", "NEW"}, Kind{"_DEL", "DELETE", "OLD"}}) {
      const std::string drop = "DROP TRIGGER vyr." + prefix + k.suffix + " ";
      expect(drop.c_str());
      if (missing) odbc_.fail("HY000", -634, "Object does not exist.");
      // A drop must match in full, closing blank included, whereas a create is matched by its
      // beginning.
      if (drop == refused) {
        odbc_.fail("42000", -273, "No permission.");
        return false;
      }
      const std::string create = "CREATE TRIGGER vyr." + prefix + k.suffix + " " + k.event + " ON vyr." + table +
                                 " REFERENCING " + k.referencing + " AS r FOR EACH ROW " + types +
                                 "(EXECUTE PROCEDURE vyr.vyr_updt_lmod ('" + table + "'));";
      expect(create.c_str());
      // An empty text is the beginning of every string, so without the second test a call that
      // refuses nothing would stop at the first create.
      if (create.rfind(refused, 0) == 0 && !refused.empty()) {
        odbc_.fail("HY000", -9700, "Trigger cannot be created.");
        return false;
      }
    }
    return true;
  }
  std::string commits(int n) const {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(first_) + ";";
    return out;
  }
};

TEST_F(InformixKwxTriggers, EachItemTablesTriggersAreMadeAgainAndMissingOnesAreNoFailure) {
  struct Case {
    const char* what;
    bool items, relationships, missing;
    // Each statement that succeeds commits by itself: two tables with three triggers, each dropped
    // and created, make 12. With no trigger there the six drops fail and commit nothing, which
    // leaves the 6 creates.
    int commits;
  } cases[] = {
      {"both tables, triggers there", true, true, false, 12},
      {"both tables, no trigger yet", true, true, true, 6},
      {"only the relationships", false, true, false, 6},
      {"no data model", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_probe("KWX_ITEMS", c.items);
    if (c.items) expect_triggers("KWX_ITEMS", "KWX_ITEMS_TAB_TR", kItemsTypes, c.missing);
    expect_probe("KWX_ITEMRELATIONSHIPS", c.relationships);
    if (c.relationships) expect_triggers("KWX_ITEMRELATIONSHIPS", "KWX_ITEMS_REL_TR", kRelationshipTypes, c.missing);
    RELEASE_RECORD rel{};
    // The highest release in these tests whose triggers are still made again; 103004 below is left
    // alone.
    rel.release = 103003;
    EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &rel), 0);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(odbc_.transactions(), commits(c.commits));
    odbc_.reset();
  }
}

TEST_F(InformixKwxTriggers, ARefusedStatementEndsTheUpgradeWithItsCode) {
  struct Case {
    const char* refused;
    int rc;
  } cases[] = {
      {"DROP TRIGGER vyr.KWX_ITEMS_TAB_TR_INS ", QO_NO_PERMISSIONS},
      {"CREATE TRIGGER vyr.KWX_ITEMS_TAB_TR_DEL", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    expect_probe("KWX_ITEMS", true);
    // Guards the case itself: a refused text that matches no statement would return true and
    // script no failure.
    ASSERT_FALSE(expect_triggers("KWX_ITEMS", "KWX_ITEMS_TAB_TR", kItemsTypes, false, c.refused));
    RELEASE_RECORD rel{};
    rel.release = 93001;
    EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &rel), c.rc);
    // The refusal must also keep the second table from being probed.
    EXPECT_EQ(odbc_.seen_statements().find("KWX_ITEMRELATIONSHIPS"), std::string::npos);
    odbc_.reset();
  }
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(nullptr, nullptr), QO_INVALID_POINTER);
}

TEST_F(InformixKwxTriggers, AKwexstoreOfALaterReleaseHasItsTriggersAndIsLeftAlone) {
  RELEASE_RECORD rel{};
  rel.release = 103004;
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &rel), 0);
  // The release is judged before the tables are probed, so a later one costs no statement at all.
  EXPECT_EQ(odbc_.statements(), "");
  // A null release is an error even with a valid instance; it is not taken as an old release.
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace
