// The installed catalogue functions on the real server, called by the admin and by two
// editors, each over its own connection: owner checks, result codes, the version
// compare-and-set, srids from the sequence, the coordinate-system trigger, the table
// and column registry, metadata, raster columns, locators, DBTUNE and the XML catalogue.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include <libpq-fe.h>

#include "catalog/pg_catalog_functions.h"
#include "spatial_ref/pg_coordsys.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "vyr/common/progress.h"
#include "vyr/proj/rq.h"
#include "instance/pg_install.h"
#include "shared_state/pg_shared_functions.h"
#include "round_trips.h"
#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "systab_db.h"
#include "vyr_test_paths.h"

namespace vyr::pg::testing {
namespace {

// A plain autocommit connection as one role; call() answers the first value or
// "ERROR:<message>".
class Role : public PqSession {
 public:
  // A constructor cannot use ASSERT_*, because that macro returns a value, so a failed connection
  // is recorded here as a non-fatal failure together with the server's message.
  Role(const std::string& db, const char* user) : PqSession(db, user, PqStyle{true, ""}) {
    EXPECT_TRUE(ok()) << error();
  }
  // Answers are compared as text throughout, so the number 10 is "10". A statement that gives back
  // no row, such as CREATE TABLE, GRANT or UPDATE, answers an empty string when it succeeds, which
  // is why set-up statements are checked against "".
  std::string call(const std::string& sql) { return value(sql); }
};

// Runs the generators in list order, stops at the first one that fails and hands back its code, so
// a nonzero result leaves the earlier groups installed. It may run on a database that already has
// the functions: ReinstallingKeepsOneTrigger relies on that.
int install_catalog_groups(DB_INSTANCE* inst) {
  for (auto gen : {db_create_state_functions, db_create_layer_functions, db_create_registry_functions, db_create_metadata_functions,
                   db_create_spatial_ref_functions, db_create_version_functions,
                   db_create_coord_sys_functions, db_create_rascol_functions, db_create_locator_functions,
                   db_create_dbtune_functions, db_create_xml_functions})
    if (int rc = gen(inst); rc != 0) return rc;
  return 0;
}

// One template per run with the tables and these groups installed; every test copies it.
class CatalogFunctions : public ::testing::Test {
 protected:
  // The EXPECT checks let the later steps run after a failure, so one run reports every step that
  // broke; HasFailure at the end turns any of them into false. The session is a local, so its
  // connection closes on return. PostgreSQL refuses to copy a database while others are connected
  // to it.
  static bool build_template(const std::string& db) {
    Session s(db);
    if (!s.ok()) return false;
    // The instance keeps its own GEOMETRY_COLUMNS (the PostGIS-only form is tested below).
    s.get()->postgis_only = 0;
    EXPECT_EQ(install_tables(s.get()), 0);
    EXPECT_EQ(install_catalog_groups(s.get()), 0);
    EXPECT_EQ(hand_out_low_ids(db), "");
    return !::testing::Test::HasFailure();
  }
  // SpatialRefs inherits this function, so it runs for that suite too and asks for the template
  // under the same name.
  static void SetUpTestSuite() { tpl_ = shared_template("catalog_functions", build_template); }
  // Each test works in its own copy, so it may drop constraints, add rules or count whole tables
  // without disturbing another. An empty template name means the build failed; the fatal assertion
  // then skips the test body, and TearDown runs with empty pointers, on which reset() does
  // nothing.
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be set up";
    db_ = std::make_unique<ScratchDb>(tpl_);
    admin_ = std::make_unique<Role>(db_->name(), "vyr");
    ed1_ = std::make_unique<Role>(db_->name(), "editor1");
    ed2_ = std::make_unique<Role>(db_->name(), "editor2");
  }
  // The three connections close before the database object goes, because PostgreSQL will not drop
  // a database that still has sessions unless it is forced to.
  void TearDown() override {
    admin_.reset();
    ed1_.reset();
    ed2_.reset();
    db_.reset();
  }

  // A spatial reference (srid 7) and a layer of the given owner; "0" on success.
  std::string add_layer(Role& as, int id, const std::string& owner, const std::string& table) {
    // The layer names srid 7, so that reference must exist first, from add_sref7() or from
    // store(7, ...) in SpatialRefs. The extent is 0 0 10 10 and the description 'd', values the
    // tests read back. The text from draw_first goes in front of the insert in the same call and
    // is given the id about to be used. Its second argument goes with the kind of id: 5 for layers
    // here, 6 registrations, 7 raster columns, 9 versions, 10 metadata, 11 locators.
    return as.call(draw_first(db_->name(), 5, id) + "SELECT vyr.VYR_layer_def_insert(" + std::to_string(id) + ", 'd', 'db', '" + table + "', '" +
                   owner + "', '" + owner +
                   "', 'shape', 0, 0, 1, 0, 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 7, " +
                   std::to_string(id) + ", NULL)");
  }
  // The insert answers the srid it stored, so success is "7" and not "0". ASSERT_EQ returns from
  // this helper alone: if it fails, the calling test is marked failed but still runs on.
  void add_sref7() {
    ASSERT_EQ(admin_->call("SELECT vyr.VYR_sref_def_insert(7, 0, 0, 1, 0, 1, 0, 1, 'GEOGCS[]', 'd', 'EPSG', NULL, "
                           "1, 0.1, 0.1, 0.1)"),
              "7");
  }

