/*
 * Checks that archive, XML and raster constraint records survive the trip from the server end of a
 * channel pair to the client end. A test queues its writes, flushes once and reads in the same
 * order, since the records follow each other on one stream. Malformed records are put together
 * from raw longs and strings instead of the record writers. Arrays and texts that a reader
 * allocates belong to the test, which frees them before it reuses the pointer.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/errors.h>

#include "pair.h"

namespace {

// Copies at most cap - 1 characters and always terminates: with cap 4, "abcdef" becomes "abc". cap
// counts characters, not bytes, and must be at least 1, or cap - 1 would wrap around.
void xput(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy_n(s.data(), n, dst);
  dst[n] = 0;
}

// Stops at the first terminator, so comparisons through it ignore whatever lies behind the text in
// a fixed-size array.
std::u16string text_of(const VYRWCHAR* s) { return std::u16string(s); }

// Derives the remaining fields from id: 3 gives alias 103 and excluded 1, 2 gives alias 102 and
// excluded 0. Alias and id differ, so a codec that swapped them would be caught.
DB_XMLINDEX_TAG xml_tag(const std::u16string& path, int32_t type, int32_t id) {
  DB_XMLINDEX_TAG t{};
  xput(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, path);
  t.data_type = type;
  t.tag_alias = id + 100;
  xput(t.description, DB_XMLINDEX_DESCRIPTION_LEN, u"d" + path);
  t.is_excluded = id % 2;
  t.tag_id = id;
  return t;
}

void expect_same_index(const DB_XMLINDEX_INFO& sent, const DB_XMLINDEX_INFO& got) {
  EXPECT_EQ(sent.index_id, got.index_id);
  EXPECT_EQ(sent.index_type, got.index_type);
  EXPECT_EQ(text_of(sent.owner), text_of(got.owner));
  EXPECT_EQ(text_of(sent.index_name), text_of(got.index_name));
  EXPECT_EQ(text_of(sent.description), text_of(got.description));
  // Fatal, because the loop indexes got.tags by the sent count. It ends only this helper; the
  // calling test goes on.
  ASSERT_EQ(sent.tag_count, got.tag_count);
  for (int32_t i = 0; i < sent.tag_count; ++i) {
    EXPECT_EQ(text_of(sent.tags[i].tag_name), text_of(got.tags[i].tag_name)) << i;
    EXPECT_EQ(sent.tags[i].data_type, got.tags[i].data_type) << i;
    EXPECT_EQ(sent.tags[i].tag_alias, got.tags[i].tag_alias) << i;
    EXPECT_EQ(text_of(sent.tags[i].description), text_of(got.tags[i].description)) << i;
    EXPECT_EQ(sent.tags[i].is_excluded, got.tags[i].is_excluded) << i;
    EXPECT_EQ(sent.tags[i].tag_id, got.tags[i].tag_id) << i;
  }
}

TEST_P(OverEachTransport, ArchiveRecordCarriesEveryField) {
  ChannelPair p(GetParam());
  DB_ARCHIVE_INFO sent{};
  sent.reserved = 5;
  xput(sent.table_name, DB_ARCHIVE_TABLE_LEN, std::u16string(DB_ARCHIVE_TABLE_LEN - 1, u't'));  // at its bound
  xput(sent.history_table_name, DB_ARCHIVE_TABLE_LEN, u"owner.parcels_h");
  xput(sent.from_date, DB_ARCHIVE_COLUMN_LEN, u"valid_from");
  xput(sent.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  xput(sent.history_rowid_column, DB_ARCHIVE_COLUMN_LEN, u"objectid");
  sent.archive_date = 4102444800LL;  // beyond 32 bits
  // Negative on purpose: the flags must fit 32 bits, as the next test shows, and have to come back
  // with their sign, not as 4294967294.
  sent.archive_flags = -2;
  ASSERT_EQ(0, CH_write_archive(p.server, &sent));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_ARCHIVE_INFO got;
  // Fills the record with junk, so that a field the reader leaves alone shows up as 0x5a bytes
  // instead of a lucky zero.
  std::memset(&got, 0x5a, sizeof got);
  ASSERT_EQ(0, CH_read_archive(p.client, &got));
  EXPECT_EQ(5, got.reserved);
  EXPECT_EQ(text_of(sent.table_name), text_of(got.table_name));
  EXPECT_EQ(text_of(sent.history_table_name), text_of(got.history_table_name));
  EXPECT_EQ(text_of(sent.from_date), text_of(got.from_date));
  EXPECT_EQ(text_of(sent.to_date), text_of(got.to_date));
  EXPECT_EQ(text_of(sent.history_rowid_column), text_of(got.history_rowid_column));
  EXPECT_EQ(sent.archive_date, got.archive_date);
  EXPECT_EQ(-2, got.archive_flags);
  EXPECT_EQ(0, got.archiving_regid) << "the record is zeroed first";
}

TEST_P(OverEachTransport, ArchiveFlagsBeyond32BitsAreNotSent) {
  ChannelPair p(GetParam());
  DB_ARCHIVE_INFO sent{};
  // The low 32 bits of 2^33 are all zero, so a silent cut would send a plausible 0; the writer has
  // to report the value instead.
  sent.archive_flags = int64_t(1) << 33;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, CH_write_archive(p.server, &sent));
}

TEST_P(OverEachTransport, XmlIndexAndColumnCarryTheirTags) {
  ChannelPair p(GetParam());
  // The middle name fills its array up to the terminator, and the tags around it show that a
  // full-length name does not shift its neighbours.
  DB_XMLINDEX_TAG tags[3] = {xml_tag(u"/doc/title", 1, 1), xml_tag(std::u16string(DB_XMLINDEX_TAG_NAME_LEN - 1, u'p'), 2, 2),
                             xml_tag(u"/doc/@id", 3, 3)};
  DB_XMLINDEX_INFO index{};
  index.index_id = 9;
  index.index_type = 2;
  xput(index.owner, DB_XMLINDEX_NAME_LEN, u"editor");
  xput(index.index_name, DB_XMLINDEX_NAME_LEN, u"docs_ix");
  xput(index.description, DB_XMLINDEX_DESCRIPTION_LEN, u"titles");
  index.tag_count = 3;
  index.tags = tags;
  // An index without tags: count 0 and a null array, which must come back as null too.
  DB_XMLINDEX_INFO empty{};
  empty.index_type = 1;
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 4;
  xput(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"editor.docs");
  xput(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"body");
  xput(column.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"DEFAULTS");
  column.minimum_id = 1000;
  column.xflags = 0x82;
  ASSERT_EQ(0, CH_write_xml_index(p.server, &index));
  ASSERT_EQ(0, CH_write_xml_index(p.server, &empty));
  ASSERT_EQ(0, CH_write_xml_column(p.server, &column, &index, u"http://example.org/doc.xsd"));
  // Neither an index nor a schema is required; the second pass of the loop below reads this
  // record.
  ASSERT_EQ(0, CH_write_xml_column(p.server, &column, nullptr, nullptr));
  ASSERT_EQ(0, CH_flush(p.server));

  DB_XMLINDEX_INFO got{};
  ASSERT_EQ(0, CH_read_xml_index(p.client, &got));
  expect_same_index(index, got);
  // The next read reuses got and is expected to leave tags null, so the first array has to be
  // freed while its address is still known.
  CH_xml_index_free_tags(&got);
  ASSERT_EQ(0, CH_read_xml_index(p.client, &got));
  expect_same_index(empty, got);
  EXPECT_EQ(nullptr, got.tags);

  for (bool with_index : {true, false}) {
    SCOPED_TRACE(with_index ? "with its index" : "without an index");
    DB_XMLCOLUMN_INFO col;
    DB_XMLINDEX_INFO* got_index = nullptr;
    VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN];
    ASSERT_EQ(0, CH_read_xml_column(p.client, &col, &got_index, schema));
    EXPECT_EQ(4, col.column_id);
    EXPECT_EQ(text_of(column.table_name), text_of(col.table_name));
    EXPECT_EQ(text_of(column.column_name), text_of(col.column_name));
    EXPECT_EQ(text_of(column.config_keyword), text_of(col.config_keyword));
    EXPECT_EQ(1000, col.minimum_id);
    EXPECT_EQ(0x82, col.xflags);
    // A missing schema arrives as an empty string, so the buffer is terminated in both passes.
    EXPECT_EQ(with_index ? std::u16string(u"http://example.org/doc.xsd") : std::u16string(), text_of(schema));
    if (with_index) {
      ASSERT_NE(nullptr, got_index);
      expect_same_index(index, *got_index);
      // column.index_id was left at 0 on the sending side; the 9 comes from the index that
      // travelled with the column.
      EXPECT_EQ(9, col.index_id);
    } else {
      EXPECT_EQ(nullptr, got_index);
    }
    // The tags go first, since their address is held in the struct freed on the next line. In the
    // second pass both calls get null.
    CH_xml_index_free_tags(got_index);
    std::free(got_index);
  }
}

// A document's tag list: every field of each tag, and no array for none.
TEST_P(OverEachTransport, XmlTagArrayCarriesEveryTag) {
  ChannelPair p(GetParam());
  DB_XMLINDEX_TAG tags[2] = {xml_tag(u"/doc/title", 1, 5), xml_tag(u"/doc/@id", 3, 6)};
  ASSERT_EQ(0, CH_write_xml_tag_array(p.server, 2, tags));
  ASSERT_EQ(0, CH_write_xml_tag_array(p.server, 0, nullptr));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_XMLINDEX_TAG* got = nullptr;
  // The reader is told the count by its caller, here the same 2 that was given to the writer.
  ASSERT_EQ(0, CH_read_xml_tag_array(p.client, 2, &got));
  ASSERT_NE(nullptr, got);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(text_of(tags[i].tag_name), text_of(got[i].tag_name));
    EXPECT_EQ(tags[i].data_type, got[i].data_type);
    EXPECT_EQ(tags[i].tag_id, got[i].tag_id);
  }
  std::free(got);
  // got still holds the address freed above, so finding null afterwards proves that the reader
  // cleared it.
  ASSERT_EQ(0, CH_read_xml_tag_array(p.client, 0, &got));
  EXPECT_EQ(nullptr, got);
  // No bytes are left on the channel for this call; the negative count alone has to make it fail.
  EXPECT_NE(0, CH_read_xml_tag_array(p.client, -1, &got));
}

TEST_P(OverEachTransport, XmlDocumentsAndSchemasKeepTheirBytes) {
  ChannelPair p(GetParam());
  const std::string doc = "<doc><title>a\0b</title></doc>";
  const std::string big(200000, 'x');  // more than one piece
  ASSERT_EQ(0, CH_write_xmldoc(p.server, doc.data(), int32_t(doc.size())));
  ASSERT_EQ(0, CH_write_xmldoc(p.server, nullptr, 0));
  ASSERT_EQ(0, CH_write_xml_schema(p.server, u"http://example.org/doc.xsd", big.data(), int32_t(big.size())));
  ASSERT_EQ(0, CH_flush(p.server));
  char* text = nullptr;
  int32_t length = -1;
  ASSERT_EQ(0, CH_read_xmldoc(p.client, &text, &length));
  EXPECT_EQ(doc, std::string(text, size_t(length)));
  // The reader puts a terminator behind the counted bytes, so the text can also be used as a C
  // string; length does not include it.
  EXPECT_EQ(0, text[length]);
  std::free(text);
  ASSERT_EQ(0, CH_read_xmldoc(p.client, &text, &length));
  EXPECT_EQ(0, length);
  // An empty document is still an allocated buffer holding just the terminator, not null, and has
  // to be freed like any other.
  EXPECT_EQ(0, text[0]);
  std::free(text);
  VYRWCHAR location[CH_XML_SCHEMA_LOCATION_LEN];
  ASSERT_EQ(0, CH_read_xml_schema(p.client, location, &text, &length));
  EXPECT_EQ(std::u16string(u"http://example.org/doc.xsd"), text_of(location));
  EXPECT_EQ(big, std::string(text, size_t(length)));
  std::free(text);
}

// Malformed counts and flags fail the read and leave nothing allocated.
TEST_P(OverEachTransport, MalformedXmlRecordsAreRefused) {
  // Chooses which reader gets the bytes. The parts are written in wire order: column head, index
  // head, document length. A column whose presence flag is 1 is therefore followed by the index
  // head, while a flag of 2 ends the data, as the reader should stop there.
  enum class Read { Index, Column, Document };
  struct Case {
    const char* name;
    Read read;
    int32_t presence;   // of the column's index; -1 no column head
    int32_t tag_count;  // of the index head; 0 no index head
  } cases[] = {{"negative tag count", Read::Index, -1, -1},
               {"index presence neither 0 nor 1", Read::Column, 2, 0},
               {"the column's index with a negative tag count", Read::Column, 1, -1},
               {"negative document length", Read::Document, -1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChannelPair p(GetParam());
    if (k.presence >= 0) {
      // The layout has to match what CH_read_xml_column expects, so that k.presence lands where
      // the reader looks for the flag.
      ASSERT_EQ(0, CH_write_long(p.server, 1));
      for (int i = 0; i < 3; ++i) ASSERT_EQ(0, CH_write_nstring(p.server, u"n"));
      ASSERT_EQ(0, CH_write_long(p.server, 0));
      ASSERT_EQ(0, CH_write_long(p.server, k.presence));
    }
    if (k.tag_count != 0) {
      // The same index head serves alone for the index reader and behind a column head for the
      // column reader.
      ASSERT_EQ(0, CH_write_long(p.server, 0));
      ASSERT_EQ(0, CH_write_long(p.server, 2));
      for (int i = 0; i < 3; ++i) ASSERT_EQ(0, CH_write_nstring(p.server, u"n"));
      ASSERT_EQ(0, CH_write_long(p.server, k.tag_count));
    }
    if (k.read == Read::Document) {
      ASSERT_EQ(0, CH_write_long(p.server, -1));
    }
    ASSERT_EQ(0, CH_flush(p.server));
    if (k.read == Read::Index) {
      DB_XMLINDEX_INFO got{};
      EXPECT_NE(0, CH_read_xml_index(p.client, &got));
      EXPECT_EQ(nullptr, got.tags);
    } else if (k.read == Read::Column) {
      DB_XMLCOLUMN_INFO column{};
      // got starts out pointing at a local, so a null afterwards shows that the reader reset it.
      // The reader must not free what it finds there.
      DB_XMLINDEX_INFO dummy{};
      DB_XMLINDEX_INFO* got = &dummy;
      VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN];
      EXPECT_NE(0, CH_read_xml_column(p.client, &column, &got, schema));
      EXPECT_EQ(nullptr, got) << "nothing is left allocated";
    } else {
      // Like dummy above: a non-null start makes the null check meaningful.
      char marker = 0;
      char* text = &marker;
      int32_t length = 0;
      EXPECT_NE(0, CH_read_xmldoc(p.client, &text, &length));
      EXPECT_EQ(nullptr, text);
    }
  }
}

TEST_P(OverEachTransport, RasterConstraintCarriesItsBands) {
  ChannelPair p(GetParam());
  // Out of order on purpose: the order of the bands has to survive, not just the set.
  int32_t bands[] = {3, 1, 2};
  QO_RASTERCONSTRAINT sent{};
  sent.level = 2;
  sent.band_count = 3;
  sent.bands = bands;
  sent.has_window = 1;
  sent.window[0] = 1, sent.window[1] = 2, sent.window[2] = 5, sent.window[3] = 6;
  sent.order = -1;
  // No band list: a count of 0 with a null array, to be read back the same way.
  QO_RASTERCONSTRAINT all_bands{};
  all_bands.order = 1;
  ASSERT_EQ(0, CH_write_raster_constraint(p.server, &sent));
  ASSERT_EQ(0, CH_write_raster_constraint(p.server, &all_bands));
  ASSERT_EQ(0, CH_flush(p.server));
  QO_RASTERCONSTRAINT got;
  ASSERT_EQ(0, CH_read_raster_constraint(p.client, &got));
  EXPECT_EQ(2, got.level);
  ASSERT_EQ(3, got.band_count);
  EXPECT_EQ(0, std::memcmp(bands, got.bands, sizeof bands));
  EXPECT_EQ(1, got.has_window);
  EXPECT_EQ(0, std::memcmp(sent.window, got.window, sizeof sent.window));
  EXPECT_EQ(-1, got.order);
  // The second read overwrites got, bands included, so the first list is released here.
  std::free(got.bands);
  ASSERT_EQ(0, CH_read_raster_constraint(p.client, &got));
  EXPECT_EQ(0, got.band_count);
  EXPECT_EQ(nullptr, got.bands);
  EXPECT_EQ(1, got.order);
}

TEST_P(OverEachTransport, RasterConstraintWithANegativeBandCountIsRefused) {
  ChannelPair p(GetParam());
  // By hand: the level, then a band count of -2. Nothing follows, since the reader has to give up
  // at the count.
  ASSERT_EQ(0, CH_write_long(p.server, 0));
  ASSERT_EQ(0, CH_write_long(p.server, -2));
  ASSERT_EQ(0, CH_flush(p.server));
  QO_RASTERCONSTRAINT got;
  EXPECT_NE(0, CH_read_raster_constraint(p.client, &got));
  // got was uninitialised, so the reader must set bands to null even when it fails; a caller may
  // then free it without checking.
  EXPECT_EQ(nullptr, got.bands);
}

}  // namespace
