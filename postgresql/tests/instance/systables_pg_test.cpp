// The system tables on a real server: creation in order on an empty database, the
// release window, PostGIS-only mode, the lineage rebuild, grants, and a second run
// that changes nothing.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/pg_dbtune.h"
#include "instance/pg_server_config.h"
#include "shared_state/pg_shared_tables.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_systables.h"
#include "catalog/pg_instance_query.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Goes by the database name, not through the Session under test. The tests read an empty string as
// success for statements that return no rows.
std::string q(const ScratchDb& db, const std::string& sql) { return admin_exec(sql, db.name()); }

// A fingerprint of the admin schema: its relations and functions and the rows of the
// tables with fixed contents.
std::string fingerprint(const ScratchDb& db) {
  // Relations are listed by name and kind in name order, so equal schemas give equal strings. The
  // tables add only their row counts: a row updated in place, or a changed column or index, leaves
  // the fingerprint as it was.
  return q(db,
           "select string_agg(relname || ':' || relkind, ',' order by relname) || '|' || "
           "(select count(*) from vyr.vyr_states) || '|' || (select count(*) from vyr.vyr_versions) || '|' || "
           "(select count(*) from vyr.vyr_state_lineages) || '|' || (select count(*) from vyr.vyr_tables_modified) "
           "|| '|' || (select count(*) from vyr.vyr_object_ids) || '|' || (select count(*) from pg_proc p join "
           "pg_namespace n on n.oid = p.pronamespace where n.nspname = 'vyr') from pg_class c join pg_namespace n "
           "on n.oid = c.relnamespace where n.nspname in ('vyr', 'public') and relkind in ('r','v','S')");
}

// The first two phrases pick the progress lines and the last two pick failures, so an error shows
// up as an extra line and breaks the count. A "being created..." line contains both progress
// phrases but is expected once.
const std::vector<std::string> kSteps = {"being created", "created...", "ERROR in", "Unable to verify"};

}  // namespace

TEST(SystemTableDriver, EmptyDatabaseIsCreatedInOrderAndASecondRunChangesNothing) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  // On an empty database the overall check has a code of its own, -450, unlike the -37 and -38
  // that tests of single tables give.
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), -450);

  ASSERT_EQ(DB_instance_system_tables_create(s.get(), nullptr), 0);
  std::vector<std::string> expected;
  // VERSION logs only its closing line, while the 16 steps below log two each, so 1 + 16 * 2 = 33
  // lines are expected. The odd total matters to the halving further down.
  expected.push_back("VERSION table created...");
  for (const char* t : {"COORDINATE_SYSTEMS", "SPATIAL_REFERENCES", "GEOMETRY_COLUMNS", "LAYERS", "METADATA",
                        "RASTER_COLUMNS", "TABLE_REGISTRY", "STATES", "VERSIONS", "MVTABLES_MODIFIED",
                        "STATE_LINEAGES", "LOCATORS", "XML", "COLUMN_REGISTRY", "ARCHIVES", "LAYER_STATS"}) {
    // The XML step makes several tables and logs the plural, so its wording must differ here or
    // the substring comparison fails.
    std::string word = std::string(t) + (std::string(t) == "XML" ? " tables" : " table");
    expected.push_back(word + " being created...");
    expected.push_back(word + " created...");
  }
  std::vector<std::string> lines = s.log_lines(kSteps);
  // Has to be an ASSERT: the loop below indexes expected by the position in lines and would run
  // past its end if more lines were logged.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i] << " should be " << expected[i];

  // The release row, state 0, the DEFAULT version and the base lineage.
  EXPECT_EQ(q(db, "select major||'.'||minor||'.'||bugfix||' '||release||' '||vyrsvr_rel_low||' '||description "
                  "from vyr.vyr_version"),
            "10.3.0 103006 93001 10.3.1 kwexstore");
  // State 0 is its own parent, so a walk up the parents has to end at 0 and not at a null.
  EXPECT_EQ(q(db, "select state_id||','||parent_state_id||','||lineage_name from vyr.vyr_states"), "0,0,0");
  EXPECT_EQ(q(db, "select name||','||owner||','||version_id||','||state_id from vyr.vyr_versions"),
            "DEFAULT,vyr,1,0");
  EXPECT_EQ(q(db, "select lineage_name||','||lineage_id from vyr.vyr_state_lineages"), "0,0");

  ASSERT_EQ(install_tables(s.get()), 0);
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), 0);
  // Taken only after both the driver and install_tables have run, because both are repeated below
  // and neither may add a relation, a function or a counted row.
  const std::string before = fingerprint(db);

  ASSERT_EQ(DB_instance_system_tables_create(s.get(), nullptr), 0);
  ASSERT_EQ(install_tables(s.get()), 0);
  // The log still holds the first run's lines. 33 / 2 gives 16 in integer division, one "being
  // created" line for each step, so any table made again would raise the count above 16.
  EXPECT_EQ(s.log_lines({"being created"}).size(), expected.size() / 2) << "the second run created something";
  EXPECT_EQ(fingerprint(db), before);
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), 0);
}