  // Shared by all tests of the suite and set once before the first of them; an empty string marks
  // a failed build.
  static inline std::string tpl_;
  // Declared before the connections, so that even plain member destruction, which runs in reverse
  // order, closes them first.
  std::unique_ptr<ScratchDb> db_;
  std::unique_ptr<Role> admin_, ed1_, ed2_;
};

// Every writer is tried by a stranger first and by someone entitled afterwards, on the same layer.
// The refused calls must leave the row as it was, or the later values would not fit. Layer 2
// belongs to editor2 and is there to show at the end that deleting layer 1 removes one row and no
// more.
TEST_F(CatalogFunctions, LayerWritersAnswerOwnerAdminAndOtherUsers) {
  add_sref7();
  // Registering a layer in someone else's name is refused; in one's own it is not.
  EXPECT_EQ(add_layer(*ed2_, 1, "editor1", "roads"), "ERROR:Not owner of table editor1.roads");
  // The same id 1 that was just refused to editor2 is accepted here, so the refusal left no row
  // behind.
  ASSERT_EQ(add_layer(*ed1_, 1, "editor1", "roads"), "0");
  ASSERT_EQ(add_layer(*admin_, 2, "editor2", "rivers"), "0");
  ASSERT_EQ(ed1_->call("SELECT vyr.VYR_geocol_def_insert('db', 'editor1', 'editor1', 'roads', 'shape', 1, 2, 3, 2, "
                       "0, 7)"),
            "0");

  // The five statements are kept as strings because they run twice: first by editor2, who is
  // refused, then by the owner or the admin. The new values differ from those of add_layer, so a
  // change that slipped through would show.
  const std::string update = "SELECT vyr.VYR_layer_def_update(1, 'x', 1, 0, 0, 0, 0, 5, 5, 0, 0, 'K', 0, 0, 0, NULL, "
                             "NULL, NULL, NULL, 3)";
  const std::string envelope = "SELECT vyr.VYR_layer_def_envelope_update(0, 0, 9, 9, NULL, NULL, NULL, NULL, 1)";
  const std::string rename = "SELECT vyr.VYR_layer_def_change_table_name('streets', 1)";
  const std::string srid = "SELECT vyr.VYR_srid_def_update(1, 'PROJCS[]', 0.5, 0.5, 0.5)";
  const std::string del = "SELECT vyr.VYR_layer_def_delete(1)";
  for (const std::string& sql : {update, envelope, rename, srid, del})
    EXPECT_EQ(ed2_->call(sql), "ERROR:Not owner of layer 1.") << sql;
  // Reads "d10": description 'd' and maxx 10, as add_layer wrote them. An update or envelope that
  // got past the refusal would give 'x' or 9, and a delete would give no row.
  EXPECT_EQ(admin_->call("SELECT description || maxx FROM vyr.vyr_layers WHERE layer_id = 1"), "d10");

  // The order matters for the value read below: the envelope runs after the update, so its maxx of
  // 9 is the one that stays. Together with the description 'x' and the new name this gives
  // "x9streets".
  EXPECT_EQ(ed1_->call(update), "0");
  EXPECT_EQ(ed1_->call(envelope), "0");
  EXPECT_EQ(admin_->call(srid), "0");
  EXPECT_EQ(ed1_->call(rename), "0");
  EXPECT_EQ(admin_->call("SELECT description || maxx || table_name FROM vyr.vyr_layers WHERE layer_id = 1"),
            "x9streets");
  // The function is given a layer id but writes the reference the layer names: layer 1 has srid 7,
  // so row 7 now holds 'PROJCS[]' and the tolerance 0.5.
  EXPECT_EQ(admin_->call("SELECT srtext || xycluster_tol FROM public.vyr_spatial_references WHERE srid = 7"),
            "PROJCS[]0.5");
  // Missing rows: a not-found error from the check, -20 never reached for another user.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_delete(99)"), "ERROR:Layer 99 not found.");
  // Unlike delete, an envelope update for a layer that does not exist is no error: it answers 0,
  // the same as a successful one, so callers cannot tell the two apart by the code.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_envelope_update(0, 0, 1, 1, NULL, NULL, NULL, NULL, 99)"), "0");
  EXPECT_EQ(ed1_->call(del), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_layers"), "1");
}

// Several users load one layer: a user who may write the layer's table grows its extent
// to take in the rows written, and changes it in no other way; without that right the
// layer stays its owner's.
TEST_F(CatalogFunctions, AWriterOfTheLayersTableOnlyGrowsItsExtent) {
  add_sref7();
  // A real table is needed here, unlike in most tests of this suite, because the right to write is
  // a privilege that can be granted on an existing table only.
  ASSERT_EQ(ed1_->call("CREATE TABLE editor1.roads (objectid integer, shape geometry)"), "");
  ASSERT_EQ(add_layer(*ed1_, 1, "editor1", "roads"), "0");  // extent 0 0 10 10, no z or m
  // In SQL, joining text with NULL gives NULL, so an unset minz is turned into '-'; otherwise the
  // whole extent would vanish for a layer without z.
  const std::string extent = "SELECT minx || ' ' || miny || ' ' || maxx || ' ' || maxy || ' ' || "
                             "coalesce(minz::text, '-') FROM vyr.vyr_layers WHERE layer_id = 1";
  // The eight values start with minx, miny, maxx, maxy and minz, in that order; the layer id 1 is
  // added last.
  auto envelope = [](const char* values) {
    return std::string("SELECT vyr.VYR_layer_def_envelope_update(") + values + ", 1)";
  };
  EXPECT_EQ(ed2_->call(envelope("-5, 0, 20, 10, NULL, NULL, NULL, NULL")), "ERROR:Not owner of layer 1.")
      << "no right to write the table";
  ASSERT_EQ(ed1_->call("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT INSERT ON editor1.roads TO editor2"), "");
  // The cases build on one another: each starts from the extent the one before it left. The first
  // widens x from 0..10 to -5..20, the second gives z to a layer without it, and the third lowers
  // minz from 1 to 0. The other four each shrink something: maxx 20 to 19, minx -5 to -4, z
  // removed, minz 0 to 1. They are refused and the extent stays "-5 0 20 10 0". Reordering the
  // rows changes the expected results.
  struct Case {
    const char* values;
    const char* answer;
    const char* extent;
  } cases[] = {
      {"-5, 0, 20, 10, NULL, NULL, NULL, NULL", "0", "-5 0 20 10 -"},
      {"-5, 0, 20, 10, 1, 2, NULL, NULL", "0", "-5 0 20 10 1"},
      {"-5, 0, 20, 10, 0, 3, NULL, NULL", "0", "-5 0 20 10 0"},
      {"-5, 0, 19, 10, 0, 3, NULL, NULL", "ERROR:Not owner of layer 1.", "-5 0 20 10 0"},
      {"-4, 0, 20, 10, 0, 3, NULL, NULL", "ERROR:Not owner of layer 1.", "-5 0 20 10 0"},
      {"-5, 0, 20, 10, NULL, NULL, NULL, NULL", "ERROR:Not owner of layer 1.", "-5 0 20 10 0"},
      {"-5, 0, 20, 10, 1, 3, NULL, NULL", "ERROR:Not owner of layer 1.", "-5 0 20 10 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(ed2_->call(envelope(c.values)), c.answer);
    // The stored extent is checked after refusals as well, since an error message alone would not
    // prove that the row is unchanged.
    EXPECT_EQ(admin_->call(extent), c.extent);
  }
  // The owner sets it as it likes.
  EXPECT_EQ(ed1_->call(envelope("0, 0, 10, 10, NULL, NULL, NULL, NULL")), "0");
  // The owner has just done what the writer could not: shrunk the extent and taken z away again,
  // so minz reads as '-'.
  EXPECT_EQ(admin_->call(extent), "0 0 10 10 -");
}

// Reaches the result codes that follow a passed owner check. A rewrite rule with DO INSTEAD
// NOTHING leaves the row visible to SELECT, so the check finds the layer and its owner, while the
// UPDATE or DELETE that follows touches no row.
TEST_F(CatalogFunctions, LayerCodesForVanishedRowsAndUnknownSrid) {
  add_sref7();
  ASSERT_EQ(add_layer(*admin_, 1, "editor1", "roads"), "0");
  // The srid the layer names has no reference row: -255.
  ASSERT_EQ(admin_->call("ALTER TABLE vyr.vyr_layers DROP CONSTRAINT layers_fk"), "");
  // This works only once the constraint layers_fk is gone, since srid 8 has no reference row. It
  // must also come before the rule "hide", which would swallow this update as well.
  ASSERT_EQ(admin_->call("UPDATE vyr.vyr_layers SET srid = 8 WHERE layer_id = 1"), "");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_srid_def_update(1, 'x', 1, 1, 1)"), "-255");
  // Update and delete of a row that disappears under the check: -1005 and -20.
  ASSERT_EQ(admin_->call("CREATE RULE hide AS ON UPDATE TO vyr.vyr_layers DO INSTEAD NOTHING"), "");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_update(1, 'x', 1, 0, 0, 0, 0, 5, 5, 0, 0, 'K', 0, 0, 0, NULL, "
                       "NULL, NULL, NULL, 3)"),
            "-1005");
  // The update rule does not cover deletes, so a second rule is needed before the delete can find
  // its row yet remove nothing.
  ASSERT_EQ(admin_->call("CREATE RULE keep AS ON DELETE TO vyr.vyr_layers DO INSTEAD NOTHING"), "");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_delete(1)"), "-20");
}

// Follows one row of vyr_geometry_columns through its life: registered, completed, changed by way
// of the layer functions, and removed with the layer. After the registration itself, the owner
// never has to touch the row directly.
TEST_F(CatalogFunctions, GeometryColumnsFollowTheLayerAndTheirOwner) {
  add_sref7();
  ASSERT_EQ(add_layer(*ed1_, 1, "editor1", "roads"), "0");
  const std::string reg = "SELECT vyr.VYR_geocol_def_insert('db', 'editor1', 'editor1', 'roads', 'shape', 1, 2, 3, "
                          "2, 0, 7)";
  EXPECT_EQ(ed2_->call(reg), "ERROR:Not owner of table editor1.roads");
  ASSERT_EQ(ed1_->call(reg), "0");
  // Registered again with a storage type: the key refuses the second row.
  EXPECT_NE(ed1_->call(reg).find("duplicate key"), std::string::npos);
  // A row registered with defaults is completed rather than duplicated.
  ASSERT_EQ(admin_->call("UPDATE vyr.vyr_geometry_columns SET storage_type = NULL"), "");
  // The same statement that hit the key a moment ago now succeeds, because the existing row has no
  // storage type and is filled in instead of a second one being added.
  EXPECT_EQ(ed1_->call(reg), "0");
  // Reads "11", which is not eleven but a count of 1 followed by storage type 1: still one row,
  // and the type is back.
  EXPECT_EQ(admin_->call("SELECT count(*)::text || max(storage_type) FROM vyr.vyr_geometry_columns"), "11");

  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_update(1, 'x', 1, 0, 0, 0, 0, 5, 5, 0, 0, 'K', 0, 0, 0, NULL, "
                       "NULL, NULL, NULL, 9)"),
            "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_change_table_name('streets', 1)"), "0");
  // Both parts came through the layer: the last argument 9 of the layer update became the geometry
  // type, and the layer's rename changed the table name. The next call must therefore use
  // 'streets'.
  EXPECT_EQ(admin_->call("SELECT f_table_name || geometry_type FROM vyr.vyr_geometry_columns"), "streets9");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_geocol_def_delete('db', 'editor1', 'streets', 'shape')"),
            "ERROR:Not owner of table editor1.streets");
  // The row was refused to editor2 just above and is still there; deleting the layer takes it
  // away, as the count of 0 shows.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_delete(1)"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_geometry_columns"), "0");
}

TEST_F(CatalogFunctions, TableNamesLongerThanSixtyFourCharactersPass) {
  add_sref7();
  // PostgreSQL cuts its own identifiers at 63 bytes by default, so no table can have this name.
  // Here it is plain text in the catalogue, and the functions must carry it whole through their
  // own variables.
  std::string long_name(120, 't');
  ASSERT_EQ(add_layer(*ed1_, 1, "editor1", long_name), "0");
  // Written straight into the table, so that the srid update and the rename below have a geometry
  // column row with the same long name to deal with.
  ASSERT_EQ(admin_->call("INSERT INTO vyr.vyr_geometry_columns VALUES ('db', 'editor1', 'editor1', '" + long_name +
                         "', 'shape', 1, 0, 0, 2, 0, 7)"),
            "");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_srid_update(7, 1)"), "0");
  // The rename goes from a name of 120 characters to one of 128.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_layer_def_change_table_name('" + std::string(128, 'u') + "', 1)"), "0");
}

