// The installation of an instance's system tables: the fixed order of a new one, a
// second run that changes nothing, a stored release it refuses, and a failure midway
// whose rerun completes the work; the test that they all exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_catalogue_model.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::CatalogueModel;
using testing::OraInstanceTest;

using Names = std::vector<std::string>;

class OraInstallTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    // A new database: the open found no engine tables.
    inst.system_tables = inst.admin_tables = 0;
    model.install(script);
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  CatalogueModel model;
};

const Names kNewInstanceOrder = {
    "VERSION",         "SPATIAL_REFERENCES", "GEOMETRY_COLUMNS", "LAYERS",        "METADATA",
    "RASTER_COLUMNS",  "TABLE_REGISTRY",     "COLUMN_REGISTRY",  "STATES",        "VERSIONS",
    "MVTABLES_MODIFIED", "STATE_LINEAGES",   "LOCATORS",
};

// A new instance gets its release row first and every table in order; the master
// schema also gets the instances table, and the layer statistics come last.
TEST_F(OraInstallTest, ANewInstanceIsMadeInOrderAndASecondRunChangesNothing) {
  model.release_row.clear();
  ASSERT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << script.statements();
  const Names made = model.created();
  ASSERT_GE(made.size(), kNewInstanceOrder.size());
  EXPECT_EQ(Names(made.begin(), made.begin() + long(kNewInstanceOrder.size())), kNewInstanceOrder);
  // The XML tables, the instances table, then the archives and the layer statistics.
  const Names tail(made.begin() + long(kNewInstanceOrder.size()), made.end());
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(tail[tail.size() - 3], "INSTANCES");
  EXPECT_EQ(tail[tail.size() - 2], "VYR_ARCHIVES");
  EXPECT_EQ(tail.back(), "VYR_LAYER_STATS");
  const std::string log = log_text();
  EXPECT_NE(log.find("VERSION table created...\n"), std::string::npos);
  EXPECT_NE(log.find("STATES table created..."), std::string::npos);
  EXPECT_NE(log.find("XML tables being created...\n"), std::string::npos);
  EXPECT_NE(log.find("Instances tables being created...\n"), std::string::npos);
  EXPECT_EQ(log.find("ERROR"), std::string::npos);
  // The release row written is this build's.
  EXPECT_EQ(inst.release.release, 103006);
  EXPECT_EQ(inst.release.release_low, 93001);

  // Everything is there now: a rerun on the same connection only tests.
  model.changes.clear();
  model.release_row = {"10", "3", "0", "10.3.1 kwexstore", "103006", "93001"};
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << log_text();
  EXPECT_EQ(model.changes, Names{});
}

// A user schema's instance has no instances table of its own: it first asks the other
// kwexstores for its owner's registrations, so without the master's instances table it
// stops with that answer before any table is made.
TEST_F(OraInstallTest, AUserSchemaSkipsTheInstancesTable) {
  inst.admin_schema = u"EDITOR1";
  inst.current_user = u"EDITOR1";
  const int rc = DB_instance_system_tables_create(&inst, nullptr);
  EXPECT_EQ(rc, QO_TABLE_NOEXIST);
  EXPECT_EQ(model.changes, Names{});
  ASSERT_EQ(model.refused.size(), 1u);
  EXPECT_NE(model.refused[0].find("FROM VYR.instances WHERE instance_name in (select username from all_users)"),
            std::string::npos);
}

// Stored releases outside 93001..109999 stop the installation before any table.
TEST_F(OraInstallTest, AnIncompatibleStoredReleaseTouchesNoTable) {
  inst.system_tables = inst.admin_tables = 1;
  model.tables.insert("VERSION");
  struct Case {
    const char* release;
    int expected;
  } cases[] = {{"92000", QO_RELEASE_TABLE_INVALID}, {"110000", QO_RELEASE_TABLE_INVALID}, {"93001", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    model.changes.clear();
    model.release_row = {"9", "2", "0", "old", c.release, "90000"};
    EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), c.expected);
    if (c.expected != 0) EXPECT_EQ(model.changes, Names{});
  }
  EXPECT_NE(log_text().find("Previous VYR Server Release 9.2.0 is not compatible with the current Release 10.3.0."),
            std::string::npos);
  // A release table without its row is refused the same way, never answered positive.
  model.changes.clear();
  model.release_row.clear();
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), QO_RELEASE_TABLE_INVALID);
  EXPECT_EQ(model.changes, Names{});
}

