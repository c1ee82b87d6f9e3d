// A layer query on DB2: the client's description as one SELECT over the query's tables,
// the layer's shape read through DB2GSE.VyrPoints, a log file's and a keyset's rows
// joined as derived tables, the client's condition kept in its own parentheses; the
// spatial constraints of the stream; and the completion of the first execution.
// Everything the client writes into the text is checked before it goes in: the select
// list's entries are names or a function of a name, the prefix is words, the condition
// is one balanced piece of one statement.
#include "stream/db2_layer_query.h"
#include "stream/db2_layer_query_xml.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/db2_spatial_tail.h"
#include "catalog/db2_names.h"
#include "catalog/db2_srids.h"
#include "connection/db2_instance.h"
#include "stream/db2_stream.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_layer_query_follow.h"
#include "stream/db2_layer_query_version_joins.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_stream_sql.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/filter_row.h"
#include "vyr/cli/stream/layer_filters.h"
#include "vyr/cli/stream/query_joins.h"
#include "vyr/cli/stream/query_stars.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

namespace layer_query {
namespace {

using U = std::u16string;

constexpr int32_t kLayerSelect = 0x2;
constexpr int32_t kRegRowid = 0x1;
constexpr int32_t kRegArchived = 0x40000;
constexpr int32_t kRegRaster = 0x40;
constexpr int32_t kRasterSelect = 2;  // the raster column's select privilege
constexpr int32_t kRegVersioned = 0x8;
constexpr int32_t kQueryCurrentRows = 6;
constexpr int32_t kQueryArchiveMoments = 9;
constexpr int32_t kLogStreamTable = 0x4;
constexpr int32_t kLogOwnColumn = 0x80;
constexpr char16_t kArchiveCurrent[] = u"KWX_TO_DATE = TIMESTAMP '9999-12-31 23:59:59.000000'";

std::atomic<Db2LogDataTable>& log_names() {
  static std::atomic<Db2LogDataTable> names{nullptr};
  return names;
}

// A character an ordinary DB2 name goes on with: a qualifier behind it is part of it.
bool continues_name(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$';
}

// A name of dotted parts, each ordinary or delimited without a quote inside.
bool name_chain(std::u16string_view name) {
  if (name.empty()) return false;
  size_t at = 0;
  while (true) {
    const size_t dot = name.find(u'.', at);
    const std::u16string_view part = name.substr(at, dot == U::npos ? U::npos : dot - at);
    const bool delimited = part.size() > 2 && part.front() == u'"' && part.back() == u'"' &&
                           part.substr(1, part.size() - 2).find(u'"') == std::u16string_view::npos;
    if (!delimited && !db_ordinary_identifier(part)) return false;
    if (dot == U::npos) return true;
    at = dot + 1;
  }
}

// A select-list entry the client may write: a name, "*", "<table>.*" or f(name).
bool entry_ok(std::u16string_view e) {
  if (e == u"*") return true;
  // A number, as the server's read of the passing rows' ids selects it.
  if (!e.empty() && e.find_first_not_of(u"0123456789") == std::u16string_view::npos) return true;
  if (e.size() > 2 && e.substr(e.size() - 2) == u".*") return name_chain(e.substr(0, e.size() - 2));
  const size_t open = e.find(u'(');
  if (open == std::u16string_view::npos) return name_chain(e);
  if (e.back() != u')') return false;
  return name_chain(e.substr(0, open)) && name_chain(e.substr(open + 1, e.size() - open - 2));
}

std::u16string last_part(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return U(dot == std::u16string_view::npos ? name : name.substr(dot + 1));
}

// Whether a select-list name (its last part) is the column `column`: an ordinary name
// in any case; a delimited one by its exact text, which is an ordinary name's folded to
// upper case. (The server names the layer's column delimited when it reads a row's shape.)
bool names_column(std::u16string_view last, std::u16string_view column) {
  if (last.size() < 3 || last.front() != u'"' || last.back() != u'"') return vyr::core::wequal_nocase(last, column);
  const std::u16string_view inner = last.substr(1, last.size() - 2);
  if (inner == column) return true;
  if (!db_ordinary_identifier(column) || inner.size() != column.size()) return false;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char16_t c = column[i];
    if (inner[i] != (c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c)) return false;
  }
  return true;
}

// The client's condition: leading blanks and a leading "where " left out; its markers
// take the client's values in order (those inside quotes are text).
int client_condition(std::u16string_view text, U* out, std::vector<Db2Marker>* markers) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  if (text.size() - at >= 6 && vyr::core::wequal_nocase(text.substr(at, 6), u"where ")) at += 6;
  const U rest(text.substr(at));
  if (rest.find_first_not_of(u" \t\r\n") == U::npos) return 0;
  if (int rc = vyr::common::db_sql_fragment_check(rest)) return rc;
  char16_t quote = 0;
  int32_t user = 0;
  for (char16_t c : rest) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?') {
      markers->push_back({Db2MarkerKind::kUser, user++});
    }
  }
  *out = u" where (" + rest + u")";
  return 0;
}

