// Fake exports of the table requests. Each call is logged with its arguments
// ("DB_table_create parcels 3 DEFAULTS") and answers the setting of its name. Results:
// "table_list" and "kwx_list" ("name:count,...") give lists, "indexes"
// ("name:col+col:unique,...") the index descriptions, "list_tables" ("name:column:kind,...")
// the DBMS listing, "md_owner", "md_database", "md_pk" ("key:col+col") the metadata,
// "next_aincr_id", "kwx_counter", "keyset_table", "keyset_id", "table_owner",
// "user_permissions" and "view_definition" single values, "index_table" the table of an
// index, "shape_values" ("type,srid,kind,flags,dims") and "shape_zm" the shape type.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/backend/tables.h>
#include <vyr/backend/layers.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_query.h>
#include <vyr/core/wstring.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/shape/coordref.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

// Gives the UTF-8 form used in log lines and name matching. A null pointer reads as an empty
// string, so an export may pass on optional arguments without checking them. The buffer starts
// zero-filled and its size goes to the converter; the returned string ends at the first zero byte.
std::string table_utf8(const VYRWCHAR* w) {
  char buf[800] = {};
  MUB_wstrtoUTF8(buf, sizeof buf, w ? w : u"", -1);
  return buf;
}

// Splits a setting or one of its records. Empty input gives no fields at all, which the exports
// use as the sign that a setting holds nothing. Empty fields between separators are kept, so
// positions stay meaningful.
std::vector<std::string> split_table_fields(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  // getline yields no field after a final separator, so the last empty one is added by hand:
  // "ix1:a:" gives "ix1", "a" and "", three fields and not two.
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

// Shared ending of nearly every export here. The call is recorded before its answer is looked up,
// so a call set to fail still shows in the log. On a non-zero answer the instance's extended error
// takes the code and the "xerr_dbms_code" setting; on success the old error is left as it was. A
// null instance is accepted and just gets no error details.
int call(DB_INSTANCE* i, const char* fn, const std::string& args) {
  // The space is added only when there are arguments, so a call without them is logged as its bare
  // name, with nothing trailing that a comparison would have to match.
  record(std::string(fn) + (args.empty() ? "" : " " + args));
  int rc = result(fn);
  if (rc != 0 && i) {
    i->common.xerr.code = rc;
    i->common.xerr.dbms_code = static_cast<int32_t>(num("xerr_dbms_code", 0));
  }
  return rc;
}

// Builds a name array in which the array and each string are separate heap blocks, handed over to
// the export's caller. The extra zeroed slot ends the array with a null pointer, so an empty
// vector still gives a non-null array holding just that terminator.
VYRWCHAR** wide_list(const std::vector<std::string>& v) {
  auto** out = static_cast<VYRWCHAR**>(std::calloc(v.size() + 1, sizeof(VYRWCHAR*)));
  for (size_t k = 0; k < v.size(); ++k) out[k] = vyr::core::wdup(vyr::core::widen(v[k]));
  return out;
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_table_create(DB_INSTANCE* i, const VYRWCHAR* table, int32_t count, const DB_COLUMN_DEF* columns,
                               const VYRWCHAR* keyword, int32_t kind) {
  // Each column is logged as name/type after the other arguments, and the count shows only through
  // the number of entries. Table parcels with keyword DEFAULTS, kind 0 and one column id of type 2
  // gives "DB_table_create parcels DEFAULTS 0 id/2".
  std::string cols;
  for (int32_t k = 0; k < count; ++k) cols += " " + table_utf8(columns[k].name) + "/" + std::to_string(columns[k].type);
  return call(i, "DB_table_create", table_utf8(table) + " " + table_utf8(keyword) + " " + std::to_string(kind) + cols);
}
// Dropping the DBTUNE or SERVER_CONFIG table removes it from the set-up's model.
VYR_EXPORT int DB_table_drop(DB_INSTANCE* i, const VYRWCHAR* table) {
  const std::string t = table_utf8(table);
  int rc = call(i, "DB_table_drop", t);
  // The model changes only when the drop is answered with success; a drop set to fail must leave
  // the objects in place, as a real one would.
  if (rc == 0) {
    std::string lower = t;
    // Names may arrive in either case, so the match is made on a lower-case copy while the log
    // keeps the original spelling. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which UTF-8 bytes above 127 can be where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A substring search, so a name with an owner in front, such as "vyr.DBTUNE", matches too. It
    // also means that a table with "dbtune" anywhere in its name removes the object.
    if (lower.find("dbtune") != std::string::npos) fake_be_unset("object.dbtune");
    if (lower.find("server_config") != std::string::npos) fake_be_unset("object.server_config");
  }
  return rc;
}
VYR_EXPORT int DB_view_drop(DB_INSTANCE* i, const VYRWCHAR* view) { return call(i, "DB_view_drop", table_utf8(view)); }
VYR_EXPORT int DB_table_truncate(DB_INSTANCE* i, const VYRWCHAR* table) {
  return call(i, "DB_table_truncate", table_utf8(table));
}
VYR_EXPORT int DB_table_reset_autoincrement(DB_INSTANCE* i, const VYRWCHAR* table) {
  return call(i, "DB_table_reset_autoincrement", table_utf8(table));
}
VYR_EXPORT int DB_table_rename(DB_INSTANCE* i, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  return call(i, "DB_table_rename", table_utf8(old_name) + " " + table_utf8(new_name));
}
// The outputs are cleared first, so a failing call leaves a count of 0 and a null list. With
// success and an empty setting the count is also 0, but the list is the non-null array holding
// only its terminator.
VYR_EXPORT int DB_table_list(DB_INSTANCE* i, int32_t mask, void*, int32_t* count, VYRWCHAR*** names) {
  *count = 0;
  *names = nullptr;
  int rc = call(i, "DB_table_list", std::to_string(mask));
  if (rc != 0) return rc;
  std::vector<std::string> v = split_table_fields(text("table_list"), ',');
  *count = static_cast<int32_t>(v.size());
  *names = wide_list(v);
  return 0;
}
// The mask is written before the answer is looked up, so it is filled in even when the call is set
// to fail. Without a setting it is 30.
VYR_EXPORT int DB_table_get_user_permissions(DB_INSTANCE* i, const VYRWCHAR* user, const VYRWCHAR* table,
                                             int32_t* mask) {
  *mask = static_cast<int32_t>(num("user_permissions", 30));
  return call(i, "DB_table_get_user_permissions", table_utf8(user) + " " + table_utf8(table));
}
VYR_EXPORT int DB_table_get_owner(DB_INSTANCE* i, const VYRWCHAR* table, VYRWCHAR* owner) {
  // The owner is written whatever the answer is, with 33 passed as the size of the caller's
  // buffer.
  set_wide(owner, 33, text("table_owner"));
  return call(i, "DB_table_get_owner", table_utf8(table));
}
// An empty setting leaves the output null although the call succeeds, so a caller has to check the
// pointer as well as the return code. A text that is set comes back as a heap copy owned by the
// caller.
VYR_EXPORT int DB_table_get_view_definition(DB_INSTANCE* i, const VYRWCHAR* view, VYRWCHAR** out) {
  *out = nullptr;
  int rc = call(i, "DB_table_get_view_definition", table_utf8(view));
  if (rc == 0 && !text("view_definition").empty()) *out = vyr::core::wdup(vyr::core::widen(text("view_definition")));
  return rc;
}

// ---- indexes ----

VYR_EXPORT int DB_table_create_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* index,
                                     const VYRWCHAR* columns, int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  return call(i, "DB_table_create_index", table_utf8(table) + " " + table_utf8(index) + " " + table_utf8(columns) + " " +
                                               std::to_string(unique) + " " + table_utf8(keyword) + " " + std::to_string(kind));
}
VYR_EXPORT int DB_table_create_indexes(DB_INSTANCE* i, const VYRWCHAR* table, int32_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword, int32_t) {
  // Only the index names reach the log; the columns and the unique flags of the descriptions, like
  // the last argument, do not. A test that needs those details has to look at the single-index
  // call.
  std::string args = table_utf8(table) + " " + table_utf8(keyword);
  for (int32_t k = 0; k < count; ++k) args += " " + table_utf8(indexes[k].index_name);
  return call(i, "DB_table_create_indexes", args);
}
// The table is identified by its registration id and the descriptions are reduced to their count,
// so neither table name nor index names appear in the log line.
VYR_EXPORT int DB_registered_table_create_indexes(DB_INSTANCE* i, const DB_REGINFO* reg, int16_t count,
                                                  const DB_INDEX_DESC*, const VYRWCHAR* keyword) {
  return call(i, "DB_registered_table_create_indexes",
              std::to_string(reg->registration_id) + " " + std::to_string(count) + " " + table_utf8(keyword));
}
VYR_EXPORT int DB_table_drop_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* index) {
  return call(i, "DB_table_drop_index", table_utf8(table) + " " + table_utf8(index));
}
VYR_EXPORT int DB_table_get_name_from_index_name(DB_INSTANCE* i, const VYRWCHAR* index, VYRWCHAR* table) {
  // The table name is fixed by the setting and does not depend on the index asked for; the index
  // shows up in the log alone.
  set_wide(table, DB_INDEX_NAME_LEN, text("index_table"));
  return call(i, "DB_table_get_name_from_index_name", table_utf8(index));
}
// Turns the "indexes" setting into an array of descriptions. Three kinds of heap block result: the
// array itself, and for each index its column names and its sort orders. The caller owns them all
// and has to release the inner blocks before the array.
VYR_EXPORT int DB_table_describe_indexes(DB_INSTANCE* i, const VYRWCHAR* table, int32_t* count,
                                         DB_INDEX_DESC** out) {
  *count = 0;
  *out = nullptr;
  int rc = call(i, "DB_table_describe_indexes", table_utf8(table));
  if (rc != 0) return rc;
  std::vector<std::string> v = split_table_fields(text("indexes"), ',');
  // Success with nothing to describe keeps the null pointer and the count of 0 set above, so no
  // zero-length array is handed out.
  if (v.empty()) return 0;
  *out = static_cast<DB_INDEX_DESC*>(std::calloc(v.size(), sizeof(DB_INDEX_DESC)));
  // "ix1:a+b:1" becomes index ix1 on columns a and b with unique 1.
  for (const std::string& one : v) {
    std::vector<std::string> f = split_table_fields(one, ':');
    // Pads short records so that the reads of f[1] and f[2] stay in range. A bare "ix1" becomes an
    // index with no columns and unique 0, as atoi gives 0 for an empty string.
    f.resize(3);
    std::vector<std::string> cols = split_table_fields(f[1], '+');
    // The output count doubles as the write position: it starts at 0, picks the slot and is then
    // raised, so after the loop it equals the number of records.
    DB_INDEX_DESC& d = (*out)[(*count)++];
    set_wide(d.index_name, DB_INDEX_NAME_LEN, f[0]);
    d.unique = std::atoi(f[2].c_str());
    d.column_count = static_cast<int16_t>(cols.size());
    // One row more than needed is allocated, so an index without columns still gets a real block.
    // The element size is spelled out as twice the name length because a wide character here takes
    // two bytes.
    d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(std::calloc(cols.size() + 1, DB_INDEX_COLUMN_LEN * 2));
    d.sort_orders = static_cast<int32_t*>(std::calloc(cols.size() + 1, sizeof(int32_t)));
    for (size_t k = 0; k < cols.size(); ++k) {
      set_wide(d.column_names[k], DB_INDEX_COLUMN_LEN, cols[k]);
      // Every column gets sort order 1; the setting has no way to ask for another.
      d.sort_orders[k] = 1;
    }
  }
  return 0;
}