TEST(SystemTableDriver, StoredReleaseOutsideTheWindowStopsBeforeAnyTable) {
  struct Case {
    int32_t release;
    // Both edges are tested from both sides: 93000 is refused and 93001 accepted, 109999 is
    // accepted and 110000 refused.
    int expected;
  } cases[] = {{93000, -88}, {110000, -88}, {93001, 0}, {109999, 0}};
  for (const Case& c : cases) {
    // Each case needs a database of its own, since the release table stays once created and a
    // second create answers -89.
    ScratchDb db;
    Session s(db.name());
    ASSERT_TRUE(s.ok());
    RELEASE_RECORD rel = {};
    // The parts are cut from the release number: 93001 gives major 9 and minor 93 % 10 = 3, and
    // 109999 gives major 10 and minor 109 % 10 = 9.
    rel.major = c.release / 10000;
    rel.minor = (c.release / 1000) % 10;
    rel.bugfix = 0;
    rel.release = c.release;
    rel.release_low = 90000;
    wcopy_utf8(rel.desc, RELEASE_DESC_LEN, "older");
    // Storing the row before the driver runs makes the driver meet an existing release instead of
    // writing its own.
    ASSERT_EQ(DB_instance_release_table_create(s.get(), &rel, nullptr), 0);
    EXPECT_EQ(DB_instance_release_table_create(s.get(), &rel, nullptr), -89) << "the table exists already";
    EXPECT_EQ(DB_instance_system_tables_create(s.get(), nullptr), c.expected) << c.release;
    // The coordinate systems are the first table the driver makes after VERSION, so their absence
    // shows that it stopped before any other.
    const std::string csys = q(db, "select to_regclass('vyr.vyr_coordinate_systems') is not null");
    EXPECT_EQ(csys, c.expected == 0 ? "t" : "f") << c.release;
    EXPECT_EQ(s.log_lines({"is not compatible"}).size(), c.expected == 0 ? 0u : 1u) << c.release;
  }
}

TEST(SystemTableDriver, PostgisOnlyModeKeepsNoGeometryColumnsTable) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  s.get()->postgis_version[0] = 3;  // the test bed installs PostGIS 3 and no st_geometry type
  // The property name and value are in lower case here, and the next line requires that they still
  // switch the mode on.
  ASSERT_EQ(DB_instance_set_property(s.get(), u"qo_install_postgis_kwx", u"true"), 0);
  ASSERT_EQ(s.get()->postgis_only, 1);
  ASSERT_EQ(install_tables(s.get()), 0);
  EXPECT_EQ(q(db, "select to_regclass('vyr.vyr_geometry_columns') is null and to_regclass('vyr.st_geometry_columns') "
                  "is null"),
            "t");
  // The skipped step has to be silent: neither a progress line nor an error may name the table.
  EXPECT_TRUE(s.log_lines({"GEOMETRY_COLUMNS"}).empty());
  EXPECT_EQ(DB_instance_geocol_table_exists(s.get()), 0) << "nothing is missing, so an upgrade creates nothing";
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), 0);
  EXPECT_NE(DB_instance_set_property(s.get(), u"QO_NO_SUCH_PROPERTY", u"TRUE"), 0);
}

