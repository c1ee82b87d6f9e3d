// Workers of spatial references, metadata rows and locators.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/backend/registration.h>
#include <vyr/backend/registry.h>
#include <vyr/backend/statistics.h>
#include <vyr/core/memory.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/no_throw.h>
#include <vyr/shape/coordref.h>

#include "catalog/svr_catalog.h"
#include "registry/svr_registry.h"

namespace {

// Does the work behind the catalog requests: it checks who may act, completes the client's records
// with the server's own values and calls the back-end. Writers refuse a read-only connection
// before they change anything. Table metadata passes metadata_table_start, instance metadata needs
// the administrator, and locator changes run in a transaction of their own or in the user's open
// one. Attaching a locator to a table builds on the locator and metadata inserts and then marks
// the registration. Results are return codes, with the details of back-end failures kept in the
// handle; returned lists belong to the caller.
constexpr int32_t kLocatorIdGenerator = 17;
constexpr int32_t kMetadataIdGenerator = 16;
constexpr int32_t kTableObject = 1;
constexpr int32_t kInstanceObject = 4;
constexpr int32_t kUserLen = DB_REGINFO_NAME_LEN + 32;

// Wraps the result of a back-end call: a failure brings the instance's extended error into the
// handle, and the code passes through either way. It belongs directly after the call, before
// another call on the instance can replace that error.
int32_t fail_xerr(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// The back-end is given no length, so user has to be an array of kUserLen characters, as the
// callers here provide.
void current_user(SVR_HANDLE* h, VYRWCHAR* user) { DB_instance_get_current_user(h->instance, user); }

// Takes the capacity from the array's type, so a wrong length cannot be passed and a plain pointer
// does not compile. A null source becomes an empty text.
template <size_t N>
void wput(VYRWCHAR (&dst)[N], const VYRWCHAR* src) {
  svr_wcopy(dst, src ? src : u"", int32_t(N));
}

// The strict comparison leaves a slot for the terminator: with a cap of 33, 32 characters fit and
// 33 do not. Null fits because it is stored as an empty text.
bool text_fits(const VYRWCHAR* s, int32_t cap) { return !s || MUB_wstrlen(s) < cap; }

// ---- the write transaction of the locator workers ----

struct UpdateTrans {
  SVR_HANDLE* h;
  // True only between a successful start() and finish(). Inside a user transaction it stays false,
  // and the user's own commit or rollback decides about the change.
  bool own = false;
  // Joins an open user transaction instead of starting another. After a failed start own is still
  // false, so the worker can return without calling finish().
  int32_t start() {
    if (h->user_trans_open) return 0;
    int32_t rc = DB_trans_updt_start(h->instance);
    if (rc != 0) return fail_xerr(h, rc);
    own = true;
    return 0;
  }
  // Outside a user transaction the change is committed here, or rolled back.
  int32_t finish(int32_t rc) {
    if (!own) return rc;
    // Cleared ahead of the commit or rollback, so a second finish() cannot end a transaction
    // again.
    own = false;
    if (rc != 0) {
      // The worker's failure is the answer; the result of the rollback is not looked at.
      DB_trans_updt_rollback(h->instance);
      return rc;
    }
    return fail_xerr(h, DB_trans_updt_commit(h->instance));
  }
};

int32_t next_id(SVR_HANDLE* h, int32_t generator, int32_t* id) {
  // The generator gives 64 bits while ids have 32. Anything outside 1 to 2147483647 is refused, as
  // 2147483648 would turn negative in the cast. On failure *id keeps its old value.
  int64_t v = SM_shared_info(h->sm_handle, generator);
  if (v < 1 || v > INT32_MAX) return QO_FAILURE;
  *id = int32_t(v);
  return 0;
}

// The property buffers of the locator procedures: ids, names of 32 and values of 255
// characters. Longer texts are refused rather than cut.
struct PropertyArrays {
  // Runs parallel to names and values: entry i of all three belongs to the same property.
  std::vector<int32_t> ids;
  // Both arrays stay null for a locator without properties, and the back-end is then handed null.
  VYRWCHAR** names = nullptr;
  VYRWCHAR** values = nullptr;
  ~PropertyArrays() {
    std::free(names);
    std::free(values);
  }
  // A count of 0 succeeds with everything left empty. On a failure halfway the arrays may be
  // partly filled; the destructor releases them, so callers only pass the code on.
  int32_t fill(SVR_HANDLE* h, const DB_LOCATOR_INFO& l) {
    int32_t n = l.property_count;
    if (n == 0) return 0;
    if (n < 0 || !l.property_names || !l.property_values) return QO_INVALID_POINTER;
    // A pass of its own before anything is allocated, so a text that is too long uses up no ids.
    for (int32_t i = 0; i < n; ++i)
      if (!text_fits(l.property_names[i], DB_LOCATOR_PROPERTY_LEN) || !text_fits(l.property_values[i], DB_LOCATOR_VALUE_LEN))
        return QO_INVALID_POINTER;
    if (MUB_allocate_wstring_array(&names, n, DB_LOCATOR_PROPERTY_LEN) != 0 ||
        MUB_allocate_wstring_array(&values, n, DB_LOCATOR_VALUE_LEN) != 0)
      return QO_OUT_OF_MEMORY;
    ids.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      // Properties draw from the metadata generator and so share one number range with the
      // metadata rows.
      if (int32_t rc = next_id(h, kMetadataIdGenerator, &ids[size_t(i)])) return rc;
      svr_wcopy(names[i], l.property_names[i] ? l.property_names[i] : u"", DB_LOCATOR_PROPERTY_LEN);
      svr_wcopy(values[i], l.property_values[i] ? l.property_values[i] : u"", DB_LOCATOR_VALUE_LEN);
    }
    return 0;
  }
};

// A worker throws only when an allocation fails: any exception answers out of memory.
template <class Fn>
int32_t guarded(Fn fn) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_OUT_OF_MEMORY, fn);
}

