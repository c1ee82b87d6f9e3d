// The client library's band and tile-constraint records. The client channel carries
// them as they lie in memory, so their positions are a binary interface the server,
// the back-ends and the client library share; the size checks below hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include "vyr/types.h"

class QoPixelBlock;
class QoStatistics;
class RasterColormap;
class RasterXform;
class SerializedObject;

#define QO_RASTERBAND_NAME_LEN 64
#define QO_RASTER_DESCRIPTION_LEN 64

// One raster (one row of a raster column's raster table).
typedef struct _QO_RasterRecord {
  char tag[4];
  int32_t raster_id;
  int32_t rastercolumn_id;
  VYRWCHAR description[QO_RASTER_DESCRIPTION_LEN];  // empty stored as NULL
} QO_RASTER;

static_assert(offsetof(QO_RASTER, raster_id) == 4);
static_assert(offsetof(QO_RASTER, rastercolumn_id) == 8);
static_assert(offsetof(QO_RASTER, description) == 12);

// band_flags fields.
#define QO_RASTERBAND_HAS_COLORMAP 0x2000
#define QO_RASTERBAND_SKIP_LEVEL_ONE 0x4000  // the pyramid has levels 2 up to the highest
#define QO_RASTERBAND_MAX_LEVEL_SHIFT 16     // highest pyramid level in bits 16-23
#define QO_RASTERBAND_MAX_LEVEL_MASK 0xff

typedef struct _QO_RasterBandRecord {
  char tag[4];
  int32_t rasterband_id;
  int32_t sequence_nbr;  // from 1
  int32_t cdate;         // seconds since 1970
  int32_t mdate;
  int32_t band_flags;
  int32_t band_types;
  int32_t band_width;  // pixels
  int32_t band_height;
  int32_t block_width;  // tile size in pixels
  int32_t block_height;
  int32_t reserved1;
  double block_origin_x;
  double block_origin_y;
  int32_t raster_id;
  int32_t rastercolumn_id;
  double eminx, eminy, emaxx, emaxy;  // empty when a minimum is above its maximum
  VYRWCHAR name[QO_RASTERBAND_NAME_LEN];
  QoStatistics* statistics;
  RasterColormap* colormap;
  void* reserved2;
  int32_t statistics_mask;
  int32_t reserved3;
  RasterXform* transform;
  SerializedObject* objects[5];  // auxiliary objects of kinds 5, 7, 8, 9, 6
  void* reserved4;
} QO_RASTERBAND;

static_assert(sizeof(QO_RASTERBAND) == 320, "band record size");
static_assert(offsetof(QO_RASTERBAND, rasterband_id) == 4);
static_assert(offsetof(QO_RASTERBAND, cdate) == 12);
static_assert(offsetof(QO_RASTERBAND, band_flags) == 20);
static_assert(offsetof(QO_RASTERBAND, rastercolumn_id) == 68);
static_assert(offsetof(QO_RASTERBAND, band_width) == 28);
static_assert(offsetof(QO_RASTERBAND, block_height) == 40);
static_assert(offsetof(QO_RASTERBAND, block_origin_x) == 48);
static_assert(offsetof(QO_RASTERBAND, raster_id) == 64);
static_assert(offsetof(QO_RASTERBAND, eminx) == 72);
static_assert(offsetof(QO_RASTERBAND, name) == 104);
static_assert(offsetof(QO_RASTERBAND, statistics) == 232);
static_assert(offsetof(QO_RASTERBAND, colormap) == 240);
static_assert(offsetof(QO_RASTERBAND, statistics_mask) == 256);
static_assert(offsetof(QO_RASTERBAND, transform) == 264);
static_assert(offsetof(QO_RASTERBAND, objects) == 272);

// What a tile query asks for. The record and its band array are malloc'ed; whoever
// keeps it releases it with clntRasterConstraint::handleFree.
typedef struct _QO_RasterConstraintRecord {
  char tag[4];
  int32_t level;       // pyramid level of the tiles, 0 full resolution
  int32_t band_count;  // entries in bands; 0 all bands
  int32_t reserved;
  int32_t* bands;      // band sequence numbers, from 1
  int32_t has_window;  // non-zero: only tiles inside window
  int32_t window[4];   // minimum column, minimum row, maximum column, maximum row
  int32_t order;       // 1 row, column, band; -1 none; other band, row, column
} QO_RASTERCONSTRAINT;

static_assert(sizeof(QO_RASTERCONSTRAINT) == 48, "constraint record size");
static_assert(offsetof(QO_RASTERCONSTRAINT, bands) == 16);
static_assert(offsetof(QO_RASTERCONSTRAINT, has_window) == 24);
static_assert(offsetof(QO_RASTERCONSTRAINT, window) == 28);
static_assert(offsetof(QO_RASTERCONSTRAINT, order) == 44);

// A window of tiles of one pyramid level: first column, first row, last column, last row.
// The server passes the bounds as 64-bit members; each must fit 32 bits.
typedef struct _QO_TileWindow {
  int64_t min_col;
  int64_t min_row;
  int64_t max_col;
  int64_t max_row;
} QO_TILE_WINDOW;

