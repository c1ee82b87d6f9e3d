// A coordinate reference's srid for a storage kind. A system without a factory code of
// its own may have one under another authority's name for it: each authority's text is
// read back under that authority until one gives a code.
#include "layers/ora_valid_srid.h"

#include <memory>
#include <new>
#include <string>

#include "layers/ora_sdo_layer.h"
#include "layers/ora_stgeom_spref_create.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/common/layer_cache.h"

namespace vyr::ora {
namespace {

constexpr int32_t kValidSridNone = -999;
constexpr size_t kSystemTextBytes = 4096;
const char* const kSridAuthorities[] = {"oracle", "epsg", "postgis", "sqlserver", "teradata", "spatialite"};

struct RqFree {
  void operator()(RqObject* o) const { rq_coordsys_del(o); }
};
using System = std::unique_ptr<RqObject, RqFree>;

// The factory code of a system written under an authority and read back under it.
int32_t code_under(const RqObject* system, const char* authority) {
  std::string text(kSystemTextBytes, '\0');
  if (rq_coordsys_to_string_auth(system, authority, text.data(), text.size()) <= 0) return 0;
  const System back(rq_coordsys_from_string_auth(text.c_str(), authority));
  return back ? rq_factory_code(back.get()) : 0;
}

int32_t sdo_srid(DB_INSTANCE* inst, const RqObject* system, int32_t code, const char* definition, int32_t* srid) {
  if (system && code > 0) {
    const int first = db_sdo_srid_exists(inst, code);
    if (first == 0) {
      *srid = code;
      return 0;
    }
    if (first != QO_SRID_UNKNOWN) return first;
    // The system as Oracle writes it may carry Oracle's own code.
    std::string text(kSystemTextBytes, '\0');
    if (rq_coordsys_to_string_auth(system, "oracle", text.data(), text.size()) <= 0) return 0;
    const System back(rq_coordsys_from_string_auth(text.c_str(), "oracle"));
    if (!back) return 0;
    const int32_t oracle = rq_factory_code(back.get());
    if (oracle <= 0) return first;
    if (db_sdo_srid_exists(inst, oracle) == 0) *srid = oracle;
    return 0;
  }
  // Without a code the DBMS may know the text itself.
  const int rc = db_sdo_srid_from_wkt(inst, vyr::core::widen(definition).c_str(), srid);
  if (rc == QO_COORDSYS_UNKNOWN) {
    *srid = kValidSridNone;
    return 0;
  }
  return rc;
}

}  // namespace

int32_t db_connection_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  *srid = kValidSridNone;
  if (int rc = db_coordref_check_described(ref)) return rc;
  try {
    const System system(rq_coordsys_from_string(ref->description));
    int32_t code = system ? rq_factory_code(system.get()) : 0;
    for (const char* authority : kSridAuthorities) {
      if (!system || code > 0) break;
      code = code_under(system.get(), authority);
    }
    if (kind == 3) {
      const int rc = db_stgeom_get_valid_srid(inst, ref, code > 0 ? code : 0, srid);
      if (rc != 0) *srid = kValidSridNone;
      return rc == 0 ? 0 : QO_COORDSYS_UNKNOWN;
    }
    if (kind == 4) return sdo_srid(inst, system.get(), code, ref->description, srid);
    return QO_UNSUPPORTED_STORAGE;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
