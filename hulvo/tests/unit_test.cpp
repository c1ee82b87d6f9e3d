// Pure pieces of the server: connect texts per DBMS, stream options, the buffer pool and
// the message text of a product code.
#include <sys/socket.h>
#include <unistd.h>
#include <vyr/reginfo.h>
#include <vyr/sm_registration.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/common/read_msg.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/core/varint.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>

#include "fake_backend.h"
#include "fake_shared_state.h"
#include "config/svr_config.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"
#include "version/svr_version.h"
#include "core/svr_buf.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"
#include "server/svr_instance.h"
#include "server/svr_loop.h"

namespace {

TEST(ServerPart, SplitPerDbms) {
  struct Case {
    int32_t dbms;
    const char16_t* text;
    const char16_t* server;
    const char16_t* database;
  } cases[] = {
      {VYR_DBMS_SQLSERVER, u"srv^db;x", u"srv", u"db"},
      {VYR_DBMS_SQLSERVER, u"srv^db^ ^opt", u"srv^ ^opt", u"db"},
      {VYR_DBMS_SQLSERVER, u"srv^db;x^ ^opt", u"srv^ ^opt", u"db"},
      {VYR_DBMS_SQLSERVER, u"db", u"db", u"db"},
      {VYR_DBMS_POSTGRESQL, u"host^db;y", u"host", u"db"},
      {VYR_DBMS_POSTGRESQL, u"db", u"", u"db"},
      {VYR_DBMS_ORACLE, u"a^b;c", u"", u"a^b;c"},
  };
  for (const Case& k : cases) {
    VYRWCHAR db[64] = {};
    VYRWCHAR server[DB_HOOKS_SERVER_PART_LEN] = {};
    std::u16string in = k.text;
    std::memcpy(db, in.c_str(), (in.size() + 1) * sizeof(VYRWCHAR));
    fake_be_set_int("dbms_id", k.dbms);
    DB_SERVER_FACTS facts{};
    ASSERT_EQ(0, DB_dbms_get_server_facts(&facts));
    split_server_part(facts, db, server, DB_HOOKS_SERVER_PART_LEN);
    EXPECT_EQ(std::u16string(k.server), std::u16string(server)) << k.dbms;
    EXPECT_EQ(std::u16string(k.database), std::u16string(db)) << k.dbms;
  }  fake_be_reset();
}

// A connection record with the default options and their limits.
struct Conn {
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  Conn() {
    fake_be_reset();
    DB_STREAM_OPTIONS o{16384, 65536, 512, 100, 50000, 400000, 0, 0, 3, 204800};
    h->options = h->limits = o;
    h->next_stream_id = 1;
    h->connection_id = 7;
  }
  ~Conn() {
    stream_free_all(h);
    std::free(h);
  }
};

// A connection with its shared-state handle, as every started server has one.
struct SharedStateConn : Conn {
  SharedStateConn() { EXPECT_EQ(0, fake_sm_open(&h->sm_handle)); }
  ~SharedStateConn() { SM_server_close(h->sm_handle, 1); }
};

// Every code of the table has a handler that answers and keeps the session.
TEST(RequestCodes, EveryCodeIsServed) {
  std::vector<int32_t> ending;
  for (int32_t code = 0; code < SVR_REQUEST_COUNT; ++code) {
    EXPECT_NE(nullptr, svr_request_handler(code)) << code;
    if (!svr_request_is_served(code)) ending.push_back(code);
  }
  EXPECT_EQ(std::vector<int32_t>{}, ending);
  EXPECT_EQ(nullptr, svr_request_handler(SVR_REQUEST_COUNT));
  EXPECT_EQ(nullptr, svr_request_handler(-1));
}

TEST(StreamOptions, Validation) {
  struct Case {
    const char* name;
    int32_t values[10];
    int32_t rc;
    int32_t maxarraysize_after;
  } cases[] = {
      {"zeros keep the current values", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, 0, 100},
      {"within the limits", {0, 0, 0, 40, 0, 0, 0, 0, 3, 0}, 0, 40},
      {"array size above its limit", {0, 0, 0, 101, 0, 0, 0, 0, 3, 0}, -159, 100},
      {"attribute buffer above its limit", {0, 0, 0, 0, 50001, 0, 0, 0, 3, 0}, -159, 100},
      {"maximum below minimum", {100, 50, 0, 0, 0, 0, 0, 0, 3, 0}, QO_INVALID_PARAM_VALUE, 100},
      {"negative object count", {0, 0, -1, 0, 0, 0, 0, 0, 3, 0}, QO_INVALID_PARAM_VALUE, 100},
      {"negative pool size", {0, 0, 0, 0, 0, 0, 0, 0, -1, 0}, QO_INVALID_PARAM_VALUE, 100},
      {"obsolete options are ignored", {0, 0, 0, 0, 0, 0, 5, 7, 3, 0}, 0, 100},
  };
  for (const Case& k : cases) {
    Conn c;
    EXPECT_EQ(k.rc, connection_stream_options_set(c.h, k.values)) << k.name;
    EXPECT_EQ(k.maxarraysize_after, c.h->options.maxarraysize) << k.name;
    EXPECT_EQ(0, c.h->options.blob_bytes) << k.name;
    EXPECT_EQ(0, c.h->options.max_bytes_per_blob) << k.name;
  }
}

TEST(StreamList, PoolKeepsStreamPoolSizeIdleBuffersAndReusesThem) {
  Conn c;
  SVR_STREAM* s[5];
  for (auto& p : s) ASSERT_EQ(0, stream_create(c.h, &p));
  EXPECT_EQ(5, c.h->stream_count);
  for (auto* p : s) ASSERT_EQ(0, stream_free(c.h, static_cast<int32_t>(p->id)));
  EXPECT_EQ(3, buffer_pool_idle_count(c.h, 0));
  EXPECT_EQ(3, buffer_pool_idle_count(c.h, 1));
  SVR_STREAM* again = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &again));
  EXPECT_EQ(6u, again->id);  // ids are never reused
  EXPECT_EQ(2, buffer_pool_idle_count(c.h, 0));
  EXPECT_EQ(2, buffer_pool_idle_count(c.h, 1));
}

TEST(StreamList, UnknownIdChangesNothing) {
  Conn c;
  SVR_STREAM* s = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &s));
  EXPECT_EQ(QO_INVALID_STREAM, stream_free(c.h, 2));
  EXPECT_EQ(1, c.h->stream_count);
  SVR_STREAM* found = nullptr;
  EXPECT_EQ(0, stream_find(1, c.h, &found));
  EXPECT_EQ(s, found);
  EXPECT_EQ(QO_INVALID_STREAM, stream_close(nullptr, 0));
}

TEST(StreamList, FailedBackEndStreamIsNotListed) {
  Conn c;
  fake_be_set("DB_stream_init", "-66");
  SVR_STREAM* s = nullptr;
  EXPECT_EQ(-66, stream_create(c.h, &s));
  EXPECT_EQ(nullptr, c.h->streams);
  EXPECT_EQ(1u, c.h->next_stream_id);
}

TEST(StreamList, NewStreamStartsFromTheDefaultVersionState) {
  Conn c;
  SVR_STREAM* s = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &s));  // without shared state the selections stay unset
  EXPECT_EQ(0, s->state_set);
  EXPECT_EQ(-1, s->log_id);
  EXPECT_EQ(-1, s->auto_log_id);
  fake_be_set("default_state", "42");
  ASSERT_EQ(0, fake_sm_open(&c.h->sm_handle));
  ASSERT_EQ(0, stream_create(c.h, &s));
  EXPECT_EQ(1, s->state_set);
  EXPECT_EQ(42, s->state_id);
  EXPECT_EQ(1, s->diff_set);
  SM_server_close(c.h->sm_handle, 1);
  c.h->sm_handle = nullptr;
}

TEST(StreamList, RegistrationInUseByAnOpenStream) {
  Conn c;
  SVR_STREAM* s = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &s));
  DB_REGINFO reg{};
  reg.registration_id = 12;
  EXPECT_EQ(0, stream_registration_in_use(c.h, &reg));
  s->registration.registration_id = 12;
  EXPECT_EQ(QO_REGISTRATION_IN_USE, stream_registration_in_use(c.h, &reg));
  reg.registration_id = 13;
  EXPECT_EQ(0, stream_registration_in_use(c.h, &reg));
  reg.registration_id = 12;
  ASSERT_EQ(0, stream_close(s, 0));
  EXPECT_EQ(0, stream_registration_in_use(c.h, &reg)) << "a closed stream works on no table";
}