// A creation that fails ends the run with -1 after its message; what was made stays,
// and the next run makes only what is still missing.
TEST_F(OraInstallTest, AFailureMidwayKeepsWhatWasMadeAndARerunCompletesIt) {
  model.release_row.clear();
  model.fail_create = "STATES";
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), QO_FAILURE);
  const Names before(kNewInstanceOrder.begin(), kNewInstanceOrder.begin() + 8);
  EXPECT_EQ(model.created(), before);
  EXPECT_NE(log_text().find("ERROR in creating STATES table. Error: -25 DBMS error code: 1031"), std::string::npos)
      << log_text();

  model.fail_create.clear();
  model.changes.clear();
  model.release_row = {"10", "3", "0", "10.3.1 kwexstore", "103006", "93001"};
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << log_text();
  const Names rest = model.created();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), "STATES");
  EXPECT_EQ(rest.back(), "VYR_LAYER_STATS");
  for (const std::string& t : before) EXPECT_EQ(std::count(rest.begin(), rest.end(), t), 0) << t;
}

// One SELECT over every system table; a missing one is -450, another failure -51.
TEST_F(OraInstallTest, TheExistsTestAsksForEveryTableInOneStatement) {
  script.discard();
  const char* all =
      "SELECT DISTINCT 1 FROM VYR.LAYERS, VYR.spatial_references, VYR.table_registry, vyr.versions, "
      "VYR.GEOMETRY_COLUMNS, VYR.RASTER_COLUMNS, VYR.STATES, VYR.STATE_LINEAGES, VYR.LINEAGES_MODIFIED, "
      "VYR.MVTABLES_MODIFIED, VYR.METADATA, VYR.LOCATORS, VYR.server_config, VYR.COLUMN_REGISTRY, "
      "vyr.vyr_layer_stats, VYR.vyr_xml_index_tags, VYR.VYR_logfile_pool, VYR.DBTUNE";
  struct Case {
    int code;
    int expected;
  } cases[] = {{942, QO_RELEASE_MISMATCH}, {1031, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    script.expect(all);
    script.fail(c.code, "refused");
    EXPECT_EQ(DB_instance_system_tables_exists(&inst), c.expected);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_NE(log_text().find("DB_instance_system_tables_exists parse error.\n"), std::string::npos);
}

}  // namespace
}  // namespace vyr::ora

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "catalog/ora_packages.h"
#include "instance/ora_install.h"
#include "vyr/common/setup.h"
#include "vyr/oci/oci.h"
#include "vyr/core/wstring.h"

