/*
 * Works out, writes and reads back the default spatial reference values of a coordinate system,
 * one comma-separated line per code. Compute fills a record through the projection library, format
 * turns it into a line, and parse rebuilds a map by code from a whole text. Find hands out a
 * record only when the hash of the caller's definition equals the stored one, so a changed
 * definition does not pick up values worked out from an older text. The caller owns the map that
 * find points into.
 */
#include "spatial_ref/pg_sref_seed.h"

#include <charconv>
#include <type_traits>
#include <cstring>
#include <memory>
#include <vector>

#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/common/text_lines.h"
#include "vyr/errors.h"

namespace vyr::pg {

const char kSrefSeedHeader[] = "vyr spatial reference seeds 1";

namespace {

// Six integer fields followed by ten doubles; a line with more or fewer is refused.
constexpr size_t kFields = 16;

// Without a precision, to_chars writes the shortest text that reads back as the same double, so a
// value survives format and parse unchanged: 0.001 is written as 0.001.
void put_seed_number(std::string* out, double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

template <typename T>
bool get(const char* b, const char* e, T* v, int base = 10) {
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(b, e, *v);
  else
    r = std::from_chars(b, e, *v, base);
  // The whole field has to be consumed, so "12x", an empty field and a number out of range for T
  // all fail.
  return r.ec == std::errc() && r.ptr == e;
}

bool parse_seed_line(const std::string& line, SrefSeed* s) {
  std::vector<std::pair<const char*, const char*>> f;
  const char* p = line.data();
  const char* end = p + line.size();
  // q may reach the end itself so that the last field is closed as well: "a," gives two fields,
  // the second one empty.
  for (const char* q = p;; ++q) {
    if (q == end || *q == ',') {
      f.emplace_back(p, q);
      if (q == end) break;
      p = q + 1;
    }
  }
  if (f.size() != kFields) return false;
  bool ok = get(f[0].first, f[0].second, &s->code) && get(f[1].first, f[1].second, &s->text_hash, 16) &&
            get(f[2].first, f[2].second, &s->defaults_rc) && get(f[3].first, f[3].second, &s->identified) &&
            get(f[4].first, f[4].second, &s->srid) && get(f[5].first, f[5].second, &s->object_flags);
  double* values[] = {&s->falsex, &s->falsey, &s->xyunits, &s->falsez, &s->zunits,
                      &s->falsem, &s->munits, &s->xy_tol,  &s->z_tol,   &s->m_tol};
  // The order of `values` must stay that of the list in db_sref_seed_format; the fields carry no
  // names.
  for (size_t i = 0; ok && i < 10; ++i) ok = get(f[6 + i].first, f[6 + i].second, values[i]);
  return ok;
}

}  // namespace

uint64_t db_sref_seed_hash(const std::string& definition) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : definition) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string db_sref_seed_srtext(const std::string& definition) {
  return definition.empty() ? "UNKNOWN" : definition;
}

int db_sref_seed_compute(int32_t code, const std::string& definition, SrefSeed* out) {
  *out = SrefSeed{};
  out->code = code;
  out->text_hash = db_sref_seed_hash(definition);
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0 || !ref) return QO_INVALID_POINTER;
  std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> owned(ref, KxCoordRefFree);
  // This code takes fixed origins, units and tolerances, and its row gets srid 300000. The library
  // is not asked, so defaults_rc stays 0.
  if (code == 500000) {
    KxCoordRefSetOriginsUnits(ref, -450359962737.0495, -450359962737.0495, 10000, -100000, 10000, -100000, 10000);
    ref->xy_cluster_tol = ref->z_cluster_tol = ref->m_cluster_tol = 0.001;
    ref->srid = 300000;
  } else {
    out->defaults_rc = MUB_coordref_get_default_offsets_units(code, 0x90080, ref);
    ref->srid = code;
  }
  // One precision choice (1) and both extra axes.
  if (ref->object_flags & KX_CR_PRECISION_64) ref->object_flags = (ref->object_flags & ~KX_CR_PRECISION_64) | 1;
  ref->object_flags |= KX_CR_HAS_Z | KX_CR_HAS_M;
  out->srid = ref->srid;
  out->object_flags = ref->object_flags;
  out->falsex = ref->falsex;
  out->falsey = ref->falsey;
  out->xyunits = ref->xyunits;
  out->falsez = ref->falsez;
  out->zunits = ref->zunits;
  out->falsem = ref->falsem;
  out->munits = ref->munits;
  out->xy_tol = ref->xy_cluster_tol;
  out->z_tol = ref->z_cluster_tol;
  out->m_tol = ref->m_cluster_tol;
  // A code without defaults is still a success here: the caller learns of it from the non-zero
  // defaults_rc, and the identification is skipped.
  if (out->defaults_rc != 0) return 0;
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_coordsys_from_string(db_sref_seed_srtext(definition).c_str()),
                                                    rq_coordsys_del);
  out->identified = cs ? rq_factory_code(cs.get()) : 0;
  return 0;
}

std::string db_sref_seed_format(const SrefSeed& s) {
  // 64 bits need at most 16 hexadecimal digits. to_chars writes no terminator, so the text ends at
  // r.ptr.
  char hash[17];
  auto r = std::to_chars(hash, hash + 16, s.text_hash, 16);
  std::string line = std::to_string(s.code) + "," + std::string(hash, r.ptr) + "," + std::to_string(s.defaults_rc) +
                     "," + std::to_string(s.identified) + "," + std::to_string(s.srid) + "," +
                     std::to_string(s.object_flags);
  for (double v : {s.falsex, s.falsey, s.xyunits, s.falsez, s.zunits, s.falsem, s.munits, s.xy_tol, s.z_tol, s.m_tol}) {
    line += ',';
    put_seed_number(&line, v);
  }
  return line + "\n";
}

int db_sref_seed_parse(const std::string& text, SrefSeedMap* out, int* bad_line) {
  out->clear();
  int lines = 0;
  const int refused = vyr::common::db_text_lines_each(
      text,
      [out](int line_no, const std::string& line) {
        if (line_no == 1) return line == kSrefSeedHeader;
        if (line.empty()) return true;
        SrefSeed s;
        if (!parse_seed_line(line, &s)) return false;
        (*out)[s.code] = s;
        return true;
      },
      &lines);
  // One bad line empties the map again, so a caller never works with half a file.
  if (refused) {
    if (bad_line) *bad_line = refused;
    out->clear();
    return QO_INVALID_PARAM_VALUE;
  }
  return lines == 0 ? QO_INVALID_PARAM_VALUE : 0;
}

const SrefSeed* db_sref_seed_find(const SrefSeedMap& seeds, int32_t code, const std::string& definition) {
  auto it = seeds.find(code);
  if (it == seeds.end() || it->second.text_hash != db_sref_seed_hash(definition)) return nullptr;
  return &it->second;
}

}  // namespace vyr::pg
