// Wire form of the lock and process records; both peers use these functions.
#include <vyr/hulvo/lock_records.h>

#include <cstring>
#include <initializer_list>

#include <vyr/chan/channel.h>

namespace {

// Writes and reads the lock and process records field by field over a channel. The two functions
// of a pair must name the same fields in the same order and width, because nothing in the stream
// marks where a field begins. PUT leaves the enclosing function with the first nonzero code;
// inside a lambda that is only the lambda, and each then passes the code on to the caller. The
// lists carry no count, so both sides must know it beforehand and the reader must supply an array
// of that many entries.
#define PUT(expr)                          \
  do {                                     \
    if (int32_t rc_ = (expr)) return rc_;  \
  } while (0)

// Sends the values in the order of the braces and stops at the first failure, so the values before
// it have already been written.
int32_t put_longs(VYR_CHANNEL* ch, std::initializer_list<int32_t> v) {
  for (int32_t x : v) PUT(CH_write_long(ch, x));
  return 0;
}

// T is deduced as const for the writers and as plain for the readers, so one loop serves both. A
// count of 0 or less touches neither list nor channel and returns 0.
template <class T, class F>
int32_t each(T* list, int32_t count, F f) {
  for (int32_t i = 0; i < count; ++i) PUT(f(list[i]));
  return 0;
}

}  // namespace

int32_t CH_write_object_lock(VYR_CHANNEL* ch, const SVR_OBJECT_LOCK* r) {
  char tag[4] = {};
  // Only three bytes are copied and the fourth stays zero, so the string sent is terminated even
  // if the record's tag is not.
  std::memcpy(tag, r->tag, 3);
  PUT(CH_write_string(ch, tag));
  PUT(CH_write_long(ch, r->connection_id));
  PUT(CH_write_nstring(ch, r->owner));
  PUT(put_longs(ch, {r->object_id, r->object_type, r->application_id}));
  // The kind travels as a short here, whereas the other lock records send theirs as a long.
  return CH_write_short(ch, r->kind);
}

int32_t CH_read_object_lock(VYR_CHANNEL* ch, SVR_OBJECT_LOCK* r) {
  // Cleared first, so after a failed read the fields not yet reached are zero and not leftovers.
  std::memset(r, 0, sizeof *r);
  PUT(CH_read_string(ch, r->tag, sizeof r->tag));
  PUT(CH_read_long(ch, &r->connection_id));
  PUT(CH_read_safe_string(ch, r->owner, SVR_OBJECT_LOCK_OWNER_LEN));
  // These three reads match the single put_longs call of the writer: object, type, application.
  PUT(CH_read_long(ch, &r->object_id));
  PUT(CH_read_long(ch, &r->object_type));
  PUT(CH_read_long(ch, &r->application_id));
  return CH_read_short(ch, &r->kind);
}

int32_t CH_write_qo_layer_locks_list(VYR_CHANNEL* ch, const SVR_LAYER_LOCK_ENTRY* list, int32_t count) {
  return each(list, count, [&](const SVR_LAYER_LOCK_ENTRY& e) {
    PUT(CH_write_nstring(ch, e.owner));
    PUT(CH_write_long(ch, e.kind));
    // The extent goes out as minimum x, y and then maximum x, y; the reader's pointer list has to
    // keep this order.
    for (double v : {e.minx, e.miny, e.maxx, e.maxy}) PUT(CH_write_lfloat(ch, v));
    return 0;
  });
}

int32_t CH_read_qo_layer_locks_list(VYR_CHANNEL* ch, SVR_LAYER_LOCK_ENTRY* list, int32_t count) {
  return each(list, count, [&](SVR_LAYER_LOCK_ENTRY& e) {
    // Clears one entry at a time, so after a failure the entries beyond the failing one still hold
    // what the caller had there.
    std::memset(&e, 0, sizeof e);
    PUT(CH_read_safe_string(ch, e.owner, SM_PINFO_OWNER_LEN));
    PUT(CH_read_long(ch, &e.kind));
    for (double* v : {&e.minx, &e.miny, &e.maxx, &e.maxy}) PUT(CH_read_lfloat(ch, v));
    return 0;
  });
}

