// The grantees who write a table about to be versioned without holding all four
// privileges: a versioned edit writes adds and deletes rows whatever the edit, so each
// of them needs all four there, and on the table itself when the caller asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::common {

struct VersionedWriter {
  std::u16string grantee;
  int32_t held;  // the privilege bits it holds on the table (QO_PRIV_*)
  bool with_grant_option;
};

// Select, update, insert and delete.
constexpr int32_t kVersionedWriterPrivileges = QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;

// The table's grantees (DB_table_get_grantinfo_list) holding some of update, insert and
// delete but not all four privileges; no grant at all (QO_NO_MORE_ROWS) is none.
int db_versioned_writers_missing(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<VersionedWriter>* out);

// Each writer given what it lacks on the table itself, through the registered table's
// grant on the registration as it is before versioning; every grant is logged, naming
// `business`, as it gives rights on the table. The first failure stops it.
int db_versioned_writers_widen_base(DB_INSTANCE* inst, const DB_REGINFO& reg, std::u16string_view business,
                                    const std::vector<VersionedWriter>& writers);

}  // namespace vyr::common
