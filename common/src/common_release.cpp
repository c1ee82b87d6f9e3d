// Release of every cache of a connection at instance close.
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_cache.h"

void db_common_instance_release(DB_INSTANCE* instance) {
  if (!instance) return;
  CommonInstanceState* st = common_state(instance);
  db_desc_cache_free(&st->desc_cache, st->log);
  db_layer_cache_free(instance);
  db_xml_cache_free(instance);
  db_rastercolumn_cache_free(instance);
  db_string_pool_free(instance);
  vyr::common::db_dbtune_cache_free(instance);
}
