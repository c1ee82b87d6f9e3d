// Typed helpers of the version and state requests.
#include <vyr/client/version.h>

#include "client_reply.h"

#include <cstdlib>

#include <vyr/chan/channel.h>
#include <vyr/chan/state_tree_codecs.h>
#include <vyr/chan/version_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

// Writes one state id in the width the channel's release calls for: 64 bits from
// CH_RELEASE_64BIT_STATES on, 32 bits before it. Both ends must agree on the width, or each field
// after the id would be read from the wrong place, so requests here send their bare state ids
// through this helper. On the older form an id has to fit in 32 bits.
int32_t write_state_id(VYR_CHANNEL* ch, int64_t id) {
  if (CH_get_release(ch) >= CH_RELEASE_64BIT_STATES) return CH_write_int64(ch, id);
  return CH_write_long(ch, static_cast<int32_t>(id));
}

// Serves the requests whose body is nothing but state ids, written in list order; an empty list
// sends the command alone. Only the return code is read, so a caller whose reply carries more must
// read the rest itself, as state_merge does.
int32_t state_ids(Client& c, SVR_REQUEST_CODE code, std::initializer_list<int64_t> ids) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  for (int64_t id : ids) CHECK(write_state_id(ch, id));
  return read_rc(ch);
}

// Sends a version's name and, when the code is 0 and `out` is given, reads the version record that
// follows. A null `out` is for requests such as the delete, where no record is expected after the
// code.
int32_t version_named(Client& c, SVR_REQUEST_CODE code, const std::u16string& name, DB_VERSION_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_nstring(ch, name.c_str()));
  int32_t rc = read_rc(ch);
  if (rc == 0 && out) CHECK(CH_read_version(ch, out));
  return rc;
}

int32_t new_state(Client& c, SVR_REQUEST_CODE code, int64_t parent, DB_STATE_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  // The request has a state record after the parent id; a zeroed one fills that place, and the
  // server's answer arrives in `out`, which must not be null here.
  DB_STATE_INFO empty{};
  CHECK(CH_write_command(ch, code));
  CHECK(write_state_id(ch, parent));
  CHECK(CH_write_state(ch, &empty));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_state(ch, out));
  return rc;
}

}  // namespace

int32_t version_alter(Client& c, const DB_VERSION_INFO& v) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_VERSION_ALTER));
  CHECK(CH_write_version(c.channel(), &v));
  return read_rc(c.channel());
}

// `in_trans` changes only the request code; the body is the same either way. The demo passes the
// record version_create gave back, and commits the new state before it points the version at it.
int32_t version_change_state(Client& c, const DB_VERSION_INFO& v, int64_t state, bool in_trans) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, in_trans ? SVR_REQ_VERSION_CHANGE_STATE_IN_TRANS : SVR_REQ_VERSION_CHANGE_STATE));
  CHECK(CH_write_version(ch, &v));
  CHECK(write_state_id(ch, state));
  return read_rc(ch);
}

// On success `out` holds the version as the server made it. Its name can differ from the one in
// `v` under a name rule that makes names unique, so later calls should use `out`.
int32_t version_create(Client& c, const DB_VERSION_INFO& v, int16_t name_rule, DB_VERSION_INFO* out, bool in_trans) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, in_trans ? SVR_REQ_VERSION_CREATE_IN_TRANS : SVR_REQ_VERSION_CREATE));
  CHECK(CH_write_version(ch, &v));
  CHECK(CH_write_short(ch, name_rule));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_version(ch, out));
  return rc;
}

int32_t version_delete(Client& c, const std::u16string& name) {
  return version_named(c, SVR_REQ_VERSION_DELETE, name, nullptr);
}

int32_t version_rename(Client& c, const std::u16string& old_name, const std::u16string& new_name) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_VERSION_RENAME));
  CHECK(CH_write_nstring(ch, old_name.c_str()));
  CHECK(CH_write_nstring(ch, new_name.c_str()));
  return read_rc(ch);
}