namespace vyr::ora {
namespace {

// The set-up driver's install of a new master schema over the scripted client, the
// DBMS played by the catalogue model.
class OraSetupRoadTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    home = std::filesystem::path(::testing::TempDir()) / ("ora_setup_" + std::to_string(getpid()));
    const std::filesystem::path folder = home / "Resources" / "DatabaseSupport" / "Oracle" / "plsql";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home / "etc");
    std::ofstream(home / "etc" / "gcspcs.cref") << "0,?gcspcs?,?VYR?,?gcspcs 7?,??\n"
                                                   "4326,?GCS_WGS_1984?,?EPSG?,?WGS 84?,?GEOGCS[\"GCS_WGS_1984\"]?\n";
    setenv("DIZUVEV", home.c_str(), 1);
    // Every package's and type's scripts; a package's declares its release.
    std::vector<OraPackageItem> all;
    for (const OraPackageTable t : {OraPackageTable::kAdministration, OraPackageTable::kMasterSchema,
                                    OraPackageTable::kKwxUtil})
      for (const OraPackageItem& item : db_package_items(t)) all.push_back(item);
    for (const OraPackageItem& item : db_stgeom_items()) all.push_back(item);
    for (const OraPackageItem& item : all) {
      const std::string name = item.name;
      expected[name] = item.expected;
      if (name.find("_body") != std::string::npos) continue;
      if (item.is_type) {
        std::ofstream(folder / (name + ".sts")) << "CREATE OR REPLACE TYPE &1.." << name << " AS OBJECT (x NUMBER);\n/\n";
        std::ofstream(folder / (name + ".stb")) << "CREATE OR REPLACE TYPE BODY &1.." << name << " AS END;\n/\n";
      } else {
        std::ofstream(folder / (name + ".sps")) << "CREATE OR REPLACE PACKAGE &1.." << name
                                                << " AS C_package_release CONSTANT NUMBER := " << item.expected
                                                << "; END;\n/\n";
        std::ofstream(folder / (name + ".spb")) << "CREATE OR REPLACE PACKAGE BODY &1.." << name << " AS END;\n/\n";
      }
    }
    model.release_row.clear();
    model.before = [this](vyr::oci::ScriptedCall& c) { return answer(c); };
    model.install(script);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    script.discard();
    OraInstanceTest::TearDown();
  }
  // What the catalogue model leaves: the releases of what was loaded, the type's text.
  bool answer(vyr::oci::ScriptedCall& c) {
    const std::string& s = c.sql;
    if (s == "SELECT USER FROM DUAL") {
      if (!c.describe_only) c.rows.push_back({"VYR"});
      return true;
    }
    if (s.find("dbms_utility.db_version") != std::string::npos) {
      c.output(":version", "19.0.0.0.0");
      c.output(":compatibility", "19.0.0.0.0");
      c.row_count = 1;
      return true;
    }
    const auto between = [&](const char* before, const char* after) {
      const size_t a = s.find(before) + std::strlen(before);
      return s.substr(a, s.find(after, a) - a);
    };
    if (s.find("BEGIN") != std::string::npos || s.rfind("DECLARE", 0) == 0) c.row_count = 1;
    // A table's columns as its CREATE TABLE named them, for the catalogue's column list.
    if (s.rfind("CREATE TABLE ", 0) == 0 && s.find(" AS SELECT ") == std::string::npos) {
      std::string name = s.substr(13, s.find_first_of(" (", 13) - 13);
      name = name.substr(name.find('.') + 1);
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      std::vector<std::pair<std::string, std::string>> columns;
      const size_t open = s.find('(');
      int depth = 0;
      std::string part;
      for (size_t i = open + 1; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '(') ++depth;
        if (ch == ')' && depth-- == 0) break;
        if (ch == ',' && depth == 0) {
          columns.emplace_back(part, "");
          part.clear();
          continue;
        }
        part += ch;
      }
      columns.emplace_back(part, "");
      auto& known = table_columns[name];
      known.clear();
      for (auto& [text, length] : columns) {
        std::istringstream words(text);
        std::string column, type;
        words >> column >> type;
        for (char& ch : column) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (column.empty() || column == "CONSTRAINT" || column == "PRIMARY" || column == "UNIQUE") continue;
        const size_t n = type.find('(');
        const bool text_type = type.find("CHAR") != std::string::npos;
        known.emplace_back(column, text_type && n != std::string::npos ? type.substr(n + 1, type.find(')') - n - 1)
                                                                        : "0");
      }
      return false;
    }
    // The dictionary's own objects: triggers, types and operators made by name.
    const auto quoted_name = [&](const char* head) {
      const size_t at = s.find(head);
      if (at == std::string::npos) return std::string();
      const size_t start = at + std::strlen(head);
      return s.substr(start, s.find('\'', start) - start);
    };
    for (const auto& [head, set] : {std::pair<const char*, std::set<std::string>*>{"FROM user_triggers WHERE trigger_name = '", &triggers},
                                    {"from user_types where type_name = '", &types},
                                    {"from user_operators where operator_name = '", &operators}}) {
      if (s.find(head) == std::string::npos) continue;
      if (!c.describe_only && set->count(quoted_name(head))) c.rows.push_back({"1"});
      return true;
    }
    for (const auto& [head, set] : {std::pair<const char*, std::set<std::string>*>{"CREATE OR REPLACE TYPE ", &types},
                                    {"create or replace type ", &types},
                                    {"CREATE OR REPLACE OPERATOR ", &operators},
                                    {"CREATE OPERATOR ", &operators}}) {
      if (s.rfind(head, 0) != 0 || s.rfind("CREATE OR REPLACE TYPE BODY ", 0) == 0) continue;
      std::string name = s.substr(std::strlen(head));
      name = name.substr(0, name.find(' '));
      name = name.substr(name.find('.') + 1);
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      set->insert(name);
      break;
    }
    // The default references are there once one was added.
    if (s.find("st_spref_util.insert_spref") != std::string::npos) sprefs = true;
    if (s.rfind("select count(*) from VYR.ST_SPATIAL_REFERENCES where srid >= :min_id", 0) == 0 && sprefs) {
      if (!c.describe_only) c.rows.push_back({"1"});
      return true;
    }
    // The coordinate systems' stamp: the description of the record of id 0 loaded.
    if (s.find("st_cref_util.insert_cref") != std::string::npos && c.value(":CREF_ID") == "0")
      stamp = c.value(":CREF_DESC");
    if (s.rfind("SELECT description from ST_COORDINATE_SYSTEMS WHERE ID = 0", 0) == 0 && !stamp.empty() &&
        model.tables.count("ST_COORDINATE_SYSTEMS")) {
      if (!c.describe_only) c.rows.push_back({stamp});
      return true;
    }
    // A trigger made, enabled until it is disabled.
    if (s.rfind("CREATE OR REPLACE TRIGGER ", 0) == 0) {
      std::string name = s.substr(26, s.find(' ', 26) - 26);
      name = name.substr(name.find('.') + 1);
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      triggers.insert(name);
      return false;
    }
    if (s.rfind("select 1 from all_triggers where owner = upper(:owner_name) and trigger_name = :trigger_name", 0) ==
        0) {
      if (!c.describe_only && triggers.count(c.value(":TRIGGER_NAME"))) c.rows.push_back({"1"});
      return true;
    }
    // An index made, listed by the catalogue under its table.
    for (const char* head : {"CREATE INDEX ", "CREATE UNIQUE INDEX "}) {
      if (s.rfind(head, 0) != 0) continue;
      std::istringstream words(s.substr(std::strlen(head)));
      std::string index, on, table;
      words >> index >> on >> table;
      const auto bare = [](std::string n) {
        n = n.substr(n.find('.') + 1);
        n = n.substr(0, n.find('('));
        for (char& ch : n) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return n;
      };
      table_indexes[bare(table)].insert(bare(index));
      return false;
    }
    if (s.rfind("SELECT index_name FROM all_indexes WHERE table_owner = :owner AND table_name = UPPER(:table_name)", 0) ==
        0) {
      std::string table = c.value(":TABLE_NAME");
      for (char& ch : table) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (!c.describe_only)
        for (const std::string& index : table_indexes[table]) c.rows.push_back({index});
      return true;
    }
    if (s.rfind("SELECT column_name, char_length FROM all_tab_columns", 0) == 0) {
      std::string table = c.value(":TABLE_NAME");
      for (char& ch : table) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (!c.describe_only)
        for (const auto& [column, length] : table_columns[table]) c.rows.push_back({column, length});
      return true;
    }
    // Rows written by plain inserts, counted per table for a count of the whole table.
    const auto table_after = [&](size_t at) {
      std::string t = s.substr(at);
      t = t.substr(0, t.find_first_of(" (("));
      t = t.substr(t.find('.') + 1);
      for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      return t;
    };
    if (s.rfind("INSERT INTO ", 0) == 0 && s.find(" VALUES ") != std::string::npos) {
      ++rows[table_after(12)];
      return false;
    }
    if (s.rfind("SELECT COUNT(*) FROM ", 0) == 0 && s.find(" WHERE ") == std::string::npos &&
        rows.count(table_after(21)) && model.tables.count(table_after(21))) {
      if (!c.describe_only) c.rows.push_back({std::to_string(rows[table_after(21)])});
      return true;
    }
    if (s.find("iot_type = 'IOT'") != std::string::npos) {
      if (!c.describe_only) c.rows.push_back({"0"});  // the lineages are a heap table
      return true;
    }
    // The admin holds every privilege a count asks for.
    const size_t in = s.find("privilege IN (");
    if (in != std::string::npos && s.rfind("SELECT DISTINCT COUNT", 0) == 0) {
      const std::string list = s.substr(in, s.find(')', in) - in);
      if (!c.describe_only) c.rows.push_back({std::to_string(std::count(list.begin(), list.end(), ',') + 1)});
      return true;
    }
    // A maximum over a table that is there answers one row, NULL while it is empty.
    if (s.rfind("SELECT MAX(", 0) == 0 || s.rfind("select max(", 0) == 0) {
      std::string table = s.substr(s.find(" FROM ") != std::string::npos ? s.find(" FROM ") + 6 : s.find(" from ") + 6);
      table = table.substr(0, table.find(' '));
      table = table.substr(table.find('.') + 1);
      for (char& ch : table) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (!model.tables.count(table)) return false;
      if (!c.describe_only) c.rows.push_back({"<null>"});
      return true;
    }
    // A sequence made or dropped in an autonomous block.
    for (const char* head : {"EXECUTE IMMEDIATE 'CREATE SEQUENCE ", "EXECUTE IMMEDIATE 'DROP SEQUENCE "}) {
      const size_t at = s.find(head);
      if (at == std::string::npos) continue;
      std::string name = s.substr(at + std::strlen(head));
      name = name.substr(0, name.find_first_of(" '"));
      name = name.substr(name.find('.') + 1);
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (std::string(head).find("CREATE") != std::string::npos) model.sequences.insert(name);
      else model.sequences.erase(name);
      return true;
    }
    if (s.find(":package_release := ") != std::string::npos) {
      std::string name = between(":package_release := ", ".C_package_release");
      name = name.substr(name.find('.') + 1);
      c.output(":package_release", loaded.count(name) ? std::to_string(expected[name]) : "0");
      if (!loaded.count(name)) {
        c.error = 6550;
        c.error_message = "PLS-00201: identifier must be declared";
      }
      return true;
    }
    if (s.find(":body_release := ") != std::string::npos) {
      std::string name = between(":body_release := ", ".get_release");
      name = name.substr(name.find('.') + 1);
      c.output(":body_release", loaded.count(name + "_body") ? std::to_string(expected[name + "_body"]) : "0");
      return true;
    }
    if (s.find("ALL_TYPE_VERSIONS") != std::string::npos) {
      std::string type = c.value(":TYPE_NAME");
      for (char& ch : type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      if (loaded.count(type) && !c.describe_only)
        c.rows.push_back({("  -- C_Type_Release " + std::to_string(expected[type])).c_str()});
      return true;
    }
    for (const char* head : {"CREATE OR REPLACE PACKAGE BODY ", "CREATE OR REPLACE TYPE BODY ",
                             "CREATE OR REPLACE PACKAGE ", "CREATE OR REPLACE TYPE "}) {
      if (s.rfind(head, 0) != 0) continue;
      std::string name = s.substr(std::strlen(head));
      name = name.substr(0, name.find(' '));
      name = name.substr(name.find('.') + 1);
      const bool body = std::string(head).find("BODY") != std::string::npos;
      loaded.insert(body && expected.count(name + "_body") ? name + "_body" : name);
      return true;
    }
    return false;
  }
  int run(int32_t operation) {
    VYRWCHAR* msg = nullptr;
    const std::u16string where = vyr::core::widen(home.c_str());
    const int rc = DB_wendal_setup(u"", u"", "oracle", u"", u"vyr", u"vyr", u"secret", where.c_str(), operation, 0,
                                   inst.common.log, &msg);
    if (msg) message = vyr::core::narrow(msg);
    std::free(msg);
    return rc;
  }
  CatalogueModel model;
  std::string message;
  std::filesystem::path home;
  std::map<std::string, int> expected;
  std::set<std::string> loaded;
  std::map<std::string, int> rows;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> table_columns;
  std::map<std::string, std::set<std::string>> table_indexes;
  std::set<std::string> triggers, types, operators;
  std::string stamp;
  bool sprefs = false;
};