// Two references are drawn by editor1: "first" is then used by a layer and updated, "second" stays
// unused and is deleted. Srids 0 and 42 belong to the admin, and 77 does not exist.
TEST_F(CatalogFunctions, SpatialReferenceSridsAndOwnership) {
  // Everything after the srid, with the leading comma and the closing parenthesis, so a call is
  // built from the function name, a srid and this text.
  const std::string tail = ", 0, 0, 1, 0, 1, 0, 1, 'GEOGCS[]', 'd', 'EPSG', NULL, 1, 0.1, 0.1, 0.1)";
  // 0 draws from the sequence, -1 stores 0, anything else stays.
  std::string first = ed1_->call("SELECT vyr.VYR_sref_def_insert(0" + tail);
  std::string second = ed1_->call("SELECT vyr.VYR_sref_def_insert(0" + tail);
  // atoi turns an "ERROR:..." answer into 0, so this check also catches a failed insert, and the
  // message then shows the answer.
  ASSERT_GT(std::atoi(first.c_str()), 0) << first;
  // Nothing else draws from the sequence in this private database between the two inserts, so the
  // values must be neighbours.
  EXPECT_EQ(std::atoi(second.c_str()), std::atoi(first.c_str()) + 1);
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_sref_def_insert(-1" + tail), "0");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_sref_def_insert(42" + tail), "42");
  // rfind with position 0 is a test for the beginning of the string; the rest of the server's
  // message is left open. The test result 0u means the answer starts with the expected words.
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_sref_def_insert(42" + tail).rfind("ERROR:duplicate key", 0), 0u);

  // Only the admin names a srid: a user's reference takes the next one.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_sref_def_insert(43" + tail), "ERROR:Not owner of spatial reference 43.");
  // The admin's shorthand -1 for srid 0 is refused as well, and the message names the srid as it
  // was passed, before it would be turned into 0.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_sref_def_insert(-1" + tail), "ERROR:Not owner of spatial reference -1.");

  // Update writes org_coordsys_id, insert wrote cs_id. A user changes only the references
  // that user added: editor1's own one (used by its layer), not the install's (the
  // admin's, srid 0 and 42 here) nor, for editor2, editor1's.
  const auto update = [](const std::string& srid) {
    return "SELECT vyr.VYR_sref_def_update(" + srid + ", 0, 0, 1, 0, 1, 0, 1, 'PROJCS[]', 'd', 'EPSG', 5, 1, 0.1, "
           "0.1, 0.1)";
  };
  // The layer is built by hand because add_layer is fixed to srid 7, while this one must use the
  // srid just drawn.
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 5, 1) + "SELECT vyr.VYR_layer_def_insert(1, 'd', 'db', 'roads', 'editor1', 'editor1', 'shape', 0, 0, "
                       "1, 0, 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL, 0, 'K', 0, 0, 0, " + first + ", 1, NULL)"),
            "0");
  EXPECT_EQ(ed2_->call(update(first)), "ERROR:Not owner of spatial reference " + first + ".");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_sref_def_delete(" + first + ")"),
            "ERROR:Not owner of spatial reference " + first + ".");
  EXPECT_EQ(ed1_->call(update(first)), "0");
  // Reads "PROJCS[]5": the new text and the 5 the update passes as org_coordsys_id.
  EXPECT_EQ(admin_->call("SELECT srtext || org_coordsys_id FROM public.vyr_spatial_references WHERE srid = " + first),
            "PROJCS[]5");
  // For an editor, a reference that belongs to someone else (0 and 42) and one that does not exist
  // (77) give the same answer. The admin passes the owner check and therefore learns, further
  // down, that 77 is not there.
  for (const char* srid : {"0", "42", "77"}) {
    EXPECT_EQ(ed1_->call(update(srid)), std::string("ERROR:Not owner of spatial reference ") + srid + ".");
    EXPECT_EQ(ed2_->call(std::string("SELECT vyr.VYR_sref_def_delete(") + srid + ")"),
              std::string("ERROR:Not owner of spatial reference ") + srid + ".");
  }
  // Reads "2GEOGCS[]": both rows are still there with their old text. max() is enough for that,
  // because 'PROJCS[]' sorts after 'GEOGCS[]' and would show if even one row had been updated.
  EXPECT_EQ(admin_->call("SELECT count(*) || max(srtext) FROM public.vyr_spatial_references WHERE srid IN (0, 42)"),
            "2GEOGCS[]");
  EXPECT_EQ(admin_->call(update("77")), "ERROR:Could not update Spatial Reference entry.");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_sref_def_delete(77)"), "ERROR:Spatial Reference entry not found.");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_sref_def_delete(0)"), "0");
  // editor1 removes its own unused reference; the record of its owner goes with it.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_sref_def_delete(" + second + ")"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_sref_owners WHERE srid = " + second), "0");
}

TEST_F(CatalogFunctions, CoordinateSystemsAreTheAdminsAndClassifiedOnInsert) {
  // The definition is written as an SQL expression with its own quotes, so that the last row can
  // pass the keyword NULL and not the text 'NULL'. The type follows from how the definition
  // begins; empty, NULL and other beginnings are all UNSPECIFIED.
  const struct {
    int id;
    const char* definition;
    const char* type;
  } cases[] = {
      {4326, "'GEOGCS[\"GCS_WGS_1984\"]'", "GEOGRAPHIC"},
      {3857, "'PROJCS[\"WGS_1984_Web_Mercator\"]'", "PROJECTED"},
      {5, "'VERTCS[\"x\"]'", "UNSPECIFIED"},
      {6, "''", "UNSPECIFIED"},
      {7, "NULL", "UNSPECIFIED"},
  };
  for (const auto& c : cases) {
    std::string id = std::to_string(c.id);
    ASSERT_EQ(admin_->call("SELECT vyr.VYR_coord_sys_def_insert(" + id + ", 'n', 'EPSG', " + c.definition + ", 'd')"),
              "0");
    EXPECT_EQ(admin_->call("SELECT type FROM vyr.vyr_coordinate_systems WHERE id = " + id), c.type) << id;
  }
  // The trigger also fires on update.
  ASSERT_EQ(admin_->call("UPDATE vyr.vyr_coordinate_systems SET definition = 'PROJCS[]' WHERE id = 5"), "");
  EXPECT_EQ(admin_->call("SELECT type FROM vyr.vyr_coordinate_systems WHERE id = 5"), "PROJECTED");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_coord_sys_def_insert(9, 'n', 'o', 'GEOGCS[]', 'd')"),
            "ERROR:Not owner of table vyr.vyr_coordinate_systems");
}

// An editor's first layer may need a system the table lacks: another user adds only an
// EPSG system PostGIS knows, under PostGIS's own definition, and never replaces a row.
TEST_F(CatalogFunctions, OtherUsersAddOnlyKnownEpsgSystemsWithPostgisDefinitions) {
  const std::string refused = "ERROR:Not owner of table vyr.vyr_coordinate_systems";
  // The order matters for the last two rows: the false definition for 3395 is accepted and adds
  // the row, and only then can the same code be refused as already present.
  const struct {
    const char* what;
    const char* args;
    const char* answer;  // nullptr: refused
  } cases[] = {
      {"a code PostGIS lacks", "9, 'n', 'EPSG', 'GEOGCS[]', 'd'", nullptr},
      {"another authority", "3395, 'n', 'TULO', 'PROJCS[]', 'd'", nullptr},
      {"a code above the EPSG range", "200001, 'n', 'EPSG', 'PROJCS[]', 'd'", nullptr},
      {"no code", "NULL, 'n', 'EPSG', 'PROJCS[]', 'd'", nullptr},
      {"a known code, with a false definition", "3395, 'fake', 'EPSG', 'GEOGCS[\"fake\"]', 'fake'", "0"},
      {"the same code again", "3395, 'n', 'EPSG', 'PROJCS[]', 'd'", "ERROR:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is compared over the length of the expected text, so "ERROR:" matches any error
    // message, while a refusal must match in full.
    std::string got = ed1_->call(std::string("SELECT vyr.VYR_coord_sys_def_insert(") + c.args + ")");
    if (!c.answer)
      EXPECT_EQ(got, refused);
    else
      EXPECT_EQ(got.substr(0, std::strlen(c.answer)), c.answer) << got;
  }
  // The two refused EPSG codes left no row. 3395 is not in the list because a later case adds it.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id IN (9, 200001)"), "0");
  // The row carries PostGIS's text and name, not the caller's.
  EXPECT_EQ(admin_->call("SELECT c.definition = r.srtext FROM vyr.vyr_coordinate_systems c "
                         "JOIN public.spatial_ref_sys r ON r.srid = c.id WHERE c.id = 3395"),
            "t");
  // The caller claimed a GEOGCS definition, yet the type is PROJECTED, so the row was classified
  // by PostGIS's text. A boolean joined to text reads "true", while the single boolean column
  // above comes back as "t".
  EXPECT_EQ(admin_->call("SELECT organization || ':' || type || ':' || (name <> 'fake') || ':' || "
                         "(description <> 'fake') FROM vyr.vyr_coordinate_systems WHERE id = 3395"),
            "EPSG:PROJECTED:true:true");
}

// An instance an older install made keeps the srid insert nobody calls, which took any
// srid as the admin with no owner: the upgrade drops it, whichever signature it has.
TEST_F(CatalogFunctions, UpgradeDropsTheUnownedSridInsert) {
  // Builds two old functions that differ in their number type alone. PostgreSQL tells overloads
  // apart by parameter types, so both exist side by side, and a drop that named one signature
  // would leave the other.
  for (const char* type : {"NUMERIC", "FLOAT"}) {
    std::string t(type), args = "i_srid INTEGER";
    // Adds the seven number parameters n0 to n6. With the srid before them and the text, the flags
    // and three more numbers after them, each function has 13 parameters.
    for (int i = 0; i < 7; ++i) args += ", n" + std::to_string(i) + " " + t;
    args += ", i_srtext VARCHAR, i_object_flags INTEGER, a " + t + ", b " + t + ", c " + t;
    ASSERT_EQ(admin_->call("CREATE FUNCTION vyr.VYR_srid_def_insert(" + args +
                           ") RETURNS INTEGER LANGUAGE sql SECURITY DEFINER AS 'SELECT 0'"),
              "");
  }
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(db_create_layer_functions(s.get()), 0);
  // The names are compared in lower case because PostgreSQL folds an unquoted name, so
  // VYR_srid_def_insert is stored as vyr_srid_def_insert. The result 0 covers both overloads.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                         "n.nspname = 'vyr' AND p.proname = 'vyr_srid_def_insert'"),
            "0");
}

TEST_F(CatalogFunctions, ReinstallingKeepsOneTrigger) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  // With the template's own installation, the coordinate-system functions are now installed for
  // the second time, and the next line does it a third time. One trigger must be left, since two
  // of the same kind would both fire on each insert.
  ASSERT_EQ(db_install_coord_sys_functions(s.get()), 0);
  ASSERT_EQ(install_catalog_groups(s.get()), 0);
  EXPECT_EQ(admin_->call("SELECT count(*) FROM pg_trigger WHERE tgname = 'vyr_coord_sys_insert_tg'"), "1");
  // Owned by the admin, running with its rights and a pinned search path.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                         "n.nspname = 'vyr' AND (p.proname LIKE 'vyr_layer%' OR p.proname LIKE 'vyr_sref%' OR "
                         "p.proname LIKE 'vyr_versions%') AND (NOT p.prosecdef OR pg_get_userbyid(p.proowner) <> "
                         "'vyr' OR NOT 'search_path=vyr, pg_catalog, pg_temp' = ANY (p.proconfig))"),
            "0");
}

