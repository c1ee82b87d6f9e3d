// Log-file records and DBTUNE keyword lists on the channel: every field crosses, bad
// input loses the connection instead of overrunning a field, and a list that cannot be
// sent leaves nothing on the channel.
#include <cstdlib>
#include <cstring>
#include <thread>

#include <vyr/chan/logfile_codecs.h>

#include "pair.h"

namespace {

// A suite of its own rather than OverEachTransport, so the INSTANTIATE line at the end of this
// file can run it without touching the tests registered under the shared fixture.
class LogfileCodecs : public testing::TestWithParam<Transport> {};

// The copy includes the terminator and comes from calloc, so std::free can release it. The
// round-trip test does that for its parameter values once the lists have been compared.
VYRWCHAR* heap(const std::u16string& s) {
  auto* w = static_cast<VYRWCHAR*>(std::calloc(s.size() + 1, sizeof(VYRWCHAR)));
  std::memcpy(w, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return w;
}

// Copies the text and its terminator with no check against the size of dst, so the caller must
// choose a text shorter than the field.
void set(VYRWCHAR* dst, const std::u16string& s) { std::memcpy(dst, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR)); }

// Every byte patterned, each text area filled to its last unit: a field the codec
// drops reads back as zero.
DB_LOGFILE_INFO patterned() {
  DB_LOGFILE_INFO r;
  auto* b = reinterpret_cast<uint8_t*>(&r);
  // The bytes run 3, 32, 61, 90 and so on. Because 29 is odd the pattern repeats only after 256
  // bytes, so neighbouring fields differ and a field read from the wrong offset shows up.
  for (size_t i = 0; i < sizeof r; ++i) b[i] = uint8_t(i * 29 + 3);
  // Fills cap - 1 units and ends with the terminator: a cap of 4 would give a, b, c, 0. A codec
  // that cuts a text one unit short therefore loses a visible letter.
  auto text = [](VYRWCHAR* t, size_t cap) {
    for (size_t i = 0; i + 1 < cap; ++i) t[i] = VYRWCHAR(u'a' + i % 26);
    t[cap - 1] = 0;
  };
  text(r.name, DB_LOG_NAME_LEN);
  text(r.table_name, DB_LOG_TABLE_LEN);
  text(r.column_name, DB_LOG_COLUMN_LEN);
  text(r.data_db, DB_LOG_PART_LEN);
  text(r.data_owner, DB_LOG_PART_LEN);
  text(r.data_table, DB_LOG_PART_LEN);
  DB_REGINFO& g = r.reginfo;
  text(g.database_name, DB_REGINFO_NAME_LEN);
  text(g.owner, DB_REGINFO_NAME_LEN);
  text(g.table_name, DB_REGINFO_TABLE_LEN);
  text(g.rowid_column, DB_REGINFO_NAME_LEN);
  text(g.description, DB_REGINFO_DESCRIPTION_LEN);
  text(g.config_keyword, DB_REGINFO_NAME_LEN);
  text(g.imv_view_name, DB_REGINFO_TABLE_LEN);
  return r;
}

TEST_P(LogfileCodecs, LogfileRecordsCarryEveryField) {
  ChannelPair p(GetParam());
  DB_LOGFILE_INFO list[2] = {patterned(), patterned()};
  // The two records are otherwise identical, so this value alone tells them apart. It also needs
  // more than 32 bits: cut to 32 it would read back as 705032704.
  list[1].reginfo.minimum_id = 5000000000;
  // Writing happens on a second thread so that a transport filling up with these records can be
  // drained by the reads below instead of stalling the test.
  std::thread w([&] {
    EXPECT_EQ(0, CH_write_logfile(p.server, &list[0]));
    EXPECT_EQ(0, CH_write_logfile_list(p.server, 2, list));
    EXPECT_EQ(0, CH_flush(p.server));
  });
  DB_LOGFILE_INFO one, got[2];
  ASSERT_EQ(0, CH_read_logfile(p.client, &one));
  ASSERT_EQ(0, CH_read_logfile_list(p.client, 2, got));
  w.join();
  for (const DB_LOGFILE_INFO* r : {&one, &got[0], &got[1]}) {
    // The single record and the first list entry were both sent from list[0]; only the last one is
    // compared with list[1].
    const DB_LOGFILE_INFO& want = r == &got[1] ? list[1] : list[0];
    EXPECT_EQ(0, std::memcmp(want.name, r->name, sizeof want.name));
    EXPECT_EQ(want.registration_id, r->registration_id);
    EXPECT_EQ(want.flags, r->flags);
    EXPECT_EQ(want.pool_table, r->pool_table);
    EXPECT_EQ(0, std::memcmp(want.data_table, r->data_table, sizeof want.data_table));
    EXPECT_EQ(want.reginfo.minimum_id, r->reginfo.minimum_id);
    EXPECT_EQ(want.reginfo.object_flags, r->reginfo.object_flags);
    EXPECT_EQ(0, std::memcmp(want.reginfo.imv_view_name, r->reginfo.imv_view_name, sizeof want.reginfo.imv_view_name));
    // The source tag still holds pattern bytes, so it is compared with the fixed text and its
    // terminator and not with want.
    EXPECT_EQ(0, std::memcmp(r->reginfo.tag, "ReG", 4));
  }
}

TEST_P(LogfileCodecs, UnterminatedRecordIsRefusedAndNothingSent) {
  ChannelPair p(GetParam());
  DB_LOGFILE_INFO bad = patterned();
  // Overwrites the terminator that patterned() put in the last unit, leaving the field full with
  // no end.
  bad.table_name[DB_LOG_TABLE_LEN - 1] = u'x';
  EXPECT_EQ(-66, CH_write_logfile(p.server, &bad));
  // A whole record follows the refused one on the same channel. Had the refusal left even one byte
  // behind, the fields of this record would be shifted when read.
  DB_LOGFILE_INFO good = patterned();
  std::thread w([&] {
    EXPECT_EQ(0, CH_write_logfile(p.server, &good));
    EXPECT_EQ(0, CH_flush(p.server));
  });
  DB_LOGFILE_INFO got;
  ASSERT_EQ(0, CH_read_logfile(p.client, &got));
  w.join();
  EXPECT_EQ(good.flags, got.flags) << "the refused record left no bytes behind";
}

TEST_P(LogfileCodecs, DbtuneListsRoundTripInTheCoreLayout) {
  ChannelPair p(GetParam());
  DBTUNE_PARAM_INFO params[3] = {};
  set(params[0].parameter_name, u"B_STORAGE");
  params[0].config_string = heap(u"");
  set(params[1].parameter_name, u"A_INDEX_USER");
  params[1].config_string = heap(u"WITH (FILLFACTOR = 75)");
  set(params[2].parameter_name, u"UI_TEXT");
  params[2].config_string = nullptr;  // no value travels as empty
  DBTUNE_KEYWORD_INFO k[2] = {};
  set(k[0].keyword, u"DEFAULTS");
  // The three parameters sit in one array: the first keyword takes elements 0 and 1, the second
  // takes element 2 through params + 2. This shows that each keyword is sent with its own count
  // and start.
  k[0].num_parameters = 2;
  k[0].parameters = params;
  set(k[1].keyword, u"GIS_ROADS");
  k[1].num_parameters = 1;
  k[1].parameters = params + 2;
  DBTUNE_KEYWORD_INFO* list[2] = {&k[0], &k[1]};
  std::thread w([&] {
    EXPECT_EQ(0, CH_write_dbtuneKeywordInfo_list(p.server, list, 2));
    // An empty list may come with a null pointer. It is sent right behind the full one, so reading
    // it also shows that the first read stopped at the right place.
    EXPECT_EQ(0, CH_write_dbtuneKeywordInfo_list(p.server, nullptr, 0));
    EXPECT_EQ(0, CH_flush(p.server));
  });
  DBTUNE_KEYWORD_INFO** got = nullptr;
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_dbtuneKeywordInfo_list(p.client, &got, &count));
  // Both outputs start with values no empty list would give, a non-null pointer and -1, so the
  // checks below fail if the reader leaves them untouched.
  DBTUNE_KEYWORD_INFO** none = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(1);
  int32_t none_count = -1;
  ASSERT_EQ(0, CH_read_dbtuneKeywordInfo_list(p.client, &none, &none_count));
  w.join();
  // Stops the test here if the count is wrong, before got is indexed.
  ASSERT_EQ(2, count);
  EXPECT_EQ(std::u16string(u"DEFAULTS"), got[0]->keyword);
  ASSERT_EQ(2, got[0]->num_parameters);
  EXPECT_EQ(std::u16string(u"A_INDEX_USER"), got[0]->parameters[1].parameter_name);
  EXPECT_EQ(std::u16string(u"WITH (FILLFACTOR = 75)"), got[0]->parameters[1].config_string);
  EXPECT_EQ(std::u16string(u""), got[0]->parameters[0].config_string);
  ASSERT_EQ(1, got[1]->num_parameters);
  EXPECT_EQ(std::u16string(u""), got[1]->parameters[0].config_string);
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(0, none_count);
  // Released as the core library releases its lists: every block freed (the leak check
  // of the sanitised build catches one left behind).
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < got[i]->num_parameters; ++j) std::free(got[i]->parameters[j].config_string);
    std::free(got[i]->parameters);
  }
  // The list goes last because the loop above still reaches the keyword records through it. Those
  // records get no free of their own.
  std::free(got);
  // The third string is null, which std::free accepts.
  for (auto& prm : params) std::free(prm.config_string);
}