// The stored locator must be the caller's, or the caller the administrator.
int32_t locator_owner_check(SVR_HANDLE* h, int32_t id) {
  // The owner comes from the stored record, not from the one the client sent, so writing another
  // owner into the request changes nothing.
  DB_LOCATOR_INFO stored{};
  int32_t rc = DB_locator_get_info_by_id(h->instance, id, &stored);
  if (rc != 0) return fail_xerr(h, rc);
  // Only the owner is needed. It is an array inside the record, so the property arrays can be
  // freed before it is used.
  std::free(stored.property_names);
  std::free(stored.property_values);
  return owner_or_admin_check(h, stored.owner);
}

// ---- metadata ----

int32_t metadata_table_start(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* r) {
  // Common start of the table metadata writers: read-only test, registration, owner. After a
  // result of 0, r holds the registration, and the callers take the table's names from it instead
  // of from the client.
  if (h->read_only) return h->read_only_code;
  int32_t rc = registration_get_by_name(h->reg_cache, table, r);
  if (rc != 0) {
    // This code comes from the registration cache and not from a back-end call made here, so it is
    // entered directly; fail_xerr would fetch the instance's error instead.
    h->last_xerr.code = rc;
    return rc;
  }
  return owner_or_admin_check(h, r->owner);
}

bool same_name(const VYRWCHAR* a, const VYRWCHAR* b) { return MUB_wstrcasecmp(a, b) == 0; }

// A stored row belongs to the registration: its table, owner and database (when both
// name one).
bool row_of(SVR_HANDLE* h, const DB_METADATA_RECORD& m, const DB_REGINFO& r) {
  // The type test keeps instance rows out, whose names could happen to equal those of a table.
  return m.object_type == kTableObject && registration_names_equal(h, m.object_name, r.table_name) &&
         registration_names_equal(h, m.object_owner, r.owner) &&
         (!m.object_database[0] || !r.database_name[0] ||
          registration_names_equal(h, m.object_database, r.database_name));
}

