/*
 * Each request here is one exchange on the channel: a command code, its arguments in a fixed
 * order, then the reply read back in the order it arrives. Small requests go through call or
 * call_with_value; those with strings or records write their own arguments and then read the code.
 * Payload that follows a code has to be read completely before the next request, because the
 * channel is one shared byte stream. The start-up pair works on the separate LO channel and
 * settles the connection before Client has a channel to talk on. The channel's release decides how
 * wide some ids travel, so client_release_set affects the calls after it.
 */
#include <vyr/client/client.h>

#include "client_reply.h"

#include <cstdlib>
#include <ctime>

#include <vyr/chan/records.h>
#include <vyr/errors.h>

namespace vyr::client {

namespace {

// The channel hands over a heap string that this helper owns: it is copied into *out and freed at
// once. A null string becomes an empty one, and *out keeps its old value if the read fails.
int32_t read_wide(VYR_CHANNEL* ch, std::u16string* out) {
  VYRWCHAR* s = nullptr;
  CHECK(CH_read_dynamic_string(ch, &s));
  out->assign(s ? s : u"");
  std::free(s);
  return 0;
}

// The text has to fit 4,096 bytes with its terminator, the size passed to the reader. *out changes
// only once the read has succeeded.
int32_t read_lo_text(LO_CHANNEL* ch, std::string* out) {
  char buf[4096] = {};
  CHECK(LO_read_string(ch, buf, sizeof buf));
  *out = buf;
  return 0;
}
}  // namespace

// The order of the writes is the layout of the message and carries no field tags, so a field moved
// here has to move on the receiving side too. LO_write_nstring carries the wide strings and
// LO_write_string the narrow ones.
int32_t send_start_params(LO_CHANNEL* ch, const StartParams& p) {
  // A request_time of 0 stands for "now"; another value is sent as given. The field is 32 bits on
  // the wire, hence the cast.
  int32_t when = p.request_time ? p.request_time : static_cast<int32_t>(std::time(nullptr));
  CHECK(LO_write_string(ch, p.password.c_str()));
  CHECK(LO_write_long(ch, p.kind));
  CHECK(LO_write_long(ch, p.channel_type));
  CHECK(LO_write_string(ch, p.home.c_str()));
  CHECK(LO_write_long(ch, p.param5));
  CHECK(LO_write_long(ch, p.client_socket));
  CHECK(LO_write_nstring(ch, p.default_database.c_str()));
  CHECK(LO_write_long(ch, p.refusal_code));
  CHECK(LO_write_long(ch, when));
  CHECK(LO_write_string(ch, p.system_name.c_str()));
  CHECK(LO_write_string(ch, p.node_name.c_str()));
  CHECK(LO_write_nstring(ch, p.instance_text.c_str()));
  return 0;
}

// The result tells only whether the answer could be read; the server's verdict is in o->status.
// The status also decides which fields follow, and a status with no branch here has nothing after
// it. Fields outside the branch taken keep their defaults from the reset.
int32_t read_start_outcome(LO_CHANNEL* ch, StartOutcome* o) {
  *o = StartOutcome{};
  CHECK(LO_read_long(ch, &o->status));
  // Status -1020 still carries the full success data, with one extra number in front. So it reads
  // days, port1, port2, pid and user, while status 0 starts directly at port1.
  if (o->status == -1020) CHECK(LO_read_long(ch, &o->days));
  if (o->status == 0 || o->status == -1020) {
    CHECK(LO_read_long(ch, &o->port1));
    CHECK(LO_read_long(ch, &o->port2));
    CHECK(LO_read_long(ch, &o->pid));
    VYRWCHAR user[64] = {};
    CHECK(LO_read_nstring(ch, user, 64));
    o->user = user;
  } else if (o->status == QO_DB_IO_ERROR) {
    CHECK(LO_read_long(ch, &o->dbms_code));
    CHECK(read_lo_text(ch, &o->message));
    CHECK(read_lo_text(ch, &o->text));
  } else if (o->status == -450) {
    CHECK(LO_read_long(ch, &o->ext_code));
    CHECK(read_lo_text(ch, &o->message));
    CHECK(read_lo_text(ch, &o->text));
  }
  return 0;
}

// Sends nothing: it takes the three values waiting on the channel, so it has to run before a
// request whose reply would otherwise be mixed up with them.
int32_t Client::hello(Hello* out) {
  CHECK(CH_read_release(ch_, &out->release));
  CHECK(CH_read_long(ch_, &out->maxblobsize));
  CHECK(CH_read_long(ch_, &out->streampoolsize));
  return 0;
}

// For requests without arguments or an answer. As no reply is read, the flush is what pushes the
// command out, and 0 means sent, not accepted.
int32_t Client::send(SVR_REQUEST_CODE code) {
  CHECK(CH_write_command(ch_, code));
  CHECK(CH_flush(ch_));
  return 0;
}

int32_t Client::read_long(int32_t* v) {
  CHECK(CH_read_long(ch_, v));
  return 0;
}

// Returns the server's code, leaving further payload unread on the channel for the caller. For
// example, registration_get_by_id passes {id}: the command and one number go out, one code comes
// in, and on 0 the caller reads the record.
int32_t Client::call(SVR_REQUEST_CODE code, std::initializer_list<int32_t> args) {
  CHECK(CH_write_command(ch_, code));
  for (int32_t a : args) CHECK(CH_write_long(ch_, a));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

// The value follows the code even when the code reports an error, so it is read in both cases.
// Only kNet stops early, since then there is no usable reply left to read.
int32_t Client::call_with_value(SVR_REQUEST_CODE code, std::initializer_list<int32_t> args, int32_t* value) {
  int32_t rc = call(code, args);
  if (rc == kNet) return rc;
  CHECK(CH_read_long(ch_, value));
  return rc;
}

// The channel is switched first, so code that asks CH_get_release sees the new release from here
// on; registration_get_modified_list picks its id width that way. No reply is read, which is why
// the command is flushed.
int32_t Client::client_release_set(int32_t release) {
  CHECK(CH_set_release(ch_, release));
  CHECK(CH_write_command(ch_, SVR_REQ_CLIENT_RELEASE_SET));
  CHECK(CH_write_long(ch_, release));
  CHECK(CH_flush(ch_));
  return 0;
}

// This reply has no return code in front: the release record comes at once. instance_release_get
// differs, with a code first and the record only when it is 0.
int32_t Client::server_release_get(RELEASE_RECORD* r) {
  CHECK(CH_write_command(ch_, SVR_REQ_SERVER_RELEASE_GET));
  CHECK(CH_read_release(ch_, r));
  return 0;
}

int32_t Client::server_time_get(int32_t* t) {
  CHECK(CH_write_command(ch_, SVR_REQ_SERVER_TIME_GET));
  CHECK(CH_read_long(ch_, t));
  return 0;
}

int32_t Client::instance_release_get(RELEASE_RECORD* r) {
  int32_t rc = call(SVR_REQ_INSTANCE_RELEASE_GET);
  if (rc == 0) CHECK(CH_read_release(ch_, r));
  return rc;
}

int32_t Client::connection_get_properties(int32_t* id, int32_t* props) {
  int32_t rc = call(SVR_REQ_CONNECTION_GET_PROPERTIES);
  if (rc == 0) {
    CHECK(CH_read_long(ch_, id));
    CHECK(CH_read_long(ch_, props));
  }
  return rc;
}

int32_t Client::connection_id_get(int32_t* id) {
  CHECK(CH_write_command(ch_, SVR_REQ_CONNECTION_ID_GET));
  CHECK(CH_read_long(ch_, id));
  return 0;
}

// The code selects which user request is sent; they share a reply of one string with no return
// code.
int32_t Client::user_get(SVR_REQUEST_CODE code, std::u16string* user) {
  CHECK(CH_write_command(ch_, code));
  return read_wide(ch_, user);
}

int32_t Client::user_is_admin(int32_t* admin) {
  CHECK(CH_write_command(ch_, SVR_REQ_USER_IS_ADMIN));
  CHECK(CH_read_long(ch_, admin));
  return 0;
}

int32_t Client::server_info_get(DB_SERVER_CONFIG* c) {
  CHECK(CH_write_command(ch_, SVR_REQ_SERVER_INFO_GET));
  CHECK(CH_read_serverInfo(ch_, c));
  return 0;
}

int32_t Client::server_info_set(const DB_SERVER_CONFIG& c) {
  CHECK(CH_write_command(ch_, SVR_REQ_SERVER_INFO_SET));
  CHECK(CH_write_serverInfo(ch_, &c));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

// The time is read even after a nonzero server code, because it is part of the reply either way.
// Skipping it would leave eight bytes for the next request to misread.
int32_t Client::dbms_current_time(int64_t* t) {
  int32_t rc = call(SVR_REQ_DBMS_CURRENT_TIME);
  if (rc == kNet) return rc;
  CHECK(CH_read_int64(ch_, t));
  return rc;
}

int32_t Client::instance_get_status(SVR_INSTANCE_STATUS* s) {
  int32_t rc = call(SVR_REQ_INSTANCE_GET_STATUS);
  if (rc == 0) CHECK(svr_read_instance_status(ch_, s));
  return rc;
}

// The count arrives whatever the code is, so the list is resized to it before the code is
// returned. A count of zero or less empties the list, and no records are read.
int32_t Client::instance_list(std::vector<DB_INSTANCE_INFO>* list) {
  int32_t count = 0;
  int32_t rc = call_with_value(SVR_REQ_INSTANCE_LIST, {}, &count);
  if (rc == kNet) return rc;
  list->assign(count > 0 ? static_cast<size_t>(count) : 0, DB_INSTANCE_INFO{});
  if (count > 0) CHECK(svr_read_instance_list(ch_, list->data(), count));
  return rc;
}

// Reads the details behind an error code already received. A code of 0 has none, so only a nonzero
// server code is followed by the DBMS number and two strings; e->code is filled in all cases.
int32_t Client::xerr_tail(int32_t rc, XErr* e) {
  *e = XErr{};
  e->code = rc;
  if (rc == 0 || rc == kNet) return rc;
  CHECK(CH_read_long(ch_, &e->dbms_code));
  CHECK(read_wide(ch_, &e->message));
  CHECK(read_wide(ch_, &e->text));
  return rc;
}

int32_t Client::ext_error_get(XErr* e) { return xerr_tail(call(SVR_REQ_EXT_ERROR_GET), e); }

int32_t Client::stream_ext_error_get(int32_t id, XErr* e) {
  int32_t rc = call(SVR_REQ_STREAM_EXT_ERROR_GET, {id});
  // An unknown stream is the one error answered without details. Passing it to xerr_tail would
  // wait for a number and two strings that are not coming.
  if (rc == QO_INVALID_STREAM) {
    *e = XErr{};
    e->code = rc;
    return rc;
  }
  return xerr_tail(rc, e);
}

// The returned code is that of the request itself, not the code being looked up. *text is left
// alone unless the lookup answers 0.
int32_t Client::error_message_get(int32_t code, std::string* text) {
  int32_t rc = call(SVR_REQ_ERROR_MESSAGE_GET, {code});
  if (rc == 0) {
    char buf[1024] = {};
    CHECK(CH_read_string(ch_, buf, sizeof buf));
    *text = buf;
  }
  return rc;
}

// The first number doubles as the status: a negative one is the error and ends the reply,
// otherwise it is the first of five results. Success therefore returns 0, with the first number
// left in out[0].
int32_t Client::stream_create(int32_t out[5]) {
  CHECK(CH_write_command(ch_, SVR_REQ_STREAM_CREATE));
  CHECK(CH_read_long(ch_, &out[0]));
  if (out[0] < 0) return out[0];
  for (int i = 1; i < 5; ++i) CHECK(CH_read_long(ch_, &out[i]));
  return 0;
}

int32_t Client::stream_settings_get(int32_t out[10]) {
  CHECK(CH_write_command(ch_, SVR_REQ_STREAM_SETTINGS_GET));
  for (int i = 0; i < 10; ++i) CHECK(CH_read_long(ch_, &out[i]));
  return 0;
}

int32_t Client::connection_set_id_list(const std::vector<int32_t>& ids) {
  CHECK(CH_write_command(ch_, SVR_REQ_CONNECTION_SET_ID_LIST));
  CHECK(CH_write_long(ch_, static_cast<int32_t>(ids.size())));
  // An empty list is sent as the count 0 alone, with no array after it.
  if (!ids.empty()) CHECK(CH_write_long_array(ch_, ids.data(), static_cast<int32_t>(ids.size())));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

// Nothing is read back, so 0 says the pair was sent and not that the server took it.
int32_t Client::connection_set_property(const std::u16string& name, const std::u16string& value) {
  CHECK(CH_write_command(ch_, SVR_REQ_CONNECTION_SET_PROPERTY));
  CHECK(CH_write_dynamic_string(ch_, name.c_str()));
  CHECK(CH_write_dynamic_string(ch_, value.c_str()));
  CHECK(CH_flush(ch_));
  return 0;
}

int32_t Client::disconnect() { return send(SVR_REQ_DISCONNECT); }

// ---- registrations ----

int32_t Client::registration_create(const DB_REGINFO& r) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_CREATE));
  CHECK(CH_write_registration(ch_, &r));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

int32_t Client::registration_alter(const DB_REGINFO& r) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_ALTER));
  CHECK(CH_write_registration(ch_, &r));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

