// Layer rows read into the layer cache on Informix: the row's defaults for NULL columns,
// its secondary reference read in full, and layers made up from geometry-columns rows in
// a database without the engine's tables.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layer_rows_fixture.h"
#include "layers/ifx_layer_read.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {


// DB_layer_get_info hands back a layer through a pointer that starts as null, and the cache behind
// it must exist before the first read.
class InformixLayerRead : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  }
  // The layer row of ann.parcels.shape with its secondary srid (null: none).
  void expect_row(const char* secondary) {
    expect(ifxtest::kLayerById);
    odbc_.binds({"3"});
    ifxtest::declare_layer_columns(odbc_);
    // layer_row gives the leading columns. The nine pushed after it belong to the secondary
    // reference: seven numbers, the srid and one more, all NULL when there is none.
    std::vector<const char*> row = ifxtest::layer_row("3", "ann", "134479888", secondary ? "256" : "0");
    for (int i = 0; i < 7; ++i) row.push_back(secondary ? "2" : nullptr);
    row.push_back(secondary);
    row.push_back(secondary ? "0" : nullptr);
    odbc_.row(row);
  }
  // The owner varies, the table is fixed, and the connected user fills the four remaining
  // placeholders. The grant is a tabauth string whose positions become privilege bits.
  void expect_grants(const char* owner, const char* grant) {
    expect(ifxtest::kTableGrants);
    odbc_.binds({owner, "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({grant});
  }
};

TEST_F(InformixLayerRead, ALayersNullColumnsReadAsTheirDefaults) {
  expect_row(nullptr);
  expect_grants("ann", "s--------");
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 3, &layer), 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(std::u16string(layer->table_name), u"parcels");
  // The "s" at position 1 of the grant gives SELECT, 0x2, and the dashes add nothing.
  EXPECT_EQ(layer->privileges, 0x2);
  EXPECT_DOUBLE_EQ(layer->maxx, 100);
  // The minimum lies far above the maximum, so any ordinary value compared with the pair replaces
  // both.
  EXPECT_DOUBLE_EQ(layer->minz, 9.999e35) << "an empty z range";
  EXPECT_DOUBLE_EQ(layer->maxm, -9.999e35);
  EXPECT_EQ(layer->minimum_id, 1) << "a stored 0 reads as 1";
  EXPECT_EQ(layer->description[0], 0);
  EXPECT_DOUBLE_EQ(layer->gsize1, -2.0);
  EXPECT_DOUBLE_EQ(layer->gsize2, 0);
  ASSERT_NE(layer->coordref, nullptr);
  EXPECT_EQ(layer->coordref->srid, 5);
  EXPECT_STREQ(layer->coordref->description, "UNKNOWN") << "the text without its trailing blanks";
  EXPECT_DOUBLE_EQ(layer->coordref->xyunits, 1e9);
  EXPECT_DOUBLE_EQ(layer->coordref->m_cluster_tol, 0.25);
  // Both a null pointer and a reference flagged as empty count as none, so code that reads the
  // secondary reference has to check for both.
  EXPECT_TRUE(!layer->secondary_coordref || (layer->secondary_coordref->state_flags & KX_CR_STATE_EMPTY))
      << "no secondary reference";
}

// The layer row carries only part of the secondary reference, so its srid, 7, is looked up again
// in spatial_references before the grants are read.
TEST_F(InformixLayerRead, ASecondaryReferenceIsReadInFull) {
  expect_row("7");
  expect("SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,"
         "object_flags,srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM VYRSCRIPT:vyr.spatial_references "
         "WHERE srid = ?");
  odbc_.binds({"7"});
  for (const char* c : {"srid"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"description", "auth_name"}) odbc_.column(c, SQL_WVARCHAR, 64, 0, true);
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  // The seven doubles are falsex, falsey, xyunits, falsez, zunits, falsem and munits. Columns are
  // declared in the order of the SELECT list, and the row below must supply its 16 values in that
  // same order.
  for (int i = 0; i < 7; ++i) odbc_.column("v", SQL_DOUBLE, 15, 0, false);
  odbc_.column("object_flags", SQL_INTEGER, 10, 0, true);
  odbc_.column("srtext", SQL_VARCHAR, 1024, 0, false);
  for (int i = 0; i < 3; ++i) odbc_.column("tol", SQL_DOUBLE, 15, 0, true);
  odbc_.row({"7", nullptr, nullptr, nullptr, "2", "2", "2", "2", "2", "2", "2", "0", "PROJCS[\"second\"]", "0.5",
             "0.125", nullptr});
  expect_grants("ann", "SUDID----");
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 3, &layer), 0);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->secondary_coordref, nullptr);
  EXPECT_EQ(layer->secondary_coordref->srid, 7);
  // The description column is NULL in the row. The field holds the srtext instead.
  EXPECT_STREQ(layer->secondary_coordref->description, "PROJCS[\"second\"]");
  EXPECT_DOUBLE_EQ(layer->secondary_coordref->xy_cluster_tol, 0.5);
  EXPECT_DOUBLE_EQ(layer->secondary_coordref->z_cluster_tol, 0.125);
  EXPECT_EQ(layer->privileges, 0x1e);
}