TEST(SystemTableDriver, LineagesAreRebuiltFromTheStatesAndFollowDeletes) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(DB_instance_system_tables_create(s.get(), nullptr), 0);
  // The parents form the tree 0 to 1 to 2, with 3 as a second child of 0. Dropping the lineages
  // afterwards leaves the states as the only source for the rebuild, and the cascade takes
  // whatever depends on the table with it.
  ASSERT_EQ(q(db,
              "insert into vyr.vyr_states values (1,'vyr',now(),null,0,1),(2,'vyr',now(),null,1,2),"
              "(3,'vyr',now(),null,0,3); drop table vyr.vyr_state_lineages cascade"),
            "");
  ASSERT_EQ(DB_instance_lineages_table_exists(s.get()), -37);
  ASSERT_EQ(DB_instance_lineages_table_create(s.get(), nullptr, 0, 0), 0);
  // A lineage pairs its name with each state on the way to the root: 2 gives 2, 1 and 0, and 3
  // gives 3 and 0. State 1 lies on the path of 2 and gets no rows under its own name; the base row
  // 0-0 is there as well.
  EXPECT_EQ(q(db, "select string_agg(lineage_name||'-'||lineage_id, ' ' order by lineage_name desc, lineage_id desc) "
                  "from vyr.vyr_state_lineages"),
            "3-3 3-0 2-2 2-1 2-0 0-0");
  // The trigger removes the lineage rows of a deleted state.
  ASSERT_EQ(q(db, "delete from vyr.vyr_states where state_id = 3"), "");
  EXPECT_EQ(q(db, "select count(*) from vyr.vyr_state_lineages where lineage_id = 3"), "0");
  EXPECT_EQ(DB_instance_lineages_table_exists(s.get()), 0);
  // The base lineage must outlast both the delete and the existence check just made.
  EXPECT_EQ(q(db, "select count(*) from vyr.vyr_state_lineages where lineage_name = 0"), "1");
}

TEST(SystemTableDriver, TestsTellMissingTablesFromMissingColumns) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  // Missing tables are not reported alike: the layers test answers -78 and the XML tags test -37,
  // so callers cannot compare with one code for all tables.
  EXPECT_EQ(DB_instance_layers_table_exists(s.get()), -78);
  EXPECT_EQ(DB_instance_xmltags_table_exists(s.get()), -37);
  ASSERT_EQ(DB_instance_system_tables_create(s.get(), nullptr), 0);
  // Three differences at once: a column missing from the layers, one missing from the XML tags,
  // and a view-name column narrower than the current one.
  ASSERT_EQ(q(db, "alter table vyr.vyr_layers drop column minz; alter table vyr.vyr_xml_index_tags drop column "
                  "tag_name cascade; alter table vyr.vyr_table_registry alter imv_view_name type varchar(64)"),
            "");
  EXPECT_EQ(DB_instance_layers_table_exists(s.get()), -38);
  // For the XML tags a missing column gives the same -37 as a missing table; only the layers test
  // tells the two apart.
  EXPECT_EQ(DB_instance_xmltags_table_exists(s.get()), -37);
  // The driver does not add a missing column. It returns -1 and logs the request to upgrade once.
  EXPECT_EQ(DB_instance_system_tables_create(s.get(), nullptr), -1);
  EXPECT_EQ(s.log_lines({"Need to upgrade VYR table schema."}).size(), 1u);
  // The versions test adds the state index of a table from an older release.
  ASSERT_EQ(q(db, "drop index vyr.ver_state_ix"), "");
  // This check also writes: it returns 0 and leaves the dropped index in place again, so it must
  // run before the index is counted.
  EXPECT_EQ(DB_instance_versions_table_exists(s.get()), 0);
  EXPECT_EQ(q(db, "select count(*) from pg_indexes where indexname = 'ver_state_ix'"), "1");
  // The registry test widens an old view-name column.
  EXPECT_EQ(DB_instance_registry_table_exists(s.get()), 0);
  EXPECT_EQ(q(db, "select character_maximum_length from information_schema.columns where table_schema = 'vyr' and "
                  "table_name = 'vyr_table_registry' and column_name = 'imv_view_name'"),
            "128");
  // An upper-case name without a schema still finds the table.
  EXPECT_EQ(db_table_exists(s.get(), "VYR_LAYERS"), 0);
  EXPECT_EQ(db_table_exists(s.get(), "vyr_no_table"), -37);
  EXPECT_EQ(db_column_exists(s.get(), "maxz", "vyr.vyr_layers"), 0);
  // The column comes first and the table second. minz was dropped above, so the table is found and
  // the column is not; with an unknown table, as in the next line, the answer is -37 instead.
  EXPECT_EQ(db_column_exists(s.get(), "minz", "vyr.vyr_layers"), -38);
  EXPECT_EQ(db_column_exists(s.get(), "minz", "vyr.no_table"), -37);
  // Pasted between quotes, this name would close the literal and add a condition that is true for
  // every row, and the view would seem to exist. Looked up as a plain value it matches nothing.
  EXPECT_EQ(db_view_exists(s.get(), "pg_roles') or ('1'='1"), -239) << "a name is never part of the statement";
}