void and_or_where(U* where, const char16_t* and_word, const char16_t* where_word) {
  *where += where->empty() ? where_word : and_word;
}

bool lookup_registration(DB_INSTANCE* inst, const U& table, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  *reg = {};
  return h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, table.c_str(), reg) == 0;
}

U qualified(const TableName& n) { return n.database + u"." + n.owner + u"." + n.table; }

// The markers a versioned table's derived table wrote, from its parameter groups.
int versioned_markers(DB_STREAM* s, int32_t registration, const DB_STATE_SELECT& select, Db2LayerQuery* q) {
  const Db2ParamGroupEntry* e = db_param_list_find(s->common.instance->param_groups, registration);
  if (!e) return 0;
  for (int32_t kind : e->kinds) {
    switch (kind) {
      case kGroupLineage1:
      case kGroupLineage2:
      case kGroupLineage3:
      case kGroupLineage4:
      case kGroupLineage5: {
        // The kind's lineage record: its first two values; all three for the parts after
        // the common ancestor; the first and third for a past segment.
        const int32_t record = (kind - kGroupLineage1) * 4;
        q->from_markers.push_back({Db2MarkerKind::kLineage, record});
        if (kind != kGroupLineage5) q->from_markers.push_back({Db2MarkerKind::kLineage, record + 1});
        if (kind == kGroupLineage3 || kind == kGroupLineage4 || kind == kGroupLineage5)
          q->from_markers.push_back({Db2MarkerKind::kLineage, record + 2});
        break;
      }
      case kGroupLogFile:
        if (!select.log) return QO_INVALID_PARAM_VALUE;
        q->from_markers.push_back({Db2MarkerKind::kLogFileId});
        q->logfile_data_id = select.log->data_id;
        break;
      case kGroupKeyset:
        q->from_markers.push_back({Db2MarkerKind::kKeysetId});
        q->keyset_id = s->query_info->keyset.keyset_id;
        break;
      case kGroupFilter:
        for (int32_t i = 0; i < 4; ++i) q->from_markers.push_back({Db2MarkerKind::kEnvelope, i});
        q->from_markers.push_back({Db2MarkerKind::kSrid});
        break;
      default: return QO_FUNCTION_NOT_SUPPORTED;
    }
  }
  return 0;
}

bool same_table(const TableName& a, const TableName& b) {
  return db_compare_names(a.owner.c_str(), b.owner.c_str()) == 0 && db_compare_names(a.table.c_str(), b.table.c_str()) == 0;
}

// A described column's name as a select-list name: delimited unless it is an ordinary one.
bool column_reference(const U& n, U* text) {
  if (db_ordinary_identifier(n)) {
    *text = n;
    return true;
  }
  *text = u"\"";
  for (char16_t c : n) *text += c == u'"' ? U(u"\"\"") : U(1, c);
  *text += u"\"";
  return true;
}

const vyr::cli::LayerStarPolicy kLayerStar{
    u"DB2GSE.VyrPoints", column_reference,
    [](const U& a, const U& b) { return db_compare_names(a.c_str(), b.c_str()) == 0; }};

// The layer table's columns in place of a '*' of it, each qualified by `qualifier`; the
// spatial column is read through VyrPoints under its own name, so a row's shape comes in
// the transfer form. Each entry advances `at`; the shape and row-id positions are noted
// while the positions are known (`counted`).
int expand_layer_star(DB_INSTANCE* inst, const U& qualifier, bool counted, Db2LayerQuery* q, int16_t* at) {
  const U table = q->owner + u"." + q->table;
  DB_REGINFO reg;
  const bool registered = lookup_registration(inst, table, &reg);
  std::vector<vyr::cli::LayerStarColumn> columns;
  if (int rc = vyr::cli::db_layer_star_columns(kLayerStar, inst, table, registered ? &reg : nullptr, q->spatial_column,
                                               qualifier, &columns))
    return rc;
  for (const vyr::cli::LayerStarColumn& c : columns) {
    q->head += c.item + u", ";
    if (counted && c.shape) q->shape_column = *at;
    if (counted && !c.shape && !q->rowid_name.empty() && db_compare_names(c.name.c_str(), q->rowid_name.c_str()) == 0)
      q->rowid_column = *at;
    ++*at;
  }
  return 0;
}

