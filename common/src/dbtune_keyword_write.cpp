/*
 * Writes the parameters of one dbtune keyword through a writer that the caller supplies. A value
 * comes from the work entry's own setting, else from its default; with neither, an id listed by
 * the builtin keyword gets the builtin's value or the parameter's fallback. The lookup finds the
 * builtin to pass in, and a separate reporter turns a failed row into an error record and a log
 * line.
 */
#include "vyr/common/dbtune_keyword_write.h"

#include <algorithm>

#include "vyr/core/wstring.h"

namespace vyr::common {

const DbtuneBuiltinKeyword* db_dbtune_find_builtin(const std::vector<DbtuneBuiltinKeyword>& builtins,
                                                   const std::u16string& name) {
  // The match is case-sensitive, and the result points into the caller's vector, so it holds only
  // until that vector changes.
  for (const DbtuneBuiltinKeyword& k : builtins)
    if (vyr::core::widen(k.name) == name) return &k;
  return nullptr;
}

int db_dbtune_write_keyword(const DbtuneKeywordWrite& w, const std::u16string& keyword,
                            std::span<const DbtuneWorkEntry> entries, const DbtuneBuiltinKeyword* builtin,
                            bool missing_only, bool warn) {
  for (int32_t id = 0; id < w.count && size_t(id) < entries.size(); ++id) {
    if (w.obsolete && w.obsolete(id)) continue;
    const DbtuneWorkEntry& e = entries[size_t(id)];
    const DbtuneParamDef& param = w.params[id];
    const std::u16string name = vyr::core::widen(param.name);
    std::u16string value;
    if (e.own_set || e.default_set) {
      // With missing_only, a parameter that already has a value is left alone and only the gaps
      // are filled.
      if (missing_only) continue;
      value = e.own_set ? e.own : e.def;
    } else {
      if (!builtin || std::find(builtin->ids.begin(), builtin->ids.end(), id) == builtin->ids.end()) continue;
      auto own = builtin->own.find(id);
      value = vyr::core::widen(own != builtin->own.end() ? own->second : param.fallback);
      if (warn)
        MUB_print_vyrerr(w.log, VYR_LOG_ERROR,
                         "WARNING: Config parameter \"%U\" not found in keyword \"%U\". \n\t Inserting the default "
                         "values.\n",
                         name.c_str(), keyword.c_str());
    }
    if (w.form) value = w.form(param, value);
    // The first nonzero code ends the loop; rows already handed to write are not undone here.
    if (int rc = w.write(keyword, name, value)) return rc;
  }
  return 0;
}

void db_dbtune_row_failed(VYR_ERRLOG* log, DBTUNE_ERROR_INFO* error, const std::u16string& keyword,
                          const std::u16string& name, const std::u16string& value) {
  // The record is optional and is cleared first, so nothing of an earlier failure remains in it.
  if (error) {
    *error = DBTUNE_ERROR_INFO{};
    vyr::core::wcopy(error->keyword, DBTUNE_NAME_LEN, keyword);
    vyr::core::wcopy(error->parameter_name, DBTUNE_NAME_LEN, name);
    vyr::core::wcopy(error->config_string, DBTUNE_ERROR_CONFIG_LEN, value);
  }
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "Error insert/update following data into DBTUNE table:\n\tConfig keyword: %U\n\tParameter "
                   "name: %U\n\tConfig String : %U\n",
                   keyword.c_str(), name.c_str(), value.c_str());
}

}  // namespace vyr::common
