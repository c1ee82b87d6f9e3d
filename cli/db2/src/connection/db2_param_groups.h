// The parameter groups of a generated statement: the values a generator left as markers
// (lineage values, the log file's data id, the filter envelope or shape, the keyset id),
// recorded per statement id in the order their markers were written, so that one binder
// walks the record in text order. Also the rewrite of a literal id list after
// "<column> IN (" into markers with its values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyr::db2 {

// The kinds of group and the markers each stands for.
enum Db2ParamGroupKind : int32_t {
  kGroupLineage1 = 1,  // 2 x BIGINT
  kGroupLineage2 = 2,  // 2 x BIGINT
  kGroupLineage3 = 3,  // 3 x BIGINT
  kGroupLineage4 = 4,  // 3 x BIGINT
  kGroupLineage5 = 5,  // 2 x BIGINT: the first and third value
  kGroupLogFile = 6,   // 1 x INTEGER: the filter's log file's data id
  kGroupFilter = 7,    // the filter envelope with its SRID, or the filter shape: counted once
  kGroupKeyset = 8,    // 1 x INTEGER: the stream's keyset id
};

struct Db2ParamGroupEntry {
  int32_t statement_id;
  std::vector<int32_t> kinds;  // grows as the generator writes markers
};

// One record per connection, and one per stream of the same layout.
struct Db2ParamGroups {
  std::vector<Db2ParamGroupEntry> entries;
};

// Empties the statement id's kinds, making its entry when missing: 0 or -12.
int db_param_list_reset(Db2ParamGroups& groups, int32_t statement_id);
// Appends a kind to the statement id's list, making its entry when missing: 0 or -12.
int db_param_list_add(Db2ParamGroups& groups, int32_t statement_id, int32_t kind);
// The markers the statement id's list stands for (0 without a list); unknown kinds count 0.
int32_t db_param_list_count_params(const Db2ParamGroups& groups, int32_t statement_id);
// The statement id's entry, or null.
const Db2ParamGroupEntry* db_param_list_find(const Db2ParamGroups& groups, int32_t statement_id);

// A literal id list taken out of a text: its values and the text with markers.
struct Db2InList {
  std::vector<int64_t> values;
  std::u16string sql;
};
// Rewrites the first "<column> IN (<n>,<n>,...)" of the text whose list is not a subquery
// into "<column> IN (?,?,...) " with its values: 0, with *found false and the outputs
// untouched when there is none (a list of anything but integers is left as written);
// -12; -322 for a column that is no plain or qualified name.
int db_in_list_parameterize(std::u16string_view sql, std::u16string_view column, bool* found, Db2InList* out);
// The decimal values of a comma-separated list (leading blanks skipped, each read up to
// its first character that is no digit): 0, or -12.
int db_in_list_parse_int64(std::string_view list, std::vector<int64_t>* values);

}  // namespace vyr::db2
