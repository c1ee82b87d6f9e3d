// Recorded parameter groups: the SQL generators record, per statement id, the groups of
// values their text's markers expect in text order; just before the statement runs the
// groups are bound to consecutive marker numbers in that same order.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Group kinds: 1-5 the lineage records A-E (A and B two values, C and D three, E its
// first and third), 6 the data id of the log file in use, 7 none bound here, 8 a
// stream's keyset id.
enum ParamGroup : int32_t {
  kLineageA = 1,
  kLineageB = 2,
  kLineageC = 3,
  kLineageD = 4,
  kLineageE = 5,
  kLogfileDataId = 6,
  kUnbound = 7,
  kKeysetId = 8,
};

struct ParamListEntry {
  int32_t statement_id = 0;
  std::vector<int32_t> groups;  // in the text's marker order
};

// The statements' lists, kept by a connection or by a stream.
class ParamLists {
 public:
  void reset(int32_t statement_id);
  void add(int32_t statement_id, int32_t group);
  // The entry of a statement, null when it recorded none.
  const ParamListEntry* find(int32_t statement_id) const;

 private:
  std::vector<ParamListEntry> entries_;
};

// What the groups' values are taken from.
struct ParamGroupSource {
  int64_t lineage[5][3] = {};
  const int32_t* logfile_data_id = nullptr;  // null: no log file in use
  const int32_t* keyset_id = nullptr;        // null: a connection's list, which binds none
};

struct BoundParam {
  int16_t number;
  bool wide;  // a 64-bit value (BIGINT), else a 32-bit one (INTEGER)
  int64_t value;
};

// The values an entry's groups bind, numbered from *number on (a number below 1 starts
// at 1); *number comes back as the next free one. -65 for a log-file group without a
// log file, with what comes before it listed.
int db_param_groups_values(const ParamListEntry* entry, const ParamGroupSource& source, int16_t* number,
                           std::vector<BoundParam>* out);
// Binds them on a prepared statement of the cursor.
int db_bind_param_groups(vyr::odbc::CliCursor* cursor, const std::vector<BoundParam>& values);

}  // namespace vyr::informix
