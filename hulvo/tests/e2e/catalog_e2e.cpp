// Spatial references, locators and metadata rows end to end: two users' servers on the
// PostgreSQL test bed, the rows checked from a connection of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/catalog.h>
#include <vyr/client/layers.h>
#include <vyr/client/table.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "harness.h"
#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(Catalog) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Catalog)() { need({"DB_metadata_first", "DB_locator_get_info"}); }

  std::string as(const std::string& user, const std::string& text) {
    return as_user(user, text);
  }
};

// A reference is checked against the stored ones, then made.
VYR_CASE_NEEDS(Catalog, SpatialReferencesListedFetchedAndChangedByTheAdministrator, "DB_spatial_ref_check",
              "DB_spatial_ref_create");
TEST_F(VYR_ON_BED(Catalog), SpatialReferencesListedFetchedAndChangedByTheAdministrator) {
  ThreadServer sv, se;
  start_as(sv, admin());
  start_as(se, "editor1");
  Client admin(sv.client()), c(se.client());
  vc::SpatialRef made;
  std::u16string d = u"e2e grid";
  std::copy(d.begin(), d.end(), made.rec.description);
  made.ref.falsex = made.ref.falsey = -1000;
  made.ref.xyunits = 1000;
  made.ref.zunits = made.ref.munits = 1;
  made.ref.xy_cluster_tol = made.ref.z_cluster_tol = made.ref.m_cluster_tol = -1;
  int32_t srid = 0;
  vyr::client::XErr e;
  int32_t rc = vc::spatial_ref_create(admin, made, &srid);
  admin.ext_error_get(&e);
  ASSERT_EQ(0, rc) << std::string(e.message.begin(), e.message.end());
  ASSERT_GT(srid, 0);
  // The engine's spatial-reference rows, wherever the DBMS keeps them.
  const auto row = [&] { return bed().count_rows("spatial_references", "srid = " + std::to_string(srid)); };
  EXPECT_EQ(1, row());

  std::vector<vc::SpatialRef> list;
  ASSERT_EQ(0, vc::spatial_ref_get_list(c, &list));
  EXPECT_EQ(bed().count_rows("spatial_references"), int64_t(list.size()));
  vc::SpatialRef one;
  ASSERT_EQ(0, vc::spatial_ref_get_info(c, srid, &one));
  EXPECT_EQ(srid, one.rec.srid);
  EXPECT_EQ(std::u16string(u"e2e grid"), std::u16string(one.rec.description));
  EXPECT_EQ(1000, one.ref.xyunits);
  EXPECT_EQ(QO_SRID_UNKNOWN, vc::spatial_ref_get_info(c, 987654, &one));

  // An equal reference answers the stored srid; changes are the administrator's.
  int32_t equal = 0;
  EXPECT_EQ(QO_SPATIALREF_EXISTS, vc::spatial_ref_create(c, made, &equal));
  EXPECT_EQ(srid, equal);
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::spatial_ref_delete(c, srid));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::spatial_ref_alter(c, one));
  EXPECT_EQ(1, row());
  EXPECT_EQ(0, vc::spatial_ref_delete(admin, srid));
  EXPECT_EQ(0, row());
}

TEST_F(VYR_ON_BED(Catalog), LocatorsOfTwoUsers) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  vc::Locator l;
  std::u16string name = u"streets", category = u"Address";
  std::copy(name.begin(), name.end(), l.info.name);
  std::copy(category.begin(), category.end(), l.info.category);
  l.names = {u"zone", u"side"};
  l.values = {u"A", u"left"};
  ASSERT_EQ(0, vc::locator_write(a, SVR_REQ_LOCATOR_INSERT, l));
  // Committed: another session sees it at once.
  EXPECT_EQ(1, bed().count_rows("locators", "name = 'streets' AND owner = '" + user_named("editor1") + "'"));

  vc::Locator found;
  ASSERT_EQ(0, vc::locator_get_info(a, u"streets", &found));
  ASSERT_EQ(2u, found.names.size());
  std::vector<vc::Locator> mine, theirs;
  ASSERT_EQ(0, vc::locator_get_list(a, u"category = 'Address'", &mine));
  EXPECT_EQ(1u, mine.size());
  // The other user's condition sees only his own rows.
  ASSERT_EQ(0, vc::locator_get_list(b, u"1 = 1", &theirs));
  EXPECT_TRUE(theirs.empty());
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::locator_get_list(b, u"1 = 1; delete from vyr.vyr_locators", &theirs));

  // Another user changes and deletes nothing.
  found.values = {u"B", u"right"};
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::locator_write(b, SVR_REQ_LOCATOR_UPDATE, found));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::locator_delete(b, found.info.locator_id));
  EXPECT_EQ(1, bed().count_rows("locators", "name = 'streets'"));

  ASSERT_EQ(0, vc::locator_write(a, SVR_REQ_LOCATOR_UPDATE, found));
  vc::Locator again;
  ASSERT_EQ(0, vc::locator_get_by_id(a, found.info.locator_id, &again));
  ASSERT_EQ(2u, again.values.size());
  EXPECT_TRUE(again.values[0] == u"B" || again.values[1] == u"B");
  ASSERT_EQ(0, vc::locator_delete(a, found.info.locator_id));
  EXPECT_EQ(0, bed().count_rows("locators", "name = 'streets'"));
}

