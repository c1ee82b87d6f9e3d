#include "vyr/cli/layers/layer_geometry_type.h"

#include <string>


namespace vyr::cli {

void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4 | 0x8, kArea = 0x10, kMultipart = 0x40000;
  const bool point = eflags & kPoint, line = eflags & kLine, area = eflags & kArea;
  const int kinds = int(point) + int(line) + int(area);
  if (kinds != 1) {
    *geometry_type = 0;
    return;
  }
  const int32_t single = point ? 1 : line ? 3 : 5;
  *geometry_type = eflags & kMultipart ? single + 6 : single;
}

int32_t db_geometry_kind_from_type_name(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  // Tested in this order: a multi name never holds the single name with its prefix.
  static const struct {
    const char16_t* name;
    int32_t kind;
  } kKinds[] = {{u"ST_GEOMETRY", 0},      {u"ST_POLYGON", 5},        {u"ST_POINT", 1},
                {u"ST_LINESTRING", 3},    {u"ST_CURVE", 2},          {u"ST_SURFACE", 4},
                {u"ST_MULTICURVE", 8},    {u"ST_GEOMCOLLECTION", 6}, {u"ST_MULTIPOINT", 7},
                {u"ST_MULTILINESTRING", 9}, {u"ST_MULTISURFACE", 10}, {u"ST_MULTIPOLYGON", 11}};
  for (const auto& k : kKinds)
    if (upper.find(k.name) != std::u16string::npos) return k.kind;
  return 0;
}

int32_t db_geometry_kind_to_layer_flags(int32_t kind) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kArea = 0x10, kMultipart = 0x40000;
  switch (kind) {
    case 1: return kPoint;
    case 2:
    case 3: return kLine;
    case 4:
    case 5: return kArea;
    case 7: return kPoint | kMultipart;
    case 8:
    case 9: return kLine | kMultipart;
    case 10:
    case 11: return kArea | kMultipart;
    default: return kPoint | kLine | kArea | kMultipart;
  }
}

}  // namespace vyr::cli