int build(DB_STREAM* s, const DB_QUERYINFO& query, const DB_STATE_SELECT* select, const DB_LOGFILE_INFO* log,
          Db2LayerQuery* q) {
  DB_INSTANCE* inst = s->common.instance;
  const U user = vyr::core::wstr(s->owner_name ? s->owner_name : inst->current_user);
  const QO_LAYER* layer = s->common.layer;
  std::vector<TableName> tables;
  for (int32_t i = 0; i < query.table_count; ++i) {
    TableName n;
    if (!query.tables[i] || db_parse_table_name(inst, query.tables[i], user, true, &n) != 0 ||
        !name_chain(n.owner) || !name_chain(n.table))
      return QO_INVALID_PARAM_VALUE;
    tables.push_back(n);
  }
  q->log_tables.user = user;
  for (int32_t i = 0; i < query.table_count; ++i) q->log_tables.tables.push_back(vyr::core::wstr(query.tables[i]));
  // A versioned table is its derived table under its correlation name.
  const bool versioned = select && select->filter_type != 0 && select->table_count >= query.table_count && select->tables;
  auto versioned_at = [&](size_t i) { return versioned && select->tables[i].registration_id != 0; };
  Db2LayerQueryXml xml;
  if (int rc = db_layer_query_xml_set_up(s, query, tables, versioned_at, &xml)) return rc;
  if (int rc = db_layer_query_version_xml(select, xml, &q->xml)) return rc;
  if (layer) {
    q->owner = vyr::core::wstr(layer->owner);
    q->table = vyr::core::wstr(layer->table_name);
    for (size_t t = 0; t < tables.size(); ++t)
      if (versioned_at(t) && tables[t].owner == q->owner && tables[t].table == q->table)
        q->layer_alias = vyr::core::wstr(select->tables[t].alias);
    q->spatial_column = vyr::core::wstr(layer->spatial_column);
    DB_REGINFO reg;
    if (lookup_registration(inst, q->owner + u"." + q->table, &reg) && (reg.object_flags & kRegRowid))
      q->rowid_name = vyr::core::wstr(reg.rowid_column);
  }
  // The select head.
  q->head = u"select ";
  if (query.prefix && query.prefix[0]) {
    if (int rc = vyr::cli::db_query_select_prefix_check(query.prefix)) return rc;
    q->head += vyr::core::wstr(query.prefix) + u" ";
  }
  bool counted = true;  // positions are known until a "*" of another table
  int16_t at = 0;       // the select-list position of the next entry
  // The layer table's name as this query's text knows it: its correlation name when it
  // is read as a derived table.
  auto layer_qualifier = [&]() { return q->layer_alias.empty() ? q->owner + u"." + q->table : q->layer_alias; };
  // Whether a "<name>.*" names the layer's table (by its correlation name, its name, or
  // its owner and name).
  auto names_layer_table = [&](const U& prefix) {
    if (!q->layer_alias.empty()) return db_compare_names(prefix.c_str(), q->layer_alias.c_str()) == 0;
    if (prefix.find(u'.') == U::npos) return db_compare_names(prefix.c_str(), q->table.c_str()) == 0;
    TableName n;
    return db_parse_table_name(inst, prefix.c_str(), user, true, &n) == 0 &&
           db_compare_names(n.owner.c_str(), q->owner.c_str()) == 0 &&
           db_compare_names(n.table.c_str(), q->table.c_str()) == 0;
  };
  for (int32_t i = 0; i < query.column_count; ++i, ++at) {
    const U entry = query.columns[i] ? vyr::core::wstr(query.columns[i]) : U();
    if (!entry_ok(entry)) return QO_INVALID_PARAM_VALUE;
    const U last = last_part(entry);
    // A '*' of the layer's table is its columns, the spatial column read through
    // VyrPoints; a lone '*' takes every query table in order, the others as they are.
    if (layer && entry == u"*" && query.column_count == 1) {
      for (size_t t = 0; t < tables.size(); ++t) {
        if (db_compare_names(tables[t].owner.c_str(), q->owner.c_str()) == 0 &&
            db_compare_names(tables[t].table.c_str(), q->table.c_str()) == 0) {
          if (int rc = expand_layer_star(inst, layer_qualifier(), counted, q, &at)) return rc;
          continue;
        }
        q->head += (versioned_at(t) ? vyr::core::wstr(select->tables[t].alias)
                                    : tables[t].owner + u"." + tables[t].table) + u".*, ";
        counted = false;
      }
      --at;
      continue;
    }
    if (layer && entry.size() > 2 && entry.compare(entry.size() - 2, 2, u".*") == 0 &&
        names_layer_table(entry.substr(0, entry.size() - 2))) {
      if (int rc = expand_layer_star(inst, entry.substr(0, entry.size() - 2), counted, q, &at)) return rc;
      --at;
      continue;
    }
    if (entry.find(u'(') == U::npos && vyr::core::wequal_nocase(last, u"QO_ROW_ID")) {
      if (!layer) return QO_NO_OUTPUT_BUFFER;
      if (q->rowid_name.empty()) return QO_NO_VYR_ROWID_COLUMN;
      U qualifier = q->owner + u"." + q->table;
      for (size_t t = 0; t < tables.size(); ++t)
        if (versioned_at(t) && tables[t].owner == q->owner && tables[t].table == q->table)
          qualifier = vyr::core::wstr(select->tables[t].alias);
      q->head += qualifier + u"." + q->rowid_name + u" " + last + u", ";
      if (counted) q->rowid_column = at;
    } else if (layer && entry.find(u'(') == U::npos && names_column(last, q->spatial_column)) {
      q->head += u"DB2GSE.VyrPoints(" + entry + u") " + last + u", ";
      if (counted) q->shape_column = at;
    } else if (!layer && entry == u"*") {
      // A bare '*' that no layer's columns write out: an archived table's registered
      // columns, or with a log file each table's own '*'.
      static const vyr::cli::QueryStarPolicy star_policy = {
          [](std::u16string_view n) { return n.find(u'.') == std::u16string_view::npos && name_chain(n); }};
      std::vector<vyr::cli::QueryStarTable> star_tables;
      for (size_t t = 0; t < tables.size(); ++t)
        star_tables.push_back({versioned_at(t) ? vyr::core::wstr(select->tables[t].alias)
                                               : tables[t].owner + u"." + tables[t].table,
                               false});
      const U one = tables.size() == 1 ? tables[0].owner + u"." + tables[0].table : U();
      DB_REGINFO reg;
      const bool archived = !one.empty() && lookup_registration(inst, one, &reg) &&
                            (reg.object_flags & kRegArchived) && !(reg.object_flags & kRegVersioned);
      std::vector<U> items;
      if (int rc = vyr::cli::db_query_plain_star_items(star_policy, inst, star_tables,
                                                       archived ? one.c_str() : nullptr, log != nullptr, &items))
        return rc;
      if (items.empty()) {
        q->head += u"*, ";
        counted = false;
      }
      for (const U& item : items) q->head += item + u", ";
      if (archived) at = int16_t(at + items.size() - 1);
      else if (!items.empty()) counted = false;
    } else {
      q->head += entry + u", ";
      if (entry == u"*" || entry.back() == u'*') counted = false;
      else if (counted && !q->rowid_name.empty() && names_column(last, q->rowid_name))
        q->rowid_column = at;
    }
  }
  if (query.column_count <= 0) return QO_INVALID_PARAM_VALUE;
  q->head.resize(q->head.size() - 2);
  q->head += u" ";

  // The FROM part: the log file's and the keyset's rows first.
  q->from = u"from ";
  int32_t log_kind = 0;
  TableName log_table;
  // A log file of a versioned table is the derived table's own filter.
  bool log_versioned = false;
  for (size_t t = 0; log && t < tables.size(); ++t)
    log_versioned = log_versioned || (versioned_at(t) && select->tables[t].registration_id == log->registration_id);
  if (log_versioned) log = nullptr;
  if (log) {
    log_kind = (log->flags & kLogStreamTable) ? 2 : (log->flags & kLogOwnColumn) ? 3 : 1;
    if (db_parse_table_name(inst, log->table_name, user, true, &log_table) != 0) return QO_WRONG_LAYER_OR_TABLE;
    bool listed = false;
    for (const TableName& t : tables) listed = listed || (t.owner == log_table.owner && t.table == log_table.table);
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
    const Db2LogDataTable names = log_names().load();
    if (!names) return QO_FUNCTION_NOT_SUPPORTED;
    const U data = names(inst, *log);
    if ((log->flags & 0x10) && log->pool_table <= 0) {
      q->from += u"(SELECT DISTINCT vyr_row_id FROM " + data + u") LF_, ";
    } else {
      // The subquery reads one table: its column needs no qualifier (the data table's
      // name carries the database).
      q->from += u"(SELECT DISTINCT vyr_row_id FROM " + data + u" WHERE logfile_data_id = ?) LF_, ";
      q->from_markers.push_back({Db2MarkerKind::kLogFileId});
      q->logfile_data_id = log->data_id;
    }
  }
  const vyr::cli::QueryKeyset& keyset = s->query_info->keyset;
  bool keyset_versioned = false;
  if (keyset.active && versioned) {
    TableName kt;
    if (db_parse_table_name(inst, keyset.table, user, true, &kt) != 0) return QO_INVALID_PARAM_VALUE;
    for (size_t t = 0; t < tables.size(); ++t)
      if (versioned_at(t) && same_table(tables[t], kt)) {
        s->query_info->keyset_table_index = int32_t(t);
        keyset_versioned = true;
      }
  }
  if (keyset.active && !keyset_versioned) {
    q->from += u"(SELECT DISTINCT " + keyset.value_column + u" FROM " + inst->keyset_table +
               u" WHERE keyset_id = ? ) KS,";
    q->from_markers.push_back({Db2MarkerKind::kKeysetId});
    q->keyset_id = keyset.keyset_id;
  }
  if (query.join_count > 0) {
    // A join list names the FROM part's tables itself, versioned ones as derived tables.
    if (int rc = versioned ? db_layer_query_versioned_join_list(s, query, *select, user, xml, q)
                           : db_layer_query_join_list(inst, query, user, &xml, &q->from))
      return rc;
    q->from += u" ";
  }
  for (size_t t = 0; t < tables.size() && query.join_count <= 0; ++t) {
    if (!versioned_at(t)) {
      q->from += qualified(tables[t]) + db_layer_query_xml_joins(xml, tables[t]) + u" ,";
      continue;
    }
    SQL_STRING derived;
    db_sql_string_init(&derived);
    int rc = db_state_select_generate_sql(inst, s, *select, nullptr, query.tables[t], user.c_str(), int32_t(t),
                                          &derived, &q->xml);
    const U text = derived.text ? vyr::core::wstr(derived.text) : U();
    db_sql_string_free(&derived);
    const size_t markers_at = q->from_markers.size();
    if (rc == 0) rc = versioned_markers(s, select->tables[t].registration_id, *select, q);
    if (rc) return rc;
    if (!q->layer_alias.empty() && db_compare_names(select->tables[t].alias, q->layer_alias.c_str()) == 0) {
      q->select = select;
      q->layer_table_text = vyr::core::wstr(query.tables[t]);
      q->user = user;
      q->layer_index = int32_t(t);
      q->derived_at = q->from.size();
      q->derived_length = text.size();
      q->markers_at = markers_at;
      q->markers_count = q->from_markers.size() - markers_at;
    }
    q->derived.push_back({int32_t(t), q->from.size(), text.size(), markers_at, q->from_markers.size() - markers_at});
    q->from += text + u" ,";
  }
  q->from.back() = u' ';

  // The client's texts name a versioned table where its derived table now stands under
  // its correlation name: their qualifiers of it become that name.
  auto to_correlation_names = [&](U* text) {
    if (!versioned || text->empty()) return;
    std::vector<vyr::common::SqlAliasedTable> named;
    for (size_t t = 0; t < tables.size(); ++t)
      if (versioned_at(t))
        named.push_back({tables[t].database, tables[t].owner, tables[t].table, vyr::core::wstr(select->tables[t].alias),
                         db_compare_names(tables[t].database.c_str(), inst->database) == 0});
    const vyr::common::SqlNameRule rule{[](const U& name) { return db_ascii_upper(name); }, continues_name};
    vyr::common::db_sql_apply_alias_prefixes(vyr::common::db_sql_alias_prefixes(named, rule), rule, *text);
  };

  // The WHERE part: the client's condition in its own parentheses, then the engine's.
  if (query.where) {
    if (int rc = client_condition(query.where, &q->where, &q->where_markers)) return rc;
    to_correlation_names(&q->where);
  }
  if (log) {
    U owner = log_table.owner, table = log_table.table, column;
    if (log_kind == 2) {
      owner = q->owner, table = q->table;
      column = log->reginfo.rowid_column[0] ? vyr::core::wstr(log->reginfo.rowid_column) : q->rowid_name;
    } else if (log_kind == 3) {
      column = vyr::core::wstr(log->column_name);
    } else {
      column = vyr::core::wstr(log->reginfo.rowid_column);
    }
    if (column.empty() || !name_chain(column)) return QO_LOG_NO_ROWID_COLUMN;
    and_or_where(&q->where, u" and ", u" where ");
    q->where += u"(LF_.vyr_row_id = " + owner + u"." + table + u"." + column + u")";
  }
  if (keyset.active && !keyset_versioned) {
    TableName kt;
    if (db_parse_table_name(inst, keyset.table, user, true, &kt) != 0) return QO_INVALID_PARAM_VALUE;
    and_or_where(&q->where, u" AND ", u" WHERE ");
    q->where += u"(KS." + keyset.value_column + u" = " + kt.owner + u"." + kt.table + u"." + keyset.column + u") ";
  }
  db_layer_query_xml_filters(xml, &q->where);
  if (query.query_kind == kQueryCurrentRows && !q->owner.empty()) {
    DB_REGINFO reg;
    if (lookup_registration(inst, q->owner + u"." + q->table, &reg) && reg.registration_id > 0 &&
        (reg.object_flags & kRegArchived) && !(reg.object_flags & kRegVersioned)) {
      and_or_where(&q->where, u" AND ", u" WHERE ");
      q->where += kArchiveCurrent;
    }
  }
  if (query.postfix && query.postfix[0]) {
    const U order = vyr::core::wstr(query.postfix);
    if (int rc = vyr::common::db_sql_fragment_check(order)) return rc;
    if (order.find(u'?') != U::npos) return QO_INVALID_PARAM_VALUE;
    q->order = u" " + order;
    to_correlation_names(&q->order);
  }
  if (query.query_kind == kQueryArchiveMoments) {
    const bool one = tables.size() == 1;
    const U owner = !q->owner.empty() ? q->owner : one ? tables[0].owner : U();
    const U table = !q->owner.empty() ? q->table : one ? tables[0].table : U();
    if (owner.empty()) return QO_WRONG_LAYER_OR_TABLE;
    if (int rc = db_layer_query_archive_moments(inst, owner, table, q)) return rc;
  }
  return 0;
}