// The table's registration through the server.
VYR_CASE_NEEDS(Catalog, MetadataRowsOfARegisteredTable, "DB_is_mv_view", "DB_registration_verify_table",
              "DB_sp_registry_def_insert", "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Catalog), MetadataRowsOfARegisteredTable) {
  ASSERT_EQ("", as("editor1", "CREATE TABLE editor1.parcels (objectid integer, name varchar(20))"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"parcels", col = u"objectid";
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(col.begin(), col.end(), r.rowid_column);
  r.object_flags = DB_REG_ROWID_COLUMN;
  r.minimum_id = 1;
  ASSERT_EQ(0, a.registration_create(r));

  DB_METADATA_RECORD m{};
  std::u16string cls = u"survey", prop = u"source", value = u"field";
  std::copy(cls.begin(), cls.end(), m.class_name);
  std::copy(prop.begin(), prop.end(), m.property);
  std::copy(value.begin(), value.end(), m.prop_value);
  ASSERT_EQ(0, vc::metadata_write(a, SVR_REQ_METADATA_INSERT, u"parcels", {m}));
  EXPECT_EQ(user_named("editor1"), q("SELECT object_owner FROM vyr.vyr_metadata WHERE property = 'source'"));

  std::vector<DB_METADATA_RECORD> rows;
  ASSERT_EQ(0, vc::metadata_get_list_by_table(a, u"parcels", &rows));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(named(u"parcels"), std::u16string(rows[0].object_name));
  ASSERT_EQ(0, vc::metadata_get_list(a, u"property = 'source'", &rows));
  ASSERT_EQ(1u, rows.size());
  const int32_t id = rows[0].record_id;
  ASSERT_EQ(0, vc::metadata_get_list(b, u"property = 'source'", &rows));
  EXPECT_TRUE(rows.empty());

  // The other user may not write the table's rows.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::metadata_write(b, SVR_REQ_METADATA_INSERT, u"editor1.parcels", {m}));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::metadata_delete(b, SVR_REQ_METADATA_DELETE, u"editor1.parcels", {id}));

  DB_METADATA_RECORD changed = rows.empty() ? m : rows[0];
  changed.record_id = id;
  std::copy(t.begin(), t.end(), changed.object_name);
  std::u16string v2 = u"office";
  std::fill(std::begin(changed.prop_value), std::end(changed.prop_value), u'\0');
  std::copy(v2.begin(), v2.end(), changed.prop_value);
  ASSERT_EQ(0, vc::metadata_write(a, SVR_REQ_METADATA_UPDATE, u"parcels", {changed}));
  EXPECT_EQ("office", q("SELECT prop_value FROM vyr.vyr_metadata WHERE record_id = " + std::to_string(id)));
  ASSERT_EQ(0, vc::metadata_delete(a, SVR_REQ_METADATA_DELETE, u"parcels", {id}));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_metadata WHERE property = 'source'"));
}

VYR_CASE_NEEDS(Catalog, GrantAndRevokeOnAPlainTable, "DB_table_grant_access", "DB_table_revoke_access");
// Grants through the server on a plain table, checked in the DBMS's own catalogue; a
// grantee that is not one name changes nothing.
TEST_F(VYR_ON_BED(Catalog), GrantAndRevokeOnAPlainTable) {
  ASSERT_EQ("", as("editor1", "CREATE TABLE editor1.lots (objectid integer, name varchar(20)); "
                              "GRANT USAGE ON SCHEMA editor1 TO editor2"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  auto rights = [&] {
    return right_of("editor2", "editor1.lots", "SELECT") + "/" + right_of("editor2", "editor1.lots", "UPDATE");
  };
  EXPECT_EQ("false/false", rights());
  int32_t granted = vc::table_grant_access(a, u"editor1.lots", 2 | 4, 0, u"editor2");
  vyr::client::XErr e;
  if (granted != 0) a.ext_error_get(&e);
  ASSERT_EQ(0, granted) << e.dbms_code << " " << std::string(e.message.begin(), e.message.end()) << " " << std::string(e.text.begin(), e.text.end());
  EXPECT_EQ("true/true", rights());
  ASSERT_EQ(0, vc::table_revoke_access(a, u"editor1.lots", 4, u"editor2"));
  EXPECT_EQ("true/false", rights()) << "revoking UPDATE keeps SELECT";
  EXPECT_EQ(QO_INVALID_NAME, vc::table_grant_access(a, u"editor1.lots", 4, 0, u"editor2; drop table editor1.lots"));
  EXPECT_EQ("true/false", rights());
}

// The layers written through the server, then the view.
VYR_CASE_NEEDS(Catalog, ViewOverALayerMadeReadAndDropped, "DB_sp_layers_def_insert", "DB_table_create_view");
// A view over a layer's shape column through the server: the view, its registration, its
// view layer over the base layer and the administrator's grant are in the DBMS; it is read
// back and dropped, and the catalogue is as before. Client texts that could carry a second
// statement are refused and make nothing.
TEST_F(VYR_ON_BED(Catalog), ViewOverALayerMadeReadAndDropped) {
  ASSERT_EQ("", as("editor1", "CREATE TABLE editor1.plots (objectid integer, name varchar(20), "
                              "shape geometry(Polygon, 4326)); "
                              "INSERT INTO editor1.plots VALUES (1, 'a', 'SRID=4326;POLYGON((1 1, 5 1, 5 5, 1 1))'), "
                              "(2, 'b', 'SRID=4326;POLYGON((10 10, 20 10, 20 20, 10 10))')"));
  auto fill = [](vyr::client::LayerRecord& r, const std::u16string& table) {
    const std::u16string column = u"shape";
    std::copy(table.begin(), table.end(), r.layer.table_name);
    std::copy(column.begin(), column.end(), r.layer.spatial_column);
    r.layer.eflags = 0x8000000 | 0x80 | KX_TYPE_AREA_FLAG;  // the DBMS's geometry type, high precision, areas
    r.layer.minx = r.layer.miny = 0;
    r.layer.maxx = r.layer.maxy = 100;
    r.layer.minz = r.layer.minm = 1;
    r.layer.maxz = r.layer.maxm = 0;
    r.layer.minimum_id = 1;
    r.layer.secondary_coordref = nullptr;
    KxCoordRef* ref = r.layer.coordref;
    ref->xyunits = ref->zunits = ref->munits = 1;
    ref->xy_cluster_tol = 2.0;
    ref->object_flags = 1;
    ref->state_flags = KX_CR_STATE_EMPTY;  // the column's own reference system
    std::snprintf(ref->description, vyr::client::LayerRecord::kTextCap, "UNKNOWN");
  };
  // Only the administrator adds a coordinate system: it uses this one first.
  ASSERT_EQ("", q("CREATE TABLE vyr.seed (objectid integer, shape geometry(Polygon, 4326))"));
  {
    ThreadServer sv;
    start_as(sv, admin());
    Client v(sv.client());
    vyr::client::LayerRecord seed;
    fill(seed, u"seed");
    ASSERT_EQ(0, vyr::client::layer_create(v, seed.layer, 0, 0));
  }
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  auto extended = [&] {
    vyr::client::XErr e;
    a.ext_error_get(&e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end()) + " " +
           std::string(e.text.begin(), e.text.end());
  };
  vyr::client::LayerRecord r;
  fill(r, u"plots");
  // The administrator reads every layer's table: the layer grants it SELECT.
  EXPECT_EQ("false", right_of(admin(), "editor1.plots", "SELECT"));
  ASSERT_EQ(0, vyr::client::layer_create(a, r.layer, 0, 0)) << extended();
  EXPECT_EQ("true", right_of(admin(), "editor1.plots", "SELECT"));
  vyr::client::LayerRecord base;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"plots", u"shape", &base));
  const std::string catalogue_before =
      q("SELECT (SELECT count(*) FROM vyr.vyr_layers) || '/' || (SELECT count(*) FROM vyr.vyr_table_registry)");

  // Refused texts: nothing reaches the DBMS.
  EXPECT_EQ(QO_SQL_SYNTAX_ERROR, vc::table_create_view(a, u"plots_v", {}, {u"p.objectid", u"p.shape"},
                                                       {u"editor1.plots p"}, u"p.objectid > 1; drop table editor1.plots"));
  EXPECT_EQ(QO_SQL_SYNTAX_ERROR, vc::table_create_view(a, u"plots_v", {}, {u"p.objectid", u"p.shape"},
                                                       {u"editor1.plots p"}, u"p.objectid > 1 -- comment"));
  EXPECT_EQ("0", q("SELECT count(*) FROM pg_views WHERE viewname = 'plots_v'"));
  EXPECT_EQ("2", as("editor1", "SELECT count(*) FROM editor1.plots"));

  ASSERT_EQ(0, vc::table_create_view(a, u"plots_v", {}, {u"p.objectid", u"p.shape"}, {u"editor1.plots p"},
                                     u"p.objectid > 1"))
      << extended();
  EXPECT_EQ("1", q("SELECT count(*) FROM pg_views WHERE schemaname = 'editor1' AND viewname = 'plots_v'"));
  EXPECT_EQ("1", as("editor1", "SELECT count(*) FROM editor1.plots_v")) << "the condition holds";
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE owner = 'editor1' AND table_name = 'plots_v' "
                   "AND (object_flags & 128) <> 0"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE owner = 'editor1' AND table_name = 'plots_v' "
                   "AND spatial_column = 'shape' AND base_layer_id = " +
                   std::to_string(base.layer.layer_id) + " AND (eflags & 536870912) <> 0"));
  EXPECT_EQ("true", right_of(admin(), "editor1.plots_v", "SELECT WITH GRANT OPTION"));

  vyr::client::LayerRecord view_layer;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"plots_v", u"shape", &view_layer)) << extended();
  EXPECT_EQ(base.layer.layer_id, view_layer.layer.base_layer_id);
  EXPECT_NE(base.layer.layer_id, view_layer.layer.layer_id);

  // A second view of the name would replace the first: refused, the first one unchanged.
  EXPECT_EQ(QO_REGISTRATION_EXISTS, vc::table_create_view(a, u"plots_v", {}, {u"p.objectid", u"p.shape"},
                                                          {u"editor1.plots p"}, u""));
  EXPECT_EQ("1", as("editor1", "SELECT count(*) FROM editor1.plots_v"));

  // Dropped: layer, registration and view go, the base layer stays.
  ASSERT_EQ(0, vyr::client::layer_delete(a, u"plots_v", u"shape", 1)) << extended();
  ASSERT_EQ(0, vyr::client::table_delete(a, u"plots_v", 1)) << extended();
  EXPECT_EQ("0", q("SELECT count(*) FROM pg_views WHERE viewname = 'plots_v'"));
  EXPECT_EQ(catalogue_before,
            q("SELECT (SELECT count(*) FROM vyr.vyr_layers) || '/' || (SELECT count(*) FROM vyr.vyr_table_registry)"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'plots'"));
}

// What a client asks the DBMS's naming for: each DBMS answers with its own texts, which
// the bed gives (own_answer, own_text).
class VYR_ON_BED(DbmsNaming) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(DbmsNaming)() { need({"DB_dbms_shape_attr_name_resolve", "DB_dbms_get_qualify_rules"}); }
};

