// The fixture of the server's end-to-end suite, written once for every back-end: the
// DBMS comes through the test bed of the back-end the program is linked to
// (vyr/testing/server_test_bed.h): the engine installed once per program, a fresh
// database per case, the listener's side of an instance, and servers started as a
// process or a thread. Each test file derives a fixture of its own family from
// VYR_ON_BED(Server); the suite's name carries the bed's ("CatalogOnPostgres").
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/backend/layers.h>
#include <vyr/backend_api.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/client/version.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/proj/rq.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "harness.h"
#include "vyr_test_paths.h"
#include "vyr/testing/server_test_bed.h"

// "<family>On<bed>": the bed's name comes from the build (VYR_TEST_BED).
#define VYR_ON_BED_JOIN(family, bed) family##On##bed
#define VYR_ON_BED_EXPAND(family, bed) VYR_ON_BED_JOIN(family, bed)
#define VYR_ON_BED(family) VYR_ON_BED_EXPAND(family, VYR_TEST_BED)

// The suite's files are compiled once for every back-end (VYR_SERVER_SUITE_ONCE, bed
// "Bed"): a suite registers under the bed of the program that links it, so
// "CatalogOnBed" runs as "CatalogOnPostgres" and the names stay those of a build per
// back-end. Other names pass unchanged.
namespace {
std::string vyr_on_bed_key(const char* compiled) {
  std::string name(compiled);
#ifdef VYR_SERVER_SUITE_ONCE
  static const std::string tag = "OnBed";
  size_t at = name.find(tag);
  if (at != std::string::npos && (at + tag.size() == name.size() || name[at + tag.size()] == '.'))
    name.replace(at, tag.size(), std::string("On") + vyr_server_suite_bed);
#endif
  return name;
}
#ifdef VYR_SERVER_SUITE_ONCE
[[maybe_unused]] const char* vyr_on_bed_name(const char* compiled) {
  static std::deque<std::string> names;  // kept for the program's life
  return names.emplace_back(vyr_on_bed_key(compiled)).c_str();
}
// The suite's second run with ST_Geometry layers ("LayerOnBed" runs again as
// "LayerStGeometryOnOracle") when the program names the family for it; else nullptr.
[[maybe_unused]] const char* vyr_st_geometry_run_name(const char* compiled) {
  static std::deque<std::string> names;  // kept for the program's life
  const std::string name(compiled);
  const size_t at = name.find("OnBed");
  if (at == std::string::npos || at + 5 != name.size()) return nullptr;
  const std::string family = name.substr(0, at), runs = std::string(" ") + vyr_server_suite_st_geometry_runs + " ";
  if (family.empty() || runs.find(" " + family + " ") == std::string::npos) return nullptr;
  return names.emplace_back(family + "StGeometryOn" + vyr_server_suite_bed).c_str();
}
#endif
// A case's name in its suite's first run: the second run with ST_Geometry layers shares
// its needs.
[[maybe_unused]] std::string vyr_first_run_case(std::string suite_case) {
  const size_t at = suite_case.find("StGeometryOn");
  if (at != std::string::npos && at < suite_case.find('.')) suite_case.erase(at, 10);
  return suite_case;
}
}  // namespace
#ifdef VYR_SERVER_SUITE_ONCE
#define VYR_ON_BED_TEST_(fixture, test_name)                                                     \
  class GTEST_TEST_CLASS_NAME_(fixture, test_name) : public fixture {                           \
    void TestBody() override;                                                                   \
    static ::testing::TestInfo* const vyr_test_info_;                                           \
  };                                                                                            \
  ::testing::TestInfo* const GTEST_TEST_CLASS_NAME_(fixture, test_name)::vyr_test_info_ =        \
      ::testing::RegisterTest(vyr_on_bed_name(#fixture), #test_name, nullptr, nullptr, __FILE__, \
                              __LINE__, []() -> fixture* {                                      \
                                return new GTEST_TEST_CLASS_NAME_(fixture, test_name)();        \
                              });                                                               \
  [[maybe_unused]] static ::testing::TestInfo* const GTEST_CONCAT_TOKEN_(vyr_st_run_, GTEST_TEST_CLASS_NAME_(fixture, test_name)) = \
      []() -> ::testing::TestInfo* {                                                            \
        const char* run = vyr_st_geometry_run_name(#fixture);                                   \
        if (!run) return nullptr;                                                               \
        return ::testing::RegisterTest(run, #test_name, nullptr, nullptr, __FILE__, __LINE__,     \
                                       []() -> fixture* {                                       \
                                         return new GTEST_TEST_CLASS_NAME_(fixture, test_name)(); \
                                       });                                                      \
      }();                                                                                      \
  void GTEST_TEST_CLASS_NAME_(fixture, test_name)::TestBody()
#undef TEST_F
#define TEST_F(fixture, test_name) VYR_ON_BED_TEST_(fixture, test_name)
#endif

// A case's own needs beyond its family's, named before the case:
//   VYR_CASE_NEEDS(Server, RegistrationRoadOfTwoUsers, "DB_registered_columns_get_list");
// The case is skipped when the manifest lists one of them, before the bed is asked.
#define VYR_ON_BED_TEXT_OF(name) #name
#define VYR_ON_BED_TEXT(name) VYR_ON_BED_TEXT_OF(name)
#define VYR_CASE_NEEDS(family, case_name, ...)                                                  \
  const bool vyr_case_needs_##family##_##case_name =                                            \
      register_case_needs(VYR_ON_BED_TEXT(VYR_ON_BED(family)) "." #case_name, {__VA_ARGS__})

// A case that starts a server process, named before the case:
//   VYR_CASE_NEEDS_PROCESS(Server, ProcessServesTheSequenceAndEndsItsSession);
// The case is skipped on a back-end that serves direct-connect sessions only.
#define VYR_CASE_NEEDS_PROCESS(family, case_name)                       \
  const bool vyr_case_needs_process_##family##_##case_name =            \
      register_case_needs_process(VYR_ON_BED_TEXT(VYR_ON_BED(family)) "." #case_name)

namespace {

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The bed of the back-end this program is linked to, made once.
// The needs of the cases that named their own, by "Suite.Case".
std::map<std::string, std::vector<std::string>>& case_needs() {
  static std::map<std::string, std::vector<std::string>> needs;
  return needs;
}
[[maybe_unused]] bool register_case_needs(const char* suite_case, std::initializer_list<const char*> exports) {
  case_needs()[vyr_on_bed_key(suite_case)].assign(exports.begin(), exports.end());
  return true;
}

// The cases that start a server process, by "Suite.Case".
std::set<std::string>& cases_needing_process() {
  static std::set<std::string> cases;
  return cases;
}
[[maybe_unused]] bool register_case_needs_process(const char* suite_case) {
  cases_needing_process().insert(vyr_on_bed_key(suite_case));
  return true;
}

vyr::testing::ServerTestBed& bed() {
  static std::unique_ptr<vyr::testing::ServerTestBed> b = vyr::testing::make_server_test_bed();
  return *b;
}

// The coordinate system of the projection library's `code` with its default origins and
// units, heights and measures unused; its description goes into `text` (`cap` bytes),
// which the reference points to.
[[maybe_unused]] int32_t system_coordref(int32_t code, KxCoordRef* ref, char* text, size_t cap) {
  std::memset(text, 0, cap);
  ref->description = text;
  RqObject* cs = rq_factory_coordsys(code);
  if (!cs) return QO_FAILURE;
  const int32_t written = rq_coordsys_to_string(cs, text, cap);
  rq_coordsys_del(cs);
  if (written < 0) return QO_FAILURE;
  if (int32_t rc = MUB_coordref_get_default_offsets_units(code, 0, ref)) return rc;
  if (int32_t rc = KxCoordRefSetOriginsUnits(ref, ref->falsex, ref->falsey, ref->xyunits, 0, 1, 0, 1)) return rc;
  return KxCoordRefSetByDescription(ref, nullptr);
}

// The geographic system 4326 so; its description goes into `text` (3072 bytes).
[[maybe_unused]] int32_t geographic_coordref(KxCoordRef* ref, std::vector<char>* text) {
  text->assign(3072, 0);
  return system_coordref(4326, ref, text->data(), text->size());
}

// A shape the client received in a buffer (its transfer form), read in `ref`: its OGC
// text, or a point's "x y" with two decimals.
[[maybe_unused]] std::string received_shape_text(const void* bytes, int32_t length, KxCoordRef* ref, bool point_xy) {
  KxShape s = nullptr;
  if (KxShapeCreate(ref, &s) != 0) return "no shape";
  std::string out = "unreadable";
  if (MUB_comp_feature_alloc_by_size(s, 0, length) == 0) {
    std::memcpy(s->data, bytes, size_t(length));
    s->data_size = length;
    char text[512] = {};
    double xy[2] = {};
    if (MUB_feature_uncompress(0, s, nullptr) != 0) {
    } else if (!point_xy) {
      if (KxShapeToText(s, KX_TEXT_OGC, sizeof text - 1, text) == 0) out = text;
    } else if (KxShapeGetNumPoints(s) == 1 && KxShapeGetAllPoints(s, nullptr, nullptr, xy, nullptr, nullptr) == 0) {
      std::snprintf(text, sizeof text, "%.2f %.2f", xy[0], xy[1]);
      out = text;
    }
  }
  KxShapeFree(s);
  return out;
}

// The rows of `table` whose shapes' envelopes meet `box` (plane units of `ref`), read in
// `state` (-2: DEFAULT's) through a stream of their own: "<id> <shape>" a line by id, the
// shape as received_shape_text gives it ("-" for none); "rc <code>" when a step fails.
// The states a state's lineage holds, root first, the state itself last: its ancestor
// list as the server sent it.
[[maybe_unused]] std::vector<int64_t> state_lineage_ids(const DB_STATE_INFO& s) {
  std::vector<int64_t> lineage;
  const uint8_t* p = s.lineage_list;
  const int32_t bytes = p ? int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24)) : 0;
  for (const uint8_t *q = p ? p + 4 : nullptr, *end = q ? q + bytes : nullptr; q && q < end;) {
    uint64_t z = 0;
    int shift = 0;
    while (q < end) {
      z |= uint64_t(*q & 0x7f) << shift;
      shift += 7;
      if (!(*q++ & 0x80)) break;
    }
    lineage.push_back(int64_t(z >> 1) ^ -int64_t(z & 1));
  }
  lineage.push_back(s.state_id);
  return lineage;
}

[[maybe_unused]] std::string box_query_rows(Client& c, KxCoordRef* ref, const std::u16string& table,
                                            const std::u16string& id_column, const std::u16string& shape_column,
                                            const double box[4], int64_t state, bool point_xy) {
  KxShape shape = nullptr;
  if (KxShapeCreate(ref, &shape) != 0) return "no box";
  struct Freed {
    KxShape s;
    ~Freed() { KxShapeFree(s); }
  } freed{shape};
  if (KxShapeGenerateRectangle(box, shape) != 0 || MUB_feature_compress(shape, KX_TYPE_AREA_FLAG) != 0) return "no box";
  int32_t created[5] = {};
  int32_t rc = c.stream_create(created);
  if (rc != 0) return "rc " + std::to_string(rc);
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {table.c_str()};
  const VYRWCHAR* columns[] = {id_column.c_str(), shape_column.c_str()};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  QO_FILTER f{};
  table.copy(f.table, std::min(table.size(), sizeof f.table / sizeof f.table[0] - 1));
  shape_column.copy(f.column, std::min(shape_column.size(), sizeof f.column / sizeof f.column[0] - 1));
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = shape, f.truth = 1, f.method = 0;  // envelopes meet
  vyr::client::ColumnInfo info;
  rc = vyr::client::stream_query_state(c, stream, state, 0, 0);
  if (rc == 0) rc = vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
  if (rc == 0) rc = vyr::client::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
  if (rc == 0) rc = vyr::client::stream_execute(c, stream);
  std::vector<std::pair<int32_t, std::string>> rows;
  if (rc == 0) {
    BufferedRows r(c, info.defs);
    for (int guard = 0; guard < 10; ++guard) {
      vyr::client::FetchedBuffer fetched;
      if ((rc = r.fetch(c, stream, &fetched)) != 0 || (rc = fetched.error) != 0) break;
      while (r.next_row())
        rows.emplace_back(*static_cast<int32_t*>(r.values[0]),
                          r.ind[1] == SB_IND_VALUE ? received_shape_text(r.values[1], r.lengths[1], ref, point_xy) : "-");
      if (fetched.last) break;
    }
  }
  c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  c.call(SVR_REQ_STREAM_FREE, {stream});
  if (rc != 0) return "rc " + std::to_string(rc);
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& [id, text] : rows) out += std::to_string(id) + " " + text + "\n";
  return out;
}

// An instance of a database of the bed (the case's by default) opened as the
// administrator through the back-end's own exports, as a listener opens one. A refused
// open hands out an instance the caller closes: closed here, *inst null.
int open_admin_instance(const char* service, DB_INSTANCE** inst, const std::string& db = bed().database()) {
  std::u16string wdb = W(db), server = W(bed().server_part());
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.default_database = wdb.c_str();
  std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
  std::u16string user = W(bed().admin_user()), pw = W(bed().password(bed().admin_user()));
  const int rc = DB_instance_open(service, u"vyr", wdb.c_str(), user.c_str(), pw.c_str(), &hooks, 0, inst, nullptr);
  if (rc != 0 && *inst) {
    DB_instance_close(*inst);
    *inst = nullptr;
  }
  return rc;
}

// A layer row of a table the case made itself, written through the back-end's own export
// as a layer create writes it (in a DBMS's own catalogue form), and committed. The
// layer's reference: the unknown system with these origins and units, its srid the one
// the back-end finds or makes for them; its creation date is the DBMS's clock. 0 or the
// export's code, with its error text.
[[maybe_unused]] int32_t add_layer_row(QO_LAYER layer, const double (&origins_units)[7], std::string* why) {
  DB_INSTANCE* inst = nullptr;
  if (int32_t rc = open_admin_instance("e2e_layer_row", &inst)) {
    *why = "the instance did not open";
    return rc;
  }
  // The names as the server's layer writer hands them to the export.
  for (VYRWCHAR* name : {layer.owner, layer.table_name, layer.spatial_column}) {
    const std::u16string given(name);
    const std::string folded = bed().layer_row_name(std::string(given.begin(), given.end()));
    if (folded.size() != given.size()) continue;  // the bed folds case only
    std::copy(folded.begin(), folded.end(), name);
  }
  KxCoordRef* ref = nullptr;
  std::vector<char> text(3072, 0);
  int32_t rc = KxCoordRefCreate(&ref);
  if (rc == 0) {
    std::snprintf(text.data(), text.size(), "UNKNOWN");
    ref->description = text.data();
    const double* o = origins_units;
    rc = KxCoordRefSetOriginsUnits(ref, o[0], o[1], o[2], o[3], o[4], o[5], o[6]);
    if (rc == 0) rc = KxCoordRefSetByDescription(ref, nullptr);
    // The reference takes the layer's precision (its flag 0x80), as a layer create needs.
    if (rc == 0) rc = KxCoordRefSetPrecision(ref, (layer.eflags & 0x80) ? 64 : 32);
  }
  if (rc == 0) {
    layer.coordref = ref;
    rc = DB_sp_layers_def_insert(inst, &layer);
    if (rc == 0) {
      rc = DB_trans_def_commit(inst);
    } else {
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst);
      for (size_t i = 0; i < DB_XERR_MSG_LEN && x.message[i]; ++i) *why += char(x.message[i]);
    }
  }
  if (ref) {
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
  DB_instance_close(inst);
  return rc;
}

// The listener's side of an instance: its own connection and the shared state that the
// server processes it starts attach to.
class Listener {
 public:
  Listener(const std::string& db, const std::string& service) {
    rc_ = open_admin_instance(service.c_str(), &inst_, db);
    if (rc_ == 0) rc_ = DB_server_config_read(inst_, 0, &config_);
    if (rc_ == 0) rc_ = DB_instance_init(inst_, &config_);
    if (rc_ == 0) rc_ = SM_master_create(inst_, service.c_str(), &config_, nullptr, &sm_, nullptr);
  }
  ~Listener() {
    if (sm_) SM_master_destroy(sm_);
    if (inst_) DB_instance_close(inst_);
  }
  int rc() const { return rc_; }

 private:
  DB_SERVER_CONFIG config_;
  DB_INSTANCE* inst_ = nullptr;
  SM_HANDLE* sm_ = nullptr;
  int rc_ = 0;
};

class VYR_ON_BED(Server) : public ::testing::Test {
 protected:
  // A public version of "vyr" made from DEFAULT.
  static DB_VERSION_INFO from_default(const char16_t* name) {
    DB_VERSION_INFO v{};
    std::memcpy(v.tag, "VeR", 4);
    std::u16string n(name), p(u"DEFAULT"), o(u"vyr");
    n.copy(v.name, n.size());
    p.copy(v.parent_name, p.size());
    o.copy(v.parent_owner, o.size());
    v.status = 1;
    return v;
  }
  // A version "work" of DEFAULT on a new edit state of its own; that state.
  static void work_state(Client& c, int64_t* state) {
    namespace vc = vyr::client;
    DB_VERSION_INFO v{};
    ASSERT_EQ(0, vc::version_create(c, from_default(u"work"), 1, &v));
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    vc::state_free(&st);
    *state = st.state_id;
  }
  // The stream's extended error as the client reads it: code, message and text.
  // The ids the log file `name` holds, sorted and joined by commas; "open <code>" or
  // "read <code>" when it cannot be read.
  static std::string logged_ids(Client& c, const std::u16string& name) {
    int32_t fd = 0;
    std::vector<int64_t> ids;
    if (int32_t rc = vyr::client::log_open(c, name, 0, u"", 0, &fd)) return "open " + std::to_string(rc);
    int32_t rc = vyr::client::log_get_id_list(c, fd, 100, &ids);
    vyr::client::log_close(c, fd);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return "read " + std::to_string(rc);
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
  }
  static std::string stream_error(Client& c, int32_t stream) {
    vyr::client::XErr e;
    c.stream_ext_error_get(stream, &e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end()) + " " +
           std::string(e.text.begin(), e.text.end());
  }
  // "id:text" of every row an executed query of the stream returns through buffers, in
  // id order and each as often as it comes: its first column an integer id, its second
  // a text.
  static std::string fetched_id_texts(Client& c, int32_t stream, const vyr::client::ColumnInfo& info) {
    std::vector<std::pair<int32_t, std::u16string>> rows;
    BufferedRows r(c, info.defs);
    for (int guard = 0; guard < 1000; ++guard) {
      vyr::client::FetchedBuffer f;
      if (r.fetch(c, stream, &f) != 0 || f.error) break;
      while (r.next_row())
        rows.emplace_back(*static_cast<int32_t*>(r.values[0]), std::u16string(static_cast<const VYRWCHAR*>(r.values[1])));
      if (f.last) break;
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (auto& [id, text] : rows)
      out += (out.empty() ? "" : ",") + std::to_string(id) + ":" + std::string(text.begin(), text.end());
    return out;
  }
  // "id:text" of every row a query of the stream reads (`qi`: an integer id column
  // first, a text second), the stream closed after; "query <code> <error>" or "execute
  // <code> <error>" when the query fails.
  static std::string query_id_texts(Client& c, int32_t stream, const DB_QUERYINFO& qi) {
    vyr::client::ColumnInfo info;
    int32_t rc = vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    if (rc != 0) return "query " + std::to_string(rc) + " " + stream_error(c, stream);
    if ((rc = vyr::client::stream_execute(c, stream)) != 0) {
      std::string out = "execute " + std::to_string(rc) + " " + stream_error(c, stream);
      c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
      return out;
    }
    std::string out = fetched_id_texts(c, stream, info);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    return out;
  }
  static void SetUpTestSuite() {
    // The engine is installed once per program; each case works on a copy of it.
    std::string why;
    installed_ = bed().InstallEngine(&why);
    ASSERT_TRUE(installed_) << why;
  }

  // The storage of the layers a case makes through the server: the DBMS's geometry type,
  // or ST_Geometry in a suite's second run on it.
  static int32_t layer_storage() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    return t && std::string(t->test_suite_name()).find("StGeometryOn") != std::string::npos ? QO_STORAGE_STGEOM_TYPE
                                                                                           : QO_STORAGE_GEOMETRY_TYPE;
  }
  // The exports a family's cases need (its fixture's constructor names them): a case
  // whose back-end lists one of them in its manifest is skipped.
  void need(std::initializer_list<const char*> exports) { needs_.insert(needs_.end(), exports.begin(), exports.end()); }
  // The first export of `needs` that the manifest lists, or "" (a name that is no
  // export at all is a fault of the case).
  static std::string unsupported_of(const std::vector<std::string>& needs) {
    static const std::set<std::string> exports = vyr::testing::read_export_list(vyr_test_path(VYR_EXPORT_LIST));
    for (const std::string& e : needs)
      if (!exports.count(e)) ADD_FAILURE() << e << " is not an export of the interface";
    return vyr::testing::first_unsupported(bed().unsupported(), needs);
  }

  void SetUp() override {
    ASSERT_TRUE(installed_) << "the engine could not be installed";
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string suite_case = std::string(t->test_suite_name()) + "." + t->name();
    const std::string first_run = vyr_first_run_case(suite_case);
    // Every case starts a server, whose start-up reads the settings, the release, the
    // DBMS's clock and the log files.
    std::vector<std::string> needs = {"DB_server_config_read", "DB_instance_get_release", "DB_dbms_current_time",
                                      "DB_dbms_get_rev", "DB_log_init"};
    // It reads the instance's status, whether the connection is read-only, and commits
    // its log files' purge: a build may answer these with a code of its own (its
    // manifest names it), one that lists them without a code serves no case.
    for (const char* e : {"DB_instance_get_status", "DB_instance_is_read_only", "DB_trans_def_commit"})
      if (!vyr::testing::manifest_answers().count(e)) needs.push_back(e);
    needs.insert(needs.end(), needs_.begin(), needs_.end());
    if (auto own = case_needs().find(first_run); own != case_needs().end())
      needs.insert(needs.end(), own->second.begin(), own->second.end());
    const std::string missing = unsupported_of(needs);
    if (!missing.empty()) GTEST_SKIP() << vyr::testing::unsupported_message(missing);
    if (cases_needing_process().count(first_run) && !bed().serves_server_processes())
      GTEST_SKIP() << "the back-end serves direct-connect sessions only (its facts)";
    std::string why;
    switch (bed().StartCase(suite_case, &why)) {
      case vyr::testing::ServerTestBed::CaseStart::kReady: break;
      // A case the bed cannot answer is a gap, not a pass: it fails unless the
      // back-end's manifest says it cannot run it (the skip above).
      case vyr::testing::ServerTestBed::CaseStart::kNotScripted: FAIL() << why;
      case vyr::testing::ServerTestBed::CaseStart::kFailed: FAIL() << why;
      // A gap the bed names, with its reason: reported as not scripted.
      case vyr::testing::ServerTestBed::CaseStart::kNamedGap: GTEST_SKIP() << "not scripted: " << why;
    }
    started_ = true;
    db_ = bed().database();
    // A bed that serves processes to some cases only knows once the case has started.
    if (cases_needing_process().count(first_run) && !bed().serves_server_processes())
      GTEST_SKIP() << "the back-end serves direct-connect sessions only (its facts)";
  }
  void TearDown() override {
    std::string why;
    if (started_) {
      EXPECT_TRUE(bed().EndCase(&why)) << why;
    }
  }

  // Start argument 3: the server and the database.
  std::string nls() const { return bed().nls(); }
  // The administrator and any user's password.
  static std::string admin() { return bed().admin_user(); }
  static std::string password(const std::string& user) { return bed().password(user); }
  // A name the case made unquoted as the DBMS reports it (the bed's fold): "editor1" on
  // PostgreSQL, exactly.
  static std::string named(const std::string& name) { return bed().expected_name(name); }
  static std::u16string named(const char16_t* name) {
    const std::u16string n(name);
    return W(bed().expected_name(std::string(n.begin(), n.end())));
  }
  // A user the case connects as, as its session reports it.
  static std::string user_named(const std::string& user) { return bed().expected_user(user); }
  // SQL as the administrator and as a user, on the case's database.
  std::string q(const std::string& text) { return bed().admin_sql(text); }
  std::string as_user(const std::string& user, const std::string& text) { return bed().user_sql(user, text); }
  // How many of the base tables `names` of `schema` ("" for any schema) the DBMS's
  // catalogue lists, whoever may read them; the bed's own way of asking.
  static std::string tables_listed(const std::string& schema, std::initializer_list<std::string> names) {
    int64_t n = 0;
    for (const std::string& t : names) {
      const int64_t c = bed().count_tables(schema, t);
      if (c < 0) return "the bed cannot count the tables named " + t;
      n += c;
    }
    return std::to_string(n);
  }
  // How many relations of any kind (tables, views, sequences) named `names` the DBMS's
  // catalogue lists in `schema`.
  static std::string relations_listed(const std::string& schema, std::initializer_list<std::string> names) {
    int64_t n = 0;
    for (const std::string& r : names) {
      const int64_t c = bed().count_relations(schema, r);
      if (c < 0) return "the bed cannot count the relations named " + r;
      n += c;
    }
    return std::to_string(n);
  }
  // The rows of a table as the bed lists them, alike on every bed (RowList of
  // vyr/testing/server_test_bed.h): listed({.table = "editor1.parcels", .columns =
  // {"objectid"}, .order = "objectid"}) is "1,2".
  using RowList = vyr::testing::ServerTestBed::RowList;
  static std::string listed(const RowList& list) { return bed().list_rows(list); }
  // The code the back-end answers for a request it answers in its own way
  // (answer_of("layer statistics of a native layer", 0)), `shared` on the others.
  static int32_t answer_of(const std::string& request, int32_t shared) { return bed().own_answer(request, shared); }
  // What a column drop answers: 0 where the DBMS drops columns; where it drops none, the
  // back-end's code, the column staying in its table.
  static int32_t column_drop_answer() { return answer_of("column drop", 0); }
  static bool drops_columns() { return column_drop_answer() == 0; }
  // What a multiversioned view's creation answers: 0, or the code of a back-end that
  // builds none.
  static int32_t view_create_answer() { return answer_of("multiversioned view create", 0); }
  // Bytes given by their hex digits as a literal of the bed's SQL.
  static std::string bytes_sql(const std::string& hex) { return bed().bytes_literal(hex); }
  // Whether a user holds a right on a table as the DBMS keeps it ("true" or "false"):
  // right_of("editor2", "editor1.lots", "SELECT").
  static std::string right_of(const std::string& user, const std::string& table, const std::string& right) {
    return bed().table_right(user, table, right);
  }
  // Whether `user` may run the edits through a versioned table's view:
  // view_edit_rights("editor2", "editor1.lots_mv") == "2:true,3:false,4:false".
  static std::string view_edit_rights(const std::string& user, const std::string& view) {
    return bed().view_edit_rights(user, view);
  }
  // How the DBMS guards a state's delta rows against a grantee's own SQL.
  using StateRowGuard = vyr::testing::ServerTestBed::StateRowGuard;
  static StateRowGuard state_row_guard() { return bed().state_row_guard(); }
  std::string process_rows(int32_t id) {
    return std::to_string(bed().count_rows("process_information", "vyr_id = " + std::to_string(id)));
  }
  // Sessions of a server process (by its process id; 0 for every session but the
  // bed's own), waited for to end.
  std::string server_sessions_after_wait(pid_t server_pid = 0) {
    return std::to_string(bed().server_sessions_after_wait(server_pid));
  }

  // The request sequence of a client; answers the connection id.
  void serve(Client c, int32_t* connection_id) {
    vyr::client::Hello h;
    ASSERT_EQ(0, c.hello(&h));
    EXPECT_EQ(103006, h.release.release);
    EXPECT_GT(h.streampoolsize, 0);
    ASSERT_EQ(0, c.client_release_set(103006));

    RELEASE_RECORD r{};
    ASSERT_EQ(0, c.server_release_get(&r));
    EXPECT_EQ(103006, r.release);
    EXPECT_EQ(10, r.major);
    int32_t t = 0;
    ASSERT_EQ(0, c.server_time_get(&t));
    EXPECT_LE(std::abs(int64_t(t) - int64_t(std::time(nullptr))), 60);
    RELEASE_RECORD dbr{};
    ASSERT_EQ(0, c.instance_release_get(&dbr));
    if (bed().engine_in_dbms()) {
      EXPECT_EQ(r.release, dbr.release) << "the installed release is the server's";
    }

    int32_t dbms = 0, props = 0;
    ASSERT_EQ(0, c.connection_get_properties(&dbms, &props));
    EXPECT_EQ(bed().dbms_id(), dbms);
    EXPECT_EQ(bed().connection_properties(), props & bed().connection_properties());
    EXPECT_EQ(0, props & 0x10) << "names are not case sensitive";

    int32_t id = 0;
    ASSERT_EQ(0, c.connection_id_get(&id));
    EXPECT_GT(id, 0);
    *connection_id = id;
    if (bed().engine_in_dbms()) {
      EXPECT_EQ("1", process_rows(id)) << "the connection's process row";
    }

    vyr::client::XErr e;
    e.code = 1;
    ASSERT_EQ(0, c.ext_error_get(&e));
    EXPECT_EQ(0, e.code);

    for (SVR_REQUEST_CODE code : {SVR_REQ_TRANS_USER_START, SVR_REQ_TRANS_USER_COMMIT, SVR_REQ_TRANS_USER_START, SVR_REQ_TRANS_USER_ROLLBACK}) EXPECT_EQ(0, c.call(code)) << code;
    EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    EXPECT_EQ(QO_TRANS_IN_PROGRESS, c.call(SVR_REQ_TRANS_USER_START)) << "a second user transaction";
    EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_ROLLBACK));
    // Every layer into the connection's caches (the instance has none) and off again.
    EXPECT_EQ(0, c.call(SVR_REQ_LAYER_CACHE_ALL));
    EXPECT_EQ(0, c.call(SVR_REQ_SCHEMA_CACHE_DISABLE));
    EXPECT_EQ(0, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {25}));
    int32_t interval = 0;
    ASSERT_EQ(0, c.call_with_value(SVR_REQ_TRANS_GET_AUTOCOMMIT, {}, &interval));
    EXPECT_EQ(25, interval);
  }
  // A client that asks for a user transaction and is gone in the middle of a request.
  void lose_mid_request(Client c, int32_t* connection_id) {
    vyr::client::Hello h;
    ASSERT_EQ(0, c.hello(&h));
    ASSERT_EQ(0, c.client_release_set(103006));
    ASSERT_EQ(0, c.connection_id_get(connection_id));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_TRANS_SET_AUTOCOMMIT));  // its argument never comes
    CH_flush(c.channel());
  }

  // A server process started the way the listener starts one, with the listener's
  // shared state for its service.
  struct Process : HostServer {
    std::unique_ptr<Listener> listener;
  };
  void start(Process& s) {
    s.instance = "e2e_" + std::to_string(getpid());
    s.listener = std::make_unique<Listener>(db_, s.instance);
    ASSERT_EQ(0, s.listener->rc());
    s.nls = nls();
    s.user = admin();
    StartParams p;
    p.password = packed(password(admin()).c_str());
    s.start("", p);
  }
  // A direct-connect server thread on an inherited socket.
  void start(ThreadServer& s) {
    s.nls = nls();
    StartParams p;
    p.kind = 1;
    p.password = password(admin());  // direct-connect: as it is
    s.start(p, admin());
  }
  // Plain SQL as the editor role, on this case's database.
  std::string as_editor1(const std::string& text) { return as_user("editor1", text); }
  // editor1's layer "parcels" (5) with engine row ids, as the edit cases make it, its
  // storage by DBTUNE keyword `keyword`; plane 0..10 is system 100000..101000. "" when made.
  std::string make_parcels_layer(int32_t shape_types, const std::string& keyword = "") {
    for (const char* text : {"CREATE TABLE editor1.parcels (objectid integer NOT NULL, descr varchar(40), "
                             "shape geometry)",
                             "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO vyr"})
      if (std::string made = as_editor1(text); !made.empty()) return made;
    return bed().make_layer({.owner = "editor1",
                             .table = "parcels",
                             .rowid_column = "objectid",
                             .spatial_column = "shape",
                             .layer_id = 5,
                             .shape_types = shape_types,
                             .keyword = keyword});
  }
  // A direct-connect server thread logged in as the given role, its client greeted and
  // on the current release.
  void start_as(ThreadServer& s, const std::string& user) {
    s.nls = nls();
    StartParams p;
    p.kind = 1;
    p.password = password(user);
    s.start(p, user);
    ASSERT_EQ(0, s.outcome().status);
    vyr::client::Hello h;
    ASSERT_EQ(0, Client(s.client()).hello(&h));
    ASSERT_EQ(0, Client(s.client()).client_release_set(103006));
  }
  // One user's server: a process started as the listener of a service starts one, where
  // the bed serves them, else a direct-connect thread; the client's requests are the same.
  struct UserServer {
    HostServer process;
    ThreadServer thread;
    bool in_process = bed().serves_server_processes();
    Client client() { return in_process ? process.client() : Client(thread.client()); }
    int end() { return in_process ? process.wait_exit() : thread.join(); }
    // The process serving the session: the server's own, or the one its thread runs in.
    pid_t pid() const { return in_process ? process.pid : getpid(); }
  };
  // The listener of `service` where the bed serves server processes; false when it fails.
  bool listen_for(const std::string& service, std::optional<Listener>* listener) {
    if (!bed().serves_server_processes()) return true;
    listener->emplace(db_, service);
    return (*listener)->rc() == 0;
  }
  // A server process for `user`, started as the listener of `service` starts one, its
  // client greeted and on the current release.
  void start_for(HostServer& s, const std::string& user, const std::string& service) {
    s.instance = service;
    s.nls = nls();
    s.user = user;
    StartParams p;
    p.password = packed(user == admin() ? password(admin()).c_str() : password(user).c_str());
    s.start("", p);
    StartOutcome o = s.outcome();
    ASSERT_EQ(0, o.status) << o.message << " " << o.text << "\n" << read_file(s.home + "/vyr_" + s.instance + ".log");
    vyr::client::Hello h;
    ASSERT_EQ(0, s.client().hello(&h));
    ASSERT_EQ(0, s.client().client_release_set(103006));
  }
  void start_for(UserServer& s, const std::string& user, const std::string& service) {
    if (s.in_process) start_for(s.process, user, service);
    else start_as(s.thread, user);
  }
  // Registers the caller's table with engine-managed row ids (column "objectid", from 1).
  static void register_plain(Client& c, const std::u16string& table, const std::u16string& keyword = u"") {
    DB_REGINFO r{};
    std::memcpy(r.tag, "ReG", 4);
    const std::u16string rowid = u"objectid";
    std::copy(table.begin(), table.end(), r.table_name);
    std::copy(rowid.begin(), rowid.end(), r.rowid_column);
    std::copy(keyword.begin(), keyword.end(), r.config_keyword);
    r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    r.minimum_id = 1;
    ASSERT_EQ(0, c.registration_create(r));
  }
  // The same, then multiversioned; *got is the registration as stored.
  static void register_multiversioned(Client& c, const std::u16string& table, DB_REGINFO* got) {
    ASSERT_NO_FATAL_FAILURE(register_plain(c, table));
    ASSERT_EQ(0, c.registration_get_by_name(table.c_str(), got));
    got->object_flags |= DB_REG_MULTIVERSION;
    ASSERT_EQ(0, c.registration_alter(*got));
  }
  // The client side of the connection goes away without a word.
  template <class Server>
  static void drop_client(Server& s) {
    CH_destroy(s.client_ch);
    s.client_ch = nullptr;
    close(s.client_fds[1]);
    s.client_fds[1] = -1;
  }

  static inline bool installed_ = false;
  // Every case starts a server, whose start-up ends on a failure of any of these: a
  // back-end that lists one of them serves no case yet.
  std::vector<std::string> needs_{"DB_instance_open", "DB_server_config_read", "DB_instance_init",
                                 "DB_log_init"};
  bool started_ = false;
  std::string db_;
};

}  // namespace