int32_t CH_write_qo_table_lock_list(VYR_CHANNEL* ch, const SVR_TABLE_LOCK_HOLDER* list, int32_t count) {
  return each(list, count, [&](const SVR_TABLE_LOCK_HOLDER& e) {
    // Owner first, then kind. The version lock lists use this layout too, so a change here alters
    // both.
    PUT(CH_write_nstring(ch, e.owner));
    return CH_write_long(ch, e.kind);
  });
}

int32_t CH_read_qo_table_lock_list(VYR_CHANNEL* ch, SVR_TABLE_LOCK_HOLDER* list, int32_t count) {
  return each(list, count, [&](SVR_TABLE_LOCK_HOLDER& e) {
    std::memset(&e, 0, sizeof e);
    PUT(CH_read_safe_string(ch, e.owner, SM_PINFO_OWNER_LEN));
    return CH_read_long(ch, &e.kind);
  });
}

int32_t CH_write_qo_version_lock_list(VYR_CHANNEL* ch, const SVR_VERSION_LOCK_HOLDER* list, int32_t count) {
  // Works because a version lock holder is accepted as a table lock holder. Should the two record
  // types ever differ, this pair needs field lists of its own.
  return CH_write_qo_table_lock_list(ch, list, count);
}

int32_t CH_read_qo_version_lock_list(VYR_CHANNEL* ch, SVR_VERSION_LOCK_HOLDER* list, int32_t count) {
  return CH_read_qo_table_lock_list(ch, list, count);
}

int32_t CH_write_object_lock_list(VYR_CHANNEL* ch, const SVR_OBJECT_LOCK* list, int32_t count) {
  // Entries have the same form as a single object lock, so a change to CH_write_object_lock also
  // changes the list.
  return each(list, count, [&](const SVR_OBJECT_LOCK& e) { return CH_write_object_lock(ch, &e); });
}

int32_t CH_read_object_lock_list(VYR_CHANNEL* ch, SVR_OBJECT_LOCK* list, int32_t count) {
  return each(list, count, [&](SVR_OBJECT_LOCK& e) { return CH_read_object_lock(ch, &e); });
}

int32_t CH_write_qo_instance_layer_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_LAYER_LOCK* list, int32_t count) {
  return each(list, count, [&](const SVR_INSTANCE_LAYER_LOCK& e) {
    // Three longs per entry, and no strings.
    return put_longs(ch, {e.connection_id, e.layer_id, e.kind});
  });
}

int32_t CH_read_qo_instance_layer_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_LAYER_LOCK* list, int32_t count) {
  return each(list, count, [&](SVR_INSTANCE_LAYER_LOCK& e) {
    // The entry is not cleared beforehand, as all three fields are overwritten on success; after a
    // failure the remaining ones keep their old values.
    PUT(CH_read_long(ch, &e.connection_id));
    PUT(CH_read_long(ch, &e.layer_id));
    return CH_read_long(ch, &e.kind);
  });
}

int32_t CH_write_qo_instance_state_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_STATE_LOCK* list, int32_t count) {
  return each(list, count, [&](const SVR_INSTANCE_STATE_LOCK& e) {
    PUT(CH_write_long(ch, e.connection_id));
    // The state id is 64 bits wide and so cannot go through put_longs, whose braces take only
    // 32-bit values without narrowing.
    PUT(CH_write_int64(ch, e.state_id));
    return CH_write_long(ch, e.kind);
  });
}

int32_t CH_read_qo_instance_state_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_STATE_LOCK* list, int32_t count) {
  return each(list, count, [&](SVR_INSTANCE_STATE_LOCK& e) {
    PUT(CH_read_long(ch, &e.connection_id));
    // Must stay a 64-bit read; a 32-bit one would shift everything that follows in the stream.
    PUT(CH_read_int64(ch, &e.state_id));
    return CH_read_long(ch, &e.kind);
  });
}