TEST(StreamList, BuffersSetupChangesTypeAndTakesAMissingRasterBuffer) {
  Conn c;
  SVR_STREAM* s = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &s));
  SVR_BUFFER_NODE* sb = s->stream_buffer;
  ASSERT_EQ(0, stream_close(s, 0));  // both buffers go back to the pool
  ASSERT_EQ(nullptr, s->stream_buffer);
  ASSERT_EQ(0, stream_buffers_setup(s, SB_TYPE_FROM_CLIENT));
  EXPECT_EQ(sb, s->stream_buffer) << "the idle buffer is reused";
  EXPECT_NE(nullptr, s->raster_buffer);
  EXPECT_EQ(0, buffer_pool_idle_count(c.h, 1));
  SVR_BUFFER_NODE* raster = s->raster_buffer;
  ASSERT_EQ(0, stream_buffers_setup(s, SB_TYPE_TO_CLIENT));
  EXPECT_EQ(sb, s->stream_buffer) << "the stream's own buffer changes its type";
  EXPECT_EQ(raster, s->raster_buffer) << "a raster buffer is kept";
  ASSERT_EQ(0, stream_buffers_setup(s, 7));
  EXPECT_EQ(sb, s->stream_buffer);
}

TEST(StreamList, SentBuffersAreCountedInTheProcessInformation) {
  Conn c;
  SVR_STREAM* s = nullptr;
  ASSERT_EQ(0, stream_create(c.h, &s));
  fake_be_set("procstats", "0");  // the counters are written at every change
  ASSERT_EQ(0, fake_sm_open(&c.h->sm_handle));
  SM_PINFO pinfo{};
  c.h->pinfo = &pinfo;
  stream_buffer_account(s);  // empty: nothing changes
  EXPECT_EQ(0, pinfo.fb_count);
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("pinfo_update"));

  DB_COLUMN_DEF col{};
  col.type = 2;
  col.size = 4;
  int32_t value = 5;
  void* values[1] = {&value};
  int32_t lengths[1] = {4};
  int16_t indicators[1] = {2};
  SB_ROW row{1, &col, values, lengths, indicators};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, SB_put_row(&row, 0, s->stream_buffer->sb, 0));
  stream_buffer_account(s);
  EXPECT_EQ(1, pinfo.fb_count);
  EXPECT_EQ(3, pinfo.fb_fcount);
  EXPECT_EQ(0, pinfo.fb_partial);
  EXPECT_NE(std::string::npos, fake_be_call_log().find("pinfo_update"));
  c.h->pinfo = nullptr;
  SM_server_close(c.h->sm_handle, 1);
  c.h->sm_handle = nullptr;
}

TEST(StreamList, WrittenLayerExtentIsStoredOnce) {
  struct Case {
    const char* what;
    uint32_t op_kind;
    const char* extent;   // what the back-end reports as grown ("" nothing)
    const char* write_rc;
    int32_t rc;
    bool written;
  } cases[] = {
      {"query stream", 3, "0,0,10,10", "0", 0, false},
      {"nothing grew", 1, "", "0", 0, false},
      {"insert grew the layer", 1, "0,0,10,10", "0", 0, true},
      {"failed write", 2, "0,0,10,10", "-51", QO_LAYER_EXTENT_NOT_CHANGED, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SharedStateConn c;
    fake_be_set("layer_extent", k.extent);
    fake_be_set("DB_sp_layers_def_update_extent", k.write_rc);
    SVR_STREAM* s = nullptr;
    ASSERT_EQ(0, stream_create(c.h, &s));
    s->op_kind = k.op_kind;
    EXPECT_EQ(k.rc, stream_free(c.h, static_cast<int32_t>(s->id)));
    std::string log = fake_be_call_log();
    EXPECT_EQ(k.written, log.find("DB_sp_layers_def_update_extent 1 0 0 10 10") != std::string::npos) << log;
    if (k.written && k.rc == 0) {
      EXPECT_NE(std::string::npos, log.find("DB_trans_updt_commit"));
    }
    // Other connections learn of the new extent only from a stored one.
    EXPECT_EQ(k.written && k.rc == 0, log.find("table_touch 0") != std::string::npos) << log;
    if (k.rc != 0) {
      EXPECT_NE(std::string::npos, log.find("DB_trans_updt_rollback"));
    }
  }
}

// Neither this connection nor the target runs direct-connect: the target's listener is
// asked to stop it, and the listener cannot be reached.
TEST(ProcessTerminate, ListenerStartedServerGoesThroughItsListener) {
  Conn c;
  fake_be_set("other_connections", "8/100/0");
  fake_be_set("admin", "1");
  ASSERT_EQ(0, fake_sm_open(&c.h->sm_handle));
  std::snprintf(c.h->service_name, sizeof c.h->service_name, "%s", "vyr_service");
  EXPECT_EQ(QO_INSTANCE_NOT_AVAILABLE, process_terminate(c.h, 1, 8, ""));
  std::string log = fake_be_call_log();
  EXPECT_EQ(std::string::npos, log.find("DB_connection_terminate_process"))
      << "no DBMS session is killed for a listener-started server";
  SM_server_close(c.h->sm_handle, 1);
  c.h->sm_handle = nullptr;
}

// The 64-bit return code takes eight bytes on the wire: a client reading it as such stays
// in step with the 32-bit code after it.
TEST(ReturnCodes, SixtyFourBitCodeKeepsTheChannelInStep) {
  Conn c;
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  VYR_CHANNEL* client = nullptr;
  ASSERT_EQ(0, CH_create(1, fds[0], &c.h->channel));
  ASSERT_EQ(0, CH_create(1, fds[1], &client));
  const int64_t codes[] = {int64_t(1) << 40, QO_NO_MORE_ROWS, INT64_MIN};
  for (int64_t v : codes) send_return_code64(c.h, v);
  send_return_code(c.h, QO_INVALID_STREAM);
  ASSERT_EQ(0, CH_flush(c.h->channel));
  for (int64_t want : codes) {
    int64_t v = 0;
    ASSERT_EQ(0, CH_read_int64(client, &v));
    EXPECT_EQ(want, v);
  }
  int32_t last = 0;
  ASSERT_EQ(0, CH_read_long(client, &last));
  EXPECT_EQ(QO_INVALID_STREAM, last);
  CH_destroy(client);
  CH_destroy(c.h->channel);
  c.h->channel = nullptr;
  close(fds[0]);
  close(fds[1]);
}

TEST(IdList, RequiredOnlyForFlaggedRegistrationsWithoutAList) {
  Conn c;
  DB_REGINFO reg{};
  reg.object_flags = 0x400;
  EXPECT_TRUE(id_list_required(c.h, &reg, 0x400));
  EXPECT_FALSE(id_list_required(c.h, &reg, 0x200));
  c.h->id_list_count = 1;
  EXPECT_FALSE(id_list_required(c.h, &reg, 0x400));
  c.h->id_list_count = 0;
  reg.object_flags = 0;
  EXPECT_FALSE(id_list_required(c.h, &reg, 0x400));
}

// A catalogue of the form read_message builds: entries with continued lines.
struct Catalogue {
  MSG_CATALOG cat{};
  std::string text = "Success\nGeneric failure\n+ more\n+ and more\nNo rows\nWarn zero\n";
  std::vector<char*> errors, warnings;
  Catalogue() {
    char* base = text.data();
    size_t warn = text.find("Warn zero");
    errors = {base, base + 8, base + text.find("No rows"), base + warn};
    warnings = {base + warn, base + text.size()};
    cat.text = base;
    cat.errors = errors.data();
    cat.error_count = 3;
    cat.warnings = warnings.data();
    cat.warning_count = 1;
  }
};

TEST(ErrorMessage, CatalogueLookups) {
  Catalogue k;
  SVR_HANDLE h{};
  char out[512];
  EXPECT_EQ(-1011, error_message_get(&h, -1, out, sizeof out));  // no catalogue
  h.catalog = &k.cat;
  struct Case {
    int32_t code;
    int32_t rc;
    const char* text;
  } cases[] = {
      {0, 0, "Success"},
      {-1, 0, "Generic failure more and more"},
      {-2, 0, "No rows"},
      {-1000, 0, "Warn zero"},
      {-3, -1011, ""},     // past the error table
      {-1001, -1011, ""},  // past the warning table
      {5, -1011, ""},      // positive codes have no entry
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, error_message_get(&h, c.code, out, sizeof out)) << c.code;
    EXPECT_STREQ(c.text, out) << c.code;
  }
  char tiny[6];
  EXPECT_EQ(0, error_message_get(&h, -1, tiny, sizeof tiny));
  EXPECT_STREQ("Gener", tiny);
}

}  // namespace

