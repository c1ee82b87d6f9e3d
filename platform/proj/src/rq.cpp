// The projection library over PROJ. Objects wrap a PJ; each thread works with
// its own PROJ context, since contexts are not safe to share between threads.
//
// PROJ (and the network, image and database libraries it brings) is opened on first
// use, not when a program starts: most server sessions never convert a system, and a
// session's start pays the loader's work for every library it links. Without the
// library every call answers as for an unknown system (null, or its failure code).
#include "vyr/proj/rq.h"

#include <dlfcn.h>
#include <proj.h>
#include <geodesic.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyr/absent_call.h"
#include "vyr/errors.h"

struct RqObject {
  PJ* pj = nullptr;        // null for an authority object
  std::string authority;   // authority objects only
  std::string text;        // the definition text it was read from, if any (lookup key)
};

namespace {

// The PROJ functions this library calls, looked up in PROJ when it is first needed.
#define VYR_RQ_PROJ_CALLS(X) \
  X(geod_init) \
  X(geod_inverse) \
  X(proj_as_wkt) \
  X(proj_clone) \
  X(proj_context_create) \
  X(proj_context_destroy) \
  X(proj_create) \
  X(proj_create_crs_to_crs_from_pj) \
  X(proj_create_from_database) \
  X(proj_crs_get_geodetic_crs) \
  X(proj_destroy) \
  X(proj_ellipsoid_get_parameters) \
  X(proj_get_area_of_use) \
  X(proj_get_authorities_from_database) \
  X(proj_get_ellipsoid) \
  X(proj_get_id_auth_name) \
  X(proj_get_id_code) \
  X(proj_get_name) \
  X(proj_get_type) \
  X(proj_identify) \
  X(proj_int_list_destroy) \
  X(proj_is_crs) \
  X(proj_is_equivalent_to_with_ctx) \
  X(proj_list_destroy) \
  X(proj_list_get) \
  X(proj_list_get_count) \
  X(proj_log_level) \
  X(proj_normalize_for_visualization) \
  X(proj_string_list_destroy) \
  X(proj_trans_bounds)

// Until PROJ is found each call is a stand-in answering "nothing" (a null object, 0).

struct ProjLibrary {
  bool loaded = false;
#define VYR_RQ_SLOT(f) decltype(&::f) f = &vyr::AbsentCall<decltype(&::f)>::call;
  VYR_RQ_PROJ_CALLS(VYR_RQ_SLOT)
#undef VYR_RQ_SLOT

  explicit ProjLibrary(const char* file) {
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    bool all = true;
#define VYR_RQ_FIND(f) void* f##_at = dlsym(h, #f); all = all && f##_at;
    VYR_RQ_PROJ_CALLS(VYR_RQ_FIND)
#undef VYR_RQ_FIND
    if (!all) {  // another PROJ than the one built against: as if none were there
      dlclose(h);
      return;
    }
#define VYR_RQ_TAKE(f) f = reinterpret_cast<decltype(f)>(f##_at);
    VYR_RQ_PROJ_CALLS(VYR_RQ_TAKE)
#undef VYR_RQ_TAKE
    loaded = true;
  }
};

// Opened once per process and never closed: objects and the context outlive any scope.
const ProjLibrary& lib() {
  static const ProjLibrary* const l = new ProjLibrary(VYR_PROJ_LIBRARY);
  return *l;
}

}  // namespace

namespace {

// One context for the process, used under one lock: objects outlive the threads that
// made them (layer caches), and a PROJ context may serve one thread at a time only.
struct Context {
  std::recursive_mutex mu;
  PJ_CONTEXT* c = nullptr;
  // Authorities of PROJ's database in its own order (EPSG comes first there), so a code
  // or a text is looked up wherever PROJ knows it rather than under one fixed name. Read
  // on first use: a process that never looks a code up never opens the database.
  std::vector<std::string> authorities;
  bool authorities_read = false;
  bool made = false;  // c made (or found impossible) on the first call that needs PROJ
  ~Context() {
    for (auto& e : texts)
      if (e.second.pj) lib().proj_destroy(e.second.pj);
    if (c) lib().proj_context_destroy(c);
  }