// The statements a run sent that change something: DDL, grants and row writes (a
// package's own block excepted, which only reads).
Names changes_in(const std::string& statements) {
  Names out;
  std::istringstream in(statements);
  for (std::string line; std::getline(in, line);) {
    std::string head = line.substr(0, line.find(' '));
    for (char& ch : head) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The built-in packages' privilege test makes and drops its own probe procedure.
    if (line.find("PROCEDURE VYR") != std::string::npos && line.find("_TEST") != std::string::npos) continue;
    // The release row is written again with its read grant, which the table holds already.
    if (line == "GRANT SELECT ON VYR.VERSION TO PUBLIC") continue;
    for (const char* change : {"CREATE", "ALTER", "DROP", "GRANT", "REVOKE", "INSERT", "TRUNCATE", "RENAME"})
      if (head == change) out.push_back(line);
  }
  return out;
}

// From an empty master schema: the release row first, every system table in its order,
// every administration and master-schema package from its scripts; then the same run
// on what it left finds the release in place and changes nothing.
TEST_F(OraSetupRoadTest, AnEmptyMasterSchemaIsInstalledAndARerunChangesNothing) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << message << "\n" << log_text();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(dump) << script.statements();
  const Names made = model.created();
  ASSERT_GE(made.size(), kNewInstanceOrder.size());
  EXPECT_EQ(Names(made.begin(), made.begin() + long(kNewInstanceOrder.size())), kNewInstanceOrder);
  for (const char* t : {"INSTANCES", "VYR_ARCHIVES", "VYR_LAYER_STATS", "DBTUNE", "SERVER_CONFIG", "VYR_LOGFILE_POOL"})
    EXPECT_NE(std::find(made.begin(), made.end(), t), made.end()) << t;
  const std::string sent = script.statements();
  for (const OraPackageTable t : {OraPackageTable::kAdministration, OraPackageTable::kMasterSchema})
    for (const OraPackageItem& item : db_package_items(t)) {
      EXPECT_NE(sent.find("CREATE OR REPLACE PACKAGE VYR." + std::string(item.name) + " AS C_package_release"),
                std::string::npos)
          << item.name;
      EXPECT_NE(sent.find("CREATE OR REPLACE PACKAGE BODY VYR." + std::string(item.name) + " AS END;"),
                std::string::npos)
          << item.name;
    }
  // The release row written is this build's.
  EXPECT_NE(sent.find("INSERT INTO VYR.VERSION (major, minor, bugfix, description, release, vyrsvr_rel_low)"),
            std::string::npos);

  // The rerun over what the install left.
  const size_t from = sent.size();
  model.changes.clear();
  model.release_row = {"10", "3", "0", "10.3.0 kwexstore", "103006", "93001"};
  EXPECT_EQ(run(VYR_SETUP_INSTALL), 0) << message << "\n" << log_text();
  EXPECT_EQ(model.created(), Names{});
  EXPECT_EQ(changes_in(script.statements().substr(from)), Names{});
}

