// Handlers of the stream edit requests. Each reads all of its arguments before any
// check, so a refusal never leaves bytes of the request on the channel.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/backend/stream_query.h>
#include <vyr/chan/channel.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "edit/svr_edit.h"
#include "registry/svr_registry.h"

namespace {

// Capacities in VYRWCHAR units. Each sizes a stack buffer and is also the limit given to
// CH_read_safe_string, so buffer and limit must change together.
constexpr int32_t kTableBound = 226;
constexpr int32_t kTableBoundLong = 227;
constexpr int32_t kColumnBound = 33;
constexpr int64_t kInt32Max = 2147483647LL;

// Column names of a set-up request; `spare` adds one zeroed slot the set-up may fill.
struct NameList {
  // After read() this holds count + 1 slots: the client's names, then one extra slot. The strings
  // are released with free, so whatever is put here must come from malloc or calloc.
  std::vector<VYRWCHAR*> names;
  ~NameList() {
    for (VYRWCHAR* n : names) std::free(n);
  }
  // The two failures differ for the caller. QO_NET_FAILURE means the channel can no longer be
  // followed and is answered at once; QO_OUT_OF_MEMORY comes after all the names were consumed, so
  // the caller can go on reading the arguments behind them.
  int32_t read(VYR_CHANNEL* ch, int16_t count, bool spare) {
    if (count < 0) return QO_NET_FAILURE;
    names.assign(size_t(count) + 1, nullptr);
    for (int16_t i = 0; i < count; ++i)
      if (CH_read_dynamic_string(ch, &names[size_t(i)]) != 0) return QO_NET_FAILURE;
    // The extra slot is allocated whether or not it was asked for, but a failure counts only with
    // `spare`. Its size is the cap that later svr_wcopy calls into it use.
    names[size_t(count)] = static_cast<VYRWCHAR*>(std::calloc(DB_REGINFO_NAME_LEN, sizeof(VYRWCHAR)));
    if (spare && !names[size_t(count)]) return QO_OUT_OF_MEMORY;
    // A name the read left null is reported only after the whole list was taken off the channel.
    for (int16_t i = 0; i < count; ++i)
      if (!names[size_t(i)]) return QO_OUT_OF_MEMORY;
    return 0;
  }
  // Leaves the extra slot out: three client names make four slots and a count of 3. Meaningful
  // only once read() has sized the vector.
  int16_t count() const { return int16_t(names.size() - 1); }
};

// Owns a string allocated by CH_read_dynamic_string and frees it on whichever return the handler
// takes. p may still be null after a successful read, so handlers that need the text test it.
struct WideText {
  VYRWCHAR* p = nullptr;
  ~WideText() { std::free(p); }
};

// Decides the width of row ids in both directions: 32 bits for these clients, 64 bits for the
// others.
bool old_rowid_client(const SVR_HANDLE* h) { return h->client_release < CH_RELEASE_64BIT_IDS; }

// The 32-bit form is sign-extended, so a -1 from an older client is also -1 in *id. After a failed
// 32-bit read *id is 0 or whatever the read left, and must not be used.
int32_t read_row_id(SVR_HANDLE* h, int64_t* id) {
  if (!old_rowid_client(h)) return CH_read_int64(h->channel, id);
  int32_t v = 0;
  int32_t rc = CH_read_long(h->channel, &v);
  *id = v;
  return rc;
}

// An id list, held in storage grown as the ids arrive: when no memory is left for it the
// ids are still read and dropped, and the request answers -12.
int32_t read_id_list(SVR_HANDLE* h, std::vector<int64_t>* ids, int64_t* count, bool* no_memory) {
  *no_memory = false;
  // The count travels in the same width as the ids themselves, hence read_row_id.
  if (read_row_id(h, count) != 0 || *count < 0) return QO_NET_FAILURE;
  RequestIds got;
  int32_t rc = read_request_ids(h, *count, &got);
  if (rc == QO_NET_FAILURE) return rc;
  // The ids are off the channel by now, so a failed copy costs only memory. Letting the exception
  // out would skip the arguments that still follow.
  try {
    if (rc == 0) ids->assign(got.v, got.v + *count);
  } catch (...) {
    rc = QO_OUT_OF_MEMORY;
  }
  *no_memory = rc != 0;
  // Zero means that the channel is in step, not that the ids are held. The caller reads its
  // remaining arguments first and then has to test no_memory before using the vector.
  return 0;
}

// For requests that start afresh on the stream: errors left by earlier work are reset once it is
// found.
int32_t find_stream(SVR_HANDLE* h, int32_t id, SVR_STREAM** s) {
  int32_t rc = stream_find(id, h, s);
  if (rc == 0) stream_errors_reset(*s);
  return rc;
}

// Requests 60, 63 and 68 keep the stream's error: it holds the failure of an earlier
// buffered row, which they report.
int32_t find_stream_keeping_error(SVR_HANDLE* h, int32_t id, SVR_STREAM** s) {
  // Only the connection's last error is cleared here; the stream's own error stays for the worker
  // to report.
  int32_t rc = stream_find(id, h, s);
  if (rc == 0) last_xerr_clear(h);
  return rc;
}

// The row-id column of a registration whose ids the engine keeps, when the names lack it.
bool rowid_column_missing(SVR_HANDLE* h, const DB_REGINFO& r, const NameList& list) {
  // Nothing has to be added when the engine does not manage the ids or the registration names no
  // row-id column.
  if (!(r.object_flags & DB_REG_ROWID_MANAGED) || !r.rowid_column[0]) return false;
  const bool exact = DB_dbms_is_case_sensitive(h->instance) == 1;
  for (int16_t i = 0; i < list.count(); ++i) {
    VYRWCHAR db[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {},
             column[DB_REGINFO_TABLE_LEN] = {};
    // Clients may qualify a column name, so only its column part is compared. A name that cannot
    // be parsed counts as no match.
    if (DB_column_parse_name(h->instance, list.names[size_t(i)], db, owner, table, column) != 0) continue;
    const VYRWCHAR* a = column;
    const VYRWCHAR* b = r.rowid_column;
    while (*a && *b) {
      VYRWCHAR x = *a, y = *b;
      // Only A to Z are folded, by adding 32: `ObjectId` and `OBJECTID` match under a
      // case-insensitive DBMS, while letters outside that range must be identical.
      if (!exact) {
        if (x >= u'A' && x <= u'Z') x = VYRWCHAR(x + 32);
        if (y >= u'A' && y <= u'Z') y = VYRWCHAR(y + 32);
      }
      if (x != y) break;
      ++a, ++b;
    }
    // Both texts must end together. With `ID` against `ID2` the loop stops while b still points at
    // `2`, so that is no match.
    if (!*a && !*b) return false;
  }
  return true;
}

// Reply order is the return code, the registration id (insert set-up only), then the columns; a
// failure sends the code alone. An init worker that returns 0 must have left s->edit set, since it
// is used here without a test.
int32_t setup_reply(SVR_HANDLE* h, SVR_STREAM* s, int32_t rc, bool with_registration) {
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (with_registration) WRITE_RESULT(CH_write_long(h->channel, s->registration.registration_id));
  WRITE_RESULT(edit_columns_reply(s, 0));
  // Set last, after the reply's writes. The row, flush and execute requests test this mark before
  // they use the prepared edit.
  s->edit->edit_init_done = 1;
  return 0;
}

int32_t stream_insert_table(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  WideText table;
  int16_t count = 0;
  NameList list;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_dynamic_string(h->channel, &table.p));
  READ_ARG(CH_read_short(h->channel, &count));
  // The spare slot is asked for because the row-id column may have to be appended to the client's
  // names below.
  int32_t rc = list.read(h->channel, count, true);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  if (h->read_only) return reply(h, h->read_only_code);
  if (rc != 0 || !table.p) return reply(h, rc != 0 ? rc : QO_OUT_OF_MEMORY);
  if ((rc = table_name_check(h, table.p)) != 0) return reply(h, rc);
  if ((rc = table_edit_check(h, table.p)) != 0) return reply(h, rc);
  SVR_STREAM* s = nullptr;
  if ((rc = find_stream(h, id, &s)) != 0) return reply(h, rc);
  // The stream may carry the registration of an earlier set-up, so it is cleared before the lookup
  // fills it.
  std::memset(&s->registration, 0, sizeof s->registration);
  rc = registration_get_by_name(h->reg_cache, table.p, &s->registration);
  if (rc == 0 && !h->registry_present) return reply(h, QO_UNSUPPORTED);
  // Both codes lead to an insert without registration. The client sees this as registration id -1
  // in the reply, and the spare slot is not passed on.
  if (rc == QO_TABLE_NOREGISTERED || rc == QO_TABLE_NOEXIST) {
    std::memset(&s->registration, 0, sizeof s->registration);
    s->registration.registration_id = -1;
    // The back-end's stream learns that its table has no registration: its shape
    // columns take the stream's own layer.
    rc = DB_stream_set_noreg_insert_mode(s->db_stream, 1);
    if (rc == 0) rc = stream_insert_noreg_init(s, table.p, list.count(), list.names.data());
    return setup_reply(h, s, rc, true);
  }
  if (rc != 0) return reply(h, rc);
  int16_t n = list.count();
  // The engine's row-id column joins the insert even if the client did not name it. With two
  // client names the column goes into slot 2 and n becomes 3; the init's last argument is then
  // true, telling it that the final name was added here.
  if (rowid_column_missing(h, s->registration, list)) {
    svr_wcopy(list.names[size_t(n)], s->registration.rowid_column, DB_REGINFO_NAME_LEN);
    ++n;
  }
  rc = stream_insert_init(s, table.p, n, list.names.data(), n > list.count());
  return setup_reply(h, s, rc, true);
}

int32_t stream_array_insert(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream_keeping_error(h, id, &s);
  // A stream holds one edit at a time, so its kind is checked as well as its mark: a stream set up
  // for updates refuses an insert row.
  if (rc == 0 && (!s->edit || s->edit->kind != EDIT_INSERT || !s->edit->edit_init_done)) rc = QO_NOT_SET_UP;
  if (rc != 0) return reply(h, rc);  // a buffered client takes it as the ready code
  // The buffered worker's result is returned as it is, while the single-row worker's result goes
  // out through reply().
  if (s->buffered_insert) return stream_insert_buffer(s, 0);
  return reply(h, stream_insert_row(s));
}

int32_t stream_set_buffering(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, flag = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &flag));
  if (h->read_only) return reply(h, h->read_only_code);
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream(h, id, &s);
  // The argument type selects the overload for an SVR_STREAM, which is the worker and not this
  // handler. The other handlers that share a name with their worker rely on the same distinction.
  if (rc == 0) rc = stream_set_buffering(s, flag);
  return reply(h, rc);
}

