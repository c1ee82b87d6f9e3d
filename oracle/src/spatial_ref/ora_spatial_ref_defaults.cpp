// The default spatial reference other back-ends make at installation: Oracle has none
// of its own (ST_Geometry's default references come with the type).
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_spatial_ref_create_default(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