TEST_F(InformixLayerRead, WithoutTheEngineTablesALayerIdFindsNothing) {
  // With system_tables at 0 there is no layers table to search by id, so the answer comes without
  // any SQL.
  inst_->system_tables = 0;
  QO_LAYER* layer = nullptr;
  EXPECT_EQ(DB_layer_get_info(inst_, nullptr, 3, &layer), QO_LAYER_NOEXIST);
  EXPECT_EQ(odbc_.statements(), "");

  // A geometry-columns row by its names is a layer of unknown extent.
  expect("SELECT F_TABLE_SCHEMA,F_TABLE_NAME,F_GEOMETRY_COLUMN FROM VYRSCRIPT:vyr.geometry_columns WHERE "
         "F_TABLE_NAME = ?  AND F_GEOMETRY_COLUMN = ?  AND F_TABLE_SCHEMA = ? ");
  // The values are bound in the order of the WHERE clause, table, column, schema, while the row
  // below follows the SELECT list and starts with the schema.
  odbc_.binds({"parcels", "shape", "ann"});
  for (const char* c : {"f_table_schema", "f_table_name", "f_geometry_column"})
    odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"ann", "parcels", "shape"});
  LAYER_QUERY_PARAMS keys{};
  std::memcpy(keys.table_name, u"parcels", 16);
  std::memcpy(keys.spatial_column, u"shape", 12);
  std::memcpy(keys.owner, u"ann", 8);
  QO_LAYER own{};
  // Any id but 0 will do: the check for 0 below then shows that the call overwrote it.
  own.layer_id = 9;
  ASSERT_EQ(db_coordref_create_with_text(&own.coordref, 1024), 0);
  // A pointer that is already set makes the call fill the caller's own record. Its coordref
  // therefore has to be allocated beforehand, with room for its text.
  layer = &own;
  ASSERT_EQ(vyr::informix::db_layer_get_info(inst_, nullptr, nullptr, &layer, &keys, 0, false), 0);
  EXPECT_EQ(layer->layer_id, 0);
  EXPECT_EQ(layer->eflags, 0x806009F);
  // The unknown extent is written as an empty range, with the minimum above the maximum.
  EXPECT_DOUBLE_EQ(layer->minx, 9.999e35);
  EXPECT_DOUBLE_EQ(layer->maxy, -9.999e35);
  EXPECT_EQ(layer->minimum_id, 1);
  EXPECT_STREQ(layer->coordref->description, "UNKNOWN");
  EXPECT_EQ(std::u16string(layer->owner), u"ann");
  // This record is not the cache's, so the test frees its references. The secondary one started as
  // null in own{}.
  db_coordref_free_with_text(own.coordref);
  db_coordref_free_with_text(own.secondary_coordref);
}

}  // namespace

