// Layers through the real server on PostgreSQL: creation on a new and on an existing
// table, alteration, locks and lists of two users, statistics, truncation and removal,
// and the catalogue afterwards exactly as before.
#include <algorithm>
#include <cctype>

#include <vyr/client/layers.h>

#include "server_e2e_fixture.h"

namespace {

using vyr::client::LayerRecord;

class VYR_ON_BED(Layer) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Layer)() { need({"DB_layer_create_tables"}); }

  // The extended error of the connection's last failure.
  static std::string extended(Client& c) {
    vyr::client::XErr e;
    c.ext_error_get(&e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end());
  }
  // The catalogue rows a layer adds: layers and registrations.
  std::string catalogue() {
    return q("SELECT (SELECT count(*) FROM vyr.vyr_layers) || '/' || (SELECT count(*) FROM vyr.vyr_table_registry)");
  }
  // editor1's new table with a polygon layer made through the server (with a first grid
  // size, when given); its layer id.
  int32_t editor1_layer(Client& a, const std::string& table, double gsize1 = 0) {
    EXPECT_EQ("", as_editor1("CREATE TABLE editor1." + table + " (objectid integer, shape geometry(Polygon, 4326))"));
    LayerRecord r;
    fill(r, std::u16string(table.begin(), table.end()));
    r.layer.gsize1 = gsize1;
    EXPECT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended(a);
    LayerRecord got;
    EXPECT_EQ(0, vyr::client::layer_get_info_by_name(a, std::u16string(table.begin(), table.end()), u"shape", &got));
    return got.layer.layer_id;
  }
  static void fill(LayerRecord& r, const std::u16string& table) {
    std::copy(table.begin(), table.end(), r.layer.table_name);
    std::u16string c = u"shape";
    std::copy(c.begin(), c.end(), r.layer.spatial_column);
    r.layer.eflags = layer_storage() | 0x80 | 0x10;  // the run's storage, high precision, areas
    r.layer.minx = r.layer.miny = 0;
    r.layer.maxx = r.layer.maxy = 100;
    r.layer.minz = r.layer.minm = 1;
    r.layer.maxz = r.layer.maxm = 0;  // no z or m range
    r.layer.minimum_id = 1;
    r.layer.secondary_coordref = nullptr;
    // Holding no value: the back-end takes the column's spatial reference system.
    KxCoordRef* ref = r.layer.coordref;
    ref->srid = 0;
    ref->falsex = ref->falsey = ref->falsez = ref->falsem = 0;
    ref->xyunits = ref->zunits = ref->munits = 1;
    ref->xy_cluster_tol = 2.0;
    ref->z_cluster_tol = ref->m_cluster_tol = 0;
    ref->object_flags = 1;
    ref->state_flags = KX_CR_STATE_EMPTY;
    std::snprintf(ref->description, LayerRecord::kTextCap, "UNKNOWN");
  }
};

