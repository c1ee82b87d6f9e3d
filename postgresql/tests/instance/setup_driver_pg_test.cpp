// The set-up driver on the PostgreSQL back-end against the test bed: an empty database
// becomes an engine instance, a second run changes nothing; the instances catalogue and
// dropping or renaming a table.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "setup_home.h"
#include "statement/pg_trans.h"
#include "systab_db.h"
#include "vyr/common/setup.h"

namespace vyr::pg::testing {
namespace {

// A null pointer becomes an empty string. The tests pass std::getenv results straight in, and
// building a std::string from null would be undefined when the variable is not set.
std::u16string w(const char* s) { return from_utf8(std::string(s ? s : "")); }

// Runs one install with PostGIS and returns the driver's code. On request it also hands back the
// message text. A caller that wants two runs compared calls it twice with the same home, so both
// runs write to one log file.
int run_setup(const std::string& db, const std::string& home, std::u16string* message = nullptr) {
  // The converted strings are named locals because the driver receives only their c_str()
  // pointers, which must stay valid until the call returns.
  std::u16string wdb = w(db.c_str()), wpw = w(std::getenv("PGPASSWORD")), whome = w(home.c_str());
  VYRWCHAR* msg = nullptr;
  std::string log_path = home + "/log/driver.log";
  VYR_ERRLOG* log = nullptr;
  // Append mode keeps the lines of an earlier run. The rerun test reads this file once, after both
  // runs, and counts lines over the two together.
  MUB_errlog_open_path(log_path.c_str(), "a", &log);
  int rc = DB_wendal_setup(u"", u"", "postgresql", wdb.c_str(), u"vyr", u"vyr", wpw.c_str(), whome.c_str(),
                           VYR_SETUP_INSTALL, VYR_SETUP_FLAG_POSTGIS, log, &msg);
  MUB_errlog_close(log);
  // The text is copied into the caller's string before the buffer is freed. If the driver sets no
  // message, msg stays null: the caller's string is left alone and free does nothing.
  if (message && msg) *message = msg;
  std::free(msg);
  return rc;
}

// Everything a rerun must leave as it was: relations with their columns, functions with
// their bodies, and the rows of the tables the set-up writes (with the row versions, so
// a rewrite of equal values shows too).
std::string snapshot(const std::string& db) {
  // Each query that can return several rows is sorted, because the snapshots are compared line by
  // line and PostgreSQL promises no order otherwise. Functions are listed by signature and a hash
  // of the body, not by the numeric oid. xmin is the transaction that wrote the row version, so an
  // UPDATE to equal values still changes the text.
  return query_all(db,
                   "SELECT n.nspname, c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod) "
                   "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON "
                   "a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE n.nspname = 'vyr' OR "
                   "c.relname LIKE 'vyr_spatial_references%' ORDER BY 1, 2, 4") +
         query_all(db,
                   "SELECT p.oid::regprocedure::text, md5(p.prosrc) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                   "p.pronamespace WHERE n.nspname = 'vyr' ORDER BY 1") +
         query_all(db, "SELECT xmin, * FROM vyr.vyr_version") +
         query_all(db, "SELECT xmin, * FROM vyr.vyr_instances ORDER BY instance_id") +
         query_all(db, "SELECT xmin, keyword, parameter_name, config_string FROM vyr.vyr_dbtune ORDER BY 2, 3") +
         query_all(db, "SELECT xmin, * FROM vyr.vyr_server_config ORDER BY prop_name") +
         query_all(db, "SELECT xmin, id FROM vyr.vyr_coordinate_systems ORDER BY id") +
         // The default reference is written again with the same values by every run.
         query_all(db, "SELECT srid, srtext FROM public.vyr_spatial_references ORDER BY srid");
}

// The first line in which two snapshots differ, "" when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l1, l2;
  for (int n = 1;; ++n) {
    // Both reads happen on every pass, whatever the first one gives. Joining them in one &&
    // condition would skip the second read when the first text ends, and the streams would fall
    // out of step.
    bool m1 = static_cast<bool>(std::getline(x, l1)), m2 = static_cast<bool>(std::getline(y, l2));
    if (!m1 && !m2) return "";
    // m1 != m2 catches a text that is only a longer version of the other, where one stream ends
    // while the other still has a line.
    if (m1 != m2 || l1 != l2) return "line " + std::to_string(n) + ": \"" + l1 + "\" became \"" + l2 + "\"";
  }
}

// Parameter lines of a dbtune file: the rows its load writes.
int dbtune_parameters(const std::string& path) {
  // A file that cannot be opened gives 0, since the first getline already fails.
  std::ifstream in(path);
  std::string line;
  int n = 0;
  bool in_block = false;
  while (std::getline(in, line)) {
    // The "##" test comes first, so a block header is not taken for an ordinary "#" comment and is
    // not counted itself. A header, one parameter line, a "# note" line and END count as 1. Lines
    // outside a block are ignored.
    if (line.rfind("##", 0) == 0) in_block = true;
    else if (line == "END") in_block = false;
    else if (in_block && !line.empty() && line[0] != '#') ++n;
  }
  return n;
}

// Gives an empty string when getcwd fails, for instance when the path does not fit the buffer.
std::string cwd() {
  char buf[4096] = {};
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(SetupDriverPg, InstallOnEmptyDatabaseThenRerunChangesNothing) {
  ScratchDb db;
  SetupHome home;
  std::string dir_before = cwd();
  // The value differs from the home given to the driver, so a driver that left its own setting
  // behind would be noticed after the run.
  setenv("DIZUVEV", "/nonexistent-home-of-the-caller", 1);

  ASSERT_EQ(run_setup(db.name(), home.path()), 0);
  // Process state is the caller's again.
  EXPECT_EQ(cwd(), dir_before);
  // EXPECT_STREQ accepts a null pointer, so a variable that the run removed shows as a failed
  // check and not as a crash.
  EXPECT_STREQ(std::getenv("DIZUVEV"), "/nonexistent-home-of-the-caller");
  // The variable belongs to the whole process and would otherwise reach later tests. The second
  // run below therefore starts with it unset.
  unsetenv("DIZUVEV");

  // query_all joins the columns with "|" and ends each row with a newline, which is why the
  // expected texts carry both.
  EXPECT_EQ(query_all(db.name(), "SELECT major, minor, bugfix, release, vyrsvr_rel_low FROM vyr.vyr_version"),
            "10|3|0|103006|93001\n");
  EXPECT_EQ(query_all(db.name(), "SELECT instance_id, instance_name, status FROM vyr.vyr_instances"), "0|vyr|1\n");
  // std::stoi stops at the newline after the number. The count must match the file exactly, so
  // both a lost row and a row stored twice are caught.
  EXPECT_EQ(std::stoi(query_all(db.name(), "SELECT count(*) FROM vyr.vyr_dbtune")),
            dbtune_parameters(home.path() + "/etc/dbtune.vyr"));
  // The keyword the file names ST_GEOMETRY is stored for PostGIS in a PostGIS kwexstore.
  EXPECT_EQ(query_all(db.name(), "SELECT config_string FROM vyr.vyr_dbtune WHERE keyword = 'DEFAULTS' AND "
                                 "parameter_name = 'GEOMETRY_STORAGE'"),
            "PG_GEOMETRY\n");
  // The five systems of the file, its version row and the unknown system, with a default
  // reference for 4326.
  EXPECT_EQ(query_all(db.name(), "SELECT count(*) FROM vyr.vyr_coordinate_systems"), "7\n");
  EXPECT_NE(query_all(db.name(), "SELECT count(*) FROM public.vyr_spatial_references WHERE cs_id = 4326"), "0\n");
  // Asking pg_class for the name gives 0 when the table is absent, where selecting from the table
  // itself would be an error.
  EXPECT_EQ(query_all(db.name(), "SELECT count(*) FROM pg_class WHERE relname = 'vyr_geometry_columns'"), "0\n");
  // Only a lower bound, so adding or removing a few functions does not break the test.
  EXPECT_GT(std::stoi(query_all(db.name(), "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                           "p.pronamespace WHERE n.nspname = 'vyr'")),
            100);

  std::string before = snapshot(db.name());
  // query_all puts a failed query's error into its text. Two snapshots with the same error would
  // compare equal, so this is ruled out first. The substr call runs only when the assertion fails,
  // so it never sees npos as its position.
  ASSERT_EQ(before.find("ERROR:"), std::string::npos) << before.substr(before.find("ERROR:"), 300);
  ASSERT_EQ(run_setup(db.name(), home.path()), 0);
  // Comparing only the first differing line keeps the failure message short; the snapshots
  // themselves list every column and function of the schema.
  EXPECT_EQ(first_difference(before, snapshot(db.name())), "");

  // Both runs went as they should: progress is information, never an error line.
  std::ifstream log(home.path() + "/log/driver.log");
  // Counts the table-creation message over both runs, since they share the log. A total of 2 would
  // mean that the rerun created the table again.
  int progress = 0;
  for (std::string line; std::getline(log, line);) {
    EXPECT_EQ(line.find(" ERROR "), std::string::npos) << line;
    if (line.find(" INFO ") != std::string::npos && line.find("LAYERS table created...") != std::string::npos)
      ++progress;
  }
  EXPECT_EQ(progress, 1) << "the first run creates the table, the second finds it";
  // Any user reaches the engine: USAGE on the admin schema, and nothing more.
  EXPECT_EQ(query_all(db.name(), "SELECT has_schema_privilege('editor1', 'vyr', 'USAGE')::text || "
                                 "has_schema_privilege('editor1', 'vyr', 'CREATE')::text"),
            "truefalse\n");
}

TEST(SetupDriverPg, OlderReleaseIsUpgradedInPlace) {
  ScratchDb db;
  SetupHome home;
  ASSERT_EQ(run_setup(db.name(), home.path()), 0);
  // A schema of 10.3.0 release 103005: nothing but the release record is older.
  ASSERT_EQ(query_all(db.name(), "UPDATE vyr.vyr_version SET release = 103005, description = 'older' "
                                 "RETURNING release"),
            "103005\n");
  // pg_class holds indexes, sequences and views as well as tables, so an extra index made by the
  // upgrade would change this count too.
  std::string tables = query_all(db.name(), "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                            "c.relnamespace WHERE n.nspname = 'vyr'");
  // The same install call does the upgrade: it finds the older release in the version row and must
  // bring it back to 103006.
  ASSERT_EQ(run_setup(db.name(), home.path()), 0);
  EXPECT_EQ(query_all(db.name(), "SELECT release FROM vyr.vyr_version"), "103006\n");
  EXPECT_EQ(query_all(db.name(), "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                 "c.relnamespace WHERE n.nspname = 'vyr'"),
            tables);
}

TEST(SetupDriverPg, SchemaOtherThanVyrIsRefusedBeforeConnecting) {
  SetupHome home;
  std::u16string wpw = w(std::getenv("PGPASSWORD")), whome = w(home.path().c_str());
  // The three cases are a well-formed name that is not vyr, a name carrying a second statement,
  // and a name that starts with a digit. The database does not exist either, so the expected
  // parameter error shows that the schema was checked before any connection was needed.
  for (const char16_t* schema : {u"editor1", u"vyr; drop schema vyr", u"1vyr"}) {
    VYRWCHAR* msg = nullptr;
    EXPECT_EQ(DB_wendal_setup(u"", u"", "postgresql", u"no_such_database", schema, u"vyr", wpw.c_str(),
                              whome.c_str(), VYR_SETUP_INSTALL, VYR_SETUP_FLAG_POSTGIS, nullptr, &msg),
              QO_INVALID_PARAM_VALUE);
    // msg starts as null in each pass, so this is harmless when no message was set.
    std::free(msg);
  }
}

TEST(InstancesCatalogPg, RowIsAddedOnceAndScanned) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  DB_INSTANCE_INFO row{};
  // The second argument selects the step: 1 starts a scan and reads the first row, 2 reads the
  // next row, 3 ends the scan. Asking for a next row before a start is refused.
  EXPECT_EQ(DB_instance_scan(s.get(), 2, &row), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(DB_instance_scan(s.get(), 1, &row), QO_NO_MORE_ROWS);  // no catalogue yet

  ASSERT_EQ(DB_sp_instances_def_insert(s.get()), 0);
  // The repeated call must succeed and still leave a single row, as the next query shows.
  ASSERT_EQ(DB_sp_instances_def_insert(s.get()), 0);
  EXPECT_EQ(query_all(db.name(), "SELECT instance_id, instance_name FROM vyr.vyr_instances"), "0|vyr\n");
  // Other users may read the catalogue but not write to it. A bare boolean prints as t or f; cast
  // to text, as in the install test, it prints as true or false.
  EXPECT_EQ(query_all(db.name(), "SELECT has_table_privilege('editor1', 'vyr.vyr_instances', 'SELECT'), "
                                 "has_table_privilege('editor1', 'vyr.vyr_instances', 'INSERT')"),
            "t|f\n");

  ASSERT_EQ(DB_instance_scan(s.get(), 1, &row), 0);
  EXPECT_EQ(row.id, 0);
  // The scan gives the name in upper case although the table stores "vyr"; the schema keeps its
  // lower case.
  EXPECT_EQ(std::u16string(row.name), u"VYR");
  EXPECT_EQ(std::u16string(row.schema), u"vyr");
  // Running past the last row also closes the scan. The first call here reports the end, and the
  // same call again finds no open scan.
  EXPECT_EQ(DB_instance_scan(s.get(), 2, &row), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_instance_scan(s.get(), 2, &row), QO_SCAN_NOT_OPEN);
  // Ending a scan early releases it.
  ASSERT_EQ(DB_instance_scan(s.get(), 1, &row), 0);
  EXPECT_EQ(DB_instance_scan(s.get(), 3, &row), 0);
  EXPECT_EQ(DB_instance_scan(s.get(), 2, &row), QO_SCAN_NOT_OPEN);
}

TEST(RegisteredTablesUpgradePg, GlobalIdIndexesOfVersionedTablesWithTheirUuidIndex) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(install_tables(s.get()), 0);
  // Global-id columns of registered tables: versioned with its uuid index (parcels),
  // versioned without it (roads), not versioned (wells), versioned with rows that share
  // an id pair (lakes), versioned with an older index that is not unique (rivers).
  ASSERT_EQ(query_all(db.name(),
                      "INSERT INTO vyr.vyr_table_registry (registration_id, database_name, schema, owner, table_name, "
                      "object_flags, registration_date, rowid_column) VALUES (7, '', 'vyr', 'vyr', 'parcels', 8, 0, "
                      "'objectid'), (8, '', 'vyr', 'vyr', 'roads', 8, 0, 'objectid'), (9, '', 'vyr', 'vyr', 'wells', "
                      "0, 0, 'objectid'), (10, '', 'vyr', 'vyr', 'lakes', 8, 0, 'objectid'), (11, '', 'vyr', 'vyr', "
                      "'rivers', 8, 0, 'objectid'); INSERT INTO vyr.vyr_column_registry (database_name, table_name, schema, "
                      "column_name, vyr_type, object_flags) VALUES ('', 'parcels', 'vyr', 'globalid', 12, 256), "
                      "('', 'roads', 'vyr', 'globalid', 12, 256), ('', 'wells', 'vyr', 'globalid', 12, 256), "
                      "('', 'lakes', 'vyr', 'globalid', 12, 256), ('', 'rivers', 'vyr', 'globalid', 12, 256); "
                      "CREATE TABLE vyr.parcels (objectid int, globalid varchar(38)); CREATE TABLE vyr.a7 "
                      "(objectid int, globalid varchar(38)); CREATE INDEX uuid_7 ON vyr.parcels (globalid); "
                      "CREATE TABLE vyr.roads (objectid int, globalid varchar(38)); CREATE TABLE vyr.a8 "
                      "(objectid int, globalid varchar(38)); CREATE TABLE vyr.wells (objectid int, globalid "
                      "varchar(38)); CREATE INDEX uuid_9 ON vyr.wells (globalid); "
                      "CREATE TABLE vyr.lakes (objectid int, globalid varchar(38)); CREATE TABLE vyr.a10 "
                      "(objectid int, globalid varchar(38)); CREATE INDEX uuid_10 ON vyr.lakes (globalid); "
                      "INSERT INTO vyr.lakes VALUES (1, 'g'), (1, 'g'); "
                      "CREATE TABLE vyr.rivers (objectid int, globalid varchar(38)); CREATE TABLE vyr.a11 "
                      "(objectid int, globalid varchar(38)); CREATE INDEX uuid_11 ON vyr.rivers (globalid); "
                      "CREATE INDEX uuid_oid_11 ON vyr.rivers (globalid, objectid); SELECT 1"),
            "1\n");
  // The sort is textual, so the expected list has uuid_10 before uuid_7, and the uuid_oid names
  // after all the numbered ones.
  const std::string indexes =
      "SELECT indexname FROM pg_indexes WHERE schemaname = 'vyr' AND indexname LIKE 'uuid%' ORDER BY 1";
  // The second pass expects the very same indexes, so the upgrade must cope with those it has
  // already made.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    EXPECT_EQ(DB_registered_tables_upgrade(s.get()), 0);
    // query_all is given the database name and not this session, so the work is committed before
    // its result is looked at.
    ASSERT_EQ(db_trans_commit(s.get()), 0);
    // Registration 7 gains uuid_7_a, uuid_oid_7 and uuid_oid_7_a beside its uuid_7. Registration 8
    // has no uuid index to start from and gets none, and 9 is not versioned and keeps just uuid_9.
    EXPECT_EQ(query_all(db.name(), indexes),
              "uuid_10\nuuid_10_a\nuuid_11\nuuid_11_a\nuuid_7\nuuid_7_a\nuuid_9\nuuid_oid_10\nuuid_oid_10_a\n"
              "uuid_oid_11\nuuid_oid_11_a\nuuid_oid_7\nuuid_oid_7_a\n");
    // Lakes holds (1, 'g') twice, so a unique index cannot be built there and uuid_oid_10 is a
    // plain one. The plain uuid_oid_11 of rivers has become unique.
    EXPECT_EQ(query_all(db.name(), "SELECT c.relname, i.indisunique FROM pg_index i JOIN pg_class c ON c.oid = "
                                   "i.indexrelid WHERE c.relname IN ('uuid_oid_7', 'uuid_oid_10', 'uuid_oid_11') "
                                   "ORDER BY 1"),
              "uuid_oid_10|f\nuuid_oid_11|t\nuuid_oid_7|t\n");
  }
}

TEST(KwexstoreItemsPg, ChangesAreCountedFromReleasesUpTo103003) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(query_all(db.name(), "CREATE TABLE vyr.kwx_tables_last_modified (table_name varchar(160), "
                                 "last_modified_count int); CREATE TABLE vyr.kwx_items (objectid int, type "
                                 "varchar(38)); SELECT 1"),
            "1\n");
  const std::string triggers = "SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'kwx_items_tab_tr%'";
  // The braces zero the whole record, and only the release is then set. The two values sit on
  // either side of the limit: 103004 must add no triggers, 103003 must add them.
  RELEASE_RECORD newer{}, older{};
  newer.release = 103004;
  older.release = 103003;
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(s.get(), &newer), 0);
  EXPECT_EQ(query_all(db.name(), triggers), "0\n");
  // A second upgrade replaces the triggers of the first.
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(s.get(), &older), 0);
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(s.get(), &older), 0);
  // Still two triggers after two upgrades. In the statements below, the insert adds 1 for '{X}'
  // and nothing for the excluded item, then the update and the delete add 1 each, giving 3.
  EXPECT_EQ(query_all(db.name(), triggers), "2\n");
  // Insert, update and delete count; an item of an excluded type does not.
  EXPECT_EQ(query_all(db.name(), "INSERT INTO vyr.kwx_items VALUES (1, '{X}'), (2, "
                                 "'{4ED4A58E-621F-4043-95ED-850FBA45FCBC}'); UPDATE vyr.kwx_items SET objectid = 3 "
                                 "WHERE objectid = 1; DELETE FROM vyr.kwx_items WHERE objectid = 3; SELECT "
                                 "table_name, last_modified_count FROM vyr.kwx_tables_last_modified"),
            "KWX_ITEMS|3\n");
}

TEST(TableDropRenamePg, NamesAreCheckedAndQuoted) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(query_all(db.name(), "CREATE TABLE vyr.t_a (x int); CREATE TABLE vyr.keep (x int); "
                                 "CREATE VIEW vyr.v_a AS SELECT 1 AS x; SELECT 1"),
            "1\n");
  // True for a relation of any kind in schema vyr, so the same helper serves tables and the view.
  auto exists = [&](const char* rel) {
    return query_all(db.name(), std::string("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                            "c.relnamespace WHERE n.nspname = 'vyr' AND c.relname = '") +
                                    rel + "'") == "1\n";
  };
  // One call with its expected code. gone names a relation that must no longer exist afterwards,
  // present one that must; null leaves out that check. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Case {
    const char* what;
    int (*call)(DB_INSTANCE*);
    int expected;
    const char* gone;
    const char* present;
  };
  // The order matters, because each case works on what the earlier ones left. t_a becomes t_b, the
  // two refused calls must leave t_b in place, a later case drops it, and the last one relies on
  // it being gone.
  const Case cases[] = {
      {"rename in the schema", [](DB_INSTANCE* i) { return DB_table_rename(i, u"vyr.t_a", u"vyr.t_b"); }, 0, "t_a",
       "t_b"},
      {"rename into another schema",
       [](DB_INSTANCE* i) { return DB_table_rename(i, u"vyr.t_b", u"editor1.t_c"); }, QO_INVALID_PARAM_VALUE,
       nullptr, "t_b"},
      {"drop of another database's table",
       [](DB_INSTANCE* i) { return DB_table_drop(i, u"otherdb.vyr.t_b"); }, QO_INVALID_DATABASE, nullptr, "t_b"},
      {"drop of a view by the table call", [](DB_INSTANCE* i) { return DB_table_drop(i, u"vyr.v_a"); }, 0, "v_a",
       nullptr},
      {"drop of a table", [](DB_INSTANCE* i) { return DB_table_drop(i, u"vyr.t_b"); }, 0, "t_b", "keep"},
      {"drop of a missing table", [](DB_INSTANCE* i) { return DB_table_drop(i, u"vyr.t_b"); }, QO_TABLE_NOEXIST,
       nullptr, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(s.get()), c.expected);
    if (c.gone) {
      EXPECT_FALSE(exists(c.gone));
    }
    if (c.present) {
      EXPECT_TRUE(exists(c.present));
    }
  }
  // A name built to end the statement stays one name.
  DB_table_drop(s.get(), u"vyr.\"keep cascade; drop table vyr.keep\"");
  // Pasted into the statement without its quotes, that name would have ended the first DROP and
  // run a second one on vyr.keep. The table's survival is what is checked, not the return code.
  EXPECT_TRUE(exists("keep"));
}

}  // namespace
}  // namespace vyr::pg::testing