int32_t stream_flush(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream_keeping_error(h, id, &s);
  // Worked out before the read-only refusal can overwrite rc, because a refused client still waits
  // for the exchange if its stream is set up for inserts or row updates.
  const bool exchange = rc == 0 && s->edit && s->edit->edit_init_done &&
                        (s->edit->kind == EDIT_INSERT || s->edit->kind == EDIT_UPDATE_ROW);
  if (rc == 0 && h->read_only) rc = h->read_only_code;
  if (rc != 0) {
    // A stream that expects a last buffer takes the refusal as its ready code too.
    if (exchange) send_return_code(h, rc);
    // With `exchange` set the client gets the code twice, first as the ready code and then as the
    // result of the request; otherwise it gets it once.
    return reply(h, rc);
  }
  rc = stream_flush(s);
  // After a network failure no further code is written to the channel.
  if (rc == QO_NET_FAILURE) return rc;
  return reply(h, rc);
}

int32_t stream_update_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream_keeping_error(h, id, &s);
  if (rc == 0 && (!s->edit || s->edit->kind != EDIT_UPDATE_ROW || !s->edit->edit_init_done)) rc = QO_NOT_SET_UP;
  if (rc != 0) return reply(h, rc);
  if (s->buffered_insert) return stream_update_buffer(s);
  return reply(h, stream_update_row(s));
}

