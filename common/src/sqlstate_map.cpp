// The common SQLSTATE table and the lookup over a back-end's rules and it.
#include "vyr/common/sqlstate_map.h"

#include <iterator>
#include <type_traits>

#include "vyr/errors.h"

namespace vyr::common {

namespace {

// States the standards fix: the ODBC catalogue states, a syntax error or access rule
// violation, a refused authorization and a missing data source.
const SqlstateRule kCommonRules[] = {
    {"42S01", true, 0, QO_OBJECT_EXISTS},
    {"42S02", true, 0, QO_TABLE_NOEXIST},
    {"42S21", true, 0, QO_COLUMN_EXISTS},
    {"42S22", true, 0, QO_COLUMN_NOEXIST},
    {"42000", true, 0, QO_SQL_SYNTAX_ERROR},
    {"28000", true, 0, QO_INVALID_USER},
    {"IM002", true, 0, QO_DATASOURCE_UNUSABLE},
};
// Consulted only after a back-end's own rules, so an override can give one of these states another
// code.
constexpr SqlstateMap kCommon{kCommonRules, std::size(kCommonRules)};

constexpr int kStateLength = 5;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

template <class Char>
bool same_state(const Char* given, const char* rule) {
  // A null state fails a rule that names one, yet a rule without a state can still match it.
  if (!given) return false;
  for (int i = 0; i < kStateLength; ++i) {
    // Going through the unsigned type keeps a negative char from sign extending. The range test
    // comes before the narrowing, so a wide unit such as 0x0134 is refused instead of being cut to
    // 0x34, the digit 4.
    auto unit = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(given[i]));
    if (unit > 0x7f || upper(static_cast<char>(unit)) != upper(rule[i])) return false;
  }
  // Exactly five characters must match: "42s01" equals "42S01", but "42S011" does not. A shorter
  // string fails inside the loop at its terminator, so nothing past its end is read.
  return given[kStateLength] == 0;
}

template <class Char>
bool match(const SqlstateMap& map, const Char* sqlstate, int32_t native_error, int32_t* code) {
  for (size_t i = 0; i < map.count; ++i) {
    const SqlstateRule& r = map.rules[i];
    // A null rule state stands for any state and any_native for any native code. The first
    // matching rule wins, so a narrow rule must precede a broader one.
    if ((!r.sqlstate || same_state(sqlstate, r.sqlstate)) && (r.any_native || r.native_error == native_error)) {
      *code = r.code;
      return true;
    }
  }
  return false;
}

template <class Char>
int32_t map_sqlstate(const SqlstateMap* overrides, const Char* sqlstate, int32_t native_error) {
  int32_t code = QO_DB_IO_ERROR;
  if (overrides && match(*overrides, sqlstate, native_error, &code)) return code;
  if (match(kCommon, sqlstate, native_error, &code)) return code;
  return QO_DB_IO_ERROR;
}

}  // namespace

int32_t db_map_sqlstate(const SqlstateMap* overrides, const char* sqlstate, int32_t native_error) {
  return map_sqlstate(overrides, sqlstate, native_error);
}

int32_t db_map_sqlstate(const SqlstateMap* overrides, const VYRWCHAR* sqlstate, int32_t native_error) {
  return map_sqlstate(overrides, sqlstate, native_error);
}

}  // namespace vyr::common
