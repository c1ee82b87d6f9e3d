// Where the engine's own select items stand behind the client's columns. The builders
// append them, the describe hides them and the defines read them in this one order:
// reader columns, a state's row items of the reader, annotation columns, the row-id
// item, the auto-log item, long-column keys, XML items. Trivially copyable: it lives in the stream record.
#pragma once

#include <cstdint>

namespace vyr::ora {

enum class OraSelectItem : int32_t { Reader, StateRow, Annotation, RowId, AutoLog, LongKey, Xml };
constexpr int32_t kSelectItemKinds = 7;

struct OraSelectLayout {
  int32_t client_columns = 0;
  int32_t counts[kSelectItemKinds] = {};

  void reset(int32_t client) {
    client_columns = client;
    for (int32_t& c : counts) c = 0;
  }
  void add(OraSelectItem kind, int32_t n = 1) { counts[int32_t(kind)] += n; }
  int32_t count(OraSelectItem kind) const { return counts[int32_t(kind)]; }
  int32_t hidden() const {
    int32_t n = 0;
    for (int32_t c : counts) n += c;
    return n;
  }
  int32_t total() const { return client_columns + hidden(); }
  // The 0-based select position of the kind's first item, -1 when the query has none.
  int32_t position(OraSelectItem kind) const {
    if (count(kind) == 0) return -1;
    int32_t at = client_columns;
    for (int32_t k = 0; k < int32_t(kind); ++k) at += counts[k];
    return at;
  }
};

}  // namespace vyr::ora
