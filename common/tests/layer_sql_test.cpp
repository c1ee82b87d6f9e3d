// Exact SELECT texts and parameter kinds of the layer cache, per DBMS id, as the fake
// back-end receives them.
#include "fake_services.h"

namespace {

using fake::FakeConnection;

// The tests compare whole statements, so every space in these texts counts. This list and kDef
// differ only in the space before sr.object_flags. The strings are built at start-up in the order
// they stand, so they must stay above kGolden, which concatenates them.
const std::string kOra =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
const std::string kDef =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
// The columns of kDef plus sr.auth_srid, placed between the tolerances of sr and the first column
// of sr2.
const std::string kMss =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
// Without the three gsize columns, everything from minx on sits three places earlier than in kDef,
// which matters to whatever reads the row by position.
const std::string kIfx =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
const std::string kDb2 =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm,eflags, layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, minimum_id, base_layer_id, sr.x_offset falsex, sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, ly.srid, sra.object_flags, sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol, sr2.x_offset falsex, sr2.y_offset falsey, sr2.x_scale xyunits, sr2.z_offset falsez, sr2.z_scale zunits, sr2.m_offset falsem, sr2.m_scale munits, ly.secondary_srid, sra2.object_flags ";
// No column of sr2 is selected, so this list pairs with kPlain, which names a single reference
// table.
const std::string kPg =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, base_layer_id, falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,xycluster_tol, zcluster_tol, mcluster_tol";
// Neither owner nor database_name is selected, in step with the predicates of id 15, which compare
// neither.
const std::string k15 =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, table_name, spatial_column, cdate, minimum_id, base_layer_id, falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,xycluster_tol, zcluster_tol, mcluster_tol";

// The outer join keeps a layer that has no secondary reference, with nulls in the sr2 columns. The
// text ends in WHERE and a space, so a predicate is appended as it is.
const std::string kJoin =
    " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ";
// sr2 is joined to its auxiliary row first and the pair then to the layer, hence the two ON
// clauses in a row. WHERE is left to the rows of kGolden, because the listing has one more space
// before it than the lookups.
const std::string kJoinDb2 =
    " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 LEFT OUTER JOIN VYR.SPATIAL_REFERENCES_AUX sra2 ON sr2.srs_id = sra2.srs_id ON ly.secondary_srid = sr2.srs_id, VYR.spatial_references sr LEFT OUTER JOIN VYR.SPATIAL_REFERENCES_AUX sra ON sr.srs_id = sra.srs_id ";
const std::string kPlain = " FROM VYR.LAYERS ly, VYR.spatial_references sr WHERE ";

using Kinds = std::vector<int32_t>;

// Entries past param_count are ignored. Comparing the vectors then checks number, kinds and order
// at once. Read against the texts in kGolden, 0 goes with the database, 1 with the table, 2 with
// the owner, 3 with the column and 4 with the layer id.
Kinds kinds_of(const LAYER_QUERY_PARAMS& p) {
  return Kinds(p.param_kinds, p.param_kinds + p.param_count);
}

// Rows are filled by position, so a member added or moved here must be added or moved in each row
// of kGolden.
struct Golden {
  int32_t dbms;
  // When set, the name lookup and the load also compare database_name; when empty, both leave it
  // out.
  std::string database;  // what the back-end's name parser supplies
  std::string by_id;
  // Empty for ids 1 and 5 although their texts have markers: no kinds are expected from them.
  Kinds by_id_kinds;
  std::string by_name;  // "GIS.PARCELS", column "SHAPE"
  Kinds by_name_kinds;
  std::string load;  // "GIS.PARCELS", "ROADS" (owner EDITOR)
  // With two tables the text of id 2 holds six markers, yet each block lists just its own three,
  // {0, 1, 2}.
  Kinds load_kinds;  // of each block
  std::string listing;
};

// Markers are named for id 1, numbered for id 11 and plain question marks elsewhere. In a load
// they run on over the tables: id 11 uses $1 and $2 for the first table, $3 and $4 for the second,
// while id 1 adds the suffixes 0 and 1. Id 14 has the layer id 7 written in the text, so that
// number must match the id the test asks for.
const Golden kGolden[] = {
    {1, "",
     kOra + kJoin + "ly.layer_id = :layer_id AND ly.srid = sr.srid", {},
     kOra + kJoin + "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND ly.owner = :owner_name", {},
     kOra + " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid AND ( table_name = :table_name0  AND owner = :owner_name0  OR  table_name = :table_name1  AND owner = :owner_name1 )", {},
     kOra + kJoin + "ly.srid = sr.srid ORDER BY layer_id"},
    {2, "gisdb",
     kIfx + kJoin + "ly.layer_id = ? AND ly.srid = sr.srid", {4},
     kIfx + kJoin + "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND ly.owner = ?", {0, 1, 3, 2},
     kIfx + " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid,  VYR.spatial_references sr WHERE ly.srid = sr.srid AND ( database_name = ? AND table_name = ? AND owner = ? OR  database_name = ? AND table_name = ? AND owner = ?)", {0, 1, 2},
     kIfx + kJoin + "ly.srid = sr.srid AND ly.database_name = lower('gisdb') ORDER BY layer_id"},
    {5, "gisdb",
     kMss + kJoin + "ly.layer_id = ? AND ly.srid = sr.srid", {},
     kMss + kJoin + "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?", {},
     kMss + " FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid,  VYR.spatial_references sr WHERE ly.srid = sr.srid AND ( database_name = ? AND table_name = ? AND owner = ? OR  database_name = ? AND table_name = ? AND owner = ?)", {},
     kMss + kJoin + "ly.srid = sr.srid "},
    {8, "gisdb",
     kDb2 + kJoinDb2 + "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id", {4},
     kDb2 + kJoinDb2 + "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND ly.owner = ?", {0, 1, 3, 2},
     kDb2 + kJoinDb2 + "WHERE ly.srid = sr.srs_id AND ( database_name = ? AND table_name = ? AND owner = ? OR  database_name = ? AND table_name = ? AND owner = ?)", {0, 1, 2},
     kDb2 + kJoinDb2 + " WHERE ly.srid = sr.srs_id ORDER BY layer_id"},
    {12, "",
     kDb2 + kJoinDb2 + "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id", {4},
     kDb2 + " FROM VYR.LAYERS ly, VYR.spatial_references sr WHERE ly.srid = sr.srid AND ly.table_name = ? AND spatial_column = ? AND ly.owner = ?", {1, 3, 2},
     kDb2 + kJoinDb2 + "WHERE ly.srid = sr.srs_id AND (  table_name = ? AND owner = ? OR   table_name = ? AND owner = ?)", {1, 2},
     kDb2 + kJoinDb2 + " WHERE ly.srid = sr.srs_id ORDER BY layer_id"},
    {11, "",
     kPg + kPlain + "ly.layer_id = $1 AND ly.srid = sr.srid", {4},
     kPg + kPlain + "ly.srid = sr.srid AND ly.table_name = $1 AND spatial_column = $2 AND ly.owner = $3", {1, 3, 2},
     kPg + kPlain + "ly.srid = sr.srid AND (  table_name = $1 AND owner = $2 OR   table_name = $3 AND owner = $4)", {1, 2},
     kPg + kPlain + "ly.srid = sr.srid ORDER BY layer_id"},
    {15, "",
     k15 + kPlain + "ly.layer_id = ? AND ly.srid = sr.srid", {4},
     k15 + kPlain + "ly.srid = sr.srid AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE", {1, 3},
     k15 + kPlain + "ly.srid = sr.srid AND (  table_name = ? COLLATE NOCASE OR   table_name = ? COLLATE NOCASE)", {1},
     k15 + kPlain + "ly.srid = sr.srid ORDER BY layer_id"},
    // The light back-ends: names are bound, never written into the text.
    {14, "",
     kDef + kPlain + "ly.layer_id = 7 AND ly.srid = sr.srid", {},
     kDef + kPlain + "ly.srid = sr.srid AND ly.table_name = ? AND spatial_column = ? AND ly.owner = ?", {1, 3, 2},
     kDef + kPlain + "ly.srid = sr.srid AND (  table_name = ? AND owner = ? OR   table_name = ? AND owner = ?)", {1, 2},
     kDef + kPlain + "ly.srid = sr.srid ORDER BY layer_id"},
};

class LayerSqlGolden : public ::testing::TestWithParam<Golden> {};

// Four requests run in turn on one connection and each must send exactly one statement, so
// calls[0] to calls[3] are the lookup by id, the lookup by name, the load and the listing. A
// request added or moved shifts the later indexes. The size is asserted first, so that a missing
// call ends the test before it is indexed.
TEST_P(LayerSqlGolden, TextsAndKindsPerDbms) {
  const Golden& g = GetParam();
  FakeConnection conn(g.dbms);
  // Set before the first request, because the texts of ids 2, 5 and 8 depend on it.
  conn.backend.database = g.database;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  // A reference, so that the calls recorded later are seen through it; a copy would stay empty.
  auto& calls = conn.backend.calls;

  QO_LAYER* rec = nullptr;
  DB_layer_get_info(&conn.instance, nullptr, 7, &rec);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(g.by_id, calls[0].sql);
  EXPECT_EQ(g.by_id_kinds, kinds_of(calls[0].params));
  // Id 14 writes the 7 into its text, so its parameter stays 0.
  EXPECT_EQ(g.dbms == 14 ? 0 : 7, calls[0].params.layer_id);

  // The owner inside the name wins over the separate argument: GIS is expected below, not EDITOR,
  // and the table name is left as PARCELS alone.
  DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", u"SHAPE", u"EDITOR", &rec);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(g.by_name, calls[1].sql);
  EXPECT_EQ(g.by_name_kinds, kinds_of(calls[1].params));
  EXPECT_EQ(u"PARCELS", std::u16string(calls[1].params.table_name));
  // Informix, PostgreSQL and 15 look for the column in lower case, the others in upper.
  bool lower = g.dbms == 2 || g.dbms == 11 || g.dbms == 15;
  EXPECT_EQ(lower ? u"shape" : u"SHAPE", std::u16string(calls[1].params.spatial_column));
  EXPECT_EQ(g.dbms == 15 ? u"" : u"GIS", std::u16string(calls[1].params.owner));
  // Id 1 reports no kinds, so these flags are what shows that all three names are bound.
  if (g.dbms == 1) {
    EXPECT_EQ(1, calls[1].params.bind_table);
    EXPECT_EQ(1, calls[1].params.bind_column);
    EXPECT_EQ(1, calls[1].params.bind_owner);
  }

  conn.backend.registrations = {{"GIS.PARCELS", 4}, {"ROADS", 4}};
  const VYRWCHAR* tables[] = {u"GIS.PARCELS", u"ROADS"};
  const VYRWCHAR* columns[] = {u"NAME"};
  // Both tables travel in one statement, joined by OR, with a parameter block each; the count of
  // calls therefore grows by one, not two.
  EXPECT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, columns, 2, tables));
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(g.load, calls[2].sql);
  ASSERT_EQ(2u, calls[2].blocks.size());
  EXPECT_EQ(g.load_kinds, kinds_of(calls[2].blocks[0]));
  EXPECT_EQ(g.load_kinds, kinds_of(calls[2].blocks[1]));
  EXPECT_EQ(u"ROADS", std::u16string(calls[2].blocks[1].table_name));
  // ROADS carries no owner, so EDITOR fills it in; id 15 has no owner predicate and leaves the
  // field empty.
  EXPECT_EQ(g.dbms == 15 ? u"" : u"EDITOR", std::u16string(calls[2].blocks[1].owner));

  QO_LAYER listed{};
  DB_layer_first(&conn.instance, &listed);
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(g.listing, calls[3].sql);
}