// The refusals every update set-up applies before its stream is looked up.
int32_t update_setup_check(SVR_HANDLE* h, const VYRWCHAR* table, int32_t names_rc, SVR_STREAM** s, int32_t id) {
  // The order fixes which refusal the client sees: read-only, a failed name list, the table's
  // name, the edit check, then the stream. The lookup comes last because it resets the stream's
  // errors, so a request refused earlier leaves them untouched.
  if (h->read_only) return h->read_only_code;
  if (names_rc != 0) return names_rc;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = table_edit_check(h, table);
  if (rc == 0) rc = find_stream(h, id, s);
  return rc;
}

int32_t stream_update_table(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  WideText table, where;
  int16_t count = 0;
  NameList list;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_dynamic_string(h->channel, &table.p));
  READ_ARG(CH_read_short(h->channel, &count));
  int32_t rc = list.read(h->channel, count, false);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  // Read even if the name list ran out of memory, since the text is still on the channel. A null
  // table is then folded into the same code and reported by update_setup_check.
  READ_ARG(CH_read_dynamic_string(h->channel, &where.p));
  if (rc == 0 && !table.p) rc = QO_OUT_OF_MEMORY;
  SVR_STREAM* s = nullptr;
  if ((rc = update_setup_check(h, table.p, rc, &s, id)) != 0) return reply(h, rc);
  rc = stream_update_init(s, table.p, list.count(), list.names.data(), where.p);
  return setup_reply(h, s, rc, false);
}

