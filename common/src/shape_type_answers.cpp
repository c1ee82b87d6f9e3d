#include "vyr/common/shape_type_answers.h"

#include "vyr/backend/statistics.h"

namespace vyr::common {

void db_envelope_set_empty(double* envelope) {
  if (!envelope) return;
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
}

void db_shape_type_reserved_answers(int32_t* cs_kind, int32_t* index_dims, double* envelope, double* envelope2) {
  if (cs_kind) *cs_kind = 0;
  if (index_dims) *index_dims = 2;
  db_envelope_set_empty(envelope);
  db_envelope_set_empty(envelope2);
}

}  // namespace vyr::common
