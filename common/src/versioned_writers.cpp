#include "vyr/common/versioned_writers.h"

#include <cstdlib>

#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::common {

namespace {

constexpr int32_t kWrites = QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;

}  // namespace

int db_versioned_writers_missing(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<VersionedWriter>* out) {
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  int rc = DB_table_get_grantinfo_list(inst, reg.owner, reg.table_name, &list, &count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const int32_t held = (list[i].with_grant_option | list[i].without_grant_option) & kVersionedWriterPrivileges;
    if (!(held & kWrites) || held == kVersionedWriterPrivileges) continue;
    out->push_back({std::u16string(list[i].grantee), held, list[i].with_grant_option != 0});
  }
  std::free(list);
  return rc;
}

int db_versioned_writers_widen_base(DB_INSTANCE* inst, const DB_REGINFO& reg, std::u16string_view business,
                                    const std::vector<VersionedWriter>& writers) {
  DB_REGINFO single = reg;
  single.object_flags &= ~DB_REG_MULTIVERSION;
  const std::u16string table(business);
  for (const VersionedWriter& w : writers) {
    const int32_t missing = kVersionedWriterPrivileges - w.held;
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR,
                     "Versioning %U: granting %U the missing privileges (mask %d) on the table.\n", table.c_str(),
                     w.grantee.c_str(), int(missing));
    if (int rc = DB_registered_table_grant_access(inst, &single, missing, w.with_grant_option ? 1 : 0, w.grantee.c_str()))
      return rc;
  }
  return 0;
}

}  // namespace vyr::common