// ---- columns ----

VYR_EXPORT int DB_table_add_column(DB_INSTANCE* i, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                                   const DB_REGINFO*) {
  return call(i, "DB_table_add_column", table_utf8(table) + " " + table_utf8(column->name) + " " + std::to_string(column->type));
}
// Unlike the unregistered variant, this logs the registration id in place of the table name and
// leaves the column type out.
VYR_EXPORT int DB_registered_table_add_column(DB_INSTANCE* i, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  return call(i, "DB_registered_table_add_column", std::to_string(reg->registration_id) + " " + table_utf8(column->name));
}
VYR_EXPORT int DB_registered_table_drop_column(DB_INSTANCE* i, const DB_REGINFO* reg, const VYRWCHAR* column) {
  return call(i, "DB_registered_table_drop_column", std::to_string(reg->registration_id) + " " + table_utf8(column));
}
VYR_EXPORT int DB_registered_table_rename_column(DB_INSTANCE* i, const DB_REGINFO* reg, const VYRWCHAR* column,
                                                 const VYRWCHAR* new_column) {
  return call(i, "DB_registered_table_rename_column",
              std::to_string(reg->registration_id) + " " + table_utf8(column) + " " + table_utf8(new_column));
}
VYR_EXPORT int DB_table_drop_column(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column) {
  return call(i, "DB_table_drop_column", table_utf8(table) + " " + table_utf8(column));
}
VYR_EXPORT int DB_table_rename_column(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  return call(i, "DB_table_rename_column", table_utf8(table) + " " + table_utf8(column) + " " + table_utf8(new_column));
}
// The default text comes last in the line. When it is null it is logged as an empty string, which
// leaves a trailing space after the column type.
VYR_EXPORT int DB_table_add_column_with_metadata(DB_INSTANCE* i, const VYRWCHAR* table,
                                                 const DB_COLUMN_METADATA* column) {
  return call(i, "DB_table_add_column_with_metadata",
              table_utf8(table) + " " + table_utf8(column->name) + " " + std::to_string(column->column_type) + " " +
                  table_utf8(column->default_text));
}
// Of the two column descriptions only the names are logged, in argument order; a change that keeps
// the name therefore shows the same name twice.
VYR_EXPORT int DB_table_alter_column_with_metadata(DB_INSTANCE* i, const VYRWCHAR* table, const DB_COLUMN_METADATA* a,
                                                   const DB_COLUMN_METADATA* b) {
  return call(i, "DB_table_alter_column_with_metadata", table_utf8(table) + " " + table_utf8(a->name) + " " + table_utf8(b->name));
}
VYR_EXPORT int DB_table_set_autoincrement(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column,
                                          int32_t flag) {
  return call(i, "DB_table_set_autoincrement", table_utf8(table) + " " + table_utf8(column) + " " + std::to_string(flag));
}
// The value is read from the setting and is not advanced, so repeated calls return the same id
// until a test changes the setting.
VYR_EXPORT int DB_table_get_next_aincr_id(DB_INSTANCE* i, const VYRWCHAR* table, int64_t* value) {
  *value = num("next_aincr_id", 1);
  return call(i, "DB_table_get_next_aincr_id", table_utf8(table));
}