  // Reading a definition text and identifying it query PROJ's database, and the same few
  // texts come back all the time (every layer's system). Both answers depend on the
  // text alone, so they are kept per exact text; callers get copies of the object.
  struct Known {
    PJ* pj = nullptr;           // null: the text is no coordinate system
    bool identified = false;    // the identification below has been made
    bool found = false;
    std::string auth;
    int32_t code = 0;
  };
  std::unordered_map<std::string, Known> texts;
  static constexpr size_t kTextsMax = 512;  // a bound for processes that read many texts
};

Context& context() {
  static Context instance;
  return instance;
}

PJ_CONTEXT* ctx() {
  Context& cx = context();
  if (!cx.made) {
    cx.made = true;
    if (lib().loaded) cx.c = lib().proj_context_create();
    // Failures are answered with codes; PROJ's own messages would only clutter stderr.
    if (cx.c) lib().proj_log_level(cx.c, PJ_LOG_NONE);
  }
  return cx.c;
}
const std::vector<std::string>& authorities() {
  Context& cx = context();
  if (cx.authorities_read || !ctx()) return cx.authorities;
  cx.authorities_read = true;
  PROJ_STRING_LIST names = lib().proj_get_authorities_from_database(cx.c);
  try {
    for (PROJ_STRING_LIST n = names; n && *n; ++n) cx.authorities.emplace_back(*n);
  } catch (...) {
    cx.authorities.clear();  // no memory: lookups find nothing instead of failing hard
  }
  lib().proj_string_list_destroy(names);
  return cx.authorities;
}

using Lock = std::lock_guard<std::recursive_mutex>;
#define RQ_LOCK Lock rq_lock_(context().mu)

RqObject* wrap(PJ* pj) {
  if (!pj) return nullptr;
  auto* o = new (std::nothrow) RqObject;
  if (!o) { lib().proj_destroy(pj); return nullptr; }
  o->pj = pj;
  return o;
}

bool is_crs(PJ* pj) { return pj && lib().proj_is_crs(pj); }

// A PROJ string ("+proj=longlat +datum=WGS84") reads as an operation unless it says it
// is a coordinate system; a client that sends one means the system.
std::string as_crs_text(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  std::string s(text);
  if (*p == '+' && s.find("proj=") != std::string::npos && s.find("type=crs") == std::string::npos)
    s += " +type=crs";
  return s;
}

// A copy of the object a text reads as, remembered by the text; null when it reads as
// no coordinate system.
RqObject* from_text(const char* text) {
  // A text in none of the forms PROJ reads directly (WKT, a PROJ string, AUTH:CODE, a
  // URN, JSON) names no system: the engine's own texts never are bare names, its text
  // for the unknown system ("UNKNOWN") included. PROJ would search every name in its
  // database for one, which takes a good part of a second to seconds for every new text
  // (every layer without a system, every text a client sends).
  if (!std::strpbrk(text, "[(+:={")) return nullptr;
  try {
    Context& cx = context();
    std::string key(text);
    auto it = cx.texts.find(key);
    if (it == cx.texts.end()) {
      PJ* pj = lib().proj_create(ctx(), as_crs_text(text).c_str());
      if (pj && !is_crs(pj)) { lib().proj_destroy(pj); pj = nullptr; }
      if (cx.texts.size() >= Context::kTextsMax) {
        for (auto& e : cx.texts)
          if (e.second.pj) lib().proj_destroy(e.second.pj);
        cx.texts.clear();
      }
      Context::Known k;
      k.pj = pj;
      it = cx.texts.emplace(key, k).first;
    }
    if (!it->second.pj) return nullptr;
    RqObject* o = wrap(lib().proj_clone(ctx(), it->second.pj));
    if (o) o->text = std::move(key);
    return o;
  } catch (...) {
    return nullptr;  // no memory
  }
}

PJ_TYPE type_of(const RqObject* o) {
  return (o && o->pj) ? lib().proj_get_type(o->pj) : PJ_TYPE_UNKNOWN;
}

bool is_geographic(PJ_TYPE t) {
  return t == PJ_TYPE_GEOGRAPHIC_2D_CRS || t == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

// Copies s into out[capacity]; the written length, or -2 (emptied) when it does not fit.
int32_t put_text(const char* s, char* out, size_t capacity) {
  if (!out || capacity == 0) return -2;
  if (!s) { out[0] = 0; return -1; }
  size_t n = std::strlen(s);
  if (n + 1 > capacity || n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    out[0] = 0;
    return -2;
  }
  std::memcpy(out, s, n + 1);
  return static_cast<int32_t>(n);
}

PJ* from_database(const char* auth, int32_t code) {
  char c[16];
  std::snprintf(c, sizeof c, "%d", code);
  return lib().proj_create_from_database(ctx(), auth, c, PJ_CATEGORY_CRS, 0, nullptr);
}

// Authority and code of an object: its own identifier, else the first authority (in
// PROJ's order) that identifies it (definition texts without authority codes carry none).
bool identify_inner(const RqObject* o, std::string* auth, int32_t* code);

// No exception leaves the library: a failed identification is "none".
bool identify(const RqObject* o, std::string* auth, int32_t* code) noexcept {
  try {
    auto known = (o && !o->text.empty()) ? context().texts.find(o->text) : context().texts.end();
    if (known != context().texts.end() && known->second.identified) {
      if (!known->second.found) return false;
      *auth = known->second.auth;
      *code = known->second.code;
      return true;
    }
    bool found = identify_inner(o, auth, code);
    if (known != context().texts.end()) {
      known->second.identified = true;
      known->second.found = found;
      if (found) {
        known->second.auth = *auth;
        known->second.code = *code;
      }
    }
    return found;
  } catch (...) {
    return false;
  }
}

bool identify_inner(const RqObject* o, std::string* auth, int32_t* code) {
  if (!o || !o->pj) return false;
  const char* a = lib().proj_get_id_auth_name(o->pj, 0);
  const char* c = lib().proj_get_id_code(o->pj, 0);
  if (a && c) {
    *auth = a;
    *code = std::atoi(c);
    return *code > 0;
  }
  if (!is_crs(o->pj)) return false;
  for (const std::string& try_auth : authorities()) {
    int* conf = nullptr;
    PJ_OBJ_LIST* list = lib().proj_identify(ctx(), o->pj, try_auth.c_str(), nullptr, &conf);
    bool found = false;
    const int count = list ? lib().proj_list_get_count(list) : 0;
    if (count > 0 && conf && conf[0] >= 70) {
      PJ* best = lib().proj_list_get(ctx(), list, 0);
      const char* bc = best ? lib().proj_get_id_code(best, 0) : nullptr;
      // Below 90 PROJ is sure only of the parts it compared: a PROJ string has no axis
      // order, so its system scores 70 against the authority's. It is that system when it
      // is the one candidate and equal to it but for the axis order.
      if (bc && conf[0] < 90 &&
          ((count > 1 && conf[1] >= conf[0]) ||
           !lib().proj_is_equivalent_to_with_ctx(ctx(), best, o->pj, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS)))
        bc = nullptr;
      if (bc) {
        *auth = try_auth;
        *code = std::atoi(bc);
        found = *code > 0;
      }
      if (best) lib().proj_destroy(best);
    }
    lib().proj_int_list_destroy(conf);
    lib().proj_list_destroy(list);
    if (found) return true;
  }
  return false;
}

int32_t to_wkt(const RqObject* o, PJ_WKT_TYPE kind, char* text, size_t capacity) {
  if (!o || !o->pj) { if (text && capacity) text[0] = 0; return QO_FAILURE; }
  const char* opts[] = {"MULTILINE=NO", nullptr};
  const char* s = lib().proj_as_wkt(ctx(), o->pj, kind, opts);
  if (!s && kind == PJ_WKT1_ESRI) s = lib().proj_as_wkt(ctx(), o->pj, PJ_WKT1_GDAL, opts);
  if (!s) s = lib().proj_as_wkt(ctx(), o->pj, PJ_WKT2_2019, opts);
  if (!s) { if (text && capacity) text[0] = 0; return QO_FAILURE; }
  return put_text(s, text, capacity);
}

}  // namespace

extern "C" {

RqObject* rq_factory_coordsys(int32_t code) {
  RQ_LOCK;
  if (code <= 0) return nullptr;
  // The first authority (in PROJ's order) that knows the code decides what it means.
  PJ* pj = nullptr;
  for (const std::string& auth : authorities()) {
    pj = from_database(auth.c_str(), code);
    if (pj) break;
  }
  if (pj && (!is_crs(pj) || lib().proj_get_type(pj) == PJ_TYPE_VERTICAL_CRS)) {
    lib().proj_destroy(pj);
    pj = nullptr;
  }
  return wrap(pj);
}

RqObject* rq_factory_geogcs(int32_t code) {
  RQ_LOCK;
  RqObject* o = rq_factory_coordsys(code);
  if (o && !is_geographic(type_of(o))) { rq_coordsys_del(o); return nullptr; }
  return o;
}

int32_t rq_factory_code(const RqObject* obj) {
  RQ_LOCK;
  std::string auth;  // short: kept in the string's own buffer
  int32_t code = 0;
  return identify(obj, &auth, &code) ? code : 0;
}

RqObject* rq_coordsys_from_string(const char* text) {
  RQ_LOCK;
  if (!text || !*text) return nullptr;
  return from_text(text);
}

RqObject* rq_coordsys_from_string_auth(const char* text, const char* authority) {
  RQ_LOCK;
  if (!text || !*text) return nullptr;
  // A bare number is a code of the named authority.
  char* end = nullptr;
  long code = std::strtol(text, &end, 10);
  if (end && *end == 0 && code > 0 && code <= std::numeric_limits<int32_t>::max() && authority) {
    PJ* pj = from_database(authority, static_cast<int32_t>(code));
    if (pj && is_crs(pj)) return wrap(pj);
    if (pj) lib().proj_destroy(pj);
    return nullptr;
  }
  return rq_coordsys_from_string(text);
}

RqObject* rq_geogcs_from_string(const char* text) {
  RQ_LOCK;
  RqObject* o = rq_coordsys_from_string(text);
  if (o && !is_geographic(type_of(o))) { rq_coordsys_del(o); return nullptr; }
  return o;
}

int32_t rq_coordsys_to_string(const RqObject* obj, char* text, size_t capacity) {
  RQ_LOCK;
  return to_wkt(obj, PJ_WKT1_ESRI, text, capacity);
}

int32_t rq_coordsys_to_string_auth(const RqObject* obj, const char* authority, char* text,
                                   size_t capacity) {
  RQ_LOCK;
  // The EPSG form keeps the authority codes in the text.
  bool epsg = authority && (std::strcmp(authority, "EPSG") == 0 || std::strcmp(authority, "Oracle") == 0);
  return to_wkt(obj, epsg ? PJ_WKT1_GDAL : PJ_WKT1_ESRI, text, capacity);
}

int32_t rq_geogcs_to_string(const RqObject* obj, char* text, size_t capacity) {
  RQ_LOCK;
  if (!is_geographic(type_of(obj))) { if (text && capacity) text[0] = 0; return QO_FAILURE; }
  return to_wkt(obj, PJ_WKT1_ESRI, text, capacity);
}

int32_t rq_coordsys_name(const RqObject* obj, char* name, size_t capacity) {
  RQ_LOCK;
  if (!obj || !obj->pj) { if (name && capacity) name[0] = 0; return QO_FAILURE; }
  return put_text(lib().proj_get_name(obj->pj), name, capacity);
}

int32_t rq_projcs_name(const RqObject* obj, char* name, size_t capacity) {
  RQ_LOCK;
  if (type_of(obj) != PJ_TYPE_PROJECTED_CRS) { if (name && capacity) name[0] = 0; return QO_FAILURE; }
  return put_text(lib().proj_get_name(obj->pj), name, capacity);
}

int32_t rq_geogcs_name(const RqObject* obj, char* name, size_t capacity) {
  RQ_LOCK;
  if (!obj || !obj->pj) { if (name && capacity) name[0] = 0; return QO_FAILURE; }
  if (is_geographic(type_of(obj))) return put_text(lib().proj_get_name(obj->pj), name, capacity);
  PJ* g = lib().proj_crs_get_geodetic_crs(ctx(), obj->pj);
  if (!g) { if (name && capacity) name[0] = 0; return QO_FAILURE; }
  int32_t rc = put_text(lib().proj_get_name(g), name, capacity);
  lib().proj_destroy(g);
  return rc;
}

RqObject* rq_object_authority(const RqObject* obj) {
  RQ_LOCK;
  try {
    std::string auth;
    int32_t code = 0;
    if (!identify(obj, &auth, &code)) return nullptr;
    auto* o = new RqObject;
    o->authority = auth;
    return o;
  } catch (...) {
    return nullptr;
  }
}

int32_t rq_authority_name(const RqObject* authority, char* name, size_t capacity) {
  RQ_LOCK;
  if (!authority || authority->pj) { if (name && capacity) name[0] = 0; return QO_FAILURE; }
  return put_text(authority->authority.c_str(), name, capacity);
}

void rq_coordsys_del(RqObject* obj) {
  // Nothing to free needs no PROJ context: every empty coordinate reference comes here,
  // and making the context reads PROJ's database.
  if (!obj) return;
  RQ_LOCK;
  if (obj->pj) lib().proj_destroy(obj->pj);
  delete obj;
}
void rq_geogcs_del(RqObject* obj) { rq_coordsys_del(obj); }
void rq_vertcs_del(RqObject* obj) { rq_coordsys_del(obj); }

RqObject* rq_coordsys_clone(const RqObject* obj) {
  RQ_LOCK;
  if (!obj) return nullptr;
  if (!obj->pj) {
    try {
      auto* o = new RqObject;
      o->authority = obj->authority;
      return o;
    } catch (...) {
      return nullptr;
    }
  }
  RqObject* o = wrap(lib().proj_clone(ctx(), obj->pj));
  if (o) {
    try {
      o->text = obj->text;
    } catch (...) {
      // Without its text the copy is identified afresh: the same answer, only slower.
    }
  }
  return o;
}

int32_t rq_coordsys_eq(const RqObject* a, const RqObject* b) {
  RQ_LOCK;
  if (!a || !b) return a == b ? 1 : 0;
  if (!a->pj || !b->pj) return (!a->pj && !b->pj && a->authority == b->authority) ? 1 : 0;
  return lib().proj_is_equivalent_to_with_ctx(ctx(), a->pj, b->pj,
                                        PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS)
             ? 1
             : 0;
}

int32_t rq_coordsys_p(const RqObject* obj) {
  RQ_LOCK;
  return (obj && is_crs(obj->pj) && type_of(obj) != PJ_TYPE_VERTICAL_CRS) ? 1 : 0;
}
int32_t rq_projcs_p(const RqObject* obj) {
  RQ_LOCK;
  return type_of(obj) == PJ_TYPE_PROJECTED_CRS ? 1 : 0;
}
int32_t rq_geogcs_p(const RqObject* obj) {
  RQ_LOCK;
  return is_geographic(type_of(obj)) ? 1 : 0;
}
int32_t rq_vertcs_p(const RqObject* obj) {
  RQ_LOCK;
  return type_of(obj) == PJ_TYPE_VERTICAL_CRS ? 1 : 0;
}

int32_t rq_pcsinfo_generate(const RqObject* obj, RqPcsInfo* info) {
  RQ_LOCK;
  if (!obj || !obj->pj || !info) return QO_FAILURE;
  double w, s, e, n;
  if (!lib().proj_get_area_of_use(ctx(), obj->pj, &w, &s, &e, &n, nullptr) || w < -1000) return QO_FAILURE;
  info->factory_code = rq_factory_code(obj);
  if (is_geographic(type_of(obj))) {
    info->minx = w; info->miny = s; info->maxx = e; info->maxy = n;
    return 0;
  }
  PJ* geog = lib().proj_crs_get_geodetic_crs(ctx(), obj->pj);
  if (!geog) return QO_FAILURE;
  PJ* raw = lib().proj_create_crs_to_crs_from_pj(ctx(), geog, obj->pj, nullptr, nullptr);
  lib().proj_destroy(geog);
  if (!raw) return QO_FAILURE;
  PJ* t = lib().proj_normalize_for_visualization(ctx(), raw);
  lib().proj_destroy(raw);
  if (!t) return QO_FAILURE;
  int ok = lib().proj_trans_bounds(ctx(), t, PJ_FWD, w, s, e, n, &info->minx, &info->miny,
                             &info->maxx, &info->maxy, 21);
  lib().proj_destroy(t);
  return ok ? 0 : -1;
}

int32_t rq_geogcs_spheroid(const RqObject* obj, double* semi_major, double* flattening) {
  RQ_LOCK;
  if (!obj || !obj->pj || !semi_major || !flattening || !is_geographic(type_of(obj))) return QO_FAILURE;
  PJ* ellipsoid = lib().proj_get_ellipsoid(ctx(), obj->pj);
  if (!ellipsoid) return QO_FAILURE;
  double a = 0, b = 0, inverse = 0;
  int computed = 0;
  const int ok = lib().proj_ellipsoid_get_parameters(ctx(), ellipsoid, &a, &b, &computed, &inverse);
  lib().proj_destroy(ellipsoid);
  if (!ok || !(a > 0)) return QO_FAILURE;
  *semi_major = a;
  *flattening = inverse > 0 ? 1.0 / inverse : (a - b) / a;
  return 0;
}

double rq_geodesic_distance(double a, double e2, double lon1, double lat1, double lon2,
                            double lat2) {
  if (!(a > 0) || !(e2 >= 0) || !(e2 < 1) || !lib().loaded) return -1.0;
  const double deg = 180.0 / M_PI;
  geod_geodesic g;
  lib().geod_init(&g, a, 1.0 - std::sqrt(1.0 - e2));
  double s12 = 0;
  lib().geod_inverse(&g, lat1 * deg, lon1 * deg, lat2 * deg, lon2 * deg, &s12, nullptr, nullptr);
  return s12;
}

int32_t rq_is_little_endian(void) {
  const uint16_t one = 1;
  uint8_t b;
  std::memcpy(&b, &one, 1);
  return b == 1 ? 1 : 0;
}

double rq_double_nan(void) { return std::numeric_limits<double>::quiet_NaN(); }
int32_t rq_double_is_nan(double v) { return std::isnan(v) ? 1 : 0; }

}  // extern "C"