namespace {

TEST(SchemaLockProperty, ReadIntoTheHandle) {
  const struct {
    const char* value;
    const char* rc;
    int32_t flag, result;
  } cases[] = {{"1", "0", 1, 0}, {"0", "0", 0, 0}, {"1", "-51", 0, -51}};
  for (const auto& c : cases) {
    fake_be_reset();
    fake_be_set("kwxconfig_value", c.value);
    fake_be_set("DB_get_kwxconfig_property", c.rc);
    SVR_HANDLE h{};
    h.schema_lock_disabled = 7;
    EXPECT_EQ(schema_lock_property_read(&h), c.result) << c.value << c.rc;
    EXPECT_EQ(h.schema_lock_disabled, c.flag) << c.value << c.rc;
    EXPECT_NE(fake_be_call_log().find("DB_get_kwxconfig_property"), std::string::npos);
  }
}

TEST(InstanceHooks, AnswerWithoutTouchingTheInstance) {
  fake_be_reset();
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  h->connection_id = 7;
  DB_INSTANCE_HOOKS hooks;
  fill_instance_hooks(h, &hooks);
  EXPECT_EQ(h, hooks.server_context);
  EXPECT_EQ(h->locale, hooks.locale);
  EXPECT_EQ(0, hooks.admin_mode);
  EXPECT_EQ(1, hooks.default_storage);

  SM_PINFO* p = nullptr;
  ASSERT_NE(nullptr, hooks.xml_stamp_get);
  EXPECT_EQ(0, hooks.xml_stamp_get(h));  // no shared state yet
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.own_pinfo_hook(h, nullptr));
  EXPECT_EQ(QO_FAILURE, hooks.own_pinfo_hook(h, &p));  // no shared state yet
  ASSERT_EQ(0, fake_sm_open(&h->sm_handle));
  ASSERT_EQ(0, SM_pinfo_add(h->sm_handle, 7, "sys", "node", 1, 0));
  EXPECT_EQ(0, hooks.own_pinfo_hook(h, &p));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(7, p->connection_id);
  EXPECT_EQ(QO_FAILURE, hooks.pinfo_by_id_hook(h, 8, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(QO_FAILURE, hooks.pinfo_by_id_hook(h, int64_t{1} << 40, &p));  // not an id

  // Without a registration cache the lookups refuse; with one, nothing is registered.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.registration_by_name_hook(h, u"t", nullptr));
  int16_t count = 5;
  DB_COLUMN_REGINFO* cols = reinterpret_cast<DB_COLUMN_REGINFO*>(h);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.column_defs_hook(h, nullptr, &cols, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, cols);

  h->modified_state_id = 12;
  hooks.modified_tables_forget_hook(h);
  EXPECT_EQ(-1, h->modified_state_id);
  // The XML-column cache revalidates against the shared XML stamp, not the clock.
  ASSERT_NE(nullptr, hooks.xml_stamp_get);
  EXPECT_NE(0, hooks.xml_stamp_get(h));
  SM_server_close(h->sm_handle, 1);
  std::free(h);
}


// A binary layer's feature ids come from the shared state: a back-end that writes feature
// rows through the server asks this hook for each new shape's id.
TEST(InstanceHooks, FeatureIdsComeFromTheSharedState) {
  fake_be_reset();
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  DB_INSTANCE_HOOKS hooks;
  fill_instance_hooks(h, &hooks);
  ASSERT_NE(nullptr, hooks.layer_id_range_get);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.layer_id_range_get(h, 5, 1, nullptr));  // no shared state yet
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.layer_id_range_get(nullptr, 5, 1, nullptr));
  ASSERT_EQ(0, fake_sm_open(&h->sm_handle));
  // The shared state's own answers: one id at a time, never a range.
  EXPECT_EQ(SM_layer_get_fid_range(h->sm_handle, 5, 2), hooks.layer_id_range_get(h, 5, 2, nullptr));
  EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, hooks.layer_id_range_get(h, 5, 2, nullptr));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.layer_id_range_get(h, 5, -1, nullptr));
  SM_server_close(h->sm_handle, 1);
  std::free(h);
}

TEST(InstanceHooks, RegistrationsComeFromTheSharedStateCache) {
  fake_be_reset();
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  DB_INSTANCE_HOOKS hooks;
  fill_instance_hooks(h, &hooks);
  DB_REGINFO reg{};
  reg.registration_id = 99;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, hooks.registration_by_name_hook(h, u"t", &reg));  // no cache

  // A cache but no shared state yet: unregistered, and the record's id is cleared.
  alignas(8) char cache_stand_in[8];
  h->reg_cache = reinterpret_cast<REG_CACHE*>(cache_stand_in);
  EXPECT_EQ(-220, hooks.registration_by_name_hook(h, u"t", &reg));
  EXPECT_EQ(0, reg.registration_id);

  h->instance = reinterpret_cast<DB_INSTANCE*>(cache_stand_in);
  ASSERT_EQ(0, fake_sm_open(&h->sm_handle));
  EXPECT_EQ(-220, hooks.registration_by_name_hook(h, u"owner.t", &reg));
  EXPECT_EQ(-220, hooks.registration_by_id_hook(h, 12, &reg));
  fake_be_set_int("registration_id", 12);
  EXPECT_EQ(0, hooks.registration_by_name_hook(h, u"db.owner.t", &reg));
  EXPECT_EQ(12, reg.registration_id);
  EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_table_parse_name"));
  reg = DB_REGINFO{};
  EXPECT_EQ(0, hooks.registration_by_id_hook(h, 12, &reg));
  EXPECT_EQ(12, reg.registration_id);
  EXPECT_EQ(-220, hooks.registration_by_id_hook(h, int64_t{1} << 40, &reg));  // not an id
  EXPECT_EQ(-322, hooks.registration_by_name_hook(h, u"a.b.c.d", &reg));       // too many parts
  SM_server_close(h->sm_handle, 1);
  std::free(h);
}

// Ranges keep descending starts: a block adjacent to a held one joins it, a block
// returned from the middle leaves the two pieces, one never held is refused.
TEST(RowIdRanges, MergeOnAddSplitOnReturn) {
  ROWID_RANGE* head = nullptr;
  auto shape = [&] {
    std::string out;
    for (ROWID_RANGE* r = head; r; r = r->next) out += std::to_string(r->start) + "+" + std::to_string(r->count) + " ";
    return out;
  };
  ASSERT_EQ(0, rowid_range_add(&head, 100, 10));
  ASSERT_EQ(0, rowid_range_add(&head, 110, 5));  // grows the range it follows
  EXPECT_EQ("100+15 ", shape());
  ASSERT_EQ(0, rowid_range_add(&head, 90, 10));  // ends where the held one starts
  EXPECT_EQ("90+25 ", shape());
  ASSERT_EQ(0, rowid_range_add(&head, 200, 5));
  ASSERT_EQ(0, rowid_range_add(&head, 10, 5));
  EXPECT_EQ("200+5 90+25 10+5 ", shape());
  EXPECT_EQ(0, rowid_range_remove(&head, 95, 5));  // middle: the tail follows its range
  EXPECT_EQ("200+5 90+5 100+15 10+5 ", shape());
  EXPECT_EQ(0, rowid_range_remove(&head, 200, 2));  // head of a range
  EXPECT_EQ(0, rowid_range_remove(&head, 10, 5));   // a whole range
  EXPECT_EQ("202+3 90+5 100+15 ", shape());
  EXPECT_EQ(QO_ROWID_RANGE_NOT_HELD, rowid_range_remove(&head, 94, 3));  // spans two ranges
  EXPECT_EQ(QO_ROWID_RANGE_NOT_HELD, rowid_range_remove(&head, 500, 1));
  EXPECT_EQ("202+3 90+5 100+15 ", shape());
  rowid_ranges_free(&head);
  EXPECT_EQ(nullptr, head);
}

