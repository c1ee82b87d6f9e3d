// vyrdemo: the engine's main job on real data, through its server as a client sees it.
// Creates (or replaces) a layer of the countries in a GeoJSON file, loads them (with each
// feature's own code, its property "A3", in the column a3) through buffered inserts, asks a bounding-box and a relation question, edits a feature in a
// version of its own and reads the version against DEFAULT, and prints what each step
// answered and how long it took. The layer must take the spatial reference the shapes
// are made in: a layer that took another one stops the run before anything is loaded.
//
//   vyrdemo --geojson FILE --home DIR [--install] [--at X,Y] [--box X0,Y0,X1,Y1]
//           [--grant USER,...]
//
// The country at the point is the one the engine's stored shapes hold it (a query of the
// layer), so a point inside an outline the shape library repaired is found too; a point in
// no country fails the run. --grant gives each user the right to read the layer, through
// the engine's layer-grant request, as the layer's owner would. A run replaces the layer
// of a former one and the versions it made.
//
// Reads the PG* variables of the instance's database (the admin role). --install puts
// the engine's tables into that database first, without coordinate systems; an instance
// as scripts/setup-instance makes one (and the test command's run) is installed by
// vyrsetup instead.
#include <geos_c.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/edit.h>
#include <vyr/client/host_session.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/request_codes.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

namespace vc = vyr::client;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int32_t kRowsPerBuffer = 64;  // country outlines are large rows
// What one stream buffer of the default size holds, and a row's bytes beside its shape.
constexpr size_t kBufferBytes = 60000, kRowOverhead = 64;
// Longitude and latitude in system units of 1e-7 degree from a false origin of -400.
constexpr double kFalseOrigin = -400, kUnits = 1e7;
// Layer flag of 64-bit system coordinates; the coordinate reference says the same.
constexpr int32_t kHighPrecision = 0x80;
const std::u16string kTable = u"countries", kColumn = u"shape";
// The column of each country's own code in the data (its property "A3", ISO 3166 alpha-3),
// printed beside the row id of every answer.
const std::u16string kCodeColumn = u"a3";
constexpr int32_t kCodeWidth = 16;
const char* const kCodeProperty = "A3";
constexpr double kMoveWest = 30;  // how far the version's edit moves the asked country
// Relation methods of a spatial filter, in the client's numbering.
constexpr int32_t kTouches = 3;
constexpr int32_t kContains = 7;  // the feature contains the search shape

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

// The ring faults the shape library repairs by cleaning the area.
bool repairable(int32_t rc) {
  switch (rc) {
    case KX_SELF_INTERSECTING:
    case KX_RING_NOT_CLOSED:
    case KX_RING_TOO_FEW_POINTS:
    case KX_RING_SELF_TOUCH:
    case KX_RINGS_OVERLAP:
    case KX_RING_ORIENTATION:
    case KX_HOLE_OUTSIDE:
      return true;
    default:
      return false;
  }
}

// The polygons of the file, each as the engine's transfer form.
struct Loaded {
  std::vector<std::vector<uint8_t>> shapes;
  std::vector<int32_t> ids;      // each shape's position in the file: its row id
  std::vector<std::string> codes;  // each shape's property kCodeProperty ("" when it has none)
  std::vector<int32_t> skipped;  // features that make no valid shape, even cleaned
  std::vector<int32_t> skip_codes;  // and the shape library's code for each
  std::vector<std::vector<uint8_t>> wkbs;  // each shape as stored, in WKB
  int32_t repaired = 0;  // outlines the shape library cleaned
  std::string error;
};

int move_west(double* x, double*, void*) {
  *x -= kMoveWest;
  return 1;
}

