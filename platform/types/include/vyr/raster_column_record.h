// The client library's raster-column record as the raster exports pass it. The fields
// below are the ones the back-ends read; the raster code adds its own after them.
#pragma once

#include <cstdint>
#include "vyr/types.h"

struct KxCoordRef;

#define QO_RASTERCOLUMN_NAME_LEN 32
#define QO_RASTERCOLUMN_TABLE_LEN 160

typedef struct _QO_RasterColumnRecord {
  int32_t rastercolumn_id;
  VYRWCHAR database_name[QO_RASTERCOLUMN_NAME_LEN];
  VYRWCHAR owner[QO_RASTERCOLUMN_NAME_LEN];
  VYRWCHAR table_name[QO_RASTERCOLUMN_TABLE_LEN];
  VYRWCHAR column_name[QO_RASTERCOLUMN_NAME_LEN];
  KxCoordRef* coordref;  // owned by whoever owns the record
  int32_t registration_id;
  int32_t flags;
  VYRWCHAR description[64];
  VYRWCHAR config_keyword[32];
} QO_RASTERCOLUMN;