// ---- keyset tables and kwexstore counters ----

VYR_EXPORT int DB_keysettable_create(DB_INSTANCE* i, VYRWCHAR* name) {
  set_wide(name, 160, text("keyset_table", "keyset_7"));
  return call(i, "DB_keysettable_create", "");
}
VYR_EXPORT int DB_keysettable_get_keyset_id(DB_INSTANCE* i, int32_t* id) {
  *id = static_cast<int32_t>(num("keyset_id", 1));
  return call(i, "DB_keysettable_get_keyset_id", "");
}
// Nothing is remembered between creating, deleting and removing keysets; the order in which a
// caller does these can be checked only through the log.
VYR_EXPORT int DB_keysettable_delete_keyset(DB_INSTANCE* i, int32_t id) {
  return call(i, "DB_keysettable_delete_keyset", std::to_string(id));
}
VYR_EXPORT int DB_keysettable_remove(DB_INSTANCE* i, const VYRWCHAR* name) {
  return call(i, "DB_keysettable_remove", table_utf8(name));
}
// One counter serves every table: the table name goes to the log but does not select the value.
VYR_EXPORT int DB_kwxtable_get_timestamp(DB_INSTANCE* i, const VYRWCHAR* table, uint32_t* counter) {
  *counter = static_cast<uint32_t>(num("kwx_counter", 0));
  return call(i, "DB_kwxtable_get_timestamp", table_utf8(table));
}
// Fills one entry for each record of "kwx_list". The call is logged before the setting is looked
// at, and both a failure and an empty list return with a null pointer and a count of 0.
VYR_EXPORT int DB_kwxtable_get_timestamp_list(DB_INSTANCE* i, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  int rc = call(i, "DB_kwxtable_get_timestamp_list", "");
  std::vector<std::string> v = split_table_fields(text("kwx_list"), ',');
  if (rc != 0 || v.empty()) return rc;
  *list = static_cast<DB_KWX_TABLE_TIMESTAMP*>(std::calloc(v.size(), sizeof(DB_KWX_TABLE_TIMESTAMP)));
  for (const std::string& one : v) {
    std::vector<std::string> f = split_table_fields(one, ':');
    // A record without a count, such as "roads", is padded and gets the counter 0.
    f.resize(2);
    DB_KWX_TABLE_TIMESTAMP& e = (*list)[(*count)++];
    set_wide(e.table_name, DB_KWX_TABLE_NAME_LEN, f[0]);
    // Parsed as unsigned, because the counter has 32 bits without a sign: 3000000000 is kept whole
    // here, while it would not fit a signed 32-bit integer.
    e.last_modified_count = static_cast<uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
  }
  return 0;
}

