// Handlers of the registration requests. Each reads all of its arguments before any
// check, so a refusal never leaves bytes of the request on the channel.
#include <cstdlib>
#include <cstring>

#include <vyr/chan/channel.h>
#include <vyr/chan/records.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "registry/svr_registry.h"

// A leading blank before a text of a fixed field, at most cap - 2 characters kept.
void blank_prefix(VYRWCHAR* field, int32_t cap, bool unless_blank) {
  if (unless_blank && field[0] == u' ') return;
  VYRWCHAR copy[DB_REGINFO_TABLE_LEN] = {};
  svr_wcopy(copy, field, cap - 1);
  field[0] = u' ';
  svr_wcopy(field + 1, copy, cap - 1);
}

namespace {

constexpr int32_t kNameBound = 227;
constexpr int32_t kVersionBound = 64;
constexpr int64_t kRegUint32Max = 4294967295LL;

bool old_reg_rowid_client(const SVR_HANDLE* h) { return h->client_release < CH_RELEASE_64BIT_IDS; }

void adjust_names(SVR_HANDLE* h, DB_REGINFO* r, bool owner_too) {
  const DB_SERVER_FACTS facts = server_facts();
  if (facts.owner_name_blank && owner_too) blank_prefix(r->owner, DB_REGINFO_NAME_LEN - 1, false);
  if (facts.database_name_blank) blank_prefix(r->database_name, DB_REGINFO_NAME_LEN - 1, true);
  (void)h;
}

int32_t rowid_column_check(SVR_HANDLE* h, const DB_REGINFO& r) {
  if (!r.rowid_column[0]) return 0;
  return DB_check_identifier(h->instance, r.rowid_column);
}

int32_t req_registration_alter(SVR_HANDLE* h, int32_t) {
  DB_REGINFO r;
  READ_ARG(CH_read_registration(h->channel, &r));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = rowid_column_check(h, r);
  if (rc == 0) rc = table_edit_check(h, r.table_name);
  if (rc == 0) rc = registration_alter(h->reg_cache, &r);
  return reply(h, rc);
}

int32_t req_registration_create(SVR_HANDLE* h, int32_t) {
  DB_REGINFO r;
  READ_ARG(CH_read_registration(h->channel, &r));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = rowid_column_check(h, r);
  if (rc == 0) rc = table_name_check(h, r.table_name);
  if (rc == 0) rc = registration_create(h->reg_cache, &r);
  return reply(h, rc);
}

int32_t req_registration_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound];
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = table_edit_check(h, table);
  if (rc == 0) rc = registration_delete(h->reg_cache, table);
  return reply(h, rc);
}

int32_t send_registration(SVR_HANDLE* h, int32_t rc, DB_REGINFO* r) {
  if (rc == 0 && old_reg_rowid_client(h) && r->minimum_id > kRegUint32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  adjust_names(h, r, true);
  WRITE_RESULT(CH_write_registration(h->channel, r));
  return 0;
}

int32_t req_registration_get_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_REGINFO r;
  int32_t rc = registration_get_by_id(h->reg_cache, id, &r);
  return send_registration(h, rc, &r);
}

int32_t req_registration_get_by_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound];
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound));
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, table, &r);
  return send_registration(h, rc, &r);
}

int32_t req_registration_get_masked_list(SVR_HANDLE* h, int32_t) {
  int32_t mask = h->client_release < REG_RELEASE_64BIT_REGISTRATIONS ? 0x4800 : 0x800;
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = registration_get_masked_list(h->reg_cache, mask, 0, true, &list, &count);
  if (rc == 0 && old_reg_rowid_client(h))
    for (int32_t i = 0; i < count; ++i)
      if (list[i].minimum_id > kRegUint32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  if (rc != 0) {
    registration_list_free(count, list);
    return reply(h, rc);
  }
  send_return_code(h, 0);
  for (int32_t i = 0; i < count; ++i) adjust_names(h, &list[i], true);
  int32_t wrc = CH_write_long(h->channel, count);
  if (wrc == 0 && count > 0) wrc = CH_write_registration_list(h->channel, count, list);
  registration_list_free(count, list);
  return wrc == 0 ? 0 : QO_NET_FAILURE;
}

// Two state ids, 32-bit for a client below release 89100.
int32_t read_reg_state_id(SVR_HANDLE* h, int64_t* v) {
  if (h->client_release >= CH_RELEASE_64BIT_STATES) return CH_read_int64(h->channel, v);
  int32_t v32 = 0;
  int32_t rc = CH_read_long(h->channel, &v32);
  *v = v32;
  return rc;
}

int32_t registration_get_modified_list(SVR_HANDLE* h, int32_t) {
  int64_t a = 0, b = 0;
  READ_ARG(read_reg_state_id(h, &a));
  READ_ARG(read_reg_state_id(h, &b));
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = served(h, [&] { return svr_registration_get_modified_list(h->reg_cache, a, b, &list, &count); });
  if (rc == 0 && old_reg_rowid_client(h))
    for (int32_t i = 0; i < count; ++i)
      if (list[i].minimum_id > kRegUint32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  if (rc != 0) {
    registration_list_free(count, list);
    return reply(h, rc);
  }
  send_return_code(h, 0);
  for (int32_t i = 0; i < count; ++i) adjust_names(h, &list[i], false);
  int32_t wrc = CH_write_long(h->channel, count);
  if (wrc == 0 && count > 0) wrc = CH_write_registration_list(h->channel, count, list);
  registration_list_free(count, list);
  return wrc == 0 ? 0 : QO_NET_FAILURE;
}

int32_t registration_get_dependent_tables(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound - 1];
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound - 1));
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  int32_t rc = svr_registration_get_dependent_tables(h->reg_cache, table, &names, &count);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  int32_t wrc = CH_write_long(h->channel, count);
  for (int32_t i = 0; wrc == 0 && i < count; ++i) wrc = CH_write_dynamic_string(h->channel, names[i]);
  name_list_free(names, count);
  return wrc == 0 ? 0 : QO_NET_FAILURE;
}