// One tile handed out by a pixel read: its place and its bytes (valid until the next read).
typedef struct _QO_PixelBlockData {
  int32_t row;
  int32_t column;
  int32_t length;
  int32_t reserved;
  const unsigned char* data;
} QO_PIXELBLOCK_DATA;

// The client library's raster value of one row: its bands, and for the data-model types
// that keep everything in the value, its serialized object or pixel block.
// The reserved bytes are the client library's.
typedef struct _QO_RasterAttrRecord {
  int32_t band_capacity;  // band records the bands array holds
  int32_t reserved1[2];
  int32_t raster_id;
  unsigned char reserved2[48];
  int32_t band_count;
  int32_t reserved3;
  int32_t compression;  // kind in bits 0-15, quality in bits 16-31
  unsigned char reserved4[20];
  RasterColormap* colormap;
  unsigned char reserved5[32];
  QO_RASTERBAND* bands;
  unsigned char reserved6[112];
  SerializedObject* object;  // an ST_Raster value's serialized content
  unsigned char reserved7[24];
  QoPixelBlock* pixel_block;
  unsigned char reserved8[8];
} QO_RASTERATTR;

static_assert(sizeof(QO_RASTERATTR) == 304, "raster value record size");

static_assert(offsetof(QO_RASTERATTR, raster_id) == 12);
static_assert(offsetof(QO_RASTERATTR, band_count) == 64);
static_assert(offsetof(QO_RASTERATTR, compression) == 72);
static_assert(offsetof(QO_RASTERATTR, colormap) == 96);
static_assert(offsetof(QO_RASTERATTR, bands) == 136);
static_assert(offsetof(QO_RASTERATTR, object) == 256);
static_assert(offsetof(QO_RASTERATTR, pixel_block) == 288);

// What a client sends for the raster value of a row it inserts: the raster's size and
// tiling, its bands' cell type and compression, and how the server builds its pyramid.
typedef struct _QO_RasterAttributeRecord {
  char tag[4];
  int32_t width;         // pixels
  int32_t height;
  int32_t block_width;   // 0: the raster's width
  int32_t block_height;  // 0: the raster's height
  int32_t band_count;    // 0: an empty value (raster and no bands, no tiles)
  int32_t pixel_type;    // cell type code (band_types bits 16-31)
  int32_t compression;   // kind in bits 0-15, quality in bits 16-31
  int32_t flags;         // bit 0: the pyramid skips level 1
  int32_t pyramid_level; // -1 as many levels as the size allows, 0 none
  int32_t interpolation; // band flags bits 0-2: 0 nearest, else the mean
  int32_t placement;     // non-zero: no pyramid is built
  int32_t origin_set;
  double xmin, ymin, xmax, ymax;  // the extent
  double origin_x, origin_y;
  int32_t mosaic_mode;  // an update: 0 replaces the raster, 1 writes new tiles over it, 2 only inside it
  // An update of width and height 0: non-zero builds the bands' pyramids again to the
  // attribute's level, interpolation and skip flag, and nothing else.
  int32_t pyramid_option;
  // An update of width and height 0 and a band count: non-zero, a band record for each
  // stored band follows the attribute (new names, extents, origins and objects).
  int32_t band_definitions;
  // An update of width and height 0 that carries objects or statistics gives the stored
  // bands these (between peers of release CH_RELEASE_BAND_OBJECTS and later). Mask bits
  // 0x10, 0x20, 0x40 and 0x80 give the first band the objects of kinds 5, 7, 8 and 9
  // (objects[0] to [3]; a bit set without its object takes the band's away); bit 0 has
  // the server compute each band's statistics (a statistics entry of bin type 0: none),
  // bit 2 stores the statistics as given. Whoever read the record owns what the
  // pointers reach (CH_raster_attribute_free_objects).
  int32_t object_mask;
  int32_t statistics_count;  // entries of statistics: 0, or one per stored band
  SerializedObject* objects[4];
  QoStatistics** statistics;  // an entry may be null
} QO_RASTERATTRIBUTE;

// One tile as a tile query hands it out (its bytes valid until the next fetch), and the
// tile a conflicting write sets aside (band id, row and column).
typedef struct _QO_RasterTileRecord {
  char tag[4];
  int32_t rasterband_id;
  int32_t band_types;
  int32_t row;
  int32_t column;
  int32_t level;
  const unsigned char* data;
  int32_t length;
  int32_t pixels;  // block width x block height
} QO_RASTERTILE;

static_assert(sizeof(QO_RASTERTILE) == 40, "tile record size");
static_assert(offsetof(QO_RASTERTILE, rasterband_id) == 4);
static_assert(offsetof(QO_RASTERTILE, level) == 20);
static_assert(offsetof(QO_RASTERTILE, data) == 24);
static_assert(offsetof(QO_RASTERTILE, length) == 32);
static_assert(offsetof(QO_RASTERTILE, pixels) == 36);
