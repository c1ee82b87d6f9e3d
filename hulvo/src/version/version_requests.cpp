// Handlers of the version and state requests. Each reads all of its arguments before
// any check, so a refusal never leaves bytes of the request on the channel.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vyr/chan/channel.h>
#include <vyr/chan/version_codecs.h>
#include <vyr/chan/state_tree_codecs.h>
#include <vyr/errors.h>
#include <vyr/core/wstring.h>
#include <vyr/request_codes.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "version/svr_version.h"

namespace {

// The bound counts the terminator. The same constant sizes the arrays and limits the reads into
// them, so the two cannot drift apart.
constexpr int32_t kVersionNameBound = 98;  // 97 characters

// A state id: 32-bit from a client below release 89100.
int32_t read_state_id(SVR_HANDLE* h, int64_t* v) {
  // The width read must match the width sent: taking 8 bytes where the client sent 4 would swallow
  // the start of the next argument and shift everything after it.
  if (h->client_release >= CH_RELEASE_64BIT_STATES) return CH_read_int64(h->channel, v);
  int32_t n = 0;
  // The narrow value is widened with its sign, so -1 stays -1; state_get depends on this for its
  // complemented ids. When the read fails, the caller gets the error code and must not use the id.
  int32_t rc = CH_read_long(h->channel, &n);
  *v = n;
  return rc;
}

// The state's ancestor list goes with the record, also when the reply fails.
struct StateRecord {
  DB_STATE_INFO s{};
  // The record starts zeroed, so a handler that leaves before a list was attached frees a null
  // pointer, which does nothing. Pass this type by reference: a copy would free the same list
  // twice.
  ~StateRecord() { std::free(s.lineage_list); }
};

// A dynamic text read from the client, freed with the handler.
struct DynamicText {
  VYRWCHAR* t = nullptr;
  ~DynamicText() { std::free(t); }
};

// State ids an old client cannot hold are answered with -410 before anything is sent.
bool fits(const SVR_HANDLE* h, int64_t v) {
  // For an old client 2147483647 passes and 2147483648 does not. A newer client passes with any
  // value.
  return h->client_release >= CH_RELEASE_64BIT_STATES || (v >= INT32_MIN && v <= INT32_MAX);
}
bool fits(const SVR_HANDLE* h, const DB_VERSION_INFO& v) { return fits(h, v.state_id); }
// The record carries the parent's id as well as its own, so both have to fit.
bool fits(const SVR_HANDLE* h, const DB_STATE_INFO& s) { return fits(h, s.state_id) && fits(h, s.parent_state_id); }
template <class R>
int32_t list_fits(const SVR_HANDLE* h, int32_t rc, int32_t count, const R* list) {
  // An error handed in skips the loop and comes back unchanged, and a count of 0 never touches the
  // list, which may then be null. A single id that does not fit turns the whole list into an
  // error; no shortened list is made.
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    if (!fits(h, list[i])) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  return rc;
}

int32_t version_reply(SVR_HANDLE* h, int32_t rc, const DB_VERSION_INFO& v) {
  if (rc == 0 && !fits(h, v)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  // The code leaves before the record, and the record follows only a 0. That is why the size check
  // stands above this line: once a 0 is sent, the refusal could no longer be reported.
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_version(h->channel, &v));
  return rc;
}

// Works in the same order as version_reply. The record is only borrowed here: its ancestor list
// stays with the caller's StateRecord, which outlives the write.
int32_t state_reply(SVR_HANDLE* h, int32_t rc, const DB_STATE_INFO& s) {
  if (rc == 0 && !fits(h, s)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_state(h->channel, &s));
  return rc;
}

// The one version such a build knows: DEFAULT, public, at the root state.
int32_t builtin_version(const VYRWCHAR* name, DB_VERSION_INFO* v) {
  *v = DB_VERSION_INFO{};
  // The whole text is compared without regard to case, so "default" matches too.
  if (!name || MUB_wstrcasecmp(name, u"DEFAULT") != 0) return QO_VERSION_NOEXIST;
  // Four bytes are the three letters and their terminator.
  std::memcpy(v->tag, "VeR", 4);
  MUB_wstrcpy(v->name, u"DEFAULT");
  MUB_wstrcpy(v->owner, u"VYR");
  v->version_id = 1;
  v->status = 1;
  v->state_id = 0;
  // No stored creation time is consulted; the moment of the request is given, so two calls can
  // answer differently.
  v->creation_time = static_cast<int64_t>(std::time(nullptr));
  return 0;
}

int32_t version_alter(SVR_HANDLE* h, int32_t) {
  DB_VERSION_INFO v{};
  READ_ARG(CH_read_version(h->channel, &v));
  // The worker looks the version up by the record's owner and name and takes over only its status
  // and description; other fields the client filled in are not written.
  return reply(h, served(h, [&] { return svr_version_alter(h, &v); }));
}

// Shared by the two request codes below, which differ only in in_trans. With 1 the worker answers
// QO_NO_USER_TRANSACTION unless the user's transaction is open.
int32_t change_state(SVR_HANDLE* h, int32_t in_trans) {
  DB_VERSION_INFO v{};
  int64_t state = 0;
  READ_ARG(CH_read_version(h->channel, &v));
  // This separate argument is the target state. The state id inside the record plays no part,
  // since the worker uses just the record's owner and name.
  READ_ARG(read_state_id(h, &state));
  return reply(h, served(h, [&] { return svr_version_change_state(h, &v, state, in_trans); }));
}
int32_t version_change_state(SVR_HANDLE* h, int32_t) { return change_state(h, 0); }
int32_t version_change_state_in_trans(SVR_HANDLE* h, int32_t) { return change_state(h, 1); }

int32_t create(SVR_HANDLE* h, int32_t in_trans) {
  DB_VERSION_INFO v{};
  int16_t rule = 0;
  READ_ARG(CH_read_version(h->channel, &v));
  READ_ARG(CH_read_short(h->channel, &rule));
  // The record travels both ways: the worker reads the stored row back into v, so the client
  // learns the final name when a nonzero rule made a taken one unique. version_reply takes v by
  // reference and therefore sees the filled record, whatever order the arguments are evaluated in.
  return version_reply(h, served(h, [&] { return svr_version_create(h, &v, rule, in_trans); }), v);
}
int32_t version_create(SVR_HANDLE* h, int32_t) { return create(h, 0); }
int32_t version_create_in_trans(SVR_HANDLE* h, int32_t) { return create(h, 1); }

int32_t version_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[kVersionNameBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, name, kVersionNameBound));
  return reply(h, served(h, [&] { return svr_version_delete(h, name); }));
}

