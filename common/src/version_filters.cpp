#include "vyr/common/version_filters.h"

#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

const VersionFilterKind* find_kind(const VersionFilterPolicy& policy, int32_t kind) {
  for (size_t i = 0; i < policy.kind_count; ++i)
    if (policy.kinds[i].kind == kind) return &policy.kinds[i];
  return nullptr;
}

// The condition after a lineage text's first "WHERE " (six characters in without one).
const VYRWCHAR* where_part(const VYRWCHAR* text) {
  if (!text) return u"";
  std::u16string_view t(text);
  size_t at = t.find(u"WHERE");
  size_t from = (at == std::u16string_view::npos ? 0 : at) + 6;
  return from >= t.size() ? text + t.size() : text + from;
}

class Writer {
 public:
  Writer(const VersionFilterPolicy& policy, VersionFilterPieces& pieces, const VersionFilterNames& names,
         const DB_STATE_SELECT& ss, SQL_STRING* s)
      : policy_(policy), pieces_(pieces), names_(names), ss_(ss), s_(s) {}

  int run(std::string_view steps) {
    size_t i = 0;
    while (i < steps.size()) {
      const char c = steps[i];
      if (c == '{') {
        const size_t close = steps.find('}', i);
        if (close == std::string_view::npos) return QO_INVALID_PARAM_VALUE;
        if (int rc = flush()) return rc;
        if (int rc = token(steps.substr(i + 1, close - i - 1))) return rc;
        i = close + 1;
      } else if (c == '|') {
        if (int rc = flush()) return rc;
        if (on() )
          if (int rc = db_sql_string_end_line(s_)) return rc;
        ++i;
      } else {
        if (on()) literal_ += c;
        ++i;
      }
    }
    if (!frames_.empty()) return QO_INVALID_PARAM_VALUE;
    return flush();
  }

 private:
  struct Frame {
    bool outer;  // the enclosing steps are written
    bool holds;  // this branch's condition holds
  };

  bool on() const { return frames_.empty() || (frames_.back().outer && frames_.back().holds); }

  int flush() {
    if (literal_.empty()) return 0;
    int rc = db_sql_string_append(s_, literal_.c_str());
    literal_.clear();
    return rc;
  }

  const VYRWCHAR* text(std::string_view n, bool* known) const {
    *known = true;
    if (n == "L") return ss_.lineage_text;
    if (n == "LD") return ss_.difference_lineage_text;
    if (n == "LS") return ss_.source_only_text;
    if (n == "LX") return ss_.difference_only_text;
    if (n == "LP") return ss_.past_text;
    *known = false;
    return nullptr;
  }
  const VYRWCHAR* name(std::string_view n) const {
    if (n == "T") return names_.table;
    if (n == "A") return names_.adds;
    if (n == "D") return names_.deletes;
    if (n == "SL") return names_.lineages;
    if (n == "r") return names_.rowid;
    if (n == "alias") return names_.alias;
    return nullptr;
  }
  bool holds(std::string_view n) {
    if (n == "S") return ss_.state_id != 0;
    if (n == "DS") return ss_.difference_state_id != 0;
    bool known = false;
    const VYRWCHAR* t = text(n, &known);
    if (known) return t && (!policy_.empty_part_is_missing || t[0]);
    return pieces_.condition(n);
  }
  int put(const VYRWCHAR* w) { return w && w[0] ? db_sql_string_append_w(s_, w) : 0; }

  int token(std::string_view t) {
    if (t.empty()) return QO_INVALID_PARAM_VALUE;
    // Conditions are followed even where nothing is written, to find their ends.
    if (t[0] == '?') {
      const bool negate = t.size() > 1 && t[1] == '!';
      const bool outer = on();
      bool h = outer && holds(t.substr(negate ? 2 : 1));
      frames_.push_back({outer, negate ? !h : h});
      return 0;
    }
    if (t == ":") {
      if (frames_.empty()) return QO_INVALID_PARAM_VALUE;
      frames_.back().holds = !frames_.back().holds;
      return 0;
    }
    if (t == "/") {
      if (frames_.empty()) return QO_INVALID_PARAM_VALUE;
      frames_.pop_back();
      return 0;
    }
    if (!on()) return 0;
    if (const VYRWCHAR* n = name(t)) return put(n);
    bool known = false;
    if (const VYRWCHAR* l = text(t, &known); known) return put(l);
    if (t[0] == '+') {
      const VYRWCHAR* l = text(t.substr(1), &known);
      if (!known) return QO_INVALID_PARAM_VALUE;
      pieces_.count(l);
      return 0;
    }
    const size_t blank = t.find(' ');
    const std::string_view head = t.substr(0, blank);
    const std::string_view arg = blank == std::string_view::npos ? std::string_view() : t.substr(blank + 1);
    if (head == "W") {
      const VYRWCHAR* l = text(arg, &known);
      if (!known) return QO_INVALID_PARAM_VALUE;
      return put(where_part(l));
    }
    return pieces_.piece(head, arg, s_);
  }

  const VersionFilterPolicy& policy_;
  VersionFilterPieces& pieces_;
  const VersionFilterNames& names_;
  const DB_STATE_SELECT& ss_;
  SQL_STRING* s_;
  std::string literal_;
  std::vector<Frame> frames_;
};

}  // namespace

bool db_version_filter_known(const VersionFilterPolicy& policy, int32_t kind) {
  return find_kind(policy, kind) != nullptr;
}

int db_version_filter_write(const VersionFilterPolicy& policy, VersionFilterPieces& pieces,
                            const VersionFilterNames& names, const DB_STATE_SELECT& select, SQL_STRING* s,
                            VYR_ERRLOG* log) {
  if (!s) return QO_INVALID_POINTER;
  const VersionFilterKind* kind = find_kind(policy, select.filter_type);
  if (!kind || !kind->steps) return QO_INVALID_PARAM_VALUE;
  const uint64_t start = s->used / 2;
  Writer w(policy, pieces, names, select, s);
  if (int rc = w.run(kind->steps)) return rc;
  if (kind->log_format) {
    const uint64_t from = policy.log_whole_text ? 0 : start;
    const VYRWCHAR* written = s->text ? s->text + from : u"";
    if (kind->log_length)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, kind->log_format, int(s->used / 2 - from), written);
    else
      MUB_print_vyrerr(log, VYR_LOG_DIAG, kind->log_format, written);
  }
  return 0;
}

}  // namespace vyr::common
