/*
 * Builds the column text of one branch of a versioned read, appending piece by piece to the
 * caller's SQL_STRING and returning the first nonzero code an append or hook gives.
 * S_make_select_list takes its columns either from the table's entry or, when
 * S_use_fetch_properties and S_is_layer_table both agree, from the array fetch's properties, whose
 * flags then add further items. S_check_for_vyr_state_id edits those properties, so it has to run
 * before the list that reads them. Nothing is remembered between calls: the two branches line up
 * only when they are made with the same arguments apart from the alias.
 */
#include "versioning/ora_version_select_list.h"

#include <algorithm>
#include <string>

#include "catalog/ora_column_sync.h"
#include "catalog/ora_names.h"
#include "connection/ora_instance.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_select_list.h"
#include "vyr/backend/registration.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Narrow literals and wide texts appended in order (a null piece appends nothing).
int put(SQL_STRING* s, std::initializer_list<SQL_STRING_PIECE> pieces) { return db_sql_string_append_pieces(s, pieces); }

// Leaves the enclosing function with the code when it is not 0, so a list that fails midway stays
// half written in the string.
#define TRY(expr)                     \
  do {                                \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

bool same(const VYRWCHAR* a, const char16_t* b) { return a && vyr::core::wequal_nocase(a, b); }
// The unused int only tells this overload from the one that takes a literal. A null on either side
// matches nothing, so no column equals a missing spatial column or row-id column.
bool same(const VYRWCHAR* a, const VYRWCHAR* b, int) { return a && b && vyr::core::wequal_nocase(a, b); }

bool is_base(const VYRWCHAR* alias) { return same(alias, u"b"); }
// `c` has to be a lower-case ASCII letter: subtracting 32 gives its capital, as 0x62 (b) becomes
// 0x42 (B). An empty alias matches neither.
bool first_letter(const VYRWCHAR* alias, char16_t c) {
  return alias && (alias[0] == c || alias[0] == char16_t(c - 32));
}

// An alias may go before the column: a plain identifier, not the word null nor an
// expression.
bool qualifiable(DB_INSTANCE* inst, const VYRWCHAR* column) {
  return !same(column, u"null") && DB_check_identifier(inst, column) == 0;
}

// True when the shape is read as separate attribute columns. It also proves that there is a layer,
// which marker relies on when it reads t.layer without a check.
bool st_geometry_exploded(const OraVersionListTable& t) {
  return t.layer && (t.layer->eflags & kQueryStGeometry) && !t.whole_objects;
}

// "1 st_<column>$" in the base branch, "2 st_<column>$" in the adds branch: the value
// tells the fetch which table an exploded shape came from.
int marker(SQL_STRING* s, const OraVersionListTable& t, const VYRWCHAR* alias) {
  return put(s, {is_base(alias) ? "1 st_" : "2 st_", t.layer->spatial_column, "$"});
}

// The leading comma is part of the item, so this may only follow something already written: ",0
// VYR_STATE_ID" for base rows, ",a.VYR_STATE_ID" for alias a.
int state_id(SQL_STRING* s, bool base, const VYRWCHAR* alias) {
  return base ? put(s, {",0 VYR_STATE_ID"}) : put(s, {",", alias, ".VYR_STATE_ID"});
}

// Whether the array fetch reads this table's rows by row id: one of its registered
// columns is a long binary column. No hook, no such column.
int row_id_wanted(DB_INSTANCE* inst, const OraVersionListTable& t, bool* wanted) {
  std::vector<OraLongRawColumn> longs;
  const int32_t rc = db_registered_long_raw_columns(inst, t.table, &longs);
  *wanted = !longs.empty();
  return rc;
}

}  // namespace

// With alias b, column SHAPE and `first` true the text starts "b.SHAPE.points as
// st_points,b.SHAPE.numpts as st_numpts" and ends ",b.rowid as st_rowid". Both branches go through
// this one array, which keeps the attributes in the same order on each side of the UNION ALL.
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

bool S_use_fetch_properties(const OraVersionListTable& t) {
  const OraFetchProperties* p = t.properties;
  // One of these is enough to give the list back to the entry's own columns.
  if (!p || t.own_statement || t.where_text || t.update_condition || t.stream_log || t.expression_items) return false;
  if (t.layer && t.layer->eflags && t.object_fetch_mode == 1) return false;
  if (p->shape_index < 0 && p->rowid_index < 0 && !t.array_fetch_serves) return false;
  return (p->flags & kFetchNotDriving) == 0;
}

