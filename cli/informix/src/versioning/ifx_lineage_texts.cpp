// The lineage texts of Informix: the part of a state's lineage another state does not
// share, their shared past, a lineage from a start state on, and lists of state ids (a
// long list through a temporary log file of the connection, cli/common's).
#include "versioning/ifx_lineage_texts.h"

#include <new>
#include <string>
#include <string_view>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_list_log.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using vyr::cli::db_sql_group;
using vyr::cli::SqlPiece;
using U = std::u16string;

template <typename F>
int lineage_guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int lineage_take(SQL_STRING* s, int rc, VYRWCHAR** out) {
  if (rc == 0) rc = vyr::cli::db_sql_text_take(s, out);
  db_sql_string_free(s);
  return rc;
}

const vyr::cli::StateListLogPolicy kStateListLog = {
    [](DB_INSTANCE* inst) { return &inst->state_list_log; },
    [](DB_INSTANCE* inst) { return &inst->state_list_log_made; },
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
      return db_make_logfile_data_table_name(inst, &log, nullptr, inst->current_user);
    },
};

}  // namespace

std::u16string db_lineage_number(int64_t value) { return SqlPiece(value).wide; }

int db_lineage_text(DB_INSTANCE* inst, const LineageBounds& b, VYRWCHAR** out) {
  SQL_STRING s;
  vyr::cli::db_sql_text_start(&s);
  int rc = db_sql_group(&s, {b.directive ? " SELECT " : " SELECT l.lineage_id "});
  if (rc == 0 && b.directive) rc = db_sql_group(&s, {kLineageDirective, " l.lineage_id "});
  if (rc == 0) rc = db_sql_group(&s, {" FROM ", db_make_system_table_name(inst, u"state_lineages"), " l "});
  if (rc == 0) rc = db_sql_group(&s, {" WHERE l.lineage_name = ", b.name, " AND "});
  if (rc == 0) rc = db_sql_group(&s, {" l.lineage_id <= ", b.upper, b.has_lower ? " AND " : " "});
  if (rc == 0 && b.has_lower) rc = db_sql_group(&s, {b.inclusive ? " l.lineage_id >= " : " l.lineage_id > ", b.lower, " "});
  return lineage_take(&s, rc, out);
}

int db_lineage_text_read(DB_INSTANCE* inst, const VYRWCHAR* text, LineageTextValues* out) {
  if (!text) return QO_SQL_SYNTAX_ERROR;
  U t;
  for (const VYRWCHAR* c = text; *c; ++c) {
    const bool blank = *c == u' ' || *c == u'\n' || *c == u'\r' || *c == u'\t';
    if (blank && (t.empty() || t.back() == u' ')) continue;
    t += blank ? u' ' : *c;
  }
  while (!t.empty() && t.back() == u' ') t.pop_back();
  const U tail = u"l.lineage_id FROM " + db_make_system_table_name(inst, u"state_lineages") +
                 u" l WHERE l.lineage_name = ";
  const U directed = u"SELECT " + vyr::core::widen(kLineageDirective) + u" " + tail, plain = u"SELECT " + tail;
  size_t at = 0;
  if (t.compare(0, directed.size(), directed) == 0)
    at = directed.size();
  else if (t.compare(0, plain.size(), plain) == 0)
    at = plain.size();
  else
    return QO_SQL_SYNTAX_ERROR;
  auto number = [&](int64_t* v) {
    const size_t end = t.find_first_not_of(u"0123456789", at);
    const U digits = t.substr(at, end == U::npos ? U::npos : end - at);
    if (digits.empty() || digits.size() > 18) return false;
    *v = std::stoll(vyr::core::narrow(digits));
    at += digits.size();
    return true;
  };
  auto word = [&](std::u16string_view w) {
    if (t.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  };
  LineageTextValues v;
  if (!number(&v.name) || !word(u" AND l.lineage_id <= ") || !number(&v.upper)) return QO_SQL_SYNTAX_ERROR;
  if (at < t.size()) {
    v.has_lower = true;
    v.inclusive = word(u" AND l.lineage_id >= ");
    if ((!v.inclusive && !word(u" AND l.lineage_id > ")) || !number(&v.lower) || at != t.size())
      return QO_SQL_SYNTAX_ERROR;
  }
  *out = v;
  return 0;
}

}  // namespace vyr::informix

