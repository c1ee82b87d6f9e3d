// Coordinate references and compressed features on the client channel.
#pragma once

#include <vyr/chan/channel.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/shape.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CH_FEATURE_MAX_BYTES (256 * 1024 * 1024)  // largest transfer form accepted

// Origins, units, rounding, flags, precision, tolerances and the definition text. The
// system objects do not travel (callers rebuild them from the text). Send tolerances as
// prepared by MUB_prepare_coordsys_for_transmission.
VYR_EXPORT int32_t CH_write_coordref(VYR_CHANNEL* ch, const KxCoordRef* ref);
// Fills `ref` (made by KxCoordRefCreate): its description buffer of `description_cap`
// bytes receives the text; a longer text, or a text with no buffer to take it, loses
// the connection. The system objects and the description pointer stay as they were.
VYR_EXPORT int32_t CH_read_coordref(VYR_CHANNEL* ch, KxCoordRef* ref, int32_t description_cap);

// Feature id and the transfer form (data, data_size); a feature without one travels as
// an empty value.
VYR_EXPORT int32_t CH_write_compressed_feature(VYR_CHANNEL* ch, const COMPRESSED_FEATURE* f);
// Feature id and transfer form into `f` (made by KxsShapeInit): its data buffer grows
// with the bytes that arrive (malloc family, as the shape library keeps it); the shape
// is marked not yet uncompressed. -999 when memory runs out (the value is skipped).
VYR_EXPORT int32_t CH_read_compressed_feature(VYR_CHANNEL* ch, COMPRESSED_FEATURE* f);

#ifdef __cplusplus
}
#endif
