// The SDO_SRID a layer's DBTUNE keyword names, checked against Oracle's coordinate
// systems and the layer's own: the layer's spatial reference takes the srid as its
// authority, changed in place, added anew or left as it is by who else uses it.
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_release.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_spatial_refs.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

namespace vyr::ora {

namespace {

const char16_t* authority_of_release(int32_t release) {
  switch (release) {
    case 7: return u"ORACLE816";
    case 8: return u"ORACLE817";
    case 10: return u"ORACLE900";
    default: return u"ORACLE000";
  }
}

void free_record(DB_SREFINFO* r) {
  if (!r->coordref) return;
  std::free(r->coordref->description);
  r->coordref->description = nullptr;
  KxCoordRefFree(r->coordref);
  r->coordref = nullptr;
}

}  // namespace

int db_sqltype_validate_spatial_ref_text(DB_INSTANCE* inst, QO_LAYER* layer, int32_t dbtune_srid, int32_t* srid) {
  if (!inst || !layer || !layer->coordref || !srid) return QO_INVALID_POINTER;
  try {
    std::string text(kCsSrsTextBytes, '\0');
    int rc = db_sqltype_select_cs_srs_text(inst, dbtune_srid, text.data());
    if (rc == QO_SRID_UNKNOWN) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "db_sqltype_validate_spatial_ref_text::DBTune SDO_SRID (%d) does not exits in "
                       "mdsys.CS_SRS\nUsing input projection...\n",
                       dbtune_srid);
      *srid = 0;
      return 0;
    }
    if (rc != 0) return rc;
    RqObject* oracle_cs = rq_coordsys_from_string(text.c_str());
    if (!oracle_cs) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "db_sqltype_validate_spatial_ref_text::DBTune SDO_SRID (%d) cannot be validated "
                       "(rq_coordsys_from_string)\nUsing input projection...\n",
                       dbtune_srid);
      *srid = 0;
      return 0;
    }
    *srid = dbtune_srid;
    const char* own_text = layer->coordref->description ? layer->coordref->description : "";
    RqObject* own_cs = rq_coordsys_from_string(own_text);
    const bool equal = own_cs && rq_coordsys_eq(oracle_cs, own_cs);
    rq_coordsys_del(own_cs);
    if (equal) {
      rq_coordsys_del(oracle_cs);
      return 0;
    }
    DB_SREFINFO ref{};
    rc = DB_spatial_ref_get_info(inst, layer->coordref->srid, &ref);
    if (rc == 0) {
      int32_t release = inst->dbms_release;
      if (release == 0) db_get_dbms_release(inst, &release);
      vyr::core::wcopy(ref.auth_name, DB_SREFINFO_AUTH_NAME_LEN, authority_of_release(release));
      ref.auth_srid = dbtune_srid;
      if (std::strcmp(own_text, "UNKNOWN") == 0 && ref.coordref) {
        if (!ref.coordref->description)
          ref.coordref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
        if (!ref.coordref->description) rc = QO_OUT_OF_MEMORY;
        else rq_coordsys_to_string(oracle_cs, ref.coordref->description, DB_SREFINFO_SRTEXT_BYTES);
      }
    }
    int64_t users = 0;
    if (rc == 0) rc = db_spatial_ref_count_layers(inst, ref.srid, &users);
    if (rc == 0 && users == 1) {
      rc = DB_spatial_ref_alter(inst, &ref);
    } else if (rc == 0 && users > 1) {
      int32_t all_sdo = 0;
      rc = db_check_shared_srid_conditions(inst, layer, &ref, users, &all_sdo);
      if (rc == 0 && !all_sdo) {
        rc = DB_spatial_ref_create(inst, &ref);
        if (rc == QO_SPATIALREF_EXISTS) rc = 0;
        if (rc == 0) rc = db_update_layer_srid(inst, layer->layer_id, ref.srid);
      }
    }
    free_record(&ref);
    rq_coordsys_del(oracle_cs);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
