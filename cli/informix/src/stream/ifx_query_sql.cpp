/*
 * Builds a layer query's SQL in pieces and remembers, for each marker, which value belongs to it.
 * The select, from and where builders each fill a QueryText, the envelope and layer functions join
 * these with the shape and row id columns they lack, and db_bind_query_markers then binds the
 * values in marker order. ODBC parameters are positional, so the marker list has to follow the
 * text: marker() and fragment() record a marker with its `?`, while appending a plain string
 * records none.
 */
#include "stream/ifx_query_sql.h"

#include <cstring>
#include <string>

#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// The shape functions of the client API whose argument is the spatial column.
constexpr const char16_t* kShapeFunctions[] = {u"st_numpoints", u"qo_vyrentity", u"qo_xmin",  u"qo_xmax",     u"qo_ymin",
                                               u"qo_ymax",      u"qo_zmin",      u"qo_zmax",  u"qo_mmin",     u"qo_mmax",
                                               u"qo_area",      u"qo_length",    u"qo_anno_text"};
constexpr char16_t kArchiveCurrent[] = u"KWX_TO_DATE = DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";


// A column text with a table part and a shape function ("o.t.qo_xmin(shape)") written
// over the table's column ("qo_xmin(o.t.shape)"); empty when it is none.
std::u16string shape_function_over_table(std::u16string_view column) {
  // Only the part before the parenthesis is searched for a dot. "qo_xmin(o.t.shape)" has none
  // there, so it comes back empty and the caller keeps the column as written.
  const size_t open = column.find(u'(');
  const std::u16string_view head = column.substr(0, open);
  const size_t dot = head.rfind(u'.');
  if (open == std::u16string_view::npos || dot == std::u16string_view::npos) return u"";
  const std::u16string_view function = head.substr(dot + 1);
  for (const char16_t* f : kShapeFunctions) {
    if (!vyr::core::wequal_nocase(function, f)) continue;
    // The last closing parenthesis ends the argument, and what follows it, such as a column alias,
    // is kept behind the rewritten call.
    const size_t close = column.rfind(u')');
    if (close == std::u16string_view::npos || close < open) return u"";
    return std::u16string(function) + u"(" + std::u16string(head.substr(0, dot)) + u"." +
           std::u16string(column.substr(open + 1, close - open - 1)) + u")" + std::u16string(column.substr(close + 1));
  }
  return u"";
}

// The layer's column named plainly (any case) or delimited, as the server names it when it
// reads a row's shape: a delimited name is its exact text, which for a plain column is
// the name as Informix folds it (lower case).
bool is_spatial_column(const QuerySpec& q, std::u16string_view column) {
  if (q.spatial_column.empty()) return false;
  const std::u16string last = db_last_name_part(column);
  if (last.size() < 3 || last.front() != u'"' || last.back() != u'"')
    return vyr::core::wequal_nocase(last, q.spatial_column);
  // With a spatial column "Shape", the delimited names "Shape" and "shape" match but "SHAPE" does
  // not: the first is the exact text, the second its lower-case form.
  const std::u16string_view inner = std::u16string_view(last).substr(1, last.size() - 2);
  if (inner == q.spatial_column) return true;
  if (inner.size() != q.spatial_column.size()) return false;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char16_t c = q.spatial_column[i];
    if (inner[i] != (c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c)) return false;
  }
  return true;
}

// The stream's table as a column qualifier: its alias where a state's rows stand for it.
std::u16string target_qualifier(const QuerySpec& q) {
  return q.target_alias.empty() ? q.target.owner + u"." + q.target.table : q.target_alias;
}

// " and " or " where " before a condition, as the text holds one or not.
void and_or_where(QueryText* where, const char16_t* and_word, const char16_t* where_word) {
  *where += where->empty() ? where_word : and_word;
}

// The driver reads the buffer and the indicator when the statement executes, not here, so `v` must
// stay in place until then. Empty bytes are passed as a null buffer, and the indicator tells
// whether that is a NULL or an empty value.
int bind_value(vyr::odbc::CliCursor* cursor, SQLUSMALLINT n, MarkerValue* v) {
  const SQLRETURN r = cursor->bindParameterTo(n, v->c_type, v->sql_type, v->column_size, 0,
                                              v->bytes.empty() ? nullptr : v->bytes.data(), SQLLEN(v->bytes.size()),
                                              &v->indicator);
  return SQL_SUCCEEDED(r) ? 0 : QO_DB_IO_ERROR;
}

}  // namespace