TEST_F(CatalogFunctions, VersionNamesRulesAndOwners) {
  // Each attempt takes a new id, refused ones included, so a result depends on the name and the
  // owner and not on an id used twice.
  int next_id = 10;
  // The rule is the last argument. With 1, a name already taken gets a number added; with 2, it is
  // an error.
  const auto insert = [&](Role& as, const std::string& name, const std::string& owner, int rule) {
    const int id = next_id++;
    return as.call(draw_first(db_->name(), 9, id) + "SELECT vyr.VYR_versions_def_insert('" + name + "', '" + owner +
                   "', " + std::to_string(id) + ", 1, 0, 'd', 'DEFAULT', 'vyr', 1, LOCALTIMESTAMP, " +
                   std::to_string(rule) + ")");
  };
  // Spaces around the name are removed and the owner is folded to lower case, so this row is
  // 'edits' of 'editor1' and the two inserts that follow collide with it.
  EXPECT_EQ(insert(*ed1_, "  edits ", "EDITOR1", 1), "0");
  EXPECT_EQ(insert(*ed1_, "edits", "editor1", 1), "0");
  EXPECT_EQ(insert(*ed1_, "edits", "editor1", 1), "0");
  EXPECT_EQ(insert(*ed1_, "edits", "editor1", 2), "ERROR:Version edits already exists.");
  // Three inserts under rule 1 gave edits, edits1 and edits2; the refused one under rule 2 added
  // nothing.
  EXPECT_EQ(admin_->call("SELECT string_agg(name, ',' ORDER BY name) FROM vyr.vyr_versions WHERE owner = 'editor1'"),
            "edits,edits1,edits2");
  std::string n64(64, 'v');
  EXPECT_EQ(insert(*ed1_, n64, "editor1", 1), "0");
  // The name is accepted once at 64 characters. The second time a number would have to be added,
  // which would make at least 65, so the function gives up with an error and does not cut the
  // name.
  EXPECT_EQ(insert(*ed1_, n64, "editor1", 1), "ERROR:Unable to generate a name for " + n64);
  // Versions in another user's name: refused for editors, allowed for the admin.
  EXPECT_EQ(insert(*ed2_, "mine", "editor1", 1), "-25");
  EXPECT_EQ(insert(*admin_, "mine", "editor1", 1), "0");

  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_rename('x', 'edits', 'editor1')"), "-25");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_update(0, 'z', 'edits', 'editor1')"), "-25");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_delete('editor1', 'edits')"), "-25");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_update(0, 'z', 'edits', 'EDITOR1')"), "0");
  // Rename answers the number of versions it changed, 1 here and 0 for the unknown name below,
  // whereas update and delete answer 0 for success. A 0 therefore means different things depending
  // on the function.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_rename('renamed', 'edits', 'EDITOR1')"), "1");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_rename('x', 'nothing', 'editor1')"), "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_delete('EDITOR1', 'renamed')"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_versions WHERE name = 'renamed'"), "0");
}

TEST_F(CatalogFunctions, DefaultVersionAndParentsAreKept) {
  // The owner is tried in three spellings, because the functions fold its case: the protection of
  // vyr's DEFAULT must hold however the caller writes the name.
  for (const char* owner : {"vyr", "VYR", "Vyr"}) {
    EXPECT_EQ(admin_->call(std::string("SELECT vyr.VYR_versions_def_delete('") + owner + "', 'DEFAULT')"), "-25");
    EXPECT_EQ(admin_->call(std::string("SELECT vyr.VYR_versions_def_rename('x', 'DEFAULT', '") + owner + "')"), "-25");
  }
  // The protection belongs to the owner vyr and the name together: an editor may have a version
  // called DEFAULT too, and may rename it, as happens below.
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 9, 6) + "SELECT vyr.VYR_versions_def_insert('DEFAULT', 'editor1', 6, 0, 0, 'd', 'DEFAULT', 'vyr', 1, "
                       "LOCALTIMESTAMP, 2)"),
            "0");
  // The parent is editor1's own DEFAULT, id 6, with its owner written 'Editor1'. The mixed case
  // must not keep the functions below from seeing this child.
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 9, 7) + "SELECT vyr.VYR_versions_def_insert('child', 'editor1', 7, 0, 0, 'd', 'DEFAULT', 'Editor1', "
                       "6, LOCALTIMESTAMP, 2)"),
            "0");
  // A version that is the parent of another cannot be deleted, even by its owner.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_delete('editor1', 'DEFAULT')"), "-285");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_rename('base', 'DEFAULT', 'editor1')"), "1");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_rename_parent('base', 'DEFAULT', 'editor1')"), "-25");
  // Renaming a version leaves its children pointing to the old name, so a second call is needed:
  // it takes the new name, the old name and the owner, and answers how many children it changed, 1
  // here.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_rename_parent('base', 'DEFAULT', 'editor1')"), "1");
  EXPECT_EQ(admin_->call("SELECT parent_name FROM vyr.vyr_versions WHERE name = 'child'"), "base");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_versions WHERE owner = 'vyr' AND name = 'DEFAULT'"), "1");
}

// The last argument of change_state is the state the caller believes the version to be in. The
// move happens only if that is still true, and the answer is the number of versions moved: 1 for
// the winner and 0 for a caller who came too late. Negative codes are refusals.
TEST_F(CatalogFunctions, VersionStateChangeIsACompareAndSet) {
  // The value after the id makes the difference between the two versions: 1 makes 'pub' public, 0
  // makes 'priv' private. Both start in state 0.
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 9, 5) + "SELECT vyr.VYR_versions_def_insert('pub', 'editor1', 5, 1, 0, 'd', 'DEFAULT', 'vyr', 1, "
                       "LOCALTIMESTAMP, 2)"),
            "0");
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 9, 6) + "SELECT vyr.VYR_versions_def_insert('priv', 'editor1', 6, 0, 0, 'd', 'DEFAULT', 'vyr', 1, "
                       "LOCALTIMESTAMP, 2)"),
            "0");
  // editor1's 10 and 12 under state 0, editor2's 11 under 10.
  ASSERT_EQ(admin_->call("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, "
                         "lineage_name) VALUES (10, 'editor1', LOCALTIMESTAMP, 0, 10), (11, 'editor2', "
                         "LOCALTIMESTAMP, 10, 10), (12, 'editor1', LOCALTIMESTAMP, 0, 12); INSERT INTO "
                         "vyr.vyr_state_lineages VALUES (10, 0), (10, 10), (10, 11), (12, 0), (12, 12)"),
            "");
  // A version only moves to a state that exists, whoever asks.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_change_state(99, 'pub', 'editor1', 0)"), "-172");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_versions_def_change_state(99, 'DEFAULT', 'vyr', 0)"), "-172");
  // The refused moves to the missing state 99 changed nothing: all three versions are still in
  // state 0.
  EXPECT_EQ(admin_->call("SELECT string_agg(name || state_id, ',' ORDER BY name) FROM vyr.vyr_versions"),
            "DEFAULT0,priv0,pub0");
  // Two connections move the public version from state 0: one wins.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_change_state(10, 'pub', 'editor1', 0)"), "1");
  // editor2 still expects state 0, but the line above moved the version to 10, so nothing happens
  // and the answer is 0. With the right expectation, 10, the next call moves it to 11, which lies
  // under 10 in the lineage.
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_change_state(11, 'pub', 'editor1', 0)"), "0");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_change_state(11, 'pub', 'EDITOR1', 10)"), "1");
  // State 11 is where the next check starts: going back from 11 to 10 is refused to editor2 even
  // though the expected state is right.
  EXPECT_EQ(admin_->call("SELECT state_id FROM vyr.vyr_versions WHERE name = 'pub'"), "11");
  // Another user's version moves only forward.
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_change_state(10, 'pub', 'editor1', 11)"), "-25");
  // A private version moves for its owner only.
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_versions_def_change_state(12, 'priv', 'editor1', 0)"), "-25");
  // The very move refused to editor2 succeeds for the owner, so the state and the expectation were
  // valid and the refusal came from the version being private.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_versions_def_change_state(12, 'priv', 'editor1', 0)"), "1");
}

