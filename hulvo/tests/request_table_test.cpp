// Every request code of the server's table answers its client and keeps the session:
// the requests served by the stream-setting, layer, table and log-file handlers and the
// requests of areas not built yet, each with its arguments, through the fake back-end.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>

#include "../src/core/svr_reduced_table.h"
#include "harness.h"
#include "request_feed.h"

namespace {

class RequestTable : public ::testing::Test {
 protected:
  void SetUp() override { fake_be_reset(); }
};

// What a request sends after its code.
struct Args {
  VYR_CHANNEL* ch;
  Args& l(int32_t v) { EXPECT_EQ(0, CH_write_long(ch, v)); return *this; }
  Args& sh(int16_t v) { EXPECT_EQ(0, CH_write_short(ch, v)); return *this; }
  Args& i64(int64_t v) { EXPECT_EQ(0, CH_write_int64(ch, v)); return *this; }
  Args& d(double v) { EXPECT_EQ(0, CH_write_lfloat(ch, v)); return *this; }
  Args& s(const char16_t* v) { EXPECT_EQ(0, CH_write_nstring(ch, v)); return *this; }
  Args& construct(const char16_t* table) {
    VYRWCHAR name[64] = {};
    std::memcpy(name, table, std::char_traits<char16_t>::length(table) * 2);
    VYRWCHAR* tables[] = {name};
    DB_SQL_CONSTRUCT c{1, tables, nullptr};
    EXPECT_EQ(0, CH_write_construct(ch, &c));
    return *this;
  }
  Args& query(const char16_t* table) {
    const VYRWCHAR* tables[] = {table};
    const VYRWCHAR* columns[] = {u"objectid"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 1, q.columns = columns;
    EXPECT_EQ(0, CH_write_query_info(ch, &q));
    return *this;
  }
  Args& coordref() {
    KxCoordRef* ref = nullptr;
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    char text[] = "";
    ref->description = text;
    EXPECT_EQ(0, CH_write_coordref(ch, ref));
    ref->description = nullptr;
    KxCoordRefFree(ref);
    return *this;
  }
  // An index of two tags, so the reader allocates and the handler frees.
  Args& xml_index() {
    DB_XMLINDEX_TAG tags[2] = {};
    std::memcpy(tags[0].tag_name, u"/doc/title", 22);
    std::memcpy(tags[1].tag_name, u"/doc/@id", 18);
    tags[0].data_type = 1, tags[1].data_type = 2;
    DB_XMLINDEX_INFO index{};
    index.index_type = 2;
    std::memcpy(index.index_name, u"docs_ix", 16);
    index.tag_count = 2;
    index.tags = tags;
    EXPECT_EQ(0, CH_write_xml_index(ch, &index));
    return *this;
  }
  Args& xml_column(bool with_index) {
    DB_XMLINDEX_TAG tag{};
    std::memcpy(tag.tag_name, u"/doc", 8);
    DB_XMLINDEX_INFO index{};
    index.index_type = 2;
    index.tag_count = 1;
    index.tags = &tag;
    DB_XMLCOLUMN_INFO column{};
    std::memcpy(column.table_name, u"docs", 10);
    std::memcpy(column.column_name, u"body", 10);
    column.xflags = 0x80;
    EXPECT_EQ(0, CH_write_xml_column(ch, &column, with_index ? &index : nullptr, nullptr));
    return *this;
  }
  Args& xmldoc() {
    const char doc[] = "<doc><title>t</title></doc>";
    EXPECT_EQ(0, CH_write_xmldoc(ch, doc, int32_t(sizeof doc - 1)));
    return *this;
  }
  Args& xml_schema(const char16_t* location) {
    const char doc[] = "<xs:schema/>";
    EXPECT_EQ(0, CH_write_xml_schema(ch, location, doc, int32_t(sizeof doc - 1)));
    return *this;
  }
  Args& archive() {
    DB_ARCHIVE_INFO a{};
    std::memcpy(a.table_name, u"parcels", 16);
    std::memcpy(a.history_table_name, u"parcels_h", 20);
    std::memcpy(a.from_date, u"valid_from", 22);
    std::memcpy(a.to_date, u"valid_to", 18);
    EXPECT_EQ(0, CH_write_archive(ch, &a));
    return *this;
  }
  Args& registered_column() {
    DB_COLUMN_REGINFO c{};
    std::memcpy(c.table_name, u"docs", 10);
    std::memcpy(c.column_name, u"body", 10);
    EXPECT_EQ(0, CH_write_registered_column_list(ch, 1, &c));
    return *this;
  }
  Args& rastercolumn(bool with_coordref) {
    QO_RASTERCOLUMN r{};
    std::memcpy(r.table_name, u"images", 14);
    std::memcpy(r.column_name, u"raster", 14);
    KxCoordRef* ref = nullptr;
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    char text[] = "GEOGCS";
    ref->description = text;
    if (with_coordref) r.coordref = ref;
    EXPECT_EQ(0, CH_write_rastercolumn(ch, &r));
    ref->description = nullptr;
    KxCoordRefFree(ref);
    return *this;
  }
  Args& band() {
    QO_RASTERBAND b{};
    b.rasterband_id = 3;
    std::memcpy(b.name, u"red", 8);
    EXPECT_EQ(0, CH_write_raster_band(ch, &b));
    return *this;
  }
  Args& raster() {
    QO_RASTER r{};
    r.rastercolumn_id = 2;
    EXPECT_EQ(0, CH_write_raster(ch, &r));
    return *this;
  }
  Args& constraint() {
    int32_t bands[] = {1, 3};
    QO_RASTERCONSTRAINT c{};
    c.band_count = 2;
    c.bands = bands;
    c.has_window = 1;
    c.window[2] = c.window[3] = 4;
    c.order = 1;
    EXPECT_EQ(0, CH_write_raster_constraint(ch, &c));
    return *this;
  }
  Args& ids(std::initializer_list<int64_t> v) {
    std::vector<int64_t> a(v);
    EXPECT_EQ(0, CH_write_fid_array(ch, a.data(), int64_t(a.size())));
    return *this;
  }
  Args& feature() {
    COMPRESSED_FEATURE f;
    std::memset(&f, 0, sizeof f);
    EXPECT_EQ(0, CH_write_compressed_feature(ch, &f));
    return *this;
  }
};

// Reads what a successful request sends after its code.
using Results = std::function<void(VYR_CHANNEL*)>;

void doubles(VYR_CHANNEL* ch, int n) {
  for (int i = 0; i < n; ++i) {
    double v = 0;
    EXPECT_EQ(0, CH_read_lfloat(ch, &v));
  }
}

struct Case {
  SVR_REQUEST_CODE code;
  std::function<void(Args&)> args;
  int32_t answer;
  Results results;
};

// Each request with its arguments, its code checked, what follows the code read, and
// the session still answering after it.
template <size_t N>
void run_cases(Client& c, const Case (&cases)[N]) {
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "request " << k.code);
    ASSERT_EQ(0, CH_write_command(c.channel(), k.code));
    Args a{c.channel()};
    k.args(a);
    int32_t rc = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
    EXPECT_EQ(k.answer, rc);
    if (rc == k.answer && k.results) k.results(c.channel());  // what follows the code
    int32_t id = 0;
    ASSERT_EQ(0, c.connection_id_get(&id)) << "the session ended";
  }
}


