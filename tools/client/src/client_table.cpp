// Typed helpers of the table requests.
#include <vyr/client/table.h>

#include "client_reply.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/table_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

int32_t put(VYR_CHANNEL* ch, const std::u16string& s) { return CH_write_nstring(ch, s.c_str()); }

int32_t get(VYR_CHANNEL* ch, std::u16string* out) {
  VYRWCHAR* s = nullptr;
  CHECK(CH_read_dynamic_string(ch, &s));
  *out = s ? s : u"";
  std::free(s);
  return 0;
}

// Code, then the names, then the return code.
int32_t names_call(Client& c, SVR_REQUEST_CODE code, std::initializer_list<const std::u16string*> names) {
  CHECK(CH_write_command(c.channel(), code));
  for (const std::u16string* n : names) CHECK(put(c.channel(), *n));
  return read_rc(c.channel());
}

int32_t read_mask(Client& c, int32_t rc, int32_t* mask) {
  *mask = 0;
  if (rc == 0) CHECK(CH_read_long(c.channel(), mask));
  return rc;
}

DB_COLUMN_METADATA to_record(const ColumnMetadata& m) {
  DB_COLUMN_METADATA r = m.record;
  r.default_text = m.has_default ? const_cast<VYRWCHAR*>(m.default_text.c_str()) : nullptr;
  return r;
}

ColumnMetadata from_record(const DB_COLUMN_METADATA& r) {
  ColumnMetadata m;
  m.record = r;
  m.record.default_text = nullptr;
  m.has_default = r.default_text != nullptr;
  if (r.default_text) m.default_text = r.default_text;
  return m;
}

}  // namespace

int32_t table_create(Client& c, const std::u16string& table, const std::vector<DB_COLUMN_DEF>& columns,
                     const std::u16string& keyword) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_CREATE));
  CHECK(put(ch, table));
  CHECK(CH_write_column_def(ch, static_cast<int16_t>(columns.size()), columns.data()));
  CHECK(put(ch, keyword));
  return read_rc(ch);
}

int32_t table_delete(Client& c, const std::u16string& table, int32_t mode) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_DELETE));
  CHECK(put(c.channel(), table));
  CHECK(CH_write_long(c.channel(), mode));
  return read_rc(c.channel());
}

int32_t table_delete2(Client& c, const std::u16string& table) {
  return names_call(c, SVR_REQ_TABLE_DELETE2, {&table});
}

int32_t table_describe(Client& c, const std::u16string& table, std::vector<DB_COLUMN_DEF>* columns) {
  columns->clear();
  int32_t rc = names_call(c, SVR_REQ_TABLE_DESCRIBE, {&table});
  if (rc != 0) return rc;
  int16_t n = 0;
  CHECK(CH_read_short(c.channel(), &n));
  columns->resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) CHECK(CH_read_column_def(c.channel(), n, columns->data()));
  return 0;
}

int32_t table_list(Client& c, int32_t mask, std::vector<std::u16string>* names) {
  names->clear();
  int32_t rc = c.call(SVR_REQ_TABLE_LIST, {mask});
  if (rc != 0) return rc;
  int32_t n = 0;
  CHECK(CH_read_long(c.channel(), &n));
  for (int32_t i = 0; i < n; ++i) {
    names->emplace_back();
    CHECK(get(c.channel(), &names->back()));
  }
  return 0;
}

int32_t table_get_permissions(Client& c, const std::u16string& table, int32_t* mask) {
  return read_mask(c, names_call(c, SVR_REQ_TABLE_GET_PERMISSIONS, {&table}), mask);
}

int32_t table_get_user_permissions(Client& c, const std::u16string& user, const std::u16string& table,
                                   int32_t* mask) {
  return read_mask(c, names_call(c, SVR_REQ_TABLE_GET_USER_PERMISSIONS, {&user, &table}), mask);
}

int32_t table_rename(Client& c, const std::u16string& old_name, const std::u16string& new_name) {
  return names_call(c, SVR_REQ_TABLE_RENAME, {&old_name, &new_name});
}

