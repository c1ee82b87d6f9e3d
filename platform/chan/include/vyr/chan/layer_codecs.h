// Layer records on the client channel: the layer record with its coordinate references,
// layer lists, layer statistics and spatial-index statistics.
#pragma once

#include <vyr/backend/statistics.h>
#include <vyr/chan/channel.h>
#include <vyr/layer_record.h>
#include <vyr/shape/coordref.h>


#ifdef __cplusplus
extern "C" {
#endif

// Every field of the record, its primary coordinate reference and, when the record has
// one, its secondary coordinate reference. A record without a primary reference is
// refused (the connection is lost).
VYR_EXPORT int32_t CH_write_layer(VYR_CHANNEL* ch, const QO_LAYER* layer);
// Fills `layer`, whose coordref (and secondary_coordref, when the sender has one) must be
// records made by KxCoordRefCreate with description buffers of `description_cap` bytes;
// the record keeps its two pointers. A secondary reference sent to a record without one
// loses the connection.
VYR_EXPORT int32_t CH_read_layer(VYR_CHANNEL* ch, QO_LAYER* layer, int32_t description_cap);
// `count` layers, each as CH_write_layer (the count travels separately).
VYR_EXPORT int32_t CH_write_layer_list(VYR_CHANNEL* ch, const QO_LAYER* list, int32_t count);
VYR_EXPORT int32_t CH_read_layer_list(VYR_CHANNEL* ch, QO_LAYER* list, int32_t count, int32_t description_cap);

VYR_EXPORT int32_t CH_write_qo_layer_stats(VYR_CHANNEL* ch, const DB_LAYER_STATS* stats);
VYR_EXPORT int32_t CH_read_qo_layer_stats(VYR_CHANNEL* ch, DB_LAYER_STATS* stats);
// Levels outside 1..3 are refused.
VYR_EXPORT int32_t CH_write_qo_si_stats(VYR_CHANNEL* ch, const QO_SI_STATS* stats);
VYR_EXPORT int32_t CH_read_qo_si_stats(VYR_CHANNEL* ch, QO_SI_STATS* stats);

#ifdef __cplusplus
}
#endif