int32_t Client::registration_delete(const std::u16string& table) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_DELETE));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

int32_t Client::registration_get_by_id(int32_t id, DB_REGINFO* out) {
  int32_t rc = call(SVR_REQ_REGISTRATION_GET_BY_ID, {id});
  if (rc == 0) CHECK(CH_read_registration(ch_, out));
  return rc;
}

int32_t Client::registration_get_by_name(const std::u16string& table, DB_REGINFO* out) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_GET_BY_NAME));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  if (rc == 0) CHECK(CH_read_registration(ch_, out));
  return rc;
}

// The count follows only a code of 0, unlike in instance_list. A negative count cannot be a valid
// reply and is reported as kNet.
int32_t Client::registration_get_masked_list(std::vector<DB_REGINFO>* out) {
  out->clear();
  int32_t count = 0;
  int32_t rc = call(SVR_REQ_REGISTRATION_GET_MASKED_LIST);
  if (rc != 0) return rc;
  CHECK(CH_read_long(ch_, &count));
  if (count < 0) return kNet;
  out->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_registration_list(ch_, count, out->data()));
  return 0;
}

// wide_ids() has to give the same answer for the request and the reply, as it sets the width of
// both. Narrow replies go through 32-bit locals and are widened; start and count stay untouched on
// an error code.
int32_t Client::registration_get_rowid_range_by_name(const std::u16string& table, int64_t wanted, int64_t* start,
                                                     int64_t* count) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_GET_ROWID_RANGE_BY_NAME));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  if (wide_ids()) CHECK(CH_write_int64(ch_, wanted));
  else CHECK(CH_write_long(ch_, static_cast<int32_t>(wanted)));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  if (rc != 0) return rc;
  if (wide_ids()) {
    CHECK(CH_read_int64(ch_, start));
    CHECK(CH_read_int64(ch_, count));
  } else {
    int32_t s = 0, c = 0;
    CHECK(CH_read_long(ch_, &s));
    CHECK(CH_read_long(ch_, &c));
    *start = s, *count = c;
  }
  return 0;
}

