// The DDL the archive code runs, and the edit view of a table archived in place dropped
// with its three INSTEAD OF triggers: what turning archiving off and dropping the
// table's view do.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Trigger kinds of the edit view, as the trigger names number them.
constexpr int kNvvInsert = 0;
constexpr int kNvvDelete = 1;
constexpr int kNvvUpdate = 2;

// One statement run once (DDL ends the transaction; kind kExecPlain for one that does
// not): 0, 2273, 2429 and the product codes it may give unchanged, 942 -37, 1031 -25;
// any other failure logged with the failure message, which becomes the extended
// error's second text: -51.
int S_execute_ddlsql(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& failure,
                     int32_t kind = kExecEndsTransaction);

// The names the edit view's statements take: the owner, the table, both qualified, and
// the view; each checked as written.
struct NvvViewNames {
  std::u16string owner, table, qualified, view;
};
int db_nvv_view_names(const DB_REGINFO& registration, const std::u16string& view, NvvViewNames* out);

// The triggers, then the view; the first failure is returned.
int db_archive_drop_nv_view(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& view);

}  // namespace vyr::ora