bool S_is_layer_table(DB_INSTANCE* inst, const OraVersionListTable& t) {
  if (!t.layer || !t.table || !inst) return false;
  OraTableName name;
  // A name that does not parse counts as another table, not as an error; the list then follows the
  // entry's columns.
  if (db_parse_table_name(t.table, db_connected_user(inst), &name) != 0) return false;
  return vyr::core::wequal_nocase(db_strip_identifier_quotes(name.owner), t.layer->owner) &&
         vyr::core::wequal_nocase(db_strip_identifier_quotes(name.table), t.layer->table_name);
}

// Missing or out-of-range arguments are no error: nothing changes and 0 comes back. The flag set
// at the end makes a second call on the same properties do nothing, so the column is not added
// twice.
int32_t S_check_for_vyr_state_id(DB_INSTANCE* inst, OraFetchProperties* p, const DB_STATE_SELECT* select,
                                 int32_t index) {
  if (!p || !select || !select->tables || index < 0 || index >= select->table_count) return 0;
  if (p->flags & kFetchStateId) return 0;
  const DB_STATE_SELECT_TABLE& e = select->tables[index];
  bool listed = false;
  for (int16_t h = 0; h < e.column_count && !listed; ++h) listed = same(e.columns[h], u"VYR_STATE_ID");
  if (!listed) return 0;
  if (inst)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "S_check_for_vyr_state_id: DB_SELECT_STATE_ID_FLAG not set in properties.flags\n");
  OraFetchColumn c;
  c.name = u"vyr_state_id";
  c.type = 11;
  c.size = 24;
  c.attributes[2] = 3;
  c.define_length = 24;
  c.define_type = 6;
  // The new column goes behind the described and the added ones, at position 4 for 3 described and
  // 1 added, so stored indexes below that position still name the same columns. The min keeps the
  // insert inside the vector when the counts exceed its size.
  const size_t at = size_t(p->described + p->added);
  p->columns.insert(p->columns.begin() + std::min(at, p->columns.size()), c);
  ++p->added;
  p->flags |= kFetchStateId;
  return 0;
}