int32_t Client::registration_return_rowid_range_by_name(const std::u16string& table, int64_t start, int64_t count) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_RETURN_ROWID_RANGE_BY_NAME));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  if (wide_ids()) {
    CHECK(CH_write_int64(ch_, start));
    CHECK(CH_write_int64(ch_, count));
  } else {
    CHECK(CH_write_long(ch_, static_cast<int32_t>(start)));
    CHECK(CH_write_long(ch_, static_cast<int32_t>(count)));
  }
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

// Here the count goes before the start, the reverse of the by-name request. The start is sent
// unsigned, so in the narrow form 3,000,000,000 still fits its 32 bits, which a signed field could
// not hold.
int32_t Client::registration_return_rowid_range(int32_t id, int64_t count, int64_t start) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_RETURN_ROWID_RANGE));
  CHECK(CH_write_long(ch_, id));
  if (wide_ids()) {
    CHECK(CH_write_int64(ch_, count));
    CHECK(CH_write_uint64(ch_, static_cast<uint64_t>(start)));
  } else {
    CHECK(CH_write_long(ch_, static_cast<int32_t>(count)));
    CHECK(CH_write_ulong(ch_, static_cast<uint32_t>(start)));
  }
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

int32_t Client::registered_columns_get_list(const std::u16string& table, std::vector<DB_COLUMN_REGINFO>* out) {
  out->clear();
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTERED_COLUMNS_GET_LIST));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  if (rc != 0) return rc;
  // The column count is a 16-bit number, while the registration lists use 32 bits. Reading the
  // wrong width would shift everything after it.
  int16_t count = 0;
  CHECK(CH_read_short(ch_, &count));
  if (count < 0) return kNet;
  out->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_registered_column_list(ch_, count, out->data()));
  return 0;
}