using vyr::cli::SqlPiece;
using vyr::informix::db_lineage_number;
using vyr::informix::LineageBounds;
namespace ifx = vyr::informix;

extern "C" {

// The part of `a`'s lineage that `b` does not share, after their last common state;
// selector 0 or 1 fills the first sublineage slot, 2 the second. `a` on `b`'s lineage
// has no such part: no text, the ancestor left as it was.
int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                               int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t selector) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  if (!common_ancestor) return QO_INVALID_PARAM_VALUE;
  return ifx::lineage_guarded([&] {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(a, b, &cut)) return rc;
    if (cut.on_b) return 0;
    *common_ancestor = cut.common;
    LineageBounds bounds{a->lineage_name, a->state_id, cut.common, true};
    VYRWCHAR* made = nullptr;
    if (int rc = ifx::db_lineage_text(inst, bounds, &made)) return rc;
    ifx::db_lineage_slot_set(inst, selector == 2 ? ifx::kSecondSublineageSlot : ifx::kFirstSublineageSlot,
                             u" SL.lineage_name = " + db_lineage_number(a->lineage_name) + u" AND SL.lineage_id <= " +
                                 db_lineage_number(a->state_id) + u" AND SL.lineage_id > " +
                                 db_lineage_number(cut.common),
                             a->lineage_name, a->state_id, cut.common);
    *text = made;
    return 0;
  });
}

// The lineage `a` and `b` share up to their last common state, over the engine's table
// named without its database. A child of the base state on `b`'s lineage has none.
int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                                    int64_t* common_ancestor, VYRWCHAR** text) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  return ifx::lineage_guarded([&] {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(a, b, &cut)) return rc;
    if (common_ancestor) *common_ancestor = cut.common;
    if (cut.on_b && cut.common == 0) return 0;
    const SqlPiece name(a->lineage_name), upper(cut.common);
    SQL_STRING s;
    vyr::cli::db_sql_text_start(&s);
    int rc = vyr::cli::db_sql_group(&s, {" SELECT  ", ifx::kLineageDirective, " l.lineage_id "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&s, {" FROM ", "vyr", ".state_lineages l "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&s, {" WHERE l.lineage_name = ", name, " AND "});
    if (rc == 0) rc = vyr::cli::db_sql_group(&s, {" l.lineage_id <= ", upper});
    VYRWCHAR* made = nullptr;
    if ((rc = ifx::lineage_take(&s, rc, &made)) != 0) return rc;
    ifx::db_lineage_slot_set(inst, ifx::kPastSlot,
                             u" SL.lineage_name = " + name.wide + u" AND  SL.lineage_id <= " + upper.wide,
                             a->lineage_name, a->state_id, cut.common);
    *text = made;
    return 0;
  });
}

// The lineage from a start state on (inclusive); a start not among the state's
// ancestors is -190.
int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start, void*,
                                    VYRWCHAR** text) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  bool held = false;
  if (int rc = vyr::common::db_lineage_holds(*state, start, &held)) return rc;
  if (!held) return QO_STATE_NOT_IN_LINEAGE;
  return ifx::lineage_guarded([&] {
    LineageBounds bounds{state->lineage_name, state->state_id, start, true, true};
    return ifx::db_lineage_text(inst, bounds, text);
  });
}

int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  return vyr::cli::db_state_list_string(ifx::kStateListLog, inst, ids, count, formatter, text);
}

// The text is the caller's; the temporary log file of a long list goes with it.
int DB_state_list_string_free(DB_INSTANCE* inst, VYRWCHAR* text) {
  return vyr::cli::db_state_list_string_free(ifx::kStateListLog, inst, text);
}

}  // extern "C"
