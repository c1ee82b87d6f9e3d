// The join list of a DB2 layer query: each entry's references, its join words with the
// client's hint between them and its ON condition. What the client writes is checked
// before it goes in: tables are names (with an alias), a reference given as text is one
// balanced piece, a hint is words, and the condition goes inside parentheses of the
// engine's after its ON, so it cannot reach past the join. The client's markers are
// taken in the WHERE text only. A table named in the list is followed by the joins of
// its XML searches (its alias, where it has one, their reference); those of a right-hand
// table come behind its join's ON, so that the client's condition stays the join's own.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_layer_query_xml.h"
#include "vyr/cli/stream/query_joins.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

// A piece of the client's that holds no marker and stays one balanced piece.
int client_piece(const U& text) {
  if (int rc = vyr::common::db_sql_fragment_check(text)) return rc;
  return vyr::common::db_sql_count_markers(text) == 0 ? 0 : int(QO_INVALID_PARAM_VALUE);
}

// [[database.]owner.]table [alias], written database.owner.table [alias].
int table_reference(DB_INSTANCE* inst, const U& written, const U& user, U* out, TableName* named, U* called) {
  const size_t blank = written.find(u' ');
  const U name = written.substr(0, blank);
  U alias = blank == U::npos ? U() : written.substr(blank);
  alias.erase(0, alias.find_first_not_of(u' '));
  TableName n;
  if (name.empty() || db_parse_table_name(inst, name, user, true, &n) != 0) return QO_INVALID_PARAM_VALUE;
  for (const U* part : {&n.database, &n.owner, &n.table})
    if (!db_ordinary_identifier(*part)) return QO_INVALID_PARAM_VALUE;
  if (!alias.empty() && !db_ordinary_identifier(alias)) return QO_INVALID_PARAM_VALUE;
  *out = n.database + u"." + n.owner + u"." + n.table + (alias.empty() ? U() : u" " + alias) + u" ";
  *named = n;
  *called = alias.empty() ? n.owner + u"." + n.table : alias;
  return 0;
}

// The XML searches' joins of the tables the list names: each table's at its first
// reference (a second one would name its document tables twice).
struct XmlJoins {
  const Db2LayerQueryXml* xml = nullptr;
  std::vector<TableName> joined;
  U pending;  // a right-hand table's, written behind its join's ON
  U of(const TableName& n, const U& called) {
    if (!xml || xml->restrictions.empty()) return U();
    for (const TableName& t : joined)
      if (db_compare_names(t.owner.c_str(), n.owner.c_str()) == 0 &&
          db_compare_names(t.table.c_str(), n.table.c_str()) == 0)
        return U();
    joined.push_back(n);
    return db_layer_query_xml_joins(*xml, n, called);
  }
  // Every search's table is one the list names, else its documents are joined nowhere.
  bool complete() const {
    if (!xml) return true;
    for (const vyr::cli::XmlRestriction& r : xml->restrictions) {
      bool named = false;
      for (const TableName& t : joined)
        named = named || (db_compare_names(t.owner.c_str(), r.owner.c_str()) == 0 &&
                          db_compare_names(t.table.c_str(), r.table.c_str()) == 0);
      if (!named) return false;
    }
    return true;
  }
};

int reference(DB_INSTANCE* inst, int32_t kind, const VYRWCHAR* text, bool right, const U& user, U* from,
              XmlJoins* xml) {
  const U given = text ? vyr::core::wstr(text) : U();
  if (kind == DB_JOIN_ITEM_NONE || given.empty()) return 0;
  if (kind == DB_JOIN_ITEM_LITERAL) {
    if (int rc = client_piece(given)) return rc;
    *from += u" " + given + u" ";
    return 0;
  }
  if (kind != DB_JOIN_ITEM_TABLE) return QO_INVALID_PARAM_VALUE;
  U written, called;
  TableName named;
  if (int rc = table_reference(inst, given, user, &written, &named, &called)) return rc;
  *from += (right ? u"  " : u"") + written;
  if (right)
    xml->pending = xml->of(named, called);
  else
    *from += xml->of(named, called);
  return 0;
}

}  // namespace

int db_layer_query_join_list(DB_INSTANCE* inst, const DB_QUERYINFO& query, const U& user,
                             const Db2LayerQueryXml* xml, U* from) {
  if (!query.joins) return QO_INVALID_PARAM_VALUE;
  XmlJoins searches;
  searches.xml = xml;
  for (int32_t k = 0; k < query.join_count; ++k) {
    const DB_QUERY_JOIN& j = query.joins[k];
    if (j.left_kind != DB_JOIN_ITEM_NONE && j.left && j.left[0] && k > 0) *from += u",";
    if (int rc = reference(inst, j.left_kind, j.left, false, user, from, &searches)) return rc;
    U words;
    if (int rc = vyr::cli::db_query_join_words(j.join_kind, j.hint, &words)) return rc;
    *from += words;
    searches.pending.clear();
    if (int rc = reference(inst, j.right_kind, j.right, true, user, from, &searches)) return rc;
    // The client's condition, behind its ON, goes inside the engine's parentheses.
    U rest;
    if (int rc = vyr::cli::db_query_join_condition(j.join_kind, j.condition, &rest)) return rc;
    if (rest.empty()) {
      *from += searches.pending;
      continue;
    }
    *from += u" ON (" + rest + u") " + searches.pending;
  }
  return searches.complete() ? 0 : int(QO_XML_TABLE_NOT_IN_QUERY);
}

}  // namespace vyr::db2
