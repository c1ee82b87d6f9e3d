// One keyword's rows as a DBTUNE load or migration writes them: each parameter's own
// value or its default, and the parameters a built-in keyword must carry that have
// neither, at the built-in value (with a warning when asked). The back-end keeps its
// parameter table, its built-in keywords, the text a value is written as and its row write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/dbtune_records.h"

namespace vyr::common {

// A built-in keyword: the parameters it must carry and the defaults of its own (the
// others take the parameter's built-in default).
struct DbtuneBuiltinKeyword {
  std::string name;
  std::vector<int32_t> ids;
  std::map<int32_t, const char*> own;
};

// The built-in keyword of a name as the table keeps it, or null.
const DbtuneBuiltinKeyword* db_dbtune_find_builtin(const std::vector<DbtuneBuiltinKeyword>& builtins,
                                                   const std::u16string& name);

// One parameter of a keyword being written: its own value and its default, as read or given.
struct DbtuneWorkEntry {
  bool own_set = false;
  std::u16string own;
  bool default_set = false;
  std::u16string def;
};

// What a keyword's write runs over: the back-end's parameters by id (ids 0 .. count - 1),
// its obsolete ones (never written; null: none), the text a value is written as (null: as
// it is) and its write of one row; and the log the warnings go to.
struct DbtuneKeywordWrite {
  const DbtuneParamDef* params = nullptr;
  int32_t count = 0;
  bool (*obsolete)(int32_t id) = nullptr;
  std::u16string (*form)(const DbtuneParamDef& param, const std::u16string& value) = nullptr;
  std::function<int(const std::u16string& keyword, const std::u16string& name, const std::u16string& value)> write;
  VYR_ERRLOG* log = nullptr;
};

// Writes one keyword, `entries` by parameter id: the parameters with a value (none with
// `missing_only`) and, with `builtin`, those it must carry and has no value for. The first
// failed row ends the write with its code.
int db_dbtune_write_keyword(const DbtuneKeywordWrite& w, const std::u16string& keyword,
                            std::span<const DbtuneWorkEntry> entries, const DbtuneBuiltinKeyword* builtin,
                            bool missing_only, bool warn);

// A row that could not be written: the error record (when given) names it and the log
// says so.
void db_dbtune_row_failed(VYR_ERRLOG* log, DBTUNE_ERROR_INFO* error, const std::u16string& keyword,
                          const std::u16string& name, const std::u16string& value);

}  // namespace vyr::common
