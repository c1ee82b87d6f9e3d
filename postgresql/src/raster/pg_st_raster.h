// The ST_Raster value of a raster column and its binary form as a statement parameter
// or result column (format in docs/postgresql-st-raster.md).
#pragma once

#include <cstdint>

#include "vyr/types.h"

#define ST_RASTER_PROPERTY_NAME_LEN 256
#define ST_RASTER_PROPERTY_TEXT_LEN 2048

typedef struct ST_RASTER_PROPERTY {
  VYRWCHAR name[ST_RASTER_PROPERTY_NAME_LEN];
  int32_t value;
  VYRWCHAR text[ST_RASTER_PROPERTY_TEXT_LEN];
} ST_RASTER_PROPERTY;
static_assert(sizeof(ST_RASTER_PROPERTY) == 4612, "a property entry is 4,612 bytes");

typedef struct ST_RASTER_BAND_ENTRY {
  int32_t rasterband_id, sequence, band_types, band_width, band_height;
  int32_t pad1;
  double eminx, eminy, emaxx, emaxy;
  double block_origin_x, block_origin_y;
  int32_t block_width, block_height, band_flags;
  int32_t pad2;
} ST_RASTER_BAND_ENTRY;
static_assert(sizeof(ST_RASTER_BAND_ENTRY) == 88, "a band entry is 88 bytes");

// Kinds: 3 and 4 data-model rasters of those types, -1 an ordinary insert, 0 the new
// version of a row in a versioned update. Kind 3 carries only opaque data, kind 4 bands
// and opaque data, the others properties and bands. The pieces are separate heap blocks
// (malloc) that the value owns.
typedef struct ST_RASTER_VALUE {
  int32_t raster_id;
  int32_t kind;
  double xmin, ymin, xmax, ymax;
  int32_t property_count;
  ST_RASTER_PROPERTY* properties;
  int32_t band_count;
  ST_RASTER_BAND_ENTRY* bands;
  int32_t data_length;
  unsigned char* data;
} ST_RASTER_VALUE;

namespace vyr::pg {

// Serialises the value into *buffer (a heap block of *capacity bytes, grown as needed)
// and sets *size. When the buffer cannot grow it is freed and left null: -12.
int db_st_raster_to_binary(const ST_RASTER_VALUE* value, char** buffer, int32_t* capacity,
                           int32_t* size);
// Parses `length` bytes into a cleared value; -66 when the bytes are not a complete
// value of this form (nothing is kept), -12 without memory.
int db_st_raster_from_binary(const unsigned char* bytes, int32_t length, ST_RASTER_VALUE* value);
// Frees the pieces a value owns and clears it (the record itself stays the caller's).
void db_st_raster_value_clear(ST_RASTER_VALUE* value);

}  // namespace vyr::pg