// One table's registration with id 4 is followed together with the rows that depend on it: a
// column entry, two metadata rows and an entry in vyr_mvtables_modified. The test shows which of
// them a rename and a delete carry along.
TEST_F(CatalogFunctions, RegistrationsColumnEntriesAndMetadataFollowTheirOwner) {
  // Registered names reach 128 characters: a rename from and to 120 characters passes.
  const std::string t(60, 'd');
  // At 60 characters the name still fits PostgreSQL's limit of 63 bytes, so the table really
  // exists. The 120-character name used later lives in the catalogue alone.
  ASSERT_EQ(ed1_->call("CREATE TABLE editor1." + t + " (a integer)"), "");
  const std::string reg = "SELECT vyr.VYR_registry_def_insert(4, 'db', '" + t +
                          "', 'editor1', 'editor1', 'objectid', 'd', 0, 0, 'K', 0, NULL)";
  EXPECT_EQ(ed2_->call(draw_first(db_->name(), 6, 4) + reg), "ERROR:Not owner of table editor1." + t);
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 6, 4) + reg), "0");

  const std::string column = "SELECT vyr.VYR_column_registry_def_insert('db', '" + t +
                             "', 'editor1', 'a', 1, 4, 0, 'd', 0, NULL)";
  EXPECT_EQ(ed2_->call(column), "ERROR:Not owner of table editor1." + t);
  ASSERT_EQ(ed1_->call(column), "0");
  // Unregistered tables get no column entries.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_column_registry_def_insert('db', 'other', 'editor1', 'a', 1, 4, 0, 'd', 0, "
                       "NULL)"),
            "-1");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_column_registry_def_update('db', '" + t +
                       "', 'editor1', 'a', 2, 8, 0, 'e', 0, NULL)"),
            "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_column_registry_def_update_column_name('db', '" + t + "', 'editor1', 'a', 'b')"),
            "0");
  // Reads "b2": the column was renamed from a to b, and the update before it set the type to 2.
  EXPECT_EQ(admin_->call("SELECT column_name || vyr_type FROM vyr.vyr_column_registry"), "b2");

  // The loop value serves as both the metadata id and the object type, so row 1 has type 1 and row
  // 2 has type 2, both under the same object name. The rename below treats the two types
  // differently.
  for (const char* type : {"1", "2"})
    ASSERT_EQ(ed1_->call(draw_first(db_->name(), 10, std::atoi(type)) + "SELECT vyr.VYR_metadata_def_insert(" +
                         type + ", '" + t + "', 'db', 'editor1', " + type + ", 'c', 'p', 'v', 'd')"),
              "0");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_metadata_def_insert(3, 'x', 'db', 'editor1', 1, 'c', 'p', 'v', 'd')"),
            "ERROR:Not owner of table editor1.x");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_metadata_def_update(1, 'c', 'p', 'w', 'd', LOCALTIMESTAMP)"),
            "ERROR:Not owner of table editor1." + t);

  // Guarded registry changes answer -1 for another user and for a missing registration.
  const std::string rename = "SELECT vyr.VYR_registry_def_change_table_name('" + std::string(120, 'e') + "', 4)";
  EXPECT_EQ(ed2_->call(rename), "-1");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_registry_def_update(4, 'x', 'd', 0, 'K', 0, NULL)"), "-1");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_registry_def_delete(4)"), "-1");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_registry_def_update(99, 'x', 'd', 0, 'K', 0, NULL)"), "-1");
  EXPECT_EQ(ed1_->call(rename), "0");
  // Each table holds a single row, so the join without a condition gives one line. The rename
  // reached the registration and its column entry.
  EXPECT_EQ(admin_->call("SELECT length(r.table_name) || '/' || length(c.table_name) FROM vyr.vyr_table_registry r, "
                         "vyr.vyr_column_registry c"),
            "120/120");
  // Reads "1:120,2:60": the rename followed the metadata row of object type 1 and left the one of
  // type 2 with the old name.
  EXPECT_EQ(admin_->call("SELECT string_agg(object_type || ':' || length(object_name), ',' ORDER BY object_type) "
                         "FROM vyr.vyr_metadata"),
            "1:120,2:60");
  // Renaming back tests a 120-character name as the old one, and it restores the name that the
  // refusal of the metadata delete further down expects.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_registry_def_change_table_name('" + t + "', 4)"), "0");
  EXPECT_EQ(admin_->call("SELECT length(table_name) FROM vyr.vyr_table_registry"), "60");

  // Gives editor2's clear something to remove; the count of 1 afterwards shows that its -1 left
  // the row in place.
  ASSERT_EQ(admin_->call("INSERT INTO vyr.vyr_mvtables_modified VALUES (0, 4)"), "");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_registry_clear_modified(4)"), "-1");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_mvtables_modified"), "1");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_registry_def_delete(4)"), "0");
  // Deleting the registration also removed its column entry and its modified entry, so the sum
  // over the three tables is 0. The metadata rows are not part of this: both are still there for
  // the deletes below.
  EXPECT_EQ(admin_->call("SELECT (SELECT count(*) FROM vyr.vyr_table_registry) + (SELECT count(*) FROM "
                         "vyr.vyr_column_registry) + (SELECT count(*) FROM vyr.vyr_mvtables_modified)"),
            "0");

  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_metadata_def_delete(1, -1, -1, -1, -1, -1, -1, -1, -1, -1)"),
            "ERROR:Not owner of table editor1." + t);
  // The function takes ten ids at once. Unused places are filled with -1, as above, or by
  // repeating an id, as here; naming row 2 ten times still removes one row and answers 0.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_metadata_def_delete(2, 2, 2, 2, 2, 2, 2, 2, 2, 2)"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_metadata"), "1");
}

TEST_F(CatalogFunctions, RasterColumnsAndLocatorsChangeForTheirOwnerOnly) {
  add_sref7();
  // The owner is a parameter, but the raster column id 1 and srid 7 are fixed, so add_sref7() has
  // to run first.
  const auto raster = [](const std::string& owner) {
    return "SELECT vyr.VYR_rascol_def_insert(1, 'd', 'db', '" + owner + "', '" + owner +
           "', 'img', 'raster', 0, 'K', 0, 1, 0, 7)";
  };
  EXPECT_EQ(ed2_->call(raster("editor1")), "ERROR:Not owner of rastercolumn 1.");
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 7, 1) + raster("editor1")), "0");
  // The delete stands last because the list runs twice: editor2 is refused every statement, then
  // editor1 carries out all of them, and each of the others needs the raster column to exist.
  const std::string changes[] = {
      "SELECT vyr.VYR_rascol_def_update(1, 'x', 'K2', 3, 4)",
      "SELECT vyr.VYR_rascol_def_rename('img2', 1)",
      "SELECT vyr.VYR_rascol_def_rename_column('r2', 'x', 4, 1)",
      "SELECT vyr.VYR_rascol_srid_update(1, 7)",
      "SELECT vyr.VYR_rascol_spatial_reference_update(1, 'PROJCS[]')",
      "SELECT vyr.VYR_rascol_def_delete(1)",
  };
  for (const std::string& sql : changes) EXPECT_EQ(ed2_->call(sql), "ERROR:Not owner of rastercolumn 1.") << sql;
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_raster_columns"), "1");
  for (const std::string& sql : changes) EXPECT_EQ(ed1_->call(sql), "0") << sql;
  // The text was written to the reference that the raster column names, row 7, and it stays there
  // after the raster column itself is deleted.
  EXPECT_EQ(admin_->call("SELECT srtext FROM public.vyr_spatial_references WHERE srid = 7"), "PROJCS[]");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_raster_columns"), "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_rascol_def_update(99, 'x', 'K', 0, 0)"), "ERROR:Rastercolumn 99 not found.");

  const std::string locator = "SELECT vyr.VYR_locator_def_insert(3, 'c', 1, 'd', 'loc', 'editor1')";
  EXPECT_EQ(ed2_->call(locator), "ERROR:Not owner of locator 3.");
  ASSERT_EQ(ed1_->call(draw_first(db_->name(), 11, 3) + locator), "0");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_locator_def_update(3, 'c', 2, 'x', 'loc2')"), "ERROR:Not owner of locator 3.");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_locator_def_delete(3)"), "ERROR:Not owner of locator 3.");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_locator_def_update(99, 'c', 2, 'x', 'l')"), "ERROR:Locator 99 not found.");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_locator_def_update(3, 'c', 2, 'x', 'loc2')"), "0");
  // Reads "loc22": the name 'loc2' followed by type 2.
  EXPECT_EQ(admin_->call("SELECT name || type FROM vyr.vyr_locators WHERE locator_id = 3"), "loc22");
  // The locator belongs to editor1, and the admin may delete it all the same.
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_locator_def_delete(3)"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_locators"), "0");
}

TEST_F(CatalogFunctions, DbtuneIsWrittenByTheAdminOnly) {
  // The editor's calls come before any 'KW' row exists, so each -25 is a refusal of the user and
  // does not depend on the data.
  for (const char* sql : {"SELECT vyr.VYR_dbtune_def_insert('KW', 'A', 'x')", "SELECT vyr.VYR_dbtune_def_truncate()",
                          "SELECT vyr.VYR_dbtune_def_update('KW', 'A', 'y')", "SELECT vyr.VYR_dbtune_def_delete('KW', NULL)"})
    EXPECT_EQ(ed1_->call(sql), "-25") << sql;
  for (const char* p : {"A", "B", "C"})
    ASSERT_EQ(admin_->call(std::string("SELECT vyr.VYR_dbtune_def_insert('KW', '") + p + "', 'x')"), "0");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_dbtune_def_update('KW', 'A', 'y')"), "0");
  EXPECT_EQ(admin_->call("SELECT config_string FROM vyr.vyr_dbtune WHERE keyword = 'KW' AND parameter_name = 'A'"),
            "y");
  // Delete answers the number of rows removed, so an unknown parameter name gives 0 and is no
  // error. 'A' gives 1, and NULL stands for all that is left under the keyword: B and C, so 2.
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_dbtune_def_delete('KW', 'nothing')"), "0");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_dbtune_def_delete('KW', 'A')"), "1");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_dbtune_def_delete('KW', NULL)"), "2");
  EXPECT_EQ(admin_->call("SELECT vyr.VYR_dbtune_def_truncate()"), "0");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_dbtune"), "0");
}