// Only the four texts are taken from the client. Id, object names and type stay as stored, so an
// update cannot move a row to another object.
int32_t metadata_write_update(SVR_HANDLE* h, DB_METADATA_RECORD* stored, const DB_METADATA_RECORD& from) {
  wput(stored->class_name, from.class_name);
  wput(stored->property, from.property);
  wput(stored->prop_value, from.prop_value);
  wput(stored->description, from.description);
  // An update renews the date, so the field tells when the row was last written.
  stored->creation_date = static_cast<int64_t>(std::time(nullptr));
  int32_t rc = DB_sp_metadata_def_update(h->instance, stored);
  if (rc == 0) return 0;
  last_xerr_from_instance(h);
  // Missing permission keeps its code and any other failure becomes QO_DB_IO_ERROR; the cause is
  // still in the handle's extended error.
  return rc == QO_NO_PERMISSIONS ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

int32_t metadata_insert_records(SVR_HANDLE* h, int32_t count, DB_METADATA_RECORD* records) {
  int32_t rc = DB_sp_metadata_def_insert(h->instance, &records, count);
  // The missing table is the metadata table and not the client's, hence a code of its own.
  if (rc == QO_TABLE_NOEXIST) rc = QO_METADATA_TABLE_MISSING;
  return fail_xerr(h, rc);
}

// Count, then fetch into at most that many slots; rows the user may not see are skipped.
int32_t metadata_fetch(SVR_HANDLE* h, const VYRWCHAR* where, const VYRWCHAR* table, int64_t counted,
                       DB_METADATA_RECORD** out, int32_t* count) {
  // Nothing to fetch: out and count keep the null and 0 that both callers set beforehand.
  if (counted < 1) return 0;
  if (counted > INT32_MAX) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  // Allocated with calloc because the request handler releases the list with free.
  auto* list = static_cast<DB_METADATA_RECORD*>(std::calloc(size_t(counted), sizeof(DB_METADATA_RECORD)));
  if (!list) return QO_OUT_OF_MEMORY;
  int32_t n = 0;
  int32_t rc = DB_metadata_first(h->instance, &list[0], where, table);
  // n is both the number of rows kept and the slot for the next fetch. A refused row does not
  // advance it, so the next row overwrites its slot. With 3 counted and the second refused, rows 1
  // and 3 end in slots 0 and 1, and n is 2 when the rows run out.
  while (n < counted) {
    if (rc == QO_NO_MORE_ROWS) break;
    if (rc == 0) ++n;
    else if (rc != QO_NO_PERMISSIONS) break;
    // Without this stop the next fetch would write one slot past the end of the list, for instance
    // when rows were added after the count.
    if (n == counted) break;
    rc = DB_metadata_next(h->instance, &list[n], where, table);
  }
  // Running out of rows is a normal end. A real failure gives up the rows fetched so far instead
  // of returning part of the list.
  if (rc != 0 && rc != QO_NO_MORE_ROWS && rc != QO_NO_PERMISSIONS) {
    last_xerr_from_instance(h);
    std::free(list);
    return rc;
  }
  // No row could be kept: the caller gets null and 0, just as when nothing was counted.
  if (n == 0) {
    std::free(list);
    return 0;
  }
  *out = list;
  *count = n;
  return 0;
}

// Looks for a statement separator or a comment mark anywhere in the text, quoted values included,
// so a condition such as name = 'a;b' is refused as well.
bool unsafe_text(const std::u16string& t) {
  return t.find(u';') != std::u16string::npos || t.find(u"--") != std::u16string::npos ||
         t.find(u"/*") != std::u16string::npos || t.find(u"*/") != std::u16string::npos;
}

}  // namespace