// The set-up driver's ST_Geometry install on the master schema it made: the type's
// library, metadata, items and operators, then a second run finds it current.
TEST_F(OraSetupRoadTest, TheTypeIsInstalledByItsOwnOperationAndThenCurrent) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << message << "\n" << log_text();
  // The tables made, as the dictionary describes them.
  unsigned id = 100;
  for (const std::string& t : model.tables) script.describe_object(("VYR." + t).c_str(), OCI_PTYPE_TABLE, ++id);
  const size_t from = script.statements().size();
  VYRWCHAR* msg = nullptr;
  const std::u16string where = vyr::core::widen(home.c_str());
  int rc = DB_setup_st_geometry(u"", "oracle", u"", u"", u"vyr", u"vyr", u"secret", where.c_str(),
                                VYR_SETUP_STGEOM_INSTALL, inst.common.log, &msg);
  if (msg) message = vyr::core::narrow(msg);
  std::free(msg);
  EXPECT_EQ(rc, 0) << message << "\n" << log_text();
  const std::string sent = script.statements().substr(from);
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(dump) << sent;
  for (const char* s : {"CREATE OR REPLACE LIBRARY VYR.vondrel IS ", "CREATE TABLE ST_COORDINATE_SYSTEMS ",
                        "CREATE OR REPLACE TYPE VYR.st_geometry AS", "CREATE OR REPLACE INDEXTYPE ST_Spatial_Index ",
                        "CREATE OR REPLACE TYPE stgeom_aggr_union ", "CREATE OR REPLACE TRIGGER VYR.TG_LAYERS_SRID "})
    EXPECT_NE(sent.find(s), std::string::npos) << s;

  // Installed and current: the operation finds nothing to do and makes nothing. (The
  // SRID metadata agree: every count of drift finds none.)
  const size_t again = script.statements().size();
  model.changes.clear();
  model.count_answer = 0;
  msg = nullptr;
  rc = DB_setup_st_geometry(u"", "oracle", u"", u"", u"vyr", u"vyr", u"secret", where.c_str(),
                            VYR_SETUP_STGEOM_INSTALL, inst.common.log, &msg);
  std::free(msg);
  EXPECT_EQ(rc, QO_OBJECT_EXISTS) << log_text();
  const std::string rerun = script.statements().substr(again);
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".rerun") << rerun;
  // Only what every check does: the index type pointed at its methods again, the
  // functions of older releases dropped whether there or not.
  EXPECT_EQ(changes_in(rerun), (Names{"alter indextype VYR.st_spatial_index using VYR.st_domain_methods",
                                      "drop function VYR.getLibraryVersion ", "drop function VYR.checkLibraryVersion "}))
      << rerun;
}

