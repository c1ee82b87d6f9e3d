// The main road through the server of every build with layers and versions: editor1
// connects, makes a table and a point layer of the DBMS's geometry type on it, loads
// wells through buffers in one user transaction, reads those whose points fall in a box,
// registers the table as versioned, makes a version of its own on a new edit state,
// moves a well there by its row id, reads the box in the version and in DEFAULT, saves
// the state to the base, reads DEFAULT again and disconnects. At each stage one refusal
// goes through the server, with its code, and the session goes on. Before and after the
// save, every state of the edit's lineage reads the wells the versioning reference model
// finds in the table's base, adds and deletes rows, and its box query answers what GEOS
// finds of those wells in the box.
#include <geos_c.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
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

namespace {

namespace vc = vyr::client;

// The wells: ids and plane points in the geographic system; the box (0 0, 12 12) holds
// wells 1 to 3.
struct RoadWell {
  int32_t id;
  double x, y;
};
constexpr RoadWell kRoadWells[] = {{1, 2, 3}, {2, 5.5, 8.25}, {3, 11, 1}, {4, 20, 20}, {5, -30, 40}, {6, 100, -45}};
constexpr double kRoadBox[4] = {0, 0, 12, 12};

class VYR_ON_BED(ServerMainRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(ServerMainRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query", "DB_registered_table_multiversion", "DB_registered_table_save_to_base"});
  }
  ~VYR_ON_BED(ServerMainRoad)() override {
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

  // A plane point as the transfer form carries it: system coordinates of the layer's
  // reference.
  std::vector<uint8_t> point(double x, double y) const {
    return vc::point_shape_bytes(int64_t((x - ref_->falsex) * ref_->xyunits + 0.5),
                                 int64_t((y - ref_->falsey) * ref_->xyunits + 0.5));
  }
  // editor1's table WELLS (its row ids, NOT NULL) and the layer of points the server
  // adds to it in the geographic system, of the DBMS's own geometry type.
  void make_wells_layer(Client& c) {
    DB_COLUMN_DEF id{};
    copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
    id.type = DB_CT_INTEGER;
    id.nullable = 0;
    ASSERT_EQ(0, vc::table_create(c, u"wells", {id}, u"")) << extended(c);
    // Made twice: the DBMS's refusal comes back as the engine's code.
    EXPECT_EQ(QO_OBJECT_EXISTS, vc::table_create(c, u"wells", {id}, u"")) << extended(c);

    ASSERT_EQ(0, KxCoordRefCreate(&ref_));
    ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
    QO_LAYER layer{};
    layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
    copy_w(layer.description, QO_LAYER_DESC_LEN, u"wells");
    copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"wells");
    copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_POINT_FLAG | KX_TYPE_NIL_FLAG | 0x80;  // 64-bit system coordinates
    layer.gsize1 = -2;
    layer.coordref = ref_;
    layer.minimum_id = 1;
    // A layer on a table the user does not have is refused and makes nothing.
    QO_LAYER missing = layer;
    copy_w(missing.table_name, QO_LAYER_TABLE_LEN, u"no_such_wells");
    EXPECT_EQ(answer_of("layer made on a table that does not exist", QO_TABLE_NOEXIST), vc::layer_create(c, missing, 0, 0))
        << extended(c);
    ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0)) << extended(c);
    vc::LayerRecord made;
    ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"wells", u"shape", &made));
    layer_id_ = made.layer.layer_id;
    EXPECT_GT(layer_id_, 0);
    vc::LayerRecord none;
    EXPECT_NE(0, vc::layer_get_info_by_name(c, u"no_such_wells", u"shape", &none)) << "the refused layer left no row";
  }

  // The wells whose points fall in the box read in `state` (-2: DEFAULT's): "<id> <x>
  // <y>" a line, by id.
  std::string box_rows(Client& c, int64_t state) {
    return box_query_rows(c, ref_, u"wells", u"objectid", u"shape", kRoadBox, state, true);
  }

  // A state's wells as the versioning reference model reads the table's three parts
  // (read apart, plainly): the base rows no delete of the state's lineage took, and the
  // adds rows its lineage wrote that no delete of its lineage replaced; "<id> <x> <y>" a
  // line, by id.
  std::string model_rows(const DB_STATE_INFO& s, int32_t registration_id) {
    const std::vector<int64_t> lineage = state_lineage_ids(s);
    const auto in_lineage = [&lineage](const std::string& state) {
      return std::find(lineage.begin(), lineage.end(), std::stoll(state)) != lineage.end();
    };
    const std::string n = std::to_string(registration_id);
    std::vector<std::vector<std::string>> base, adds, dels;
    for (auto [table, columns, out] :
         {std::tuple{std::string("editor1.wells"), std::vector<std::string>{"objectid", "x(shape,2)", "y(shape,2)"}, &base},
          std::tuple{"editor1.a" + n, std::vector<std::string>{"objectid", "x(shape,2)", "y(shape,2)", "vyr_state_id"}, &adds},
          std::tuple{"editor1.d" + n, std::vector<std::string>{"vyr_deletes_row_id", "vyr_state_id", "deleted_at"}, &dels}}) {
      const std::string read = listed({.table = table, .columns = columns, .user = "editor1"});
      if (read.rfind("ERROR", 0) == 0) return table + ": " + read;
      std::istringstream rows(read);
      for (std::string row; std::getline(rows, row, ',');) {
        std::istringstream fields(row);
        out->emplace_back(std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>());
        if (out->back().size() != columns.size()) return table + ": unread row " + row;
      }
    }
    // A version (row id, the state that wrote it: 0 for a base row) deleted in the lineage.
    const auto deleted = [&](const std::string& id, const std::string& writer) {
      for (const auto& d : dels)
        if (d[0] == id && d[1] == writer && in_lineage(d[2])) return true;
      return false;
    };
    std::vector<std::pair<int64_t, std::string>> seen;
    for (const auto& b : base)
      if (!deleted(b[0], "0")) seen.emplace_back(std::stoll(b[0]), b[0] + " " + b[1] + " " + b[2]);
    for (const auto& a : adds)
      if (in_lineage(a[3]) && !deleted(a[0], a[3])) seen.emplace_back(std::stoll(a[0]), a[0] + " " + a[1] + " " + a[2]);
    std::sort(seen.begin(), seen.end());
    std::string out;
    for (const auto& [id, line] : seen) out += line + "\n";
    return out;
  }

  // The lines of `rows` ("<id> <x> <y>") whose points GEOS finds in the box.
  static std::string in_box_by_geos(const std::string& rows) {
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g, kRoadBox[0], kRoadBox[1], kRoadBox[2], kRoadBox[3]);
    std::string out;
    for (size_t at = 0; at < rows.size();) {
      const size_t end = rows.find('\n', at);
      const std::string line = rows.substr(at, end - at);
      at = end == std::string::npos ? rows.size() : end + 1;
      int32_t id = 0;
      double x = 0, y = 0;
      if (std::sscanf(line.c_str(), "%d %lf %lf", &id, &x, &y) != 3) return "unread line: " + line;
      GEOSGeometry* p = GEOSGeom_createPointFromXY_r(g, x, y);
      if (GEOSIntersects_r(g, box, p) == 1) out += line + "\n";
      GEOSGeom_destroy_r(g, p);
    }
    GEOSGeom_destroy_r(g, box);
    GEOS_finish_r(g);
    return out;
  }

  // Every state of `states` reads through the server the wells the reference model
  // finds for it, and its box query answers GEOS's part of them.
  void every_state_reads_the_model(Client& c, const std::vector<int64_t>& states, int32_t registration_id,
                                   const char* when) {
    constexpr double kWorld[4] = {-180, -90, 180, 90};
    for (int64_t id : states) {
      SCOPED_TRACE(std::string(when) + ", state " + std::to_string(id));
      DB_STATE_INFO s{};
      ASSERT_EQ(0, vc::state_get_by_id(c, id, true, &s)) << extended(c);
      const std::string model = model_rows(s, registration_id);
      vc::state_free(&s);
      EXPECT_EQ(std::count(model.begin(), model.end(), '\n'), 6) << model;
      EXPECT_EQ(model, box_query_rows(c, ref_, u"wells", u"objectid", u"shape", kWorld, id, true));
      EXPECT_EQ(in_box_by_geos(model), box_rows(c, id));
    }
  }

  KxCoordRef* ref_ = nullptr;
  std::vector<char> ref_text_;
  int32_t layer_id_ = 0;
};

