// A compress of the state tree on Informix: its merges lock the tables they change when
// DBTUNE's USE_EXCLUSIVE_LOCKING says so (true unless set otherwise), and its end drops
// the lineage rows whose lineage no state names any more.
#include <string>

#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend/state_tree.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kUseExclusiveLocking = 24;
constexpr char16_t kDropGoneLineages[] =
    u"DELETE FROM vyr.state_lineages"
    u"                                      WHERE  lineage_name NOT IN"
    u"                                      (SELECT  s.lineage_name"
    u"                                      FROM   vyr.states s)";

}  // namespace

extern "C" int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t on) {
  if (!inst) return QO_INVALID_POINTER;
  if (on) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, u"DEFAULTS", &k)) return rc;
    const VYRWCHAR* v = k && k->count > 0 ? vyr::common::db_dbtune_param_get_string(k, kUseExclusiveLocking) : nullptr;
    if (v && vyr::core::wstr(v) == u"TRUE") inst->exclusive_locking = 1;
    return 0;
  }
  inst->exclusive_locking = 0;
  const int rc = vyr::informix::db_execute_ddlsql(inst, kDropGoneLineages, true, vyr::informix::kCommitAfter);
  return rc == vyr::informix::kNoRowTouched || rc == 1 ? 0 : rc;
}
