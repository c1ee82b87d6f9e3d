/*
 * Sends queries, filters, parameter values and rows from the client end of a ChannelPair and reads
 * them back at the server end, over each transport. Small records are written and flushed before
 * the reading starts, while large ones come from a writer thread. A writer that refuses its input
 * must put nothing on the channel, which the next good record or the marker shows. A reader has
 * two ways to fail: it refuses a record whose extent it still knows and stays in step, or it gives
 * the channel up when a count or length is impossible. What a reader allocates goes back through
 * the matching free function.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/shape_records.h>
#include <vyr/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/row_pointers.h>

#include "pair.h"

namespace {

// A null becomes a visible text, so a missing string fails the comparison with a readable message
// instead of crashing the test.
std::u16string str(const VYRWCHAR* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Written data is sure to reach the server end only after a flush, so this stands between the
// writes and the first read. A failed ASSERT leaves this helper, not the calling test.
void flush(ChannelPair& p) { ASSERT_EQ(0, CH_flush(p.client)); }

// A marker value after a record: reading it back proves the reader took exactly the
// record's bytes, refusal or not.
constexpr int32_t kMarker = 0x5eed1234;
// If the reader took too few or too many bytes, the four read here are not the marker's and the
// comparison fails.
void expect_marker(VYR_CHANNEL* ch) {
  int32_t m = 0;
  ASSERT_EQ(0, CH_read_long(ch, &m));
  EXPECT_EQ(kMarker, m);
}

TEST_P(OverEachTransport, QueryInfoCarriesEveryPartAndNullsStayNull) {
  ChannelPair p(GetParam());
  const VYRWCHAR* tables[] = {u"gis.parcels", u"vyr.owners"};
  // The last column is null on purpose: it must come back as null and still count as one of the
  // three.
  const VYRWCHAR* columns[] = {u"objectid", u"shape", nullptr};
  DB_QUERY_JOIN joins[1] = {{DB_JOIN_ITEM_TABLE, u"gis.parcels", DB_JOIN_LEFT_OUTER, nullptr,
                             u"ON parcels.owner = owners.id", DB_JOIN_ITEM_TABLE, u"vyr.owners"}};
  DB_INPUT_DESC params[2] = {{DB_CT_INTEGER, 4}, {DB_CT_STRING, 64}};
  DB_QUERYINFO q{};
  // The capital letter with the umlaut lies outside ASCII, so a codec that narrows text to seven
  // bits would damage it.
  q.table_count = 2, q.tables = tables, q.where = u"zone = 'Ä'";
  q.column_count = 3, q.columns = columns, q.prefix = u"DISTINCT", q.postfix = nullptr, q.order = u"objectid";
  // The limit needs more than 32 bits and the offset is negative, so a narrowed field or a lost
  // sign changes a value. Cut to 32 bits, 5000000000 would read back as 705032704.
  q.join_count = 1, q.joins = joins, q.paginate = 1, q.row_limit = 5000000000LL, q.row_offset = -7;
  q.query_kind = 4, q.param_count = 2, q.params = params, q.logfile = u"editor1.sel";
  ASSERT_EQ(0, CH_write_query_info(p.client, &q));
  // A query with nothing in it: counts of 0 and null pointers. It travels right behind the full
  // one and can be read correctly only if the first read ended at its exact boundary.
  DB_QUERYINFO empty{};
  ASSERT_EQ(0, CH_write_query_info(p.client, &empty));
  flush(p);

  // Left without initial values, so whatever the checks find was put there by the reader.
  DB_QUERYINFO got;
  ASSERT_EQ(0, CH_read_query_info(p.server, &got));
  ASSERT_EQ(2, got.table_count);
  EXPECT_EQ(u"vyr.owners", str(got.tables[1]));
  EXPECT_EQ(u"zone = 'Ä'", str(got.where));
  ASSERT_EQ(3, got.column_count);
  EXPECT_EQ(u"shape", str(got.columns[1]));
  EXPECT_EQ(nullptr, got.columns[2]);
  EXPECT_EQ(u"DISTINCT", str(got.prefix));
  EXPECT_EQ(nullptr, got.postfix);
  EXPECT_EQ(u"objectid", str(got.order));
  ASSERT_EQ(1, got.join_count);
  EXPECT_EQ(DB_JOIN_LEFT_OUTER, got.joins[0].join_kind);
  EXPECT_EQ(nullptr, got.joins[0].hint);
  EXPECT_EQ(u"ON parcels.owner = owners.id", str(got.joins[0].condition));
  EXPECT_EQ(u"vyr.owners", str(got.joins[0].right));
  EXPECT_EQ(DB_JOIN_ITEM_TABLE, got.joins[0].right_kind);
  EXPECT_EQ(1, got.paginate);
  EXPECT_EQ(5000000000LL, got.row_limit);
  EXPECT_EQ(-7, got.row_offset);
  EXPECT_EQ(4, got.query_kind);
  ASSERT_EQ(2, got.param_count);
  EXPECT_EQ(DB_CT_STRING, got.params[1].type);
  EXPECT_EQ(64, got.params[1].size);
  EXPECT_EQ(u"editor1.sel", str(got.logfile));
  // Freeing also clears the pointers, as the next check shows for the tables, and the same
  // structure then serves for the second read.
  CH_free_query_info(&got);
  EXPECT_EQ(nullptr, got.tables);

  ASSERT_EQ(0, CH_read_query_info(p.server, &got));
  EXPECT_EQ(0, got.table_count);
  EXPECT_EQ(nullptr, got.where);
  EXPECT_EQ(nullptr, got.logfile);
  EXPECT_EQ(0, got.param_count);
  CH_free_query_info(&got);
}

// XML searches (XPath, log-file and document-property searches) travel between peers of
// their release; with an earlier peer the record keeps its earlier form (nothing after
// the log-file name), and a query with any search is refused before anything is written.
TEST_P(OverEachTransport, QueryInfoCarriesXPathSearchesFromTheirRelease) {
  const VYRWCHAR* tables[] = {u"editor1.books"};
  // The second search has a null path, which must stay null while its table and column cross as
  // usual.
  const DB_XPATH_SEARCH searches[2] = {{u"editor1.books", u"doc", u"/book[title = \"stone\"]"},
                                       {u"books", u"notes", nullptr}};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = tables, q.logfile = u"sel";
  q.xpath_count = 2, q.xpath_searches = searches;
  const DB_XML_LOG_SEARCH logs[1] = {{u"books", u"doc", u"picked"}};
  q.xml_log_count = 1, q.xml_log_searches = logs;
  // One of the property numbers is negative, to show that the sign survives.
  const DB_XML_PROPERTY_SEARCH properties[2] = {{u"books", u"doc", 1}, {u"editor1.books", u"notes", -7}};
  q.property_count = 2, q.property_searches = properties;
  // A query with no searches at all, which is acceptable at both releases and serves as the
  // comparison for each.
  DB_QUERYINFO plain{};
  plain.table_count = 1, plain.tables = tables;
  {
    ChannelPair p(GetParam());
    // Both ends get the same release because it decides the form of the record. With different
    // ones the reader could expect search parts that were not sent, or leave them unread.
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_XPATH_SEARCHES));
    ASSERT_EQ(0, CH_set_release(p.server, CH_RELEASE_XPATH_SEARCHES));
    ASSERT_EQ(0, CH_write_query_info(p.client, &q));
    ASSERT_EQ(0, CH_write_query_info(p.client, &plain));
    ASSERT_EQ(0, CH_write_long(p.client, kMarker));
    flush(p);
    DB_QUERYINFO got;
    ASSERT_EQ(0, CH_read_query_info(p.server, &got));
    EXPECT_EQ(u"sel", str(got.logfile));
    ASSERT_EQ(2, got.xpath_count);
    EXPECT_EQ(u"editor1.books", str(got.xpath_searches[0].table));
    EXPECT_EQ(u"doc", str(got.xpath_searches[0].column));
    EXPECT_EQ(u"/book[title = \"stone\"]", str(got.xpath_searches[0].xpath));
    EXPECT_EQ(u"notes", str(got.xpath_searches[1].column));
    EXPECT_EQ(nullptr, got.xpath_searches[1].xpath);
    ASSERT_EQ(1, got.xml_log_count);
    EXPECT_EQ(u"books", str(got.xml_log_searches[0].table));
    EXPECT_EQ(u"doc", str(got.xml_log_searches[0].column));
    EXPECT_EQ(u"picked", str(got.xml_log_searches[0].logfile));
    ASSERT_EQ(2, got.property_count);
    EXPECT_EQ(u"books", str(got.property_searches[0].table));
    EXPECT_EQ(1, got.property_searches[0].property);
    EXPECT_EQ(u"editor1.books", str(got.property_searches[1].table));
    EXPECT_EQ(u"notes", str(got.property_searches[1].column));
    EXPECT_EQ(-7, got.property_searches[1].property);
    CH_free_query_info(&got);
    EXPECT_EQ(nullptr, got.xpath_searches);
    EXPECT_EQ(nullptr, got.xml_log_searches);
    EXPECT_EQ(nullptr, got.property_searches);
    // The structure last held searches, so the zero counts and the null pointer show that the
    // reader resets them for a query without any.
    ASSERT_EQ(0, CH_read_query_info(p.server, &got));
    EXPECT_EQ(0, got.xpath_count);
    EXPECT_EQ(nullptr, got.xpath_searches);
    EXPECT_EQ(0, got.xml_log_count);
    EXPECT_EQ(0, got.property_count);
    CH_free_query_info(&got);
    expect_marker(p.server);
  }
  {
    ChannelPair p(GetParam());
    // The release just below the first one that knows searches, which tests the boundary itself.
    ASSERT_EQ(0, CH_set_release(p.client, CH_RELEASE_XPATH_SEARCHES - 1));
    ASSERT_EQ(0, CH_set_release(p.server, CH_RELEASE_XPATH_SEARCHES - 1));
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_query_info(p.client, &q));
    // The query above carries all three kinds of search, so its refusal does not show that each
    // kind is checked. These two copies hold one kind each, log-file searches and property
    // searches.
    DB_QUERYINFO only_logs = plain, only_properties = plain;
    only_logs.xml_log_count = 1, only_logs.xml_log_searches = logs;
    only_properties.property_count = 2, only_properties.property_searches = properties;
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_query_info(p.client, &only_logs));
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_query_info(p.client, &only_properties));
    // After three refusals on the same channel this record must be the first to arrive, with the
    // marker directly behind it.
    ASSERT_EQ(0, CH_write_query_info(p.client, &plain));
    ASSERT_EQ(0, CH_write_long(p.client, kMarker));
    flush(p);
    DB_QUERYINFO got;
    ASSERT_EQ(0, CH_read_query_info(p.server, &got));
    EXPECT_EQ(0, got.xpath_count);
    CH_free_query_info(&got);
    expect_marker(p.server);
  }
}

TEST_P(OverEachTransport, ConstructRoundTripAndWritersRefuseBadCountsWithoutWriting) {
  ChannelPair p(GetParam());
  VYRWCHAR t0[] = u"gis.roads";
  VYRWCHAR* tables[] = {t0};
  VYRWCHAR where[] = u"class IN (1, 2)";
  DB_SQL_CONSTRUCT c{1, tables, where};
  DB_SQL_CONSTRUCT bad{-1, nullptr, nullptr};
  // A count of 2 with no array: the count alone is acceptable, so the writer has to look at the
  // pointer as well.
  DB_SQL_CONSTRUCT missing{2, nullptr, nullptr};
  DB_QUERYINFO badq{};
  // One above the limit, while the array behind it has a single entry. The writer must refuse the
  // count before it walks the array, or it would read past the end.
  badq.column_count = CH_LIST_MAX + 1;
  badq.columns = tables;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_construct(p.client, &bad));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_construct(p.client, &missing));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_query_info(p.client, &badq));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_input_desc(p.client, -1, nullptr));
  // The first bytes the server sees must be those of this record, since the four calls above were
  // refused.
  ASSERT_EQ(0, CH_write_construct(p.client, &c));
  ASSERT_EQ(0, CH_write_long(p.client, kMarker));
  flush(p);
  DB_SQL_CONSTRUCT got;
  ASSERT_EQ(0, CH_read_construct(p.server, &got));
  ASSERT_EQ(1, got.table_count);
  EXPECT_EQ(u"gis.roads", str(got.tables[0]));
  EXPECT_EQ(u"class IN (1, 2)", str(got.where));
  CH_free_construct(&got);
  expect_marker(p.server);
}

// Counts that no writer sends: nothing tells how much would follow, so the channel is lost
// (it never reads on out of step).
TEST_P(OverEachTransport, ImpossibleCountsLoseTheChannel) {
  // Pairs a sender that writes only the bad count with the reader that starts with that count. The
  // lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* name;
    int32_t (*send)(VYR_CHANNEL*);
    int32_t (*read)(VYR_CHANNEL*);
  };
  const Case cases[] = {
      {"negative table count", [](VYR_CHANNEL* c) { return CH_write_long(c, -1); },
       [](VYR_CHANNEL* c) {
         DB_SQL_CONSTRUCT k;
         return CH_read_construct(c, &k);
       }},
      {"table count above the limit", [](VYR_CHANNEL* c) { return CH_write_long(c, CH_LIST_MAX + 1); },
       [](VYR_CHANNEL* c) {
         DB_QUERYINFO q;
         return CH_read_query_info(c, &q);
       }},
      {"negative filter count", [](VYR_CHANNEL* c) { return CH_write_short(c, -3); },
       [](VYR_CHANNEL* c) {
         int16_t n;
         QO_FILTER* f;
         return CH_read_filter_array(c, &n, &f);
       }},
      {"negative parameter count", [](VYR_CHANNEL* c) { return CH_write_short(c, -1); },
       [](VYR_CHANNEL* c) {
         int16_t n;
         DB_INPUT_DESC* d;
         return CH_read_input_desc(c, &n, &d);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new pair for each case, because a lost channel cannot be used for the next one.
    ChannelPair p(GetParam());
    ASSERT_EQ(0, k.send(p.client));
    // More data follows the count, so the failure comes from the count and not from a channel that
    // ran dry. It also keeps a reader that accepts the count from waiting for its first bytes.
    ASSERT_EQ(0, CH_write_long(p.client, kMarker));
    flush(p);
    EXPECT_EQ(QO_NET_FAILURE, k.read(p.server));
    EXPECT_EQ(1, CH_is_lost(p.server));
  }
}

// A filter of kind 1 with its shape in a reference of its own, and one naming a row.
struct FilterFixture {
  KxCoordRef* ref = nullptr;
  char text[64] = "GEOGCS[\"vyr_wgs\"]";
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  COMPRESSED_FEATURE shape{};
  QO_FILTER f[2]{};
  FilterFixture() {
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    // The description points at the fixture's own array and not at allocated memory, so the
    // destructor has to detach it before the reference is freed.
    ref->description = text;
    ref->falsex = -400, ref->xyunits = 1e9, ref->srid = 4326;
    shape.fid = 77, shape.data = bytes, shape.data_size = 5, shape.coordref = ref;
    // Two marks are set so that the round trip can show which one crosses: the verify mark arrives
    // and the active mark does not.
    shape.flags = KX_SF_VERIFY | KX_SF_ACTIVE;
    // The lengths are in bytes and include the terminator: 11 characters plus one are 12 units, or
    // 24 bytes. Changing a name means changing its length too.
    std::memcpy(f[0].table, u"gis.parcels", 24);
    std::memcpy(f[0].column, u"shape", 12);
    f[0].filter_kind = QO_FILTER_KIND_SHAPE, f[0].shape = &shape, f[0].method = 8, f[0].truth = 1;
    std::strcpy(f[0].relation, "T********");
    std::memcpy(f[1].table, u"vyr.lots", 18);
    // This filter names a row, so its shape stays null from the initialisation. The row number is
    // above 32 bits.
    f[1].filter_kind = QO_FILTER_KIND_ROW, f[1].fid = 9000000000LL, f[1].method = 1;
  }
  ~FilterFixture() {
    // Without this the free function would be handed a pointer into this object.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

TEST_P(OverEachTransport, FilterArrayCarriesShapeReferenceVerifyMarkAndRowFilters) {
  ChannelPair p(GetParam());
  FilterFixture fx;
  ASSERT_EQ(0, CH_write_filter_array(p.client, 2, fx.f));
  // An empty array needs no pointer. It follows the full one and so also checks where the first
  // read ended.
  ASSERT_EQ(0, CH_write_filter_array(p.client, 0, nullptr));
  flush(p);
  int16_t n = 0;
  QO_FILTER* got = nullptr;
  ASSERT_EQ(0, CH_read_filter_array(p.server, &n, &got));
  ASSERT_EQ(2, n);
  EXPECT_EQ(u"gis.parcels", str(got[0].table));
  EXPECT_EQ(u"shape", str(got[0].column));
  EXPECT_EQ(8, got[0].method);
  EXPECT_EQ(1, got[0].truth);
  EXPECT_STREQ("T********", got[0].relation);
  ASSERT_NE(nullptr, got[0].shape);
  EXPECT_EQ(77, got[0].shape->fid);
  ASSERT_EQ(5, got[0].shape->data_size);
  EXPECT_EQ(0, std::memcmp(fx.bytes, got[0].shape->data, 5));
  // Masks out other flags and expects only the verify mark, although the sender had the active
  // mark set as well.
  EXPECT_EQ(KX_SF_VERIFY, got[0].shape->flags & (KX_SF_VERIFY | KX_SF_ACTIVE));
  ASSERT_NE(nullptr, got[0].shape->coordref);
  EXPECT_STREQ(fx.text, got[0].shape->coordref->description);
  EXPECT_EQ(4326, got[0].shape->coordref->srid);
  EXPECT_EQ(-400, got[0].shape->coordref->falsex);
  EXPECT_EQ(QO_FILTER_KIND_ROW, got[1].filter_kind);
  EXPECT_EQ(nullptr, got[1].shape);
  EXPECT_EQ(9000000000LL, got[1].fid);
  EXPECT_EQ(u"vyr.lots", str(got[1].table));
  // The count goes along with the array, since the shapes and references inside each filter must
  // be released too.
  CH_free_filter_array(n, got);
  ASSERT_EQ(0, CH_read_filter_array(p.server, &n, &got));
  EXPECT_EQ(0, n);
  // An empty array comes back as null, so there is nothing to free.
  EXPECT_EQ(nullptr, got);
}

TEST_P(OverEachTransport, FilterOfUnknownKindIsRefusedAfterTheWholeArray) {
  ChannelPair p(GetParam());
  FilterFixture fx;
  // Writers refuse what they cannot send, without writing.
  QO_FILTER bad = fx.f[0];
  // A filter of the shape kind without a shape.
  bad.shape = nullptr;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_filter_array(p.client, 1, &bad));
  bad = fx.f[1];
  bad.filter_kind = 5;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_filter_array(p.client, 1, &bad));
  // A peer that sends one anyway: the kind-5 record is written by hand as kind 2 would be.
  fx.f[1].filter_kind = QO_FILTER_KIND_ROW;
  // From here the array is written field by field, because the writer would refuse it. The order
  // must follow what the reader expects: the count as a short, then for each filter the table, the
  // column, three numbers starting with the kind, the relation, the row number and the number that
  // tells whether a shape follows.
  ASSERT_EQ(0, CH_write_short(p.client, 2));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, u"vyr.lots"));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, u""));
  for (int32_t v : {5, 0, 1}) ASSERT_EQ(0, CH_write_long(p.client, v));
  ASSERT_EQ(0, CH_write_string(p.client, ""));
  ASSERT_EQ(0, CH_write_int64(p.client, 12));
  // With 0 here the first record ends. The second record has 1 in this place and goes on with one
  // more number, the reference and the shape.
  ASSERT_EQ(0, CH_write_long(p.client, 0));
  // The second filter is a good shape filter: its shape must be read and freed.
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, u"gis.parcels"));
  ASSERT_EQ(0, CH_write_dynamic_string(p.client, u"shape"));
  for (int32_t v : {1, 2, 1}) ASSERT_EQ(0, CH_write_long(p.client, v));
  ASSERT_EQ(0, CH_write_string(p.client, ""));
  ASSERT_EQ(0, CH_write_int64(p.client, 0));
  ASSERT_EQ(0, CH_write_long(p.client, 1));
  ASSERT_EQ(0, CH_write_long(p.client, 0));
  ASSERT_EQ(0, CH_write_coordref(p.client, fx.ref));
  ASSERT_EQ(0, CH_write_compressed_feature(p.client, &fx.shape));
  ASSERT_EQ(0, CH_write_long(p.client, kMarker));
  flush(p);
  // The count and the pointer start out wrong, so the checks after the read prove that a refusal
  // resets both.
  int16_t n = 9;
  QO_FILTER* got = reinterpret_cast<QO_FILTER*>(&n);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_read_filter_array(p.server, &n, &got));
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, got);
  // The unknown kind came first, yet the second filter was read as well. The channel is in step
  // and can go on being used, unlike after an impossible count.
  expect_marker(p.server);
}

TEST_P(OverEachTransport, ParameterValuesOfEveryTypeAndNull) {
  ChannelPair p(GetParam());
  const DB_INPUT_DESC descs[] = {{DB_CT_SMALLINT, 2}, {DB_CT_INTEGER, 4}, {DB_CT_FLOAT, 4},
                                 {DB_CT_DOUBLE, 8},   {DB_CT_INT64, 8},   {DB_CT_DATE, 36},
                                 {DB_CT_STRING, 40},  {DB_CT_BLOB, 16},   {DB_CT_NSTRING, 40},
                                 {DB_CT_UUID, 38}};
  // Ten parameters. The descriptions, the values array and the buffers in out are matched by
  // position, so a new type has to be added at the same place in the first two.
  const int16_t n = int16_t(sizeof descs / sizeof descs[0]);
  DB_PARAM_VALUE* out = nullptr;
  ASSERT_EQ(0, MUB_allocate_parameter_pointers(n, descs, &out));
  int16_t s = -12;
  int32_t i = 2147483647;
  float f = 1.5f;
  double d = -2.25;
  int64_t big = -5000000000LL;
  DB_DATE_VALUE date{1, 2, 3, 4, 5, 126, 6, 7, 0};
  // 70000 bytes are more than a 16-bit length can express, so a narrowed length would come back as
  // 4464.
  std::vector<uint8_t> bytes(70000);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 7);
  DB_BLOB_VALUE blob{int32_t(bytes.size()), int32_t(bytes.size()), bytes.data()};
  VYRWCHAR text[] = u"Straße";
  // Position 8 is null and stands for the missing value. Position 9 uses the same text as position
  // 6, since a parameter of that type is passed as text too.
  void* values[] = {&s, &i, &f, &d, &big, &date, text, &blob, nullptr, text};
  std::vector<DB_PARAM_VALUE> in(n);
  // The indicator follows the pointer: a null pointer is marked as null, anything else as a value.
  for (int16_t k = 0; k < n; ++k) in[k] = {values[k], values[k] ? int16_t(DB_IND_VALUE) : int16_t(DB_IND_NULL)};
  MUB_ROW w{};
  w.param_count = n, w.params = descs, w.param_values = in.data();
  // Twice: the second execution's values replace the first's.
  std::thread writer([&] {
    EXPECT_EQ(0, MUB_write_parameter_data(p.client, &w));
    // Changed between the two writes, so the second execution differs from the first in this one
    // place. Only the writer thread touches the input while it runs, so no lock is needed.
    in[9].indicator = DB_IND_NULL;
    EXPECT_EQ(0, MUB_write_parameter_data(p.client, &w));
    EXPECT_EQ(0, CH_flush(p.client));
  });
  MUB_ROW r{};
  // The reader works with the same descriptions as the writer and fills the buffers allocated
  // above.
  r.param_count = n, r.params = descs, r.param_values = out;
  ASSERT_EQ(0, MUB_read_parameter_data(p.server, &r));
  EXPECT_EQ(s, *static_cast<int16_t*>(out[0].value));
  EXPECT_EQ(i, *static_cast<int32_t*>(out[1].value));
  EXPECT_EQ(f, *static_cast<float*>(out[2].value));
  EXPECT_EQ(d, *static_cast<double*>(out[3].value));
  EXPECT_EQ(big, *static_cast<int64_t*>(out[4].value));
  EXPECT_EQ(0, std::memcmp(&date, out[5].value, sizeof date));
  EXPECT_EQ(u"Straße", str(static_cast<VYRWCHAR*>(out[6].value)));
  const auto* b = static_cast<DB_BLOB_VALUE*>(out[7].value);
  ASSERT_EQ(70000, b->length);
  EXPECT_EQ(0, std::memcmp(bytes.data(), b->data, bytes.size()));
  EXPECT_EQ(DB_IND_NULL, out[8].indicator);
  EXPECT_EQ(DB_IND_VALUE, out[9].indicator);
  // Reads into the same buffers again. The last parameter must turn from value to null, and the
  // large value must arrive whole a second time.
  ASSERT_EQ(0, MUB_read_parameter_data(p.server, &r));
  writer.join();
  EXPECT_EQ(DB_IND_NULL, out[9].indicator);
  EXPECT_EQ(70000, static_cast<DB_BLOB_VALUE*>(out[7].value)->length);
  // Needs the same descriptions as the allocation, since they tell what each value holds.
  MUB_free_parameter_pointers(n, descs, out);

  const DB_INPUT_DESC shape_param[] = {{DB_CT_SHAPE, 0}};
  // A shape cannot be a parameter, so the allocation itself is refused and nothing has to be freed
  // afterwards.
  EXPECT_EQ(QO_INVALID_COLUMN_KIND, MUB_allocate_parameter_pointers(1, shape_param, &out));
}

// Columns of every kind a row can hold, a shape among them.
struct RowFixture {
  static constexpr int16_t kCols = 9;
  DB_COLUMN_DEF defs[kCols]{};
  void** values = nullptr;
  int16_t ind[kCols]{};
  MUB_ROW row{};
  RowFixture() {
    // The position in this list is the column number the tests use below: 1 is the text, 2 the
    // shape, 3 the blob, 4 the date and 6 the XML.
    const int32_t types[kCols] = {DB_CT_INTEGER, DB_CT_STRING, DB_CT_SHAPE, DB_CT_BLOB, DB_CT_DATE,
                                  DB_CT_INT64,   DB_CT_XML,    DB_CT_DOUBLE, DB_CT_CLOB};
    for (int16_t k = 0; k < kCols; ++k) {
      defs[k].type = types[k];
      // Only the text column has a size. It counts characters without the terminator, so its
      // buffer takes 9 units.
      defs[k].size = types[k] == DB_CT_STRING ? 8 : 0;
    }
    EXPECT_EQ(0, MUB_allocate_row_pointers(kCols, defs, &values));
    // The row only points at the fixture's arrays and owns none of them; the destructor frees the
    // values with the same definitions.
    row.column_count = kCols, row.columns = defs, row.values = values, row.indicators = ind;
  }
  ~RowFixture() { MUB_free_row_pointers(kCols, defs, values); }
};

TEST_P(OverEachTransport, OutOfBandRowWithAndWithoutItsLongValues) {
  ChannelPair p(GetParam());
  RowFixture w, r;
  *static_cast<int32_t*>(w.values[0]) = 42;
  // 8 characters and the terminator make 18 bytes, which fills the column to its limit.
  std::memcpy(w.values[1], u"8 chars!", 18);
  auto* shp = static_cast<COMPRESSED_FEATURE*>(w.values[2]);
  uint8_t form[3] = {9, 8, 7};
  shp->fid = 5;
  // The shape has to be given room for its 3 bytes before they are copied in.
  MUB_comp_feature_alloc_by_size(shp, 0, 3);
  std::memcpy(shp->data, form, 3);
  shp->data_size = 3;
  auto* blob = static_cast<DB_BLOB_VALUE*>(w.values[3]);
  blob->length = 1000;
  // Written directly into the buffer that came with the row, which therefore must offer at least
  // 1000 bytes.
  std::memset(blob->data, 0xab, 1000);
  *static_cast<DB_DATE_VALUE*>(w.values[4]) = {0, 30, 12, 17, 11, 126, 4, 350, 0};
  *static_cast<int64_t*>(w.values[5]) = 1LL << 40;
  auto* xml = static_cast<DB_BLOB_VALUE*>(w.values[6]);
  // The value is bytes with a length and no terminator, so the characters after the closing tag
  // must cross as well.
  xml->length = 7;
  std::memcpy(xml->data, "<a/>xyz", 7);
  // The seven columns filled above carry 2, and the last two, left as allocated, carry 1.
  const int16_t inds[RowFixture::kCols] = {2, 2, 2, 2, 2, 2, 2, 1, 1};
  std::memcpy(w.ind, inds, sizeof inds);

  ASSERT_EQ(SB_ROW_BLOBS_FOLLOW, MUB_write_out_of_band_row(p.client, &w.row, 1));
  // The same row once more, now without its long values. The writer gives the same result for both
  // calls, and here that result is no failure.
  ASSERT_EQ(SB_ROW_BLOBS_FOLLOW, MUB_write_out_of_band_row(p.client, &w.row, 0));
  ASSERT_EQ(0, CH_write_long(p.client, kMarker));
  flush(p);

  // The last argument has to match the one used for writing, as it tells the reader whether the
  // long values are on the channel.
  ASSERT_EQ(0, MUB_read_out_of_band_row(p.server, &r.row, 1));
  EXPECT_EQ(0, std::memcmp(inds, r.ind, sizeof inds));
  EXPECT_EQ(42, *static_cast<int32_t*>(r.values[0]));
  EXPECT_EQ(u"8 chars!", str(static_cast<VYRWCHAR*>(r.values[1])));
  auto* gs = static_cast<COMPRESSED_FEATURE*>(r.values[2]);
  EXPECT_EQ(5, gs->fid);
  ASSERT_EQ(3, gs->data_size);
  EXPECT_EQ(0, std::memcmp(form, gs->data, 3));
  auto* gb = static_cast<DB_BLOB_VALUE*>(r.values[3]);
  ASSERT_EQ(1000, gb->length);
  EXPECT_EQ(0xab, gb->data[999]);
  EXPECT_EQ(350, static_cast<DB_DATE_VALUE*>(r.values[4])->tm_yday);
  EXPECT_EQ(1LL << 40, *static_cast<int64_t*>(r.values[5]));
  auto* gx = static_cast<DB_BLOB_VALUE*>(r.values[6]);
  ASSERT_EQ(7, gx->length);
  EXPECT_EQ(0, std::memcmp("<a/>xyz", gx->data, 7));

  // Without its long values the reader leaves them to the caller and says so.
  EXPECT_EQ(SB_ROW_BLOBS_FOLLOW, MUB_read_out_of_band_row(p.server, &r.row, 0));
  // gb still points at the blob of the first row, whose length was 1000. The second read has set
  // it to 0, so old bytes are not taken for a new value.
  EXPECT_EQ(0, gb->length);
  expect_marker(p.server);
}

TEST_P(OverEachTransport, OutOfBandRowRefusalsAndOverlongText) {
  ChannelPair p(GetParam());
  RowFixture w, r;
  std::memset(w.ind, 0, sizeof w.ind);
  // With the text as the one column marked as a value, the refusal below can only come from that
  // column.
  w.ind[1] = DB_IND_VALUE;
  // A text without its terminator within the column is refused before anything is written.
  for (int k = 0; k < 9; ++k) static_cast<VYRWCHAR*>(w.values[1])[k] = u'x';
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, MUB_write_out_of_band_row(p.client, &w.row, 1));
  // A peer sending a longer text than the column holds loses the connection.
  for (int16_t k = 0; k < RowFixture::kCols; ++k) {
    if (k == 1) {
      ASSERT_EQ(0, CH_write_short(p.client, DB_IND_VALUE));
      // Nine characters for a column of 8. The bytes are written by hand, one indicator for each
      // column with the text behind its own, because the row writer refuses such a text.
      ASSERT_EQ(0, CH_write_dynamic_string(p.client, u"nine char"));
    } else {
      ASSERT_EQ(0, CH_write_short(p.client, DB_IND_NULL));
    }
  }
  ASSERT_EQ(0, CH_write_long(p.client, kMarker));
  flush(p);
  EXPECT_EQ(QO_NET_FAILURE, MUB_read_out_of_band_row(p.server, &r.row, 1));
  // The reader gives up on the channel here instead of cutting the text short, so the marker is
  // not read.
  EXPECT_EQ(1, CH_is_lost(p.server));
}

TEST_P(OverEachTransport, DirectBlobIntoMemoryThroughAFileAndDiscarded) {
  ChannelPair p(GetParam());
  std::vector<uint8_t> bytes(150000);
  // The pattern repeats every 251 bytes, which does not divide the piece size: 60000 leaves a
  // remainder of 11. Pieces that are swapped or repeated therefore do not match.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k % 251);
  std::thread writer([&] {
    // Three copies in a row, one for each way of reading below. A read that stops early or late
    // would spoil the size of the next.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(0, MUB_write_direct_blob(p.client, bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(0, CH_write_long(p.client, kMarker));
    EXPECT_EQ(0, CH_flush(p.client));
  });
  std::vector<uint8_t> mem(150000), piece(60000);
  int32_t size = 0;
  // The writer puts the size first. The caller reads it and hands it on, so it can choose where
  // the bytes go before they arrive.
  ASSERT_EQ(0, CH_read_long(p.server, &size));
  DB_BLOB_VALUE v{0, int32_t(mem.size()), mem.data()};
  ASSERT_EQ(0, MUB_read_direct_blob(p.server, size, 0, nullptr, &v));
  EXPECT_EQ(bytes, mem);
  ASSERT_EQ(0, CH_read_long(p.server, &size));
  FILE* f = std::tmpfile();
  ASSERT_NE(nullptr, f);
  // With a file the value serves only as a buffer. 150000 bytes through 60000 take at least three
  // rounds, the last with 30000.
  DB_BLOB_VALUE through{0, int32_t(piece.size()), piece.data()};
  ASSERT_EQ(0, MUB_read_direct_blob(p.server, size, 0, f, &through));
  std::rewind(f);
  // One byte more than expected, so a file that is too long makes fread return 150001 and fails
  // the check. The extra byte is dropped before the comparison.
  std::vector<uint8_t> back(bytes.size() + 1);
  EXPECT_EQ(bytes.size(), std::fread(back.data(), 1, back.size(), f));
  back.pop_back();
  EXPECT_EQ(bytes, back);
  std::fclose(f);
  ASSERT_EQ(0, CH_read_long(p.server, &size));
  // When discarding, neither a file nor a value is needed. The bytes are still taken off the
  // channel, which the marker right behind them proves.
  EXPECT_EQ(0, MUB_read_direct_blob(p.server, size, 1, nullptr, nullptr));
  expect_marker(p.server);
  writer.join();
}

}  // namespace
