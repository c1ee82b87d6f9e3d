// DB_is_mv_view on a CLI back-end: whether a view is a registered table's multiversioned
// view, the registry asked by the view's owner and name, both bound. How the name parses
// and where the registry lives are the build's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"

namespace vyr::cli {

struct MvViewPolicy {
  // The view's owner and bare name as the registry keeps them: 0 or the parse's failure.
  int (*view_parts)(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* view);
  // The registry table as a statement names it.
  std::u16string (*registry_table)(DB_INSTANCE* inst);
  // A failed statement's diagnostics into the instance's extended error.
  void (*set_xerr)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
};

// The registered table's name into `table` (DB_REGINFO_TABLE_LEN), empty for a view that
// is none: 0, -2, the parse's failure, or -51 with the statement's diagnostics kept.
int db_is_mv_view(const MvViewPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table);

}  // namespace vyr::cli