// An installed kwexstore of an older release is upgraded to this one: the release row
// rewritten where it held the old number.
TEST_F(OraSetupRoadTest, AnOlderReleaseIsUpgradedToThisOne) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << message << "\n" << log_text();
  const struct {
    const char* release;
    int32_t answer;
  } releases[] = {{"94004", 0}, {"101000", 0}, {"103004", 0}};
  for (const auto& r : releases) {
    SCOPED_TRACE(r.release);
    const size_t from = script.statements().size();
    model.changes.clear();
    model.release_row = {"10", "3", "0", "an older kwexstore", r.release, "93001"};
    const int rc = run(VYR_SETUP_UPGRADE);
    if (r.answer == 0) {
      EXPECT_EQ(rc, 0) << message << "\n" << log_text();
      const std::string sent = script.statements().substr(from);
      EXPECT_NE(sent.find("UPDATE VYR.version SET major = :major, minor = :minor, bugfix = :bugfix, description = "
                          ":description, release = :release, vyrsvr_rel_low = :vyrsvr_rel_low WHERE release = " +
                          std::string(r.release)),
                std::string::npos)
          << sent;
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(model.created(), Names{});
    }
  }
}

// The steps an older release gets, as statements: what an upgrade from it sends beyond
// (and instead of) what an upgrade from this build's release sends.
const Names kInlinePurge = {
    "DECLARE lock_name VARCHAR2(128); lock_handle VARCHAR2(128); lock_status INTEGER; BEGIN /* Wendal plsql */ FOR "
    "pinfo IN (SELECT vyr_id FROM VYR.process_information) LOOP IF pinfo.vyr_id <> VYR.pinfo_util.get_current_vyr_id "
    "THEN lock_name := VYR.pinfo_util.C_connection_lock_prefix || TO_CHAR(pinfo.vyr_id); DBMS_LOCK.ALLOCATE_UNIQUE "
    "(lock_name, lock_handle); lock_status := DBMS_LOCK.REQUEST (lock_handle, DBMS_LOCK.X_MODE, 0, TRUE); IF "
    "lock_status = 0 OR lock_status = 4 THEN VYR.pinfo_util.logoff (pinfo.vyr_id, "
    "VYR.pinfo_util.C_is_direct_connection); END IF; END IF; END LOOP; :sql_code := VYR.vyr_util.QO_SUCCESS; "
    "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;",
    "DELETE FROM VYR.layer_locks WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)",
    "DELETE FROM VYR.state_locks WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)",
    "DELETE FROM VYR.table_locks WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)",
    "DELETE FROM VYR.object_locks WHERE vyr_id NOT IN (SELECT vyr_id FROM VYR.process_information)"};
