// The client library's layer record as the layer caches fill it and the layer
// exports pass it. Field order is the record's; the cache interprets nothing else.
#pragma once

#include <cstdint>
#include <cstddef>
#include "vyr/types.h"

struct KxCoordRef;

#define QO_LAYER_DESC_LEN 64
#define QO_LAYER_NAME_LEN 32
#define QO_LAYER_TABLE_LEN 160
#define QO_LAYER_KEYWORD_LEN 32

// Layer id of an emptied cache slot.
#define QO_LAYER_ID_EMPTY (-99)

// Privilege bits.
#define QO_PRIV_SELECT 2
#define QO_PRIV_UPDATE 4
#define QO_PRIV_INSERT 8
#define QO_PRIV_DELETE 16

// eflags bits the caches read.
#define QO_STORAGE_STGEOM_TYPE 0x4000000     // ST_Geometry storage
#define QO_STORAGE_GEOMETRY_TYPE 0x8000000   // DBMS geometry type (e.g. PostGIS)
#define QO_STORAGE_GEOGRAPHY_TYPE 0x8000     // DBMS geography type: shapes in the business table
#define QO_LAYER_SELECT_ONLY 0x20000000      // privileges limited to SELECT
// layer_mask bit that lets a secondary coordinate reference be cached.
#define QO_LAYER_MASK_SECONDARY 0x100

typedef struct QO_LAYER {
  int32_t layer_id;
  double minx, miny, maxx, maxy;
  VYRWCHAR description[QO_LAYER_DESC_LEN];
  double gsize1, gsize2, gsize3;
  int32_t eflags;
  VYRWCHAR database_name[QO_LAYER_NAME_LEN];
  VYRWCHAR owner[QO_LAYER_NAME_LEN];
  VYRWCHAR table_name[QO_LAYER_TABLE_LEN];
  VYRWCHAR spatial_column[QO_LAYER_NAME_LEN];
  int32_t cdate;
  int32_t privileges;
  VYRWCHAR layer_config[QO_LAYER_KEYWORD_LEN];
  int32_t optimal_array_size;
  int32_t stats_date;
  int64_t minimum_id;
  KxCoordRef* coordref;
  int32_t layer_mask;
  int32_t base_layer_id;
  double minz, minm, maxz, maxm;
  KxCoordRef* secondary_coordref;
} QO_LAYER;

static_assert(sizeof(QO_LAYER) == 856, "QO_LAYER keeps its 856-byte layout");