// ---- what the DBMS says of a table ----

VYR_EXPORT int DB_table_list_tables(DB_INSTANCE* i, int32_t flags, int32_t* count, VYRWCHAR*** names,
                                    VYRWCHAR*** spatial_columns, int32_t** kinds) {
  *count = 0;
  *names = *spatial_columns = nullptr;
  *kinds = nullptr;
  int rc = call(i, "DB_table_list_tables", std::to_string(flags));
  std::vector<std::string> v = split_table_fields(text("list_tables"), ',');
  if (rc != 0 || v.empty()) return rc;
  // Names and columns are gathered first and converted together after the loop, while the kinds
  // are written straight into their array. The two name lists end with a null pointer; the kinds
  // have no terminator and need the count.
  std::vector<std::string> n, c;
  *kinds = static_cast<int32_t*>(std::calloc(v.size(), sizeof(int32_t)));
  for (const std::string& one : v) {
    // "roads:shape:2" gives the name roads, the spatial column shape and the kind 2. Missing parts
    // become an empty column name or the kind 0.
    std::vector<std::string> f = split_table_fields(one, ':');
    f.resize(3);
    n.push_back(f[0]);
    c.push_back(f[1]);
    (*kinds)[(*count)++] = std::atoi(f[2].c_str());
  }
  *names = wide_list(n);
  *spatial_columns = wide_list(c);
  return 0;
}
// All outputs are filled before the answer is looked up, so they hold values even when the call is
// set to fail. None of the output pointers is checked, so the caller must supply every one,
// although zm is touched only when "shape_zm" has values.
VYR_EXPORT int DB_table_get_shape_type(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR* table, const VYRWCHAR* column,
                                       int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                                       int32_t* index_dims, double* envelope, double* zm) {
  std::vector<std::string> v = split_table_fields(text("shape_values", "8,4326,2,0,2"), ',');
  // Forces exactly five values: "1,4326" is filled up to 1, 4326, 0, 0, 0, and anything past the
  // fifth is dropped. The array of pointers below relies on this length and on the order in the
  // setting.
  v.resize(5, "0");
  int32_t* out[] = {shape_type, srid, cs_kind, shape_flags, index_dims};
  for (int k = 0; k < 5; ++k) *out[k] = std::atoi(v[k].c_str());
  // The envelope is fixed: the first two values are 0 and the last two are 10.
  for (int k = 0; k < 4; ++k) envelope[k] = k < 2 ? 0 : 10;
  std::vector<std::string> z = split_table_fields(text("shape_zm"), ',');
  // Only the values given are written, four at most. With two values the last two slots of zm keep
  // what the caller had in them, and with an empty setting all four do.
  for (size_t k = 0; k < z.size() && k < 4; ++k) zm[k] = std::atof(z[k].c_str());
  return call(i, "DB_table_get_shape_type", table_utf8(table) + " " + table_utf8(column));
}
VYR_EXPORT int DB_table_get_spatial_extent(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR* table,
                                           const VYRWCHAR* column, int32_t a, int32_t b, double* envelope,
                                           double* zm) {
  // Gives 1, 1, 2, 2, which differs from the envelope of the shape type call, so a test can tell
  // which of the two requests supplied the numbers.
  for (int k = 0; k < 4; ++k) envelope[k] = k < 2 ? 1 : 2;
  for (int k = 0; k < 4; ++k) zm[k] = k + 1;  // minimum z 1, minimum m 2, maximum z 3, maximum m 4
  return call(i, "DB_table_get_spatial_extent",
              table_utf8(table) + " " + table_utf8(column) + " " + std::to_string(a) + " " + std::to_string(b));
}
VYR_EXPORT int DB_table_get_dbms_metadata(DB_INSTANCE* i, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                                          DB_TABLE_METADATA* m) {
  // The edit tests name the key column ("key_column", set even when empty): two columns,
  // the key unique when named.
  const std::string key = text("key_column", "\x01");
  if (key != "\x01") {
    // This branch records the call itself and leaves the user out, so its log line is one word
    // shorter than that of the general path.
    record("DB_table_get_dbms_metadata " + table_utf8(table) + " " + std::to_string(mask));
    std::memset(m, 0, sizeof *m);
    m->column_count = 2;
    m->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(2, sizeof(DB_COLUMN_METADATA)));
    set_wide(m->columns[0].name, DB_METADATA_NAME_LEN, "descr");
    // With "key_column" set to "objectid" the second column is objectid and unique. Set to an
    // empty string, the column is named "other" and is not unique, which gives a table without a
    // usable key.
    set_wide(m->columns[1].name, DB_METADATA_NAME_LEN, key.empty() ? "other" : key);
    m->columns[1].unique = key.empty() ? 0 : 1;
    return inst_answer("DB_table_get_dbms_metadata", i);
  }
  int rc = call(i, "DB_table_get_dbms_metadata", table_utf8(user) + " " + table_utf8(table) + " " + std::to_string(mask));
  // Past this point only the fields assigned below are written; unlike the branch above, the
  // structure is not cleared, so the rest keeps the caller's values. On failure nothing is
  // touched.
  if (rc != 0) return rc;
  set_wide(m->database_name, DB_METADATA_NAME_LEN, text("md_database"));
  set_wide(m->owner, DB_METADATA_NAME_LEN, text("md_owner", "gis"));
  set_wide(m->table_name, DB_METADATA_TABLE_LEN, table_utf8(table));
  m->column_count = 2;
  m->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(2, sizeof(DB_COLUMN_METADATA)));
  set_wide(m->columns[0].name, DB_METADATA_NAME_LEN, "objectid");
  m->columns[0].column_type = DB_CT_INTEGER;
  set_wide(m->columns[1].name, DB_METADATA_NAME_LEN, "shape");
  m->columns[1].column_type = DB_CT_SHAPE;
  m->columns[1].spatial_kind = DB_SPATIAL_KIND_POSTGIS;
  // This is a separate heap block inside the column array, so it has to be released before the
  // array.
  m->columns[1].default_text = vyr::core::wdup(vyr::core::widen("none"));
  m->registered = static_cast<int32_t>(num("md_registered", 0));
  m->is_view = static_cast<int32_t>(num("md_is_view", 0));
  m->view_flags = static_cast<int32_t>(num("md_view_flags", 0));
  m->privileges = 30;
  std::vector<std::string> pk = split_table_fields(text("md_pk"), ':');
  // The key is filled only when the setting splits into exactly two parts.
  // "parcels_pk:objectid+region" gives the constraint parcels_pk with two columns; a name without
  // a colon is ignored and leaves the key fields alone.
  if (pk.size() == 2) {
    set_wide(m->pk_constraint, DB_METADATA_TABLE_LEN, pk[0]);
    std::vector<std::string> cols = split_table_fields(pk[1], '+');
    m->pk_column_count = static_cast<int32_t>(cols.size());
    m->pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(std::calloc(cols.size(), DB_METADATA_NAME_LEN * 2));
    for (size_t k = 0; k < cols.size(); ++k) set_wide(m->pk_columns[k], DB_METADATA_NAME_LEN, cols[k]);
  }
  return 0;
}
VYR_EXPORT int DB_table_rebuild_spatial_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column) {
  return call(i, "DB_table_rebuild_spatial_index", table_utf8(table) + " " + table_utf8(column));
}
VYR_EXPORT int DB_table_drop_spatial_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column) {
  return call(i, "DB_table_drop_spatial_index", table_utf8(table) + " " + table_utf8(column));
}


