// A table's text-search indexes and triggers read from the catalogue by the table's own
// schema (both parts bound, every row read, past any block size), and its triggers
// dropped by their catalogue names, one already gone not stopping the others.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_table_triggers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::Db2ObjectName;

// Scripts the two catalogue queries that list a table's text indexes and triggers, and the trigger
// drops that use the second list. A listing fills a vector of schema and name pairs, and dropping
// turns each pair into a quoted DROP TRIGGER. The same missing-object error is reported by a
// listing but passed over by the drop.
constexpr const char* kTextIndexes =
    "SELECT INDSCHEMA, INDNAME FROM SYSIBMTS.TSINDEXES WHERE TABSCHEMA = ? AND TABNAME = ?";
constexpr const char* kTriggers = "SELECT TRIGSCHEMA, TRIGNAME FROM SYSCAT.TRIGGERS WHERE TABSCHEMA = ? AND TABNAME = ?";

class Db2TableTriggers : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // Checks the primary connection as well as the binds, which the caller supplies in the
  // upper-case form the catalogue is searched by. The rows have schema GIS even though the
  // connected user is EDITOR1, so a name's schema must come from the row.
  void script_names(const char* sql, std::vector<std::string> binds, const std::vector<std::string>& names) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds(binds);
    scripted_db2().column("SCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
    for (const std::string& n : names) scripted_db2().row({"GIS", n.c_str()});
  }
};

TEST_F(Db2TableTriggers, EveryTextIndexOfTheTablesOwnSchemaIsListed) {
  std::vector<std::string> many;
  // With 150 rows, a reader that stopped after one block of 100 would lose the tail; the last
  // name, TS_IX149, is checked for that reason.
  for (int i = 0; i < 150; ++i) many.push_back("TS_IX" + std::to_string(i));
  script_names(kTextIndexes, {"GIS", "ROADS"}, many);
  std::vector<Db2ObjectName> names;
  ASSERT_EQ(vyr::db2::db_table_get_text_indexes(inst_, u"gis.roads", &names), 0);
  ASSERT_EQ(names.size(), 150u);
  EXPECT_EQ(vyr::core::narrow(names[149].name.c_str()), "TS_IX149");
  EXPECT_EQ(vyr::core::narrow(names[0].schema.c_str()), "GIS");

  // An unqualified table is the connected user's; none listed is an empty list.
  script_names(kTriggers, {"EDITOR1", "PARCELS"}, {});
  ASSERT_EQ(vyr::db2::db_table_get_trigger_names(inst_, u"parcels", &names), 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(Db2TableTriggers, AMissingCatalogueIsNoTableAndOtherFailuresAreTheExtendedError) {
  // The list starts with a stale entry to show that a failed read leaves it empty and not as it
  // was.
  std::vector<Db2ObjectName> names{{u"x", u"y"}};
  script_names(kTextIndexes, {"GIS", "ROADS"}, {});
  scripted_db2().fail("42704", -204, "SQL0204N  \"SYSIBMTS.TSINDEXES\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_table_get_text_indexes(inst_, u"GIS.ROADS", &names), QO_TABLE_NOEXIST);
  EXPECT_TRUE(names.empty());
  script_names(kTriggers, {"GIS", "ROADS"}, {});
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(vyr::db2::db_table_get_trigger_names(inst_, u"GIS.ROADS", &names), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2TableTriggers, TriggersAreDroppedByTheirCatalogueNamesAndAGoneOneIsPassed) {
  const size_t mark = scripted_db2().transactions().size();
  script_names(kTriggers, {"GIS", "ROADS"}, {"ROADS_INS", "gone\"one", "ROADS_UPD"});
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_INS\"");
  // A quote inside a name is doubled within the quoted identifier, so gone"one is sent as
  // "gone""one".
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"gone\"\"one\"");
  scripted_db2().fail("42704", -204, "SQL0204N  \"GIS.gone\"one\" is an undefined name.");
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_UPD\"");
  EXPECT_EQ(vyr::db2::db_table_drop_triggers(inst_, u"GIS.ROADS"), 0);
  const std::string commit = "commit " + std::to_string(primary_) + ";";
  // Three drops are sent but only two commits are logged, as the drop of the missing trigger has
  // nothing to commit.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit + commit) << "each drop that ran committed";

  // A refusal stops the run with its code.
  script_names(kTriggers, {"GIS", "ROADS"}, {"ROADS_INS", "ROADS_UPD"});
  // ROADS_UPD is listed but its drop is not queued: unlike a missing trigger, a missing privilege
  // ends the loop.
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_INS\"");
  scripted_db2().fail("42501", -551, "SQL0551N  \"EDITOR1\" does not have the required privilege.");
  EXPECT_EQ(vyr::db2::db_table_drop_triggers(inst_, u"GIS.ROADS"), QO_NO_PERMISSIONS);

  // Without the table there is nothing to drop.
  script_names(kTriggers, {"GIS", "NOSUCH"}, {});
  scripted_db2().fail("42704", -204, "SQL0204N  \"SYSCAT.TRIGGERS\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_table_drop_triggers(inst_, u"GIS.NOSUCH"), 0);
}

}  // namespace
