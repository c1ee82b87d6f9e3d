// A state's whole lineage as a selection over STATE_LINEAGES, its values inline or as
// the source's or the difference state's binds.
#include <new>
#include <string>

#include "stream/ora_lineage_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/version_sql.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

using Lines = OraLineageLines;
std::u16string num(int64_t v) { return ora_lineage_number(v); }
std::u16string from_line(DB_INSTANCE* inst) { return ora_lineage_from(inst); }
int take(const Lines& l, VYRWCHAR** out) { return l.take(out); }

}  // namespace

extern "C" {

int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t difference, int32_t kind) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    const bool diff = difference || kind == 5;
    Lines l;
    l.line(u"SELECT l.lineage_id ").line(from_line(inst));
    if (bind)
      l.line(diff ? u"WHERE l.lineage_name = :diff_lineage_name AND " : u"WHERE l.lineage_name = :source_lineage_name AND ")
          .line(diff ? u"l.lineage_id <= :diff_state_id" : u"l.lineage_id <= :source_state_id");
    else
      l.line(u"WHERE l.lineage_name = " + num(state->lineage_name) + u" AND ")
          .line(u"l.lineage_id <= " + num(state->state_id));
    return take(l, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