// The id becomes the test's name, as in dbms11, and names must be unique, so an id can have only
// one row in kGolden.
INSTANTIATE_TEST_SUITE_P(PerDbms, LayerSqlGolden, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return "dbms" + std::to_string(info.param.dbms); });

TEST(LayerSql, PostgresDatabaseIsBoundFirstAndNumberingFollows) {
  FakeConnection conn(11);
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  QO_LAYER* rec = nullptr;
  // The three-part name supplies database, owner and table. The database takes $1 and pushes the
  // table to $2, and the null column drops its predicate, so the owner is $3 and not $4.
  DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"gisdb.GIS.PARCELS", nullptr, u"EDITOR", &rec);
  ASSERT_EQ(1u, conn.backend.calls.size());
  EXPECT_EQ(kPg + kPlain + "ly.srid = sr.srid AND ly.database_name = $1 AND ly.table_name = $2 AND ly.owner = $3",
            conn.backend.calls[0].sql);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ((Kinds{0, 1, 2}), kinds_of(conn.backend.calls[0].params));
  EXPECT_EQ(u"gisdb", std::u16string(conn.backend.calls[0].params.database_name));
}

// This listing has the database name in its text as a literal, not bound, so a quote in it must be
// doubled: o'db becomes 'o''db'.
TEST(LayerSql, InformixListingQuotesTheCurrentDatabase) {
  FakeConnection conn(2);
  conn.backend.database = "o'db";
  QO_LAYER listed{};
  DB_layer_first(&conn.instance, &listed);
  ASSERT_EQ(1u, conn.backend.calls.size());
  // ORDER BY is part of the match to show that the literal closes right after the name.
  EXPECT_NE(std::string::npos, conn.backend.calls[0].sql.find("ly.database_name = lower('o''db') ORDER BY"));
}

// A name cut to fit could match another table, so the lookup must fail before any statement is
// sent.
TEST(LayerSql, OverlongNamesAreRefusedNotCut) {
  FakeConnection conn(11);
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  std::u16string long_table(200, u'T');
  QO_LAYER* rec = nullptr;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE,
            DB_layer_get_info_by_table_name(&conn.instance, nullptr, long_table.c_str(), nullptr, u"EDITOR", &rec));
  EXPECT_TRUE(conn.backend.calls.empty());
}

}  // namespace