// Joins an owner condition with the client's optional text, which may start with the word where.
// For the column owner, the user a'b and the text " WHERE id > 5" the result is owner = 'a''b' AND
// (id > 5). A null text gives the owner condition alone.
int32_t own_rows_condition(SVR_HANDLE* h, const char16_t* owner_column, const VYRWCHAR* client, std::u16string* out) {
  std::u16string c = client ? client : u"";
  size_t b = c.find_first_not_of(u" \t\r\n");
  c = b == std::u16string::npos ? std::u16string() : c.substr(b);
  // The word is cut off only when a blank follows it, so a column called whereabouts keeps its
  // name.
  if (c.size() >= 6 && MUB_wstrncasecmp(c.c_str(), u"where", 5) == 0 &&
      (c[5] == u' ' || c[5] == u'\t' || c[5] == u'\r' || c[5] == u'\n'))
    c = c.substr(6);
  if (unsafe_text(c)) return QO_INVALID_PARAM_VALUE;
  VYRWCHAR user[kUserLen] = {};
  current_user(h, user);
  std::u16string quoted;
  for (const VYRWCHAR* p = user; *p; ++p) {
    // A quote inside the name is doubled, which keeps the name a single SQL literal.
    quoted += *p;
    if (*p == u'\'') quoted += u'\'';
  }
  *out = std::u16string(owner_column) + u" = '" + quoted + u"'";
  // A text that is blank after the keyword is cut adds nothing; an empty pair of parentheses would
  // not be valid SQL.
  if (c.find_first_not_of(u" \t\r\n") != std::u16string::npos) *out += u" AND (" + c + u")";
  return 0;
}

// ---- spatial references ----

void spatial_ref_record_release(DB_SREFINFO* r) {
  // The pointers are set to null as they are freed, so releasing the same record twice does
  // nothing the second time. The description is freed separately, ahead of the coordinate
  // reference that holds it.
  if (!r || !r->coordref) return;
  std::free(r->coordref->description);
  r->coordref->description = nullptr;
  KxCoordRefFree(r->coordref);
  r->coordref = nullptr;
}

void spatial_ref_list_free(DB_SREFINFO* list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) spatial_ref_record_release(&list[i]);
  std::free(list);
}

// Only the answer that the reference exists ends the request early; after any other result of the
// check, the create call gives its own code. Unlike alter and delete, this worker does not ask for
// the administrator.
int32_t svr_spatial_ref_create(SVR_HANDLE* h, DB_SREFINFO* r) {
  // An equal reference answers its srid, on a read-only connection too.
  if (DB_spatial_ref_check(h->instance, r) == QO_SPATIALREF_EXISTS) return QO_SPATIALREF_EXISTS;
  if (h->read_only) return h->read_only_code;
  return fail_xerr(h, DB_spatial_ref_create(h->instance, r));
}

int32_t svr_spatial_ref_alter(SVR_HANDLE* h, const DB_SREFINFO* r) {
  if (h->read_only) return h->read_only_code;
  // Every layer on the reference changes with it: the administrator's decision.
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  int32_t rc = DB_spatial_ref_alter(h->instance, r);
  if (rc != 0) return fail_xerr(h, rc);
  // Cached layer and raster-column records carry the reference: all are read again.
  rc = SM_layer_touch(h->sm_handle, -1);
  // Runs even when the layer touch failed, so that one failure does not leave the other kind of
  // record stale. The back-end has made the change by now, so a code from here does not mean that
  // the reference is unaltered.
  int32_t raster = SM_rastercolumn_touch(h->sm_handle, -1);
  return raster != 0 ? raster : rc;
}

int32_t svr_spatial_ref_delete(SVR_HANDLE* h, int32_t srid) {
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  return fail_xerr(h, DB_spatial_ref_delete(h->instance, srid));
}

int32_t svr_spatial_ref_get_info(SVR_HANDLE* h, int32_t srid, DB_SREFINFO* out) {
  return fail_xerr(h, DB_spatial_ref_get_info(h->instance, srid, out));
}

