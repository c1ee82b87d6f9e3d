/*
 * Reduces a layer's shape bits to one geometry code, which the two later functions switch on to
 * pick a column type number or an ST_ type name. A code of 0 sends both to their default, the
 * general geometry type.
 */
#include "vyr/cli/layers/layer_geometry_type.h"

namespace vyr::cli {

void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4 | 0x8, kArea = 0x10, kMultipart = 0x40000;
  const bool point = eflags & kPoint, line = eflags & kLine, area = eflags & kArea;
  const int kinds = int(point) + int(line) + int(area);
  // No shape kind, or a mix of them, gives 0; both line bits together still count as one kind.
  if (kinds != 1) {
    *geometry_type = 0;
    return;
  }
  // Multipart adds 6 to the single code: 0x40010 is a multipart area, so 5 + 6 = 11,
  // ST_MultiPolygon.
  const int32_t single = point ? 1 : line ? 3 : 5;
  *geometry_type = eflags & kMultipart ? single + 6 : single;
}

int32_t db_layer_flags_to_column_type(int32_t eflags) {
  int32_t geometry = 0;
  db_layer_flags_to_geometry_type(eflags, &geometry);
  switch (geometry) {
    case 1: return 20;
    case 7: return 28;
    case 3: return 22;
    case 9: return 29;
    case 5: return 24;
    case 11: return 30;
    default: return 31;
  }
}

const char16_t* db_layer_flags_to_spatial_type(int32_t eflags) {
  int32_t kind = 0;
  db_layer_flags_to_geometry_type(eflags, &kind);
  switch (kind) {
    case 1: return u"ST_Point";
    case 3: return u"ST_LineString";
    case 5: return u"ST_Polygon";
    case 7: return u"ST_MultiPoint";
    case 9: return u"ST_MultiLineString";
    case 11: return u"ST_MultiPolygon";
    default: return u"ST_Geometry";
  }
}

}  // namespace vyr::cli
