// The kwexstore utility functions on small item tables made by the test (the back-end
// never creates them), queried from a plain SQL session of an editor.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/pg_kwx_util.h"
#include "statement/pg_trans.h"
#include "plain_sql_session.h"
#include "engine_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// The first three constants are relationship types handed to relate(); the last two are item types
// handed to add_item(). With braces each is 38 characters long, which just fills the varchar(38)
// columns of the tables made below.
const char kTopology[] = "{583A5BAA-3551-41AE-8AA8-1185719F3889}";
const char kDatasetInDataset[] = "{DC78F1AB-34E4-43AC-BA47-1C4EABD0E7C7}";
const char kReplica[] = "{D022DE33-45BD-424C-88BF-5B1B6B957BD3}";
const char kFeatureClassType[] = "{70737809-852C-4A03-9E22-2CECEA5B9BFA}";
const char kDomainType[] = "{8637F1ED-8C04-4866-A44A-1CB8288B3C63}";

// Holds the engine session through which the functions are installed, and helpers that fill the
// registry and the item tables. Tests that also need an editor's SQL session use the derived
// KwxClasses.
class KwxUtil : public EngineDbTest<0> {
 protected:
  void SetUp() override {
    EngineDbTest::SetUp();
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
  }
  void TearDown() override {
    // The session goes first, because it was opened on the database that the base class looks
    // after.
    s_.reset();
    EngineDbTest::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  // Builds the physical name in the form DATABASE.EDITOR1.TABLE. Only the database part is
  // upper-cased here, so callers pass the table in the case they want stored: "ROADS" in database
  // "db1" gives "DB1.EDITOR1.ROADS".
  std::string class_name(const std::string& table) {
    std::string db = db_->name();
    // The cast matters because toupper is undefined for negative values other than EOF, and char
    // may be signed.
    for (char& c : db) c = char(std::toupper(static_cast<unsigned char>(c)));
    return db + ".EDITOR1." + table;
  }
  // An empty view is written as SQL NULL, not as an empty string. The registration id is left out
  // of the column list, so a test that needs it has to read it back. The flags are bits and can be
  // added, as 8 + 262144.
  void register_table(const std::string& table, int flags, const std::string& view) {
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, schema, table_name, object_flags, "
                "registration_date, imv_view_name) VALUES ('', 'editor1', 'editor1', '" + table + "', " +
                std::to_string(flags) + ", 0, " + (view.empty() ? "NULL" : "'" + view + "'") + ")"),
              "");
  }
  // The catalogue tables with one item type per kind the queries look at.
  void make_catalogue() {
    // The SELECT grant to PUBLIC is needed because most of the functions run with the caller's
    // rights, so the editor's own session must be able to read these tables.
    ASSERT_EQ(q("CREATE TABLE vyr.kwx_itemtypes (uuid varchar(38), name varchar(160));"
                "CREATE TABLE vyr.kwx_items (uuid varchar(38), type varchar(38), physicalname varchar(226),"
                " definition text, datasetsubtype1 integer);"
                "CREATE TABLE vyr.kwx_itemrelationships (originid varchar(38), destid varchar(38), type varchar(38));"
                "GRANT SELECT ON vyr.kwx_itemtypes, vyr.kwx_items, vyr.kwx_itemrelationships TO PUBLIC;"
                "INSERT INTO vyr.kwx_itemtypes VALUES ('" + std::string(kFeatureClassType) + "', 'Feature Class'),"
                " ('" + kDomainType + "', 'Coded Value Domain')"),
              "");
  }
  // An empty table name stores a NULL physicalname, for items such as a topology or a replica that
  // are not tables. The definition is pasted into a quoted SQL literal, so it must not contain a
  // single quote.
  void add_item(const std::string& uuid, const std::string& table, const std::string& definition, int subtype = 1,
                const char* type = kFeatureClassType) {
    ASSERT_EQ(q("INSERT INTO vyr.kwx_items VALUES ('" + uuid + "', '" + type + "', " +
                (table.empty() ? "NULL" : "'" + class_name(table) + "'") + ", '" + definition + "', " +
                std::to_string(subtype) + ")"),
              "");
  }
  // Direction matters: the container or controller is the origin and the class is the destination.
  // A dataset points at its members, and a topology or replica points at the class it covers.
  void relate(const std::string& from, const std::string& to, const char* type) {
    ASSERT_EQ(q("INSERT INTO vyr.kwx_itemrelationships VALUES ('" + from + "', '" + to + "', '" + type + "')"), "");
  }

  std::unique_ptr<Session> s_;
};

