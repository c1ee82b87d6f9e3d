// The codec library (libvyrrastercodec.so): JPEG and JPEG 2000 tiles, on libjpeg and
// OpenJPEG. The core library does not link it; RasterCodec opens it, from the core
// library's folder (vyr/core/beside.h), with the first tile of either compression, so
// that a program start does not load those libraries. Without it these compressions
// answer QO_COMPRESSION_NOT_SUPPORTED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vyr/core/raster_tile.h"
#include "vyr/types.h"

#ifndef VYR_RASTER_CODEC_LIBRARY
#define VYR_RASTER_CODEC_LIBRARY "libvyrrastercodec.so"
#endif

// As RasterCodec::encode and ::decode for their compression: 0 or a code.
extern "C" {
VYR_EXPORT int32_t vyr_raster_jpeg_encode(const RasterTileShape* s, const unsigned char* pixels, int32_t quality,
                                          std::vector<unsigned char>* out);
VYR_EXPORT int32_t vyr_raster_jpeg_decode(const RasterTileShape* s, const unsigned char* data, size_t length,
                                          std::vector<unsigned char>* pixels);
VYR_EXPORT int32_t vyr_raster_j2k_encode(const RasterTileShape* s, const unsigned char* pixels,
                                         std::vector<unsigned char>* out);
VYR_EXPORT int32_t vyr_raster_j2k_decode(const RasterTileShape* s, const unsigned char* data, size_t length,
                                         std::vector<unsigned char>* pixels);
}
