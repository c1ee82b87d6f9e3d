// The client library's raster-column record. The client channel carries it as it lies
// in memory, so its positions are a binary interface the server, the back-ends and the
// client library share; the size checks below hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include "vyr/types.h"

struct KxCoordRef;

#define QO_RASTERCOLUMN_NAME_LEN 32
#define QO_RASTERCOLUMN_TABLE_LEN 160
#define QO_RASTERCOLUMN_DESCRIPTION_LEN 64

// rastercolumn_mask bits the back-ends read or set; every other bit is kept as given.
#define QO_RASTERCOLUMN_STORAGE_MASK 0x30000  // 0 block tables (long raw), 1 (BLOB), 2 GeoRaster, 3 ST_Raster
#define QO_RASTERCOLUMN_MAY_EXIST 0x100000
#define QO_RASTERCOLUMN_TAKEN_OVER 0x200000
#define QO_RASTERCOLUMN_OF_VIEW 0x20000000

typedef struct _QO_RasterColumnRecord {
  char tag[4];
  int32_t rastercolumn_id;
  VYRWCHAR description[QO_RASTERCOLUMN_DESCRIPTION_LEN];  // empty stored as NULL
  VYRWCHAR database_name[QO_RASTERCOLUMN_NAME_LEN];
  VYRWCHAR owner[QO_RASTERCOLUMN_NAME_LEN];
  VYRWCHAR table_name[QO_RASTERCOLUMN_TABLE_LEN];
  VYRWCHAR column_name[QO_RASTERCOLUMN_NAME_LEN];  // the raster column
  int32_t cdate;        // seconds since 1970, low 32 bits
  int32_t permissions;  // the current user's privileges on the table, computed on read
  VYRWCHAR config_keyword[QO_RASTERCOLUMN_NAME_LEN];
  int32_t minimum_id;   // NULL reads as 1
  int32_t base_rastercolumn_id;
  int32_t rastercolumn_mask;
  int32_t reserved;
  KxCoordRef* coordref;  // owned by whoever owns the record, or null
} QO_RASTERCOLUMN;

static_assert(sizeof(QO_RASTERCOLUMN) == 744, "raster-column record size");
static_assert(offsetof(QO_RASTERCOLUMN, rastercolumn_id) == 4);
static_assert(offsetof(QO_RASTERCOLUMN, description) == 8);
static_assert(offsetof(QO_RASTERCOLUMN, database_name) == 136);
static_assert(offsetof(QO_RASTERCOLUMN, owner) == 200);
static_assert(offsetof(QO_RASTERCOLUMN, table_name) == 264);
static_assert(offsetof(QO_RASTERCOLUMN, column_name) == 584);
static_assert(offsetof(QO_RASTERCOLUMN, cdate) == 648);
static_assert(offsetof(QO_RASTERCOLUMN, permissions) == 652);
static_assert(offsetof(QO_RASTERCOLUMN, config_keyword) == 656);
static_assert(offsetof(QO_RASTERCOLUMN, minimum_id) == 720);
static_assert(offsetof(QO_RASTERCOLUMN, base_rastercolumn_id) == 724);
static_assert(offsetof(QO_RASTERCOLUMN, rastercolumn_mask) == 728);
static_assert(offsetof(QO_RASTERCOLUMN, coordref) == 736);