// The layer becomes the stream's, with its names.
void take_layer(DB_STREAM* s, QO_LAYER* layer) {
  s->common.layer = layer;
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->database_name));
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->owner));
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, vyr::core::wstr(layer->table_name));
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->spatial_column));
}

bool layer_of_tables(DB_STREAM* s, const DB_QUERYINFO& query, const QO_LAYER* layer) {
  DB_INSTANCE* inst = s->common.instance;
  const U user = vyr::core::wstr(inst->current_user);
  for (int32_t i = 0; i < query.table_count; ++i) {
    TableName n;
    if (query.tables[i] && db_parse_table_name(inst, query.tables[i], user, true, &n) == 0 &&
        db_compare_names(n.owner.c_str(), layer->owner) == 0 && db_compare_names(n.table.c_str(), layer->table_name) == 0)
      return true;
  }
  return false;
}

int init_query_layer(DB_STREAM* s, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                     const DB_LOGFILE_INFO* log, const QO_LAYER* given) {
  // The stream keeps the caller's layer by pointer, as it keeps the cache's.
  QO_LAYER* layer = const_cast<QO_LAYER*>(given);
  vyr_xerr_clear(&s->common.xerr);
  vyr_xerr_clear(&s->common.instance->common.xerr);
  if (int rc = db_stream_copy_query_info(s, query)) return rc;
  if (query->table_count <= 0 || !query->tables) return QO_INVALID_PARAM_VALUE;
  QO_LAYER* found = layer;
  if (!found && query->table_count == 1) {
    QO_LAYER* cached = nullptr;
    const int rc = DB_layer_get_info_by_table_name(s->common.instance, s, query->tables[0], nullptr,
                                                   s->common.instance->current_user, &cached);
    if (rc == QO_DB_IO_ERROR || rc == QO_OUT_OF_MEMORY) return rc;
    if (rc == 0) found = cached;
  }
  if (found) {
    if (!layer_of_tables(s, *query, found)) return QO_WRONG_LAYER_OR_TABLE;
    if (!(found->privileges & kLayerSelect)) return QO_NO_PERMISSIONS;
    take_layer(s, found);
  }
  // One table needs the raster set-up when it is registered with a raster column; of
  // several, each is asked by the finder. A query that names none leaves the stream without.
  DB_REGINFO reg{};
  if (query->table_count > 1 ||
      (query->tables[0] && lookup_registration(s->common.instance, query->tables[0], &reg) &&
       (reg.object_flags & kRegRaster)))
    if (int rc = db_stream_raster_find(s, query->column_count, query->columns, query->table_count, query->tables,
                                       kRasterSelect))
      return rc;
  auto q = std::make_unique<Db2LayerQuery>();
  if (int rc = build(s, *query, state_select, log, q.get())) return rc;
  q->written_for = db_layer_query_state_key(state_select);
  return db_stream_prepare_layer(s, std::move(q));
}

