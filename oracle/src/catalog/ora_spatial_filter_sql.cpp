// DB_connection_get_spatial_filter_sql: the predicate of one spatial relation on an
// ST_Geometry (kind 3) or SDO_GEOMETRY (kind 4) column, the search shape as the binds the
// statement binders fill. The column and the matrix come from the client and go into SQL:
// the column must be a dotted list of identifiers and the matrix a DE-9IM pattern, else
// -66. The text is written into DB_TEXT_OUT_LEN wide characters; one that would not fit
// is refused (-66), not cut.
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

constexpr int32_t kStGeometry = 3;
constexpr int32_t kSdoGeometry = 4;

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Nine characters of T, F, 0, 1, 2 or *, case aside; upper-cased into *out.
bool de9im_matrix(const VYRWCHAR* m, Text* out) {
  out->clear();
  if (!m) return false;
  for (size_t n = 0; m[n]; ++n) {
    const char16_t c = upper(m[n]);
    if (n >= 9 || std::u16string_view(u"TF012*").find(c) == std::u16string_view::npos) return false;
    *out += c;
  }
  return out->size() == 9;
}

// The SDO mask of a matrix, first match in this order; null for none.
const char16_t* sdo_mask_of(const Text& m) {
  static const struct {
    const char16_t* matrix;
    const char16_t* mask;
  } kMasks[] = {
      {u"FF*FF****", u"'mask=DISJOINT'"},
      {u"T********", u"'mask=ANYINTERACT'"},           {u"*T*******", u"'mask=ANYINTERACT'"},
      {u"***T*****", u"'mask=ANYINTERACT'"},           {u"****T****", u"'mask=ANYINTERACT'"},
      {u"T*F**F***", u"'mask=INSIDE+COVEREDBY'"},      {u"T*****FF*", u"'mask=CONTAINS+COVERS'"},
      {u"T*T******", u"'mask=OVERLAPBDYINTERSECT'"},   {u"0********", u"'mask=OVERLAPBDYINTERSECT'"},
      {u"T*F**FFF*", u"'mask=EQUAL'"},
      {u"T*T***T**", u"'mask=OVERLAPBDYDISJOINT'"},    {u"1*T***T**", u"'mask=OVERLAPBDYDISJOINT'"},
      {u"FT*******", u"'mask=TOUCH'"},                 {u"F**T*****", u"'mask=TOUCH'"},
      {u"F***T****", u"'mask=TOUCH'"},
  };
  for (const auto& k : kMasks)
    if (m == k.matrix) return k.mask;
  return nullptr;
}

int st_predicate(const Text& owner, const Text& x, int32_t method, const Text& matrix, Text* out) {
  const Text shape = owner + u".st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14)";
  switch (method) {
    case 0:
    case 1: *out = owner + u".st_envintersects(" + x + u", :minx, :miny, :maxx, :maxy "; break;
    case 2: *out = owner + u".st_intersects(" + x + u"," + shape; break;
    case 3: *out = owner + u".st_touches(" + x + u"," + shape; break;
    case 4: *out = owner + u".st_overlaps(" + x + u"," + shape; break;
    case 5: *out = owner + u".st_crosses(" + x + u"," + shape; break;
    case 6: *out = owner + u".st_within(" + shape + u"," + x; break;
    case 7: *out = owner + u".st_contains(" + shape + u"," + x; break;
    case 8: *out = owner + u".st_relate(" + x + u"," + shape + u",'" + matrix + u"'"; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  *out += u") = 1";
  return 0;
}

int sdo_predicate(const Text& x, int32_t method, const Text& matrix, Text* out) {
  const Text w = u"MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)";
  const Text relate = u"sdo_relate(" + x + u"," + w + u",";
  switch (method) {
    case 0: return QO_OPERATION_NOT_AVAILABLE;
    case 1: *out = u"sdo_filter(" + x + u"," + w + u",'querytype=window'"; break;
    case 2: *out = relate + u"'mask=ANYINTERACT'"; break;
    case 3: *out = relate + u"'mask=TOUCH'"; break;
    case 4: *out = relate + u"'mask=overlapbdyintersect'"; break;
    case 5: *out = relate + u"'mask=overlapbdydisjoint'"; break;
    case 6: *out = relate + u"'mask=CONTAINS+COVERS'"; break;
    case 7: *out = relate + u"'mask=INSIDE+COVEREDBY'"; break;
    case 8: {
      const char16_t* mask = sdo_mask_of(matrix);
      if (!mask) return QO_NOT_SHAPE_FILTER;
      *out = relate + mask;
      break;
    }
    default: return QO_INVALID_PARAM_VALUE;
  }
  *out += u") = 'TRUE'";
  return 0;
}

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::common::db_spatial_filter_export(inst, column, sql, [&](const Text& x, Text* text) -> int {
    if (column_kind != kStGeometry && column_kind != kSdoGeometry) return QO_INVALID_PARAM_VALUE;
    if (method < 0 || method > 8) return QO_INVALID_PARAM_VALUE;
    if (!vyr::common::db_filter_column_ok(inst, x)) return QO_INVALID_PARAM_VALUE;
    Text m;
    if (method == 8 && !de9im_matrix(matrix, &m))
      return column_kind == kSdoGeometry ? QO_NOT_SHAPE_FILTER : QO_INVALID_PARAM_VALUE;
    // The ST_Geometry type's owner: the admin schema, where the engine installs it.
    return column_kind == kStGeometry ? st_predicate(inst->admin_schema, x, method, m, text)
                                      : sdo_predicate(x, method, m, text);
  });
}

}  // extern "C"