// A WKB outline as a verified engine shape. Many outlines of the file have rings that
// touch or cross themselves (valid for their makers, not for the engine): the shape
// library cleans them on the layer's grid, as the engine's own loads of such rings do,
// and verifies the result. `cleaned` says whether it had to.
int32_t engine_shape(const unsigned char* bytes, size_t size, KxShape shape, bool* cleaned) {
  *cleaned = false;
  int32_t rc = bytes ? KxShapeFromWkb(bytes, int32_t(size), nullptr, shape) : KX_GEOMETRY_ENGINE;
  if (rc == 0) rc = KxsShapeVerify(shape);
  if (!repairable(rc)) return rc;
  KxShape clean = nullptr;
  rc = KxShapeCreate(shape->coordref, &clean);
  if (rc == 0) rc = KxsCleanArea(shape, clean);
  if (rc == 0) rc = KxsShapeVerify(clean);
  if (rc == 0) rc = KxShapeDuplicate(clean, shape);
  if (clean) KxShapeFree(clean);
  *cleaned = rc == 0;
  return rc;
}

// A geometry's transfer form in the layer's reference, or nothing when it makes no valid shape.
std::vector<uint8_t> transfer_form(GEOSContextHandle_t g, GEOSWKBWriter* wkb, const GEOSGeometry* one, KxCoordRef* ref) {
  std::vector<uint8_t> out;
  size_t size = 0;
  unsigned char* bytes = GEOSWKBWriter_write_r(g, wkb, one, &size);
  KxShape shape = nullptr;
  bool cleaned = false;
  if (bytes && KxShapeCreate(ref, &shape) == 0 && engine_shape(bytes, size, shape, &cleaned) == 0 &&
      MUB_feature_compress(shape, 0) == 0)
    out.assign(shape->data, shape->data + shape->data_size);
  if (shape) KxShapeFree(shape);
  if (bytes) GEOSFree_r(g, bytes);
  return out;
}

// The WKB of a shape as stored, moved kMoveWest degrees west, as the layer's transfer form.
std::vector<uint8_t> moved_west(const std::vector<uint8_t>& wkb, KxCoordRef* ref) {
  std::vector<uint8_t> out;
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSWKBReader* reader = GEOSWKBReader_create_r(g);
  GEOSWKBWriter* writer = GEOSWKBWriter_create_r(g);
  GEOSGeometry* one = GEOSWKBReader_read_r(g, reader, wkb.data(), wkb.size());
  if (GEOSGeometry* moved = one ? GEOSGeom_transformXY_r(g, one, move_west, nullptr) : nullptr) {
    out = transfer_form(g, writer, moved, ref);
    GEOSGeom_destroy_r(g, moved);
  }
  if (one) GEOSGeom_destroy_r(g, one);
  GEOSWKBWriter_destroy_r(g, writer);
  GEOSWKBReader_destroy_r(g, reader);
  GEOS_finish_r(g);
  return out;
}

// The string value of property `key` of each feature of a GeoJSON feature collection, in
// the order of its features ("" where a feature has none): GEOS's reader keeps only the
// geometries. A small reader of JSON's grammar; it answers false on text that is not JSON.
class PropertyReader {
 public:
  PropertyReader(const std::string& text, const char* key) : t_(text), key_(key) {}
  bool read(std::vector<std::string>* out) {
    out_ = out;
    return value(0) && (space(), p_ == t_.size());
  }