// The result reads the other way round from the function's name: 1 asks for an install and 0 means
// the current release is in place. Both a missing and an older release must give 1.
TEST_F(KwxUtil, ReleaseCheckAsksForInstallUntilCurrent) {
  EXPECT_EQ(DB_kwx_util_functions_exists(inst()), 1) << "missing functions need an install";
  ASSERT_EQ(DB_kwx_util_functions_create(inst()), 0);
  EXPECT_EQ(DB_kwx_util_functions_exists(inst()), 0);
  EXPECT_EQ(q("SELECT vyr.kwx_util_release()"), "2");
  // An older release installed over it asks again.
  ASSERT_EQ(q("CREATE OR REPLACE FUNCTION vyr.kwx_util_release() RETURNS integer AS 'BEGIN RETURN 1; END;'"
              " LANGUAGE plpgsql"),
            "");
  // The check runs at the start of a transaction, where the replaced function is seen.
  ASSERT_EQ(DB_trans_updt_commit(inst()), 0);
  // All the functions are still there, so presence alone does not satisfy the check; the release
  // number decides.
  EXPECT_EQ(DB_kwx_util_functions_exists(inst()), 1);
  // A second install replaces everything in place.
  ASSERT_EQ(DB_kwx_util_functions_create(inst()), 0);
  EXPECT_EQ(DB_kwx_util_functions_exists(inst()), 0);
}

