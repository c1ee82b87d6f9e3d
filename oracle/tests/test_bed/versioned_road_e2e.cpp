// The main job through the Oracle build's server, checked against what the bed itself
// holds: editor1 connects, makes WELLS and its SDO_GEOMETRY layer, loads the wells, and
// reads a box whose answer is GEOS's over the wells loaded; registers the table as
// versioned, makes a version of its own on a new edit state and moves two wells there;
// the administrator saves the state to the base. Before and after the save every state
// of the road model's tree reads through the server the rows the model's base, adds and
// deletes tables give that state's lineage, and the model's rows are the wells the case
// loaded and edited.
#include <geos_c.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/reginfo.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"
#include "test_bed/ora_mv_road_model.h"
#include "vyr/testing/sql_model.h"

namespace {

namespace vc = vyr::client;
using vyr::ora::testing::MadeTables;
using vyr::ora::testing::MvRoadModel;

// Wells by id: plane points in the geographic system.
using Wells = std::map<int32_t, std::pair<double, double>>;
const Wells kLoaded = {{1, {2, 3}}, {2, {5.5, 8.25}}, {3, {11, 1}}, {4, {20, 20}}, {5, {-30, 40}}, {6, {100, -45}}};
constexpr double kBox[4] = {0, 0, 12, 12};
constexpr double kWorld[4] = {-180, -90, 180, 90};

// "<id> <x> <y>" a line, by id, as the server's reads are written.
std::string lines_of(const Wells& wells) {
  std::string out;
  char line[96];
  for (const auto& [id, xy] : wells) {
    std::snprintf(line, sizeof line, "%d %.2f %.2f\n", id, xy.first, xy.second);
    out += line;
  }
  return out;
}

// The wells GEOS finds in the box.
Wells in_box_by_geos(const Wells& wells, const double box[4]) {
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSGeometry* area = GEOSGeom_createRectangle_r(g, box[0], box[1], box[2], box[3]);
  Wells out;
  for (const auto& [id, xy] : wells) {
    GEOSGeometry* p = GEOSGeom_createPointFromXY_r(g, xy.first, xy.second);
    if (GEOSIntersects_r(g, area, p) == 1) out[id] = xy;
    GEOSGeom_destroy_r(g, p);
  }
  GEOSGeom_destroy_r(g, area);
  GEOS_finish_r(g);
  return out;
}

// The point of an SDO_GEOMETRY value as the road model keeps its text.
bool model_point(const std::string& value, std::pair<double, double>* xy) {
  static const vyr::testing::TextPattern point(R"(MDSYS\.SDO_GEOMETRY\(\d+, \w+, MDSYS\.SDO_POINT_TYPE\(([-\d.]+), ([-\d.]+),.*)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(value, m, point)) return false;
  *xy = {std::stod(m[1].str()), std::stod(m[2].str())};
  return true;
}

// What `state` holds as the road model keeps the tables and the tree, read apart from
// the back-end's SQL: the base rows no delete of the state's lineage took, and the adds
// rows its lineage wrote that no delete of its lineage replaced. *why says what the model
// could not read.
Wells model_state_wells(MvRoadModel& road, int64_t state, int32_t registration, std::string* why) {
  std::vector<int64_t> lineage = {0};
  const auto found = road.tree->states.find(state);
  if (found == road.tree->states.end()) {
    *why = "no state " + std::to_string(state) + " in the tree";
    return {};
  }
  if (state != 0) {
    const auto ids = road.tree->lineages.find(found->second.lineage);
    if (ids == road.tree->lineages.end()) *why = "no lineage of state " + std::to_string(state);
    else
      for (int64_t id : ids->second)
        if (id > 0 && id <= state) lineage.push_back(id);
  }
  const auto in_lineage = [&lineage](const std::string& s) {
    return std::find(lineage.begin(), lineage.end(), std::stoll(s)) != lineage.end();
  };
  const std::string n = std::to_string(registration);
  const auto& tables = road.made->rows.as_map();
  static const std::vector<MadeTables::Row> kNone;
  const auto rows = [&tables](const std::string& name) -> const std::vector<MadeTables::Row>& {
    const auto t = tables.find(name);
    return t == tables.end() ? kNone : t->second;
  };
  const std::vector<MadeTables::Row>& dels = rows("EDITOR1.D" + n);
  const auto deleted = [&](const std::string& id, const std::string& writer) {
    for (const auto& d : dels)
      if (d.at("VYR_DELETES_ROW_ID") == id && d.at("VYR_STATE_ID") == writer && in_lineage(d.at("DELETED_AT"))) return true;
    return false;
  };
  Wells out;
  const auto take = [&](const MadeTables::Row& r) {
    std::pair<double, double> xy;
    if (!model_point(r.at("SHAPE"), &xy)) *why += "unread shape " + r.at("SHAPE") + "\n";
    if (out.count(std::stoi(r.at("OBJECTID")))) *why += "two versions of well " + r.at("OBJECTID") + "\n";
    out[std::stoi(r.at("OBJECTID"))] = xy;
  };
  for (const auto& b : rows("EDITOR1.WELLS"))
    if (!deleted(b.at("OBJECTID"), "0")) take(b);
  for (const auto& a : rows("EDITOR1.A" + n))
    if (in_lineage(a.at("VYR_STATE_ID")) && !deleted(a.at("OBJECTID"), a.at("VYR_STATE_ID"))) take(a);
  return out;
}

class VYR_ON_BED(VersionedRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(VersionedRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query", "DB_registered_table_multiversion", "DB_registered_table_save_to_base"});
  }
  ~VYR_ON_BED(VersionedRoad)() override {
    if (ref_) {
      ref_->description = nullptr;
      KxCoordRefFree(ref_);
    }
  }
  static std::string extended(Client& c) {
    vc::XErr e;
    c.ext_error_get(&e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end());
  }
  static void copy_w(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
    const size_t n = std::min(s.size(), cap - 1);
    std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
    dst[n] = 0;
  }
  std::vector<uint8_t> point(double x, double y) const {
    return vc::point_shape_bytes(int64_t((x - ref_->falsex) * ref_->xyunits + 0.5),
                                 int64_t((y - ref_->falsey) * ref_->xyunits + 0.5));
  }
  std::string rows_in(Client& c, const double box[4], int64_t state) {
    return box_query_rows(c, ref_, u"wells", u"objectid", u"shape", box, state, true);
  }

  // Every state of the model's tree reads through the server what the model's tables
  // give it, which is `expected` (by state; the others `otherwise`), and its box query
  // answers GEOS's part of it.
  void every_state_reads_the_model(Client& c, int32_t registration, const std::map<int64_t, Wells>& expected,
                                   const Wells& otherwise, const char* when) {
    MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    ASSERT_NE(nullptr, road);
    std::vector<int64_t> states;
    for (const auto& [id, state] : road->tree->states) states.push_back(id);
    ASSERT_GE(states.size(), 2u) << "the base state and the edit state";
    for (int64_t id : states) {
      SCOPED_TRACE(std::string(when) + ", state " + std::to_string(id));
      std::string why;
      const Wells model = model_state_wells(*road, id, registration, &why);
      EXPECT_EQ("", why);
      const auto want = expected.find(id);
      EXPECT_EQ(lines_of(want == expected.end() ? otherwise : want->second), lines_of(model));
      EXPECT_EQ(lines_of(model), rows_in(c, kWorld, id));
      EXPECT_EQ(lines_of(in_box_by_geos(model, kBox)), rows_in(c, kBox, id));
    }
  }

  // A version of editor1's own named `name` off DEFAULT, on a new edit state (*state),
  // where the wells `moved` go to where `wells` has them, by their row ids.
  void edit_in_own_version(Client& c, const std::u16string& name, const Wells& wells, const std::vector<int32_t>& moved,
                           int64_t* state) {
    DB_VERSION_INFO v{}, version{};
    std::memcpy(v.tag, "VeR", 4);
    copy_w(v.name, DB_VERSION_NAME_LEN, name);
    copy_w(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
    copy_w(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
    v.status = 1;
    ASSERT_EQ(0, vc::version_create(c, v, 1, &version)) << extended(c);
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(c, version.state_id, &st)) << extended(c);
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, vc::version_change_state(c, version, st.state_id)) << extended(c);
    *state = st.state_id;
    vc::state_free(&st);
    int32_t edit[5] = {};
    ASSERT_EQ(0, c.stream_create(edit));
    ASSERT_EQ(0, vc::stream_query_state(c, edit[0], *state, 0, 0)) << stream_error(c, edit[0]);
    vc::EditColumns by_id;
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, edit[0], u"wells", {u"shape"}, &by_id)) << stream_error(c, edit[0]);
    for (int32_t well : moved) {
      SCOPED_TRACE(well);
      const auto& xy = wells.at(well);
      EXPECT_EQ(0, vc::stream_update_row(c, edit[0], by_id.defs,
                                         {vc::EditValue::of_bytes(point(xy.first, xy.second)), vc::EditValue::of(int64_t(well))}))
          << stream_error(c, edit[0]);
    }
    c.call(SVR_REQ_STREAM_CLOSE, {edit[0], 1});
    c.call(SVR_REQ_STREAM_FREE, {edit[0]});
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  }