// The layer row is written through the server.
VYR_CASE_NEEDS(Layer, LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Layer), LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20), "
                           "shape geometry(Polygon, 4326))"));
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.roads (objectid integer, shape geometry(Polygon, 4326)); "
                           "INSERT INTO editor1.roads VALUES (1, 'SRID=4326;POLYGON((1 1, 5 1, 5 5, 1 1))'), "
                           "(2, 'SRID=4326;POLYGON((10 10, 20 10, 20 20, 10 10))')"));
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; "
                           "GRANT SELECT, UPDATE ON editor1.parcels, editor1.roads TO editor2"));
  // Only the administrator adds a coordinate system: it has used this one before.
  ASSERT_EQ("", q("CREATE TABLE vyr.seed (objectid integer, shape geometry(Polygon, 4326))"));
  {
    ThreadServer sv;
    start_as(sv, admin());
    Client v(sv.client());
    LayerRecord r;
    fill(r, u"seed");
    ASSERT_EQ(0, vyr::client::layer_create(v, r.layer, 0, 0)) << extended(v);
    ASSERT_EQ(0, vyr::client::layer_delete(v, u"seed", u"shape", 1));
    ASSERT_EQ(0, v.registration_delete(u"seed"));
  }
  const std::string before = catalogue();

  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  // A new table and a table that already holds shapes.
  for (const std::u16string& table : {std::u16string(u"parcels"), std::u16string(u"roads")}) {
    LayerRecord r;
    fill(r, table);
    ASSERT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended(a);
  }
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_layers WHERE owner = 'editor1'"));
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE owner = 'editor1'"));
  LayerRecord again;
  fill(again, u"parcels");
  EXPECT_NE(0, vyr::client::layer_create(a, again.layer, 0, 0)) << "a second layer on the same column";
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_layers"));

  LayerRecord got;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"parcels", u"shape", &got));
  EXPECT_EQ(named(u"editor1"), std::u16string(got.layer.owner));
  const int32_t id = got.layer.layer_id;
  LayerRecord by_id;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_id(a, id, &by_id));
  EXPECT_EQ(named(u"parcels"), std::u16string(by_id.layer.table_name));

  // Load-only and back; the marker extent empties the stored extent.
  LayerRecord change;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"parcels", u"shape", &change));
  change.layer.eflags |= 0x100000;
  ASSERT_EQ(0, vyr::client::layer_alter(a, change.layer));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'parcels' AND (eflags & 1048576) <> 0"));
  change.layer.eflags &= ~0x100000;
  change.layer.minx = change.layer.miny = 2147483647.0;
  change.layer.maxx = change.layer.maxy = -2147483647.0;
  ASSERT_EQ(0, vyr::client::layer_alter(a, change.layer));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'parcels' AND (eflags & 1048576) <> 0"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'parcels' AND minx > 1e35"));
  // The other user may read the layer but not change it.
  EXPECT_EQ(QO_NO_PERMISSIONS, vyr::client::layer_alter(b, change.layer));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));

  // Locks of two users.
  EXPECT_EQ(0, a.layer_lock_add(u"parcels", u"shape", 1));
  EXPECT_EQ(QO_LOCK_CONFLICT, b.layer_lock_add(u"editor1.parcels", u"shape", 2));
  EXPECT_EQ(0, a.layer_lock_delete(u"parcels", u"shape"));
  EXPECT_EQ(0, b.layer_lock_add(u"editor1.parcels", u"shape", 2));
  EXPECT_EQ(0, b.layer_lock_delete(u"editor1.parcels", u"shape"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));

  // Lists of two users: both see both layers.
  for (Client* c : {&a, &b}) {
    std::vector<std::unique_ptr<LayerRecord>> list;
    ASSERT_EQ(0, vyr::client::layer_get_list(*c, &list));
    EXPECT_EQ(2u, list.size());
  }

  DB_LAYER_STATS stats{};
  const int32_t stats_rc = answer_of("layer statistics of a native layer", 0);
  ASSERT_EQ(stats_rc, vyr::client::layer_get_stats(a, u"roads", u"shape", &stats));
  if (stats_rc == 0) {
    EXPECT_EQ(2, stats.total_count);
    EXPECT_EQ(20.0, stats.xmax);
  }
  QO_SI_STATS si{};
  EXPECT_EQ(answer_of("spatial index statistics of a native layer", QO_REDUCED_BUILD),
            vyr::client::layer_get_spatial_index_stats(a, u"roads", u"shape", &si))
      << "the DBMS keeps this index";

  // Another user may neither truncate nor delete; the owner may.
  EXPECT_EQ(QO_NO_PERMISSIONS, vyr::client::layer_delete(b, u"editor1.roads", u"shape", 0));
  EXPECT_EQ("2", as_editor1("SELECT count(shape) FROM editor1.roads"));
  ASSERT_EQ(0, vyr::client::layer_delete(a, u"roads", u"shape", 0));
  EXPECT_EQ("0", as_editor1("SELECT count(shape) FROM editor1.roads"));
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_layers"));
  EXPECT_EQ(QO_NO_PERMISSIONS, vyr::client::layer_delete(b, u"editor1.parcels", u"shape", 1));
  for (const char16_t* table : {u"parcels", u"roads"}) ASSERT_EQ(0, vyr::client::layer_delete(a, table, u"shape", 1));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));
  EXPECT_NE(0, vyr::client::layer_get_info_by_name(a, u"parcels", u"shape", &got));

  // The registrations the layers made go with the client's own request: then the
  // catalogue is as it was.
  for (const char16_t* table : {u"parcels", u"roads"}) EXPECT_EQ(0, a.registration_delete(table));
  EXPECT_EQ(before, catalogue());
}