int32_t version_get_by_name(Client& c, const std::u16string& name, DB_VERSION_INFO* out) {
  return version_named(c, SVR_REQ_VERSION_GET_BY_NAME, name, out);
}

int32_t version_get_by_id(Client& c, int32_t id, DB_VERSION_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_VERSION_GET_BY_ID));
  CHECK(CH_write_long(ch, id));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_version(ch, out));
  return rc;
}

int32_t version_get_list(Client& c, const std::u16string& where, std::vector<DB_VERSION_INFO>* out) {
  VYR_CHANNEL* ch = c.channel();
  // Cleared before anything is sent, so a refused request leaves an empty list and not the rows of
  // an earlier call.
  out->clear();
  CHECK(CH_write_command(ch, SVR_REQ_VERSION_GET_LIST));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  int32_t rc = read_rc(ch), count = 0;
  if (rc != 0) return rc;
  CHECK(CH_read_long(ch, &count));
  // Tested before the resize, because a negative count cast to size_t becomes enormous: -1 would
  // ask for the largest size there is.
  if (count < 0) return kNet;
  out->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_version_list(ch, count, out->data()));
  return 0;
}

int32_t state_close(Client& c, int64_t id) { return state_ids(c, SVR_REQ_STATE_CLOSE, {id}); }
int32_t state_open(Client& c, int64_t id) { return state_ids(c, SVR_REQ_STATE_OPEN, {id}); }
int32_t state_unlock(Client& c, int64_t id) { return state_ids(c, SVR_REQ_STATE_UNLOCK, {id}); }
int32_t state_delete(Client& c, int64_t id) { return state_ids(c, SVR_REQ_STATE_DELETE, {id}); }
int32_t state_delete_range(Client& c, int64_t first, int64_t last) {
  return state_ids(c, SVR_REQ_STATE_DELETE_RANGE, {first, last});
}

int32_t state_lock(Client& c, int64_t id, int32_t kind) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STATE_LOCK));
  CHECK(write_state_id(ch, id));
  CHECK(CH_write_long(ch, kind));
  return read_rc(ch);
}

int32_t state_create(Client& c, int64_t parent, DB_STATE_INFO* out) {
  return new_state(c, SVR_REQ_STATE_CREATE, parent, out);
}
// The same exchange as state_create under another request code: the parent goes out and the new
// state comes back in `out`.
int32_t state_new_edit(Client& c, int64_t parent, DB_STATE_INFO* out) {
  return new_state(c, SVR_REQ_STATE_LOCK_RECORD, parent, out);
}

int32_t state_get_by_id(Client& c, int64_t id, bool with_lineage, DB_STATE_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STATE_GET_BY_ID));
  // The sign of the id carries the lineage choice, with no field of its own: 5 asks with lineage,
  // ~5 = -6 asks without. The complement is used because plain negation could not mark state 0,
  // whereas ~0 is -1.
  CHECK(write_state_id(ch, with_lineage ? id : ~id));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_state(ch, out));
  return rc;
}

// Records in the result can own a lineage_list from the heap. The clear below drops records
// without freeing those, so release a filled list with state_list_free before passing it in again.
int32_t state_get_list(Client& c, const std::u16string& where, std::vector<DB_STATE_INFO>* out) {
  VYR_CHANNEL* ch = c.channel();
  out->clear();
  CHECK(CH_write_command(ch, SVR_REQ_STATE_GET_LIST));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  int32_t rc = read_rc(ch), count = 0;
  if (rc != 0) return rc;
  CHECK(CH_read_long(ch, &count));
  if (count < 0) return kNet;
  out->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_state_list(ch, count, out->data()));
  return 0;
}

int32_t state_save_to_base(Client& c, int64_t state, int32_t commit_per_table) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STATE_SAVE_TO_BASE));
  CHECK(write_state_id(ch, state));
  CHECK(CH_write_long(ch, commit_per_table));
  return read_rc(ch);
}