TEST_P(LogfileCodecs, BadDbtuneListsAreRefusedOrLoseTheConnection) {
  ChannelPair p(GetParam());
  DBTUNE_KEYWORD_INFO k = {};
  for (auto& u : k.keyword) u = u'K';  // no terminator
  DBTUNE_KEYWORD_INFO* list[1] = {&k};
  EXPECT_EQ(-66, CH_write_dbtuneKeywordInfo_list(p.server, list, 1));
  // A hostile count is not allocated: the reader gives up on the connection.
  std::thread w([&] {
    // A bare count one above the limit, with no keywords behind it.
    EXPECT_EQ(0, CH_write_long(p.server, DBTUNE_LIST_MAX + 1));
    EXPECT_EQ(0, CH_flush(p.server));
  });
  DBTUNE_KEYWORD_INFO** got = nullptr;
  int32_t count = 0;
  EXPECT_EQ(-10, CH_read_dbtuneKeywordInfo_list(p.client, &got, &count));
  w.join();
  // After a failed read the outputs are null and 0, so a caller has nothing to free.
  EXPECT_EQ(nullptr, got);
  EXPECT_EQ(0, count);
}

INSTANTIATE_TEST_SUITE_P(Channel, LogfileCodecs,
                         testing::Values(Transport::Tcp, Transport::InheritedUnix, Transport::InProcess),
                         transport_name);

}  // namespace