// Requests 62 and 235: the rest of the request is read by the worker of the prepared
// edit, or dropped when nothing is prepared for it.
int32_t execute_prepared(SVR_HANDLE* h, int32_t kind) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream(h, id, &s);
  if (rc == 0 && (!s->edit || s->edit->kind != kind || !s->edit->edit_init_done)) rc = QO_NOT_SET_UP;
  if (rc != 0) {
    // The stream is handed over only if it exists but has no matching edit; after a failed lookup
    // the drain gets null. If draining fails too, the network failure replaces the first refusal.
    if (execute_unprepared_drain(h, rc == QO_NOT_SET_UP ? s : nullptr, kind == EDIT_UPDATE_WHERE) != 0)
      return reply(h, QO_NET_FAILURE);
    return reply(h, rc);
  }
  rc = kind == EDIT_UPDATE_WHERE ? stream_execute_update(s) : stream_execute_delete(s);
  return reply(h, rc);
}

// The kind passed on must match the prepared edit: a stream prepared for a delete answers this
// request with QO_NOT_SET_UP.
int32_t stream_execute_update(SVR_HANDLE* h, int32_t) { return execute_prepared(h, EDIT_UPDATE_WHERE); }
int32_t stream_execute_delete(SVR_HANDLE* h, int32_t) { return execute_prepared(h, EDIT_DELETE); }

int32_t stream_set_row(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBound] = {};
  int64_t row_id = 0;
  int16_t count = 0;
  NameList list;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(read_row_id(h, &row_id));
  READ_ARG(CH_read_short(h->channel, &count));
  int32_t rc = list.read(h->channel, count, false);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  SVR_STREAM* s = nullptr;
  if ((rc = update_setup_check(h, table, rc, &s, id)) != 0) return reply(h, rc);
  rc = stream_set_row_init(s, table, row_id, list.count(), list.names.data());
  return setup_reply(h, s, rc, false);
}

// Requests 65 and 204: a registered table, or one that is not registered taken by its
// key column.
int32_t set_rows_setup(SVR_HANDLE* h, SVR_STREAM* s, const VYRWCHAR* table, NameList& list, bool by_ids,
                       const int64_t* ids, int64_t id_count) {
  VYRWCHAR key[DB_REGINFO_NAME_LEN] = {};
  // Negative is an error code, 1 means an unregistered table whose key column is now in `key`, and
  // other values continue as a registered table.
  int32_t noreg = noreg_dml_check(s, table, key);
  if (noreg < 0) return noreg;
  // Counts the spare slot as well, so the list must have been read with `spare` true. Two client
  // names give n = 3 and the slot at index 2, which takes the key here or stays zeroed for the
  // registered set-ups.
  int16_t n = int16_t(list.count() + 1);
  if (noreg == 1) {
    svr_wcopy(list.names[size_t(n - 1)], key, DB_REGINFO_NAME_LEN);
    // Taken before by_ids is looked at, so for an unregistered table the ids of request 204 are
    // not passed on.
    return stream_set_noreg_row_init(s, table, n, list.names.data());
  }
  // Request 204 with an empty list is still an ordered update: no row is expected.
  if (by_ids) return stream_set_rows_by_ids_init(s, table, ids, id_count, n, list.names.data());
  (void)h;
  return stream_set_row_by_id_init(s, table, n, list.names.data());
}