namespace {

// Each call of DB_layer_first and DB_layer_next fills the same out_, so its references live across
// the whole listing and are freed once, when the fixture goes.
class InformixLayerListing : public ifxtest::ScriptedEngine {
 protected:
  ~InformixLayerListing() override {
    db_coordref_free_with_text(out_.coordref);
    db_coordref_free_with_text(out_.secondary_coordref);
  }
  QO_LAYER out_{};
};

// Counts the administrator entries (usertype 'D') for the user, for public and for roles granted
// to either. A count above 0 makes the user an administrator.
constexpr const char* kDbaCheck =
    " SELECT COUNT ( * )  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND  (su.username IN (USER, "
    "'public') OR su.username IN (SELECT ra.rolename FROM informix.sysroleauth ra WHERE ra.grantee IN (USER, "
    "'public')))";
// The mask is a sum of separate bits: "su-i-----" gives 2 + 4 + 8 = 14, and a full grant gives 30,
// or 0x1e. A '*' at position 3 counts as SELECT. The user's own layers are left out by l.owner <>
// ?, and grants with nothing in the first five positions by the last condition.
constexpr const char* kListGrants =
    " SELECT l.layer_id,         ( CASE /* QO_SELECT_PRIVILEGE */           WHEN ( au.tabauth[1,1] IN ('s','S') OR "
    "                 au.tabauth[3,3] = '*' ) THEN 2 ELSE 0 END ) + ( CASE WHEN ( au.tabauth[2,2] IN ('u','U') ) "
    "THEN 4 ELSE 0 END ) + ( CASE WHEN ( au.tabauth[4,4] IN ('i','I') ) THEN 8 ELSE 0 END ) + ( CASE WHEN ( "
    "au.tabauth[5,5] IN ('d','D') ) THEN 16 ELSE 0 END ) AS privilege_mask FROM informix.systabauth au, "
    "informix.systables tab, VYRSCRIPT:vyr.layers l WHERE au.tabid = tab.tabid AND tab.owner = REPLACE(l.owner, "
    "'\"', '') AND tab.tabname = l.table_name AND l.owner <> ? AND ( au.grantee = ? OR au.grantee = 'public' OR "
    "au.grantee IN ( SELECT sr.rolename FROM informix.sysroleauth sr WHERE sr.grantee = ? ) ) AND "
    "au.tabauth[1,5] <> '-----' ORDER BY l.layer_id";
// An ST_Geometry layer, and one on a view.
constexpr const char* kStored = "134479888";
constexpr const char* kOnView = "671350800";

// Being an administrator does not lift the limit on views: layer 5 lists with 0x2 in both cases.
TEST_F(InformixLayerListing, AnAdministratorHoldsEveryLayerWithoutAskingTheGrants) {
  // The order by layer_id matters, since the loop below expects the ids 3, 4, 5 and 6 in turn.
  const std::string listing =
      ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = lower('VYRSCRIPT') ORDER BY layer_id");
  struct Case {
    const char* dba;
    std::vector<std::vector<const char*>> grants;  // layer id, mask
    std::vector<int> codes;                        // of the layers 3 (ann), 4 (editor1), 5 (bob, a view), 6 (carl)
    std::vector<int32_t> bits;
  } cases[] = {
      {"1", {}, {0, 0, 0, 0}, {0x1e, 0x1e, 0x2, 0x1e}},
      // A full grant on a view lists with SELECT only; no grant at all holds nothing.
      {"0", {{"3", "2"}, {"5", "30"}}, {0, 0, 0, QO_NO_PERMISSIONS}, {0x2, 0x1e, 0x2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dba);
    expect(listing.c_str());
    ifxtest::declare_layer_columns(odbc_);
    odbc_.row(ifxtest::listed_row("3", "ann", kStored));
    odbc_.row(ifxtest::listed_row("4", "editor1", kStored));
    odbc_.row(ifxtest::listed_row("5", "bob", kOnView));
    odbc_.row(ifxtest::listed_row("6", "carl", kStored));
    expect(kDbaCheck);
    odbc_.column("(count)", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.dba});
    // The grants are read only for a user who is no administrator.
    if (std::string(c.dba) == "0") {
      expect(kListGrants);
      odbc_.binds({"editor1", "editor1", "editor1"});
      odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
      odbc_.column("privilege_mask", SQL_INTEGER, 10, 0, false);
      // Layer 4 needs no row because editor1 owns it and holds 0x1e. Layer 5 has 30 here but is a
      // view, so 0x2 remains. Layer 6 has no row and is refused.
      for (const auto& g : c.grants) odbc_.row(g);
    }
    for (size_t i = 0; i < c.codes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(i == 0 ? DB_layer_first(inst_, &out_) : DB_layer_next(inst_, &out_), c.codes[i]);
      // A refused layer is still filled in: layer 6 answers QO_NO_PERMISSIONS with its id set and
      // no privileges. A caller can skip it and go on, as only QO_NO_MORE_ROWS ends the listing.
      EXPECT_EQ(out_.layer_id, int32_t(3 + i));
      EXPECT_EQ(out_.privileges, c.bits[i]);
    }
    EXPECT_EQ(DB_layer_next(inst_, &out_), QO_NO_MORE_ROWS);
    odbc_.reset();
  }
}

}  // namespace
