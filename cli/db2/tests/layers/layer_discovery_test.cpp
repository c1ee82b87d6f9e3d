// Spatial Extender columns that are no layers yet, over the scripted driver with a
// small catalogue: with discovery on, each column alone in its table with a reference
// system becomes a layer with its type's flags and the reference system's offsets,
// scales and extents (an adds table, a name DB2 would need quoted and the caller's room
// left out); off, as it starts, nothing is offered. Registering one writes its registry
// row (reused when the table is registered already) and its layer row.
#include <sql.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/shape/coordref.h"

namespace db2_layer_discovery_test {

using db2test::scripted_db2;
using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// rfind with start position 0 can match only at the beginning, so a long statement is not searched
// through. Case and leading blanks count.
bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Stands in for the database: the start of a statement's text picks the answer, and the tests
// change the data between runs. It evaluates no SQL, so a condition inside a statement filters
// nothing here.
class Catalogue final : public vyr::odbc::ScriptedModel {
 public:
  // Schema, table, column, type, srs id of the candidates the catalogue query finds.
  std::vector<std::vector<std::string>> columns;
  // A reference system by srs id: offsets, scales, definition and extents in the order
  // the read asks for them.
  std::map<std::string, std::vector<std::string>> systems;
  // Return codes of the two insert procedures, handed back as output parameters 12 and 25. "0" is
  // success; a test sets the registry's to "-803", DB2's duplicate key code.
  std::string registry_code = "0", layer_code = "0";
  // Statements in the order they were executed; prepared ones are not recorded.
  std::vector<std::string> ran;

  // No values are bound yet, so a reference system read gets its columns described but no row.
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, {}); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                         const std::string&) override {
    ran.push_back(sql);
    return answer(sql, values);
  }

 private:
  ScriptedAnswer answer(const std::string& sql, const std::vector<ScriptedValue>& values) {
    ScriptedAnswer a;
    // Set before any branch, so a statement that matches none of them is still accepted, with no
    // columns, rows or outputs.
    a.known = true;
    if (starts(sql, "select gc.table_schema")) {
      for (const char* c : {"TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "TYPE_NAME"})
        a.columns.push_back({c, SQL_VARCHAR, 128, 0, false, ""});
      a.columns.push_back({"SRS_ID", SQL_INTEGER, 10, 0, true, ""});
      // Every candidate is returned whatever the query's conditions say, so leaving out the adds
      // table and the name with a blank is up to the code under test.
      a.rows = columns;
    } else if (starts(sql, "select  x_offset")) {
      for (const char* c : {"X_OFFSET", "Y_OFFSET", "X_SCALE", "Z_OFFSET", "Z_SCALE", "M_OFFSET", "M_SCALE"})
        a.columns.push_back({c, SQL_DOUBLE, 15, 0, false, ""});
      a.columns.push_back({"DEFINITION", SQL_VARCHAR, 2048, 0, false, ""});
      for (const char* c : {"MIN_X", "MAX_X", "MIN_Y", "MAX_Y", "MIN_Z", "MAX_Z", "MIN_M", "MAX_M"})
        a.columns.push_back({c, SQL_DOUBLE, 15, 0, true, ""});
      // The first bound value is the srs id. An id not in the map gives a result without rows,
      // which is how a test makes a reference system unreadable.
      if (!values.empty())
        if (auto s = systems.find(values[0].bytes); s != systems.end()) a.rows = {s->second};
    } else if (starts(sql, "call VYR.vyr_insert_registr")) {
      a.outputs = {{12, registry_code}, {13, ""}};
    } else if (starts(sql, "SELECT registration_id from")) {
      // This branch has to stand before the general SELECT one below, which would match the same
      // statement and return no row.
      a.columns = {{"REGISTRATION_ID", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"31"}};
    } else if (starts(sql, "call VYR.vyr_update_registr")) {
      a.outputs = {{8, "0"}, {9, ""}};
    } else if (starts(sql, " SELECT sr.srs_id")) {
      a.columns = {{"SRS_ID", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"7"}};
    } else if (starts(sql, "call VYR.vyr_insert_layer")) {
      a.outputs = {{25, layer_code}, {26, ""}};
    } else if (sql.find("SELECT") < 2) {
      // Other queries find nothing: ten nullable columns, no rows. The test for a position below 2
      // allows one leading blank, and a text without SELECT gives npos, which is far larger.
      for (int i = 1; i <= 10; ++i) a.columns.push_back({"C" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    }
    return a;
  }
};

class Db2LayerDiscovery : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    inst_->clock_read = 1;  // the DBMS's clock is the local one
    inst_->clock_offset = 0;
    // Each text buffer is detached from its reference system, because discovery takes the two as
    // separate arrays. texts_ keeps the pointers for TearDown.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(db_coordref_create_with_text(&refs_[i], 1024), 0);
      texts_[i] = refs_[i]->description;
      refs_[i]->description = nullptr;
    }
    // The trailing blanks are deliberate: the tests expect "ROADS" and "EDITOR1" without them. Of
    // these four candidates only ROADS and A0 become layers.
    db_.columns = {{"EDITOR1 ", "A12", "SHAPE", "ST_POINT", "4"},  // an adds table
                   {"EDITOR1", "ROADS  ", "SHAPE", "ST_MULTILINESTRING ", "4"},
                   {"EDITOR1", "BAD NAME", "SHAPE", "ST_POINT", "4"},
                   {"EDITOR1", "A0", "GEOM", "ST_POLYGON", "0"}};
    // Sixteen values a row, matching the columns of the Catalogue's answer: seven offsets and
    // scales, the definition, then eight extents. System 4 has an x scale of 0 to exercise its
    // replacement by 1.
    db_.systems = {
        {"4", {"-400", "-300", "0", "-100000", "1000", "-100000", "1000", "GEOGCS[\"GCS WGS 1984\"]", "-180", "180",
               "-90", "90", "0", "10", "0", "5"}},
        {"0", {"0", "0", "1", "0", "1", "0", "1", "UNSPECIFIED", "0", "1", "0", "1", "0", "0", "0", "0"}}};
  }
  void TearDown() override {
    // The configuration is a member of the fixture or a test's local, so the instance must not
    // keep a pointer to it.
    inst_->server_config = nullptr;
    for (int i = 0; i < 3; ++i) {
      // The buffer goes back first so that it is freed with its reference system, also for a slot
      // no discovery filled.
      refs_[i]->description = texts_[i];
      db_coordref_free_with_text(refs_[i]);
    }
    Db2OpenTest::TearDown();
  }
  // The count goes in as the room and comes out as the number of layers filled. ran is emptied at
  // the start and left for the test to read; layers_ is not cleared between calls.
  int32_t discover(int32_t room) {
    db_.ran.clear();
    scripted_db2().model(&db_);
    int32_t count = room;
    EXPECT_EQ(DB_layer_discover_spatial_tables(inst_, layers_, refs_, texts_, &count), 0);
    scripted_db2().model(nullptr);
    return count;
  }
  // The server's configuration with discovery turned on.
  void switch_on() {
    inst_->server_config = &config_;
    inst_->discovery_off = 0;
  }
  DB_SERVER_CONFIG config_{};
  Catalogue db_;
  QO_LAYER layers_[3]{};
  KxCoordRef* refs_[3]{};
  char* texts_[3]{};
};