// After a failure, whatever the back-end had filled is released and both results are reset, so the
// caller may free the list in every case.
int32_t svr_spatial_ref_get_list(SVR_HANDLE* h, DB_SREFINFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  int32_t rc = DB_spatial_ref_get_info_list(h->instance, list, count);
  if (rc != 0) {
    spatial_ref_list_free(*list, *count);
    *list = nullptr;
    *count = 0;
  }
  return fail_xerr(h, rc);
}

// ---- metadata of a registered table ----

int32_t svr_metadata_insert(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, DB_METADATA_RECORD* records) {
  // The client supplies only the texts of a row; id, object names, type and date are overwritten
  // below.
  if (count < 1 || !records) return QO_NET_FAILURE;
  DB_REGINFO r;
  if (int32_t rc = metadata_table_start(h, table, &r)) return rc;
  // One time for the whole batch, so rows inserted together carry the same date.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (int32_t i = 0; i < count; ++i) {
    DB_METADATA_RECORD& m = records[i];
    // Ids are drawn before any row is written. A failure here inserts nothing, though the ids
    // drawn so far are used up.
    if (int32_t rc = next_id(h, kMetadataIdGenerator, &m.record_id)) return rc;
    wput(m.object_name, r.table_name);
    wput(m.object_owner, r.owner);
    wput(m.object_database, r.database_name);
    m.object_type = kTableObject;
    m.creation_date = now;
  }
  return metadata_insert_records(h, count, records);
}

// Rows are written one by one, so a failure returns with the earlier ones already written. Records
// that do not belong to the table are passed over without an error, and the result is 0 even when
// none matched.
int32_t svr_metadata_update(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, const DB_METADATA_RECORD* records) {
  if (count < 1 || !records) return QO_NET_FAILURE;
  DB_REGINFO r;
  if (int32_t rc = metadata_table_start(h, table, &r)) return rc;
  for (int32_t i = 0; i < count; ++i) {
    // Compares the name the client sent, which saves a lookup for records meant for another table.
    if (!registration_names_equal(h, records[i].object_name, r.table_name)) continue;
    DB_METADATA_RECORD stored{};
    int32_t rc = DB_metadata_get_info_by_id(h->instance, records[i].record_id, &stored);
    if (rc != 0) return fail_xerr(h, rc);
    // The stored row decides: a client cannot reach another table's row through the id.
    if (!row_of(h, stored, r)) continue;
    if ((rc = metadata_write_update(h, &stored, records[i])) != 0) return rc;
  }
  return 0;
}

// Reduces the ids to the rows that can be read and belong to the table, then deletes them in one
// call. Of the ids 7, 8 and 9 with 8 on another table, 7 and 9 go. Ids passed over cause no error,
// and if none is left the answer is 0.
int32_t svr_metadata_delete(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, const int32_t* ids) {
  if (count < 1 || !ids) return QO_NET_FAILURE;
  DB_REGINFO r;
  if (int32_t rc = metadata_table_start(h, table, &r)) return rc;
  return guarded([&]() -> int32_t {
    std::vector<int32_t> mine;
    for (int32_t i = 0; i < count; ++i) {
      DB_METADATA_RECORD stored{};
      if (DB_metadata_get_info_by_id(h->instance, ids[i], &stored) == 0 && row_of(h, stored, r)) mine.push_back(ids[i]);
    }
    if (mine.empty()) return 0;
    return fail_xerr(h, DB_sp_metadata_def_delete(h->instance, int32_t(mine.size()), mine.data()));
  });
}

int32_t svr_metadata_delete_by_where(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* where) {
  DB_REGINFO r;
  if (int32_t rc = metadata_table_start(h, table, &r)) return rc;
  // The back-end confines the delete to the registration's rows; the client's text
  // only narrows them.
  if (where && unsafe_text(where)) return QO_INVALID_PARAM_VALUE;
  return fail_xerr(h, DB_sp_metadata_def_delete_by_where(h->instance, &r, where));
}