// ---- databases, coordinate references, spatial indexes and queries ----

VYR_EXPORT int DB_database_list(DB_INSTANCE* i, int32_t* count, VYRWCHAR*** names) {
  std::vector<std::string> v = split_table_fields(text("databases", "vyrtest,postgres"), ',');
  *count = static_cast<int32_t>(v.size());
  *names = wide_list(v);
  return call(i, "DB_database_list", "");
}
VYR_EXPORT int DB_table_get_coordref(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR* table, const VYRWCHAR* column,
                                     int32_t, KxCoordRef* ref) {
  int rc = call(i, "DB_table_get_coordref", table_utf8(table) + " " + table_utf8(column));
  // The reference is changed only on success, so a call set to fail leaves the caller's object as
  // it was. The 1000 passed here is a value that a test can recognise later where other calls log
  // xyunits.
  if (rc == 0) KxCoordRefSetOriginsUnits(ref, -400, -400, 1000, 0, 1, 0, 1);
  return rc;
}
// Logs the xyunits of the reference, or 0 for none, so a test can see which reference was handed
// in without comparing objects. The id returned does not depend on it.
VYR_EXPORT int DB_connection_get_valid_srid(DB_INSTANCE* i, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  *srid = static_cast<int32_t>(num("valid_srid", 4326));
  return call(i, "DB_connection_get_valid_srid", std::to_string(kind) + " " + std::to_string(ref ? ref->xyunits : 0));
}
VYR_EXPORT int DB_table_create_spatial_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column) {
  return call(i, "DB_table_create_spatial_index", table_utf8(table) + " " + table_utf8(column));
}
// Describes any query as a single shape column. The SQL is logged but not read, and the definition
// array is allocated for the caller even when the answer is a failure.
VYR_EXPORT int DB_query_get_shape_type(DB_INSTANCE* i, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                                       DB_COLUMN_DEF** defs, int32_t* srid, int32_t* storage, int32_t*, int32_t*,
                                       KxCoordRef*) {
  *count = 1;
  *defs = static_cast<DB_COLUMN_DEF*>(std::calloc(1, sizeof(DB_COLUMN_DEF)));
  set_wide((*defs)[0].name, DB_COLUMN_NAME_LEN, "shape");
  (*defs)[0].type = DB_CT_SHAPE;
  *srid = 4326;
  *storage = 4;
  return call(i, "DB_query_get_shape_type", table_utf8(sql));
}
// The coordinate reference is optional and is logged as 0 when absent, but the info structure
// itself must be there.
VYR_EXPORT int DB_table_create_spatial_index_with_info(DB_INSTANCE* i, const VYRWCHAR* table,
                                                       const VYRWCHAR* column, const SPATIAL_INDEX_INFO* info) {
  return call(i, "DB_table_create_spatial_index_with_info",
              table_utf8(table) + " " + table_utf8(column) + " " + table_utf8(info->index_name) + " " + std::to_string(info->gsize1) + " " +
                  std::to_string(info->coordref ? info->coordref->xyunits : 0));
}
VYR_EXPORT int DB_table_describe_spatial_index(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column,
                                               SPATIAL_INDEX_INFO* info) {
  set_wide(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, "a5_ix1");
  // Only the name, the two upper bounds and gsize1 are written. The lower bounds and the other
  // fields keep the caller's values, so a caller wanting an envelope from 0 to 10 must clear the
  // structure first.
  info->maxx = info->maxy = 10;
  info->gsize1 = 100;
  return call(i, "DB_table_describe_spatial_index", table_utf8(table) + " " + table_utf8(column));
}
VYR_EXPORT int DB_dbms_table_create_with_metadata(DB_INSTANCE* i, const VYRWCHAR* user, const DB_TABLE_METADATA* md,
                                                  QO_LAYER* layer) {
  // Flattens the whole description into one line with the words "key" and "units" as markers. User
  // u creating gis.parcels with columns a and b, key pk1 on a and no layer gives "u gis.parcels a
  // b key pk1 1 a units 0".
  std::string args = table_utf8(user) + " " + table_utf8(md->owner) + "." + table_utf8(md->table_name);
  for (int32_t k = 0; k < md->column_count; ++k) args += " " + table_utf8(md->columns[k].name);
  args += " key " + table_utf8(md->pk_constraint) + " " + std::to_string(md->pk_column_count);
  for (int32_t k = 0; k < md->pk_column_count; ++k) args += " " + table_utf8(md->pk_columns[k]);
  args += " units " + std::to_string(layer && layer->coordref ? layer->coordref->xyunits : 0);
  return call(i, "DB_dbms_table_create_with_metadata", args);
}
VYR_EXPORT int DB_add_objectid_pkcluster_xmlindex(DB_INSTANCE* i, DB_REGINFO* reg, const VYRWCHAR* keyword,
                                                  int32_t count, const VYRWCHAR* const* columns, const VYRWCHAR* table) {
  // The brackets keep an empty keyword visible as "[]", which would otherwise be lost among the
  // spaces.
  std::string args = std::to_string(reg->registration_id) + " " + table_utf8(reg->table_name) + " [" +
                     table_utf8(keyword) + "] " + std::to_string(count);
  for (int32_t k = 0; k < count; ++k) args += " " + table_utf8(columns[k]);
  // A null table is logged as "-", because table_utf8 alone would make it look the same as an
  // empty name. The same difference matters to a test that checks whether the argument was passed
  // at all.
  args += " on " + (table ? table_utf8(table) : std::string("-"));
  return call(i, "DB_add_objectid_pkcluster_xmlindex", args);
}
// "stats_rows" the row count; "distinct" ("value:count,...") integer distinct values,
// "distinct_kind" their kind (2 integers, 5 texts).
VYR_EXPORT int DB_table_calculate_stats(DB_INSTANCE* i, const VYRWCHAR* column, int32_t mask,
                                        const DB_QUERYINFO* tables, int32_t max_distinct, int32_t* width,
                                        DB_COLUMN_STATS* stats) {
  // The log line carries column, mask, limit, then the tables and the filter after "where". The
  // limit is only logged: the number of distinct values returned follows the setting, even when
  // that is more.
  std::string args = table_utf8(column) + " " + std::to_string(mask) + " " + std::to_string(max_distinct);
  for (int32_t k = 0; k < tables->table_count; ++k) args += " " + table_utf8(tables->tables[k]);
  args += " where " + table_utf8(tables->where);
  int rc = call(i, "DB_table_calculate_stats", args);
  *width = 20;
  // The figures are written whatever the answer is. Apart from the row count they are constants
  // and do not reflect the column or the filter.
  stats->row_count = num("stats_rows", 3);
  stats->minimum = 1, stats->average = 2, stats->maximum = 3, stats->stddev = 0.5;
  std::vector<std::string> v = split_table_fields(text("distinct"), ',');
  // Distinct values need the mask bit, a non-empty setting and an answer of 0 or -1003; the latter
  // is the one failure that still carries a list. In other cases stats->distinct is not written,
  // so the caller must start with it null for the later free to work.
  if ((mask & DB_STATS_DISTINCT) && !v.empty() && (rc == 0 || rc == -1003)) {
    auto* d = static_cast<DB_DISTINCT_VALUES*>(std::calloc(1, sizeof(DB_DISTINCT_VALUES)));
    d->kind = static_cast<int32_t>(num("distinct_kind", 2));
    d->entries = static_cast<DB_DISTINCT_ENTRY*>(std::calloc(v.size(), sizeof(DB_DISTINCT_ENTRY)));
    for (const std::string& one : v) {
      std::vector<std::string> f = split_table_fields(one, ':');
      f.resize(2);
      // The block came from calloc, so the count starts at 0 and serves as write position.
      // "4:10,7:2" gives the value 4 counted 10 times and the value 7 counted twice.
      DB_DISTINCT_ENTRY& e = d->entries[d->count++];
      e.count = std::atoi(f[1].c_str());
      if (d->kind == 5)
        e.value.text = vyr::core::wdup(vyr::core::widen(f[0]));
      else
        e.value.integer = std::atoi(f[0].c_str());
    }
    stats->distinct = d;
  }
  return rc;
}
// Releases what the statistics call allocated, from the inside out: texts, entries, then the
// holder. The structure itself belongs to the caller and is not freed.
VYR_EXPORT void DB_column_stats_free(DB_COLUMN_STATS* stats) {
  if (!stats || !stats->distinct) return;
  // Only these kinds hold a heap text in each entry. For integer values there is no such pointer,
  // and freeing one would be undefined.
  if (stats->distinct->kind == 5 || stats->distinct->kind == 14)
    for (int32_t k = 0; k < stats->distinct->count; ++k) std::free(stats->distinct->entries[k].value.text);
  std::free(stats->distinct->entries);
  std::free(stats->distinct);
  // Clearing the pointer makes a second call return at the check above instead of freeing the same
  // blocks again.
  stats->distinct = nullptr;
}

}  // extern "C"
