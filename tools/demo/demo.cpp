// vyrdemo: the engine's main job on real data, through its server as a client sees it.
// Creates (or replaces) a layer of the countries in a GeoJSON file, loads them through
// buffered inserts, asks a bounding-box and a relation question, edits a feature in a
// version of its own and reads the version against DEFAULT, and prints what each step
// answered and how long it took.
//
//   vyrdemo --geojson FILE --home DIR [--install]
//
// Reads the PG* variables of the instance's database (the admin role). --install puts
// the engine's tables into that database first (the test command's small run).
#include <geos_c.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/host_session.h>
#include <vyr/client/layers.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/request_codes.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

namespace vc = vyr::client;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int32_t kRowsPerBuffer = 64;  // country outlines are large rows
// Longitude and latitude in system units of 1e-7 degree from a false origin of -400.
constexpr double kFalseOrigin = -400, kUnits = 1e7;
// Layer flag of 64-bit system coordinates; the coordinate reference says the same.
constexpr int32_t kHighPrecision = 0x80;
const std::u16string kTable = u"countries", kColumn = u"shape";

std::string env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

void copy_w(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t nullable) {
  DB_COLUMN_DEF d{};
  copy_w(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.nullable = nullable;
  return d;
}

// The polygons of the file, each as the engine's transfer form.
struct Loaded {
  std::vector<std::vector<uint8_t>> shapes;
  std::string error;
};

Loaded read_countries(const std::string& path, KxCoordRef* ref) {
  Loaded out;
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  if (!f) return out.error = "cannot read " + path, out;
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSGeoJSONReader* reader = GEOSGeoJSONReader_create_r(g);
  GEOSGeometry* all = GEOSGeoJSONReader_readGeometry_r(g, reader, ss.str().c_str());
  GEOSWKBWriter* wkb = GEOSWKBWriter_create_r(g);
  if (!all) out.error = "GEOS read no geometry from " + path;
  const int n = all ? GEOSGetNumGeometries_r(g, all) : 0;
  for (int i = 0; i < n && out.error.empty(); ++i) {
    const GEOSGeometry* one = GEOSGetGeometryN_r(g, all, i);
    size_t size = 0;
    unsigned char* bytes = GEOSWKBWriter_write_r(g, wkb, one, &size);
    KxShape shape = nullptr;
    if (bytes && KxShapeCreate(ref, &shape) == 0 &&
        KxShapeFromWkb(bytes, int32_t(size), nullptr, shape) == 0 && MUB_feature_compress(shape, 0) == 0)
      out.shapes.emplace_back(shape->data, shape->data + shape->data_size);
    else
      out.error = "feature " + std::to_string(i + 1) + " does not convert to a shape";
    if (shape) KxShapeFree(shape);
    GEOSFree_r(g, bytes);
  }
  GEOSWKBWriter_destroy_r(g, wkb);
  if (all) GEOSGeom_destroy_r(g, all);
  GEOSGeoJSONReader_destroy_r(g, reader);
  GEOS_finish_r(g);
  return out;
}

void step(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  std::vfprintf(stdout, fmt, a);
  va_end(a);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string code(int32_t rc) {
  const char* n = vyr_error_name(rc);
  return std::to_string(rc) + (n ? std::string(" ") + n : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::string geojson, home;
  bool install = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--geojson" && i + 1 < argc) geojson = argv[++i];
    else if (a == "--home" && i + 1 < argc) home = argv[++i];
    else if (a == "--install") install = true;
    else geojson.clear(), i = argc;
  }
  if (geojson.empty() || home.empty() || env("PGPORT").empty()) {
    std::fprintf(stderr, "usage: vyrdemo --geojson FILE --home DIR [--install]   (with the PG* variables set)\n");
    return 2;
  }
  VYR_ERRLOG* log = nullptr;
  MUB_errlog_open_path((home + "/vyrdemo.log").c_str(), "a", &log);
  vc::HostTarget t{VYR_HULVO_HOST, env("PGPORT"), env("PGDATABASE"), env("PGUSER"), env("PGPASSWORD"), home};
  std::string err;
  if (install && vc::HostInstance::install(t, log, &err) != 0) {
    std::fprintf(stderr, "vyrdemo: %s\n", err.c_str());
    return 1;
  }
  auto inst = vc::HostInstance::open(t, log, &err);
  if (!inst) {
    std::fprintf(stderr, "vyrdemo: %s\n", err.c_str());
    return 1;
  }
  auto t0 = Clock::now();
  auto session = inst->start(t.user, t.password, &err);
  if (!session) {
    std::fprintf(stderr, "vyrdemo: %s\n", err.c_str());
    return 1;
  }
  step("connected through the server (process %d) in %.3f s", int(session->pid()), since(t0));
  vc::Client c = session->client();
  int failed = 0;
  auto check = [&](const char* what, int32_t rc) {
    if (rc != 0) {
      step("%s: failed (%s)", what, code(rc).c_str());
      ++failed;
    }
    return rc == 0;
  };

  // The layer: replaced when a former run left it.
  KxCoordRef* ref = nullptr;
  KxCoordRefCreate(&ref);
  KxCoordRefSetOriginsUnits(ref, kFalseOrigin, kFalseOrigin, kUnits, 0, 1, 0, 1);
  KxCoordRefSetPrecision(ref, 64);
  // GeoJSON's coordinates are longitude and latitude on WGS 84. The reference reads its
  // definition from a buffer of ours, which the layer record sends.
  char description[1024] = "EPSG:4326";
  ref->description = description;
  if (KxCoordRefSetByDescription(ref, nullptr) != 0)
    step("the coordinate system EPSG:4326 is unknown here");
  vc::LayerRecord existing;
  std::vector<DB_COLUMN_DEF> former;
  if (vc::layer_get_info_by_name(c, kTable, kColumn, &existing) == 0)
    check("delete the former layer", vc::layer_delete(c, kTable, kColumn, 1));
  if (vc::table_describe(c, kTable, &former) == 0) {
    check("delete the former table", vc::table_delete2(c, kTable));
    step("replaced the countries of a former run");
  }
  t0 = Clock::now();
  // The table holds the row ids; creating the layer adds its spatial column.
  bool ok = check("create table", vc::table_create(c, kTable, {column(u"objectid", DB_CT_INTEGER, 0)}, u""));
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  copy_w(layer.description, QO_LAYER_DESC_LEN, u"countries");
  copy_w(layer.owner, QO_LAYER_NAME_LEN, std::u16string(t.user.begin(), t.user.end()));
  copy_w(layer.table_name, QO_LAYER_TABLE_LEN, kTable);
  copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, kColumn);
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | KX_TYPE_NIL_FLAG |
                 kHighPrecision;
  layer.gsize1 = -2;
  layer.coordref = ref;
  layer.minimum_id = 1;
  if (ok) ok = check("create layer", vc::layer_create(c, layer, 0, 0));
  if (ok) step("created layer countries.shape in %.3f s", since(t0));

  // Load.
  t0 = Clock::now();
  Loaded data = read_countries(geojson, ref);
  if (data.error.empty()) step("read %zu features from %s in %.3f s", data.shapes.size(), geojson.c_str(), since(t0));
  if (!data.error.empty()) {
    step("read %s: %s", geojson.c_str(), data.error.c_str());
    ok = false, ++failed;
  }
  if (ok) {
    t0 = Clock::now();
    int32_t created[5] = {};
    int32_t rc = c.stream_create(created);
    const int32_t stream = created[0];
    vc::EditColumns cols;
    const char* what = "stream";
    if (rc == 0) what = "insert set-up", rc = vc::stream_insert_table(c, stream, kTable, {u"objectid", u"shape"}, &cols);
    if (rc == 0) what = "buffering", rc = vc::stream_set_buffering(c, stream, 1);
    if (rc == 0) what = "rows";
    std::vector<vc::EditRow> rows;
    for (size_t i = 0; rc == 0 && i < data.shapes.size(); ++i) {
      vc::EditRow r(cols.defs.size());
      for (size_t k = 0; k < cols.defs.size(); ++k)
        r[k] = cols.defs[k].type == DB_CT_SHAPE ? vc::EditValue::of_bytes(data.shapes[i])
                                                : vc::EditValue::of(int64_t(i + 1));
      rows.push_back(std::move(r));
      if (rows.size() == size_t(kRowsPerBuffer) && i + 1 < data.shapes.size()) {
        rc = vc::stream_insert_buffer(c, stream, cols.defs, rows);
        rows.clear();
      }
    }
    if (rc == 0) what = "last rows", rc = vc::stream_flush(c, stream, true, cols.defs, rows);
    if (rc == 0) what = "stream close", rc = c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    if (rc != 0) {
      vc::XErr x;
      c.stream_ext_error_get(stream, &x);
      step("load stopped at: %s (%d %s)", what, x.dbms_code, std::string(x.message.begin(), x.message.end()).c_str());
    }
    double s = since(t0);
    if (check("load", rc))
      step("loaded %zu features in %.3f s (%.0f features/s)", data.shapes.size(), s,
           s > 0 ? double(data.shapes.size()) / s : 0);
    else ok = false;
  }
  // Questions: the stand-in client has no query requests yet.
  step("bounding-box query: not available: the stand-in client has no query requests yet");
  step("countries touching a country: not available: the stand-in client has no query requests yet");

  // A version of its own, one feature edited there.
  if (ok) {
    DB_VERSION_INFO v{}, made{};
    std::memcpy(v.tag, "VeR", 4);
    copy_w(v.name, DB_VERSION_NAME_LEN, u"demo_edit");
    copy_w(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
    copy_w(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
    v.status = 1;  // public
    t0 = Clock::now();
    // Name rule 1: a unique name made from the one asked for, so that runs do not collide.
    int32_t rc = vc::version_create(c, v, 1, &made);
    if (check("create version", rc))
      step("created version %s in %.3f s", std::string(made.name, made.name + std::char_traits<char16_t>::length(made.name)).c_str(), since(t0));
  }
  step("edit in the version and read it against DEFAULT: not available: the stand-in client has no query requests "
       "yet");
  session->disconnect();
  session.reset();
  inst.reset();
  KxCoordRefFree(ref);
  MUB_errlog_close(log);
  step(failed ? "vyrdemo: %d step(s) failed" : "vyrdemo: done", failed);
  return failed ? 1 : 0;
}