int32_t CH_write_qo_instance_table_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_TABLE_LOCK* list, int32_t count) {
  return each(list, count, [&](const SVR_INSTANCE_TABLE_LOCK& e) {
    // The middle value identifies the table by its registration id, not by name.
    return put_longs(ch, {e.connection_id, e.registration_id, e.kind});
  });
}

int32_t CH_read_qo_instance_table_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_TABLE_LOCK* list, int32_t count) {
  return each(list, count, [&](SVR_INSTANCE_TABLE_LOCK& e) {
    PUT(CH_read_long(ch, &e.connection_id));
    PUT(CH_read_long(ch, &e.registration_id));
    return CH_read_long(ch, &e.kind);
  });
}

int32_t CH_write_qo_instance_version_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_VERSION_LOCK* list, int32_t count) {
  return each(list, count, [&](const SVR_INSTANCE_VERSION_LOCK& e) {
    // Same three-long layout as the table and layer entries, with the version id in the middle.
    return put_longs(ch, {e.connection_id, e.version_id, e.kind});
  });
}

int32_t CH_read_qo_instance_version_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_VERSION_LOCK* list, int32_t count) {
  return each(list, count, [&](SVR_INSTANCE_VERSION_LOCK& e) {
    PUT(CH_read_long(ch, &e.connection_id));
    PUT(CH_read_long(ch, &e.version_id));
    return CH_read_long(ch, &e.kind);
  });
}

int32_t CH_write_qo_instance_statistics_lock_list(VYR_CHANNEL* ch, const SVR_PROCESS_STATS* list, int32_t count) {
  return each(list, count, [&](const SVR_PROCESS_STATS& e) {
    // Nine longs per process, with the connection id first so that the counters can be matched to
    // their connection.
    return put_longs(ch, {e.connection_id, e.rcount, e.wcount, e.opcount, e.numlocks, e.fb_partial, e.fb_count,
                          e.fb_fcount, e.fb_kbytes});
  });
}

int32_t CH_read_qo_instance_statistics_lock_list(VYR_CHANNEL* ch, SVR_PROCESS_STATS* list, int32_t count) {
  return each(list, count, [&](SVR_PROCESS_STATS& e) {
    // Reading through a list of pointers keeps the order in one place; it must match the writer's
    // list value for value, since swapped counters would raise no error.
    for (int32_t* v : {&e.connection_id, &e.rcount, &e.wcount, &e.opcount, &e.numlocks, &e.fb_partial, &e.fb_count,
                       &e.fb_fcount, &e.fb_kbytes})
      PUT(CH_read_long(ch, v));
    return 0;
  });
}

int32_t CH_write_qo_instance_user_list(VYR_CHANNEL* ch, const SVR_USER_ENTRY* list, int32_t count) {
  return each(list, count, [&](const SVR_USER_ENTRY& e) {
    // The five numbers go before the three strings, and the reader relies on that split.
    PUT(put_longs(ch, {e.connection_id, e.pid, e.start_time, e.direct_connect, e.xdr}));
    PUT(CH_write_nstring(ch, e.sysname));
    PUT(CH_write_nstring(ch, e.nodename));
    return CH_write_nstring(ch, e.owner);
  });
}

int32_t CH_read_qo_instance_user_list(VYR_CHANNEL* ch, SVR_USER_ENTRY* list, int32_t count) {
  return each(list, count, [&](SVR_USER_ENTRY& e) {
    std::memset(&e, 0, sizeof e);
    for (int32_t* v : {&e.connection_id, &e.pid, &e.start_time, &e.direct_connect, &e.xdr}) PUT(CH_read_long(ch, v));
    // Each string is read against the bound of its own field, so the three constants must follow
    // the array sizes in SVR_USER_ENTRY.
    PUT(CH_read_safe_string(ch, e.sysname, SVR_SYSNAME_LEN));
    PUT(CH_read_safe_string(ch, e.nodename, SVR_NODENAME_LEN));
    return CH_read_safe_string(ch, e.owner, SVR_OWNER_LEN);
  });
}