int32_t version_rename(SVR_HANDLE* h, int32_t) {
  VYRWCHAR old_name[kVersionNameBound] = {}, new_name[kVersionNameBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, old_name, kVersionNameBound));
  READ_ARG(CH_read_safe_string(h->channel, new_name, kVersionNameBound));
  // The new name may be bare or qualified by an owner, but the worker refuses one whose owner
  // differs from that of the stored version, so a rename cannot move a version to another user.
  return reply(h, served(h, [&] { return svr_version_rename(h, old_name, new_name); }));
}

int32_t version_get_by_name(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[kVersionNameBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, name, kVersionNameBound));
  DB_VERSION_INFO v{};
  // A reduced build answers from the built-in record without calling the worker. Otherwise a
  // version the user may not read gives QO_VERSION_NOEXIST, the same code as a name that is not
  // there.
  const int32_t rc = reduced_build() ? builtin_version(name, &v) : svr_version_get_by_name(h, name, &v);
  return version_reply(h, rc, v);
}

int32_t version_get_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_VERSION_INFO v{};
  return version_reply(h, served(h, [&] { return svr_version_get_by_id(h, id, &v); }), v);
}

// The code, then on success the count and the records; the list is freed whatever happens.
template <class Record, class Write, class Free>
int32_t send_list(SVR_HANDLE* h, int32_t rc, int32_t count, Record* list, Write write, Free release) {
  send_return_code(h, rc);
  int32_t wrc = 0;
  if (rc == 0) {
    wrc = CH_write_long(h->channel, count);
    // An empty list is a success that sends the count 0 and nothing after it.
    if (wrc == 0 && count > 0) wrc = write(h->channel, count, list);
  }
  // The write's result waits in wrc until the list is released, so the memory is gone before
  // WRITE_RESULT deals with a failed write. The release runs for an error code too and has to
  // accept a null list.
  release(count, list);
  WRITE_RESULT(wrc);
  return rc;
}

