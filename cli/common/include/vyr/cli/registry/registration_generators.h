// Making the id generators a registration lacks, for a CLI back-end: the layer's feature
// ids (type 1) start after its highest feature id, the row ids (type 2) after the
// highest row id, a raster column's raster ids (3) after its highest raster and its band
// ids (4) after its highest band, the documents of each XML column k with a document
// table (1000 + k) after its highest document id; none below its minimum id.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegistrationGeneratorPolicy {
  // 0 when the current user owns the table.
  int (*check_owner)(DB_INSTANCE* inst, const VYRWCHAR* owner);
  // One generator of the registration made to start at `start`.
  int (*create)(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, int64_t start);
  // The DBMS's native code of a duplicate key: a generator another connection made first.
  int32_t duplicate_key_code;
  // The highest document id of an XML column's document table.
  int (*max_document_id)(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t column_id, int64_t* highest);
};

// A maximum that cannot be read skips its generator; 0, or the failure of a creation.
// -96 when the current user does not own the table.
int db_registration_init_id_generators(const RegistrationGeneratorPolicy& p, DB_INSTANCE* inst,
                                       const DB_REGINFO* reg);

}  // namespace vyr::cli
