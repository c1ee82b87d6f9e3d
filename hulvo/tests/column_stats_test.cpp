// The distinct values of request 189 as they go out: narrow texts for text columns, wide
// ones for wide-text columns, each list led by the column's width.
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

TEST(ColumnStatsDistinct, TextsGoOutInTheFormOfTheirKind) {
  struct Case {
    int32_t kind;
    bool narrow;
  } cases[] = {{5, true}, {14, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    fake_be_reset();
    fake_be_set_int("stats_distinct_kind", k.kind);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    VYR_CHANNEL* ch = c.channel();
    const VYRWCHAR* tables[] = {u"gis.parcels"};
    const VYRWCHAR* columns[] = {u"zone"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 1, q.columns = columns;
    ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_CALCULATE_TABLE_STATS));
    ASSERT_EQ(0, CH_write_long(ch, created[0]));
    ASSERT_EQ(0, CH_write_nstring(ch, u"zone"));
    ASSERT_EQ(0, CH_write_long(ch, 0x20));
    ASSERT_EQ(0, CH_write_query_info(ch, &q));
    ASSERT_EQ(0, CH_write_long(ch, 0));
    int32_t rc = -1, count = 0, kind = 0, width = 0;
    ASSERT_EQ(0, CH_read_long(ch, &rc));
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, CH_read_long(ch, &count));
    ASSERT_EQ(2, count);
    ASSERT_EQ(0, CH_read_long(ch, &kind));
    EXPECT_EQ(k.kind, kind);
    ASSERT_EQ(0, CH_read_long(ch, &width));
    EXPECT_EQ(12, width);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) {
      int32_t rows = 0;
      ASSERT_EQ(0, CH_read_long(ch, &rows));
      if (k.narrow) {
        char text[32] = {};
        ASSERT_EQ(0, CH_read_string(ch, text, sizeof text));
        texts.emplace_back(text);
      } else {
        VYRWCHAR text[32] = {};
        ASSERT_EQ(0, CH_read_safe_string(ch, text, 32));
        std::u16string w(text);
        texts.emplace_back(w.begin(), w.end());
      }
    }
    EXPECT_EQ((std::vector<std::string>{"seven", "nine"}), texts);
    int32_t id = 0;
    EXPECT_EQ(0, c.connection_id_get(&id)) << "in step after the list";
    s.disconnect_and_join();
  }
}

}  // namespace