// Selects by table name, so the condition given to metadata_fetch is null; svr_metadata_get_list
// does it the other way round.
int32_t svr_metadata_get_list_by_table(SVR_HANDLE* h, const VYRWCHAR* table, DB_METADATA_RECORD** out,
                                       int32_t* count) {
  *out = nullptr;
  *count = 0;
  int32_t n = 0;
  int32_t rc = DB_instance_get_metadata_count_by_table(h->instance, table, &n);
  if (rc != 0) return fail_xerr(h, rc);
  return metadata_fetch(h, nullptr, table, n, out, count);
}

int32_t svr_metadata_get_list(SVR_HANDLE* h, const VYRWCHAR* where, DB_METADATA_RECORD** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  return guarded([&]() -> int32_t {
    std::u16string cond;
    if (int32_t rc = own_rows_condition(h, u"object_owner", where, &cond)) return rc;
    int64_t n = 0;
    // Count and fetch have to use the same condition, because the count sets the size of the list.
    int32_t rc = DB_instance_get_metadata_count(h->instance, cond.c_str(), &n);
    if (rc != 0) return fail_xerr(h, rc);
    return metadata_fetch(h, cond.c_str(), nullptr, n, out, count);
  });
}

int32_t svr_metadata_get_by_id(SVR_HANDLE* h, int32_t id, DB_METADATA_RECORD* out) {
  return fail_xerr(h, DB_metadata_get_info_by_id(h->instance, id, out));
}

// ---- metadata of the instance ----

int32_t svr_metadata_insert2(SVR_HANDLE* h, int32_t count, DB_METADATA_RECORD* records) {
  if (count < 1 || !records) return QO_NET_FAILURE;
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  VYRWCHAR user[kUserLen] = {}, database[DB_METADATA_OBJECT_LEN] = {};
  current_user(h, user);
  DB_database_get_current(h->instance, database);
  VYRWCHAR service[SVR_INSTANCE_LEN + 1] = {};
  // The service name is held as UTF-8, while the records take wide text.
  MUB_wstrfromUTF8(service, SVR_INSTANCE_LEN + 1, h->service_name, -1);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (int32_t i = 0; i < count; ++i) {
    DB_METADATA_RECORD& m = records[i];
    if (int32_t rc = next_id(h, kMetadataIdGenerator, &m.record_id)) return rc;
    // An empty name becomes the service name, which is the one svr_metadata_update2 asks for; a
    // name the client gave is kept.
    if (!m.object_name[0]) wput(m.object_name, service);
    wput(m.object_owner, user);
    wput(m.object_database, database);
    m.object_type = kInstanceObject;
    m.creation_date = now;
  }
  return metadata_insert_records(h, count, records);
}

int32_t svr_metadata_update2(SVR_HANDLE* h, int32_t count, const DB_METADATA_RECORD* records) {
  if (count < 1 || !records) return QO_NET_FAILURE;
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  VYRWCHAR service[SVR_INSTANCE_LEN + 1] = {};
  MUB_wstrfromUTF8(service, SVR_INSTANCE_LEN + 1, h->service_name, -1);
  for (int32_t i = 0; i < count; ++i) {
    // Records of another type or another service are passed over without an error.
    if (records[i].object_type != kInstanceObject || !same_name(records[i].object_name, service)) continue;
    DB_METADATA_RECORD stored{};
    int32_t rc = DB_metadata_get_info_by_id(h->instance, records[i].record_id, &stored);
    if (rc != 0) return fail_xerr(h, rc);
    // The id could lead to a table's row whatever type the client's record claims, so the stored
    // type is tested as well.
    if (stored.object_type != kInstanceObject) continue;
    if ((rc = metadata_write_update(h, &stored, records[i])) != 0) return rc;
  }
  return 0;
}

