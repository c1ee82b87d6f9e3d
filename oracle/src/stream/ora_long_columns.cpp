#include "stream/ora_long_columns.h"

#include <memory>
#include <new>

#include "catalog/ora_column_sync.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "session/ora_proxy.h"
#include "stream/ora_select_list.h"
#include "stream/ora_versioned_read.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

constexpr int32_t kLongPieceFollows = 99;
constexpr int32_t kLongNoData = 1403;

// The construct's table a requested column belongs to: the one table, or the one its
// qualifier names (by alias or by table); -1 when the query does not tell.
int32_t table_of(DB_INSTANCE* inst, const DB_QUERYINFO* q, const VYRWCHAR* column) {
  if (q->table_count == 1) return 0;
  const std::u16string c(column ? column : u"");
  const size_t dot = db_last_dot_outside_quotes(c);
  if (dot == std::u16string::npos) return -1;
  const std::u16string qualifier = c.substr(0, dot);
  for (int32_t t = 0; t < q->table_count; ++t) {
    std::u16string name(q->tables[t]);
    std::u16string alias;
    if (const size_t blank = name.find(u' '); blank != std::u16string::npos) {
      alias = name.substr(name.find_first_not_of(u' ', blank) == std::u16string::npos
                              ? name.size()
                              : name.find_first_not_of(u' ', blank));
      name.resize(blank);
    }
    if (!alias.empty()) {
      if (vyr::core::wequal_nocase(alias, qualifier)) return t;
      continue;
    }
    OraTableName parsed;
    if (db_parse_table_name(name, db_connected_user(inst), &parsed) != 0) continue;
    const std::u16string owner = db_strip_identifier_quotes(parsed.owner);
    const std::u16string table = db_strip_identifier_quotes(parsed.table);
    if (db_equal_table_names(inst, qualifier, owner, table) ||
        (qualifier.find(u'.') == std::u16string::npos && vyr::core::wequal_nocase(qualifier, table)))
      return t;
  }
  return -1;
}

// The select-list key a long column is read by: one entry per key, shared by the
// columns of one table.
int32_t key_position(OraLongColumns* longs, const std::u16string& key) {
  for (size_t n = 0; n < longs->keys.size(); ++n)
    if (longs->keys[n] == key) return int32_t(n);
  longs->keys.push_back(key);
  return int32_t(longs->keys.size() - 1);
}

}  // namespace

int32_t S_split_long_columns(DB_STREAM* s, const DB_QUERYINFO* q, const OraDescribed& described, bool* found) {
  *found = false;
  try {
    DB_INSTANCE* inst = s->common.instance;
    const OraSelectLayout& layout = s->sql_text.layout;
    // Positions follow the client's columns one to one unless a "*" stands for several.
    for (int32_t i = 0; i < q->column_count; ++i) {
      const std::u16string c(q->columns[i] ? q->columns[i] : u"");
      if (c.find(u'*') != std::u16string::npos) return 0;
    }
    auto* longs = new OraLongColumns;
    for (int32_t k = 0; k < layout.client_columns && size_t(k) < described.fetch.size(); ++k) {
      if (described.fetch[size_t(k)].oracle_type != SQLT_LBI) continue;
      const int32_t t = table_of(inst, q, q->columns[k]);
      if (t < 0) continue;
      std::u16string bare(q->tables[t]);
      if (const size_t blank = bare.find(u' '); blank != std::u16string::npos) bare.resize(blank);
      OraTableName table;
      if (int rc = db_parse_table_name(bare, db_connected_user(inst), &table)) {
        delete longs;
        return rc;
      }
      const std::u16string key = db_query_table_qualifier(inst, s->common.layer, q->tables[t]) + u".rowid";
      OraLongColumn column;
      column.column = k;
      column.key = key_position(longs, key);
      const std::u16string name(vyr::core::wstr(described.columns[size_t(k)].name));
      const std::u16string from = table.owner + u"." + table.table;
      column.sql = u"SELECT " + (db_name_needs_quotes(name) ? db_quote_identifier(name) : name) + u" FROM " + from +
                   u" WHERE " + from + u".rowid = :rowid0";
      longs->columns.push_back(std::move(column));
    }
    if (longs->columns.empty()) {
      delete longs;
      return 0;
    }
    db_long_columns_free(s->sql_text.long_columns);
    s->sql_text.long_columns = longs;
    *found = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_registered_long_raw_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<OraLongRawColumn>* out) {
  out->clear();
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.column_defs_hook || !table) return 0;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int32_t rc = hooks.column_defs_hook(hooks.server_context, table, &records, &n);
  if (rc != 0) return rc;
  try {
    for (int16_t i = 0; i < n; ++i)
      if (records[i].object_flags & kColLongRaw)
        out->push_back({vyr::core::wstr(records[i].column_name), (records[i].object_flags & kColNullable) != 0});
  } catch (const std::bad_alloc&) {
    if (records && hooks.column_defs_release) hooks.column_defs_release(n, records);
    return QO_OUT_OF_MEMORY;
  }
  if (records && hooks.column_defs_release) hooks.column_defs_release(n, records);
  return 0;
}