int32_t registration_make_single_version(SVR_HANDLE* h, int32_t) {
  VYRWCHAR version[kVersionBound];
  DB_REGINFO r;
  READ_ARG(CH_read_safe_string(h->channel, version, kVersionBound));
  READ_ARG(CH_read_registration(h->channel, &r));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = rowid_column_check(h, r);
  if (rc == 0) rc = served(h, [&] { return svr_registration_make_single_version(h->reg_cache, version, &r); });
  return reply(h, rc);
}

// Ids a request 83 asks for on an insert stream, growing while buffering.
int64_t id_block_size(SVR_HANDLE* h, SVR_STREAM* s) {
  if (s->buffered_insert && s->id_block_largest == 0) {
    s->id_block_largest = h->largeidblock;
    if (s->id_block_largest == 0 && h->options.minbufsize > 0)
      s->id_block_largest =
          static_cast<int64_t>(h->options.maxbufsize / h->options.minbufsize) * h->options.maxbufcount;
    if (s->id_block_largest == 0) s->id_block_largest = h->config.minbufobjects;
  }
  if (s->id_block_first == 0) s->id_block_first = h->smallidblock ? h->smallidblock : 16;
  if (s->buffered_insert) {
    if (s->id_block_current == 0)
      s->id_block_current = s->id_block_first;
    else if (s->id_block_current < s->id_block_largest)
      s->id_block_current = std::min(s->id_block_current * 2, s->id_block_largest);
  } else {
    s->id_block_current = s->id_block_current == 0 ? 1 : s->id_block_first;
  }
  return s->id_block_current;
}

int32_t registration_get_rowid_range(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = h->streams;
  while (s && !(s->op_kind == 1 && s->registration.registration_id == id)) s = s->next;
  if (!s) return reply(h, QO_INVALID_STREAM);
  int64_t start = 0, count = 0;
  int32_t rc = svr_registration_get_rowid_range(h->reg_cache, id, id_block_size(h, s), &start, &count);
  if (rc == QO_DB_IO_ERROR) DB_instance_get_xerr(&s->xerr, h->instance);
  if (rc == 0 && old_reg_rowid_client(h) && (start > kRegUint32Max || count > INT32_MAX))
    rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (old_reg_rowid_client(h)) {
    WRITE_RESULT(CH_write_ulong(h->channel, static_cast<uint32_t>(start)));
    WRITE_RESULT(CH_write_long(h->channel, static_cast<int32_t>(count)));
  } else {
    WRITE_RESULT(CH_write_uint64(h->channel, static_cast<uint64_t>(start)));
    WRITE_RESULT(CH_write_int64(h->channel, count));
  }
  return 0;
}

int32_t registration_return_rowid_range(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  int64_t count = 0, start = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  if (old_reg_rowid_client(h)) {
    int32_t c32 = 0;
    uint32_t s32 = 0;
    READ_ARG(CH_read_long(h->channel, &c32));
    READ_ARG(CH_read_ulong(h->channel, &s32));
    count = c32, start = s32;
  } else {
    uint64_t s64 = 0;
    READ_ARG(CH_read_int64(h->channel, &count));
    READ_ARG(CH_read_uint64(h->channel, &s64));
    if (s64 > static_cast<uint64_t>(INT64_MAX)) return reply(h, QO_INVALID_PARAM_VALUE);
    start = static_cast<int64_t>(s64);
  }
  return reply(h, svr_registration_return_rowid_range(h->reg_cache, id, count, start));
}

int32_t read_id_value(SVR_HANDLE* h, int64_t* v) {
  if (!old_reg_rowid_client(h)) return CH_read_int64(h->channel, v);
  int32_t v32 = 0;
  int32_t rc = CH_read_long(h->channel, &v32);
  *v = v32;
  return rc;
}