int32_t table_create_index(Client& c, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& columns,
                           int32_t unique, const std::u16string& index, const std::u16string& keyword) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(put(ch, table));
  CHECK(code == SVR_REQ_TABLE_CREATE_INDEX2 ? CH_write_dynamic_string(ch, columns.c_str()) : put(ch, columns));
  CHECK(CH_write_long(ch, unique));
  CHECK(CH_write_long(ch, 0));
  CHECK(put(ch, index));
  CHECK(put(ch, keyword));
  return read_rc(ch);
}

int32_t table_drop_index(Client& c, const std::u16string& table, const std::u16string& index) {
  return names_call(c, SVR_REQ_TABLE_DROP_INDEX, {&table, &index});
}

int32_t table_create_indexes(Client& c, const std::u16string& table, const std::vector<IndexInfo>& indexes,
                             const std::u16string& keyword) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_CREATE_INDEXES));
  CHECK(put(ch, table));
  CHECK(CH_write_short(ch, static_cast<int16_t>(indexes.size())));
  for (const IndexInfo& x : indexes) {
    std::vector<VYRWCHAR[DB_INDEX_COLUMN_LEN]> names(x.columns.size());
    std::vector<int32_t> orders(x.columns.size(), 1);
    for (size_t k = 0; k < x.columns.size(); ++k) {
      size_t n = std::min(x.columns[k].size(), size_t(DB_INDEX_COLUMN_LEN - 1));
      std::copy_n(x.columns[k].data(), n, names[k]);
      names[k][n] = 0;
    }
    DB_INDEX_DESC d{};
    size_t n = std::min(x.name.size(), size_t(DB_INDEX_NAME_LEN - 1));
    std::copy_n(x.name.data(), n, d.index_name);
    d.unique = x.unique;
    d.column_count = static_cast<int16_t>(x.columns.size());
    d.column_names = names.data();
    d.sort_orders = orders.data();
    CHECK(CH_write_index_def(ch, 1, &d));
  }
  CHECK(put(ch, keyword));
  return read_rc(ch);
}

int32_t table_describe_indexes(Client& c, const std::u16string& table, std::vector<IndexInfo>* indexes) {
  indexes->clear();
  int32_t rc = names_call(c, SVR_REQ_TABLE_DESCRIBE_INDEXES, {&table});
  if (rc != 0) return rc;
  int32_t n = 0;
  CHECK(CH_read_long(c.channel(), &n));
  for (int32_t i = 0; i < n; ++i) {
    DB_INDEX_DESC d{};
    CHECK(CH_read_index_def(c.channel(), 1, &d));
    IndexInfo x;
    x.name = d.index_name;
    x.unique = d.unique;
    for (int16_t k = 0; k < d.column_count; ++k) x.columns.push_back(d.column_names[k]);
    CH_index_defs_free(1, &d);
    indexes->push_back(x);
  }
  return 0;
}

int32_t table_add_column(Client& c, const std::u16string& table, const DB_COLUMN_DEF& column) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_ADD_COLUMN));
  CHECK(put(ch, table));
  CHECK(CH_write_nstring(ch, column.name));
  CHECK(CH_write_long(ch, column.type));
  CHECK(CH_write_long(ch, column.size));
  CHECK(CH_write_long(ch, column.decimal_digits));
  CHECK(CH_write_long(ch, column.nullable));
  CHECK(CH_write_short(ch, column.rowid_kind));
  return read_rc(ch);
}

int32_t table_drop_column(Client& c, const std::u16string& table, const std::u16string& column) {
  return names_call(c, SVR_REQ_TABLE_DROP_COLUMN, {&table, &column});
}

int32_t table_rename_column(Client& c, const std::u16string& table, const std::u16string& column,
                            const std::u16string& new_column) {
  return names_call(c, SVR_REQ_TABLE_RENAME_COLUMN, {&table, &column, &new_column});
}

int32_t registered_column_alter(Client& c, const std::u16string& table, const DB_COLUMN_REGINFO& column) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_SET_STORAGE));
  CHECK(put(c.channel(), table));
  CHECK(CH_write_registered_column_list(c.channel(), 1, &column));
  return read_rc(c.channel());
}

int32_t keysettable_create(Client& c, std::u16string* name) {
  name->clear();
  int32_t rc = names_call(c, SVR_REQ_KEYSETTABLE_CREATE, {});
  if (rc == 0) CHECK(get(c.channel(), name));
  return rc;
}