int32_t S_versioned_long_columns(DB_STREAM* s, const DB_QUERYINFO* q) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v) return 0;
  try {
    DB_INSTANCE* inst = s->common.instance;
    auto longs = std::make_unique<OraLongColumns>();
    for (int32_t i = 0; i < q->column_count; ++i) {
      const std::u16string c(q->columns[i] ? q->columns[i] : u"");
      if (c.find(u'*') != std::u16string::npos) return 0;  // positions unknown before the describe
      const int32_t t = table_of(inst, q, q->columns[i]);
      if (t < 0 || size_t(t) >= v->from.size() || v->from[size_t(t)].empty() || size_t(t) >= v->entries.size())
        continue;
      std::u16string bare(q->tables[t]);
      if (const size_t blank = bare.find(u' '); blank != std::u16string::npos) bare.resize(blank);
      OraTableName table;
      if (int rc = db_parse_table_name(bare, db_connected_user(inst), &table)) return rc;
      // Asked as the derived table's generator asks; without records it marks none
      // either (the describe then tells).
      std::vector<OraLongRawColumn> raw;
      if (db_registered_long_raw_columns(inst, bare.c_str(), &raw) != 0) continue;
      const size_t dot = db_last_dot_outside_quotes(c);
      const std::u16string name = db_strip_identifier_quotes(dot == std::u16string::npos ? c : c.substr(dot + 1));
      const OraLongRawColumn* found = nullptr;
      for (const OraLongRawColumn& r : raw)
        if (vyr::core::wequal_nocase(r.name, name)) found = &r;
      if (!found) continue;
      const std::u16string key = db_query_table_qualifier(inst, s->common.layer, q->tables[t]) + u".union_rowid";
      OraLongColumn column;
      column.column = i;
      column.key = key_position(longs.get(), key);
      const std::u16string selected = db_name_needs_quotes(found->name) ? db_quote_identifier(found->name) : found->name;
      // A ROWID names its table's row: the base table's, else the adds table's.
      column.sql = u"SELECT " + selected + u" FROM " + table.owner + u"." + table.table + u" WHERE rowid = :rowid0";
      column.adds_sql = u"SELECT " + selected + u" FROM " +
                        db_make_adds_table_name(v->entries[size_t(t)].registration_id, table.owner.c_str()) +
                        u" WHERE rowid = :rowid0";
      column.versioned = true;
      column.name = found->name;
      column.nullable = found->nullable;
      longs->columns.push_back(std::move(column));
    }
    if (longs->columns.empty()) return 0;
    db_long_columns_free(s->sql_text.long_columns);
    s->sql_text.long_columns = longs.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_long_columns_place_keys(DB_STREAM* s) {
  if (OraLongColumns* longs = s->sql_text.long_columns)
    longs->key_position = s->sql_text.layout.position(OraSelectItem::LongKey);
}

namespace {

// One statement's read of the value on the key's row: *found false when it has no row.
int32_t read_long_value(DB_STREAM* s, const std::u16string& sql, const std::u16string& key,
                        std::vector<uint8_t>* whole, bool* is_null, bool* found) {
  whole->clear();
  *is_null = false;
  *found = true;
  DB_INSTANCE* inst = s->common.instance;
  DB_VYA vya;
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 1;
  vya.define_count = 1;
  auto failed = [&](const char* what) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, vya.last_status);
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_stream_set_dbms_error(s, &e);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  };
  std::u16string bound = key;
  int16_t ind = 0;
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc != 0) {
    db_vya_free(&vya);
    return rc;
  }
  if (db_vya_bind_by_name(&vya, ":rowid0", bound.data(), int32_t((bound.size() + 1) * 2), SQLT_STR, nullptr,
                          nullptr) != 0)
    return failed("db_long_column_read OCI Bind (rowid0) Error (%d).\n");
  if (db_vya_define_by_pos(&vya, 1, nullptr, 0, SQLT_LBI, &ind, nullptr, nullptr) != 0)
    return failed("db_long_column_read OCI Define Error (%d).\n");
  try {
    rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
    std::vector<uint8_t> piece(size_t(DB_LONG_VALUE_PIECE));
    while (rc == kLongPieceFollows) {
      uint32_t length = uint32_t(piece.size());
      if (db_vya_set_piece(&vya, piece.data(), length, &ind, &length, nullptr) != OCI_SUCCESS)
        return failed("db_long_column_read OCI Piece Error (%d).\n");
      rc = db_vya_fetch(&vya, 1);
      whole->insert(whole->end(), piece.begin(), piece.begin() + std::min<size_t>(length, piece.size()));
    }
  } catch (const std::bad_alloc&) {
    db_vya_free(&vya);
    return QO_OUT_OF_MEMORY;
  }
  if (rc == kLongNoData || ind == -1) {
    whole->clear();
    *is_null = true;
    *found = rc != kLongNoData;
    rc = 0;
  }
  if (rc != 0) return failed("db_long_column_read OCI Fetch Error (%d).\n");
  db_vya_free(&vya);
  return 0;
}

}  // namespace

int32_t db_long_column_read(DB_STREAM* s, const OraLongColumn& column, const std::u16string& key,
                            std::vector<uint8_t>* whole, bool* is_null) {
  bool found = false;
  if (int32_t rc = read_long_value(s, column.sql, key, whole, is_null, &found)) return rc;
  // No row: a versioned column's row is the adds table's; else the row went since it
  // was fetched, and its value reads as null.
  if (!found && column.versioned) return read_long_value(s, column.adds_sql, key, whole, is_null, &found);
  return 0;
}

void db_long_columns_free(OraLongColumns* columns) { delete columns; }

}  // namespace vyr::ora