TEST_F(Db2LayerDiscovery, NothingIsOfferedWhileDiscoveryIsOff) {
  // Without the server's configuration, and with the configuration's switch as it starts.
  EXPECT_EQ(discover(3), 0) << "no slot is filled";
  DB_SERVER_CONFIG config{};
  config.first_layer_check_off = 1;
  inst_->server_config = &config;
  inst_->discovery_off = config.first_layer_check_off;
  EXPECT_EQ(discover(3), 0);
  inst_->server_config = nullptr;
  EXPECT_TRUE(db_.ran.empty());
}

TEST_F(Db2LayerDiscovery, EachLoneColumnWithAReferenceSystemBecomesALayer) {
  switch_on();
  ASSERT_EQ(discover(3), 2);
  ASSERT_FALSE(db_.ran.empty());
  // The model does not evaluate this query, so comparing its text is what checks that existing
  // layers and tables with two or more spatial columns are excluded.
  EXPECT_EQ(db_.ran[0],
            "select gc.table_schema, gc.table_name, gc.column_name, gc.type_name, gc.srs_id from "
            "GISDB.DB2GSE.ST_GEOMETRY_COLUMNS gc left outer join GISDB.VYR.LAYERS ly on (gc.table_schema = ly.owner "
            "and gc.table_name = ly.table_name and gc.column_name = ly.spatial_column) where ly.spatial_column is null "
            "and gc.srs_id is not null AND ((select count (*) from GISDB.DB2GSE.ST_GEOMETRY_COLUMNS gc2 where "
            "gc.table_schema = gc2.table_schema and gc.table_name = gc2.table_name) < 2) ");
  const QO_LAYER& roads = layers_[0];
  EXPECT_EQ(vyr::core::narrow(roads.table_name), "ROADS");
  EXPECT_EQ(vyr::core::narrow(roads.owner), "EDITOR1");
  EXPECT_EQ(vyr::core::narrow(roads.database_name), "GISDB");
  EXPECT_EQ(vyr::core::narrow(roads.description), "DB2 Spatial Extender 2D with Elevation and Measure");
  EXPECT_EQ(vyr::core::narrow(roads.layer_config), "DEFAULTS");
  EXPECT_EQ(roads.eflags & 0x90020, 0x90020) << "z, m and the discovered mark";
  EXPECT_NE(roads.eflags & ~0x90020, 0) << "the line type's flags";
  EXPECT_EQ(roads.gsize1, -1);
  // The layer points at the caller's own reference system, not at a copy, so refs_ must outlive
  // its use.
  ASSERT_EQ(roads.coordref, refs_[0]);
  EXPECT_EQ(roads.coordref->srid, 4);
  EXPECT_EQ(roads.coordref->falsex, -400);
  EXPECT_EQ(roads.coordref->falsey, -300);
  EXPECT_EQ(roads.coordref->xyunits, 1) << "a scale of 0 is 1";
  EXPECT_EQ(roads.coordref->zunits, 1000);
  EXPECT_EQ(std::string(roads.coordref->description), "GEOGCS[\"GCSWGS1984\"]") << "blanks removed";
  EXPECT_EQ(roads.minx, -180);
  EXPECT_EQ(roads.maxy, 90);
  EXPECT_EQ(roads.maxm, 5);
  // A0 is no adds table; its reference system 0 reads as UNKNOWN.
  EXPECT_EQ(vyr::core::narrow(layers_[1].table_name), "A0");
  // Slots fill without gaps: A0 is the fourth candidate but takes the second slot.
  ASSERT_EQ(layers_[1].coordref, refs_[1]);
  EXPECT_EQ(std::string(layers_[1].coordref->description), "UNKNOWN");
}