int32_t keysettable_remove(Client& c, const std::u16string& name) {
  return names_call(c, SVR_REQ_KEYSETTABLE_REMOVE, {&name});
}

int32_t keysettable_delete_keyset(Client& c, int32_t id) { return c.call(SVR_REQ_KEYSETTABLE_DELETE_KEYSET, {id}); }

int32_t keysettable_get_keyset_id(Client& c, int32_t* id) {
  return read_mask(c, c.call(SVR_REQ_KEYSETTABLE_GET_KEYSET_ID), id);
}

int32_t kwxtable_get_timestamp(Client& c, const std::u16string& table, uint32_t* counter) {
  *counter = 0;
  int32_t rc = names_call(c, SVR_REQ_KWXTABLE_GET_TIMESTAMP, {&table});
  if (rc == 0) CHECK(CH_read_ulong(c.channel(), counter));
  return rc;
}

int32_t kwxtable_get_timestamp_list(Client& c, std::vector<std::pair<std::u16string, uint32_t>>* list) {
  list->clear();
  int32_t rc = c.call(SVR_REQ_KWXTABLE_GET_TIMESTAMP_LIST);
  if (rc != 0) return rc;
  int32_t n = 0;
  CHECK(CH_read_long(c.channel(), &n));
  for (int32_t i = 0; i < n; ++i) {
    std::pair<std::u16string, uint32_t> e;
    CHECK(get(c.channel(), &e.first));
    CHECK(CH_read_ulong(c.channel(), &e.second));
    list->push_back(e);
  }
  return 0;
}

int32_t table_list_tables(Client& c, int32_t flags, std::vector<ListedTable>* tables) {
  tables->clear();
  int32_t rc = c.call(SVR_REQ_TABLE_LIST_TABLES, {flags});
  if (rc != 0) return rc;
  int32_t n = 0;
  CHECK(CH_read_long(c.channel(), &n));
  for (int32_t i = 0; i < n; ++i) {
    ListedTable t;
    CHECK(get(c.channel(), &t.name));
    CHECK(CH_read_long(c.channel(), &t.kind));
    if (t.kind == 2) {
      CHECK(get(c.channel(), &t.spatial_column));
      CHECK(CH_read_long(c.channel(), &t.spatial_type));
    }
    tables->push_back(t);
  }
  return 0;
}

int32_t read_extents(Client& c, ShapeType* out) {
  for (double& v : out->extent) CHECK(CH_read_lfloat(c.channel(), &v));
  for (double& v : out->zm) CHECK(CH_read_lfloat(c.channel(), &v));
  return 0;
}

int32_t table_get_shape_type(Client& c, const std::u16string& table, const std::u16string& column, ShapeType* out) {
  *out = ShapeType{};
  int32_t rc = names_call(c, SVR_REQ_TABLE_GET_SHAPE_TYPE, {&table, &column});
  if (rc != 0) return rc;
  for (int32_t& v : out->values) CHECK(CH_read_long(c.channel(), &v));
  CHECK(read_extents(c, out));
  return 0;
}

int32_t table_get_spatial_extent(Client& c, const std::u16string& table, const std::u16string& column,
                                 ShapeType* out, int32_t kind, int32_t srid) {
  *out = ShapeType{};
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_GET_SPATIAL_EXTENT));
  CHECK(put(c.channel(), table));
  CHECK(put(c.channel(), column));
  CHECK(CH_write_long(c.channel(), kind));
  CHECK(CH_write_long(c.channel(), srid));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  CHECK(read_extents(c, out));
  return 0;
}

