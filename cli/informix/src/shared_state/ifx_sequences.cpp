#include "shared_state/ifx_sequences.h"

#include <string>

#include "connection/ifx_single_values.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Informix's answer for a session that has not asked the sequence's next value yet.
constexpr int32_t kCurrentUndefined = -8315;

int value_of(DB_INSTANCE* inst, std::u16string_view sequence, const char16_t* which, int64_t* value) {
  DB_instance_clear_xerr(inst);
  *value = 0;
  const int rc = db_fetch_int64(
      inst, u"SELECT " + std::u16string(sequence) + u"." + which + u" FROM sysmaster:informix.sysdual", value);
  if (rc == QO_TABLE_NOEXIST) return QO_SEQUENCE_NOEXIST;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace

int db_sequence_get_next(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value) {
  return value_of(inst, sequence, u"NEXTVAL", value);
}

int db_sequence_get_current(DB_INSTANCE* inst, std::u16string_view sequence, int64_t* value) {
  const int rc = value_of(inst, sequence, u"CURRVAL", value);
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kCurrentUndefined)
    return db_sequence_get_next(inst, sequence, value);
  return rc;
}

}  // namespace vyr::informix
