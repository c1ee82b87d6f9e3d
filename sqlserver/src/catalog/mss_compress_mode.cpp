// Leaving compress mode: lineage rows that no state names any more are removed.
#include <string>

#include "catalog/mss_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::sqlserver;

extern "C" {

int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode) {
  if (!inst) return QO_INVALID_POINTER;
  if (mode != 0) return 0;
  const std::u16string states = db_make_systab_name(inst, u"VYR_states");
  const std::u16string cleanups[] = {
      u"DELETE FROM " + db_make_systab_name(inst, u"VYR_state_lineages") +
          u" WITH (SERIALIZABLE) WHERE lineage_name NOT IN      (SELECT lineage_name FROM " + states + u")",
      // Negative lineage names are the stamps of other tables, not lineages.
      u"DELETE FROM " + db_make_systab_name(inst, u"VYR_lineages_modified") +
          u" WITH (SERIALIZABLE) WHERE lineage_name NOT IN      (SELECT lineage_name FROM " + states +
          u") AND lineage_name >= 0",
  };
  // A clean-up that fails is left for the next time; compress mode is over either way.
  for (const std::u16string& sql : cleanups)
    if (db_execute_immediate(inst, sql, false, 0) == 0) db_trans_commit_or_restart(inst);
  return 0;
}

}  // extern "C"