int32_t table_get_dbms_metadata(Client& c, const std::u16string& table, int32_t flags, TableMetadata* out) {
  *out = TableMetadata{};
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_GET_DBMS_METADATA));
  CHECK(put(c.channel(), table));
  CHECK(CH_write_long(c.channel(), flags));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_read_long(ch, &out->kind));
  if (out->kind == 2) CHECK(get(ch, &out->database));
  CHECK(get(ch, &out->owner));
  CHECK(get(ch, &out->table));
  CHECK(CH_read_long(ch, &out->column_count));
  CHECK(CH_read_long(ch, &out->registered));
  CHECK(CH_read_long(ch, &out->view_flags));
  const bool all = flags & 0x10;
  if (all || (flags & 0x2)) CHECK(CH_read_long(ch, &out->privileges));
  if (all || (flags & 0x8)) {
    CHECK(CH_read_long(ch, &out->key_count));
    if (out->key_count > 0) {
      CHECK(get(ch, &out->key_name));
      for (int32_t i = 0; i < out->key_count; ++i) {
        out->key_columns.emplace_back();
        CHECK(get(ch, &out->key_columns.back()));
      }
    }
  }
  if (all || (flags & 0x4)) {
    std::vector<DB_COLUMN_METADATA> cols(static_cast<size_t>(out->column_count > 0 ? out->column_count : 0));
    CHECK(CH_read_column_metadata_list(ch, static_cast<int16_t>(cols.size()), cols.data()));
    for (auto& r : cols) out->columns.push_back(from_record(r));
    CH_column_metadata_free(static_cast<int32_t>(cols.size()), cols.data());
    out->columns_sent = true;
  }
  return 0;
}

int32_t table_get_owner(Client& c, const std::u16string& table, std::u16string* owner) {
  owner->clear();
  int32_t rc = names_call(c, SVR_REQ_TABLE_GET_OWNER, {&table});
  if (rc == 0) CHECK(get(c.channel(), owner));
  return rc;
}

int32_t table_get_view_definition(Client& c, const std::u16string& view, std::u16string* text) {
  text->clear();
  int32_t rc = names_call(c, SVR_REQ_TABLE_GET_VIEW_DEFINITION, {&view});
  if (rc == 0) CHECK(get(c.channel(), text));
  return rc;
}

int32_t table_get_next_aincr_id(Client& c, const std::u16string& table, bool wide, int64_t* value) {
  *value = 0;
  int32_t rc = names_call(c, SVR_REQ_TABLE_GET_NEXT_AINCR_ID, {&table});
  if (rc != 0) return rc;
  if (wide) {
    CHECK(CH_read_int64(c.channel(), value));
  } else {
    int32_t v = 0;
    CHECK(CH_read_long(c.channel(), &v));
    *value = v;
  }
  return 0;
}

int32_t table_add_column_with_metadata(Client& c, const std::u16string& table, const ColumnMetadata& column) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_ADD_COLUMN_WITH_METADATA));
  CHECK(put(c.channel(), table));
  DB_COLUMN_METADATA r = to_record(column);
  CHECK(CH_write_column_metadata(c.channel(), &r));
  return read_rc(c.channel());
}

int32_t table_alter_column_with_metadata(Client& c, const std::u16string& table, const ColumnMetadata& old_column,
                                         const ColumnMetadata& new_column) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_ALTER_COLUMN_WITH_METADATA));
  CHECK(put(c.channel(), table));
  DB_COLUMN_METADATA a = to_record(old_column), b = to_record(new_column);
  CHECK(CH_write_column_metadata(c.channel(), &a));
  CHECK(CH_write_column_metadata(c.channel(), &b));
  return read_rc(c.channel());
}

int32_t table_set_autoincrement(Client& c, const std::u16string& table, const std::u16string& column, int32_t flag) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_SET_AUTOINCREMENT));
  CHECK(put(c.channel(), table));
  CHECK(put(c.channel(), column));
  CHECK(CH_write_long(c.channel(), flag));
  return read_rc(c.channel());
}

int32_t table_spatial_index(Client& c, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column) {
  return names_call(c, code, {&table, &column});
}

int32_t database_list(Client& c, std::vector<std::u16string>* names) {
  names->clear();
  int32_t rc = c.call(SVR_REQ_DATABASE_LIST);
  if (rc != 0) return rc;
  int32_t n = 0;
  CHECK(CH_read_long(c.channel(), &n));
  for (int32_t i = 0; i < n; ++i) {
    names->emplace_back();
    CHECK(get(c.channel(), &names->back()));
  }
  return 0;
}

int32_t table_update_dbms_stats(Client& c, const std::u16string& table, const std::u16string& index,
                                const std::u16string& options, int32_t flags) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_UPDATE_DBMS_STATS));
  CHECK(put(c.channel(), table));
  CHECK(CH_write_dynamic_string(c.channel(), index.c_str()));
  CHECK(CH_write_dynamic_string(c.channel(), options.c_str()));
  CHECK(CH_write_long(c.channel(), flags));
  return read_rc(c.channel());
}