QueryText& QueryText::operator+=(std::u16string_view text) {
  text_ += text;
  return *this;
}

// If two client values are counted and a marker with index 4 is added, the count becomes 5, and
// the next `?` of a fragment takes value 5. A lower index leaves the count alone.
void QueryText::marker(MarkerKind kind, int32_t index) {
  text_ += u'?';
  markers_.push_back({kind, index});
  // A fragment written after it takes the client's values that follow.
  if (kind == MarkerKind::kUserValue && index >= user_values_) user_values_ = index + 1;
}

int QueryText::fragment(std::u16string_view text) {
  // The check comes before the first append, so a refused fragment leaves text and markers as they
  // were.
  if (int rc = vyr::common::db_sql_fragment_check(std::u16string(text))) return rc;
  char16_t quote = 0;
  for (char16_t c : text) {
    // A `?` inside a literal or a delimited name is plain text and gets no marker. A doubled quote
    // closes and reopens the literal at once, so the `?` in 'it''s ?' still counts as quoted.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?') {
      markers_.push_back({MarkerKind::kUserValue, user_values_++});
    }
    text_ += c;
  }
  return 0;
}

// Each text numbers its client values from 0 while it is built alone. When a select list with one
// value is joined by a where with two, the latter's 0 and 1 become 1 and 2. Markers of other kinds
// keep their index.
QueryText& QueryText::operator+=(const QueryText& other) {
  text_ += other.text_;
  for (QueryMarker m : other.markers_) {
    // The client's values go on in the order their texts are joined.
    if (m.kind == MarkerKind::kUserValue) m.index = user_values_++;
    markers_.push_back(m);
  }
  return *this;
}

bool QueryText::ends_with(std::u16string_view suffix) const {
  return text_.size() >= suffix.size() && std::u16string_view(text_).substr(text_.size() - suffix.size()) == suffix;
}

std::u16string db_last_name_part(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? name : name.substr(dot + 1));
}

std::u16string db_query_table_name(const QueryTable& t) {
  return (t.database.empty() ? u"" : t.database + u":") + t.owner + u"." + t.table;
}

// Every column is written with a comma behind it, and the last comma is turned into a space at the
// end. `shape_selected` tells the caller whether the shape is already in the list, so that it need
// not be added again.
int db_query_select_list_build(const QuerySpec& q, QueryText* out, bool* shape_selected) {
  *out = QueryText{};
  *shape_selected = false;
  *out += u"select ";
  if (!q.prefix.empty()) *out += q.prefix + u" ";
  for (const std::u16string& column : q.columns) {
    // The row id is read from the registered row id column but keeps the name the client asked
    // for. It is qualified by the alias when there is one, because SQL then no longer accepts the
    // table's own name.
    if (vyr::core::wequal_nocase(column, u"QO_ROW_ID")) {
      if (q.target.table.empty()) return QO_NO_OUTPUT_BUFFER;
      if (q.rowid_column.empty()) return QO_NO_VYR_ROWID_COLUMN;
      *out += u" " + (q.target_alias.empty() ? db_query_table_name(q.target) : q.target_alias) + u"." +
              q.rowid_column + u" " + column + u", ";
      continue;
    }
    // "o.t.shape" becomes "QO_AsVyr(o.t.shape) shape", so the result column still has its plain
    // name.
    if (is_spatial_column(q, column)) {
      *out += u" QO_AsVyr(" + column + u") " + db_last_name_part(column) + u", ";
      *shape_selected = true;
      continue;
    }
    // A client that wrote the conversion itself has selected the shape too.
    if (column.find(u"QO_AsVyr(") != std::u16string::npos) *shape_selected = true;
    const std::u16string over_table = shape_function_over_table(column);
    *out += u" ";
    if (int rc = out->fragment(over_table.empty() ? column : over_table)) return rc;
    *out += u", ";
  }
  // The last column's comma is still in place here and separates the annotation, which therefore
  // adds none. Without an annotation that comma is the one replaced below.
  if (*shape_selected && q.annotation) *out += u" QO_Anno_Text(" + q.spatial_column + u")::VARCHAR(254) ";
  if (out->ends_with(u", ")) out->replace_at(out->size() - 2, u' ');
  return 0;
}