int32_t managed_registration(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* r) {
  int32_t rc = registration_get_by_name(h->reg_cache, table, r);
  if (rc == 0 && !(r->object_flags & DB_REG_ROWID_MANAGED)) rc = QO_NO_VYR_ROWID_COLUMN;
  return rc;
}

int32_t registration_get_rowid_range_by_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound];
  int64_t wanted = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound));
  READ_ARG(read_id_value(h, &wanted));
  DB_REGINFO r;
  int32_t rc = managed_registration(h, table, &r);
  int64_t start = 0, count = 0;
  if (rc == 0 && wanted < 0) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) rc = svr_registration_get_rowid_range(h->reg_cache, r.registration_id, wanted, &start, &count);
  if (rc == 0 && old_reg_rowid_client(h) && (start > INT32_MAX || count > INT32_MAX))
    rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (old_reg_rowid_client(h)) {
    WRITE_RESULT(CH_write_long(h->channel, static_cast<int32_t>(start)));
    WRITE_RESULT(CH_write_long(h->channel, static_cast<int32_t>(count)));
  } else {
    WRITE_RESULT(CH_write_int64(h->channel, start));
    WRITE_RESULT(CH_write_int64(h->channel, count));
  }
  return 0;
}

int32_t registration_return_rowid_range_by_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound];
  int64_t start = 0, count = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound));
  READ_ARG(read_id_value(h, &start));
  READ_ARG(read_id_value(h, &count));
  DB_REGINFO r;
  int32_t rc = managed_registration(h, table, &r);
  if (rc == 0) rc = svr_registration_return_rowid_range(h->reg_cache, r.registration_id, count, start);
  return reply(h, rc);
}

int32_t registered_columns_get_list(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kNameBound];
  READ_ARG(CH_read_safe_string(h->channel, table, kNameBound));
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  int32_t rc = svr_registered_columns_get_list(h->reg_cache, table, &list, &count);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_short(h->channel, count));
  if (count <= 0) return 0;
  if (server_facts().database_name_blank) {
    // The cache's list stays as it is; the adjusted names go out record by record from
    // a copy of one, so that nothing can run out after the count was sent.
    for (int16_t i = 0; i < count; ++i) {
      DB_COLUMN_REGINFO one = list[i];
      blank_prefix(one.database_name, DB_REGINFO_NAME_LEN - 1, true);
      WRITE_RESULT(CH_write_registered_column_list(h->channel, 1, &one));
    }
    return 0;
  }
  WRITE_RESULT(CH_write_registered_column_list(h->channel, count, list));
  return 0;
}

int32_t registry_present_get(SVR_HANDLE* h, int32_t) {
  send_return_code(h, 0);
  WRITE_RESULT(CH_write_long(h->channel, h->registry_present ? 1 : 0));
  return 0;
}

}  // namespace

int32_t table_edit_check(SVR_HANDLE* h, const VYRWCHAR* table) {
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, table, &r);
  if (rc == QO_TABLE_NOREGISTERED || rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  return (r.object_flags & DB_REG_HISTORY) ? QO_HISTORY_TABLE_REFUSED : 0;
}

const SvrRequestEntry svr_registry_requests[] = {
    {SVR_REQ_REGISTRATION_ALTER, req_registration_alter},
    {SVR_REQ_REGISTRATION_CREATE, req_registration_create},
    {SVR_REQ_REGISTRATION_DELETE, req_registration_delete},
    {SVR_REQ_REGISTRATION_GET_BY_ID, req_registration_get_by_id},
    {SVR_REQ_REGISTRATION_GET_BY_NAME, req_registration_get_by_name},
    {SVR_REQ_REGISTRATION_GET_MODIFIED_LIST, registration_get_modified_list},
    {SVR_REQ_REGISTRATION_GET_MASKED_LIST, req_registration_get_masked_list},
    {SVR_REQ_REGISTRATION_GET_ROWID_RANGE, registration_get_rowid_range},
    {SVR_REQ_REGISTRATION_RETURN_ROWID_RANGE, registration_return_rowid_range},
    {SVR_REQ_REGISTRATION_GET_ROWID_RANGE_BY_NAME, registration_get_rowid_range_by_name},
    {SVR_REQ_REGISTRATION_RETURN_ROWID_RANGE_BY_NAME, registration_return_rowid_range_by_name},
    {SVR_REQ_REGISTRATION_GET_DEPENDENT_TABLES, registration_get_dependent_tables},
    {SVR_REQ_REGISTERED_COLUMNS_GET_LIST, registered_columns_get_list},
    {SVR_REQ_REGISTRATION_MAKE_SINGLE_VERSION, registration_make_single_version},
    {SVR_REQ_REGISTRY_PRESENT_GET, registry_present_get},
};
const int32_t svr_registry_request_count =
    static_cast<int32_t>(sizeof svr_registry_requests / sizeof svr_registry_requests[0]);