int32_t srid_get_valid(Client& c, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_SRID_GET_VALID));
  CHECK(CH_write_long(c.channel(), kind));
  MUB_prepare_coordsys_for_transmission(ref);
  CHECK(CH_write_coordref(c.channel(), ref));
  return read_mask(c, read_rc(c.channel()), srid);
}

int32_t table_get_coordref(Client& c, const std::u16string& table, const std::u16string& column, KxCoordRef* ref) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_GET_COORDREF));
  CHECK(put(c.channel(), table));
  CHECK(put(c.channel(), column));
  CHECK(CH_write_long(c.channel(), 0));
  int32_t rc = read_rc(c.channel());
  if (rc == 0) CHECK(CH_read_coordref(c.channel(), ref, 1024));
  return rc;
}

int32_t table_create_spatial_index(Client& c, const std::u16string& table, const std::u16string& column,
                                   KxCoordRef* ref, const double values[11]) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_CREATE_SPATIAL_INDEX));
  CHECK(put(c.channel(), table));
  CHECK(put(c.channel(), column));
  CHECK(CH_write_long(c.channel(), 0));
  MUB_prepare_coordsys_for_transmission(ref);
  CHECK(CH_write_coordref(c.channel(), ref));
  for (int i = 0; i < 11; ++i) CHECK(CH_write_lfloat(c.channel(), values[i]));
  return read_rc(c.channel());
}

int32_t query_get_shape_type(Client& c, const std::u16string& sql, QueryShape* out, KxCoordRef* ref) {
  *out = QueryShape{};
  CHECK(CH_write_command(c.channel(), SVR_REQ_QUERY_GET_SHAPE_TYPE));
  CHECK(CH_write_dynamic_string(c.channel(), sql.c_str()));
  int32_t rc = read_rc(c.channel());
  if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN && rc != QO_MULTIPLE_SPATIAL_COLUMNS) return rc;
  int16_t n = 0;
  CHECK(CH_read_short(c.channel(), &n));
  out->columns.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) CHECK(CH_read_column_def(c.channel(), n, out->columns.data()));
  for (int32_t& v : out->values) CHECK(CH_read_long(c.channel(), &v));
  CHECK(CH_read_coordref(c.channel(), ref, 1024));
  return rc;
}

int32_t table_create_spatial_index_with_info(Client& c, const std::u16string& table, const std::u16string& column,
                                             SPATIAL_INDEX_INFO* info) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_CREATE_SPATIAL_INDEX_WITH_INFO));
  CHECK(put(c.channel(), table));
  CHECK(put(c.channel(), column));
  MUB_prepare_coordsys_for_transmission(info->coordref);
  CHECK(CH_write_spatial_indexinfo(c.channel(), info));
  return read_rc(c.channel());
}

int32_t table_describe_spatial_index(Client& c, const std::u16string& table, const std::u16string& column,
                                     SPATIAL_INDEX_INFO* info) {
  int32_t rc = names_call(c, SVR_REQ_TABLE_DESCRIBE_SPATIAL_INDEX, {&table, &column});
  if (rc == 0) CHECK(CH_read_spatial_indexinfo(c.channel(), info, 1024));
  return rc;
}

int32_t table_create_with_metadata(Client& c, const std::u16string& table, const std::vector<ColumnMetadata>& columns,
                                   const std::u16string& key_name, const std::vector<std::u16string>& key_columns,
                                   KxCoordRef* ref) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_CREATE_WITH_METADATA));
  CHECK(put(ch, table));
  CHECK(CH_write_long(ch, static_cast<int32_t>(columns.size())));
  std::vector<DB_COLUMN_METADATA> records;
  for (const ColumnMetadata& m : columns) records.push_back(to_record(m));
  CHECK(CH_write_column_metadata_list(ch, static_cast<int16_t>(records.size()), records.data()));
  CHECK(CH_write_long(ch, static_cast<int32_t>(key_columns.size())));
  if (!key_columns.empty()) {
    CHECK(put(ch, key_name));
    for (const auto& k : key_columns) CHECK(put(ch, k));
  }
  MUB_prepare_coordsys_for_transmission(ref);
  CHECK(CH_write_coordref(ch, ref));
  return read_rc(ch);
}

