/*
 * Folds owner names, qualifies installed object names, reads the retry pause from the environment
 * and trims lineage id lists, keeping no state between calls.
 */
#include "versioning/pg_versioning_util.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "statement/pg_dbms.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"

namespace vyr::pg {

std::u16string db_lower_owner(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  VYRWCHAR buf[DB_VERSION_OWNER_LEN] = {};
  wcopy(buf, DB_VERSION_OWNER_LEN, owner ? owner : u"");
  db_wstr_to_lower(inst, buf, DB_VERSION_OWNER_LEN);
  return buf;
}

std::u16string db_vyr_name(DB_INSTANCE* inst, const char* object) { return from_utf8(db_systab_name(inst, object)); }

int db_state_retry_pause_ms() {
  const char* v = env_value("VYR_STATE_RETRY_MS");
  if (v && *v) {
    long ms = std::strtol(v, nullptr, 10);
    if (ms >= 0 && ms <= 60000) return int(ms);
  }
  return 2000;
}

// With ids 1, 4, 7, 9 and parent 7 the count is 3; with parent 4 the backward search stops at
// index 1 and gives 2; with parent 5 it gives 0.
void db_lineage_cut(const int64_t* ids, int32_t fetched, int64_t parent, int32_t* count) {
  *count = fetched > 0 ? fetched - 1 : 0;
  if (parent == -1 || fetched < 2 || ids[fetched - 2] == parent) return;
  for (int32_t i = fetched - 3; i >= 0; --i)
    if (ids[i] == parent) {
      *count = i + 1;
      return;
    }
  *count = 0;
}

}  // namespace vyr::pg