TEST_F(VYR_ON_BED(ServerMainRoad), ConnectLayerLoadBoxVersionEditReadsSaveAndDisconnect) {
  // A login with a wrong password is refused; the right one connects.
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
  ASSERT_NO_FATAL_FAILURE(make_wells_layer(c));

  // The wells through buffers in one user transaction; a row without its id is refused
  // by the DBMS and the transaction's rows stay as they were loaded.
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"wells", {u"objectid", u"shape"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  std::vector<vc::EditRow> rows;
  for (const RoadWell& w : kRoadWells)
    rows.push_back({vc::EditValue::of(int64_t(w.id)), vc::EditValue::of_bytes(point(w.x, w.y))});
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("1,2,3,4,5,6", listed({.table = "editor1.wells", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));
  EXPECT_EQ("1:2.00:3.00,2:5.50:8.25,6:100.00:-45.00",
            listed({.table = "editor1.wells",
                    .columns = {"objectid", "x(shape,2)", "y(shape,2)"},
                    .where = "objectid IN (1, 2, 6)",
                    .order = "objectid",
                    .column_sep = ":",
                    .user = "editor1"}))
      << "the points as the DBMS keeps them";
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"wells", {u"objectid", u"shape"}, &cols)) << stream_error(c, stream);
  EXPECT_NE(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::null_value(), vc::EditValue::of_bytes(point(1, 1))}))
      << "a row without its id";
  c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  EXPECT_EQ("1,2,3,4,5,6", listed({.table = "editor1.wells", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));

  // The box in DEFAULT: wells 1 to 3 with their points; a query of a column the table
  // does not have is refused.
  const std::string in_default = "1 2.00 3.00\n2 5.50 8.25\n3 11.00 1.00\n";
  EXPECT_EQ(in_default, box_rows(c, -2));
  {
    const VYRWCHAR* tables[] = {u"wells"};
    const VYRWCHAR* columns[] = {u"objectid", u"depth"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    vc::ColumnInfo info;
    EXPECT_EQ(answer_of("layer query of a column the table does not have", QO_COLUMN_NOEXIST),
              vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info))
        << stream_error(c, stream);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  }

  // The table registered as versioned; a version of editor1's own on a new edit state.
  // Versioning needs row ids the engine hands out: a back-end that took the user's own
  // objectid as a row-id column the user maintains hands it to the engine here (one
  // that registered it as the engine's already changes nothing).
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"wells", &reg));
  EXPECT_NE(0, reg.object_flags & DB_REG_ROWID_COLUMN) << "the layer took the table's objectid as its row-id column";
  reg.object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg)) << extended(c);
  DB_VERSION_INFO v{}, version{}, twice{};
  std::memcpy(v.tag, "VeR", 4);
  copy_w(v.name, DB_VERSION_NAME_LEN, u"road_edit");
  copy_w(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  copy_w(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
  v.status = 1;
  ASSERT_EQ(0, vc::version_create(c, v, 1, &version)) << extended(c);
  // The same name again, without the rule that makes a name unique, is refused.
  EXPECT_EQ(QO_VERSION_EXISTS, vc::version_create(c, v, 0, &twice)) << extended(c);
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, version.state_id, &st)) << extended(c);
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, version, st.state_id)) << extended(c);
  const int64_t edit_state = st.state_id;
  vc::state_free(&st);

  // Well 2 moved in the version by its row id; an edit in a state that does not exist is
  // refused.
  {
    int32_t edit[5] = {};
    ASSERT_EQ(0, c.stream_create(edit));
    EXPECT_EQ(QO_STATE_NOEXIST, vc::stream_query_state(c, edit[0], edit_state + 1000, 0, 0)) << stream_error(c, edit[0]);
    ASSERT_EQ(0, vc::stream_query_state(c, edit[0], edit_state, 0, 0)) << stream_error(c, edit[0]);
    vc::EditColumns by_id;
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, edit[0], u"wells", {u"shape"}, &by_id)) << stream_error(c, edit[0]);
    ASSERT_EQ(2u, by_id.defs.size()) << "the row-id column travels last";
    EXPECT_EQ(0, vc::stream_update_row(c, edit[0], by_id.defs,
                                       {vc::EditValue::of_bytes(point(30, 31)), vc::EditValue::of(int64_t(2))}))
        << stream_error(c, edit[0]);
    c.call(SVR_REQ_STREAM_CLOSE, {edit[0], 1});
    c.call(SVR_REQ_STREAM_FREE, {edit[0]});
  }
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));

  // The version no longer finds well 2 in the box; DEFAULT still does.
  const std::string edited = "1 2.00 3.00\n3 11.00 1.00\n";
  EXPECT_EQ(edited, box_rows(c, edit_state));
  EXPECT_EQ(in_default, box_rows(c, -2));
  // The edit's lineage: the base state, DEFAULT's and the version's, the edit state.
  std::vector<int64_t> lineage;
  {
    DB_STATE_INFO edit{};
    ASSERT_EQ(0, vc::state_get_by_id(c, edit_state, true, &edit)) << extended(c);
    lineage = state_lineage_ids(edit);
    vc::state_free(&edit);
  }
  ASSERT_GE(lineage.size(), 2u);
  EXPECT_EQ(lineage.front(), 0) << "the lineage starts at the base state";
  ASSERT_NO_FATAL_FAILURE(every_state_reads_the_model(c, lineage, reg.registration_id, "before the save"));

  // The administrator saves the version's state to the base with the rights editor1
  // gives; a save of a state that does not exist is refused. DEFAULT then reads the
  // moved well.
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO " + admin()));
  ASSERT_EQ(0, vc::table_grant_access(c, u"wells", 2 | 4 | 8 | 0x10, 0, W(admin()))) << extended(c);
  ThreadServer as_admin;
  start_as(as_admin, admin());
  Client admin_client(as_admin.client());
  EXPECT_EQ(QO_STATE_NOEXIST, vc::state_save_to_base(admin_client, edit_state + 1000, 1)) << extended(admin_client);
  ASSERT_EQ(0, vc::state_save_to_base(admin_client, edit_state, 1)) << extended(admin_client);
  ASSERT_EQ(0, admin_client.disconnect());
  EXPECT_EQ(0, as_admin.join());
  EXPECT_EQ(edited, box_rows(c, -2));
  EXPECT_EQ("2:30.00:31.00",
            listed({.table = "editor1.wells",
                    .columns = {"objectid", "x(shape,2)", "y(shape,2)"},
                    .where = "objectid = 2",
                    .column_sep = ":",
                    .user = "editor1"}))
      << "the base row holds the moved point";
  ASSERT_NO_FATAL_FAILURE(every_state_reads_the_model(c, lineage, reg.registration_id, "after the save"));
  EXPECT_EQ("", listed({.table = "editor1.a" + std::to_string(reg.registration_id),
                        .columns = {"objectid"},
                        .user = "editor1"}))
      << "the saved lineage's adds rows are gone";

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