// The ids go to the back-end in one call as they came, without a look at the stored rows; the
// administrator check stands in front of that.
int32_t svr_metadata_delete2(SVR_HANDLE* h, int32_t count, const int32_t* ids) {
  if (count < 1 || !ids) return QO_NET_FAILURE;
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  return fail_xerr(h, DB_sp_metadata_def_delete(h->instance, count, ids));
}

// ---- locators ----

int32_t svr_locator_insert(SVR_HANDLE* h, DB_LOCATOR_INFO* l) {
  if (h->read_only) return h->read_only_code;
  return guarded([&]() -> int32_t {
    UpdateTrans t{h};
    if (int32_t rc = t.start()) return rc;
    VYRWCHAR user[kUserLen] = {};
    current_user(h, user);
    // The current user becomes the owner whatever the client's record said.
    wput(l->owner, user);
    // The new id is written into the caller's record, where svr_table_set_locator picks it up.
    int32_t rc = next_id(h, kLocatorIdGenerator, &l->locator_id);
    PropertyArrays p;
    // Each step runs only while rc is 0, so finish() receives the first failure and rolls back, or
    // commits after the last step.
    if (rc == 0) rc = p.fill(h, *l);
    if (rc == 0)
      rc = fail_xerr(h, DB_sp_vyrlocators_def_insert(h->instance, l, p.ids.empty() ? nullptr : p.ids.data(), p.names,
                                                      p.values));
    return t.finish(rc);
  });
}

// Follows the course of the insert, with the owner check in place of a new locator id. The
// properties still get new ids on every update, since fill() draws them.
int32_t svr_locator_update(SVR_HANDLE* h, const DB_LOCATOR_INFO* l) {
  if (h->read_only) return h->read_only_code;
  return guarded([&]() -> int32_t {
    UpdateTrans t{h};
    if (int32_t rc = t.start()) return rc;
    int32_t rc = locator_owner_check(h, l->locator_id);
    PropertyArrays p;
    if (rc == 0) rc = p.fill(h, *l);
    if (rc == 0)
      rc = fail_xerr(h, DB_sp_vyrlocators_def_update(h->instance, l, p.ids.empty() ? nullptr : p.ids.data(), p.names,
                                                      p.values));
    return t.finish(rc);
  });
}

// The locator and the flags of the tables that used it change in one transaction. The list of
// tables is freed on every path, also when the delete failed and it is still null.
int32_t svr_locator_delete(SVR_HANDLE* h, int32_t id) {
  if (h->read_only) return h->read_only_code;
  UpdateTrans t{h};
  if (int32_t rc = t.start()) return rc;
  int32_t rc = locator_owner_check(h, id);
  int32_t* named_by = nullptr;
  int32_t named_count = 0;
  if (rc == 0) rc = fail_xerr(h, DB_sp_vyrlocators_def_delete(h->instance, id, &named_by, &named_count));
  // The tables whose metadata named the locator no longer use one.
  for (int32_t i = 0; rc == 0 && i < named_count; ++i) {
    DB_REGINFO r;
    // A registration that cannot be read or altered ends the loop, and finish() then rolls the
    // delete back if the transaction was started here.
    rc = registration_get_by_id(h->reg_cache, named_by[i], &r);
    if (rc == 0 && (r.object_flags & 0x100)) {
      // The same bit as kHasLocators further down. Registrations without it are not written at
      // all.
      r.object_flags &= ~0x100;
      rc = registration_alter(h->reg_cache, &r);
    }
  }
  std::free(named_by);
  return t.finish(rc);
}

int32_t svr_locator_get_info(SVR_HANDLE* h, const VYRWCHAR* name, DB_LOCATOR_INFO* out) {
  return fail_xerr(h, DB_locator_get_info(h->instance, name, out));
}

int32_t svr_locator_get_by_id(SVR_HANDLE* h, int32_t id, DB_LOCATOR_INFO* out) {
  return fail_xerr(h, DB_locator_get_info_by_id(h->instance, id, out));
}