TEST(SystemTableDriver, PublicReadsButCannotWriteOrDrawStateIds) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(install_tables(s.get()), 0);
  // The install lets every user into the admin schema, to use it and nothing more.
  EXPECT_EQ(q(db, "select has_schema_privilege('editor1', 'vyr', 'USAGE')::text || "
                  "has_schema_privilege('editor1', 'vyr', 'CREATE')::text"),
            "truefalse");
  EXPECT_EQ(q(db, "select has_table_privilege('editor1', 'vyr.vyr_layers', 'SELECT')"), "t");
  EXPECT_EQ(q(db, "select has_table_privilege('editor1', 'vyr.vyr_dbtune', 'INSERT')"), "f");
  EXPECT_EQ(q(db, "select has_table_privilege('editor1', 'vyr.vyr_server_config', 'UPDATE')"), "f");
  // In PostgreSQL, UPDATE on a sequence is enough for both nextval and setval.
  EXPECT_EQ(q(db, "select has_sequence_privilege('editor1', 'vyr.vyr_states_state_id_seq', 'UPDATE')"), "f");
  EXPECT_EQ(q(db, "select has_table_privilege('editor1', 'vyr.st_spatial_references', 'UPDATE')"), "f");
  // The geometry-columns view lets an editor change only rows of its own.
  ASSERT_EQ(q(db, "insert into public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
                  "munits, srtext) values (1, 0, 0, 1, 0, 1, 0, 1, 'x'); insert into vyr.vyr_geometry_columns values "
                  "('db','editor2','editor2','t','shape',1,1,0,2,0,1)"),
            "");
  const char* pw = std::getenv("VYR_PG_EDITOR_PASSWORD");
  // A login as editor1 is needed here, because the view decides by the current user and the
  // privilege functions above do not show which rows it lets through.
  Session editor(db.name(), "editor1", pw ? pw : "editor");
  ASSERT_TRUE(editor.ok());
  // The row names editor2 as owner. The statement still returns 0, but nothing is stored, which is
  // why u is absent from the list read back below.
  EXPECT_EQ(db_sql_run(editor.get(), "insert into vyr.st_geometry_columns values ('db','editor2','editor2','u',"
                                     "'shape',1,0,1,2)", 0, 3), 0);
  EXPECT_EQ(db_sql_run(editor.get(), "insert into vyr.st_geometry_columns values ('db','editor1','editor1','v',"
                                     "'shape',1,0,1,2)", 0, 3), 0);
  EXPECT_EQ(q(db, "select string_agg(f_table_name, ',' order by f_table_name) from vyr.vyr_geometry_columns"), "t,v");
  // No WHERE clause, so the view alone keeps the statement from editor2's row. Had the update
  // reached it, the last check would read t9 and not t1.
  EXPECT_EQ(db_sql_run(editor.get(), "update vyr.st_geometry_columns set geometry_type = 9", 0, 3), 0);
  EXPECT_EQ(db_sql_run(editor.get(), "delete from vyr.st_geometry_columns", 0, 3), 0);
  EXPECT_EQ(q(db, "select string_agg(f_table_name || geometry_type, ',' order by f_table_name) from "
                  "vyr.vyr_geometry_columns"),
            "t1") << "the editor's own row changed and went, the other owner's stayed";
}