 private:
  // depth 0: the collection; 1: its "features"; 2: a feature; 3: its "properties".
  bool value(int depth, std::string* text = nullptr) {
    space();
    if (p_ >= t_.size()) return false;
    const char c = t_[p_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return string(text);
    const size_t start = p_;
    while (p_ < t_.size() && std::strchr("+-.0123456789eEtruefalsn", t_[p_])) ++p_;
    return p_ > start;
  }
  bool object(int depth) {
    ++p_;
    if (depth == 2) out_->emplace_back();
    space();
    if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
    for (;;) {
      std::string name, text;
      space();
      if (!string(&name) || (space(), p_ >= t_.size() || t_[p_] != ':')) return false;
      ++p_;
      int inner = -1;
      if (depth == 0 && name == "features") inner = 1;
      else if (depth == 2 && name == "properties") inner = 3;
      if (!value(inner, &text)) return false;
      if (depth == 3 && name == key_) out_->back() = text;
      space();
      if (p_ < t_.size() && t_[p_] == ',') { ++p_; continue; }
      return p_ < t_.size() && t_[p_++] == '}';
    }
  }
  bool array(int depth) {
    ++p_;
    space();
    if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
    for (;;) {
      if (!value(depth == 1 ? 2 : -1)) return false;
      space();
      if (p_ < t_.size() && t_[p_] == ',') { ++p_; continue; }
      return p_ < t_.size() && t_[p_++] == ']';
    }
  }
  // A string; escapes other than \uXXXX are kept as their character (a code has none).
  bool string(std::string* text) {
    if (p_ >= t_.size() || t_[p_] != '"') return false;
    for (++p_; p_ < t_.size(); ++p_) {
      char c = t_[p_];
      if (c == '"') return ++p_, true;
      if (c == '\\' && ++p_ < t_.size()) c = t_[p_] == 'u' ? (p_ += 4, '?') : t_[p_];
      if (text) *text += c;
    }
    return false;
  }
  void space() {
    while (p_ < t_.size() && std::strchr(" \t\r\n", t_[p_]) && t_[p_]) ++p_;
  }
  const std::string& t_;
  const std::string key_;
  std::vector<std::string>* out_ = nullptr;
  size_t p_ = 0;
};

// The envelope (x0 y0 x1 y1) of a WKB shape.
bool envelope(const std::vector<uint8_t>& wkb, double* env) {
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSWKBReader* reader = GEOSWKBReader_create_r(g);
  GEOSGeometry* one = wkb.empty() ? nullptr : GEOSWKBReader_read_r(g, reader, wkb.data(), wkb.size());
  const bool ok = one && GEOSGeom_getXMin_r(g, one, &env[0]) == 1 && GEOSGeom_getYMin_r(g, one, &env[1]) == 1 &&
                  GEOSGeom_getXMax_r(g, one, &env[2]) == 1 && GEOSGeom_getYMax_r(g, one, &env[3]) == 1;
  if (one) GEOSGeom_destroy_r(g, one);
  GEOSWKBReader_destroy_r(g, reader);
  GEOS_finish_r(g);
  return ok;
}

Loaded read_countries(const std::string& path, KxCoordRef* ref) {
  Loaded out;
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  if (!f) return out.error = "cannot read " + path, out;
  const std::string text = ss.str();
  std::vector<std::string> codes;
  if (!PropertyReader(text, kCodeProperty).read(&codes)) return out.error = path + " is not JSON", out;
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSGeoJSONReader* reader = GEOSGeoJSONReader_create_r(g);
  GEOSGeometry* all = GEOSGeoJSONReader_readGeometry_r(g, reader, text.c_str());
  GEOSWKBWriter* wkb = GEOSWKBWriter_create_r(g);
  if (!all) out.error = "GEOS read no geometry from " + path;
  const int n = all ? GEOSGetNumGeometries_r(g, all) : 0;
  // One geometry for each feature, in their order.
  if (all && size_t(n) != codes.size())
    out.error = "GEOS read " + std::to_string(n) + " geometries of " + std::to_string(codes.size()) + " features";
  for (int i = 0; i < n && out.error.empty(); ++i) {
    const GEOSGeometry* one = GEOSGetGeometryN_r(g, all, i);
    size_t size = 0;
    unsigned char* bytes = GEOSWKBWriter_write_r(g, wkb, one, &size);
    KxShape shape = nullptr;
    bool cleaned = false;
    int32_t rc = bytes ? KxShapeCreate(ref, &shape) : KX_GEOMETRY_ENGINE;
    if (rc == 0) rc = engine_shape(bytes, size, shape, &cleaned);
    if (cleaned) ++out.repaired;
    // Each shape as stored (cleaned or not) in WKB too: the country the engine finds at the
    // point is asked about with it.
    std::vector<uint8_t> stored;
    int32_t wkb_size = 0;
    if (rc == 0 && (rc = KxShapeGetWkbSize(shape, &wkb_size)) == 0) {
      stored.resize(size_t(wkb_size));
      rc = KxShapeToWkb(shape, wkb_size, &wkb_size, stored.data());
    }
    if (rc == 0) rc = MUB_feature_compress(shape, 0);
    if (rc == 0) {
      out.shapes.emplace_back(shape->data, shape->data + shape->data_size);
      out.ids.push_back(i + 1);
      out.codes.push_back(codes[size_t(i)]);
      out.wkbs.push_back(std::move(stored));
    } else {
      out.skipped.push_back(i + 1);
      out.skip_codes.push_back(rc);
    }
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


// A search shape in the layer's reference: a box, or a feature's WKB.
struct SearchShape {
  KxShape shape = nullptr;
  SearchShape(KxCoordRef* ref, const double* box) {
    if (KxShapeCreate(ref, &shape) != 0) return;
    if (KxShapeGenerateRectangle(box, shape) != 0 || MUB_feature_compress(shape, KX_TYPE_AREA_FLAG) != 0) drop();
  }
  // A point.
  SearchShape(KxCoordRef* ref, double x, double y) {
    const double xy[2] = {x, y};
    if (KxShapeCreate(ref, &shape) != 0) return;
    if (KxShapeGeneratePoint(1, xy, nullptr, nullptr, shape) != 0 || MUB_feature_compress(shape, 0) != 0) drop();
  }
  SearchShape(KxCoordRef* ref, const std::vector<uint8_t>& wkb) {
    if (wkb.empty() || KxShapeCreate(ref, &shape) != 0) return;
    if (KxShapeFromWkb(wkb.data(), int32_t(wkb.size()), nullptr, shape) != 0 || MUB_feature_compress(shape, 0) != 0)
      drop();
  }
  ~SearchShape() { drop(); }
  void drop() {
    if (shape) KxShapeFree(shape);
    shape = nullptr;
  }
};

std::string narrow(const VYRWCHAR* w) {
  std::string out;
  for (; w && *w; ++w) out += *w < 0x80 ? char(*w) : '?';
  return out;
}

// A row id with the country's code as the answer's row holds it: "57 ESP".
std::string labelled(int32_t id, const std::string& code) { return std::to_string(id) + (code.empty() ? "" : " " + code); }

// The row ids a query of the countries answers with their codes, and its time.
struct Answer {
  int32_t rc = 0;
  std::vector<int32_t> ids;
  std::vector<std::pair<int32_t, std::string>> rows;  // id and code, as fetched
  double seconds = 0;
  std::string code(int32_t id) const {
    for (const auto& r : rows)
      if (r.first == id) return r.second;
    return "";
  }
  std::string text() const {
    std::string out = std::to_string(ids.size()) + (ids.size() == 1 ? " country" : " countries");
    for (size_t i = 0; i < ids.size() && i < 12; ++i) out += (i ? ", " : " (ids ") + labelled(ids[i], code(ids[i]));
    if (ids.size() > 12) out += ", ...";
    if (!ids.empty()) out += ")";
    return out;
  }
};

// A layer query of the countries through a stream of its own, filtered by one relation to
// `search` (method 0: envelopes meet), read in `state` (-2: the DEFAULT version's).
Answer ask(vc::Client& c, const SearchShape& search, int32_t method, int64_t state, int32_t except = 0) {
  Answer a;
  auto t0 = Clock::now();
  if (!search.shape) return a.rc = QO_INVALID_SHAPE, a;
  int32_t created[5] = {};
  if ((a.rc = c.stream_create(created)) != 0) return a;
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {kTable.c_str()};
  const VYRWCHAR* cols[] = {u"objectid", kCodeColumn.c_str(), kColumn.c_str()};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 3, qi.columns = cols;
  vc::ColumnInfo info;
  QO_FILTER f{};
  copy_w(f.table, sizeof f.table / sizeof f.table[0], kTable);
  copy_w(f.column, sizeof f.column / sizeof f.column[0], kColumn);
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = search.shape, f.truth = 1, f.method = method;
  a.rc = vc::stream_query_state(c, stream, state, 0, 0);
  if (a.rc == 0) a.rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
  if (a.rc == 0) a.rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
  if (a.rc == 0) a.rc = vc::stream_execute(c, stream);
  SB_BUFFER* b = nullptr;
  if (a.rc == 0) a.rc = SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &b);
  if (a.rc == 0) {
    vc::RowBlock oob(info.defs);
    const size_t n = info.defs.size();
    std::vector<void*> values(n);
    std::vector<int32_t> lengths(n);
    std::vector<int16_t> ind(n);
    SB_ROW row{int16_t(n), info.defs.data(), values.data(), lengths.data(), ind.data()};
    for (;;) {
      vc::FetchedBuffer fb;
      if ((a.rc = vc::stream_fetch_buffer(c, stream, b, &oob.row, &fb)) != 0) break;
      if ((a.rc = fb.error) != 0) break;
      auto take = [&](void* const* v, const int16_t* indicators) {
        const int32_t id = *static_cast<const int32_t*>(v[0]);
        if (id == except) return;
        a.ids.push_back(id);
        a.rows.emplace_back(id, indicators[1] == DB_IND_VALUE ? narrow(static_cast<const VYRWCHAR*>(v[1])) : "");
      };
      while (SB_get_row(b, &row) == 0) take(values.data(), ind.data());
      // A row too large for a buffer (a detailed outline) came on its own.
      if (fb.out_of_band && oob.indicators[0] == DB_IND_VALUE) take(oob.values, oob.indicators.data());
      if (fb.last) break;
    }
  }
  if (b) SB_free(b);
  c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  c.call(SVR_REQ_STREAM_FREE, {stream});
  std::sort(a.ids.begin(), a.ids.end());
  a.seconds = since(t0);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string geojson, home;
  bool install = false;
  // The point whose country is asked about (Madrid), and the box (western Europe).
  double at[2] = {-3.7, 40.4}, box[4] = {-10, 35, 20, 60};
  std::vector<std::u16string> grantees;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--geojson" && i + 1 < argc) geojson = argv[++i];
    else if (a == "--home" && i + 1 < argc) home = argv[++i];
    else if (a == "--install") install = true;
    else if (a == "--at" && i + 1 < argc) usage |= std::sscanf(argv[++i], "%lf,%lf", &at[0], &at[1]) != 2;
    else if (a == "--box" && i + 1 < argc)
      usage |= std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &box[0], &box[1], &box[2], &box[3]) != 4;
    else if (a == "--grant" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string user; std::getline(list, user, ',');)
        if (!user.empty()) grantees.emplace_back(user.begin(), user.end());
    } else usage = true;
  }
  if (usage || geojson.empty() || home.empty() || env("PGPORT").empty()) {
    std::fprintf(stderr,
                 "usage: vyrdemo --geojson FILE --home DIR [--install] [--at X,Y] [--box X0,Y0,X1,Y1]"
                 " [--grant USER,...]\n"
                 "  (with the PG* variables set; --at: the point whose country's neighbours are asked for;\n"
                 "   --grant: users who may read the layer)\n");
    return 2;
  }
  VYR_ERRLOG* log = nullptr;
  // The home's log folder (scripts/make-home makes it), where vyrsetup's log is too.
  struct stat log_dir {};
  const bool has_log_dir = stat((home + "/log").c_str(), &log_dir) == 0 && S_ISDIR(log_dir.st_mode);
  MUB_errlog_open_path((home + (has_log_dir ? "/log/vyrdemo.log" : "/vyrdemo.log")).c_str(), "a", &log);
  // Closed on every way out, after the instance and the session that write to it.
  struct LogCloser {
    VYR_ERRLOG* log;
    ~LogCloser() {
      if (log) MUB_errlog_close(log);
    }
  } log_closer{log};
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
  // The versions a former run made go with its layer: "demo_edit", or that name with the
  // number the name rule added.
  std::vector<DB_VERSION_INFO> versions;
  if (vc::version_get_list(c, u"name LIKE 'demo%'", &versions) == 0) {
    const std::u16string owner(t.user.begin(), t.user.end()), base = u"demo_edit";
    int32_t removed = 0;
    for (const DB_VERSION_INFO& v : versions) {
      const std::u16string name(v.name), by(v.owner);
      if (by != owner || name.compare(0, base.size(), base) != 0) continue;
      if (name.find_first_not_of(u"0123456789", base.size()) != std::u16string::npos) continue;
      if (check("delete a former version", vc::version_delete(c, name))) ++removed;
    }
    if (removed) step("deleted %d version(s) of a former run", int(removed));
    // Their edit states, which no version reaches any more, go with them: a rerun leaves
    // the state tree as the first run did.
    if (removed && check("compress the states of a former run", vc::state_compress_tree(c))) {
      std::vector<DB_STATE_INFO> states;
      if (vc::state_get_list(c, u"", &states) == 0) {
        step("compressed the states a former run left: %zu state(s) left", states.size());
        for (DB_STATE_INFO& st : states) vc::state_free(&st);
      }
    }
  }
  t0 = Clock::now();
  // The table holds the row ids and the countries' codes; creating the layer adds its
  // spatial column.
  DB_COLUMN_DEF code_column = column(kCodeColumn.c_str(), DB_CT_STRING, 1);
  code_column.size = kCodeWidth;
  bool ok = check("create table",
                  vc::table_create(c, kTable, {column(u"objectid", DB_CT_INTEGER, 0), code_column}, u""));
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
  // The layer must have taken exactly the asked reference, or every integer would be read
  // in another origin and scale; its shapes are then made in the reference the server
  // gave back for the layer.
  vc::LayerRecord made;
  if (ok) {
    int32_t rc = vc::layer_get_info_by_name(c, kTable, kColumn, &made);
    const KxCoordRef* got = made.layer.coordref;
    if (rc == 0 && (!got || got->falsex != ref->falsex || got->falsey != ref->falsey || got->xyunits != ref->xyunits))
      rc = QO_COORDREF_MISMATCH;
    if ((ok = check("the layer's spatial reference", rc)))
      step("the layer's spatial reference (srid %d): origin %g %g, %g units per degree, as asked", int(got->srid),
           got->falsex, got->falsey, got->xyunits);
  }

  KxCoordRef* layer_ref = ok ? made.layer.coordref : ref;
  // Load.
  t0 = Clock::now();
  Loaded data = read_countries(geojson, layer_ref);
  if (data.error.empty())
    step("read %zu features from %s in %.3f s (%d outlines repaired, %zu skipped; %zu with a code, property %s)",
         data.shapes.size(), geojson.c_str(), since(t0), int(data.repaired), data.skipped.size(),
         size_t(std::count_if(data.codes.begin(), data.codes.end(), [](const std::string& x) { return !x.empty(); })),
         kCodeProperty);
  if (!data.skipped.empty()) {
    std::string list;
    for (size_t k = 0; k < data.skipped.size(); ++k)
      list += (k ? ", " : "") + std::to_string(data.skipped[k]) + " (" + code(data.skip_codes[k]) + ")";
    step("  skipped (not a valid shape, even cleaned): features %s", list.c_str());
  }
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
    if (rc == 0)
      what = "insert set-up", rc = vc::stream_insert_table(c, stream, kTable, {u"objectid", kCodeColumn, kColumn}, &cols);
    if (rc == 0) what = "buffering", rc = vc::stream_set_buffering(c, stream, 1);
    // One user transaction, committed every AUTOCOMMIT rows: outside one each row commits.
    if (rc == 0) what = "transaction", rc = c.call(SVR_REQ_TRANS_USER_START);
    bool transaction_open = rc == 0;
    if (rc == 0) what = "rows";
    std::vector<vc::EditRow> rows;
    size_t pending = 0;
    for (size_t i = 0; rc == 0 && i < data.shapes.size(); ++i) {
      vc::EditRow r(cols.defs.size());
      const std::u16string code(data.codes[i].begin(), data.codes[i].end());
      for (size_t k = 0; k < cols.defs.size(); ++k) {
        const int32_t type = cols.defs[k].type;
        if (type == DB_CT_SHAPE) r[k] = vc::EditValue::of_bytes(data.shapes[i]);
        else if (type == DB_CT_STRING || type == DB_CT_NSTRING)
          r[k] = code.empty() ? vc::EditValue::null_value() : vc::EditValue::of_text(code);
        else r[k] = vc::EditValue::of(int64_t(data.ids[i]));
      }
      // A buffer goes when the next outline would not fit in it.
      const size_t next = i + 1 < data.shapes.size() ? data.shapes[i + 1].size() : 0;
      pending += data.shapes[i].size() + kRowOverhead;
      rows.push_back(std::move(r));
      if (next && (rows.size() == size_t(kRowsPerBuffer) || pending + next + kRowOverhead > kBufferBytes)) {
        rc = vc::stream_insert_buffer(c, stream, cols.defs, rows);
        rows.clear();
        pending = 0;
      }
    }
    if (rc == 0) what = "last rows", rc = vc::stream_flush(c, stream, true, cols.defs, rows);
    if (rc == 0) what = "stream close", rc = c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    if (rc == 0) what = "commit", rc = c.call(SVR_REQ_TRANS_USER_COMMIT), transaction_open = false;
    if (rc != 0) {
      vc::XErr x;
      c.stream_ext_error_get(stream, &x);
      step("load stopped at: %s (%d %s)", what, x.dbms_code, std::string(x.message.begin(), x.message.end()).c_str());
      // Nothing of a failed load stays pending: the stream goes and the transaction is
      // rolled back (a commit that failed has ended it already).
      if (created[0]) c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}), c.call(SVR_REQ_STREAM_FREE, {stream});
      if (transaction_open) c.call(SVR_REQ_TRANS_USER_ROLLBACK);
    }
    double s = since(t0);
    if (check("load", rc))
      step("loaded %zu features in %.3f s (%.0f features/s)", data.shapes.size(), s,
           s > 0 ? double(data.shapes.size()) / s : 0);
    else ok = false;
  }
  // Readers of the layer, as its owner gives them the right.
  if (ok && !grantees.empty()) {
    std::string names;
    for (const std::u16string& user : grantees) {
      const std::string narrow(user.begin(), user.end());
      if (check(("grant reading to " + narrow).c_str(),
                vc::layer_grant_access(c, kTable, kColumn, QO_PRIV_SELECT, 0, user)))
        names += (names.empty() ? "" : ", ") + narrow;
    }
    if (!names.empty()) step("granted reading of countries.shape to %s", names.c_str());
  }
  // Questions.
  SearchShape box_shape(layer_ref, box);
  if (ok) {
    Answer a = ask(c, box_shape, 0, -2);
    if (check("bounding-box query", a.rc))
      step("bounding-box query (%g %g, %g %g): %s in %.3f s", box[0], box[1], box[2], box[3], a.text().c_str(),
           a.seconds);
  }
  // The country at the point, as the stored shapes say.
  int32_t focus = 0;
  std::string focus_name;  // its id and code
  std::vector<uint8_t> focus_moved;
  if (ok) {
    Answer holder = ask(c, SearchShape(layer_ref, at[0], at[1]), kContains, -2);
    if (check("point query", holder.rc) && !holder.ids.empty()) {
      focus = holder.ids.front();
      focus_name = labelled(focus, holder.code(focus));
      step("the country at %g %g: id %s in %.3f s", at[0], at[1], focus_name.c_str(), holder.seconds);
    } else if (holder.rc == 0) {
      step("countries touching the country at %g %g: failed (no loaded country holds that point)", at[0], at[1]);
      ++failed;
    }
  }
  const auto at_focus = std::find(data.ids.begin(), data.ids.end(), focus);
  const std::vector<uint8_t> no_shape;
  const std::vector<uint8_t>& focus_wkb =
      at_focus == data.ids.end() ? no_shape : data.wkbs[size_t(at_focus - data.ids.begin())];
  if (focus) focus_moved = moved_west(focus_wkb, layer_ref);
  SearchShape focus_shape(layer_ref, focus_wkb);
  if (ok && focus) {
    Answer a = ask(c, focus_shape, kTouches, -2, focus);
    if (check("relation query", a.rc))
      step("countries touching the country at %g %g (id %s): %s in %.3f s", at[0], at[1], focus_name.c_str(),
           a.text().c_str(), a.seconds);
  }

  // A version of its own, one country edited there, and the box read in the version and
  // in DEFAULT.
  if (ok && focus) {
    t0 = Clock::now();
    DB_REGINFO reg{};
    int32_t rc = c.registration_get_by_name(kTable, &reg);
    if (rc == 0 && !(reg.object_flags & DB_REG_MULTIVERSION)) {
      reg.object_flags |= DB_REG_MULTIVERSION;
      rc = c.registration_alter(reg);
    }
    if (check("register the countries as versioned", rc)) step("registered countries as versioned in %.3f s", since(t0));
    else ok = false;
  }
  int64_t edit_state = 0;
  if (ok && focus) {
    DB_VERSION_INFO v{}, made{};
    std::memcpy(v.tag, "VeR", 4);
    copy_w(v.name, DB_VERSION_NAME_LEN, u"demo_edit");
    copy_w(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
    copy_w(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
    v.status = 1;  // public
    t0 = Clock::now();
    // Name rule 1: a unique name made from the one asked for, so that runs do not collide.
    int32_t rc = vc::version_create(c, v, 1, &made);
    DB_STATE_INFO st{};
    if (rc == 0) rc = vc::state_new_edit(c, made.state_id, &st);
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
    if (rc == 0) rc = vc::version_change_state(c, made, st.state_id);
    if (check("create version", rc)) {
      edit_state = st.state_id;
      step("created version %s (edit state %lld) in %.3f s",
           std::string(made.name, made.name + std::char_traits<char16_t>::length(made.name)).c_str(),
           static_cast<long long>(edit_state), since(t0));
    }
    vc::state_free(&st);
  }
  if (edit_state) {
    // The edit: the country at the point moved west in the version, by its row id.
    t0 = Clock::now();
    int32_t created[5] = {};
    int32_t rc = focus_moved.empty() ? QO_INVALID_SHAPE : c.stream_create(created);
    const int32_t stream = created[0];
    vc::EditColumns cols;
    if (rc == 0) rc = vc::stream_query_state(c, stream, edit_state, 0, 0);
    if (rc == 0) rc = vc::stream_set_row_by_id(c, stream, kTable, {kColumn}, &cols);
    if (rc == 0) {
      vc::EditRow r(cols.defs.size());
      for (size_t k = 0; k < cols.defs.size(); ++k)
        r[k] = cols.defs[k].type == DB_CT_SHAPE ? vc::EditValue::of_bytes(focus_moved)
                                                : vc::EditValue::of(int64_t(focus));
      rc = vc::stream_update_row(c, stream, cols.defs, r);
    }
    if (created[0]) c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}), c.call(SVR_REQ_STREAM_FREE, {stream});
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
    if (check("edit in the version", rc))
      step("moved country %s %g degrees west in the version in %.3f s", focus_name.c_str(), kMoveWest, since(t0));
    else edit_state = 0;
  }
  if (edit_state) {
    Answer in_version = ask(c, box_shape, 0, edit_state), in_default = ask(c, box_shape, 0, -2);
    if (check("read the version", in_version.rc) && check("read DEFAULT", in_default.rc)) {
      step("bounding-box query in the version: %s in %.3f s", in_version.text().c_str(), in_version.seconds);
      step("bounding-box query in DEFAULT: %s in %.3f s", in_default.text().c_str(), in_default.seconds);
      // What the two answers say of the moved country. The box query takes each country
      // whose envelope meets the box, so a country of far-flung parts can still meet it
      // after the move.
      const bool before = std::binary_search(in_default.ids.begin(), in_default.ids.end(), focus);
      const bool after = std::binary_search(in_version.ids.begin(), in_version.ids.end(), focus);
      double env[4] = {};
      const bool meets = envelope(focus_wkb, env) && env[0] - kMoveWest <= box[2] && env[2] - kMoveWest >= box[0] &&
                         env[1] <= box[3] && env[3] >= box[1];
      if (after && !meets) {
        step("the moved country in the version: failed (country %s is in the version's answer, but its envelope"
             " after the move, %g %g, %g %g, does not meet the box)",
             focus_name.c_str(), env[0] - kMoveWest, env[1], env[2] - kMoveWest, env[3]);
        ++failed;
      } else if (after) {
        step("the moved country %s still meets the box in the version: its envelope after the move is %g %g, %g %g",
             focus_name.c_str(), env[0] - kMoveWest, env[1], env[2] - kMoveWest, env[3]);
      } else if (!before) {
        step("the moved country %s meets the box neither before the move nor after it", focus_name.c_str());
      } else {
        step("the moved country %s left the box in the version; DEFAULT still has it", focus_name.c_str());
      }
    }
  }
  session->disconnect();
  session.reset();
  inst.reset();
  KxCoordRefFree(ref);
  step(failed ? "vyrdemo: %d step(s) failed" : "vyrdemo: done", failed);
  return failed ? 1 : 0;
}
