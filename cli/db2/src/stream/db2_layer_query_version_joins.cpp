/*
 * Turns the versioned tables of a join list into derived tables and appends the finished text to
 * the query's FROM part. The one exported function works in passes: it collects the versioned
 * tables, has the plain join list written, moves qualifiers over to correlation names, finds where
 * each table's reference stands, and then replaces the references from left to right. Text,
 * markers and recorded offsets grow together in that last pass, so its order is what keeps the
 * parameter markers matched to the text.
 */
#include "stream/db2_layer_query_version_joins.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query_xml.h"
#include "stream/db2_version_sql.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

bool name_character(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$';
}

struct VersionedTable {
  int32_t index = 0;
  U written;  // its reference as the join list writes it
  size_t at = 0;
};

}  // namespace

int db_layer_query_versioned_join_list(DB_STREAM* s, const DB_QUERYINFO& query, const DB_STATE_SELECT& select,
                                       const U& user, const Db2LayerQueryXml& xml, Db2LayerQuery* q) {
  DB_INSTANCE* inst = s->common.instance;
  if (!xml.restrictions.empty() || (s->query_info && s->query_info->keyset.active)) return QO_FUNCTION_NOT_SUPPORTED;
  if (!select.tables || select.table_count < query.table_count) return QO_INVALID_PARAM_VALUE;
  std::vector<VersionedTable> tables;
  std::vector<vyr::common::SqlAliasedTable> named;
  for (int32_t t = 0; t < query.table_count; ++t) {
    // A registration id of 0 means the table is read as it is; its reference stays in the list
    // untouched.
    if (select.tables[t].registration_id == 0) continue;
    const U given = query.tables[t] ? vyr::core::wstr(query.tables[t]) : U();
    // Its correlation name is the engine's: the client's own would name nothing.
    if (given.find(u' ') != U::npos) return QO_FUNCTION_NOT_SUPPORTED;
    TableName n;
    if (given.empty() || db_parse_table_name(inst, given, user, true, &n) != 0) return QO_INVALID_PARAM_VALUE;
    // The closing blank is part of the search key: "D.O.ROADS " cannot match the start of
    // "D.O.ROADS_OLD ". It is swallowed with the reference later and put back behind the derived
    // table.
    const U written = n.database + u"." + n.owner + u"." + n.table + u" ";
    for (const VersionedTable& v : tables)
      if (v.written == written) return QO_FUNCTION_NOT_SUPPORTED;
    tables.push_back({t, written, 0});
    named.push_back({n.database, n.owner, n.table, vyr::core::wstr(select.tables[t].alias),
                     db_compare_names(n.database.c_str(), inst->database) == 0});
  }
  U list;
  if (int rc = db_layer_query_join_list(inst, query, user, &xml, &list)) return rc;
  const vyr::common::SqlNameRule rule{[](const U& name) { return db_ascii_upper(name); }, name_character};
  const auto prefixes = vyr::common::db_sql_alias_prefixes(named, rule);
  // Has to run before positions are looked up, because exchanging qualifiers changes the length of
  // the list and would shift them.
  vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, list);
  vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, q->head);
  // Each table's reference, the first place its name stands whole.
  for (VersionedTable& v : tables) {
    // A hit counts only where a name can begin. Searching for "D.O.T " also finds it inside
    // "XD.O.T ", where the X before it rejects the hit and the search goes on behind it.
    size_t at = 0;
    for (;; at += v.written.size()) {
      at = list.find(v.written, at);
      if (at == U::npos) return QO_INVALID_PARAM_VALUE;
      if (at == 0 || !(name_character(list[at - 1]) || list[at - 1] == u'.' || list[at - 1] == u'"')) break;
    }
    v.at = at;
  }
  // The join list may name tables in another order than the query's table array, and the
  // replacement below moves through the text once, forwards.
  std::sort(tables.begin(), tables.end(), [](const VersionedTable& a, const VersionedTable& b) { return a.at < b.at; });
  U out;
  size_t from = 0;
  for (const VersionedTable& v : tables) {
    if (v.at < from) return QO_INVALID_PARAM_VALUE;
    out += list.substr(from, v.at - from);
    SQL_STRING text;
    db_sql_string_init(&text);
    int rc = db_state_select_generate_sql(inst, s, select, nullptr, query.tables[v.index], user.c_str(), v.index, &text,
                                          &q->xml);
    // The text is copied and its buffer freed before rc is looked at, so the error return has
    // nothing left to release.
    const U derived = text.text ? vyr::core::wstr(text.text) : U();
    db_sql_string_free(&text);
    // A scratch query takes this table's markers alone, so their number can be recorded before
    // they join the others.
    Db2LayerQuery made;
    if (rc == 0) rc = db_layer_query_versioned_markers(s, select.tables[v.index].registration_id, select, &made);
    if (rc) return rc;
    if (made.logfile_data_id) q->logfile_data_id = made.logfile_data_id;
    // q->from is extended only after the loop, so a place in the final text is its present length
    // plus what is gathered: 6 characters there and 20 in out put the derived table at 26.
    const size_t at = q->from.size() + out.size(), markers_at = q->from_markers.size();
    q->derived.push_back({v.index, at, derived.size(), markers_at, made.from_markers.size()});
    if (!q->layer_alias.empty() && db_compare_names(select.tables[v.index].alias, q->layer_alias.c_str()) == 0) {
      q->select = &select;
      q->layer_table_text = vyr::core::wstr(query.tables[v.index]);
      q->user = user;
      q->layer_index = v.index;
      q->derived_at = at;
      q->derived_length = derived.size();
      q->markers_at = markers_at;
      q->markers_count = made.from_markers.size();
    }
    q->from_markers.insert(q->from_markers.end(), made.from_markers.begin(), made.from_markers.end());
    out += derived + u" ";
    from = v.at + v.written.size();
  }
  // The rest of the list behind the last reference; without versioned tables `from` is still 0 and
  // this is the whole list.
  q->from += out + list.substr(from);
  return 0;
}

}  // namespace vyr::db2
