// The multiversioned view of a registered table: for each edit kind (insert, delete, update) the PL/pgSQL function that applies one edited row of the
// view to the delta tables (or, editing DEFAULT at state 0, the base table), the rule on
// the view that calls it, and the text that drops it.
#pragma once

#include <string>
#include <vector>

#include "vyr/common/sql_string.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;
struct QO_LAYER;

namespace vyr::pg {

enum MvEditKind { kMvEditInsert = 0, kMvEditDelete = 1, kMvEditUpdate = 2 };
enum MvEditVariant { kMvEditFull = 0, kMvEditStateOnly = 1 };

// The registration check: the variant (state-only with object flag 0x10000); -556 for a
// table with XML columns or with a raster column the server's column definitions mark as
// not editable through a view; the hook's error as it is.
int S_mv_edit_check_registration(DB_INSTANCE* inst, const DB_REGINFO* r, int* variant);

// The three texts of one edit kind into growable strings the caller frees. Any other kind
// writes nothing and answers 0. `columns` are the adds table's column names in catalogue
// order (the base table's and vyr_state_id). The layer record is not used here.
// -556, -169 without the row-id or state column, -322 for a name that is no identifier,
// or the first append error; what was appended stays in the texts.
int db_make_mv_edit_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer,
                        const std::vector<std::string>& columns, int kind, int buffer_size, SQL_STRING* rule,
                        SQL_STRING* function, SQL_STRING* drop);

// The edit functions and rules of an existing view made again; the view stays.
int db_registered_table_upgrade_imv_view(DB_INSTANCE* inst, DB_REGINFO* r);

}  // namespace vyr::pg
