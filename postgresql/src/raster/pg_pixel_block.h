// Serialized raster pixel blocks as stored in binary columns: one variable-length value
// in the server's little-endian layout whose integer fields are in network order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

namespace vyr::pg {

// A band record: 88 bytes, converted field by field.
struct PgBandRecord {
  int32_t i[5];      // 0..19
  uint8_t raw1[4];   // 20: copied as it is
  int64_t d[4];      // 24..55
  int64_t e[2];      // 56..71
  int32_t j[3];      // 72..83
  uint8_t raw2[4];   // 84: copied as it is
};
static_assert(sizeof(PgBandRecord) == 88, "band records keep their 88-byte form");

struct PgNamedEntry {
  VYRWCHAR name[257];
  int32_t value_int;
  VYRWCHAR value[2049];
};

struct PgPixelBlock {
  int32_t first = 0;          // the block's first integer field
  int32_t kind = 0;           // 3 data only, 4 records and data, other: full form
  int64_t values[4] = {};
  int32_t entry_count = 0;
  PgNamedEntry* entries = nullptr;
  int32_t record_count = 0;
  PgBandRecord* records = nullptr;
  int32_t data_length = 0;
  unsigned char* data = nullptr;
};

// Writes the serialized form into *buffer (allocated zero-filled when null, grown with
// its old bytes kept when smaller; *size is its capacity) and sets *total. Fields a
// form does not write keep what the buffer held. -65 without block or buffer
// pointers, -12 when memory runs out (nothing written).
int db_pixel_block_serialize(const PgPixelBlock* block, unsigned char** buffer, size_t* size,
                             size_t* total);
// Reads a serialized value of `length` bytes into the block (its lists and data are
// malloc'ed; db_pixel_block_free releases them). -65, -12, or -51 for a value
// shorter than its own length fields say.
int db_pixel_block_deserialize(const unsigned char* value, size_t length, PgPixelBlock* block);
void db_pixel_block_free(PgPixelBlock* block);

}  // namespace vyr::pg