VYR_CASE_NEEDS(Layer, EditorsFirstLayerInANewCoordinateSystem, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
// An editor's first layer in a coordinate system the instance does not hold yet: the
// system is added from the DBMS's own definition (PostGIS's) and the layer is made.
TEST_F(VYR_ON_BED(Layer), EditorsFirstLayerInANewCoordinateSystem) {
  ASSERT_EQ("0", bed().coordinate_systems_of_code(3395));
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.harbours (objectid integer, shape geometry(Polygon, 3395))"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  LayerRecord r;
  fill(r, u"harbours");
  // A column that declares no system: the client names it.
  if (!bed().layer_takes_column_system()) {
    KxCoordRef* ref = r.layer.coordref;
    ASSERT_EQ(0, system_coordref(3395, ref, ref->description, LayerRecord::kTextCap));
    KxCoordRefSetPrecision(ref, 64);  // the layer's high precision
  }
  ASSERT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended(a);
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE owner = 'editor1' AND table_name = 'harbours'"));
  EXPECT_EQ("1", bed().coordinate_systems_of_code(3395));
  // The truth value as the same text on every back-end.
  EXPECT_EQ(bed().own_text("organization a layer's new coordinate system is recorded under", "EPSG") + " true",
            bed().coordinate_system_origin(3395, "harbours"));
}

VYR_CASE_NEEDS(Layer, AlterWithGeometryAttributesAddsTheirColumnOnce, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
// A layer altered with the geometry-attribute flag (request 5) gets the storage that keeps
// them, once: the column in its table, or where a back-end keeps them beside the table
// (SQL Server without inline CAD data), the layer's side table; the layer row keeps the flag.
TEST_F(VYR_ON_BED(Layer), AlterWithGeometryAttributesAddsTheirColumnOnce) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t layer_id = editor1_layer(a, "pipes");
  ASSERT_NE(0, layer_id);
  // The attribute column in the table and the layer's side table, as the DBMS's catalogue
  // lists them; a back-end whose alter adds no storage for them has neither.
  const std::string attributes = bed().geometry_attribute_column();
  const std::string side = "vyr_geometry" + std::to_string(layer_id);
  const auto stored = [&] {
    const std::string listed = "," + bed().table_columns("editor1", "pipes") + ",";
    const bool in_table = !attributes.empty() && listed.find("," + bed().ddl_name(attributes) + ",") != std::string::npos;
    const std::string sides = tables_listed("editor1", {side});
    return sides == "0" || sides == "1" ? std::to_string(int(in_table) + std::stoi(sides)) : sides;
  };
  const std::string added = attributes.empty() ? "0" : "1";
  ASSERT_EQ("0", stored());
  LayerRecord change;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"pipes", u"shape", &change));
  change.layer.eflags |= 0x400000;  // geometry attribute data
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "altered again" : "first alter");
    ASSERT_EQ(0, vyr::client::layer_alter(a, change.layer)) << extended(a);
    EXPECT_EQ(added, stored());
    EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'pipes' AND (eflags & 4194304) <> 0"));
  }
}

VYR_CASE_NEEDS(Layer, LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
// Load-only I/O switched on the registration of a layer table (request 76) drops the
// layer's spatial index and switched off builds it again; the layer row says which mode
// it is in.
TEST_F(VYR_ON_BED(Layer), LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  // Given the grid size the DBMS's index needs where it cannot work one out.
  const int32_t layer_id = editor1_layer(a, "wells", bed().new_layer_grid_size());
  ASSERT_NE(0, layer_id);
  const std::string spatial_index = bed().layer_index(layer_id);
  // The table's indexes as the DBMS's catalogue lists them, in the case of the names
  // above.
  const auto indexes = [] {
    std::string list = bed().table_indexes("editor1", "wells");
    for (char& ch : list) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return list;
  };
  // The flag as the same text on every back-end (a DBMS prints its truth values its own way).
  const std::string load_only =
      "SELECT CASE WHEN (eflags & 1048576) <> 0 THEN 't' ELSE 'f' END FROM vyr.vyr_layers WHERE table_name = 'wells'";
  // The table's other indexes, the spatial one left out.
  const auto others = [&](const std::string& list) {
    std::string out;
    for (size_t at = 0, comma; at <= list.size(); at = comma + 1) {
      comma = std::min(list.find(',', at), list.size());
      const std::string name = list.substr(at, comma - at);
      if (!name.empty() && name != spatial_index) out += (out.empty() ? "" : ",") + name;
    }
    return out;
  };
  const std::string before = indexes();
  ASSERT_EQ(bed().layer_indexed_when_made(), before.find(spatial_index) != std::string::npos) << before;
  ASSERT_EQ("f", q(load_only));
  struct Step {
    const char* what;
    bool on;
    bool indexed;
  } steps[] = {{"load-only on", true, false}, {"on again", true, false}, {"off", false, true}};
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    DB_REGINFO reg{};
    ASSERT_EQ(0, a.registration_get_by_name(u"wells", &reg));
    reg.object_flags = k.on ? reg.object_flags | DB_REG_LOAD_ONLY : reg.object_flags & ~DB_REG_LOAD_ONLY;
    ASSERT_EQ(0, a.registration_alter(reg)) << extended(a);
    const std::string now = indexes();
    EXPECT_EQ(k.indexed, now.find(spatial_index) != std::string::npos) << now;
    EXPECT_EQ(k.on ? "t" : "f", q(load_only));
    EXPECT_EQ(k.on ? "1" : "0", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE table_name = 'wells' AND "
                                 "(object_flags & 524288) <> 0"));
  }
  EXPECT_EQ(others(before), others(indexes())) << "every other index is as it was";
}