// Reads the catalogue entry of each listed function. Those marked true run with their owner's
// rights, the others with the caller's, and a function that changes sides would change what an
// ordinary user can reach through it.
TEST_F(KwxUtil, FunctionsRunWithTheRightsTheyNeedAndAPinnedPath) {
  ASSERT_EQ(DB_kwx_util_functions_create(inst()), 0);
  struct Case {
    const char* name;
    bool definer;
  } cases[] = {{"kwx_util_release", true},     {"next_rowid", false},        {"is_simple", false},
               {"rowid_name", false},          {"is_versioned", false},      {"version_view_name", false},
               {"globalid_name", false},       {"next_globalid", false},     {"is_replicated", false},
               {"is_kwexstore", false},        {"geometry_columns", false},  {"geometry_column_type", true},
               {"spatial_ref_info", false},    {"geometry_type", false},     {"archive_view_name", true},
               {"is_archive_enabled", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Joins three properties into one string, so kwx_util_release must read "true search_path=vyr,
    // pg_catalog, pg_temp vyr". A function that is missing gives no such row and fails the
    // comparison too.
    std::string row = q(std::string("SELECT p.prosecdef::text || ' ' || array_to_string(p.proconfig, ',') || ' ' || "
                                    "pg_get_userbyid(p.proowner) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                    "p.pronamespace WHERE n.nspname = 'vyr' AND p.proname = '") +
                        c.name + "'");
    // pg_temp is named last on purpose to the check: when a path leaves it out, PostgreSQL
    // searches the temporary schema first for tables, and a caller's temporary table could then
    // hide a real one.
    EXPECT_EQ(row, std::string(c.definer ? "true" : "false") + " search_path=vyr, pg_catalog, pg_temp vyr");
  }
}

// Adds the installed functions, the item tables and a plain SQL session as editor1. Setup and rows
// go through the base class, while the answers are read as the editor, so the caller's rights are
// part of what is tested.
class KwxClasses : public KwxUtil {
 protected:
  void SetUp() override {
    KwxUtil::SetUp();
    // Installed before make_catalogue(), so the install has to succeed while the item tables do
    // not exist yet.
    ASSERT_EQ(DB_kwx_util_functions_create(inst()), 0);
    make_catalogue();
    editor_ = std::make_unique<PlainSqlSession>(db_->name(), "editor1");
    ASSERT_TRUE(editor_->ok());
  }
  // The owner is fixed to editor1 and the table name is passed on unchanged, so a test picks the
  // letter case. A NULL answer is compared as "<null>".
  std::string ask(const std::string& fn, const std::string& table) {
    return editor_->value("SELECT vyr." + fn + "('editor1', '" + table + "')");
  }
  std::unique_ptr<PlainSqlSession> editor_;
};

// Nearly all items share one simple definition and differ from it in a single trait, so a wrong
// answer names the rule that broke. Items, relationships and a bare registry entry are set up
// first and then asked about in one loop.
TEST_F(KwxClasses, IsSimpleFollowsDefinitionAndRelationships) {
  const std::string simple = "<FeatureType>tuloftSimple</FeatureType><OIDFieldName>objectid</OIDFieldName>";
  // Editor tracking placed beyond the first 4000 characters still counts.
  const std::string late_tracking = simple + "<Pad>" + std::string(4100, 'x') + "</Pad>" +
                                    "<EditorTrackingEnabled>true</EditorTrackingEnabled>";
  add_item("{I1}", "SIMPLE", simple);
  add_item("{I2}", "SUBTYPED", simple, 2);
  add_item("{I3}", "ANNO", "<FeatureType>tuloftAnnotation</FeatureType>");
  // Written "True" here and "true" in the late case; both must be recognised.
  add_item("{I4}", "TRACKED", simple + "<EditorTrackingEnabled>True</EditorTrackingEnabled>");
  add_item("{I5}", "LATE", late_tracking);
  add_item("{I6}", "EXTENDED", simple + "<EXTCLSID>{X}</EXTCLSID>");
  // The same definition and subtype as SIMPLE; only the item type differs, so the refusal has to
  // come from the type.
  add_item("{I7}", "DOMAINISH", simple, 1, kDomainType);
  add_item("{I8}", "MEMBER", simple + "<ControllerMemberships><TopologyMembership>a</TopologyMembership>"
                                      "</ControllerMemberships>");
  // A class in a feature dataset whose topology controls it.
  add_item("{I9}", "TOPOLOGICAL", simple);
  add_item("{FD}", "FD", "<Dataset/>");
  add_item("{T1}", "", "<Topology/>");
  // Three rows make the case: the dataset holds the class, the dataset holds the topology, and the
  // topology points at the class.
  relate("{FD}", "{I9}", kDatasetInDataset);
  relate("{FD}", "{T1}", kDatasetInDataset);
  relate("{T1}", "{I9}", kTopology);
  // In a dataset without a controller: still simple.
  add_item("{I11}", "INDATASET", simple);
  // This class shares {FD} with the topology {T1}, but no row leads from {T1} to {I11}. Sitting
  // beside a topology is therefore not enough to lose the simple state.
  relate("{FD}", "{I11}", kDatasetInDataset);
  add_item("{I10}", "NOTRACKING", simple + "<EditorTrackingEnabled>false</EditorTrackingEnabled>");
  // In the registry but without an item, so there is no definition to look at; the expected answer
  // is still TRUE.
  register_table("registered_only", 0, "");

  struct Case {
    const char* table;
    const char* answer;
    const char* notice;
  } cases[] = {
      {"SIMPLE", "TRUE", ""},
      {"NOTRACKING", "TRUE", ""},
      {"registered_only", "TRUE", ""},
      {"nowhere", "NOT REGISTERED", "not registered to the Kwexstore."},
      {"SUBTYPED", "FALSE", "DatasetSubtype is not simple."},
      {"ANNO", "FALSE", "TULOFtSimple is not Simple"},
      {"TRACKED", "FALSE", ""},
      {"LATE", "FALSE", ""},
      {"EXTENDED", "FALSE", ""},
      {"DOMAINISH", "FALSE", "Not a FC, FD or Table - KWX_ItemTypes"},
      {"MEMBER", "FALSE", "TopologyMembership"},
      {"TOPOLOGICAL", "FALSE", "controller dataset"},
      {"INDATASET", "TRUE", ""},
  };
  // An empty notice means that the notice is not checked, not that none may be raised. The others
  // are matched as fragments, so the text around them may vary.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(ask("is_simple", c.table), c.answer);
    if (*c.notice) {
      EXPECT_NE(editor_->last_notice().find(c.notice), std::string::npos) << editor_->last_notice();
    }
  }
}

// Keeps two outcomes apart: "<null>" when the class is known but its definition lacks the element,
// and "NOT REGISTERED" when the class itself is unknown.
TEST_F(KwxClasses, DefinitionFieldsAndMissingElements) {
  add_item("{I1}", "ROADS",
           "<OIDFieldName>objectid</OIDFieldName><Versioned>true</Versioned><HasGlobalID>true</HasGlobalID>"
           "<GlobalIDFieldName>gid</GlobalIDFieldName>");
  // Holds a field name although HasGlobalID is false. The expected NULL shows that the flag wins
  // over the name. There is no OIDFieldName or Versioned element either, so those answers are NULL
  // too.
  add_item("{I2}", "BARE", "<HasGlobalID>false</HasGlobalID><GlobalIDFieldName>gid</GlobalIDFieldName>");
  // The view of a multiversioned table answers for its base table.
  register_table("roads", 8, "roads_mv");
  struct Case {
    const char* fn;
    const char* table;
    const char* answer;
  } cases[] = {
      {"rowid_name", "ROADS", "objectid"},     {"rowid_name", "roads_mv", "objectid"},
      {"rowid_name", "BARE", "<null>"},        {"is_versioned", "ROADS", "TRUE"},
      {"is_versioned", "BARE", "<null>"},      {"globalid_name", "ROADS", "gid"},
      {"globalid_name", "BARE", "<null>"},     {"rowid_name", "nowhere", "NOT REGISTERED"},
      {"is_versioned", "nowhere", "NOT REGISTERED"}, {"globalid_name", "nowhere", "NOT REGISTERED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.table);
    EXPECT_EQ(ask(c.fn, c.table), c.answer);
  }
}

// Flag 8 marks a multiversioned table and 262144 an archived one. The cases check each bit alone,
// both together and neither.
TEST_F(KwxClasses, RegistryViewsArchivingAndReplication) {
  register_table("roads", 8, "roads_mv");           // multiversioned
  register_table("parcels", 262144, "parcels_h");   // archived, not versioned
  // The flags come to 262152. Although a view name is stored, the archive view answer is NULL,
  // because with both bits set that view is the multiversion one.
  register_table("rivers", 8 + 262144, "rivers_mv");  // both
  register_table("plain", 0, "");
  add_item("{R1}", "ROADS", "<OIDFieldName>objectid</OIDFieldName>");
  add_item("{REP}", "", "<Replica/>");
  // This one relationship is all that separates ROADS from PARCELS for is_replicated; both have an
  // item with the same definition.
  relate("{REP}", "{R1}", kReplica);
  add_item("{P1}", "PARCELS", "<OIDFieldName>objectid</OIDFieldName>");
  struct Case {
    const char* fn;
    const char* table;
    const char* answer;
    const char* notice;
  } cases[] = {
      {"version_view_name", "roads", "roads_mv", ""},
      {"version_view_name", "nowhere", "NO VERSION VIEW FOUND", "does not have a multiversion view."},
      {"archive_view_name", "parcels", "parcels_h", ""},
      {"archive_view_name", "rivers", "<null>", "does not have a view."},
      {"archive_view_name", "plain", "<null>", "does not have a view."},
      {"is_archive_enabled", "parcels", "TRUE", ""},
      {"is_archive_enabled", "roads", "FALSE", ""},
      {"is_archive_enabled", "plain", "NOT REGISTERED", "does not exist."},
      {"is_replicated", "ROADS", "TRUE", ""},
      {"is_replicated", "roads_mv", "TRUE", ""},
      {"is_replicated", "PARCELS", "FALSE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.table);
    EXPECT_EQ(ask(c.fn, c.table), c.answer);
    if (*c.notice) {
      EXPECT_NE(editor_->last_notice().find(c.notice), std::string::npos) << editor_->last_notice();
    }
  }
  // make_catalogue() does not create the table that is made below, so this is the answer before it
  // exists.
  EXPECT_EQ(editor_->value("SELECT vyr.is_kwexstore()"), "FALSE");
  // The answer does not hang on the caller's rights on the table.
  ASSERT_EQ(q("CREATE TABLE vyr.kwx_tables_last_modified (table_name varchar(160))"), "");
  // No GRANT follows the CREATE TABLE, unlike the item tables, so the editor gets TRUE by the
  // table's existence alone.
  EXPECT_EQ(editor_->value("SELECT vyr.is_kwexstore()"), "TRUE");
}

// Replaces the table's id generator with a stub, so that both the returned id and the error path
// can be predicted without a real table behind the registry row.
TEST_F(KwxClasses, NextRowidAsksTheTablesGenerator) {
  register_table("roads", 0, "");
  // The id is part of the generator's name, i<id>_get_ids, so the stub can only be named after the
  // row has been read back.
  std::string id = q("SELECT registration_id FROM vyr.vyr_table_registry WHERE table_name = 'roads'");
  ASSERT_FALSE(id.empty());
  // The stub answers 41 + kind + n, which ties the result to the arguments. The 44 expected below
  // means that kind and n add up to 3.
  ASSERT_EQ(editor_->value("CREATE FUNCTION editor1.i" + id + "_get_ids(kind integer, n integer, OUT sql_code integer, "
              "OUT o_base_id integer) AS $$ BEGIN sql_code := 0; o_base_id := 41 + kind + n; END; $$ "
              "LANGUAGE plpgsql; GRANT EXECUTE ON FUNCTION editor1.i" + id + "_get_ids(integer, integer) TO PUBLIC"),
            "");
  EXPECT_EQ(ask("next_rowid", "roads"), "44");
  EXPECT_EQ(ask("next_rowid", "nowhere"), "-220");
  EXPECT_EQ(editor_->last_notice(), "Class editor1.nowhere not registered to the Kwexstore.");
  // A failing generator hands its code back.
  ASSERT_EQ(editor_->value("CREATE OR REPLACE FUNCTION editor1.i" + id + "_get_ids(kind integer, n integer, OUT sql_code integer, "
              "OUT o_base_id integer) AS $$ BEGIN sql_code := -51; END; $$ LANGUAGE plpgsql"),
            "");
  EXPECT_EQ(ask("next_rowid", "roads"), "-51");
  EXPECT_EQ(editor_->last_notice(), "Fail to get next row id with -51.");
}


// Uses real PostGIS columns with no registry row or item, so the answers must come from the tables
// and the PostGIS catalogue.
TEST_F(KwxClasses, SpatialColumnsOfAPostgisTable) {
  // Row 2 has NULL in both shapes and must not disturb the extents. The table named empty has no
  // rows at all, which is a different case.
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (id integer, shape public.geometry(MULTIPOLYGONM, 4326), "
                           "spot public.geometry(POINT, 4326)); CREATE TABLE editor1.empty (g public.geometry(POINT, "
                           "4326)); GRANT SELECT ON editor1.parcels, editor1.empty TO PUBLIC;"
                           "INSERT INTO editor1.parcels VALUES (1, 'SRID=4326;MULTIPOLYGONM(((0 0 1,4 0 1,4 3 1,0 0 1)))',"
                           " 'SRID=4326;POINT(-2 7)'), (2, NULL, NULL)"),
            "");
  // Extents read as code, min x, max x, min y, max y. The polygon spans x 0 to 4 and y 0 to 3,
  // giving (0,0,4,0,3); its M value of 1 plays no part. The point (-2 7) gives (0,-2,-2,7,7). NULL
  // fields print as nothing, so the empty table gives (0,,,,), a success without bounds.
  struct Case {
    std::string sql;
    std::string answer;
    std::string notice;
  } cases[] = {
      {"vyr.geometry_columns('editor1', 'PARCELS')", "shape spot", ""},
      {"vyr.geometry_columns(NULL, 'parcels')", "shape spot", ""},
      {"vyr.geometry_columns('editor1', 'nowhere')", "<null>", ""},
      {"vyr.geometry_column_type('editor1', 'parcels', 'shape')", "GEOMETRY", ""},
      {"vyr.geometry_column_type('editor1', 'parcels', 'id')", "<null>", ""},
      {"vyr.geometry_type('editor1', 'parcels', 'shape')", "MULTIPOLYGON M", ""},
      {"vyr.geometry_type('editor1', 'parcels', 'spot')", "POINT", ""},
      {"vyr.geometry_type('editor1', 'parcels', 'id')", "<null>", ""},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'parcels', 'shape', 'Calculate') e)", "(0,0,4,0,3)", ""},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'parcels', 'spot') e)", "(0,-2,-2,7,7)", ""},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'empty', 'g') e)", "(0,,,,)", ""},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'parcels', 'shape', 'metadata') e)", "(-220,,,,)", ""},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'parcels', 'shape', 'guess') e)", "(-66,,,,)",
       "Invalid option - get_extent options are 'CALCULATE' or 'METADATA'"},
      {"(SELECT e::text FROM vyr.get_extent('editor1', 'parcels', 'id', 'calculate') e)", "(-37,,,,)",
       "Class editor1.parcels does not exist."},
      {"(SELECT i_result || ' ' || COALESCE(st_srid::text, '-') || ' ' || wkid || ' ' || left(wkt, 6) FROM "
       "vyr.spatial_ref_info('editor1', 'parcels', 'shape'))",
       "0 - 4326 GEOGCS", ""},
      {"(SELECT i_result::text FROM vyr.spatial_ref_info('editor1', 'parcels', 'id'))", "-37",
       "Class editor1.parcels.id has no registered metadata."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each case yields one text value. In the spatial reference case, joining with || would turn
    // the whole line NULL if st_srid were NULL, hence the COALESCE to "-".
    EXPECT_EQ(editor_->value("SELECT " + c.sql), c.answer);
    if (!c.notice.empty()) {
      // Compared in full, unlike the fragment matches in the earlier tests, so any change of
      // wording shows up here.
      EXPECT_EQ(editor_->last_notice(), c.notice);
    }
  }
}

}  // namespace
