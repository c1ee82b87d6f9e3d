#include "vyr/cli/stream/spatial_types.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

namespace {

// Shapes with their annotation and CAD parts.
constexpr int32_t kLayerCadFlag = 0x400000;
constexpr size_t kCoordrefTextBytes = 1024;

}  // namespace

int32_t db_spatial_type_layer_flags(int code) {
  static const int32_t kFlags[] = {0x40016, 0x2, 0x4, 0x4, 0x10, 0x10, 0x40016, 0x40002, 0x40004, 0x40004, 0x40010, 0x40010};
  return code >= 0 && code < 12 ? kFlags[code] : 0;
}

int db_spatial_type_code(std::u16string_view type_name) {
  // First hit wins; no name of the list holds another one.
  static const struct {
    const char16_t* name;
    int code;
  } kTypes[] = {{u"ST_GEOMETRY", 0},      {u"ST_POLYGON", 5},         {u"ST_POINT", 1},
                {u"ST_LINESTRING", 3},    {u"ST_CURVE", 2},           {u"ST_SURFACE", 4},
                {u"ST_MULTICURVE", 8},    {u"ST_MULTISURFACE", 10},   {u"ST_GEOMCOLLECTION", 6},
                {u"ST_MULTIPOINT", 7},    {u"ST_MULTILINESTRING", 9}, {u"ST_MULTIPOLYGON", 11}};
  for (const auto& t : kTypes) {
    const std::u16string_view name(t.name);
    for (size_t i = 0; i + name.size() <= type_name.size(); ++i)
      if (vyr::core::wequal_nocase(type_name.substr(i, name.size()), name)) return t.code;
  }
  return -1;
}

int db_stream_own_layer(DB_INSTANCE* inst, StreamRecord* s, int32_t* made) {
  *made = 0;
  if (s->common.layer) return 0;
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  layer->layer_id = -1;
  layer->eflags = QO_STORAGE_GEOMETRY_TYPE | kLayerCadFlag;
  s->common.layer = layer;  // the stream's close frees it from here on
  *made = 1;
  if (int32_t kx = KxCoordRefCreate(&layer->coordref)) return MUB_map_shape_error_to_vyr(kx);
  layer->coordref->description = static_cast<char*>(std::calloc(1, kCoordrefTextBytes));
  if (!layer->coordref->description) return QO_OUT_OF_MEMORY;
  if ((s->noreg_insert_mode || s->noreg_dml_mode) && s->coordref) {
    // The reference the client's rows come in, stored under its valid SRID.
    char* text = layer->coordref->description;
    if (int32_t kx = KxCoordRefDuplicate(s->coordref, layer->coordref)) {
      layer->coordref->description = text;
      return MUB_map_shape_error_to_vyr(kx);
    }
    layer->coordref->description = text;
    if (s->coordref->description) std::strncpy(text, s->coordref->description, kCoordrefTextBytes - 1);
    int32_t srid = 0;
    return DB_connection_get_valid_srid(inst, 0, layer->coordref, &srid);
  }
  if (int32_t kx = KxCoordRefSetPrecision(layer->coordref, 64)) return MUB_map_shape_error_to_vyr(kx);
  layer->coordref->srid = -1;
  return 0;
}

}  // namespace vyr::cli
