// DBTUNE and a file of the installation's etc folder: the table written to the file,
// loaded from it, or emptied (made when missing) and loaded again as one unit. The
// calling build hands in the call that empties its table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/types.h"

namespace vyr::cli {

// The file of the installation's etc folder; -95 without a home, -66 for a name that is
// not a bare file name of letters, digits, '.', '_' and '-' (the caller's text never leads
// out of the etc folder).
int dbtune_etc_file(const VYRWCHAR* file, std::string* path);

// The file's keywords written through DB_dbtune_insert (the built-in defaults alone
// when the file cannot be read).
int dbtune_load_file(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options);
// Every row written to the file; an empty table writes no file.
int dbtune_export_file(DB_INSTANCE* inst, const VYRWCHAR* file);
// What a build's import adds: how its emptying call answers (given update false: 0
// emptied, QO_TABLE_NOEXIST no table, else the failure with the extended error set; null:
// the execution's own code) and the keyword whose storage a table the import makes takes
// (null: the defaults, a zeroed record).
struct DbtuneImportPolicy {
  DbtuneRowWriter::CallAnswer answer = nullptr;
  const VYRWCHAR* storage_keyword = nullptr;
};

// The table emptied by the build's call (made with the policy's storage when missing),
// then loaded: committed as one, rolled back on any failure.
int dbtune_import_file(DB_INSTANCE* inst, const PrimaryCalls& calls, std::u16string_view truncate_call,
                       const VYRWCHAR* file, int32_t options, const DbtuneImportPolicy& policy = {});

}  // namespace vyr::cli