int32_t version_get_list(SVR_HANDLE* h, int32_t) {
  DynamicText where;
  READ_ARG(CH_read_dynamic_string(h->channel, &where.t));
  int32_t count = 0;
  DB_VERSION_INFO* list = nullptr;
  int32_t rc = list_fits(h, served(h, [&] { return svr_version_get_list(h, where.t, &count, &list); }), count, list);
  return send_list(h, rc, count, list, CH_write_version_list, version_list_free);
}

int32_t state_close(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  READ_ARG(read_state_id(h, &id));
  return reply(h, served(h, [&] { return svr_state_close(h, id); }));
}

int32_t state_open(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  READ_ARG(read_state_id(h, &id));
  return reply(h, served(h, [&] { return svr_state_open(h, id); }));
}

int32_t state_lock(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  int32_t kind = 0;
  READ_ARG(read_state_id(h, &id));
  READ_ARG(CH_read_long(h->channel, &kind));
  // The kind goes on as the client sent it; this handler does not check its range.
  return reply(h, served(h, [&] { return svr_state_lock(h, id, kind); }));
}

int32_t state_unlock(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  READ_ARG(read_state_id(h, &id));
  return reply(h, served(h, [&] { return svr_state_unlock(h, id); }));
}

int32_t new_state(SVR_HANDLE* h, bool edit) {
  int64_t parent = 0;
  // Declared ahead of the reads, so its destructor covers each way out of the handler, including
  // one taken after the record has been read.
  StateRecord r;
  READ_ARG(read_state_id(h, &parent));
  READ_ARG(CH_read_state(h->channel, &r.s));
  int32_t rc = served(h, [&] { return edit ? svr_state_create_edit(h, parent, &r.s) : svr_state_create(h, parent, &r.s); });
  return state_reply(h, rc, r.s);
}
int32_t state_create(SVR_HANDLE* h, int32_t) { return new_state(h, false); }
// Despite the name, this request creates a state below the given parent, through
// svr_state_create_edit, and answers with the record as state_create does.
int32_t state_lock_record(SVR_HANDLE* h, int32_t) { return new_state(h, true); }

int32_t state_delete(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  READ_ARG(read_state_id(h, &id));
  return reply(h, served(h, [&] { return svr_state_delete(h, id, true); }));
}

int32_t state_delete_range(SVR_HANDLE* h, int32_t) {
  int64_t a = 0, b = 0;
  READ_ARG(read_state_id(h, &a));
  READ_ARG(read_state_id(h, &b));
  // The two ids are passed on in the order they arrived; nothing here sorts them.
  return reply(h, served(h, [&] { return svr_state_delete_range(h, a, b); }));
}

// A negative id is the complement of the state wanted without its ancestor list.
int32_t state_get(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  READ_ARG(read_state_id(h, &id));
  bool with_lineage = id >= 0;
  StateRecord r;
  // For example, -6 asks for state 5 without its ancestors, and -1 asks for state 0. Plain
  // negation could not express the latter, because 0 has no negative form; the complement also
  // cannot overflow.
  return state_reply(h, served(h, [&] { return state_get_by_id(h, with_lineage ? id : ~id, with_lineage ? 1 : 0, &r.s); }), r.s);
}