int32_t Client::registration_get_modified_list(int64_t state_a, int64_t state_b, std::vector<DB_REGINFO>* out) {
  out->clear();
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_GET_MODIFIED_LIST));
  for (int64_t id : {state_a, state_b}) {
    // State ids go by the channel's release: at 89100 both take eight bytes, at 89099 both take
    // four.
    if (CH_get_release(ch_) >= 89100) CHECK(CH_write_int64(ch_, id));
    else CHECK(CH_write_long(ch_, static_cast<int32_t>(id)));
  }
  int32_t rc = 0, count = 0;
  CHECK(CH_read_long(ch_, &rc));
  if (rc != 0) return rc;
  CHECK(CH_read_long(ch_, &count));
  if (count < 0) return kNet;
  out->resize(static_cast<size_t>(count));
  if (count > 0) CHECK(CH_read_registration_list(ch_, count, out->data()));
  return 0;
}

int32_t Client::registration_get_dependent_tables(const std::u16string& table, std::vector<std::u16string>* out) {
  out->clear();
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_GET_DEPENDENT_TABLES));
  CHECK(CH_write_nstring(ch_, table.c_str()));
  int32_t rc = 0, count = 0;
  CHECK(CH_read_long(ch_, &rc));
  if (rc != 0) return rc;
  CHECK(CH_read_long(ch_, &count));
  if (count < 0) return kNet;
  // Names come one by one as heap strings, freed after copying. If a read fails midway, *out keeps
  // the names received before it.
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* name = nullptr;
    CHECK(CH_read_dynamic_string(ch_, &name));
    out->push_back(name ? name : u"");
    std::free(name);
  }
  return 0;
}

int32_t Client::registration_make_single_version(const std::u16string& version, const DB_REGINFO& r) {
  CHECK(CH_write_command(ch_, SVR_REQ_REGISTRATION_MAKE_SINGLE_VERSION));
  CHECK(CH_write_nstring(ch_, version.c_str()));
  CHECK(CH_write_registration(ch_, &r));
  int32_t rc = 0;
  CHECK(CH_read_long(ch_, &rc));
  return rc;
}

}  // namespace vyr::client