TEST_F(CatalogFunctions, XmlCatalogueIdsAndOwners) {
  // The insert answers the new id. It is kept as text, since it is put into later statements and
  // into the expected error messages.
  std::string a = ed1_->call("SELECT vyr.VYR_xml_indexes_def_insert('ix_a', 'editor1', 1, 'd')");
  std::string b = ed2_->call("SELECT vyr.VYR_xml_indexes_def_insert('ix_b', 'editor2', 1, 'd')");
  ASSERT_GT(std::atoi(a.c_str()), 0) << a;
  ASSERT_GT(std::atoi(b.c_str()), 0) << b;
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_xml_indexes_def_insert('ix_c', 'editor1', 1, 'd')"),
            "ERROR:Not owner of XML index ix_c.");
  // Tag ids come from one sequence, whatever the index.
  std::string t1 = ed1_->call("SELECT vyr.VYR_xml_index_tags_def_insert(" + a + ", '/a', 1, NULL, 'd', 0)");
  std::string t2 = ed2_->call("SELECT vyr.VYR_xml_index_tags_def_insert(" + b + ", '/b', 1, NULL, 'd', 0)");
  EXPECT_EQ(std::atoi(t2.c_str()), std::atoi(t1.c_str()) + 1) << t1 << " " << t2;
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_xml_index_tags_def_insert(" + a + ", '/x', 1, NULL, 'd', 0)"),
            "ERROR:Not owner of XML index " + a + ".");
  // The function takes an index id and eight tag ids, with -1 in the unused places. Here the tag
  // is in the first place and editor2 is refused; the owner's call below has it in the second
  // place, so an id counts wherever it stands.
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_xml_index_tags_def_delete(" + a + ", " + t1 + ", -1, -1, -1, -1, -1, -1, -1)"),
            "ERROR:Not owner of XML index " + a + ".");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_index_tags_def_update(" + a + ", '/a', 5, 'z', 1)"), "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_index_tags_def_delete(" + a + ", -1, " + t1 + ", -1, -1, -1, -1, -1, -1)"),
            "0");
  // What is left is editor2's tag under its own index.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_xml_index_tags"), "1");

  // An XML column belongs to a registered table, so registration 4 is written directly. It also
  // provides the owner and the name editor1.docs that the refusal below reports.
  ASSERT_EQ(admin_->call("INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, schema, "
                         "table_name, object_flags, registration_date) VALUES (4, 'db', 'editor1', 'editor1', 'docs', "
                         "0, 0)"),
            "");
  std::string col = ed1_->call("SELECT vyr.VYR_xml_columns_def_insert(4, 'doc', " + a + ", 10, 'K', 3)");
  ASSERT_GT(std::atoi(col.c_str()), 0) << col;
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_xml_columns_def_delete(" + col + ")"), "ERROR:Not owner of table editor1.docs");
  // Without a minimum id only the index changes.
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_columns_def_update(" + col + ", " + b + ", NULL, 'K9', 9)"), "0");
  // Reads the id of ix_b followed by "K3": the keyword 'K9' and the flags 9 were passed but not
  // stored, because the minimum id was NULL.
  EXPECT_EQ(admin_->call("SELECT index_id || config_keyword || xflags FROM vyr.vyr_xml_columns"), b + "K3");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_columns_def_update(" + col + ", " + a + ", 11, 'K9', 9)"), "0");
  // With the minimum id 11 all values are stored, so the end reads "K99": keyword 'K9' followed by
  // flags 9.
  EXPECT_EQ(admin_->call("SELECT index_id || config_keyword || xflags FROM vyr.vyr_xml_columns"), a + "K99");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_columns_def_delete(" + col + ")"), "0");
  EXPECT_EQ(ed2_->call("SELECT vyr.VYR_xml_indexes_def_delete('editor1', 'ix_a')"), "ERROR:Not owner of XML index ix_a.");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_indexes_def_update(" + a + ", 'ix_a2', 'e')"), "0");
  EXPECT_EQ(ed1_->call("SELECT vyr.VYR_xml_indexes_def_delete('editor1', 'ix_a2')"), "0");
  // The index left over is editor2's ix_b; ix_a was renamed to ix_a2 and deleted under that name.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_xml_indexes"), "1");
}

// An installation home in a temporary folder, named by DIZUVEV while it lives.
class Home {
 public:
  Home() {
    // This has to be a writable array and not a string literal, because mkdtemp replaces the six X
    // characters in place.
    char tmpl[] = "/tmp/vyrhome_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/etc");
    // The environment belongs to the whole process, so two Home objects alive at once would
    // overwrite each other's setting.
    setenv("DIZUVEV", dir_.c_str(), 1);
  }
  ~Home() {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(dir_);
  }
  // The shipped test file with its version line replaced and extra lines added.
  void write_cref(const std::string& version, const std::string& extra = "") {
    std::ifstream in(std::filesystem::path(vyr_test_path(VYR_PG_TEST_DATA)) / "gcspcs.cref");
    std::string line, text;
    // Reads the shipped version line and drops it; the line built next takes its place at the top,
    // so the version is the caller's while the systems are the shipped ones.
    std::getline(in, line);
    text = "0,?version?,?TULO?,?" + version + "?,??\n";
    while (std::getline(in, line)) text += line + "\n";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and is complete before a load reads it.
    std::ofstream(dir_ + "/etc/gcspcs.cref") << text << extra;
  }

 private:
  std::string dir_;
};

// The loads share one database and one home, and each depends on what the one before it left: no
// file, version 1, version 1 again, version 2, and a broken version 3.
TEST_F(CatalogFunctions, CoordinateSystemTableLoadsOnceAndRefreshesOnANewVersion) {
  Home home;
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  // The home has an etc folder but no table file yet, so the load answers -79 and stores nothing.
  EXPECT_EQ(DB_coordinate_sys_load(s.get()), -79);
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_coordinate_systems"), "0");

  // Ids at or above the limit (1,000,000 while there is no row 500000) are not loaded;
  // the unknown system (500000) is added after the file.
  home.write_cref("gcspcs test 1", "1000000,?big?,?TULO?,?big?,?GEOGCS[]?\n");
  // Keeps the numbers of the latest report. Both start at -1, so a load that reports nothing
  // cannot pass for one that ended at 0.
  struct LastReport : vyr::common::ProgressSink {
    int64_t done = -1, total = -1;
    void report(const char*, int64_t d, int64_t t) override { done = d, total = t; }
  } last;
  {
    vyr::common::ScopedProgressSink shown(&last);
    ASSERT_EQ(DB_coordinate_sys_load(s.get()), 0);
  }
  // The five systems are 2193, 3857, 4269, 4326 and 32633. Row 0 comes from the version line,
  // 1000000 is over the limit, and 500000 is not from the file, so none of these three is counted.
  EXPECT_EQ(last.total, 5) << "the progress counts systems, not the file's version row";
  EXPECT_EQ(last.done, 5);
  EXPECT_EQ(admin_->call("SELECT string_agg(id || ':' || type, ',' ORDER BY id) FROM vyr.vyr_coordinate_systems"),
            "0:UNSPECIFIED,2193:PROJECTED,3857:PROJECTED,4269:GEOGRAPHIC,4326:GEOGRAPHIC,32633:PROJECTED,"
            "500000:UNSPECIFIED");
  // Row 0 keeps the version text of the loaded file, which makes it possible to tell which version
  // the table holds.
  EXPECT_EQ(admin_->call("SELECT description FROM vyr.vyr_coordinate_systems WHERE id = 0"), "gcspcs test 1");

  // The same version again: nothing is reloaded.
  ASSERT_EQ(admin_->call("DELETE FROM vyr.vyr_coordinate_systems WHERE id = 4269"), "");
  // A row of the admin's own just above 200000, which must survive the replacement by version 2
  // below.
  ASSERT_EQ(admin_->call("SELECT vyr.VYR_coord_sys_def_insert(200001, 'mine', 'TULO', 'PROJCS[]', 'kept')"), "0");
  ASSERT_EQ(DB_coordinate_sys_load(s.get()), 0);
  // The row deleted by hand serves as a marker: a reload would have brought 4269 back.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id = 4269"), "0");

  // A new version replaces the rows below 200000 and keeps the others.
  home.write_cref("gcspcs test 2");
  ASSERT_EQ(DB_coordinate_sys_load(s.get()), 0);
  // Both rows are there: 4269 came back with the new version, and 200001 was left alone.
  EXPECT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id IN (4269, 200001)"), "2");
  EXPECT_EQ(admin_->call("SELECT description FROM vyr.vyr_coordinate_systems WHERE id = 0"), "gcspcs test 2");
  EXPECT_EQ(admin_->call("SELECT count(*) FROM pg_constraint WHERE conname = 'spatial_ref_fk1'"), "0");

  // A malformed file is reported and leaves the loaded table as it was.
  home.write_cref("gcspcs test 3", "7,?broken\n");
  // The load answers 0 although the file is broken. The failure shows in the log and in row 0,
  // which still carries version 2.
  EXPECT_EQ(DB_coordinate_sys_load(s.get()), 0);
  EXPECT_EQ(admin_->call("SELECT count(*) || description FROM vyr.vyr_coordinate_systems WHERE id = 0 GROUP BY "
                         "description"),
            "1gcspcs test 2");
  EXPECT_EQ(s.log_lines({"malformed"}).size(), 1u);
}

// No table file is loaded here, so vyr_coordinate_systems starts empty and each row found
// afterwards was added by the call itself.
TEST_F(CatalogFunctions, AuthorityOfACoordinateSystemAndItsRowOnDemand) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  const int32_t st = 0x4000000, postgis = 0x8000000;
  // The two rows with the unknown text must stay in this order: the first expects that no row
  // 500000 was stored, and the second then adds it. No row at all reads as "".
  const struct {
    const char* text;
    int32_t storage;
    const char* authority;
    int32_t code;
    const char* row;  // the row afterwards: "name|organization|type", or "" for none
  } cases[] = {
      {"EPSG:3395", st, "EPSG", 3395, "WGS 84 / World Mercator|EPSG|UNSPECIFIED"},
      {"EPSG:27700", postgis, "EPSG", 27700, "OSGB36 / British National Grid|EPSG|UNSPECIFIED"},
      {"not a coordinate system", postgis, "TULO", 500000, ""},
      {"not a coordinate system", st, "TULO", 500000, "|TULO|UNSPECIFIED"},
  };
  for (const auto& c : cases) {
    std::string authority;
    int32_t code = 0;
    ASSERT_EQ(db_coordsys_get_authority(s.get(), c.text, c.storage, &authority, &code), 0) << c.text;
    EXPECT_EQ(authority, c.authority) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(admin_->call("SELECT name || '|' || organization || '|' || type FROM vyr.vyr_coordinate_systems "
                           "WHERE id = " + std::to_string(c.code)),
              c.row)
        << c.text << " " << c.storage;
  }
}