int32_t state_get_list(SVR_HANDLE* h, int32_t) {
  DynamicText where;
  READ_ARG(CH_read_dynamic_string(h->channel, &where.t));
  int32_t count = 0;
  DB_STATE_INFO* list = nullptr;
  int32_t rc = list_fits(h, served(h, [&] { return svr_state_get_list(h, where.t, &count, &list); }), count, list);
  return send_list(h, rc, count, list, CH_write_state_list, state_list_free);
}

int32_t state_save_to_base(SVR_HANDLE* h, int32_t) {
  int64_t id = 0;
  int32_t commit = 0;
  READ_ARG(read_state_id(h, &id));
  READ_ARG(CH_read_long(h->channel, &commit));
  return reply(h, served(h, [&] { return svr_state_save_to_base(h, id, commit); }));
}

int32_t state_compress_tree(SVR_HANDLE* h, int32_t) {
  // The leading :: selects the global worker, since this handler bears the same name.
  return reply(h, served(h, [&] { return ::state_compress_tree(h); }));
}

int32_t state_trim(SVR_HANDLE* h, int32_t) {
  int64_t low = 0, high = 0;
  READ_ARG(read_state_id(h, &low));
  READ_ARG(read_state_id(h, &high));
  return reply(h, served(h, [&] { return svr_state_trim(h, low, high); }));
}

int32_t state_merge(SVR_HANDLE* h, int32_t) {
  int64_t target = 0, source = 0;
  // The target comes first on the channel, then the source. Both have the same type, so the
  // compiler would not notice if they were swapped.
  READ_ARG(read_state_id(h, &target));
  READ_ARG(read_state_id(h, &source));
  StateRecord r;
  return state_reply(h, served(h, [&] { return svr_state_merge(h, target, source, &r.s); }), r.s);
}

// A failed read of the entry wanted sends nothing.
int32_t compress_log_get_info(SVR_HANDLE* h, int32_t) {
  int32_t which = 0;
  if (CH_read_long(h->channel, &which) != 0) return QO_NET_FAILURE;
  DB_COMPRESS_LOG_INFO info{};
  int32_t rc = DB_instance_compress_log_get_info(h->instance, which, &info);
  // This handler calls the back-end directly instead of going through a version worker, so it has
  // to carry the instance's error over to the connection itself.
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_statecompressinfo(h->channel, &info));
  return rc;
}

// ---- state selection and row work of a stream ----

int32_t stream_query_state(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, kind = 0;
  int64_t a = 0, b = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(read_state_id(h, &a));
  READ_ARG(read_state_id(h, &b));
  READ_ARG(CH_read_long(h->channel, &kind));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_find(id, h, &s)) return reply(h, rc);
  // Errors left by earlier work on the stream are cleared only once the stream is known, and
  // before the call that may set new ones.
  stream_errors_reset(s);
  return reply(h, stream_set_query_states(s, a, b, kind));
}