  KxCoordRef* ref_ = nullptr;
  std::vector<char> ref_text_;
};

TEST_F(VYR_ON_BED(VersionedRoad), EveryStateReadsWhatTheModelHoldsBeforeAndAfterTheSave) {
  // The bed's first login of this road is refused; the next connects.
  {
    ThreadServer refused;
    refused.nls = nls();
    StartParams p;
    p.kind = 1;
    p.password = password("editor1") + "x";
    refused.start(p, "editor1");
    EXPECT_EQ(QO_INVALID_USER, refused.outcome().status) << refused.outcome().message;
  }
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  DB_COLUMN_DEF id{};
  copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
  id.type = DB_CT_INTEGER;
  id.nullable = 0;
  ASSERT_EQ(0, vc::table_create(c, u"wells", {id}, u"")) << extended(c);
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  copy_w(layer.description, QO_LAYER_DESC_LEN, u"wells");
  copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"wells");
  copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_POINT_FLAG | KX_TYPE_NIL_FLAG | 0x80;
  layer.gsize1 = -2;
  layer.coordref = ref_;
  layer.minimum_id = 1;
  ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0)) << extended(c);

  // The wells in one user transaction, through buffers.
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"wells", {u"objectid", u"shape"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  std::vector<vc::EditRow> rows;
  for (const auto& [well, xy] : kLoaded)
    rows.push_back({vc::EditValue::of(int64_t(well)), vc::EditValue::of_bytes(point(xy.first, xy.second))});
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  c.call(SVR_REQ_STREAM_FREE, {stream});

  // DEFAULT's box is GEOS's answer over the wells loaded.
  const Wells loaded_in_box = in_box_by_geos(kLoaded, kBox);
  ASSERT_EQ(3u, loaded_in_box.size()) << "the box holds some wells, not all";
  EXPECT_EQ(lines_of(loaded_in_box), rows_in(c, kBox, -2));
  EXPECT_EQ(lines_of(kLoaded), rows_in(c, kWorld, -2));

  // The table registered as versioned.
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"wells", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg)) << extended(c);
  // In a version of its own, well 2 moves out of the box and well 4 into it; in a
  // second version, on an edit state of its own off the base state, well 1 moves.
  Wells edited = kLoaded, other = kLoaded;
  edited[2] = {30, 31};
  edited[4] = {6, 6};
  other[1] = {-2, -3};
  int64_t edit_state = 0, other_state = 0;
  ASSERT_NO_FATAL_FAILURE(edit_in_own_version(c, u"road_edit", edited, {2, 4}, &edit_state));
  ASSERT_NO_FATAL_FAILURE(edit_in_own_version(c, u"other_edit", other, {1}, &other_state));
  const Wells edited_in_box = in_box_by_geos(edited, kBox);
  ASSERT_NE(loaded_in_box, edited_in_box);
  EXPECT_EQ(lines_of(edited_in_box), rows_in(c, kBox, edit_state));
  EXPECT_EQ(lines_of(loaded_in_box), rows_in(c, kBox, -2));
  ASSERT_NO_FATAL_FAILURE(
      every_state_reads_the_model(c, reg.registration_id, {{edit_state, edited}, {other_state, other}}, kLoaded,
                                  "before the save"));

  // The administrator saves the edit state to the base with the rights editor1 gives.
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO " + admin()));
  ASSERT_EQ(0, vc::table_grant_access(c, u"wells", 2 | 4 | 8 | 0x10, 0, W(admin()))) << extended(c);
  {
    ThreadServer as_admin;
    start_as(as_admin, admin());
    Client admin_client(as_admin.client());
    ASSERT_EQ(0, vc::state_save_to_base(admin_client, edit_state, 1)) << extended(admin_client);
    ASSERT_EQ(0, admin_client.disconnect());
    EXPECT_EQ(0, as_admin.join());
  }
  // The base and the saved state hold the edit; the other version still reads what it
  // read, the base's rows it saw kept for it.
  EXPECT_EQ(lines_of(edited_in_box), rows_in(c, kBox, -2));
  ASSERT_NO_FATAL_FAILURE(
      every_state_reads_the_model(c, reg.registration_id, {{other_state, other}}, edited, "after the save"));
  MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
  const std::string n = std::to_string(reg.registration_id);
  // What stays of the adds and deletes tables is the other version's: its edit and the
  // copies kept for it; nothing of the saved state.
  const auto& tables = road->made->rows.as_map();
  ASSERT_TRUE(tables.count("EDITOR1.A" + n) && tables.count("EDITOR1.D" + n));
  std::string adds_states;
  for (const auto& a : tables.at("EDITOR1.A" + n)) adds_states += a.at("OBJECTID") + ":" + a.at("VYR_STATE_ID") + " ";
  const std::string o = std::to_string(other_state);
  EXPECT_EQ("1:" + o + " 2:" + o + " 4:" + o + " ", adds_states);
  for (const auto& d : tables.at("EDITOR1.D" + n)) {
    EXPECT_NE(std::to_string(edit_state), d.at("DELETED_AT")) << d.at("VYR_DELETES_ROW_ID");
    EXPECT_NE(std::to_string(edit_state), d.at("VYR_STATE_ID")) << d.at("VYR_DELETES_ROW_ID");
  }

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