int db_query_from_list_build(const QuerySpec& q, QueryText* out) {
  *out = QueryText{};
  *out += u"from ";
  // DISTINCT keeps a key stored twice in the keyset from doubling the rows it joins. The matching
  // condition on KS is added by db_query_where_build, and one without the other gives an invalid
  // or unrestricted query.
  if (q.keyset) {
    *out += u" (SELECT DISTINCT " + q.keyset->value_column + u" FROM " + q.keyset->keyset_table +
            u" WHERE keyset_id = ";
    out->marker(MarkerKind::kKeysetId);
    *out += u" ) KS,";
  }
  // A table with a versioned text is replaced by that text at the same index; the others go by
  // name.
  const auto table_item = [&](size_t i) {
    if (i < q.versioned.size() && !q.versioned[i].empty()) {
      *out += u" ";
      *out += q.versioned[i];
      *out += u" ";
    } else {
      *out += u" " + db_query_table_name(q.tables[i]) + u" ";
    }
  };
  if (!q.joins.empty()) {
    for (size_t k = 0; k < q.joins.size(); ++k) {
      const QueryJoin& j = q.joins[k];
      // A join with a left table starts a new item of the from list, after a comma unless it is
      // the first. A negative left continues the chain before it: (0, words, 1) and then (-1,
      // words, 2) give "t0 words t1 words t2".
      if (j.left >= 0) {
        if (k > 0) *out += u",";
        table_item(size_t(j.left));
      }
      *out += j.words;
      if (j.right >= 0) table_item(size_t(j.right));
      if (j.condition.empty()) continue;
      *out += u" ON (";
      if (int rc = out->fragment(j.condition)) return rc;
      *out += u") ";
    }
    *out += q.moments_join;
    return 0;
  }
  for (size_t i = 0; i < q.tables.size(); ++i) {
    const QueryTable& t = q.tables[i];
    // The keyset table is already read inside the KS subquery, so listing it again would add an
    // unjoined table.
    if (q.keyset && t.table == q.keyset->keyset_table) continue;
    if (i < q.versioned.size() && !q.versioned[i].empty()) {
      *out += u" ";
      *out += q.versioned[i];
      *out += u" ,";
      continue;
    }
    *out += u" " + db_query_table_name(t) + u" ,";
  }
  // This also takes away the comma behind KS when no other table followed it.
  if (out->ends_with(u",")) out->replace_at(out->size() - 1, u' ');
  *out += q.moments_join;
  return 0;
}

// Conditions are joined in a fixed order: the client's, the prepared ones, log file, keyset,
// archive and moments. Each part asks whether the text is still empty to choose between "where"
// and "and", so any of them may be the first.
int db_query_where_build(const QuerySpec& q, QueryText* out) {
  *out = QueryText{};
  const size_t start = q.where.find_first_not_of(u" \t");
  std::u16string_view where = start == std::u16string::npos ? u"" : std::u16string_view(q.where).substr(start);
  // The client may give its condition with or without the leading keyword; a second "where" would
  // break the statement.
  if (where.size() >= 6 && vyr::core::wequal_nocase(where.substr(0, 6), u"where ")) where = where.substr(6);
  if (where.find_first_not_of(u" \t") != std::u16string_view::npos) {
    *out += u" where (";
    // The parentheses around the client's condition keep an OR in it from escaping the conditions
    // that follow: "a = 1 or b = 2" would otherwise let rows with a = 1 past all of them.
    if (int rc = out->fragment(where)) return rc;
    *out += u")";
  }
  for (const std::u16string& c : q.conditions) {
    and_or_where(out, u" and ", u" where ");
    *out += c;
  }
  if (const QueryLogfile* lf = q.logfile) {
    QueryTable table = lf->table;
    std::u16string column = lf->rowid_column;
    // For this kind the rows are matched on the query's own target table, and the log file's row
    // id column, if it names one, goes before the registered one.
    if (lf->kind == 2) {
      table = q.target;
      if (column.empty()) column = q.rowid_column;
      if (column.empty()) return QO_LOG_NO_ROWID_COLUMN;
    }
    and_or_where(out, u" and ", u" where ");
    *out += u" " + db_query_table_name(table) + u"." + column + u" IN ( SELECT DISTINCT LF_.vyr_row_id FROM " +
            lf->data_table + u" LF_ ";
    // A standalone log file without ids keeps no data id to select by.
    if (!(lf->own_data_table && lf->ids == 0)) {
      *out += u"WHERE LF_.logfile_data_id = ";
      out->marker(MarkerKind::kLogfileDataId);
      *out += u" ";
    }
    *out += u") ";
  }
  if (const QueryKeyset* ks = q.keyset) {
    and_or_where(out, u" AND ", u" WHERE ");
    *out += u" (KS." + ks->value_column + u" = " + ks->table + u"." + ks->key_column + u") ";
  }
  if (q.kind == 6 && q.archived) {
    and_or_where(out, u" AND ", u" WHERE ");
    *out += kArchiveCurrent;
  }
  if (!q.moments_condition.empty()) {
    and_or_where(out, u" AND ", u" WHERE ");
    *out += q.moments_condition;
  }
  return 0;
}

