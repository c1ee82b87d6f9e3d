// Layer record, layer list and layer statistics codecs.
#include <vyr/chan/layer_codecs.h>

#include <cstring>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "coordref_codec.h"

using namespace vyr::chan;

namespace {

#define F(f) VYR_FIELD(QO_LAYER, f)
const std::initializer_list<Field> kLayerFields = {
    F(layer_id),      F(minx),          F(miny),           F(maxx),          F(maxy),
    F(description),   F(gsize1),        F(gsize2),         F(gsize3),        F(eflags),
    F(database_name), F(owner),         F(table_name),     F(spatial_column), F(cdate),
    F(privileges),    F(layer_config),  F(optimal_array_size), F(stats_date), F(minimum_id),
    F(layer_mask),    F(base_layer_id), F(minz),           F(minm),          F(maxz),
    F(maxm)};
#undef F

#define F(f) VYR_FIELD(DB_LAYER_STATS, f)
const std::initializer_list<Field> kLayerStatsFields = {
    F(layer_id),   F(generic_count), F(point_count), F(multipoint_count), F(line_count),
    F(multiline_count), F(simple_line_count), F(multi_simple_line_count), F(polygon_count),
    F(multipolygon_count), F(total_count), F(xmin), F(ymin), F(xmax), F(ymax), F(stats_date),
    F(min_row_id), F(max_row_id),
    F(min_points), F(max_points),    F(min_area),    F(max_area),         F(min_length),
    F(max_length), F(avg_points),    F(avg_area),    F(avg_length)};
#undef F

size_t text_len(const KxCoordRef* ref) { return ref->description ? std::strlen(ref->description) : 0; }

// False for a record that cannot travel (no primary reference, an unterminated name or
// an over-long coordinate-system text).
bool encode_layer(Sink& s, const QO_LAYER& l) {
  if (!l.coordref) return false;
  if (!encode_fields(s, &l, kLayerFields)) return false;
  size_t n = text_len(l.coordref);
  if (n > CH_STRING_MAX) return false;
  encode_coordref(s, *l.coordref, n);
  s.i32(l.secondary_coordref ? 1 : 0);
  if (l.secondary_coordref) {
    size_t m = text_len(l.secondary_coordref);
    if (m > CH_STRING_MAX) return false;
    encode_coordref(s, *l.secondary_coordref, m);
  }
  return true;
}

bool decode_layer(VYR_CHANNEL* ch, QO_LAYER* l, int32_t cap) {
  if (!l->coordref) return false;
  QO_LAYER got;
  if (!decode_fields(*ch, &got, sizeof got, kLayerFields)) return false;
  got.coordref = l->coordref;
  got.secondary_coordref = l->secondary_coordref;
  if (!decode_coordref(*ch, got.coordref, cap)) return false;
  int32_t has_secondary = 0;
  if (!get_i32(*ch, has_secondary)) return false;
  if (has_secondary != 0) {
    if (!got.secondary_coordref || !decode_coordref(*ch, got.secondary_coordref, cap)) return false;
  }
  *l = got;
  return true;
}

int32_t write_layers(VYR_CHANNEL* ch, const QO_LAYER* list, int32_t count) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !list)) return ch->fail();
  for (int32_t i = 0; i < count; ++i) {
    bool ok = true;
    int32_t rc = write_encoded(ch, [&](Sink& s) { ok = encode_layer(s, list[i]); if (!ok) s.out.clear(); });
    if (rc != 0) return rc;
    if (!ok) return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t CH_write_layer(VYR_CHANNEL* ch, const QO_LAYER* layer) {
  if (!layer) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_layers(ch, layer, 1);
}

int32_t CH_read_layer(VYR_CHANNEL* ch, QO_LAYER* layer, int32_t description_cap) {
  if (!usable(ch) || !layer) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, decode_layer(ch, layer, description_cap));
}

int32_t CH_write_layer_list(VYR_CHANNEL* ch, const QO_LAYER* list, int32_t count) {
  return write_layers(ch, list, count);
}

int32_t CH_read_layer_list(VYR_CHANNEL* ch, QO_LAYER* list, int32_t count, int32_t description_cap) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return ch ? ch->fail() : QO_NET_FAILURE;
  for (int32_t i = 0; i < count; ++i)
    if (!decode_layer(ch, &list[i], description_cap)) return ch->fail();
  return 0;
}

int32_t CH_write_qo_layer_stats(VYR_CHANNEL* ch, const DB_LAYER_STATS* stats) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!stats) return ch->fail();
  return write_encoded(ch, [&](Sink& s) { encode_fields(s, stats, kLayerStatsFields); });
}

int32_t CH_read_qo_layer_stats(VYR_CHANNEL* ch, DB_LAYER_STATS* stats) {
  if (!usable(ch) || !stats) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, decode_fields(*ch, stats, sizeof *stats, kLayerStatsFields));
}

int32_t CH_write_qo_si_stats(VYR_CHANNEL* ch, const QO_SI_STATS* stats) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!stats) return ch->fail();
  if (stats->levels < 1 || stats->levels > QO_SI_STATS_LEVELS) return QO_INVALID_PARAM_VALUE;
  size_t t = wnlen(stats->table, QO_SI_STATS_TABLE_LEN), c = wnlen(stats->column, QO_SI_STATS_COLUMN_LEN);
  if (t == QO_SI_STATS_TABLE_LEN || c == QO_SI_STATS_COLUMN_LEN) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& s) {
    s.wstr(stats->table, t);
    s.wstr(stats->column, c);
    s.i32(stats->levels);
    for (int32_t l = 0; l < stats->levels; ++l)
      for (int32_t v = 0; v < QO_SI_STATS_VALUES; ++v) s.i64(stats->level[l][v]);
  });
}

int32_t CH_read_qo_si_stats(VYR_CHANNEL* ch, QO_SI_STATS* stats) {
  if (!usable(ch) || !stats) return ch ? ch->fail() : QO_NET_FAILURE;
  std::memset(stats, 0, sizeof *stats);
  bool ok = get_wstr_fixed(*ch, stats->table, QO_SI_STATS_TABLE_LEN) &&
            get_wstr_fixed(*ch, stats->column, QO_SI_STATS_COLUMN_LEN) && get_i32(*ch, stats->levels) &&
            stats->levels >= 1 && stats->levels <= QO_SI_STATS_LEVELS;
  for (int32_t l = 0; ok && l < stats->levels; ++l)
    for (int32_t v = 0; ok && v < QO_SI_STATS_VALUES; ++v) ok = get_i64(*ch, stats->level[l][v]);
  return read_result(ch, ok);
}

}  // extern "C"