VYR_CASE_NEEDS(Layer, IoModeSeenNextIsTheOneTheRowHolds, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
// A layer's I/O mode switched by request 5, and a switch refused by a later check of the
// same request (geometry attributes may not be taken away): the connection's own next
// look-up sees the mode the layer row holds, not one the refused switch left behind.
TEST_F(VYR_ON_BED(Layer), IoModeSeenNextIsTheOneTheRowHolds) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NE(0, editor1_layer(a, "springs"));
  // The flag as the same text on every back-end (a DBMS prints its truth values its own way).
  const std::string row =
      "SELECT CASE WHEN (eflags & 1048576) <> 0 THEN 't' ELSE 'f' END FROM vyr.vyr_layers WHERE table_name = 'springs'";
  constexpr int32_t kLoadOnly = 0x100000, kGeomAttr = 0x400000;
  struct Step {
    const char* what;
    int32_t set, clear;
    int32_t rc;
    bool load_only;  // after the step
  } steps[] = {
      {"geometry attributes", kGeomAttr, 0, 0, false},
      {"to load-only", kLoadOnly, 0, 0, true},
      {"back to normal", 0, kLoadOnly, 0, false},
      {"to load-only, refused", kLoadOnly, kGeomAttr, QO_STORAGE_CHANGE_REFUSED, false},
      {"to load-only again", kLoadOnly, 0, 0, true},
      {"back to normal, refused", 0, kLoadOnly | kGeomAttr, QO_STORAGE_CHANGE_REFUSED, true},
      {"normal again", 0, kLoadOnly, 0, false},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    LayerRecord change;
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"springs", u"shape", &change));
    change.layer.eflags = (change.layer.eflags | k.set) & ~k.clear;
    ASSERT_EQ(k.rc, vyr::client::layer_alter(a, change.layer)) << extended(a);
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));
    EXPECT_EQ(k.load_only ? "t" : "f", q(row));
    LayerRecord seen;
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"springs", u"shape", &seen));
    EXPECT_EQ(k.load_only, (seen.layer.eflags & kLoadOnly) != 0);
  }
}

// Layers of the DBMS's own storage alone (the family runs once, without the ST_Geometry
// run): their I/O modes and precision.
class VYR_ON_BED(LayerModes) : public VYR_ON_BED(Layer) {};

VYR_CASE_NEEDS(LayerModes, ALayerGoesLoadOnlyAndBackAndIsDeleted, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update", "DB_layer_set_load_only_mode", "DB_layer_set_normal_io_mode",
               "DB_layer_drop_tables");
