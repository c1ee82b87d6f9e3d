// The ST_Geometry index export: the layer's index made with the storage of its
// configuration keyword (the built-in parameters without one).
#include "layers/ora_stgeom_index.h"

#include "catalog/ora_dbtune.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

int DB_stgeom_create_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  DB_DBTUNE_KEYWORD defaults{};
  if (layer->layer_config[0]) {
    const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &keyword);
    if (rc != 0 || !keyword) return rc != 0 ? rc : QO_DBTUNE_KEYWORD_NOTFOUND;
  } else {
    if (int rc = db_dbtune_keyword_init(&defaults)) return rc;
    keyword = &defaults;
  }
  // The srid lookup may record the layer's own spatial reference on its copy.
  QO_LAYER copy = *layer;
  const int rc = db_stgeom_create_index(inst, &copy, keyword);
  if (keyword == &defaults) vyr::common::db_dbtune_keyword_free(&defaults);
  return rc;
}

}  // extern "C"
