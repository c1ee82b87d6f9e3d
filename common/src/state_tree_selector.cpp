/*
 * Resolves a selector to one state, either straight from a number after "state:" or through the
 * version it names. The rules settle how a missing number, an unparsed name and a failed lookup
 * are treated, so callers can differ in strictness and in what gets logged. The result is reset
 * first.
 */
#include "vyr/common/state_tree_selector.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vyr/backend/locks.h"
#include "vyr/backend/registry.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_state_tree_selected_state(DB_INSTANCE* inst, const char* word, const VYRWCHAR* selector,
                                 const StateTreeSelectorRules& rules, DB_STATE_INFO* s) {
  VyrErrlog* log = ::common_state(inst)->log;
  const std::string text = vyr::core::narrow(vyr::core::wstr(selector));
  std::string lower = text;
  // The cast matters: tolower is undefined for negative char values. Only single bytes change, so
  // positions in lower also hold in text.
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  *s = DB_STATE_INFO{};
  // Found anywhere in the selector, not just at its start, and in any letter case.
  const size_t at = lower.find("state:");
  if (at != std::string::npos) {
    // The 6 is the length of "state:", so "State:42" leaves "42".
    const std::string number = text.substr(at + 6);
    long long id = 0;
    bool numbered = true;
    if (rules.number_required || rules.unnumbered_state_is_version) {
      // Trailing text is accepted: "12abc" reads as 12. If no number is found and none is
      // required, the whole selector is tried as a version name below.
      numbered = std::sscanf(number.c_str(), " %lld", &id) == 1;
      if (!numbered && rules.number_required) return QO_INVALID_PARAM_VALUE;
    } else {
      // Without digits this yields 0, the base state.
      id = std::strtoll(number.c_str(), nullptr, 10);
    }
    if (numbered) {
      if (int rc = DB_state_get_by_id(inst, id, 0, s)) {
        if (rc == QO_STATE_NOEXIST)
          MUB_print_vyrerr(log, 0, "%s Tables: State %s not found.\n", word, number.c_str());
        else if (rules.reports_failures)
          MUB_print_vyrerr(log, 0, "%s Tables: Error %d encountered when trying to fetch state %s\n ", word, rc,
                           number.c_str());
        return rc;
      }
      return 0;
    }
  }
  VYRWCHAR owner[DB_VERSION_OWNER_LEN + 1] = {}, name[DB_VERSION_NAME_LEN + 1] = {};
  // When the rules permit, a name that failed to parse is still looked up with whatever the parser
  // left in the zeroed buffers.
  if (int rc = DB_version_parse_name(inst, selector, owner, name); rc && !rules.looks_up_unparsed_names) return rc;
  DB_VERSION_INFO v{};
  if (int rc = DB_version_get_by_name(inst, owner, name, &v)) {
    if (rc == QO_VERSION_NOEXIST)
      MUB_print_vyrerr(log, 0, "%s Tables: Version '%s' not found.\n", word, text.c_str());
    else if (rules.reports_failures)
      MUB_print_vyrerr(log, 0, "%s Tables: Error %d encountered when trying to fetch Version '%s'\n ", word, rc,
                       text.c_str());
    return rc;
  }
  if (int rc = DB_state_get_by_id(inst, v.state_id, 0, s)) {
    // On this path even a missing state goes unlogged unless failures are reported; the direct
    // lookup above logs it regardless.
    if (!rules.reports_failures) return rc;
    if (rc == QO_STATE_NOEXIST)
      MUB_print_vyrerr(log, 0, "%s Tables: State %lld for Version '%s' not found.\n", word,
                       static_cast<long long>(v.state_id), text.c_str());
    else
      MUB_print_vyrerr(log, 0, "%s Tables: Error %d encountered when trying to fetch state %lld for Version '%s.\n ",
                       word, rc, static_cast<long long>(v.state_id), text.c_str());
    return rc;
  }
  return 0;
}

}  // namespace vyr::common