int32_t S_make_select_list(DB_INSTANCE* inst, const OraVersionListTable& t, const VYRWCHAR* alias, bool force_rowid,
                           const VYRWCHAR* extra_column, const DB_LOGFILE_INFO* log, SQL_STRING* s) {
  if (!inst || !t.entry || !alias || !s) return QO_INVALID_POINTER;
  const DB_STATE_SELECT_TABLE& e = *t.entry;
  const bool base = is_base(alias);
  const OraFetchProperties* p = t.properties;
  const bool props = p && S_use_fetch_properties(t) && S_is_layer_table(inst, t);
  // Added columns lie past `described`, so the loop below does not visit them; the flags write
  // them afterwards.
  const int32_t n = props ? std::min<int32_t>(p->described, int32_t(p->columns.size())) : e.column_count;
  // Null for an index out of range, -1 included, which lets the flag steps below skip a column the
  // properties do not hold.
  const auto prop_name = [&](int32_t i) -> const VYRWCHAR* {
    return i >= 0 && size_t(i) < p->columns.size() ? p->columns[size_t(i)].name.c_str() : nullptr;
  };
  bool wrote = false, exploded_due = false, exploded_written = false, log_column_present = false;
  bool shape_seen = false, rowid_column_seen = false, rowid_written = false, state_written = false;
  // One expression on the shape column: the other columns come first, as they are.
  const bool shape_only = n == 1 && t.shape_expression &&
                          ((props && p->shape_index == 0) ||
                           (t.layer && e.column_count > 0 && same(e.columns[0], t.layer->spatial_column, 0)));
  // Each name brings its own trailing comma and `wrote` stays false, so the shape item follows
  // without a second one. This writes something only when the properties drive the list: otherwise
  // n is the entry's column count, and 1 leaves the loop no column.
  if (shape_only)
    for (int16_t h = 0; h + 1 < e.column_count; ++h)
      if (!same(e.columns[h], e.rowid_column, 0)) TRY(put(s, {alias, ".", e.columns[h], ","}));
  for (int32_t h = 0; h < n; ++h) {
    const VYRWCHAR* k = nullptr;
    bool as_marker = false;
    if (props) {
      if (h == p->unselected[0] || h == p->unselected[1]) continue;
      // The properties give the order, the entry decides what is selected and how it is spelled: a
      // described column the entry lacks is dropped.
      for (int16_t c = 0; c < e.column_count && !k; ++c)
        if (same(e.columns[c], prop_name(h), 0)) k = e.columns[c];
      if (!k) continue;
      if (h == p->shape_index) {
        as_marker = st_geometry_exploded(t);
        shape_seen = true;
      }
      if (h == p->rowid_index) rowid_column_seen = true;
    } else {
      k = e.columns[h];
      // The marker stands in the shape's place; exploded_due records that the attributes
      // themselves still have to follow at the end of the list.
      if (st_geometry_exploded(t) && same(k, t.layer->spatial_column, 0)) as_marker = exploded_due = true;
    }
    // The comma goes before an item rather than after it, because a column skipped above must not
    // leave one behind.
    if (wrote) TRY(put(s, {","}));
    wrote = true;
    if (as_marker) {
      TRY(marker(s, t, alias));
    } else if (base && same(k, u"VYR_STATE_ID")) {
      TRY(put(s, {"0 ", k}));
    } else if (qualifiable(inst, k)) {
      TRY(put(s, {alias, ".", k}));
    } else {
      TRY(put(s, {k}));
    }
    if (log && same(k, log->column_name, 0)) log_column_present = true;
    if (h + 1 == n && t.large_objects) {
      bool wanted = false;
      TRY(row_id_wanted(inst, t, &wanted));
      if (wanted || force_rowid) {
        TRY(put(s, {",", alias, ".", "rowid union_rowid"}));
        TRY(state_id(s, base, alias));
        // Keeps the kFetchAddRowId and kFetchStateId steps below from selecting the same two names
        // again.
        rowid_written = state_written = true;
      }
      TRY(put(s, {" "}));
    }
  }
  if (props) {
    const auto lead = [&]() { return wrote ? "," : ""; };
    // The loop did not come across the shape, so it is added here. When exploded it needs marker
    // and attributes; the marker text already ends in a comma, hence `first` is true.
    if (extra_column && !shape_seen) {
      if (!st_geometry_exploded(t)) {
        TRY(put(s, {lead(), alias, ".", extra_column}));
      } else {
        TRY(put(s, {lead(), base ? "1 st_" : "2 st_", t.layer->spatial_column, "$,"}));
        TRY(S_make_st_geometry_columns(s, alias, extra_column, true));
        exploded_written = true;
      }
      wrote = true;
    }
    if (p->added > 0) {
      if ((p->flags & kFetchAddRowIdColumn) && !rowid_column_seen && prop_name(p->rowid_index))
        TRY(put(s, {",", alias, ".", prop_name(p->rowid_index)}));
      if ((p->flags & kFetchExtra1) && prop_name(p->extra[0])) TRY(put(s, {",", alias, ".", prop_name(p->extra[0])}));
      if ((p->flags & kFetchExtra2) && prop_name(p->extra[1])) TRY(put(s, {",", alias, ".", prop_name(p->extra[1])}));
    }
    if ((p->flags & kFetchAddRowId) && !rowid_written) TRY(put(s, {",", alias, ".", "rowid union_rowid"}));
    if ((p->flags & kFetchStateId) && !state_written) TRY(state_id(s, base, alias));
    bool shape_done = true;
    if ((p->flags & kFetchAddShape) && p->shape_index >= 0) {
      // The caller's column wins over the names in the properties. If the step above already
      // listed its attributes, exploded_written keeps them from being listed twice.
      const VYRWCHAR* shape = extra_column;
      if (!shape) {
        const size_t i = size_t(p->shape_index);
        shape = (p->flags & kFetchShapeFromColumns) ? prop_name(p->shape_index)
                : i < p->second_names.size()        ? p->second_names[i].c_str()
                                                    : nullptr;
      }
      if (!shape) {
        TRY(put(s, {" "}));
        shape_done = false;
      } else if (t.whole_objects) {
        TRY(put(s, {",", alias, ".", shape, ".", "points"}));
      } else if (!exploded_written) {
        TRY(S_make_st_geometry_columns(s, alias, shape, !wrote));
        exploded_written = true;
      }
    }
    if (shape_done) TRY(put(s, {" "}));
  }
  if (log && !log_column_present) TRY(put(s, {",", alias, ".", log->column_name, " "}));
  // Only a list that follows the entry's columns gets here, since exploded_due is not set when the
  // properties drive.
  if (exploded_due && !exploded_written)
    TRY(S_make_st_geometry_columns(s, alias, extra_column ? extra_column : t.layer->spatial_column, false));
  return db_sql_string_end_line(s);
}

// Follows the entry's columns only and ignores the fetch properties. An alias such as b1 counts as
// the base branch here, while S_make_select_list accepts just b.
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
      // The column's name follows the constant, as in "1 SHAPE", so the item keeps its name in the
      // derived table.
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