// A PostGIS-only instance with the engine's tables, the shipped coordinate systems
// loaded and a reference record with its own text buffer.
class SpatialRefs : public CatalogFunctions {
 protected:
  // The template was built with postgis_only off; the flags are changed afterwards and for this
  // session alone. The coordinate systems must be loaded before wgs84() and store() are used,
  // since both read the definition of 4326 from that table.
  void SetUp() override {
    CatalogFunctions::SetUp();
    session_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(session_->ok());
    inst()->postgis_only = 1;
    inst()->open.system_tables = 1;
    home_.write_cref("gcspcs test 1");
    ASSERT_EQ(DB_coordinate_sys_load(inst()), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    // The record points to the fixture's own array, so writing to text_ changes the definition the
    // record carries.
    ref_->description = text_;
  }
  void TearDown() override {
    // The array is part of the fixture and was not allocated for the record, so it is detached
    // before the record is freed.
    ref_->description = nullptr;
    KxCoordRefFree(ref_);
    // This session is a further connection to the test's database, so it closes before the base
    // class lets go of the database.
    session_.reset();
    CatalogFunctions::TearDown();
  }
  DB_INSTANCE* inst() { return session_->get(); }
  // A reference like those the default seeding stores for 4326, with the given tolerance.
  void wgs84(double xy_tol) {
    // The text is copied from the same catalogue row that store() selects, so a record and a
    // stored row made by the two agree in their definition. The result is cut at 1023 characters.
    std::snprintf(text_, sizeof text_, "%s",
                  admin_->call("SELECT definition FROM vyr.vyr_coordinate_systems WHERE id = 4326").c_str());
    KxCoordRefSetOriginsUnits(ref_, -400, -400, 1e9, -100000, 10000, -100000, 10000);
    ref_->object_flags = 1;
    ref_->xy_cluster_tol = xy_tol;
  }
  // Stores z and m origins and units that differ from those in wgs84(), 0 and 1 against -100000
  // and 10000; the equality tests below match the two all the same. cs_id is put in as SQL text,
  // hence the default "NULL". std::to_string writes six decimals, so a tolerance below about
  // 0.0000005 would be stored as 0.
  void store(int srid, double xy_tol, const char* cs_id = "NULL") {
    ASSERT_EQ(admin_->call("INSERT INTO public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, "
                           "falsem, munits, srtext, object_flags, xycluster_tol, cs_id) VALUES (" +
                           std::to_string(srid) + ", -400, -400, 1e9, 0, 1, 0, 1, (SELECT definition FROM "
                           "vyr.vyr_coordinate_systems WHERE id = 4326), 1, " + std::to_string(xy_tol) + ", " +
                           cs_id + ")"),
              "");
  }

  Home home_;
  std::unique_ptr<Session> session_;
  KxCoordRef* ref_ = nullptr;
  char text_[1024] = {};
};

// Each search runs against the rows stored so far, so the expected srid changes as better
// candidates are added. The code -1 means that no equal reference was found, and -196 answers the
// storage value 0x1000.
TEST_F(SpatialRefs, EqualitySearchPrefersSeededSridsAndMatchesUnsetTolerances) {
  int32_t srid = 0;
  wgs84(0.5);
  EXPECT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), -1);
  EXPECT_EQ(db_spatial_ref_find_srid(inst(), ref_, 0x1000, &srid), -196);
  // Two equal rows outside the seeded range: the lower one.
  store(310000, 0.5);
  store(350000, 0.5);
  ASSERT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), 0);
  EXPECT_EQ(srid, 310000);
  // The search also writes the srid it found into the record, besides giving it back through the
  // pointer.
  EXPECT_EQ(ref_->srid, 310000);
  // One in 2000..299999 wins over both.
  store(5000, 0.5);
  ASSERT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), 0);
  EXPECT_EQ(srid, 5000);
  // With the system tables the xy tolerance counts; a NaN one matches a stored -1.
  wgs84(0.25);
  EXPECT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), -1);
  // The record still asks for 0.25 while the stored rows have 0.5. Without the system tables the
  // tolerance is left out of the comparison, so 5000 is found again.
  inst()->open.system_tables = 0;
  inst()->oids.st_geometry = 1;
  ASSERT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), 0);
  EXPECT_EQ(srid, 5000);
  inst()->open.system_tables = 1;
  // The stored -1 stands for an unset tolerance. 5000 has a lower srid but a real tolerance of
  // 0.5, so the search for NaN must pass over it and answer 6000.
  store(6000, -1);
  wgs84(rq_double_nan());
  ASSERT_EQ(db_spatial_ref_find_srid(inst(), ref_, kStorageStGeometry, &srid), 0);
  EXPECT_EQ(srid, 6000);
}

TEST_F(SpatialRefs, DefaultReferenceSeedsTheCodesAndTheSequenceStartsAbove) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  // Srid 0 and the five systems of the file are seeded; the unknown system 500000 gets no
  // reference.
  EXPECT_EQ(admin_->call("SELECT string_agg(srid::text, ',' ORDER BY srid) FROM public.vyr_spatial_references"),
            "0,2193,3857,4269,4326,32633");
  EXPECT_EQ(admin_->call("SELECT xyunits::float8 || ' ' || (srtext LIKE 'GEOGCS[\"GCS_WGS_1984\"%') FROM "
                         "public.vyr_spatial_references WHERE srid = 0"),
            "1000000000 true");
  EXPECT_EQ(admin_->call("SELECT organization || cs_id FROM public.vyr_spatial_references WHERE srid = 3857"),
            "EPSG3857");
  // Again: srid 0 is overwritten, nothing is added.
  ASSERT_EQ(admin_->call("UPDATE public.vyr_spatial_references SET xyunits = 5 WHERE srid = 0"), "");
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  // Reads "61000000000": a count of 6 followed by 1000000000, the xyunits of srid 0. The 5 written
  // just before has been replaced, and no seventh row was added.
  EXPECT_EQ(admin_->call("SELECT count(*)::text || max(xyunits) FILTER (WHERE srid = 0)::float8 FROM "
                         "public.vyr_spatial_references"),
            "61000000000");

  // A reference equal to none gets the next sequence value; resolving it again finds it.
  int32_t first = 0, again = 0;
  std::snprintf(text_, sizeof text_, "%s", "PROJCS[\"custom\"]");
  KxCoordRefSetOriginsUnits(ref_, -1000, -1000, 100, 0, 1, 0, 1);
  ref_->object_flags = 1;
  ref_->xy_cluster_tol = 0.01;
  // Unlike db_spatial_ref_find_srid, which answers -1 when nothing matches, this function stores
  // the reference and gives back its new srid.
  ASSERT_EQ(db_find_srid(inst(), ref_, kStorageStGeometry, &first), 0);
  EXPECT_EQ(first, 300001);
  ASSERT_EQ(db_find_srid(inst(), ref_, kStorageStGeometry, &again), 0);
  EXPECT_EQ(again, first);
  // The text names no known system, so the stored row has the authority TULO and the unknown
  // system's code 500000.
  EXPECT_EQ(admin_->call("SELECT organization || cs_id FROM public.vyr_spatial_references WHERE srid = 300001"),
            "TULO500000");
}

// Each srid stands for one case: 7 is used by a layer, 8 by a raster column, 9 by nothing, and 42
// does not exist. In use gives -256 and missing gives -255, and just one of the four deletes
// succeeds.
TEST_F(SpatialRefs, DeleteKeepsReferencesInUse) {
  store(7, 0.5);
  store(8, 0.5);
  store(9, 0.5);
  ASSERT_EQ(add_layer(*admin_, 1, "editor1", "roads"), "0");
  ASSERT_EQ(admin_->call("SELECT vyr.VYR_rascol_def_insert(1, 'd', 'db', 'editor1', 'editor1', 'img', 'raster', 0, "
                         "'K', 0, 1, 0, 8)"),
            "0");
  const struct {
    int32_t srid;
    int code;
  } cases[] = {{7, -256}, {8, -256}, {42, -255}, {9, 0}};
  for (const auto& c : cases) EXPECT_EQ(DB_spatial_ref_delete(inst(), c.srid), c.code) << c.srid;
  EXPECT_EQ(admin_->call("SELECT string_agg(srid::text, ',' ORDER BY srid) FROM public.vyr_spatial_references"),
            "7,8");
}

TEST_F(SpatialRefs, PostgisSridsComeFromTheCodeOrTheText) {
  int32_t srid = 0;
  // The last argument is the stored code: 4326 is one PostGIS knows, while 500000 is the unknown
  // system's.
  store(5000, 0.5, "4326");
  store(5001, 0.5, "500000");
  // The install's unknown system.
  ASSERT_EQ(admin_->call("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id = 500000"), "1");
  EXPECT_EQ(db_postgis_srid_exists(inst(), 4326), 0);
  EXPECT_EQ(db_postgis_srid_exists(inst(), 123456789), -999);
  wgs84(0.5);
  // The srid here is the instance's own; the look-up goes from 5000 to its stored code and answers
  // 4326.
  ref_->srid = 5000;
  ASSERT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindPostgis, &srid), 0);
  EXPECT_EQ(srid, 4326);
  // A maker's code has no PostGIS srid of its own; the text's factory code stands in.
  ref_->srid = 5001;
  ASSERT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindPostgis, &srid), 0);
  EXPECT_EQ(srid, 4326);
  std::snprintf(text_, sizeof text_, "%s", "PROJCS[\"custom\"]");
  // Neither the stored code nor the text leads to a PostGIS srid now. That is not an error: the
  // call answers 0 and the srid is -1.
  ASSERT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindPostgis, &srid), 0);
  EXPECT_EQ(srid, -1);
  // For the ST_Geometry kind nothing is translated, and the record's own srid 5001 comes back. A
  // kind that is not supported, 3 below, answers -196.
  EXPECT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindStGeometry, &srid), 0);
  EXPECT_EQ(srid, 5001);
  EXPECT_EQ(db_coordref_get_postgis_srid(inst(), ref_, 3, &srid), -196);
}

