// The pieces of the lineage selections over the admin schema's STATE_LINEAGES: texts of
// listed lines, each ending with a line feed when VYRPRETTYSQL is set.
#pragma once

#include <cstdlib>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

struct OraLineageLines {
  std::u16string text;
  bool pretty = db_sql_string_pretty_default() != 0;
  OraLineageLines& line(const std::u16string& l) {
    text += l;
    if (pretty) text += u'\n';
    return *this;
  }
  // The text malloc'ed for the caller.
  int take(VYRWCHAR** out) const {
    auto* p = static_cast<VYRWCHAR*>(std::malloc((text.size() + 1) * sizeof(VYRWCHAR)));
    if (!p) return QO_OUT_OF_MEMORY;
    text.copy(p, text.size());
    p[text.size()] = 0;
    *out = p;
    return 0;
  }
};

inline std::u16string ora_lineage_number(int64_t v) { return vyr::core::widen(std::to_string(v).c_str()); }
inline std::u16string ora_lineage_from(DB_INSTANCE* inst) {
  return u"FROM " + inst->admin_schema + u".state_lineages l ";
}

}  // namespace vyr::ora