// Sets the state a stream works in. The demo calls it on a fresh stream before it sets up the
// query or the row update, with -2 for DEFAULT's state and 0 for both `diff_state` and `kind` when
// no difference is wanted.
int32_t stream_query_state(Client& c, int32_t stream, int64_t state, int64_t diff_state, int32_t kind) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_QUERY_STATE));
  CHECK(CH_write_long(ch, stream));
  CHECK(write_state_id(ch, state));
  CHECK(write_state_id(ch, diff_state));
  CHECK(CH_write_long(ch, kind));
  return read_rc(ch);
}

namespace {

// Shared body of the three row requests below, which differ only in their code: stream, table
// name, row count, then the row ids.
int32_t state_rows(Client& c, SVR_REQUEST_CODE code, int32_t stream, const std::u16string& table,
                   const std::vector<int64_t>& ids) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  // The count's width follows the release for 64-bit row ids, a separate threshold from the one
  // write_state_id tests for state ids.
  if (CH_get_release(ch) >= CH_RELEASE_64BIT_IDS)
    CHECK(CH_write_int64(ch, static_cast<int64_t>(ids.size())));
  else
    CHECK(CH_write_long(ch, static_cast<int32_t>(ids.size())));
  // With no ids the count of 0 ends the request and no array follows; the server still gets the
  // command and answers it.
  if (!ids.empty()) {
    int32_t rc = CH_write_fid_array(ch, ids.data(), static_cast<int64_t>(ids.size()));
    if (rc != 0) return rc;
  }
  return read_rc(ch);
}

}  // namespace

int32_t stream_copy_state_rows(Client& c, int32_t stream, const std::u16string& table,
                               const std::vector<int64_t>& ids) {
  return state_rows(c, SVR_REQ_STREAM_COPY_STATE_ROWS, stream, table, ids);
}
int32_t stream_restore_rows(Client& c, int32_t stream, const std::u16string& table, const std::vector<int64_t>& ids) {
  return state_rows(c, SVR_REQ_STREAM_RESTORE_ROWS, stream, table, ids);
}
int32_t stream_restore_rows_from_lineage(Client& c, int32_t stream, const std::u16string& table,
                                         const std::vector<int64_t>& ids) {
  return state_rows(c, SVR_REQ_STREAM_RESTORE_ROWS_FROM_LINEAGE, stream, table, ids);
}

// Sends the command with no body, as the request concerns the whole tree and not one state.
int32_t state_compress_tree(Client& c) { return state_ids(c, SVR_REQ_STATE_COMPRESS_TREE, {}); }

int32_t state_trim(Client& c, int64_t low, int64_t high) { return state_ids(c, SVR_REQ_STATE_TRIM, {low, high}); }

int32_t state_merge(Client& c, int64_t target, int64_t source, DB_STATE_INFO* out) {
  int32_t rc = state_ids(c, SVR_REQ_STATE_MERGE, {target, source});
  // state_ids has taken only the return code, so the merged state is still waiting on the channel.
  // It must be read before another request, or the next reply would start with this record's
  // bytes.
  if (rc == 0) CHECK(CH_read_state(c.channel(), out));
  return rc;
}

int32_t compress_log_get_info(Client& c, int32_t which, DB_COMPRESS_LOG_INFO* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_COMPRESS_LOG_GET_INFO));
  CHECK(CH_write_long(ch, which));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_statecompressinfo(ch, out));
  return rc;
}

// Frees what the record owns, not the record itself. Setting the pointer to null makes a second
// call harmless, since free does nothing with null.
void state_free(DB_STATE_INFO* s) {
  std::free(s->lineage_list);
  s->lineage_list = nullptr;
}

void state_list_free(std::vector<DB_STATE_INFO>* list) {
  // Taken by reference and before the clear: the vector destroys its records without freeing the
  // lineage each one points to.
  for (auto& s : *list) state_free(&s);
  list->clear();
}

}  // namespace vyr::client