int db_query_envelope_text(const QuerySpec& q, const QueryText& select, const QueryText& from,
                           const QueryText& where, const EnvelopeQuery& e, QueryText* out, int32_t* shape_index,
                           int32_t* rowid_index) {
  *out = select;
  // Columns count from 0, so a column just appended has as its index the number of commas up to
  // it: "select a, b" with the shape added holds two commas, and the shape is column 2.
  const auto commas = [&] {
    int32_t n = 0;
    for (char16_t c : out->text()) n += c == u',';
    return n;
  };
  // The shape goes in before the row id. An index is written only when its column is added here;
  // otherwise the caller's value stays.
  if (e.fetch_shape && !e.shape_selected) {
    *out += u", QO_AsVyr(" + q.spatial_column + u") " + db_last_name_part(q.spatial_column) + u" ";
    *shape_index = commas();
  }
  if (!e.rowid_selected) {
    if (q.rowid_column.empty()) return QO_LOG_NO_ROWID_COLUMN;
    *out += u", " + target_qualifier(q) + u"." + q.rowid_column + u" ";
    *rowid_index = commas();
  }
  *out += from;
  *out += where;
  *out += where.empty() ? u" where " : u" and ";
  *out += u"QO_EnvelopesIntersect(" + target_qualifier(q) + u"." + q.spatial_column +
          u", QO_GeomFromVyr(";
  // The envelope's marker follows those of the select list, from and where, and precedes those of
  // the tail, which is the order they are bound in.
  out->marker(MarkerKind::kEnvelope);
  *out += u", NULL, " + vyr::core::widen(std::to_string(e.srid)) + u")) ";
  if (!e.tail.empty()) {
    if (int rc = out->fragment(e.tail)) return rc;
  }
  return 0;
}

int db_query_layer_text(const QuerySpec& q, const QueryText& select, const QueryText& from, const QueryText& where,
                        bool rowid_selected, int32_t described, std::u16string_view tail, VYR_ERRLOG* log,
                        QueryText* out, int32_t* shape_index, int32_t* rowid_index) {
  // Nothing can be selected without a from text, and `out` is still untouched at this point.
  if (from.empty()) return -1;
  *out = select;
  const std::u16string shape = db_last_name_part(q.spatial_column);
  if (!rowid_selected) {
    if (q.rowid_column.empty()) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "There is no registered ROWID requested for this operation on this table.%s"
                       "Please run vyrlayer -o alter_reg ... \n",
                       "                                ");
      return QO_LOG_NO_ROWID_COLUMN;
    }
    // For "select a, b" there is one comma, so the row id becomes column 2 and the shape column 3.
    // When the row id is already selected, the shape comes right after the described columns, and
    // their count is its index.
    int32_t commas = 0;
    for (char16_t c : out->text()) commas += c == u',';
    *rowid_index = commas + 1;
    *shape_index = *rowid_index + 1;
    *out += u", " + target_qualifier(q) + u"." + q.rowid_column + u", QO_AsVyr(" + shape + u") " +
            shape + u" ";
  } else {
    *shape_index = described;
    *out += u", QO_AsVyr(" + shape + u") " + shape + u" ";
  }
  *out += from;
  *out += where;
  if (!tail.empty())
    if (int rc = out->fragment(tail)) return rc;
  return 0;
}