// A layer in the geographic system 4326 (origin -400 -400 at 1,000,000 units) switched by
// its owner to load-only (request 5: its spatial index dropped, the row saying so) and back
// to normal (the index made again, of the DBMS's own kind where it keeps one), then
// deleted with its column: its row gone, the registration without its layer flag.
TEST_F(VYR_ON_BED(LayerModes), ALayerGoesLoadOnlyAndBackAndIsDeleted) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.countries (objectid integer, shape geometry(Polygon, 4326))"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  LayerRecord r;
  fill(r, u"countries");
  KxCoordRef* ref = r.layer.coordref;
  ASSERT_EQ(0, system_coordref(4326, ref, ref->description, LayerRecord::kTextCap));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1000000, 0, 1, 0, 1));
  ASSERT_EQ(0, KxCoordRefSetPrecision(ref, 64));
  r.layer.minx = -180, r.layer.miny = -90, r.layer.maxx = 180, r.layer.maxy = 90;
  // Given the grid size the DBMS's index needs where it cannot work one out.
  const double grid = bed().new_layer_grid_size();
  r.layer.gsize1 = grid;
  ASSERT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended(a);
  LayerRecord made;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"countries", u"shape", &made));
  ASSERT_NE(nullptr, made.layer.coordref);
  EXPECT_EQ(-400, made.layer.coordref->falsex);
  EXPECT_EQ(1000000, made.layer.coordref->xyunits) << "the layer keeps the reference asked for";

  // The row's flags as the same count on every back-end: load-only, without its index.
  const auto flagged = [&](int32_t bit) {
    return q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'countries' AND (eflags & " +
             std::to_string(bit) + ") <> 0");
  };
  constexpr int32_t kLoadOnly = 0x100000, kNoIndex = 0x40000000;
  EXPECT_EQ("0", flagged(kLoadOnly)) << "normal after its making";
  LayerRecord change;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"countries", u"shape", &change));
  change.layer.eflags |= kLoadOnly;
  ASSERT_EQ(0, vyr::client::layer_alter(a, change.layer)) << extended(a);
  EXPECT_EQ("1", flagged(kLoadOnly)) << "load-only";
  EXPECT_EQ("1", flagged(kNoIndex)) << "without its spatial index";
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));
  change.layer.eflags &= ~kLoadOnly;
  ASSERT_EQ(0, vyr::client::layer_alter(a, change.layer)) << extended(a);
  EXPECT_EQ("0", flagged(kLoadOnly)) << "normal again";
  EXPECT_EQ("0", flagged(kNoIndex)) << "with its spatial index made again";
  // The first grid size names the index's kind: the DBMS's spatial index (-2), a kind of
  // the DBMS's own, or where the DBMS's index is a grid of the sizes given, the size.
  const double kind = grid > 0 ? grid : answer_of("first grid size of a normal native layer's spatial index", -2);
  EXPECT_EQ("1", bed().layers_of_first_grid_size("countries", kind));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));

  // The layer deleted with its column.
  ASSERT_EQ(0, vyr::client::layer_delete(a, u"countries", u"shape", 1)) << extended(a);
  LayerRecord gone;
  EXPECT_EQ(QO_LAYER_NOEXIST, vyr::client::layer_get_info_by_name(a, u"countries", u"shape", &gone));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'countries'"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE table_name = 'countries' AND "
                   "(object_flags & 4) <> 0"))
      << "the registration without its layer flag";
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE table_name = 'countries'"));
}

VYR_CASE_NEEDS(LayerModes, ALayerAskedAtBasicPrecisionTakesThePrecisionOfTheDbmsType, "DB_sp_layers_def_insert",
               "DB_registered_column_metadata_update");
// A layer of the DBMS's own type asked at basic precision (32-bit coordinates): made at the
// precision the type holds (a type of 64-bit coordinates only, high), the row saying so.
TEST_F(VYR_ON_BED(LayerModes), ALayerAskedAtBasicPrecisionTakesThePrecisionOfTheDbmsType) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.lakes (objectid integer, shape geometry(Polygon, 4326))"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  LayerRecord r;
  fill(r, u"lakes");
  r.layer.eflags &= ~0x80;
  if (!bed().layer_takes_column_system()) {
    KxCoordRef* ref = r.layer.coordref;
    ASSERT_EQ(0, system_coordref(4326, ref, ref->description, LayerRecord::kTextCap));
    ASSERT_EQ(0, KxCoordRefSetPrecision(ref, 32));
  }
  ASSERT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended(a);
  const int32_t high = answer_of("layer of the DBMS's type asked at basic precision made at high precision", 0);
  EXPECT_EQ(std::to_string(high),
            q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'lakes' AND (eflags & 128) <> 0"));
  LayerRecord made;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"lakes", u"shape", &made));
  EXPECT_EQ(high != 0, (made.layer.eflags & 0x80) != 0);
}

}  // namespace