vyr::cli::StreamRecord* record(DB_STREAM* s) { return s; }

const vyr::cli::LayerFilterPolicy& filter_policy() {
  static const vyr::cli::LayerFilterPolicy policy = {
      record,
      [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); },
      [](const U& name, const U& default_owner, U* owner, U* table) {
        const size_t dot = name.rfind(u'.');
        *owner = dot == U::npos ? default_owner : name.substr(0, dot);
        if (const size_t first = owner->find(u'.'); first != U::npos) owner->erase(0, first + 1);
        *table = dot == U::npos ? name : name.substr(dot + 1);
        return table->empty() ? 1 : 0;
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* name, U* database, U* owner, U* table, U* column) {
        ColumnName n;
        db_parse_column_name(inst, vyr::core::wstr(name), u"", true, &n);
        *database = n.database, *owner = n.owner, *table = n.table, *column = n.column;
        return column->empty() ? 1 : 0;
      },
      [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
      [](const QO_LAYER& l) { return vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name); },
      // The Spatial Extender keeps the shapes in the business table; no grid index of ours.
      [](const QO_LAYER&) { return true; },
      [](const QO_LAYER&) { return false; },
      [](DB_STREAM* s) -> const std::vector<U>* { return s->query_info ? &s->query_info->tables : nullptr; },
  };
  return policy;
}