TEST(SystemTableDriver, StorageClausesReachTheDdlAndUnsafeOnesStopTheDriver) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  // Zeroed memory leaves every clause not set below without text. The test owns the block, and
  // from here on it uses only EXPECT, since a failing ASSERT would return before the free.
  auto* st = static_cast<DB_SYSTAB_STORAGE_CONFIG*>(std::calloc(1, sizeof(DB_SYSTAB_STORAGE_CONFIG)));
  st->state = DB_SYSTAB_STORAGE_FILLED;
  wcopy_utf8(st->text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, "WITH (fillfactor = 90)");
  // PostgreSQL folds the unquoted option name, so the index reports it in lower case. This clause
  // reaches layers_pk, while the one before it reaches the table itself.
  wcopy_utf8(st->text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, "WITH (FILLFACTOR = 70)");
  wcopy_utf8(st->text[DB_SYSTAB_STATES_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, "USING INDEX TABLESPACE pg_default");
  wcopy_utf8(st->text[DB_SYSTAB_VERSIONS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, "TABLESPACE pg_default; DROP TABLE x");
  // LAYERS and STATES come before VERSIONS in the order, so the tables made up to there stay and
  // can be examined after the failure.
  EXPECT_EQ(DB_instance_system_tables_create(s.get(), st), -1) << "the versions clause is refused";
  EXPECT_EQ(q(db, "select reloptions[1] from pg_class where relname = 'layers_pk'"), "fillfactor=70");
  EXPECT_EQ(q(db, "select reloptions[1] from pg_class where relname = 'vyr_layers'"), "fillfactor=90");
  EXPECT_EQ(q(db, "select to_regclass('vyr.vyr_versions') is null"), "t");
  EXPECT_EQ(s.log_lines({"ERROR in creating VERSIONS table."}).size(), 1u);
  wcopy_utf8(st->text[DB_SYSTAB_VERSIONS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, "");
  // The run takes up what the failed one left: existing tables are accepted and the remaining ones
  // created.
  EXPECT_EQ(DB_instance_system_tables_create(s.get(), st), 0) << "an interrupted run completes";
  std::free(st);
}

TEST(SharedState, SetUpRepairsWhatIsIncompleteAndGeneratorsContinueAfterStoredIds) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(install_tables(s.get()), 0);
  // Four changes: a fixed row deleted, a column dropped from one lock table, the other lock table
  // dropped, and the counter of kind 5 moved to 40.
  ASSERT_EQ(q(db, "delete from vyr.vyr_tables_modified where table_name = 'HISTORICAL_ARCHIVES'; alter table "
                  "vyr.vyr_state_locks drop column lock_time; drop table vyr.vyr_object_locks; "
                  "update vyr.vyr_object_ids set base_id = 40 where id_type = 5"),
            "");
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), -38) << "a lock table of an older release";
  ASSERT_EQ(DB_instance_shared_memory_create(s.get(), nullptr), 0);
  EXPECT_EQ(q(db, "select count(*) from vyr.vyr_tables_modified"), "6");
  // One column is added back and the other returns with its recreated table, so both must be
  // counted.
  EXPECT_EQ(q(db, "select count(*) from information_schema.columns where table_schema = 'vyr' and column_name = "
                  "'lock_time' and table_name in ('vyr_state_locks', 'vyr_object_locks')"),
            "2");
  EXPECT_EQ(DB_instance_system_tables_exists(s.get()), 0);

  // Blocks from two connections never overlap, and each continues the last.
  Session other(db.name());
  ASSERT_TRUE(other.ok());
  int64_t a = 0, b = 0, c = 0;
  // The result is the first id of the block: 10 ids from 40 cover 40 to 49, the other connection's
  // 5 cover 50 to 54, and the last starts at 55. Alternating the connections shows that the
  // position is kept in the database.
  ASSERT_EQ(db_generator_get_range(s.get(), 5, 10, &a), 0);
  ASSERT_EQ(db_generator_get_range(other.get(), 5, 5, &b), 0);
  ASSERT_EQ(db_generator_get_range(s.get(), 5, 1, &c), 0);
  EXPECT_EQ(a, 40);
  EXPECT_EQ(b, 50);
  EXPECT_EQ(c, 55);
  EXPECT_EQ(db_generator_get_range(s.get(), 99, 1, &a), -1) << "no such kind";
  // Present is 1 here, whereas the table, column and view checks return 0 for present.
  EXPECT_EQ(db_generator_exists(s.get(), 12), 1);
  // Ids are drawn through the function alone; a direct update of the counters stays closed to the
  // editor.
  EXPECT_EQ(q(db, "select has_function_privilege('editor1', 'vyr.vyr_get_primary_oid(integer,integer)', 'EXECUTE') "
                  "and not has_table_privilege('editor1', 'vyr.vyr_object_ids', 'UPDATE')"),
            "t");
}