// The PostGIS srid asked for ahead on the primary (as a layer query's define does)
// serves the next look-up of that srid on the primary without a statement of its own
// while nothing ran since on either connection. For another srid, after a statement on
// the primary, after one on the secondary (here a change of the stored code, which the
// look-up must then see), after a drop, or without an answer ahead, it reads as before.
TEST_F(SpatialRefs, APostgisSridAskedAheadServesOnlyTheNextLookUpOfItsSrid) {
  store(5020, 0.5, "4326");
  store(5021, 0.5, "123456");  // no such PostGIS srid
  std::snprintf(text_, sizeof text_, "%s", "PROJCS[\"custom\"]");  // no code of its own
  DB_INSTANCE* i = inst();
  // The last row must stay last: it sets the stored code of 5020 to NULL for good, after which the
  // text "custom" gives no srid and the answer is -1. A look-up served by the earlier answer would
  // still say 4326. The column "own" is 0 only where that answer may be used.
  const struct {
    const char* what;
    int32_t ahead;        // 0: nothing asked for ahead
    const char* between;  // "primary", "secondary", "drop" or ""
    int32_t looked_up, want;
    size_t own;  // round trips of the look-up on the primary
  } cases[] = {
      {"the same srid", 5020, "", 5020, 4326, 0},
      {"another srid", 5021, "", 5020, 4326, 1},
      {"a statement on the primary", 5020, "primary", 5020, 4326, 1},
      {"dropped", 5020, "drop", 5020, 4326, 1},
      {"nothing ahead", 0, "", 5021, -1, 1},
      {"the secondary changes the row", 5020, "secondary", 5020, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ahead) {
      // The request sent ahead takes the srid from the record, which is why the record is changed
      // again before the look-up.
      ref_->srid = c.ahead;
      EXPECT_TRUE(db_postgis_srid_send_ahead(i, ref_));
    }
    const std::string between = c.between;
    int64_t one = 0;
    if (between == "primary") {
      ASSERT_EQ(db_select_int64(i, u"SELECT 1", &one), 0);
    } else if (between == "drop") {
      db_postgis_srid_ahead_drop(i);
    } else if (between == "secondary") {
      // Connection 1 is the secondary. The change must be committed below, because until then the
      // primary would go on seeing the old code 4326.
      DBCursor cur;
      cur.useConnection(1);
      cur.disableSavepoint();
      ASSERT_EQ(cur.executeImmediate(i, nullptr, u"UPDATE public.vyr_spatial_references SET cs_id = NULL WHERE srid = 5020"),
                0);
      cur.close();
      ASSERT_EQ(db_trans_commit_secondary(i), 0);
    }
    ref_->srid = c.looked_up;
    int32_t srid = 0;
    // Starts at 1, so the later check for 0 cannot pass unless the look-up really ran and set it.
    int rc = 1;
    // The final argument true is passed in this test alone; the other look-ups in these tests
    // leave it at its default.
    EXPECT_EQ(round_trips(i->primary, [&] { rc = db_coordref_get_postgis_srid(i, ref_, kKindPostgis, &srid, true); }),
              c.own);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(srid, c.want);
    EXPECT_FALSE(i->srid_ahead.sent) << "taken or dropped";
    // Whatever way the answer was used or thrown away, the connection must be back out of pipeline
    // mode with its transaction still open, or the next statement on it would run under other
    // conditions.
    EXPECT_EQ(PQpipelineStatus(i->primary), PQ_PIPELINE_OFF);
    EXPECT_EQ(PQtransactionStatus(i->primary), PQTRANS_INTRANS);
  }
}

// A stored code counts only where PostGIS knows it; else the text's factory code stands
// in. The stored code and PostGIS's answer take one statement.
TEST_F(SpatialRefs, AStoredCodeCountsWherePostgisKnowsIt) {
  store(5010, 0.5, "4326");
  store(5011, 0.5, "123456");  // no such PostGIS srid
  store(5012, 0.5);            // no code
  // The stored code wins whenever PostGIS knows it, so 5010 gives 4326 with either text. For 5011
  // and 5012 the result depends on the text: 4326 from the WGS 84 definition and -1 from the
  // custom one.
  const struct {
    int32_t srid;
    bool wgs84_text;
    int32_t want;
  } cases[] = {{5010, true, 4326}, {5011, true, 4326}, {5012, true, 4326},
               {5010, false, 4326}, {5011, false, -1}, {5012, false, -1}};
  for (const auto& c : cases) {
    if (c.wgs84_text) wgs84(0.5);
    else std::snprintf(text_, sizeof text_, "%s", "PROJCS[\"custom\"]");
    ref_->srid = c.srid;
    int32_t srid = 0;
    ASSERT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindPostgis, &srid), 0) << c.srid;
    EXPECT_EQ(srid, c.want) << c.srid << (c.wgs84_text ? " wgs84" : " custom");
  }
  std::vector<std::string> seen;
  // The lambda captures nothing, so it can serve as a plain function pointer; the vector reaches
  // it through the context pointer.
  inst()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  inst()->exec_observer_ctx = &seen;
  ref_->srid = 5010;
  int32_t srid = 0;
  EXPECT_EQ(db_coordref_get_postgis_srid(inst(), ref_, kKindPostgis, &srid), 0);
  // Cleared as soon as the call is done, because the vector it writes to is a local and the
  // session lives on into TearDown.
  inst()->exec_observer = nullptr;
  // The record still has the custom text from the last case above, so 4326 can only have come from
  // the stored code.
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(seen.size(), 1u);
}

// Works on a record in memory without a database, so it needs no fixture.
TEST(SpatialRefValues, UnsetAndGeographicDefault) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  char text[1024] = "unknown";
  ref->description = text;
  KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1);
  ref->srid = 0;
  ref->object_flags = 1;
  ref->xy_cluster_tol = 2.0;
  ref->z_cluster_tol = ref->m_cluster_tol = 0;
  EXPECT_EQ(db_coordref_is_unset(ref, 1), 1);
  std::snprintf(text, sizeof text, "GEOGCS[]");
  // The same numbers with a real definition: with the second argument 1 the text counts and the
  // reference is set; with 0, below, the text is ignored and it is still unset.
  EXPECT_EQ(db_coordref_is_unset(ref, 1), 0);
  EXPECT_EQ(db_coordref_is_unset(ref, 0), 1);
  // One origin that is not 0 is enough to make the reference count as set, even when the text is
  // ignored.
  ref->falsex = 1;
  EXPECT_EQ(db_coordref_is_unset(ref, 0), 0);

  ASSERT_EQ(db_coordref_set_geographic_default(ref), 0);
  // The default definition was written into the caller's buffer, replacing "GEOGCS[]", so the
  // buffer a record points to must have room for a full definition.
  EXPECT_EQ(std::string(text).rfind("GEOGCS[\"GCS_WGS_1984\"", 0), 0u);
  EXPECT_EQ(ref->falsex, -400.0);
  EXPECT_EQ(ref->xyunits, 1e9);
  EXPECT_EQ(ref->zunits, 10000.0);
  EXPECT_DOUBLE_EQ(ref->xy_cluster_tol, 8.983153e-9);
  // The text is an array on the stack, so it is taken out of the record before the record is
  // freed.
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

// Uses a database of its own and not the shared template, because that one was installed with
// postgis_only off and its functions were built for the instance's own geometry columns.
TEST(CatalogFunctionBodies, PostgisOnlyLayerGroupLeavesGeometryColumnsAlone) {
  ScratchDb db;
  Session s(db.name());
  ASSERT_TRUE(s.ok());
  // Both flags are set before anything is installed, since the functions generated below depend on
  // them.
  s.get()->postgis_only = 1;
  s.get()->postgis_install = 1;
  ASSERT_EQ(install_tables(s.get()), 0);
  ASSERT_EQ(db_create_spatial_ref_functions(s.get()), 0);
  ASSERT_EQ(db_create_layer_functions(s.get()), 0);
  Role admin(db.name(), "vyr");
  EXPECT_EQ(admin.call("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                       "n.nspname = 'vyr' AND (p.proname LIKE 'vyr_layer%' OR p.proname LIKE 'vyr_srid%' OR "
                       "p.proname LIKE 'vyr_geocol%')"),
            "8");  // the srid insert of the caller's choosing is gone
  // Looks through the stored source of all functions in the database, so a single remaining
  // mention of the table would be found whatever the function is called.
  EXPECT_EQ(admin.call("SELECT count(*) FROM pg_proc WHERE prosrc LIKE '%vyr_geometry_columns%'"), "0");
  ASSERT_EQ(admin.call("SELECT vyr.VYR_sref_def_insert(7, 0, 0, 1, 0, 1, 0, 1, 'x', 'd', 'o', NULL, 1, 1, 1, 1)"), "7");
  ASSERT_EQ(admin.call("SELECT vyr.VYR_layer_def_insert(1, 'd', 'db', 'roads', 'editor1', 'editor1', 'shape', 0, 0, "
                       "1, 0, 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL, 0, 'K', 0, 0, 0, 7, 1, NULL)"),
            "0");
  // The rename and the delete must also run here, where there is no geometry column row for them
  // to carry along.
  EXPECT_EQ(admin.call("SELECT vyr.VYR_layer_def_change_table_name('streets', 1)"), "0");
  EXPECT_EQ(admin.call("SELECT vyr.VYR_layer_def_delete(1)"), "0");
}

}  // namespace
}  // namespace vyr::pg::testing
