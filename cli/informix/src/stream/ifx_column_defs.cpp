// The definitions of named columns of a table on Informix: "SELECT <columns> FROM
// <table>" described, the registration's row-id kinds, and with a stream its spatial
// column's layer and its raster column marked.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_table_describe.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

constexpr int32_t kRegXml = 0x2000;

// A column name's parts from the right: column, table, owner ("" where not written); a
// database before a colon is dropped.
void column_parts(const Text& name, Text* owner, Text* table, Text* column) {
  Text rest = name.substr(name.find(u':') == Text::npos ? 0 : name.find(u':') + 1);
  auto last = [&rest]() {
    const size_t dot = rest.rfind(u'.');
    Text part = dot == Text::npos ? rest : rest.substr(dot + 1);
    rest = dot == Text::npos ? Text() : rest.substr(0, dot);
    return part;
  };
  *column = last();
  *table = last();
  *owner = last();
}

// The named column is the stream's column `kept` of the stream's table: the same column,
// and the same table and owner where the name gives them (case ignored).
bool names_stream_column(const DB_STREAM* s, const VYRWCHAR* name, const VYRWCHAR* kept) {
  if (!kept[0]) return false;
  Text owner, table, column;
  column_parts(vyr::core::wstr(name), &owner, &table, &column);
  if (!vyr::core::wequal_nocase(column, vyr::core::wstr(kept))) return false;
  if (!table.empty() && !vyr::core::wequal_nocase(table, vyr::core::wstr(s->table_name))) return false;
  return owner.empty() || vyr::core::wequal_nocase(owner, vyr::core::wstr(s->table_owner));
}

int db_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg,
                             int16_t count, const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                             QO_LAYER*** layers) {
  const int32_t flags = reg ? reg->object_flags : 0;
  DescribedSelect described;
  if (int rc = db_describe_table_columns(inst, vyr::core::wstr(table), reg, count, columns, &described)) return rc;
  // A product-stored XML column is an integer of document ids to the DBMS: the catalogue
  // tells its role.
  if ((flags & kRegXml) && !(flags & DB_REG_NATIVE_XML))
    if (int rc = db_table_mark_xml_columns(inst, *reg, int16_t(described.defs.size()), described.defs.data()))
      return rc;
  const size_t n = described.defs.size();
  auto* defs = static_cast<DB_COLUMN_DEF*>(std::calloc(n ? n : 1, sizeof(DB_COLUMN_DEF)));
  QO_LAYER** lays = layers ? static_cast<QO_LAYER**>(std::calloc(n ? n : 1, sizeof(QO_LAYER*))) : nullptr;
  if (!defs || (layers && !lays)) {
    std::free(defs);
    std::free(lays);
    return QO_OUT_OF_MEMORY;
  }
  if (n) std::memcpy(defs, described.defs.data(), n * sizeof(DB_COLUMN_DEF));
  if (s) {
    QO_LAYER* layer = s->common.layer;
    for (size_t i = 0; i < n; ++i) {
      DB_COLUMN_DEF& d = defs[i];
      // A layer's spatial column, however the DBMS typed it, holds the layer's shapes.
      if ((flags & vyr::cli::kRegLayer) && lays && (d.type == DB_CT_BLOB || d.type == DB_CT_SHAPE) &&
          names_stream_column(s, d.name, s->spatial_column)) {
        d.type = DB_CT_SHAPE;
        lays[i] = layer;
      }
      // A table without a registration that the stream inserts into or changes: its
      // shapes are the stream's layer's.
      if (!reg && (s->noreg_insert_mode || s->noreg_dml_mode) && s->shape_column >= 0 && lays &&
          d.type == DB_CT_SHAPE)
        lays[i] = layer;
      if ((flags & vyr::cli::kRegRaster) && names_stream_column(s, d.name, s->raster_column_name))
        d.type = DB_CT_RASTER;
    }
  }
  *definitions = defs;
  if (layers) *layers = lays;
  return 0;
}

}  // namespace
}  // namespace vyr::informix

extern "C" {

int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  if (definitions) *definitions = nullptr;
  if (layers) *layers = nullptr;
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !table || !definitions || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::informix::db_table_get_column_defs(inst, stream, table, registration, count, columns, definitions,
                                                   layers);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