int32_t svr_locator_get_list(SVR_HANDLE* h, const VYRWCHAR* where, DB_LOCATOR_INFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  return guarded([&]() -> int32_t {
    std::u16string cond;
    if (int32_t rc = own_rows_condition(h, u"owner", where, &cond)) return rc;
    return fail_xerr(h, DB_locator_get_info_list(h->instance, cond.c_str(), out, count));
  });
}

void locator_list_free(DB_LOCATOR_INFO* list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
}

// ---- locators of a registered table ----

namespace {

// Marks a registration with locators attached. Reading or removing a table's locators requires it
// before the back-end is asked.
constexpr int32_t kHasLocators = 0x100;

// Takes the registration by value, so the caller's copy keeps its old flags. Nothing is written
// when the bit already stands as wanted, for instance on a second locator. Switching it off turns
// flags of 0x105 into 0x005.
int32_t locator_flag_write(SVR_HANDLE* h, DB_REGINFO r, bool on) {
  if (on == ((r.object_flags & kHasLocators) != 0)) return 0;
  r.object_flags = on ? (r.object_flags | kHasLocators) : (r.object_flags & ~kHasLocators);
  return registration_alter(h->reg_cache, &r);
}

}  // namespace

int32_t svr_table_set_locator(SVR_HANDLE* h, const VYRWCHAR* table, DB_LOCATOR_INFO* l) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO r;
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &r)) return rc;
  if (int32_t rc = owner_or_admin_check(h, r.owner)) return rc;
  // A nonzero id only has to exist: the lookup is the proof, its property arrays are freed unused,
  // and the other fields the client sent are ignored. With an id of 0 the locator is created first
  // and its new id used below.
  if (l->locator_id != 0) {
    DB_LOCATOR_INFO stored{};
    if (int32_t rc = svr_locator_get_by_id(h, l->locator_id, &stored)) return rc;
    std::free(stored.property_names);
    std::free(stored.property_values);
  } else if (int32_t rc = svr_locator_insert(h, l)) {
    return rc;
  }
  // The table's metadata row names the locator.
  DB_METADATA_RECORD m{};
  wput(m.class_name, u"VYR internal");
  wput(m.property, u"Locator ID");
  // The property value is a text, so locator 42 is stored as the digits 42.
  std::u16string id = vyr::core::utf8_to_utf16(std::to_string(l->locator_id));
  wput(m.prop_value, id.c_str());
  // Fills in the row's id and the table's names, and goes through the read-only, registration and
  // owner checks again on its own.
  if (int32_t rc = svr_metadata_insert(h, table, 1, &m)) return fail_xerr(h, rc);
  // The flag comes last, so it is not set before a metadata row names the locator.
  return locator_flag_write(h, r, true);
}

int32_t svr_table_delete_locator(SVR_HANDLE* h, const VYRWCHAR* table, int32_t id) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO r;
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &r)) return rc;
  // Tested before the owner, so a table without locators gives this answer to any caller.
  if (!(r.object_flags & kHasLocators)) return QO_METADATA_NOEXIST;
  if (int32_t rc = owner_or_admin_check(h, r.owner)) return rc;
  int32_t last = 0;
  if (int32_t rc = DB_registered_table_delete_locator(h->instance, &r, id, &last)) return fail_xerr(h, rc);
  // The back-end reports in last whether the flag has to go; otherwise the registration stays as
  // it is.
  return last ? locator_flag_write(h, r, false) : 0;
}

// A table without the flag answers QO_METADATA_NOEXIST and not an empty list. The array of ids
// passes to the caller, who frees it.
int32_t svr_table_get_locator(SVR_HANDLE* h, const VYRWCHAR* table, int32_t** ids, int32_t* count) {
  *ids = nullptr;
  *count = 0;
  DB_REGINFO r;
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &r)) return rc;
  if (!(r.object_flags & kHasLocators)) return QO_METADATA_NOEXIST;
  return fail_xerr(h, DB_registered_table_get_locator(h->instance, &r, ids, count));
}