// Only the bytes are set; the types, size and indicator stay at the defaults of MarkerValue.
MarkerValue db_marker_int(int32_t v) {
  MarkerValue m;
  m.bytes.resize(sizeof v);
  std::memcpy(m.bytes.data(), &v, sizeof v);
  return m;
}

MarkerValue db_marker_bigint(int64_t v) {
  MarkerValue m;
  m.c_type = SQL_C_SBIGINT;
  m.sql_type = SQL_BIGINT;
  m.bytes.resize(sizeof v);
  std::memcpy(m.bytes.data(), &v, sizeof v);
  return m;
}

// Sizes are in bytes, two for each UTF-16 unit, so "abc" gives 6. The indicator carries the
// length, and no terminator is stored.
MarkerValue db_marker_text(std::u16string_view v) {
  MarkerValue m;
  m.c_type = SQL_C_WCHAR;
  m.sql_type = SQL_VARCHAR;
  m.bytes.resize(v.size() * 2);
  if (!v.empty()) std::memcpy(m.bytes.data(), v.data(), v.size() * 2);
  m.column_size = m.bytes.size();
  m.indicator = SQLLEN(m.bytes.size());
  return m;
}

MarkerValue db_marker_bytes(const std::vector<unsigned char>& v) {
  MarkerValue m;
  m.c_type = SQL_C_BINARY;
  m.sql_type = SQL_VARCHAR;
  m.bytes = v;
  m.column_size = v.size();
  m.indicator = SQLLEN(v.size());
  return m;
}

// All markers are resolved before the first bind, so a missing value returns an error with
// `values->bound` unchanged and no parameter bound.
int db_bind_query_markers(vyr::odbc::CliCursor* cursor, const std::vector<QueryMarker>& markers,
                          MarkerValues* values) {
  if (!cursor || !values) return QO_INVALID_POINTER;
  // Every value first, so that no buffer moves once one is bound.
  std::vector<MarkerValue> bound;
  bound.reserve(markers.size());
  for (const QueryMarker& m : markers) {
    switch (m.kind) {
      case MarkerKind::kKeysetId:
        if (!values->keyset_id) return QO_INVALID_PARAM_VALUE;
        bound.push_back(db_marker_bigint(*values->keyset_id));
        break;
      case MarkerKind::kUserValue:
        // The index comes from the marker, not from a running count, so one client value can serve
        // several markers.
        if (m.index < 0 || size_t(m.index) >= values->user.size()) return QO_INVALID_PARAM_VALUE;
        bound.push_back(values->user[size_t(m.index)]);
        break;
      case MarkerKind::kLogfileDataId:
        if (!values->logfile_data_id) return QO_INVALID_PARAM_VALUE;
        bound.push_back(db_marker_int(*values->logfile_data_id));
        break;
      // The index packs two numbers, eight positions to a group: 19 is group 2, position 3.
      case MarkerKind::kLineageGroup: {
        const size_t group = size_t(m.index / 8), position = size_t(m.index % 8);
        if (group >= values->lineage.size() || position >= values->lineage[group].size())
          return QO_INVALID_PARAM_VALUE;
        bound.push_back(db_marker_bigint(values->lineage[group][position]));
        break;
      }
      case MarkerKind::kEnvelope:
        if (values->envelope.empty()) return QO_INVALID_PARAM_VALUE;
        bound.push_back(db_marker_bytes(values->envelope));
        break;
    }
  }
  // The values move into the caller's record because the driver still needs their buffers after
  // this function returns. `values` has to outlive the execution, and another call with it
  // replaces the buffers bound before.
  values->bound = std::move(bound);
  // ODBC numbers parameters from 1.
  for (size_t i = 0; i < values->bound.size(); ++i)
    if (int rc = bind_value(cursor, SQLUSMALLINT(i + 1), &values->bound[i])) return rc;
  return 0;
}

}  // namespace vyr::informix