const Names kPackagePurge = {
    "BEGIN /* Wendal plsql */ VYR.pinfo_util.purge_unused (:new_count); :sql_code := VYR.vyr_util.QO_SUCCESS; "
    "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;"};
const Names kAcceptableRelease = {
    "SELECT * FROM VYR.layers", "SELECT count(*) FROM VYR.state_lineages WHERE lineage_name = 0 AND lineage_id = 0",
    "SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = :column_name AND "
    "index_name = :index_name"};
const Names kModifiedTableKeys = {"ALTER TABLE VYR.mvtables_modified DROP CONSTRAINT mvtables_modified_fk1",
                                  "ALTER TABLE VYR.mvtables_modified DROP CONSTRAINT mvtables_modified_fk2"};
const Names kServerConfigMigrate = {"SELECT count(*) FROM   VYR.server_config WHERE  PROP_NAME = :prop_name"};
const Names kConnectionsLifted = {"UPDATE vyr.server_config SET num_prop_value = 999999 WHERE  prop_name = 'CONNECTIONS'"};
const Names kItemTriggers = {
    "CREATE OR REPLACE TRIGGER VYR.KWX_ITEMS_TAB_TR AFTER INSERT OR UPDATE OR DELETE ON VYR.KWX_ITEMS FOR EACH ROW "
    "DECLARE passed_table_name VARCHAR2 (32) := 'KWX_ITEMS'; v_update BOOLEAN := FALSE; BEGIN IF INSERTING OR UPDATING "
    "THEN IF :new.type NOT IN ('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', '{D98421EB-D582-4713-9484-43304D0810F6}', "
    "'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', '{5B966567-FB87-4DDE-938B-B4B37423539D}', "
    "'{D86502F9-9758-45C6-9D23-6DD1A0107B47}') THEN v_update := TRUE; END IF; ELSE IF :old.type NOT IN "
    "('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', '{D98421EB-D582-4713-9484-43304D0810F6}', "
    "'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', '{5B966567-FB87-4DDE-938B-B4B37423539D}', "
    "'{D86502F9-9758-45C6-9D23-6DD1A0107B47}') THEN v_update := TRUE; END IF; END IF; IF v_update THEN UPDATE "
    "VYR.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + 1 WHERE table_name = "
    "passed_table_name; IF SQL%NOTFOUND THEN INSERT INTO VYR.KWX_TABLES_LAST_MODIFIED VALUES (passed_table_name, 1); "
    "END IF; END IF; END;",
    "CREATE OR REPLACE TRIGGER VYR.KWX_ITEMS_REL_TR AFTER INSERT OR UPDATE OR DELETE ON VYR.KWX_ITEMRELATIONSHIPS FOR "
    "EACH ROW DECLARE passed_table_name VARCHAR2 (32) := 'KWX_ITEMRELATIONSHIPS'; v_update BOOLEAN := FALSE; BEGIN IF "
    "INSERTING OR UPDATING THEN IF :new.type NOT IN ('{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}', "
    "'{CC28387C-441F-4D7C-A802-41A160317FE0}', '{79CC71C8-B7D9-4141-9014-B6373E236ABB}', "
    "'{D022DE33-45BD-424C-88BF-5B1B6B957BD3}') THEN v_update := TRUE; END IF; ELSE IF :old.type NOT IN "
    "('{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}', '{CC28387C-441F-4D7C-A802-41A160317FE0}', "
    "'{79CC71C8-B7D9-4141-9014-B6373E236ABB}', '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}') THEN v_update := TRUE; END "
    "IF; END IF; IF v_update THEN UPDATE VYR.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + "
    "1 WHERE table_name = passed_table_name; IF SQL%NOTFOUND THEN INSERT INTO VYR.KWX_TABLES_LAST_MODIFIED VALUES "
    "(passed_table_name, 1); END IF; END IF; END;"};
const Names kUserTriggers = {
    "CREATE OR REPLACE FUNCTION VYR.GET_TRIGGER_VERSION(tname IN VARCHAR2) RETURN NUMBER  AS   l_tmp  LONG;  BEGIN    "
    "SELECT TRIGGER_BODY INTO l_tmp FROM ALL_TRIGGERS      WHERE TRIGGER_NAME = tname;    RETURN INSTR(l_tmp, '-- "
    "Wendal 9.2 --'); END GET_TRIGGER_VERSION;",
    "SELECT B.OWNER, B.TABLE_NAME  FROM ALL_TRIGGERS A, VYR.LAYERS B WHERE A.OWNER = B.OWNER AND  B.LAYER_ID = "
    "SUBSTR(A.TRIGGER_NAME, 19) AND       A.TRIGGER_NAME LIKE 'SPCOL_DEL_CASCADE_%' AND       "
    "VYR.GET_TRIGGER_VERSION(A.TRIGGER_NAME) = 0",
    "DROP FUNCTION VYR.GET_TRIGGER_VERSION"};

