#include "vyr/common/state_tree_table_run.h"

#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_state_tree_run_tables(DB_INSTANCE* inst, const StateTreeTableFace& face, int32_t* examined_out) {
  const bool diagnose = face.diagnose;
  std::vector<DB_REGINFO> regs;
  DB_REGINFO r{};
  int scan = DB_registration_scan(inst, 1, &r);
  for (; scan == 0; scan = DB_registration_scan(inst, 0, &r))
    if ((r.object_flags & face.multiversion_flag) && face.selected(r)) regs.push_back(r);
  int result = 0;
  int32_t examined = 0, affected = 0;
  for (const DB_REGINFO& reg : regs) {
    const std::string name =
        vyr::core::narrow(vyr::core::wstr(reg.owner)) + "." + vyr::core::narrow(vyr::core::wstr(reg.table_name));
    const int lrc = face.lock(reg);
    if (lrc != 0) {
      face.lock_failure(lrc, name);
      result = lrc;
      if (diagnose) {
        face.log(0, "skipping table...\n");
        continue;
      }
      face.log(0, "Exiting...\n");
      break;
    }
    bool found = false, stop = false;
    face.work(reg, name, &found, &stop);
    const int urc = face.unlock(reg);
    if (face.unlock_code_is_result) result = urc;
    if (urc != 0 && urc != QO_NO_LOCKS) {
      face.unlock_failure(urc, name);
      result = urc;
      break;
    }
    if (stop) break;
    ++examined;
    if (found) ++affected;
  }
  if (scan != QO_NO_MORE_ROWS) {
    face.scan_failure(scan);
    if (result == 0) result = scan;
  }
  const std::string closing =
      diagnose ? "Diagnose Tables: " + std::to_string(examined) + " multiversioned tables examined,\n" +
                     "                 " + std::to_string(affected) +
                     " multiversioned tables had orphaned, duplicate, missing or redundant rows.\n"
               : "Repair Tables: " + std::to_string(examined) + " multiversioned tables examined, " +
                     std::to_string(affected) + " multiversioned tables updated.\n";
  face.log(diagnose ? 0 : 1, closing);
  face.to_file(closing);
  *examined_out = examined;
  return result;
}

}  // namespace vyr::common
