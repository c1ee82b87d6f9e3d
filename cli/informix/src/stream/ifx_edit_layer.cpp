// The layer an edit stream writes on Informix, and the extent of what it writes.
#include "stream/ifx_edit_layer.h"

#include "stream/ifx_layer_query.h"
#include "vyr/backend/statistics.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

void db_stream_edit_start(DB_STREAM* s) {
  vyr::cli::db_stream_empty_edit_xy(s);
  // The shared call above resets x and y alone, so z and measures are emptied here, low bound in
  // slot 0 and high bound in slot 1.
  s->edit_z[0] = s->edit_m[0] = DB_ENVELOPE_EMPTY_MIN;
  s->edit_z[1] = s->edit_m[1] = DB_ENVELOPE_EMPTY_MAX;
}

void db_stream_widen_edit_extent(DB_STREAM* s, const KxCoordRef* ref, const COMPRESSED_FEATURE* shape) {
  vyr::cli::db_stream_extend_edit_extent_by_feature(s, ref, shape, {kLayerHasZ, kLayerHasM});
}

int db_stream_take_edit_layer(DB_STREAM* s, const DB_REGINFO* reg, const std::u16string& table,
                              const std::vector<std::u16string>& columns) {
  const QO_LAYER* layer = nullptr;
  if (reg && (reg->object_flags & DB_REG_LAYER)) {
    // These pointers borrow the text of `columns`, so they hold only while that vector is
    // unchanged; the look-up runs within this block.
    std::vector<const VYRWCHAR*> names;
    for (const std::u16string& c : columns) names.push_back(c.c_str());
    if (int rc = db_stream_table_layer(s, table, int16_t(names.size()), names.data(), &layer)) return rc;
  }
  // Runs without a layer too: the empty name replaces a spatial column left by an earlier edit. A
  // failed look-up returns before this and leaves the old name standing.
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   layer ? vyr::core::wstr(layer->spatial_column) : std::u16string());
  return 0;
}

}  // namespace vyr::informix