// The writers' folding per DBMS id: ids 2 and 11 lower-case all but the owner, 15
// leaves registrations alone but upper-cases raster columns, the others upper-case
// (an owner in double quotes keeps its case); state and version writers fold owners only.
TEST(RegistrationFolding, PerDbmsId) {
  struct Case {
    int32_t dbms;
    RegFoldKind kind;
    bool owner;
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {11, REG_FOLD_REGISTRATION, false, u"Parcels", u"parcels"},
      {11, REG_FOLD_REGISTRATION, true, u"Survey", u"Survey"},
      {2, REG_FOLD_REGISTRATION, false, u"Parcels", u"parcels"},
      {1, REG_FOLD_REGISTRATION, false, u"Parcels", u"PARCELS"},
      {1, REG_FOLD_REGISTRATION, true, u"Survey", u"SURVEY"},
      {1, REG_FOLD_REGISTRATION, true, u"\"Survey\"", u"\"Survey\""},
      {5, REG_FOLD_REGISTRATION, false, u"Parcels", u"PARCELS"},
      {15, REG_FOLD_REGISTRATION, false, u"Parcels", u"Parcels"},
      {15, REG_FOLD_RASTER, false, u"Image", u"IMAGE"},
      {15, REG_FOLD_RASTER, true, u"Survey", u"SURVEY"},
      {11, REG_FOLD_RASTER, true, u"Survey", u"Survey"},
      {11, REG_FOLD_OWNER_ONLY, true, u"Survey", u"SURVEY"},
      {2, REG_FOLD_OWNER_ONLY, true, u"Survey", u"Survey"},
  };
  for (const Case& k : cases) {
    VYRWCHAR field[DB_REGINFO_TABLE_LEN] = {};
    std::u16string in = k.in;
    std::copy(in.begin(), in.end(), field);
    fake_be_set_int("dbms_id", k.dbms);
    DB_SERVER_FACTS facts{};
    ASSERT_EQ(0, DB_dbms_get_server_facts(&facts));
    ASSERT_EQ(0, registration_name_fold(facts, k.kind, k.owner, field, DB_REGINFO_TABLE_LEN, "en_US"));
    EXPECT_EQ(std::u16string(k.out), std::u16string(field)) << k.dbms << " " << int(k.kind);
  }  fake_be_reset();
}

// The owner check compares the session's user with a stored owner as the DBMS compares
// its users: SQL Server under a case-insensitive collation takes EDITOR1 for editor1, under
// a case-sensitive one and on PostgreSQL (whose role names keep their case) only the same
// name passes; the administrator passes whatever the owner.
TEST(OwnerCheck, ComparesUsersAsTheDbmsDoes) {
  struct Case {
    int32_t dbms;
    int32_t case_sensitive;  // DB_dbms_is_case_sensitive's answer
    const char* user;
    const char* admin;
    const VYRWCHAR* owner;
    int32_t rc;
  } cases[] = {
      {VYR_DBMS_SQLSERVER, 0, "editor1", "0", u"EDITOR1", 0},
      {VYR_DBMS_SQLSERVER, 0, "editor1", "0", u"editor1", 0},
      {VYR_DBMS_SQLSERVER, 0, "editor1", "0", u"EDITOR2", QO_NO_PERMISSIONS},
      {VYR_DBMS_SQLSERVER, 1, "editor1", "0", u"EDITOR1", QO_NO_PERMISSIONS},
      {VYR_DBMS_SQLSERVER, 1, "editor1", "0", u"editor1", 0},
      {VYR_DBMS_SQLSERVER, 0, "vyr", "1", u"EDITOR1", 0},
      {VYR_DBMS_POSTGRESQL, 0, "editor1", "0", u"Editor1", QO_NO_PERMISSIONS},
      {VYR_DBMS_POSTGRESQL, 0, "editor1", "0", u"editor1", 0},
      {VYR_DBMS_POSTGRESQL, 0, "vyr", "1", u"Editor1", 0},
  };
  for (const Case& k : cases) {
    Conn c;
    fake_be_set_int("dbms_id", k.dbms);
    fake_be_set_int("case_sensitive", k.case_sensitive);
    fake_be_set("current_user", k.user);
    fake_be_set("admin", k.admin);
    char owner[64] = {};
    MUB_wstrtoUTF8(owner, sizeof owner, k.owner, -1);
    EXPECT_EQ(k.rc, owner_or_admin_check(c.h, k.owner)) << k.dbms << " " << k.case_sensitive << " " << k.user << " " << owner;
  }
  fake_be_reset();
}

// ---- catalogue writers over the fake back-end ----

bool logged(const std::string& line) { return fake_be_call_log().find(line) != std::string::npos; }
size_t logged_count(const std::string& line) {
  const std::string log = fake_be_call_log();
  size_t n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

template <size_t N>
void put(VYRWCHAR (&field)[N], const char16_t* text) {
  std::u16string t = text;
  std::copy(t.begin(), t.end(), field);
  field[t.size()] = 0;
}

// The records reach the back-end folded per DBMS id; the caller's record stays as given.
TEST(ServerCatalogueWriters, LayerAndRasterNamesFoldPerDbms) {
  struct Case {
    int32_t dbms;
    const char* layer_line;
    const char* raster_line;
  } cases[] = {
      {11, "DB_sp_layers_def_insert Survey.parcels shape", "DB_sp_rastercolumn_def_insert Survey.parcels image"},
      {1, "DB_sp_layers_def_insert SURVEY.PARCELS SHAPE", "DB_sp_rastercolumn_def_insert SURVEY.PARCELS IMAGE"},
      {15, "DB_sp_layers_def_insert Survey.Parcels Shape", "DB_sp_rastercolumn_def_insert SURVEY.PARCELS IMAGE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dbms);
    SharedStateConn c;
    std::strcpy(c.h->locale, "en_US");
    fake_be_set_int("dbms_id", k.dbms);
    QO_LAYER layer{};
    put(layer.owner, u"Survey");
    put(layer.table_name, u"Parcels");
    put(layer.spatial_column, u"Shape");
    layer.layer_id = 4;
    layer.minimum_id = 10;
    ASSERT_EQ(0, layer_def_insert(c.h, &layer));
    EXPECT_TRUE(logged(k.layer_line)) << fake_be_call_log();
    EXPECT_EQ(std::u16string(u"Parcels"), std::u16string(layer.table_name));
    // The layers table is stamped for the new row and again as its feature ids start anew.
    EXPECT_TRUE(logged("DB_sp_layers_def_insert"));
    EXPECT_EQ(2u, logged_count("table_touch 0")) << fake_be_call_log();
    QO_RASTERCOLUMN column{};
    put(column.owner, u"Survey");
    put(column.table_name, u"Parcels");
    put(column.column_name, u"Image");
    ASSERT_EQ(0, rastercolumn_def_insert(c.h, &column));
    EXPECT_TRUE(logged(k.raster_line)) << fake_be_call_log();
  }
}

TEST(ServerCatalogueWriters, FailuresAndTheInstanceLock) {
  {
    SCOPED_TRACE("missing layers table");
    SharedStateConn c;
    fake_be_set_int("DB_sp_layers_def_insert", QO_TABLE_NOEXIST);
    QO_LAYER layer{};
    EXPECT_EQ(QO_LAYERS_TABLE_MISSING, layer_def_insert(c.h, &layer));
    EXPECT_FALSE(logged("table_touch"));
  }
  {
    SCOPED_TRACE("lost connection: no touch, no instance lock");
    SharedStateConn c;
    c.h->direct_connect = 1;
    fake_be_set_int("DB_sp_layers_def_update", QO_DB_CONNECTION_GONE);
    QO_LAYER layer{};
    EXPECT_EQ(QO_DB_CONNECTION_GONE, layer_def_update(c.h, &layer));
    EXPECT_FALSE(logged("table_touch"));
    EXPECT_FALSE(logged("DB_instance_lock"));
  }
  {
    SCOPED_TRACE("direct connect: a lock that cannot be had fails the write");
    SharedStateConn c;
    c.h->direct_connect = 1;
    fake_be_set_int("DB_instance_lock", -51);
    EXPECT_EQ(QO_LOCK_CONFLICT, layer_def_delete(c.h, 4));
    EXPECT_TRUE(logged("table_touch 0"));
  }
  {
    SCOPED_TRACE("raster touch decides the result");
    SharedStateConn c;
    fake_be_set_int("table_touch_3", -51);  // the raster columns' stamp
    EXPECT_EQ(-51, rastercolumn_def_delete(c.h, 3));
    fake_be_set_int("DB_sp_rastercolumn_def_rename", QO_OPERATION_NOT_AVAILABLE);
    EXPECT_EQ(QO_OPERATION_NOT_AVAILABLE, rastercolumn_def_rename(c.h, 3, u"img"));
  }
}

// State writers stamp the lineages they changed; deleted states lose their locks only
// when the deletion succeeded.
TEST(ServerCatalogueWriters, StateWritersStampLineagesAndDropLocks) {
  struct Case {
    int64_t a, b;
    int32_t fail;
    std::vector<std::string> stamped, not_stamped;
    bool locks_dropped;
  } cases[] = {
      {5, 9, 0, {"lineage_time_last_modified_set 5 ", "lineage_time_last_modified_set 9 "}, {}, true},
      {5, 5, 0, {"lineage_time_last_modified_set 5 "},
       {"lineage_time_last_modified_set 5 100\nlineage_time_last_modified_set 5"}, true},
      {5, -1, 0, {"lineage_time_last_modified_set 5 "}, {"lineage_time_last_modified_set -1"}, true},
      {5, 9, -51, {}, {"lineage_time_last_modified_set"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b) + " " + std::to_string(k.fail));
    SharedStateConn c;
    fake_be_set_int("DB_sp_states_def_delete", k.fail);
    fake_be_set_int("now", 100);
    int64_t ids[2] = {21, 22};
    ASSERT_EQ(0, SM_state_lock_add(c.h->sm_handle, 21, 2));  // the connection's locks on both
    ASSERT_EQ(0, SM_state_lock_add(c.h->sm_handle, 22, 2));
    EXPECT_EQ(k.fail, state_def_delete(c.h, ids, 2, k.a, k.b));
    for (const auto& l : k.stamped) EXPECT_TRUE(logged(l)) << fake_be_call_log();
    for (const auto& l : k.not_stamped) EXPECT_FALSE(logged(l)) << fake_be_call_log();
    EXPECT_EQ(k.locks_dropped, logged("state_lock_delete 21 0\nstate_lock_delete 22 0"));
  }
  // Insert: the returned lineage is stamped with the returned time, the owner folded.
  SharedStateConn c;
  fake_be_set_int("dbms_id", VYR_DBMS_ORACLE);
  fake_be_set_int("new_state_id", 44);
  fake_be_set_int("new_lineage", 40);
  DB_STATE_INFO st{};
  put(st.owner, u"editor1");
  int64_t id = 0, lineage = 0, when = 0;
  ASSERT_EQ(0, state_def_insert(c.h, &st, &id, &lineage, &when));
  EXPECT_EQ(44, id);
  EXPECT_TRUE(logged("DB_sp_states_def_insert EDITOR1\nlineage_time_last_modified_set 40 100"));
}

// A new edit state opens a user transaction; its lineage is stamped only when the
// connection holds the exclusive lock on the parent state.
TEST(ServerCatalogueWriters, NewEditStartsTheUserTransaction) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    SharedStateConn c;
    fake_be_set_int("new_state_id", 44);
    fake_be_set_int("new_lineage", 40);
    if (locked) {
      ASSERT_EQ(0, SM_state_lock_add(c.h->sm_handle, 30, 3));
    }
    DB_STATE_INFO st{};
    st.state_id = 30;
    st.lineage_name = 40;
    int64_t id = 0, lineage = 0, when = 0;
    ASSERT_EQ(0, state_def_new_edit(c.h, &st, &id, &lineage, &when));
    EXPECT_TRUE(logged("DB_sp_states_new_edit \nDB_trans_user_start"));
    EXPECT_EQ(1, c.h->user_trans_open);
    EXPECT_EQ(locked, logged("lineage_time_last_modified_set 40"));
  }
  SharedStateConn c;
  fake_be_set_int("DB_trans_user_start", -51);
  DB_STATE_INFO st{};
  int64_t id = 0, lineage = 0, when = 0;
  EXPECT_EQ(-51, state_def_new_edit(c.h, &st, &id, &lineage, &when));
}