TEST_F(Db2LayerDiscovery, NeverMoreThanTheCallersRoomNorAfterAFailedRead) {
  switch_on();
  EXPECT_EQ(discover(1), 1);
  EXPECT_EQ(vyr::core::narrow(layers_[1].table_name), "") << "the slot past the room is not touched";
  // A reference system that cannot be read leaves its column out.
  db_.systems.erase("4");
  // Without system 4 ROADS drops out, so A0 moves up and overwrites the ROADS left in slot 0 by
  // the previous run.
  EXPECT_EQ(discover(3), 1);
  EXPECT_EQ(vyr::core::narrow(layers_[0].table_name), "A0");
}

TEST_F(Db2LayerDiscovery, RegisteringWritesTheRegistryRowOrReusesItThenTheLayerRow) {
  switch_on();
  ASSERT_EQ(discover(1), 1);
  // The first round registers a new table; the second meets a duplicate key and must go on with
  // the existing row, number 31.
  for (const char* registry : {"0", "-803"}) {
    SCOPED_TRACE(registry);
    db_.registry_code = registry;
    db_.ran.clear();
    DB_REGINFO reg{};
    std::memcpy(reg.tag, "ReG", 4);
    reg.registration_id = 31;
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    scripted_db2().model(&db_);
    EXPECT_EQ(DB_layer_register_spatial_table(inst_, &layers_[0], &reg), 0);
    scripted_db2().model(nullptr);
    EXPECT_EQ(vyr::core::narrow(reg.table_name), "ROADS");
    EXPECT_EQ(reg.object_flags & DB_REG_LAYER, DB_REG_LAYER);
    EXPECT_EQ(reg.minimum_id, 1);
    std::vector<std::string> calls;
    // Keeps the registry and layer statements and drops the other reads. 27 characters are enough
    // to tell them apart: "call VYR.vyr_insert_layer (" is exactly that long.
    for (const std::string& s : db_.ran)
      if (starts(s, "call ") || starts(s, "SELECT registration_id")) calls.push_back(s.substr(0, 27));
    const std::vector<std::string> once = {"call VYR.vyr_insert_registr", "call VYR.vyr_insert_layer ("};
    const std::vector<std::string> again = {"call VYR.vyr_insert_registr", "SELECT registration_id from",
                                            "call VYR.vyr_update_registr", "call VYR.vyr_insert_layer ("};
    // Made a std::string because comparing the two char pointers would compare addresses, not
    // text.
    EXPECT_EQ(calls, std::string(registry) == "0" ? once : again);
  }
}

}  // namespace db2_layer_discovery_test