vyr::cli::FilterWork filter_work(DB_STREAM* s) {
  return {s->filter_count, s->filters, s->filter_option, &s->filter_searches, &s->filter_aux};
}

int set_spatial_constraints(DB_STREAM* s, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                            int32_t option) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  vyr_xerr_clear(&inst->common.xerr);
  // A layer without a registered row id cannot be searched.
  if (const QO_LAYER* layer = s->common.layer; layer && layer->layer_id != -1) {
    DB_REGINFO reg;
    if (!lookup_registration(inst, vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name), &reg) ||
        !(reg.object_flags & kRegRowid) || !reg.rowid_column[0]) {
      s->common.xerr.code = QO_LOG_NO_ROWID_COLUMN;
      return QO_LOG_NO_ROWID_COLUMN;
    }
  }
  if (int rc = vyr::cli::db_stream_check_filter_layers(filter_policy(), s, count, filters)) return rc;
  vyr::cli::db_filter_work_release(filter_work(s));
  vyr::cli::db_stream_take_spatial_constraints(filter_policy(), s, count, filters, envelope, option);
  // The next execution builds and binds the statement anew.
  db_stream_layer_query_reset(s);
  return 0;
}

}  // namespace
}  // namespace layer_query

bool db_ordinary_identifier(std::u16string_view part) {
  if (part.empty() || part.size() > 128 || db_identifier_needs_quotes(part)) return false;
  for (char16_t c : part)
    if (c < 0x21 || c == 0x7f) return false;
  return true;
}