int32_t stream_set_row_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBound] = {};
  int16_t count = 0;
  NameList list;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(CH_read_short(h->channel, &count));
  int32_t rc = list.read(h->channel, count, true);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  SVR_STREAM* s = nullptr;
  if ((rc = update_setup_check(h, table, rc, &s, id)) != 0) return reply(h, rc);
  rc = set_rows_setup(h, s, table, list, false, nullptr, 0);
  return setup_reply(h, s, rc, false);
}

int32_t stream_set_row_by_ids(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBound] = {};
  std::vector<int64_t> ids;
  int64_t id_count = 0;
  bool no_memory = false;
  int16_t count = 0;
  NameList list;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(read_id_list(h, &ids, &id_count, &no_memory));
  READ_ARG(CH_read_short(h->channel, &count));
  int32_t rc = list.read(h->channel, count, true);
  if (rc == QO_NET_FAILURE) return reply(h, rc);
  // Both memory failures are held back until the last argument is read, and then go through
  // update_setup_check, where read-only still comes first.
  if (rc == 0 && no_memory) rc = QO_OUT_OF_MEMORY;
  SVR_STREAM* s = nullptr;
  if ((rc = update_setup_check(h, table, rc, &s, id)) != 0) return reply(h, rc);
  // The ids belong to this handler's vector and are gone when it returns, so a worker that needs
  // them for later rows has to keep its own copy.
  rc = set_rows_setup(h, s, table, list, true, ids.data(), id_count);
  return setup_reply(h, s, rc, false);
}

// The checks of a delete request after its arguments: read-only, then the edit check
// with the owner rule, then the stream.
int32_t delete_check(SVR_HANDLE* h, const VYRWCHAR* table, int32_t id, SVR_STREAM** s) {
  if (h->read_only) return h->read_only_code;
  int32_t rc = table_name_check(h, table);
  // Unlike the update set-ups, this lets the table's owner or an administrator through when the
  // plain edit check refuses.
  if (rc == 0) rc = delete_owner_rule(h, table);
  if (rc == 0) rc = find_stream(h, id, s);
  return rc;
}

int32_t stream_delete_row(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBound] = {};
  int64_t row_id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(read_row_id(h, &row_id));
  SVR_STREAM* s = nullptr;
  int32_t rc = delete_check(h, table, id, &s);
  if (rc == 0) rc = stream_delete_row(s, table, row_id);
  return reply(h, rc);
}

int32_t stream_delete_by_id_list(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBoundLong] = {};
  std::vector<int64_t> ids;
  int64_t count = 0;
  bool no_memory = false;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBoundLong));
  READ_ARG(read_id_list(h, &ids, &count, &no_memory));
  SVR_STREAM* s = nullptr;
  int32_t rc = delete_check(h, table, id, &s);
  // Tested after delete_check, so a missing right or an unknown stream is reported ahead of the
  // memory failure. With a count of 0 the vector is empty and data() may be null.
  if (rc == 0 && no_memory) rc = QO_OUT_OF_MEMORY;
  if (rc == 0) rc = stream_delete_by_ids(s, table, ids.data(), count);
  return reply(h, rc);
}