// Stream id, table name, id count and ids; ids that find no memory are read and dropped.
int32_t state_rows(SVR_HANDLE* h, int32_t (*work)(SVR_STREAM*, const VYRWCHAR*, const int64_t*, int64_t)) {
  constexpr int32_t kTableBound = 227;
  int32_t id = 0;
  VYRWCHAR table[kTableBound] = {};
  int64_t count = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  // The width of the count hangs on a different release constant from the one read_state_id uses,
  // so the two tests must not be merged.
  if (h->client_release >= CH_RELEASE_64BIT_IDS) {
    READ_ARG(CH_read_int64(h->channel, &count));
  } else {
    int32_t n = 0;
    READ_ARG(CH_read_long(h->channel, &n));
    count = n;
  }
  // A negative count gives no number of ids to read, so the request ends here, before the count
  // reaches the reading of the ids.
  if (count < 0) return reply(h, QO_NET_FAILURE);
  RequestIds ids;
  // The ids are taken off the channel before the read-only and stream checks below; refusing
  // earlier would leave them to be read as the start of the next request.
  if (int32_t rc = read_request_ids(h, count, &ids)) return reply(h, rc);
  if (h->read_only) return reply(h, h->read_only_code);
  SVR_STREAM* s = nullptr;
  if (int32_t rc = stream_find(id, h, &s)) return reply(h, rc);
  stream_errors_reset(s);
  // The worker borrows the id array, which belongs to this handler's local ids, so it must not
  // keep the pointer after it returns.
  return reply(h, work(s, table, ids.v, count));
}
int32_t stream_copy_state_rows(SVR_HANDLE* h, int32_t) { return state_rows(h, ::copy_state_rows); }
int32_t stream_restore_rows(SVR_HANDLE* h, int32_t) { return state_rows(h, ::restore_rows); }
int32_t stream_restore_rows_from_lineage(SVR_HANDLE* h, int32_t) {
  return state_rows(h, ::restore_rows_from_lineage);
}

}  // namespace

// The handlers have internal linkage, so other source files reach them through this table; a new
// handler stays unreachable until it has a row. Each row must pair its code with the handler that
// reads exactly that request's arguments.
const SvrRequestEntry svr_version_requests[] = {
    {SVR_REQ_VERSION_ALTER, version_alter},
    {SVR_REQ_VERSION_CHANGE_STATE, version_change_state},
    {SVR_REQ_VERSION_CREATE, version_create},
    {SVR_REQ_VERSION_DELETE, version_delete},
    {SVR_REQ_VERSION_RENAME, version_rename},
    {SVR_REQ_VERSION_GET_BY_NAME, version_get_by_name},
    {SVR_REQ_VERSION_GET_LIST, version_get_list},
    {SVR_REQ_STATE_CLOSE, state_close},
    {SVR_REQ_STATE_COMPRESS_TREE, state_compress_tree},
    {SVR_REQ_STATE_CREATE, state_create},
    {SVR_REQ_STATE_DELETE, state_delete},
    {SVR_REQ_STATE_DELETE_RANGE, state_delete_range},
    {SVR_REQ_STATE_LOCK, state_lock},
    {SVR_REQ_STATE_MERGE, state_merge},
    {SVR_REQ_STATE_OPEN, state_open},
    {SVR_REQ_STATE_TRIM, state_trim},
    {SVR_REQ_STATE_UNLOCK, state_unlock},
    {SVR_REQ_STATE_GET_BY_ID, state_get},
    {SVR_REQ_STATE_GET_LIST, state_get_list},
    {SVR_REQ_STREAM_COPY_STATE_ROWS, stream_copy_state_rows},
    {SVR_REQ_STREAM_QUERY_STATE, stream_query_state},
    {SVR_REQ_STREAM_RESTORE_ROWS, stream_restore_rows},
    {SVR_REQ_VERSION_GET_BY_ID, version_get_by_id},
    {SVR_REQ_STATE_LOCK_RECORD, state_lock_record},
    {SVR_REQ_STREAM_RESTORE_ROWS_FROM_LINEAGE, stream_restore_rows_from_lineage},
    {SVR_REQ_STATE_SAVE_TO_BASE, state_save_to_base},
    {SVR_REQ_VERSION_CHANGE_STATE_IN_TRANS, version_change_state_in_trans},
    {SVR_REQ_COMPRESS_LOG_GET_INFO, compress_log_get_info},
    {SVR_REQ_VERSION_CREATE_IN_TRANS, version_create_in_trans},
};
// Derived from the array, so an added or removed row changes the count by itself.
const int32_t svr_version_request_count = sizeof svr_version_requests / sizeof *svr_version_requests;