TEST_F(RequestTable, EveryRequestAnswersAndTheSessionGoesOn) {
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const Case cases[] = {
      {SVR_REQ_DATABASE_USE, [](Args& a) { a.s(u"other"); }, 0, nullptr},
      {SVR_REQ_LAYER_CALCULATE_ENVELOPE, [](Args& a) { a.s(u"parcels").s(u"shape").l(0).construct(u"parcels"); }, 0,
       [](VYR_CHANNEL* ch) { doubles(ch, 6); }},
      {SVR_REQ_LOG_GET_ENVELOPE, [](Args& a) { a.s(u"parcels_log").construct(u"parcels"); }, 0,
       [](VYR_CHANNEL* ch) { doubles(ch, 6); }},
      {SVR_REQ_LAYER_GRANT_ACCESS, [](Args& a) { a.s(u"parcels").s(u" ").l(1).l(0).s(u"editor2"); }, 0, nullptr},
      {SVR_REQ_LAYER_REVOKE_ACCESS, [](Args& a) { a.s(u"parcels").s(u" ").l(1).s(u"editor2"); }, 0, nullptr},
      // A tile fetch with no tile query started: a last, empty buffer carrying -113.
      {SVR_REQ_STREAM_RASTER_FETCH, [&](Args& a) { a.l(stream); }, QO_NOT_SET_UP,
       [](VYR_CHANNEL* ch) {
         int32_t last = 0, count = -1;
         ASSERT_EQ(0, CH_read_long(ch, &last));
         ASSERT_EQ(0, CH_read_long(ch, &count));
         EXPECT_EQ(1, last);
         EXPECT_EQ(0, count);
       }},
      {SVR_REQ_TABLE_MIGRATE_BINARY_STORAGE, [](Args& a) { a.s(u"parcels").s(u"shape").s(u"DEFAULTS"); }, 0,
       nullptr},
      // Migrated, then the table's registration is not found: the worker ran to its end.
      {SVR_REQ_LAYER_MIGRATE_STORAGE, [](Args& a) { a.s(u"parcels").s(u"shape").s(u"DEFAULTS"); },
       QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_TABLE_POPULATE_UUID_COLUMN, [](Args& a) { a.s(u"parcels").s(u""); }, QO_UUID_COLUMN_NAME_EMPTY,
       nullptr},
      {SVR_REQ_STREAM_SET_INVALIDSHAPE_MODE, [&](Args& a) { a.l(stream).l(1); }, 0, nullptr},
      {SVR_REQ_STREAM_SET_SCHEMA_EDIT_MODE, [&](Args& a) { a.l(stream).l(1); }, 0, nullptr},
      {SVR_REQ_STREAM_SET_SCHEMA_EDIT_MODE, [&](Args& a) { a.l(99).l(1); }, QO_INVALID_STREAM, nullptr},
      {SVR_REQ_STREAM_SET_CURSOR_TYPE, [&](Args& a) { a.l(stream).l(2); }, QO_OPERATION_NOT_AVAILABLE, nullptr},
      {SVR_REQ_STREAM_SET_SHAPE_DIMENSION, [&](Args& a) { a.l(stream).sh(2).l(0x10000); }, 0, nullptr},
      {SVR_REQ_STREAM_SET_COORDREF, [&](Args& a) { a.l(stream).sh(2).coordref(); }, 0, nullptr},
      {SVR_REQ_STREAM_SET_SPATIAL_FILTER_SHAPE,
       [&](Args& a) {
         a.l(stream);
         for (int i = 0; i < 6; ++i) a.l(i);
         for (int i = 0; i < 8; ++i) a.d(i);
         a.coordref().feature();
       },
       0,
       // Every value reaches the back-end: the six words in order, the z/m envelope's
       // z range in its x slots and m range in its y slots.
       [](VYR_CHANNEL*) {
         EXPECT_NE(std::string::npos,
                   fake_be_call_log().find("DB_stream_set_spatial_filter_shape 0 1 2 3 4 5 0 1 2 3 4 6 5 7 "))
             << fake_be_call_log();
       }},
      {SVR_REQ_STREAM_PREPARE_PREDEFINED_QUERY, [&](Args& a) { a.l(stream).l(2).s(u"parcels").s(u"other").l(1); },
       QO_NO_DIFFERENCE_STATE, nullptr},
      {SVR_REQ_STREAM_CALCULATE_EXTENT_STATS,
       [&](Args& a) { a.l(stream).query(u"parcels").l(0).l(1).d(0).d(0).d(10).d(10).l(2).l(2); }, 0,
       [](VYR_CHANNEL* ch) {
         int32_t n = 0;
         ASSERT_EQ(0, CH_read_long(ch, &n));
         ASSERT_EQ(1, n);
         doubles(ch, 4);
         int32_t features = 0, points = 0;
         EXPECT_EQ(0, CH_read_long(ch, &features));  // an old client's 32-bit counts
         EXPECT_EQ(0, CH_read_long(ch, &points));
         EXPECT_EQ(3, features);
         EXPECT_EQ(7, points);
       }},
      // Archive requests on a table the fake back-end does not register.
      {SVR_REQ_ARCHIVE_ENABLE, [](Args& a) { a.archive(); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_ARCHIVE_DISABLE, [](Args& a) { a.s(u"t"); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_ARCHIVE_GET_INFO, [](Args& a) { a.s(u"t"); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_ARCHIVE_GET_INFO2, [](Args& a) { a.s(u"t_h"); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_ARCHIVE_DIFFERENCES_INIT, [](Args& a) { a.l(2).s(u"a").s(u"b"); }, 0,
       [](VYR_CHANNEL* ch) {
         double moment = 0;
         ASSERT_EQ(0, CH_read_lfloat(ch, &moment));
         EXPECT_EQ(46000.5, moment);
       }},
      // A plug-in that is not in the installation.
      {SVR_REQ_STREAM_SSA_PREPARE, [&](Args& a) { a.l(stream).s(u"plugin").s(u"text"); }, QO_PLUGIN_MISSING, nullptr},
      {SVR_REQ_STREAM_EXECUTE_WITH_SSA, [&](Args& a) { a.l(stream); }, QO_NOT_SET_UP, nullptr},
      // Areas not built yet: the arguments are read, "not available" goes back.
      // Raster requests over a back-end without rasters: its "not supported"; the fake's
      // column belongs to nobody (-25); the grant is the table's.
      {SVR_REQ_RASTERCOLUMN_DELETE, [](Args& a) { a.s(u"t").s(u"r").l(1); }, QO_NO_PERMISSIONS, nullptr},
      {SVR_REQ_RASTERCOLUMN_GRANT_ACCESS, [](Args& a) { a.s(u"t").s(u"r").l(1).l(0).s(u"u"); }, 0, nullptr},
      {SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, [](Args& a) { a.l(1).l(2).l(7).l(0); }, QO_FUNCTION_NOT_SUPPORTED,
       nullptr},
      {SVR_REQ_XMLSCHEMA_DELETE, [](Args& a) { a.s(u"http://x/s.xsd").l(0); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_ARCHIVE_TABLE, [](Args& a) { a.i64(1).i64(2); }, 0,
       [](VYR_CHANNEL* ch) {
         int64_t when = 0;
         EXPECT_EQ(0, CH_read_int64(ch, &when)) << "the archive time follows the code";
       }},
      {SVR_REQ_UNASSIGNED_279, [](Args&) {}, QO_OPERATION_NOT_AVAILABLE, nullptr},
      // XML requests over a back-end without XML: the back-end's "not supported", or the
      // table's missing registration; the document requests parse on the server itself.
      {SVR_REQ_XMLINDEX_ALTER, [](Args& a) { a.xml_index(); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_XMLINDEX_CREATE, [](Args& a) { a.xml_index(); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_XML_INDEX_TAGS_FROM_DOC, [](Args& a) { a.xmldoc().xml_index(); }, 0,
       [](VYR_CHANNEL* ch) {
         DB_XMLINDEX_INFO merged{};
         ASSERT_EQ(0, CH_read_xml_index(ch, &merged));
         EXPECT_LE(2, merged.tag_count);
         CH_xml_index_free_tags(&merged);
       }},
      {SVR_REQ_XMLCOLUMN_CREATE, [](Args& a) { a.xml_column(true); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_XMLCOLUMN_ALTER, [](Args& a) { a.xml_column(false); }, QO_TABLE_NOREGISTERED, nullptr},
      {SVR_REQ_XMLCOLUMN_SET_STORAGE, [](Args& a) { a.s(u"docs").registered_column(); }, QO_TABLE_NOREGISTERED,
       nullptr},
      {SVR_REQ_XML_DOC_GET_TAGS, [](Args& a) { a.xmldoc().xml_index(); }, 0,
       [](VYR_CHANNEL* ch) {
         int32_t count = 0;
         ASSERT_EQ(0, CH_read_long(ch, &count));
         ASSERT_EQ(1, count);
         DB_XMLINDEX_TAG* tags = nullptr;
         ASSERT_EQ(0, CH_read_xml_tag_array(ch, count, &tags));
         EXPECT_EQ(std::u16string(u"/doc/title"), std::u16string(tags[0].tag_name));
         std::free(tags);
       }},
      {SVR_REQ_XMLSCHEMA_CREATE, [](Args& a) { a.xml_schema(u"http://x/s.xsd"); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_XMLSCHEMA_UPDATE,
       [](Args& a) { a.s(u"http://x/s.xsd").xml_schema(u"http://x/s2.xsd").xml_schema(u"http://x/style.xsd").l(0x200); },
       QO_FUNCTION_NOT_SUPPORTED, nullptr},
      // Requests that carry raster records, over a back-end without rasters.
      {SVR_REQ_STREAM_RASTER_QUERY, [&](Args& a) { a.l(stream).l(7).constraint().l(0).l(0).l(65536); },
       QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_RASTERCOLUMN_CREATE, [](Args& a) { a.rastercolumn(true); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_RASTERCOLUMN_ALTER, [](Args& a) { a.rastercolumn(false); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_RASTERBAND_CREATE, [](Args& a) { a.band(); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_RASTERBAND_ALTER, [](Args& a) { a.band(); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {SVR_REQ_RASTER_CREATE, [](Args& a) { a.raster(); }, QO_FUNCTION_NOT_SUPPORTED, nullptr},
  };
  run_cases(c, cases);
  s.disconnect_and_join();
}

// The plain-value answer of the binary conversions comes without a return code of its own.
TEST_F(RequestTable, ConversionsAnswerTheirResultAsAValue) {
  fake_be_set_int("DB_convert_binary_table", QO_OPERATION_NOT_AVAILABLE);
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_TABLE_CONVERT_BINARY));
  Args{c.channel()}.s(u"parcels").l(1);
  int32_t rc = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_NE(0, rc);
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_CONVERT_BINARY));
  Args{c.channel()}.s(u"parcels").s(u"shape").l(1);
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  s.disconnect_and_join();
}

// The plug-in execute reads each input in the form of its type, the shape after the
// server's set-up answer, then the library name; a stream that is not there is the
// answer and the session goes on.
TEST_F(RequestTable, PluginExecuteReadsEveryInputForm) {
  ReadyServer s(1);
  Client c = s.cl();
  VYR_CHANNEL* ch = c.channel();
  const DB_INPUT_DESC descs[] = {{1, 2}, {2, 4}, {3, 4}, {4, 8}, {5, 5}, {6, 3}, {7, 36}, {8, 0}, {14, 2}, {13, 1}};
  const int16_t count = int16_t(sizeof descs / sizeof descs[0]);
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_SSA_EXECUTE));
  Args a{ch};
  a.l(1).sh(1).sh(count);
  ASSERT_EQ(0, CH_write_input_desc(ch, count, descs));
  a.sh(7).l(70000);
  ASSERT_EQ(0, CH_write_float(ch, 1.5f));
  a.d(2.5).s(u"words");
  ASSERT_EQ(0, MUB_write_direct_blob(ch, "abc", 3));
  struct tm day{};
  day.tm_year = 126, day.tm_mday = 18;
  ASSERT_EQ(0, CH_write_date(ch, &day));
  a.l(0);  // the shape is ready on the client's side
  ASSERT_EQ(0, CH_flush(ch));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  ASSERT_EQ(0, rc) << "the server's shape set-up";
  a.feature().s(u"wide");
  ASSERT_EQ(0, MUB_write_direct_blob(ch, "z", 1));
  a.s(u"libplugin.so");
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(QO_INVALID_STREAM, rc);
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
  s.disconnect_and_join();
}

// An input that ends the request early: the client's failed shape answers its own
// status and the session goes on; an unknown type or an empty binary value leaves bytes
// that cannot be framed, and reading them as requests would run what the client never
// asked for, so the connection ends after the answer.
TEST_F(RequestTable, PluginExecuteInputsThatEndTheRequest) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t value;  // the shape status or the binary length
    int32_t answer;
    bool session_goes_on;
  } cases[] = {{"the client's shape failed", 8, QO_INVALID_SHAPE, QO_INVALID_SHAPE, true},
               {"unknown input type", 99, 0, QO_FAILURE, false},
               {"empty binary value", 6, 0, QO_NET_FAILURE, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ReadyServer s(1);
    Client c = s.cl();
    VYR_CHANNEL* ch = c.channel();
    const bool unknown = k.type == 99;
    const DB_INPUT_DESC descs[] = {{k.type, 4}, {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 5}};
    ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_SSA_EXECUTE));
    Args{ch}.l(1).sh(2).sh(unknown ? 3 : 1);
    ASSERT_EQ(0, CH_write_input_desc(ch, unknown ? 3 : 1, descs));
    if (unknown) {
      // Three bytes of the unknown value (no multiple of a word), the later inputs and
      // the library name: none of them may be read as a request.
      ASSERT_EQ(0, MUB_write_direct_blob(ch, "\x01\x02\x03", 3));
      Args{ch}.l(SVR_REQ_DISCONNECT).s(u"words").s(u"libplugin.so");
    } else {
      Args{ch}.l(k.value);
    }
    ASSERT_EQ(0, CH_flush(ch));
    int32_t rc = 0;
    ASSERT_EQ(0, CH_read_long(ch, &rc));
    EXPECT_EQ(k.answer, rc);
    int32_t id = 0;
    if (k.session_goes_on) {
      EXPECT_EQ(0, c.connection_id_get(&id)) << "the next request is answered";
      s.disconnect_and_join();
    } else {
      s.join();
      EXPECT_NE(0, c.connection_id_get(&id)) << "the connection ended";
    }
  }
}

}  // namespace

namespace {

// The whole request table, code by code, each request in a session of its own: zero
// bytes as its arguments (zero values, empty texts, empty lists), then the client goes
// away. A request that keeps the session leaves the loop reading on: the zeros it did
// not take are served as request 0, and the loop ends only when it finds its client
// gone. The first word after the greeting is the request's answer. Requests whose
// records refuse zeros (a count of 0 is a read failure for them) get the few words that
// make the record readable first.
namespace whole_table_feed {

constexpr size_t kZeroBytes = 8192;
constexpr uint8_t kRelease = 3;  // the session reports the current release first
constexpr intptr_t kClientGoneExit = 8;
constexpr int64_t kAnyAnswer = int64_t{1} << 40;  // a value that changes from run to run

// A state record with no lineage bytes, after its parent's id.
const std::vector<uint32_t> kStatePrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};

std::vector<uint32_t> prefix_of(int32_t code) {
  switch (code) {
    case SVR_REQ_STATE_CREATE:
    case SVR_REQ_STATE_LOCK_RECORD:
      return kStatePrefix;
    case SVR_REQ_METADATA_UPDATE:
    case SVR_REQ_METADATA_INSERT:
    case SVR_REQ_METADATA_DELETE:
      return {0, 1};  // no table name, one record or id
    case SVR_REQ_METADATA_INSERT2:
    case SVR_REQ_METADATA_UPDATE2:
    case SVR_REQ_METADATA_DELETE2:
      return {1};
    case SVR_REQ_TABLE_COPY_GRANTS:
      return {0, 0, 1};  // owner, table, one target
    default:
      return {};
  }
}

std::vector<uint8_t> session(int32_t code) {
  std::vector<uint8_t> in = {kRelease, 0};
  auto put = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) in.push_back(uint8_t(v >> shift));
  };
  if (code >= 0) {
    put(uint32_t(code));
    for (uint32_t v : prefix_of(code)) put(v);
    in.insert(in.end(), kZeroBytes, 0);
  }
  return in;
}

request_feed::Outcome run(int32_t code, bool reduced = false) {
  ScratchHome home;
  std::vector<uint8_t> in = session(code);
  if (!reduced) return request_feed::feed(in.data(), in.size(), home.path);
  return request_feed::feed(in.data(), in.size(), home.path, {{"reduced_build", "1"}});
}

int32_t answer_of(const request_feed::Outcome& o, size_t at) {
  return int32_t(uint32_t(o.reply_head[at]) << 24 | uint32_t(o.reply_head[at + 1]) << 16 |
                 uint32_t(o.reply_head[at + 2]) << 8 | uint32_t(o.reply_head[at + 3]));
}

// The answer of each code over the fake back-end with nothing set up: zero ids name no
// stream, no registration and no lock; empty names are refused where a name is needed.
struct Answer {
  int64_t answer;
  std::vector<int32_t> codes;
};

const std::vector<Answer>& answers() {
  static const std::vector<Answer> a = {
      {0, {0, 6, 7, 8, 13, 15, 16, 17, 18, 19, 20, 21, 22, 26, 27, 28, 29, 30, 32, 33, 34,
           35, 36, 37, 39, 40, 41, 47, 51, 71, 73, 74, 75, 81, 82, 87, 90, 91, 101, 105, 106, 109,
           111, 113, 116, 117, 123, 124, 125, 148, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 165, 167, 169,
           172, 177, 179, 180, 184, 188, 192, 193, 194, 196, 197, 198, 203, 209, 210, 218, 232, 236, 237, 238, 239,
           242, 243, 247, 248, 250, 251, 252, 253, 254, 259, 261, 262, 263, 264, 268, 271, 272, 273, 274, 275, 276,
           277, 280, 283, 287, 290, 293, 294, 295, 297, 298, 299, 300, 303, 311, 312, 316, 318, 319, 320, 322, 323,
           291, 326, 327, 331, 338, 344, 345, 346, 347, 352, 353, 354, 355, 356, 357, 359, 360, 361}},
      // The unassigned code, and a conversion this back-end does not offer.
      {QO_OPERATION_NOT_AVAILABLE, {279, 334}},
      // Raster requests over a back-end without rasters answer its "not supported".
      {QO_FUNCTION_NOT_SUPPORTED,
       {129, 132, 134, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 219, 221, 222, 223, 249}},
      {QO_INVALID_STREAM, {2,   45,  46,  49,  50,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,
                           66,  67,  68,  83,  118, 119, 120, 121, 122, 126, 127, 128, 147, 149, 164, 189, 190, 191, 204, 214, 234, 235, 245,
                           255, 256, 270, 292, 296, 301, 302, 309, 317, 332, 333, 339, 340, 341, 343, 348, 349, 350,
                           358}},
      {QO_TABLE_NOREGISTERED, {78,  80,  94,  95,  96,  97,  98,  160, 161, 162, 163, 173, 174, 175, 176, 182,
                               205, 206, 207, 208, 211, 225, 226, 227, 228, 229, 230, 257, 266, 267, 281, 282, 289}},
      {QO_INVALID_NAME, {14,  31,  88,  89,  130, 131, 133, 181, 195, 217, 220, 313, 314,
                         315, 321, 324, 325, 328, 329, 330, 335, 336, 337}},
      {QO_NO_PERMISSIONS,
       {4, 5, 25, 99, 100, 107, 114, 168, 170, 215, 233, 240, 241, 244, 265, 278, 284, 285, 286, 342}},
      {QO_NOT_OWNER, {304}},
      {QO_INVALID_PARAM_VALUE, {9, 10, 11, 38, 92, 93, 305, 306, 307, 308}},
      {QO_INVALID_POINTER, {69, 70, 85, 86, 135, 136}},
      {QO_NO_LOCKS, {12, 115}},
      {QO_INVALID_REGISTRATION_ID, {76, 79, 84, 231}},
      {QO_REGISTRATION_ID_ZERO, {24, 77}},
      {QO_LAYER_ID_ZERO, {3}},
      {QO_INVALID_VERSION_NAME, {102, 103, 104, 199, 200, 201}},
      {QO_VERSION_NOEXIST, {202}},
      {QO_STATE_NOT_IN_LINEAGE, {110}},
      {QO_PARENT_NOT_CLOSED, {108, 112}},
      {QO_NO_USER_TRANSACTION, {260, 269, 288}},
      {QO_UUID_COLUMN_NAME_EMPTY, {246}},
      {QO_XML_PARSE_ERROR, {224, 258}},
      {QO_LOCATOR_NOEXIST, {183, 185, 186, 187}},
      {QO_METADATA_ID_NOEXIST, {178}},
      {QO_SRID_UNKNOWN, {171}},
      {QO_REDUCED_BUILD, {72, 166}},
      {QO_UNSUPPORTED, {216}},
      {QO_NO_MESSAGE_CATALOGUE, {1}},
      // Requests answering with results only: a stream id, settings, texts' lengths, the
      // release, the connection id, the server's time.
      {1, {44, 52}},
      {3, {213}},
      {7, {310}},
      {8, {212}},
      {10, {42}},
      {16384, {48}},
      {999999, {351}},
      {kAnyAnswer, {43}},
  };
  return a;
}

}  // namespace whole_table_feed

// The reduced build, code by code: each code of its table answers what the table says
// and the loop reads on; one the loop refuses, or whose handler asks before reading its
// zero arguments' names, reaches no back-end call beyond the session's own. Every other
// code answers as in the full build.
TEST(RequestTableWhole, ReducedBuildAnswersItsTableForEveryCode) {
  using namespace whole_table_feed;
  std::map<int32_t, int64_t> served;
  for (const Answer& a : answers())
    for (int32_t code : a.codes) served.emplace(code, a.answer);
  // Served otherwise here: a version by name is the built-in DEFAULT or none.
  served[SVR_REQ_VERSION_GET_BY_NAME] = QO_VERSION_NOEXIST;
  // Refused after a check that an empty name fails first.
  const std::map<int32_t, int32_t> checked_first = {{SVR_REQ_TABLE_CREATE_IMV_VIEW, QO_INVALID_NAME}};
  std::map<int32_t, const SvrReducedAnswer*> refused;
  for (const SvrReducedAnswer& a : svr_reduced_answers) {
    EXPECT_TRUE(refused.emplace(a.code, &a).second) << a.code << " listed twice";
    EXPECT_NE(0, a.answer) << a.code;
  }
  request_feed::Outcome greeting = run(-1, true);
  ASSERT_EQ(0, greeting.start_status);
  ASSERT_EQ(kClientGoneExit, greeting.server_end);
  const size_t at = greeting.reply_head.size();
  const std::string session_calls = fake_be_call_log();
  for (int32_t code = 0; code < SVR_REQUEST_COUNT; ++code) {
    if (code == SVR_REQ_DISCONNECT) continue;
    SCOPED_TRACE(testing::Message() << "request " << code);
    request_feed::Outcome o = run(code, true);
    ASSERT_EQ(0, o.start_status);
    EXPECT_EQ(kClientGoneExit, o.server_end) << "the session did not read on";
    ASSERT_GE(o.reply_head.size(), at + 4) << "no answer";
    const int32_t answer = answer_of(o, at);
    auto r = refused.find(code);
    auto first = checked_first.find(code);
    if (r != refused.end() && first == checked_first.end()) {
      EXPECT_EQ(r->second->answer, answer);
      if (r->second->args != SvrReducedArgs::kHandlerAnswers)
        EXPECT_EQ(session_calls, fake_be_call_log()) << "a refused request reached the back-end";
      continue;
    }
    if (first != checked_first.end()) {
      EXPECT_EQ(first->second, answer);
      continue;
    }
    auto want = served.find(code);
    ASSERT_NE(served.end(), want);
    if (want->second != kAnyAnswer) EXPECT_EQ(want->second, answer);
  }
}

TEST(RequestTableWhole, EveryCodeAnswersAndTheLoopReadsOn) {
  using namespace whole_table_feed;
  std::map<int32_t, int64_t> expected;
  for (const Answer& a : answers())
    for (int32_t code : a.codes) EXPECT_TRUE(expected.emplace(code, a.answer).second) << code << " listed twice";
  request_feed::Outcome greeting = run(-1);
  ASSERT_EQ(0, greeting.start_status);
  ASSERT_EQ(kClientGoneExit, greeting.server_end);
  const size_t at = greeting.reply_head.size();
  for (int32_t code = 0; code < SVR_REQUEST_COUNT; ++code) {
    SCOPED_TRACE(testing::Message() << "request " << code);
    request_feed::Outcome o = run(code);
    ASSERT_EQ(0, o.start_status);
    if (code == SVR_REQ_DISCONNECT) {
      EXPECT_EQ(0, o.server_end) << "the session ends as asked";
      continue;
    }
    EXPECT_EQ(kClientGoneExit, o.server_end) << "the session did not read on";
    ASSERT_GE(o.reply_head.size(), at + 4) << "no answer";
    const int32_t answer = answer_of(o, at);
    auto want = expected.find(code);
    ASSERT_NE(expected.end(), want) << "answered " << answer << ", not in the table";
    if (want->second != kAnyAnswer) {
      EXPECT_EQ(want->second, answer);
    }
  }
}

}  // namespace

namespace {

// A server paired with a back-end without XML, archives, state lineage and lock lists
// reads each such request's arguments and answers -210, so the next request is read
// where this one ended; the requests beside them are served as before.
TEST_F(RequestTable, ReducedBuildAnswersWhatItDoesNotServeInStep) {
  fake_be_set("reduced_build", "1");
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const Case cases[] = {
      {SVR_REQ_XMLINDEX_ALTER, [](Args& a) { a.xml_index(); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLINDEX_CREATE, [](Args& a) { a.xml_index(); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLINDEX_DELETE, [](Args& a) { a.s(u"docs_ix"); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLINDEX_GET_INFO, [](Args& a) { a.s(u"docs_ix"); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLINDEX_GET_LIST, [](Args&) {}, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XML_INDEX_TAGS_FROM_DOC, [](Args& a) { a.xmldoc().xml_index(); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, [](Args& a) { a.s(u"docs").s(u"body"); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XML_DOC_GET_TAGS, [](Args& a) { a.xmldoc().xml_index(); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLSCHEMA_CREATE, [](Args& a) { a.xml_schema(u"http://x/s.xsd"); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLSCHEMA_UPDATE,
       [](Args& a) { a.s(u"http://x/s.xsd").xml_schema(u"http://x/s2.xsd").xml_schema(u"http://x/style.xsd").l(0); },
       QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLSCHEMA_GET_INFO, [](Args& a) { a.s(u"http://x/s.xsd"); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_XMLSCHEMA_DELETE, [](Args& a) { a.s(u"http://x/s.xsd").l(0); }, QO_REDUCED_BUILD, nullptr},
      {SVR_REQ_ARCHIVE_TABLE, [](Args& a) { a.i64(1).i64(2); }, QO_REDUCED_BUILD, nullptr},
      // Served as in the full build: the fake's table is not registered.
      {SVR_REQ_XMLCOLUMN_ALTER, [](Args& a) { a.xml_column(false); }, QO_TABLE_NOREGISTERED, nullptr},
  };
  run_cases(c, cases);
  EXPECT_EQ(QO_REDUCED_BUILD, vyr::client::stream_query_state(c, stream, 4, 5, 1));
  std::vector<DB_REGINFO> modified;
  EXPECT_EQ(QO_REDUCED_BUILD, c.registration_get_modified_list(4, 5, &modified));
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::memcpy(r.table_name, u"parcels", 16);
  EXPECT_EQ(QO_REDUCED_BUILD, c.registration_make_single_version(u"DEFAULT", r));
  std::vector<SVR_INSTANCE_STATE_LOCK> states;
  EXPECT_EQ(QO_REDUCED_BUILD, c.state_locks_get_all(&states));
  std::vector<SVR_INSTANCE_VERSION_LOCK> versions;
  EXPECT_EQ(QO_REDUCED_BUILD, c.version_locks_get_all(&versions));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  const std::string log = fake_be_call_log();
  for (const char* call : {"DB_xml", "DB_archive", "DB_registration"})
    EXPECT_EQ(std::string::npos, log.find(call)) << call << " in " << log;
  s.disconnect_and_join();
}


// The requests the reduced build refuses, each with real arguments in one session: the
// table's answer and what follows it, nothing done (no grant, no plug-in, no lock, no
// view), and the next request read where this one ended.
TEST_F(RequestTable, ReducedBuildRefusesBeforeAnyWork) {
  fake_be_set("reduced_build", "1");
  fake_be_set("registration_id", "5");
  fake_be_set("registration_owner", "editor1");
  fake_be_set("current_user", "editor1");
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  auto answer = [](int32_t code) {
    for (const SvrReducedAnswer& a : svr_reduced_answers)
      if (a.code == code) return a.answer;
    ADD_FAILURE() << code << " is not in the reduced build's table";
    return 0;
  };
  auto zero_long = [](VYR_CHANNEL* ch) {
    int32_t v = -1;
    ASSERT_EQ(0, CH_read_long(ch, &v));
    EXPECT_EQ(0, v);
  };
  const Case cases[] = {
      {SVR_REQ_STREAM_SSA_PREPARE, [&](Args& a) { a.l(stream).s(u"libplugin.so").s(u"text"); },
       answer(SVR_REQ_STREAM_SSA_PREPARE), nullptr},
      {SVR_REQ_STREAM_EXECUTE_WITH_SSA, [&](Args& a) { a.l(stream); }, answer(SVR_REQ_STREAM_EXECUTE_WITH_SSA),
       nullptr},
      {SVR_REQ_STREAM_RASTER_QUERY, [&](Args& a) { a.l(stream).l(7).constraint().l(0).l(0).l(65536); },
       answer(SVR_REQ_STREAM_RASTER_QUERY), nullptr},
      // An empty last buffer follows, as for a fetch without a tile query.
      {SVR_REQ_STREAM_RASTER_FETCH, [&](Args& a) { a.l(stream); }, answer(SVR_REQ_STREAM_RASTER_FETCH),
       [](VYR_CHANNEL* ch) {
         int32_t last = 0, count = -1;
         ASSERT_EQ(0, CH_read_long(ch, &last));
         ASSERT_EQ(0, CH_read_long(ch, &count));
         EXPECT_EQ(1, last);
         EXPECT_EQ(0, count);
       }},
      // The failing row id 0 follows, in an old client's 32 bits.
      {SVR_REQ_ROW_LOCK_ADD, [](Args& a) { a.s(u"parcels").l(2).ids({4, 9}).l(-1); }, answer(SVR_REQ_ROW_LOCK_ADD),
       zero_long},
      {SVR_REQ_ROW_LOCK_REMOVE_BY_IDS, [](Args& a) { a.s(u"parcels").l(1).ids({4}).l(-1); },
       answer(SVR_REQ_ROW_LOCK_REMOVE_BY_IDS), zero_long},
      {SVR_REQ_ROW_LOCK_GET, [](Args& a) { a.s(u"parcels"); }, answer(SVR_REQ_ROW_LOCK_GET), nullptr},
      {SVR_REQ_ROW_LOCK_GET_BY_USER, [](Args& a) { a.s(u"parcels").s(u"editor2"); },
       answer(SVR_REQ_ROW_LOCK_GET_BY_USER), nullptr},
      {SVR_REQ_VERSION_LOCK, [](Args& a) { a.s(u"editor1.work").sh(1); }, answer(SVR_REQ_VERSION_LOCK), nullptr},
      {SVR_REQ_VERSION_UNLOCK, [](Args& a) { a.s(u"editor1.work"); }, answer(SVR_REQ_VERSION_UNLOCK), nullptr},
      {SVR_REQ_VERSION_LOCKS_FIND, [](Args& a) { a.s(u"editor1.work"); }, answer(SVR_REQ_VERSION_LOCKS_FIND),
       zero_long},
      {SVR_REQ_TABLE_CREATE_IMV_VIEW, [](Args& a) { a.s(u"parcels").s(u"parcels_mv"); },
       answer(SVR_REQ_TABLE_CREATE_IMV_VIEW), nullptr},
      {SVR_REQ_TABLE_DELETE_IMV_VIEW, [](Args& a) { a.s(u"parcels"); }, answer(SVR_REQ_TABLE_DELETE_IMV_VIEW),
       nullptr},
      {SVR_REQ_RASTERCOLUMN_CREATE, [](Args& a) { a.rastercolumn(true); }, answer(SVR_REQ_RASTERCOLUMN_CREATE),
       nullptr},
      {SVR_REQ_RASTERCOLUMN_ALTER, [](Args& a) { a.rastercolumn(false); }, answer(SVR_REQ_RASTERCOLUMN_ALTER),
       nullptr},
      {SVR_REQ_RASTERCOLUMN_DELETE, [](Args& a) { a.s(u"t").s(u"r").l(1); }, answer(SVR_REQ_RASTERCOLUMN_DELETE),
       nullptr},
      {SVR_REQ_RASTERCOLUMN_GET_BY_NAME, [](Args& a) { a.s(u"t").s(u"r"); }, answer(SVR_REQ_RASTERCOLUMN_GET_BY_NAME),
       nullptr},
      {SVR_REQ_RASTERCOLUMN_GET_LIST, [](Args&) {}, answer(SVR_REQ_RASTERCOLUMN_GET_LIST), nullptr},
      {SVR_REQ_RASTERCOLUMN_GRANT_ACCESS, [](Args& a) { a.s(u"parcels").s(u"r").l(2).l(0).s(u"editor2"); },
       answer(SVR_REQ_RASTERCOLUMN_GRANT_ACCESS), nullptr},
      {SVR_REQ_RASTERCOLUMN_REVOKE_ACCESS, [](Args& a) { a.s(u"parcels").s(u"r").l(2).s(u"editor2"); },
       answer(SVR_REQ_RASTERCOLUMN_REVOKE_ACCESS), nullptr},
      {SVR_REQ_RASTERBAND_CREATE, [](Args& a) { a.band(); }, answer(SVR_REQ_RASTERBAND_CREATE), nullptr},
      {SVR_REQ_RASTERBAND_ALTER, [](Args& a) { a.band(); }, answer(SVR_REQ_RASTERBAND_ALTER), nullptr},
      {SVR_REQ_RASTER_CREATE, [](Args& a) { a.raster(); }, answer(SVR_REQ_RASTER_CREATE), nullptr},
      {SVR_REQ_RASTERBAND_ATTACH, [](Args& a) { a.l(2).l(3).l(4); }, answer(SVR_REQ_RASTERBAND_ATTACH), nullptr},
      {SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, [](Args& a) { a.l(1).l(2).l(7).l(0); },
       answer(SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT), nullptr},
      {SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE, [](Args& a) { a.s(u"parcels").s(u"r").s(u"DEFAULTS"); },
       answer(SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE), nullptr},
  };
  const std::string before = fake_be_call_log();
  run_cases(c, cases);
  const std::string log = fake_be_call_log().substr(before.size());
  for (const char* call : {"grant", "revoke", "row_lock", "imv_view", "raster", "DB_stream"})
    EXPECT_EQ(std::string::npos, log.find(call)) << call << " in " << log;
  s.disconnect_and_join();
}

}  // namespace