Names release_rewrite(const char* from) {
  return {std::string("UPDATE VYR.version SET major = :major, minor = :minor, bugfix = :bugfix, description = "
                      ":description, release = :release, vyrsvr_rel_low = :vyrsvr_rel_low WHERE release = ") +
          from};
}

Names joined(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a run sent that the other did not, in the run's order, each statement counted as
// often as it was sent.
Names upgrade_sent_beyond(const std::string& run, const std::string& other) {
  std::map<std::string, int> left;
  std::istringstream in_other(other);
  for (std::string line; std::getline(in_other, line);) ++left[line];
  Names out;
  std::istringstream in_run(run);
  for (std::string line; std::getline(in_run, line);)
    if (left[line]-- <= 0) out.push_back(line);
  return out;
}

// Every release step of the upgrade, each from the release it starts at: below 100000 the
// leftover connections are purged by the inline block, not the package; outside the
// compatible range the acceptable-release probe is skipped; up to 40002 MVTABLES_MODIFIED
// loses its old keys; up to 94004 SERVER_CONFIG is migrated; up to 103004 CONNECTIONS is
// lifted; up to 103003 the item tables get their change-counting triggers; up to 94003
// the layers' user triggers are upgraded. Each upgrade answers 0 and rewrites the row of
// the release it found.
TEST_F(OraSetupRoadTest, EachReleaseStepSendsItsOwnStatements) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << message << "\n" << log_text();
  script.describe_object("VYR.KWX_ITEMS", OCI_PTYPE_TABLE, 901);
  script.describe_object("VYR.KWX_ITEMRELATIONSHIPS", OCI_PTYPE_TABLE, 902);
  const auto upgrade = [&](const char* release) {
    const size_t from = script.statements().size();
    model.changes.clear();
    model.release_row = {"10", "3", "0", "an older kwexstore", release, "93001"};
    EXPECT_EQ(run(VYR_SETUP_UPGRADE), 0) << release << ": " << message << "\n" << log_text();
    return script.statements().substr(from);
  };
  // This build's own release: the upgrade changes nothing but the release row.
  const std::string current = upgrade("103006");
  EXPECT_EQ(changes_in(current), Names{}) << current;
  EXPECT_NE(current.find(release_rewrite("103006")[0]), std::string::npos);

  const Names& P = kInlinePurge;
  const Names kCurrentOnly = joined({kPackagePurge, kPackagePurge, kPackagePurge, release_rewrite("103006")});
  const Names kCurrentOnlyInRange =
      joined({kPackagePurge, kAcceptableRelease, kPackagePurge, kPackagePurge, release_rewrite("103006")});
  const struct {
    const char* release;
    Names added;    // sent only from this release, in order
    Names dropped;  // sent only from this build's release
  } steps[] = {
      {"40002",
       joined({P, P, kModifiedTableKeys, kServerConfigMigrate, kConnectionsLifted, P, kItemTriggers,
               release_rewrite("40002"), kUserTriggers}),
       kCurrentOnlyInRange},
      {"81000",
       joined({P, P, kServerConfigMigrate, kConnectionsLifted, P, kItemTriggers, release_rewrite("81000"),
               kUserTriggers}),
       kCurrentOnlyInRange},
      {"93001",
       joined({P, P, kServerConfigMigrate, kConnectionsLifted, P, kItemTriggers, release_rewrite("93001"),
               kUserTriggers}),
       kCurrentOnly},
      {"94003",
       joined({P, P, kServerConfigMigrate, kConnectionsLifted, P, kItemTriggers, release_rewrite("94003"),
               kUserTriggers}),
       kCurrentOnly},
      {"94004",
       joined({P, P, kServerConfigMigrate, kConnectionsLifted, P, kItemTriggers, release_rewrite("94004")}),
       kCurrentOnly},
      {"99999",
       joined({P, P, kConnectionsLifted, P, kItemTriggers, release_rewrite("99999")}), kCurrentOnly},
      {"100000", joined({kConnectionsLifted, kItemTriggers, release_rewrite("100000")}), release_rewrite("103006")},
      {"103003", joined({kConnectionsLifted, kItemTriggers, release_rewrite("103003")}), release_rewrite("103006")},
      {"103004", joined({kConnectionsLifted, release_rewrite("103004")}), release_rewrite("103006")},
      {"103005", release_rewrite("103005"), release_rewrite("103006")},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.release);
    const std::string sent = upgrade(s.release);
    EXPECT_EQ(upgrade_sent_beyond(sent, current), s.added);
    EXPECT_EQ(upgrade_sent_beyond(current, sent), s.dropped);
  }
}

}  // namespace
}  // namespace vyr::ora
