#include "versioning/ora_version_select_list.h"

#include <string>

#include "catalog/ora_column_sync.h"
#include "connection/ora_instance.h"
#include "stream/ora_select_list.h"
#include "vyr/backend/registration.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// One piece of an append: narrow literal or wide text (null appends nothing).
struct Piece {
  const char* n = nullptr;
  const VYRWCHAR* w = nullptr;
  Piece(const char* s) : n(s) {}
  Piece(const VYRWCHAR* s) : w(s) {}
  Piece(const U& s) : w(s.c_str()) {}
};

int put(SQL_STRING* s, std::initializer_list<Piece> pieces) {
  for (const Piece& p : pieces) {
    const int rc = p.n ? db_sql_string_append(s, p.n) : p.w ? db_sql_string_append_w(s, p.w) : 0;
    if (rc != 0) return rc;
  }
  return 0;
}

#define TRY(expr)                     \
  do {                                \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

bool same(const VYRWCHAR* a, const char16_t* b) { return a && vyr::core::wequal_nocase(a, b); }
bool same(const VYRWCHAR* a, const VYRWCHAR* b, int) { return a && b && vyr::core::wequal_nocase(a, b); }

bool is_base(const VYRWCHAR* alias) { return same(alias, u"b"); }
bool first_letter(const VYRWCHAR* alias, char16_t c) {
  return alias && (alias[0] == c || alias[0] == char16_t(c - 32));
}

// An alias may go before the column: a plain identifier, not the word null nor an
// expression.
bool qualifiable(DB_INSTANCE* inst, const VYRWCHAR* column) {
  return !same(column, u"null") && DB_check_identifier(inst, column) == 0;
}

bool st_geometry_exploded(const OraVersionListTable& t) {
  return t.layer && (t.layer->eflags & kQueryStGeometry) && !t.whole_objects;
}

// "1 st_<column>$" in the base branch, "2 st_<column>$" in the adds branch: the value
// tells the fetch which table an exploded shape came from.
int marker(SQL_STRING* s, const OraVersionListTable& t, const VYRWCHAR* alias) {
  return put(s, {is_base(alias) ? "1 st_" : "2 st_", t.layer->spatial_column, "$"});
}

int state_id(SQL_STRING* s, bool base, const VYRWCHAR* alias) {
  return base ? put(s, {",0 VYR_STATE_ID"}) : put(s, {",", alias, ".VYR_STATE_ID"});
}

// Whether the array fetch reads this table's rows by row id: one of its registered
// columns is a long binary column (a list of `wanted_columns` narrows the search to
// those). The hook's code on failure; no hook, no such column.
int row_id_wanted(DB_INSTANCE* inst, const OraVersionListTable& t, bool* wanted) {
  *wanted = false;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.column_defs_hook || !t.table) return 0;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int32_t rc = hooks.column_defs_hook(hooks.server_context, t.table, &records, &n);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < n && !*wanted; ++i) *wanted = (records[i].object_flags & kColLongRaw) != 0;
  if (records && hooks.column_defs_release) hooks.column_defs_release(n, records);
  return 0;
}

}  // namespace

int32_t S_make_st_geometry_columns(SQL_STRING* s, const VYRWCHAR* alias, const VYRWCHAR* column, bool first) {
  static const char* const kAttributes[] = {
      "points as st_points", "numpts as st_numpts", "entity as st_entity", "minx as st_minx",
      "miny as st_miny",     "maxx as st_maxx",     "maxy as st_maxy",     "minz as st_minz",
      "maxz as st_maxz",     "minm as st_minm",     "maxm as st_maxm",     "area as st_area$",
      "len as st_len$"};
  bool lead = !first;
  for (const char* a : kAttributes) {
    TRY(put(s, {lead ? "," : "", alias, ".", column, ".", a}));
    lead = true;
  }
  return put(s, {",", alias, ".", "rowid as st_rowid"});
}

int32_t S_make_select_list(DB_INSTANCE* inst, const OraVersionListTable& t, const VYRWCHAR* alias, bool force_rowid,
                           const VYRWCHAR* extra_column, const DB_LOGFILE_INFO* log, SQL_STRING* s) {
  if (!inst || !t.entry || !alias || !s) return QO_INVALID_POINTER;
  const DB_STATE_SELECT_TABLE& e = *t.entry;
  const bool base = is_base(alias);
  bool exploded_due = false, log_column_present = false;
  for (int16_t h = 0; h < e.column_count; ++h) {
    const VYRWCHAR* k = e.columns[h];
    if (h > 0) TRY(put(s, {","}));
    if (st_geometry_exploded(t) && same(k, t.layer->spatial_column, 0)) {
      TRY(marker(s, t, alias));
      exploded_due = true;
    } else if (base && same(k, u"VYR_STATE_ID")) {
      TRY(put(s, {"0 ", k}));
    } else if (qualifiable(inst, k)) {
      TRY(put(s, {alias, ".", k}));
    } else {
      TRY(put(s, {k}));
    }
    if (log && same(k, log->column_name, 0)) log_column_present = true;
    if (h + 1 == e.column_count && t.large_objects) {
      bool wanted = false;
      TRY(row_id_wanted(inst, t, &wanted));
      if (wanted || force_rowid) {
        TRY(put(s, {",", alias, ".", "rowid union_rowid"}));
        TRY(state_id(s, base, alias));
      }
      TRY(put(s, {" "}));
    }
  }
  if (log && !log_column_present) TRY(put(s, {",", alias, ".", log->column_name, " "}));
  if (exploded_due)
    TRY(S_make_st_geometry_columns(s, alias, extra_column ? extra_column : t.layer->spatial_column, false));
  return db_sql_string_end_line(s);
}

int32_t S_make_select_list_with_shape(DB_INSTANCE* inst, const OraVersionListTable& t, const VYRWCHAR* alias,
                                      bool shape, const VYRWCHAR* shape_column, SQL_STRING* s) {
  if (!inst || !t.entry || !alias || !s) return QO_INVALID_POINTER;
  const DB_STATE_SELECT_TABLE& e = *t.entry;
  const bool base = first_letter(alias, u'b');
  for (int16_t h = 0; h < e.column_count; ++h) {
    const VYRWCHAR* k = e.columns[h];
    if (h > 0) TRY(put(s, {","}));
    if (base && same(k, u"VYR_STATE_ID")) {
      TRY(put(s, {"0 ", k}));
    } else if (shape && (same(k, shape_column, 0) || same(k, u"QO_ANNO_CAD_DATA"))) {
      TRY(put(s, {"1 ", k}));
    } else if (qualifiable(inst, k)) {
      TRY(put(s, {alias, ".", k}));
    } else {
      TRY(put(s, {k}));
    }
    if (h + 1 == e.column_count && t.large_objects) {
      bool wanted = false;
      TRY(row_id_wanted(inst, t, &wanted));
      if (wanted) {
        TRY(put(s, {",", alias, ".", "rowid union_rowid"}));
        TRY(state_id(s, base, alias));
      }
      TRY(put(s, {" "}));
    }
  }
  return db_sql_string_end_line(s);
}

}  // namespace vyr::ora