TEST(ServerCatalogueWriters, VersionOwnersFoldUnlessQuotedOrInformix) {
  struct Case {
    int32_t dbms;
    const char16_t* owner;
    const char* line;
  } cases[] = {{VYR_DBMS_POSTGRESQL, u"editor1", "DB_sp_versions_def_delete EDITOR1 work"},
               {VYR_DBMS_INFORMIX, u"editor1", "DB_sp_versions_def_delete editor1 work"},
               {VYR_DBMS_ORACLE, u"\"Ed\"", "DB_sp_versions_def_delete \"Ed\" work"}};
  for (const Case& k : cases) {
    SharedStateConn c;
    std::strcpy(c.h->locale, "en_US");
    fake_be_set_int("dbms_id", k.dbms);
    EXPECT_EQ(0, version_def_delete(c.h, k.owner, u"work"));
    EXPECT_TRUE(logged(k.line)) << fake_be_call_log();
  }
}

// The table rename reaches the shared state's record folded.
TEST(ServerCatalogueWriters, RegistryTableRenameUpdatesTheSharedRecord) {
  SharedStateConn c;
  std::strcpy(c.h->locale, "en_US");
  fake_be_set_int("registration_id", 8);
  ASSERT_EQ(0, registry_def_change_table_name(c.h, 8, u"Roads"));
  // The record is read and every connection's registration cache emptied (the stamp).
  EXPECT_TRUE(logged("DB_sp_registry_def_change_table_name 8 roads\nregistration_get_by_id 8\ntable_touch 1"));
  fake_be_set_int("registration_id", 0);
  EXPECT_EQ(QO_TABLE_NOREGISTERED, registry_def_change_table_name(c.h, 8, u"Roads"));
}