int32_t stream_delete_by_text(SVR_HANDLE* h, int32_t code) {
  int32_t id = 0;
  // Both requests have the same argument layout but differ in the longest table name they accept.
  // The buffer has the larger size, and only the limit given to the read changes.
  const int32_t bound = code == SVR_REQ_STREAM_DELETE_WHERE ? kTableBound : kTableBoundLong;
  VYRWCHAR table[kTableBoundLong] = {};
  WideText where;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, bound));
  READ_ARG(CH_read_dynamic_string(h->channel, &where.p));
  SVR_STREAM* s = nullptr;
  int32_t rc = delete_check(h, table, id, &s);
  // The init's result goes out as a plain code and not through setup_reply, so this handler does
  // not set the mark that execute_prepared tests.
  if (rc == 0)
    rc = code == SVR_REQ_STREAM_DELETE_WHERE ? stream_delete_where(s, table, where.p) : stream_delete_init(s, table, where.p);
  return reply(h, rc);
}

int32_t stream_delete_where(SVR_HANDLE* h, int32_t code) { return stream_delete_by_text(h, code); }
int32_t stream_delete_table(SVR_HANDLE* h, int32_t code) { return stream_delete_by_text(h, code); }

int32_t stream_get_last_aincr_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR table[kTableBoundLong] = {}, column[kColumnBound] = {};
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBoundLong));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumnBound));
  SVR_STREAM* s = nullptr;
  int32_t rc = find_stream(h, id, &s);
  int64_t value = 0;
  if (rc == 0) rc = DB_stream_get_last_aincr_id(s->db_stream, &value);
  // Tested before the code is sent, because no error can follow a 0 already on the channel. For an
  // older client 2147483647 still passes and 2147483648 is refused.
  if (rc == 0 && old_rowid_client(h) && value > kInt32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (old_rowid_client(h)) WRITE_RESULT(CH_write_long(h->channel, int32_t(value)));
  else WRITE_RESULT(CH_write_int64(h->channel, value));
  return 0;
}

}  // namespace

// Tries the ordinary edit check first; ownership matters only once that refuses.
int32_t delete_owner_rule(SVR_HANDLE* h, const VYRWCHAR* table) {
  int32_t rc = table_edit_check(h, table);
  if (rc == 0) return 0;
  // The owner comes from the registration, never from the name the client gave (a
  // synonym or a bare name may point at another user's table).
  DB_REGINFO r;
  // r is filled only by a successful lookup, and the && keeps the owner check from reading it
  // otherwise.
  if (registration_get_by_name(h->reg_cache, table, &r) == 0 && owner_or_admin_check(h, r.owner) == 0) return 0;
  // The client gets the edit check's own refusal, not the code of the failed lookup or owner
  // check.
  return rc;
}

// Pairs each request code with its handler. The code is also passed to the handler, and only the
// two text deletes use it, to tell their requests apart.
const SvrRequestEntry svr_edit_requests[] = {
    {SVR_REQ_STREAM_INSERT_TABLE, stream_insert_table},
    {SVR_REQ_STREAM_ARRAY_INSERT, stream_array_insert},
    {SVR_REQ_STREAM_UPDATE_TABLE, stream_update_table},
    {SVR_REQ_STREAM_EXECUTE_UPDATE, stream_execute_update},
    {SVR_REQ_STREAM_UPDATE_BY_ID, stream_update_by_id},
    {SVR_REQ_STREAM_SET_ROW, stream_set_row},
    {SVR_REQ_STREAM_SET_ROW_BY_ID, stream_set_row_by_id},
    {SVR_REQ_STREAM_DELETE_ROW, stream_delete_row},
    {SVR_REQ_STREAM_SET_BUFFERING, stream_set_buffering},
    {SVR_REQ_STREAM_FLUSH, stream_flush},
    {SVR_REQ_STREAM_DELETE_BY_ID_LIST, stream_delete_by_id_list},
    {SVR_REQ_STREAM_DELETE_WHERE, stream_delete_where},
    {SVR_REQ_STREAM_SET_ROW_BY_IDS, stream_set_row_by_ids},
    {SVR_REQ_STREAM_DELETE_TABLE, stream_delete_table},
    {SVR_REQ_STREAM_EXECUTE_DELETE, stream_execute_delete},
    {SVR_REQ_STREAM_GET_LAST_AINCR_ID, stream_get_last_aincr_id},
};
// Computed from the array, so a new entry is counted without a change here.
const int32_t svr_edit_request_count = int32_t(sizeof svr_edit_requests / sizeof svr_edit_requests[0]);