int32_t query_get_shape_type2(Client& c, const std::u16string& sql, int32_t option, int32_t out[2]) {
  out[0] = out[1] = -1;
  CHECK(CH_write_command(c.channel(), SVR_REQ_QUERY_GET_SHAPE_TYPE2));
  CHECK(CH_write_dynamic_string(c.channel(), sql.c_str()));
  CHECK(CH_write_long(c.channel(), option));
  int32_t rc = read_rc(c.channel());
  if (rc == 0) {
    CHECK(CH_read_long(c.channel(), &out[0]));
    CHECK(CH_read_long(c.channel(), &out[1]));
  }
  return rc;
}

int32_t table_calculate_stats(Client& c, const std::u16string& column, int32_t flags,
                              const std::vector<std::u16string>& tables, const std::u16string& where,
                              int32_t max_distinct, TableColumnStats* out) {
  *out = TableColumnStats{};
  VYR_CHANNEL* ch = c.channel();
  // The server sends the count as wide as the release the connection announced.
  const bool wide = CH_get_release(ch) >= CH_RELEASE_64BIT_IDS;
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_CALCULATE_STATS));
  CHECK(CH_write_dynamic_string(ch, column.c_str()));
  CHECK(CH_write_long(ch, flags));
  std::vector<VYRWCHAR*> names;
  for (const auto& t : tables) names.push_back(const_cast<VYRWCHAR*>(t.c_str()));
  DB_SQL_CONSTRUCT k{static_cast<int32_t>(names.size()), names.data(),
                     where.empty() ? nullptr : const_cast<VYRWCHAR*>(where.c_str())};
  CHECK(CH_write_construct(ch, &k));
  CHECK(CH_write_long(ch, max_distinct));
  int32_t rc = read_rc(ch);
  if (rc != 0 && rc != QO_TOO_MANY_DISTINCT) return rc;
  double* values[] = {&out->minimum, &out->average, &out->maximum, &out->stddev};
  for (int i = 0; i < 4; ++i)
    if (flags & (1 << i)) CHECK(CH_read_lfloat(ch, values[i]));
  if (flags & DB_STATS_COUNT) {
    if (wide) {
      CHECK(CH_read_int64(ch, &out->rows));
    } else {
      int32_t n = 0;
      CHECK(CH_read_long(ch, &n));
      out->rows = n;
    }
  }
  if (!(flags & DB_STATS_DISTINCT)) return rc;
  CHECK(CH_read_long(ch, &out->distinct_count));
  if (out->distinct_count == 0) return rc;
  CHECK(CH_read_long(ch, &out->distinct_kind));
  const int32_t kind = out->distinct_kind;
  if (out->distinct_count > 0 && (kind == DB_CT_STRING || kind == DB_CT_NSTRING)) CHECK(CH_read_long(ch, &out->width));
  for (int32_t i = 0; i < out->distinct_count; ++i) {
    std::pair<int32_t, std::string> e;
    CHECK(CH_read_long(ch, &e.first));
    if (kind == DB_DISTINCT_INTEGER) {
      int32_t v = 0;
      CHECK(CH_read_long(ch, &v));
      e.second = std::to_string(v);
    } else if (kind == DB_DISTINCT_DOUBLE) {
      double v = 0;
      CHECK(CH_read_lfloat(ch, &v));
      e.second = std::to_string(v);
    } else if (kind == DB_DISTINCT_STRING) {
      char buf[4096] = {};
      CHECK(CH_read_string(ch, buf, sizeof buf));
      e.second = buf;
    } else if (kind == DB_DISTINCT_DATE) {
      struct tm t {};
      CHECK(CH_read_date(ch, &t));
      e.second = std::to_string(t.tm_year + 1900);
    } else if (kind == DB_CT_NSTRING) {
      std::u16string w;
      CHECK(get(ch, &w));
      e.second.assign(w.begin(), w.end());
    }
    out->distinct.push_back(e);
  }
  return rc;
}

}  // namespace vyr::client