// One column's registry row: names folded as the registry keeps them, rights checked
// first, and the history table of an archived versioned table altered too.
TEST(ColumnMetadata, AlterFoldsChecksAndFollowsTheHistoryTable) {
  struct Case {
    const char* name;
    int32_t dbms;
    int32_t flags;
    const char* admin;
    int32_t expected;
    size_t alters;
    const char* line;
  } cases[] = {
      {"postgresql", VYR_DBMS_POSTGRESQL, 0, "1", 0, 1, " name\n"},
      {"oracle", VYR_DBMS_ORACLE, 0, "1", 0, 1, " NAME\n"},
      {"neither owner nor admin", VYR_DBMS_POSTGRESQL, 0, "0", QO_NO_PERMISSIONS, 0, nullptr},
      {"protected without id list", VYR_DBMS_POSTGRESQL, 0x200, "1", QO_EDIT_NEEDS_ID_LIST, 0, nullptr},
      {"archived and versioned", VYR_DBMS_POSTGRESQL, DB_REG_ARCHIVING | DB_REG_MULTIVERSION, "1", 0, 2, " name\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SharedStateConn c;
    std::strcpy(c.h->locale, "en_US");
    c.h->registry_present = 1;
    ASSERT_EQ(0, registration_cache_init(c.h, &c.h->reg_cache));
    fake_be_set_int("dbms_id", k.dbms);
    fake_be_set_int("registration_id", 9);
    fake_be_set_int("registration_flags", k.flags);
    fake_be_set("admin", k.admin);
    fake_be_set("history_table", "gis.parcels_h");
    DB_COLUMN_REGINFO col{};
    put(col.table_name, u"Parcels");
    put(col.column_name, u"Name");
    EXPECT_EQ(k.expected, registered_column_metadata_alter(c.h->reg_cache, u"gis.parcels", &col));
    std::string log = fake_be_call_log();
    size_t n = 0;
    for (size_t p = log.find("DB_registered_column_metadata_alter"); p != std::string::npos;
         p = log.find("DB_registered_column_metadata_alter", p + 1))
      ++n;
    EXPECT_EQ(k.alters, n) << log;
    if (k.line) {
      EXPECT_TRUE(logged(k.line)) << log;
    }
    EXPECT_EQ(std::u16string(u"Name"), std::u16string(col.column_name)) << "the caller's record stays";
    registration_cache_free(c.h->reg_cache);
  }
}

// A view over t1 (alias a) and t2 (alias b) with the columns a.* and b.name gets every
// registered column of t1 and then t2's name, each under the view's name; the first
// row-id column found becomes the view's.
TEST(ColumnMetadata, ViewColumnsFromItsSourceTables) {
  SharedStateConn c;
  c.h->registry_present = 1;
  ASSERT_EQ(0, registration_cache_init(c.h, &c.h->reg_cache));
  fake_be_set_int("registration_id", 9);
  fake_be_set("registered_columns", "objectid,name,area");
  const VYRWCHAR* tables[] = {u"gis.t1 a", u"gis.t2 b"};
  const VYRWCHAR* sources[] = {u"a.*", u"b.name"};
  ASSERT_EQ(0, view_column_metadata_create(c.h->reg_cache, u"gis.v", 2, nullptr, sources, 2, tables));
  EXPECT_TRUE(logged("DB_registered_column_metadata_view gis.v objectid/0 name/0 area/0 name/0\n"))
      << fake_be_call_log();
  // A qualifier of no source table takes the view's own described column.
  const VYRWCHAR* other[] = {u"x.total"};
  fake_be_set("described_columns", "total");
  ASSERT_EQ(0, view_column_metadata_create(c.h->reg_cache, u"gis.v", 1, nullptr, other, 2, tables));
  EXPECT_TRUE(logged("DB_table_describe_from_dbms gis.v\n"));
  EXPECT_TRUE(logged("DB_registered_column_metadata_view gis.v total/4\n")) << fake_be_call_log();
  fake_be_set_int("DB_registered_column_metadata_view", -51);
  EXPECT_EQ(-51, view_column_metadata_create(c.h->reg_cache, u"gis.v", 2, nullptr, sources, 2, tables));
  registration_cache_free(c.h->reg_cache);
}

// Described columns of a two-table query take the registered type and size of the
// column each stands for.
TEST(ColumnMetadata, StreamColumnSizesOfATwoTableQuery) {
  SharedStateConn c;
  c.h->registry_present = 1;
  ASSERT_EQ(0, registration_cache_init(c.h, &c.h->reg_cache));
  fake_be_set_int("registration_id", 9);
  fake_be_set("registered_columns", "objectid,name");
  const VYRWCHAR* tables[] = {u"gis.t1 a", u"gis.t2 b"};
  const VYRWCHAR* columns[] = {u"b.name", u"objectid"};
  DB_QUERYINFO q{};
  q.table_count = 2;
  q.tables = tables;
  q.column_count = 2;
  q.columns = columns;
  DB_COLUMN_DEF described[2] = {};
  put(described[0].name, u"name");
  put(described[1].name, u"objectid");
  ASSERT_EQ(0, stream_column_sizes_resolve(c.h->reg_cache, &q, 2, described));
  EXPECT_EQ(11, described[0].size);  // the fake's second registered column
  EXPECT_EQ(10, described[1].size);
  EXPECT_EQ(2, described[0].type);
  registration_cache_free(c.h->reg_cache);
}

// Unregistering a table runs every clean-up step after the registry row is gone and
// keeps the first failure; a failed registry delete stops before any of them.
TEST(TableRegistrationDelete, RunsEveryStepAndKeepsTheFirstFailure) {
  struct Case {
    const char* name;
    int32_t flags;
    std::vector<std::pair<const char*, int64_t>> settings;
    int32_t expected;
    std::vector<const char*> calls;  // in this order
    std::vector<const char*> absent;
  } cases[] = {
      {"all steps",
       DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING,
       {},
       0,
       {"table_touch 1", "DB_sp_registry_def_delete", "DB_registered_table_multiversion 0", "DB_row_lock_table_drop", "DB_registered_table_get_locator",
        "DB_sp_vyrlocators_def_delete 4", "DB_sp_vyrlocators_def_delete 9",
        "DB_sp_metadata_def_delete_by_where"},
       {}},
      {"plain table: no side tables",
       0,
       {},
       0,
       {"DB_sp_registry_def_delete", "DB_registered_table_get_locator", "DB_sp_metadata_def_delete_by_where"},
       {"DB_registered_table_multiversion", "DB_row_lock_table_drop"}},
      {"first failure kept, later steps still run",
       DB_REG_MULTIVERSION,
       {{"DB_registered_table_multiversion_off", -51}, {"DB_sp_vyrlocators_def_delete", -272},
        {"DB_sp_metadata_def_delete_by_where", -25}},
       -51,
       {"DB_registered_table_multiversion 0", "DB_sp_vyrlocators_def_delete 4",
        "DB_sp_metadata_def_delete_by_where"},
       {"DB_sp_vyrlocators_def_delete 9"}},
      {"a failed locator delete stops the others",
       0,
       {{"DB_sp_vyrlocators_def_delete", -272}},
       -272,
       {"DB_sp_vyrlocators_def_delete 4", "DB_sp_metadata_def_delete_by_where"},
       {"DB_sp_vyrlocators_def_delete 9"}},
      {"row-lock table already gone is no failure",
       DB_REG_ROW_LOCKING,
       {{"DB_row_lock_table_drop", -37}, {"DB_registered_table_get_locator", -51}},
       -51,
       {"DB_row_lock_table_drop", "DB_registered_table_get_locator", "DB_sp_metadata_def_delete_by_where"},
       {"DB_sp_vyrlocators_def_delete"}},
      // The shared state keeps no returned registration ids (an id given back leaves a
      // gap), so the return cannot fail: the last step's failure is the result.
      {"id return leaves the last failure the result",
       0,
       {{"DB_sp_metadata_def_delete_by_where", -51}},
       -51,
       {"DB_sp_registry_def_delete", "DB_sp_metadata_def_delete_by_where"},
       {}},
      {"a table without metadata rows: nothing to delete is no failure",
       0,
       {{"DB_sp_metadata_def_delete_by_where", QO_NO_STATISTICS}},
       0,
       {"DB_sp_registry_def_delete", "DB_registered_table_get_locator", "DB_sp_metadata_def_delete_by_where"},
       {}},
      {"registry delete fails: nothing further",
       DB_REG_MULTIVERSION,
       {{"DB_sp_registry_def_delete", -51}},
       -51,
       {"DB_sp_registry_def_delete"},
       {"DB_registered_table_multiversion", "DB_registered_table_get_locator",
        "DB_sp_metadata_def_delete_by_where"}},
      {"not registered",
       0,
       {{"registration_id", 0}},
       0,
       {},
       {"table_touch 1", "DB_sp_registry_def_delete", "DB_sp_metadata_def_delete_by_where"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SharedStateConn c;
    c.h->registry_present = 1;
    ASSERT_EQ(0, registration_cache_init(c.h, &c.h->reg_cache));
    fake_be_set_int("registration_id", 9);
    fake_be_set_int("registration_flags", k.flags);
    fake_be_set("locator_ids", "4,9");
    for (const auto& [name, value] : k.settings) fake_be_set_int(name, value);
    ASSERT_EQ(0, registration_cache_add(c.h->reg_cache, 9, nullptr));
    EXPECT_EQ(k.expected, table_registration_delete(c.h->reg_cache, u"gis.parcels"));
    std::string log = fake_be_call_log();
    size_t pos = 0;
    for (const char* call : k.calls) {
      size_t at = log.find(call, pos);
      EXPECT_NE(std::string::npos, at) << "missing or out of order: " << call << "\n" << log;
      if (at != std::string::npos) pos = at + 1;
    }
    for (const char* call : k.absent) EXPECT_EQ(std::string::npos, log.find(call)) << call << "\n" << log;
    // The cache entry goes with the registry row, and only then.
    const bool deleted =
        log.find("DB_sp_registry_def_delete") != std::string::npos && fake_be_text("DB_sp_registry_def_delete").empty();
    EXPECT_EQ(deleted, registration_cache_find(c.h->reg_cache, 9) == nullptr);
    registration_cache_free(c.h->reg_cache);
  }
  // No system tables: nothing to unregister.
  SharedStateConn c;
  ASSERT_EQ(0, registration_cache_init(c.h, &c.h->reg_cache));
  fake_be_set_int("registration_id", 9);
  EXPECT_EQ(0, table_registration_delete(c.h->reg_cache, u"gis.parcels"));
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_sp_registry_def_delete"));
  registration_cache_free(c.h->reg_cache);
}

// Owner level: the state's owner and the administrator; read level: those two, and
// anyone else through a version that user may read on the state, one its owner keeps
// on a state of the owner's (a planted one counts for nothing); any other level: nobody.
TEST(StateAccess, PerLevel) {
  struct Case {
    int32_t level;
    const char* user;
    const char* admin;
    const char* versions;  // owner.name/id/status/state of every version
    int32_t expected;
  } cases[] = {
      {STATE_ACCESS_OWNER, "editor1", "0", "", 0},
      {STATE_ACCESS_OWNER, "editor2", "0", "", QO_NO_PERMISSIONS},
      {STATE_ACCESS_OWNER, "vyr", "1", "", 0},
      {STATE_ACCESS_READ, "editor1", "0", "", 0},
      {STATE_ACCESS_READ, "vyr", "1", "", 0},
      {STATE_ACCESS_READ, "editor2", "0", "", QO_NO_PERMISSIONS},
      {STATE_ACCESS_READ, "editor2", "0", "editor1.shared/2/1/0", 0},
      {STATE_ACCESS_READ, "editor2", "0", "editor1.seen/2/2/0", 0},
      {STATE_ACCESS_READ, "editor2", "0", "editor1.mine/2/0/0", QO_NO_PERMISSIONS},
      {STATE_ACCESS_READ, "editor2", "0", "editor1.mine/2/0/0,editor2.stone/3/0/0", QO_NO_PERMISSIONS},
      {2, "editor1", "1", "", QO_NO_PERMISSIONS},
      {-1, "editor1", "0", "", QO_NO_PERMISSIONS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.level) + " " + k.user + " " + k.versions);
    Conn c;
    fake_be_set("current_user", k.user);
    fake_be_set("admin", k.admin);
    fake_be_set("state_owner", "editor1");
    fake_be_set("version_rows", k.versions);
    DB_STATE_INFO state{};
    std::u16string owner = u"editor1";
    std::copy(owner.begin(), owner.end(), state.owner);
    EXPECT_EQ(k.expected, state_check_access(c.h, &state, k.level));
    state_records_free(c.h);  // the state records the read level's state reads filled
  }
}

// A connection with a registration cache and the fake's shared state.
struct MaintenanceConn : Conn {
  MaintenanceConn() {
    DB_INSTANCE_HOOKS hooks{};
    fill_instance_hooks(h, &hooks);
    EXPECT_EQ(0, DB_instance_open("x", u"vyr", u"vyrtest", u"gis", u"", &hooks, 0, &h->instance, nullptr));
    registration_cache_init(h, &h->reg_cache);
    h->registry_present = 1;
    EXPECT_EQ(0, fake_sm_open(&h->sm_handle));
    fake_be_set_int("registration_id", 5);
  }
  ~MaintenanceConn() {
    registration_cache_free(h->reg_cache);
    SM_server_close(h->sm_handle, 1);
    DB_instance_close(h->instance);
  }
};

// Migrating a layer's storage rewrites the owner's table: checked before the back-end
// is called, refused on a read-only connection, and followed by the refresh of every
// connection's layers.
TEST(StorageMaintenance, LayerMigrationIsTheOwnersOrTheAdministrators) {
  struct Case {
    const char* name;
    const char* user;
    const char* admin;
    int32_t read_only;
    int32_t backend;  // result of DB_layer_migrate_storage
    int32_t rc;
  } cases[] = {
      {"owner", "gis", "0", 0, 0, 0},
      {"administrator", "vyr", "1", 0, 0, 0},
      {"another user", "editor1", "0", 0, 0, QO_NO_PERMISSIONS},
      {"read-only connection", "gis", "0", 1, 0, -5000},
      {"DBMS error", "gis", "0", 0, QO_DB_IO_ERROR, QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set("current_user", k.user);
    fake_be_set("admin", k.admin);
    fake_be_set_int("DB_layer_migrate_storage", k.backend);
    c.h->read_only = k.read_only;
    c.h->read_only_code = -5000;
    EXPECT_EQ(k.rc, svr_layer_migrate_storage(c.h, u"gis.parcels", u"shape", u"PG_GEOMETRY"));
    bool asked = k.rc == 0 || k.backend != 0;
    EXPECT_EQ(asked, logged("DB_layer_migrate_storage gis.parcels shape PG_GEOMETRY")) << fake_be_call_log();
    EXPECT_EQ(k.rc == 0, logged("table_touch 0")) << fake_be_call_log();
    if (k.backend != 0) {
      EXPECT_EQ(k.backend, c.h->last_xerr.code);
    }
  }
}

// Load-only mode is switched only when the layer is not in it already (and back), the
// definition is written with the flag, and a failed switch writes nothing.
TEST(StorageMaintenance, InputModeSwitchesTheLayerOnce) {
  struct Case {
    const char* name;
    int32_t eflags, mode;
    const char* fail;  // a setting that fails the switch, "" for none
    const char* switched;  // "" when no switch is made
    int32_t written_eflags;  // -1 when nothing is written
    int32_t rc;
  } cases[] = {
      {"to load-only", 0x8000000, 1, "", "DB_layer_set_load_only_mode 3", 0x8100000, 0},
      {"already load-only", 0x8100000, 1, "", "", 0x8100000, 0},
      {"back to normal", 0x8100000, 2, "", "DB_layer_set_normal_io_mode 3", 0x8000000, 0},
      {"already normal", 0x8000000, 2, "", "", 0x8000000, 0},
      {"switch fails", 0x8000000, 1, "DB_layer_set_load_only_mode", "DB_layer_set_load_only_mode 3", -1,
       QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set_int("layer_id", 3);
    fake_be_set_int("layer_eflags", k.eflags);
    if (*k.fail) fake_be_set_int(k.fail, QO_DB_IO_ERROR);
    DB_REGINFO r{};
    r.object_flags = 4;  // a layer
    std::u16string owner = u"gis", table = u"parcels";
    std::copy(owner.begin(), owner.end(), r.owner);
    std::copy(table.begin(), table.end(), r.table_name);
    EXPECT_EQ(k.rc, registration_io_mode_set(c.h, &r, k.mode));
    std::string log = fake_be_call_log();
    if (*k.switched)
      EXPECT_TRUE(logged(k.switched)) << log;
    else
      EXPECT_EQ(std::string::npos, log.find("_mode ")) << log;
    if (k.written_eflags >= 0)
      EXPECT_TRUE(logged("eflags " + std::to_string(k.written_eflags))) << log;
    else
      EXPECT_FALSE(logged("DB_sp_layers_def_update")) << log;
    EXPECT_EQ(k.rc == 0, logged("table_touch 0")) << log;
  }
}

// The XML columns of the table switch with it: only a document-table column that is in
// the other mode, each switch committed with the write of its mode bit; a failed switch
// or write is rolled back, answered, and leaves the bit as it was.
TEST(StorageMaintenance, InputModeSwitchesEachXmlColumnWithItsModeBit) {
  struct Case {
    const char* name;
    int32_t xflags, mode;
    const char* fail;      // the call that fails, "" for none
    const char* switched;  // "" when no switch is made
    int32_t written;       // the xflags written, -1 for no write
    int32_t rc;
  } cases[] = {
      {"to load mode", 0x80, 1, "", "DB_xml_set_load_mode 7", 0x81, 0},
      {"already in load mode", 0x81, 1, "", "", -1, 0},
      {"back to normal", 0x81, 2, "", "DB_xml_set_normal_mode 7", 0x80, 0},
      {"already normal", 0x80, 2, "", "", -1, 0},
      {"a native column has nothing to switch", 0x40, 1, "", "", -1, 0},
      {"the switch fails", 0x80, 1, "DB_xml_set_load_mode", "DB_xml_set_load_mode 7", -1, QO_DB_IO_ERROR},
      {"the write fails", 0x81, 2, "DB_xmlcolumn_update", "DB_xml_set_normal_mode 7", 0x80, QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set("described_columns", "doc:1");
    fake_be_set_int("DB_xmlcolumn_get_info", 0);
    fake_be_set_int("xml_column_id", 7);
    fake_be_set_int("xml_column_xflags", k.xflags);
    for (const char* fn : {"DB_xml_set_load_mode", "DB_xml_set_normal_mode", "DB_xmlcolumn_update"})
      fake_be_set_int(fn, std::string(fn) == k.fail ? QO_DB_IO_ERROR : 0);
    DB_REGINFO r{};
    r.object_flags = DB_REG_XML;
    std::u16string owner = u"gis", table = u"books";
    std::copy(owner.begin(), owner.end(), r.owner);
    std::copy(table.begin(), table.end(), r.table_name);
    EXPECT_EQ(k.rc, registration_io_mode_set(c.h, &r, k.mode));
    const std::string log = fake_be_call_log();
    if (*k.switched)
      EXPECT_TRUE(logged(k.switched)) << log;
    else
      EXPECT_EQ(std::string::npos, log.find("DB_xml_set_")) << log;
    if (k.written >= 0)
      EXPECT_TRUE(logged("DB_xmlcolumn_update 7 xflags " + std::to_string(k.written))) << log;
    else
      EXPECT_FALSE(logged("DB_xmlcolumn_update")) << log;
    EXPECT_EQ(k.rc == 0 && *k.switched, logged("DB_trans_def_commit")) << log;
    EXPECT_EQ(k.rc != 0, logged("DB_trans_updt_rollback")) << log;
  }
}

// Every conversion and migration rewrites a table: a user who is neither its owner nor
// the administrator, or a read-only connection, is refused before the back-end is asked.
TEST(StorageMaintenance, ConversionsAndMigrationsCheckBeforeTheBackEnd) {
  using Worker = int32_t (*)(SVR_HANDLE*);
  struct Op {
    const char* name;
    Worker run;
    const char* call;
  } ops[] = {
      {"table migration", [](SVR_HANDLE* h) { return svr_table_migrate_binary_storage(h, u"gis.parcels", u"doc", u"BLOB_KW"); },
       "DB_table_migrate_attribute_binary_storage gis.parcels doc BLOB_KW"},
      {"raster migration", [](SVR_HANDLE* h) { return svr_rastercolumn_migrate_storage(h, u"gis.parcels", u"img", u"ST_RASTER"); },
       "DB_rastercolumn_migrate_storage gis.parcels img ST_RASTER"},
      {"table conversion", [](SVR_HANDLE* h) { return svr_table_convert_binary(h, u"gis.parcels", 2); },
       "DB_convert_binary_table 2 5"},
      {"layer conversion", [](SVR_HANDLE* h) { return svr_layer_convert_binary(h, u"gis.parcels", u"shape", 2); },
       "DB_convert_binary_layer 3 2 5"},
  };
  struct Who {
    const char* user;
    const char* admin;
    int32_t read_only;
    int32_t rc;
  } who[] = {{"gis", "0", 0, 0}, {"vyr", "1", 0, 0}, {"editor1", "0", 0, QO_NO_PERMISSIONS}, {"gis", "0", 1, -5000}};
  for (const Op& op : ops)
    for (const Who& w : who) {
      SCOPED_TRACE(std::string(op.name) + " by " + w.user + (w.read_only ? " read-only" : ""));
      MaintenanceConn c;
      fake_be_set("current_user", w.user);
      fake_be_set("admin", w.admin);
      fake_be_set_int("layer_id", 3);
      c.h->read_only = w.read_only;
      c.h->read_only_code = -5000;
      EXPECT_EQ(w.rc, op.run(c.h));
      EXPECT_EQ(w.rc == 0, logged(op.call)) << fake_be_call_log();
    }
}

TEST(StorageMaintenance, ConversionRefusalsAndWhatTheyLeave) {
  {
    SCOPED_TRACE("table needing an id list");
    MaintenanceConn c;
    fake_be_set("current_user", "gis");
    fake_be_set_int("registration_flags", 0x200);
    EXPECT_EQ(QO_EDIT_NEEDS_ID_LIST, svr_table_convert_binary(c.h, u"gis.parcels", 2));
    EXPECT_FALSE(logged("table_lock_add"));
  }
  {
    SCOPED_TRACE("table lock held elsewhere");
    MaintenanceConn c;
    fake_be_set("current_user", "gis");
    fake_be_set_int("table_lock_add", QO_LOCK_CONFLICT);
    EXPECT_EQ(QO_TABLE_LOCKED_BY_OTHER, svr_table_convert_binary(c.h, u"gis.parcels", 2));
    EXPECT_EQ(QO_TABLE_LOCKED_BY_OTHER, c.h->last_xerr.code);
    EXPECT_FALSE(logged("DB_convert_binary_table"));
  }
  struct LayerCase {
    const char* name;
    int32_t features;  // the back-end converted the features
    const char* written;  // "" when the definition stays as it was
  } layers[] = {
      {"changed storage", 1, "eflags 402653184"},  // 0x8000000 | 0x10000000: the old binary kind gone
      {"unchanged storage", 0, ""},
  };
  for (const LayerCase& k : layers) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set("current_user", "gis");
    fake_be_set_int("layer_id", 3);
    fake_be_set_int("layer_eflags", 0x9000000);
    fake_be_set_int("binary_features_converted", k.features);
    EXPECT_EQ(0, svr_layer_convert_binary(c.h, u"gis.parcels", u"shape", 2));
    std::string log = fake_be_call_log();
    EXPECT_TRUE(logged("layer_lock_add 3 1")) << log;
    if (*k.written)
      EXPECT_TRUE(logged(k.written)) << log;
    else
      EXPECT_FALSE(logged("DB_sp_layers_def_update")) << log;
    EXPECT_TRUE(logged("layer_lock_delete 3 0")) << "the layer lock is given back";
  }
}

// A conversion that rewrote registered columns changes the registration's stamp, so
// every connection reads the columns' registry rows again; a failed one, or a layer
// conversion of the features alone, leaves it.
TEST(StorageMaintenance, AConversionOfColumnsTouchesTheRegistration) {
  struct Case {
    const char* name;
    bool layer;
    int32_t rc, attributes;
    bool touched;
  } cases[] = {
      {"table", false, 0, 1, true},
      {"table failing", false, QO_DB_IO_ERROR, 1, false},
      {"layer with attribute columns", true, 0, 1, true},
      {"layer with features alone", true, 0, 0, false},
      {"layer failing", true, QO_DB_IO_ERROR, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set("current_user", "gis");
    fake_be_set_int("layer_id", 3);
    fake_be_set_int("binary_attributes_converted", k.attributes);
    fake_be_set_int("binary_features_converted", 0);
    fake_be_set_int(k.layer ? "DB_convert_binary_layer" : "DB_convert_binary_table", k.rc);
    EXPECT_EQ(k.rc, k.layer ? svr_layer_convert_binary(c.h, u"gis.parcels", u"shape", 2)
                            : svr_table_convert_binary(c.h, u"gis.parcels", 2));
    EXPECT_EQ(k.touched, logged("table_touch 1")) << fake_be_call_log();
  }
}

TEST(StorageMaintenance, UuidFillNamesItsColumnAndGivesTheLockBack) {
  struct Case {
    const char* name;
    const char16_t* column;
    int32_t rc;
    bool locked;
  } cases[] = {
      {"no column named", u"", QO_UUID_COLUMN_NAME_EMPTY, false},
      {"not a UUID column", u"name", QO_NOT_UUID_COLUMN, false},
      {"unknown column", u"other", QO_NOT_UUID_COLUMN, false},
      {"table without a row-id column", u"GLOBALID", QO_NO_VYR_ROWID_COLUMN, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MaintenanceConn c;
    fake_be_set("described_columns", "objectid,name,globalid:12");
    EXPECT_EQ(k.rc, svr_table_populate_uuid_column(c.h, u"gis.parcels", k.column));
    EXPECT_EQ(k.locked, logged("table_lock_add")) << fake_be_call_log();
    EXPECT_EQ(k.locked, logged("table_lock_delete")) << fake_be_call_log();
    EXPECT_FALSE(logged("DB_table_populate_uuid_column"));
  }
  MaintenanceConn c;
  c.h->read_only = 1;
  c.h->read_only_code = -5000;
  EXPECT_EQ(-5000, svr_table_populate_uuid_column(c.h, u"gis.parcels", u"globalid"));
}

}  // namespace

// ---- state-id lists handed to the back-end ----

namespace {

// A state whose ancestor list holds the ids given, root first.
struct LineageState {
  DB_STATE_INFO s{};
  std::vector<uint8_t> bytes;
  LineageState(int64_t id, std::vector<int64_t> ancestors) {
    s.state_id = id;
    s.lineage_count = static_cast<int32_t>(ancestors.size());
    bytes.resize(MUB_VARLONG_SIZE + MUB_VARINT64_MAX_SIZE * ancestors.size());
    uint8_t* p = bytes.data() + MUB_VARLONG_SIZE;
    for (int64_t a : ancestors) p = MUB_encode_varINT64(a, p, bytes.data() + bytes.size());
    MUB_encode_varLONG(static_cast<int32_t>(p - bytes.data() - MUB_VARLONG_SIZE), bytes.data(),
                       bytes.data() + MUB_VARLONG_SIZE);
    s.lineage_list = bytes.data();
  }
};

std::string taken(VYRWCHAR* w) {
  std::string out;
  for (VYRWCHAR* p = w; p && *p; ++p) out += static_cast<char>(*p);
  std::free(w);
  return w ? out : "(null)";
}

}  // namespace

TEST(StateIdLists, FormatterJoinsIdsAndRefusesNegatives) {
  struct Case {
    std::vector<int64_t> ids;
    int32_t rc;
    const char* text;
  } cases[] = {
      {{0, 7, 12}, 0, "0,7,12"},
      {{5}, 0, "5"},
      {{9223372036854775807LL}, 0, "9223372036854775807"},
      {{3, -1}, QO_INVALID_STATE_ID, "(null)"},
  };
  for (const Case& k : cases) {
    VYRWCHAR* out = nullptr;
    EXPECT_EQ(k.rc, state_id_list_format(k.ids.data(), static_cast<int32_t>(k.ids.size()), &out));
    EXPECT_EQ(k.text, taken(out));
  }
}

TEST(StateIdLists, LineageFromAStartAndSublineages) {
  LineageState a(9, {0, 2, 5}), root(3, {}), b(7, {0, 2}), c(6, {0, 2, 5, 9});
  struct Case {
    const DB_STATE_INFO* s;
    int64_t start;
    bool self;
    int32_t rc;
    const char* text;
  } from[] = {
      {&a.s, 2, true, 0, "2,5,9"},
      {&a.s, 0, false, 0, "0,2,5"},
      {&a.s, 4, true, QO_STATE_NOT_IN_LINEAGE, "(null)"},
      {&root.s, 8, false, 0, "3"},  // no ancestors: the state alone
  };
  for (const Case& k : from) {
    VYRWCHAR* out = nullptr;
    EXPECT_EQ(k.rc, lineage_ids_from(k.s, k.start, k.self, &out));
    EXPECT_EQ(k.text, taken(out));
  }
  struct Sub {
    const DB_STATE_INFO *x, *y;
    const char* text;
  } subs[] = {
      {&a.s, &b.s, "5,9"},      // leaves b's lineage after 2
      {&b.s, &a.s, "7"},        // only b itself differs
      {&a.s, &c.s, "(null)"},   // a lies on c's lineage
      {&c.s, &a.s, "6"},
  };
  for (const Sub& k : subs) {
    VYRWCHAR* out = nullptr;
    EXPECT_EQ(0, sublineage_ids(k.x, k.y, &out));
    EXPECT_EQ(k.text, taken(out));
  }
}