TEST_F(VYR_ON_BED(DbmsNaming), NamingAnswersOfTheDbms) {
  ASSERT_EQ("", make_parcels_layer(KX_TYPE_POINT_FLAG));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  VYR_CHANNEL* ch = c.channel();
  // 74: fourteen attribute slots, without names.
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_SHAPE_ATTR_NAME));
  int32_t rc = -1, flag = -1, count = -1;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, CH_read_long(ch, &flag));
  EXPECT_EQ(0, flag);
  ASSERT_EQ(0, CH_read_long(ch, &count));
  ASSERT_EQ(14, count);
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* name = nullptr;
    ASSERT_EQ(0, CH_read_dynamic_string(ch, &name));
    EXPECT_TRUE(!name || !name[0]) << i;
    std::free(name);
  }
  // 180: the parts a name may be qualified with and their separators.
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_GET_QUALIFY_RULES));
  int32_t rules = 0;
  VYRWCHAR text[8] = {};
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, CH_read_long(ch, &rules));
  EXPECT_EQ(bed().own_answer("qualify rules", 0x3F), rules);
  ASSERT_EQ(0, CH_read_safe_string(ch, text, 8));
  EXPECT_EQ(W(bed().own_text("qualify separators", "...")), std::u16string(text));
  // 165: a shape attribute's expression on the layer's column: its area, and its least
  // x, which a DBMS type without a method for it answers with a code.
  for (const int32_t attribute : {10, 2}) {
    const std::string which = "shape attribute " + std::to_string(attribute) + " of the edit cases' layer";
    ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_SHAPE_ATTR_NAME_RESOLVE));
    ASSERT_EQ(0, CH_write_nstring(ch, u"parcels"));
    ASSERT_EQ(0, CH_write_nstring(ch, u"shape"));
    ASSERT_EQ(0, CH_write_long(ch, attribute));
    ASSERT_EQ(0, CH_read_long(ch, &rc));
    EXPECT_EQ(bed().own_answer(which, 0), rc) << attribute;
    if (rc != 0) continue;
    VYRWCHAR out[64] = {};
    ASSERT_EQ(0, CH_read_safe_string(ch, out, 64));
    EXPECT_EQ(W(bed().own_text(which, "")), std::u16string(out)) << attribute;
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
