// Compressed features: the transfer form of a shape that travels on the channel and
// is stored in feature tables (format: docs/shape-formats.md).
#pragma once

#include <cstdint>

#include "vyr/shape/shape.h"

// Flags of MUB_feature_compress (the layer's eflags are accepted as they are). Either
// of the two annotation/CAD bits carries both parts: the layer flags call 0x200000
// annotation and 0x400000 CAD, while the compression call is described the other way round.
#define MUB_COMP_Z 0x10000
#define MUB_COMP_M 0x80000
#define MUB_COMP_ANNO_CAD 0x600000

// Header of the transfer form: bytes 0-3 varLONG N (whole form = N + 8 bytes), bytes 4
// and 5 the flag bits (both, so that a varLONG read at either holds them), byte 6 the
// version, byte 7 zero.
#define MUB_COMP_HEADER_SIZE 8
#define MUB_COMP_VERSION 1
#define MUB_COMP_HDR_Z 0x1
#define MUB_COMP_HDR_M 0x2
#define MUB_COMP_HDR_CAD 0x4
#define MUB_COMP_HDR_ANNO 0x8
// A CAD block: var-int, then this 32-bit little-endian word.
#define MUB_CAD_BLOCK_MARK 0x3a91dbacu

struct QO_LAYER;

extern "C" {

// Point arrays for point_count points (z and m by the flags). with_parts 1 also sizes
// the part arrays for one part per point. -999 out of memory.
VYR_EXPORT int32_t MUB_comp_feature_alloc(COMPRESSED_FEATURE* feature, int32_t point_count,
                                          int32_t flags, int32_t with_parts);
// Transfer-form buffer of at least size bytes (contents kept). -999 out of memory.
VYR_EXPORT int32_t MUB_comp_feature_alloc_by_size(COMPRESSED_FEATURE* feature, int32_t flags,
                                                  int32_t size);
// Working copy: point arrays sized like src's shape.
VYR_EXPORT int32_t MUB_comp_feature_alloc2(COMPRESSED_FEATURE* feature,
                                           const COMPRESSED_FEATURE* src);
VYR_EXPORT int32_t MUB_allocate_for_compression(COMPRESSED_FEATURE* feature, int32_t point_count,
                                                int32_t flags);
// Frees every buffer the record holds (arrays, transfer form, annotation, CAD); the
// record itself is the caller's.
VYR_EXPORT void MUB_comp_feature_free(COMPRESSED_FEATURE* feature);

// Arrays -> transfer form. z, m, CAD and annotation go in when both the flags ask and
// the feature has them.
VYR_EXPORT int32_t MUB_feature_compress(COMPRESSED_FEATURE* feature, int32_t flags);
// Transfer form -> arrays, envelope and ranges. mode 1 also marks the shape active.
// layer (optional) gives the coordinate reference when the feature has none.
VYR_EXPORT int32_t MUB_feature_uncompress(int32_t mode, COMPRESSED_FEATURE* feature,
                                          const QO_LAYER* layer);
// Total bytes of the transfer form from its header (leading var-int + 8); 0 when
// there is none or the header is unreadable.
VYR_EXPORT int32_t MUB_get_compressed_buffer_size(const COMPRESSED_FEATURE* feature);
// Same, from bytes: total size or a negative kx code.
VYR_EXPORT int32_t MUB_compressed_size_from_bytes(const uint8_t* bytes, int32_t length);
// Fills what the transfer form does not carry: envelope, ranges, area and length.
VYR_EXPORT int32_t MUB_calc_notransmit_fields(COMPRESSED_FEATURE* feature);

VYR_EXPORT int32_t MUB_comp_feature_has_3D(const COMPRESSED_FEATURE* feature);
VYR_EXPORT int32_t MUB_comp_feature_has_measure(const COMPRESSED_FEATURE* feature);
VYR_EXPORT int32_t MUB_comp_feature_entity_has_cad(const COMPRESSED_FEATURE* feature);
// CAD bytes of the feature (not copied; read from the transfer form when the CAD part
// is not held yet); *length 0 when none.
VYR_EXPORT int32_t MUB_get_cad_buffer(COMPRESSED_FEATURE* feature, const uint8_t** bytes,
                                      int32_t* length);
// Annotation/CAD bytes and flags: has_anno, has_cad (either may be null).
VYR_EXPORT int32_t MUB_get_compressed_anno_cad(COMPRESSED_FEATURE* feature,
                                               int32_t* has_anno, int32_t* has_cad,
                                               const uint8_t** bytes, int32_t* length);
// Sets the CAD bytes (copied); length 0 removes them.
VYR_EXPORT int32_t MUB_set_cad_buffer(COMPRESSED_FEATURE* feature, const uint8_t* bytes,
                                      int32_t length);
// 1 when bytes are a CAD block (var-int then the mark), 0 when not, negative on bad input.
VYR_EXPORT int32_t MUB_is_cad_block(const uint8_t* bytes, int32_t length);

VYR_EXPORT int32_t MUB_anno_create(MUB_ANNO** out);
VYR_EXPORT int32_t MUB_anno_copy(const MUB_ANNO* src, MUB_ANNO* dst);
VYR_EXPORT void MUB_anno_free(MUB_ANNO* anno);
VYR_EXPORT void MUB_initialize_anno(MUB_ANNO* anno);
// Annotation of a feature's transfer form into anno (emptied when there is none).
VYR_EXPORT int32_t MUB_uncompress_anno(const COMPRESSED_FEATURE* feature, MUB_ANNO* anno);

}  // extern "C"