Db2LogDataTable db_layer_query_set_log_names(Db2LogDataTable names) { return layer_query::log_names().exchange(names); }
Db2LogDataTable db_layer_query_log_names() { return layer_query::log_names().load(); }

int db_layer_query_versioned_markers(DB_STREAM* s, int32_t registration, const DB_STATE_SELECT& select,
                                     Db2LayerQuery* q) {
  return layer_query::versioned_markers(s, registration, select, q);
}

Db2LayerStatement db_layer_query_statement(const Db2LayerQuery& q) {
  Db2LayerStatement st;
  st.text = q.head + q.from + q.where + q.order;
  st.markers = q.from_markers;
  st.markers.insert(st.markers.end(), q.where_markers.begin(), q.where_markers.end());
  return st;
}

int db_layer_query_completion(DB_STREAM* s, Db2LayerQuery& q, int16_t described, Db2LayerStatement* out) {
  *out = db_layer_query_statement(q);
  const QO_LAYER* layer = s->common.layer;
  if (!layer || q.table.empty()) return 0;
  const bool filters = s->filter_count > 0;
  const int64_t* e = s->filter_envelope;
  const bool envelope = filters && e[0] <= e[2] && e[1] <= e[3];
  if (!filters && (q.shape_column < 0 || q.rowid_column >= 0)) return 0;
  if (q.rowid_name.empty()) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                     "There is no registered ROWID requested for this operation on this table.                      "
                     "          Please run vyrlayer -o alter_reg ... \n");
    return QO_LOG_NO_ROWID_COLUMN;
  }
  std::u16string from = q.from;
  std::vector<Db2Marker> from_markers = q.from_markers;
  if (!q.layer_alias.empty() && envelope) {
    // A versioned layer table filters by the envelope inside its derived table.
    if (!q.select || q.layer_index < 0) return QO_INVALID_POINTER;
    SQL_STRING derived;
    db_sql_string_init(&derived);
    const Db2VersionEnvelope on{q.spatial_column};
    int rc = db_state_select_generate_sql(s->common.instance, s, *q.select, &on, q.layer_table_text.c_str(),
                                          q.user.c_str(), q.layer_index, &derived, &q.xml);
    const std::u16string text = derived.text ? vyr::core::wstr(derived.text) : std::u16string();
    db_sql_string_free(&derived);
    if (rc) return rc;
    Db2LayerQuery markers;
    if ((rc = layer_query::versioned_markers(s, q.select->tables[q.layer_index].registration_id, *q.select,
                                             &markers)))
      return rc;
    from.replace(q.derived_at, q.derived_length, text);
    from_markers.erase(from_markers.begin() + long(q.markers_at),
                       from_markers.begin() + long(q.markers_at + q.markers_count));
    from_markers.insert(from_markers.begin() + long(q.markers_at), markers.from_markers.begin(),
                        markers.from_markers.end());
    const KxCoordRef* ref = layer->coordref;
    if (!ref) return QO_INVALID_POINTER;
    if (int32_t kx = KxsEnvelopeToPlane(ref, e, q.plane)) return MUB_map_shape_error_to_vyr(kx);
    q.srid = ref->srid;
  }
  const std::u16string qualifier = q.layer_alias.empty() ? q.owner + u"." + q.table : q.layer_alias;
  const std::u16string column = qualifier + u"." + q.spatial_column;
  std::u16string head = q.head;
  head.pop_back();  // the blank that ends it
  int16_t next = described;
  if (filters && q.shape_column < 0) {
    head += u", DB2GSE.VyrPoints(" + qualifier + u"." + q.spatial_column + u") " + q.spatial_column;
    out->hidden_shape = next++;
  }
  if (q.rowid_column < 0) {
    head += u", " + qualifier + u"." + q.rowid_name;
    out->hidden_rowid = next++;
  }
  std::u16string where = q.where;
  std::vector<Db2Marker> where_markers = q.where_markers;
  if (envelope && q.layer_alias.empty()) {
    // The rectangle in map coordinates and the layer's SRID, bound by the predicate.
    const KxCoordRef* ref = layer->coordref;
    if (!ref) return QO_INVALID_POINTER;
    if (int32_t kx = KxsEnvelopeToPlane(ref, e, q.plane)) return MUB_map_shape_error_to_vyr(kx);
    q.srid = ref->srid;
    where += where.empty() ? u" where " : u" and ";
    where += u"DB2GSE.EnvelopesIntersect(" + column +
             u",cast(? as double),cast(? as double),cast(? as double),cast(? as double),cast(? as int))" +
             kEnvelopePredicateTail;
    for (int32_t i = 0; i < 4; ++i) where_markers.push_back({Db2MarkerKind::kEnvelope, i});
    where_markers.push_back({Db2MarkerKind::kSrid});
  }
  out->text = head + u" " + from + where + q.order;
  out->markers = from_markers;
  out->markers.insert(out->markers.end(), where_markers.begin(), where_markers.end());
  return 0;
}

}  // namespace vyr::db2

namespace lq = vyr::db2::layer_query;

extern "C" {

int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    return lq::init_query_layer(stream, query, state_select, log, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                                      int32_t option) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_PARAM_VALUE;
  try {
    return lq::set_spatial_constraints(stream, count, filters, envelope, option);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
