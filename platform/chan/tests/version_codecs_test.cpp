/*
 * Round-trips state and version records over a channel pair: the server end writes and flushes,
 * the client end reads, and the copy is compared with the original. state() and version() build
 * the samples. The release set on an end decides how wide state ids are, so both ends get the same
 * one before records pass between them. The last test writes a state's fields by hand, with a
 * lineage size out of step with its id count.
 */
#include <cstdlib>
#include <cstring>

#include <vyr/chan/version_codecs.h>

#include "pair.h"

namespace {

// An ancestor list of two ids: a 4-byte length (low byte first) and two 1-byte ids.
const uint8_t kLineage[6] = {2, 0, 0, 0, 0x04, 0x0e};

// The record borrows lineage, which must outlive it. A non-null list is taken to hold two ids, as
// kLineage does; null gives a count of 0.
DB_STATE_INFO state(int64_t id, uint8_t* lineage) {
  DB_STATE_INFO s{};
  std::memcpy(s.tag, "StA", 4);
  s.state_id = id;
  std::u16string owner(u"editor1");
  owner.copy(s.owner, owner.size());
  s.creation_time = 1700000000;
  s.closing_time = 1700000100;
  s.lineage_name = 9;
  s.parent_state_id = 7;
  s.lineage_count = lineage ? 2 : 0;
  s.lineage_list = lineage;
  return s;
}

DB_VERSION_INFO version(int64_t state_id) {
  // The zeros end each name, since copy() adds no terminator, and fill its tail, so that whole
  // records can be compared byte for byte.
  DB_VERSION_INFO v{};
  std::memcpy(v.tag, "VeR", 4);
  std::u16string name(u"edits"), owner(u"gis"), desc(u"street work"), parent(u"DEFAULT"), powner(u"vyr");
  name.copy(v.name, name.size());
  owner.copy(v.owner, owner.size());
  desc.copy(v.description, desc.size());
  parent.copy(v.parent_name, parent.size());
  powner.copy(v.parent_owner, powner.size());
  v.version_id = 12;
  v.status = 0x80000001u;
  v.state_id = state_id;
  v.parent_version_id = 1;
  v.creation_time = 1700000000;
  return v;
}

TEST_P(OverEachTransport, StateRecordsWithTheirLineage) {
  ChannelPair p(GetParam());
  CH_set_release(p.server, 89100);
  CH_set_release(p.client, 89100);
  uint8_t lineage[6];
  std::memcpy(lineage, kLineage, sizeof lineage);
  // 2^40 needs more than 32 bits, hence release 89100 on both ends; the second record covers a
  // state without lineage.
  DB_STATE_INFO list[2] = {state(int64_t(1) << 40, lineage), state(3, nullptr)};
  ASSERT_EQ(0, CH_write_state_list(p.server, 2, list));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_STATE_INFO got[2];
  ASSERT_EQ(0, CH_read_state_list(p.client, 2, got));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].state_id, got[i].state_id);
    EXPECT_EQ(std::u16string(u"editor1"), got[i].owner);
    EXPECT_EQ(list[i].creation_time, got[i].creation_time);
    EXPECT_EQ(list[i].closing_time, got[i].closing_time);
    EXPECT_EQ(9, got[i].lineage_name);
    EXPECT_EQ(7, got[i].parent_state_id);
    EXPECT_EQ(list[i].lineage_count, got[i].lineage_count);
    // The fields written by hand in ForgedLineageSizeIsRefused include no tag, so the reader has
    // to supply it.
    EXPECT_EQ(0, std::memcmp("StA", got[i].tag, 4));
  }
  ASSERT_NE(nullptr, got[0].lineage_list);
  EXPECT_EQ(0, std::memcmp(kLineage, got[0].lineage_list, sizeof kLineage));
  EXPECT_EQ(nullptr, got[1].lineage_list);
  std::free(got[0].lineage_list);
}

TEST_P(OverEachTransport, VersionRecordsCarryEveryField) {
  ChannelPair p(GetParam());
  CH_set_release(p.server, 89100);
  CH_set_release(p.client, 89100);
  DB_VERSION_INFO v = version(int64_t(1) << 33);
  ASSERT_EQ(0, CH_write_version(p.server, &v));
  ASSERT_EQ(0, CH_flush(p.server));
  DB_VERSION_INFO got;
  ASSERT_EQ(0, CH_read_version(p.client, &got));
  // got starts uninitialised, so the reader must fill the unused tails of the names too.
  EXPECT_EQ(0, std::memcmp(&v, &got, sizeof v));
}

// Below release 89100 state ids take 32 bits; one that does not fit is refused and
// nothing reaches the wire.
TEST_P(OverEachTransport, StateIdsFollowTheClientRelease) {
  // INT32_MAX is the last id that passes at 89099; one more, 2147483648, gives -410, while 89100
  // takes even INT64_MAX.
  struct Case {
    int32_t release;
    int64_t id;
    int32_t rc;
  } cases[] = {{0, 5, 0}, {89099, INT32_MAX, 0}, {89099, int64_t(INT32_MAX) + 1, -410}, {89100, INT64_MAX, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.release) + " " + std::to_string(k.id));
    ChannelPair p(GetParam());
    CH_set_release(p.server, k.release);
    CH_set_release(p.client, k.release);
    DB_STATE_INFO s = state(k.id, nullptr);
    DB_VERSION_INFO v = version(k.id);
    ASSERT_EQ(k.rc, CH_write_state(p.server, &s));
    ASSERT_EQ(k.rc, CH_write_version(p.server, &v));
    // A sentinel behind both records: after a refusal it must be the first value the client reads,
    // so any bytes of a refused record would show up in its place.
    ASSERT_EQ(0, CH_write_long(p.server, 77));
    ASSERT_EQ(0, CH_flush(p.server));
    if (k.rc == 0) {
      DB_STATE_INFO gs;
      DB_VERSION_INFO gv;
      ASSERT_EQ(0, CH_read_state(p.client, &gs));
      ASSERT_EQ(0, CH_read_version(p.client, &gv));
      EXPECT_EQ(k.id, gs.state_id);
      EXPECT_EQ(k.id, gv.state_id);
    }
    int32_t next = 0;
    ASSERT_EQ(0, CH_read_long(p.client, &next));
    EXPECT_EQ(77, next);
  }
}

// A lineage byte count beyond what its id count allows is refused before anything is
// allocated, and the reader loses the channel.
TEST_P(OverEachTransport, ForgedLineageSizeIsRefused) {
  ChannelPair p(GetParam());
  CH_set_release(p.server, 89100);
  CH_set_release(p.client, 89100);
  DB_STATE_INFO s = state(3, nullptr);
  ASSERT_EQ(0, CH_write_state(p.server, &s));
  ASSERT_EQ(0, CH_flush(p.server));
  // Rewrite: same fields, then a count of 2 ids with a billion lineage bytes.
  ChannelPair q(GetParam());
  CH_set_release(q.client, 89100);
  ASSERT_EQ(0, CH_write_int64(q.server, 3));
  ASSERT_EQ(0, CH_write_nstring(q.server, u"editor1"));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, CH_write_int64(q.server, 0));
  ASSERT_EQ(0, CH_write_int64(q.server, 7));
  ASSERT_EQ(0, CH_write_long(q.server, 2));
  // Two 1-byte ids take 6 bytes, as in kLineage; the size claimed here is a billion.
  ASSERT_EQ(0, CH_write_long(q.server, 1000000000));
  ASSERT_EQ(0, CH_flush(q.server));
  DB_STATE_INFO got;
  EXPECT_EQ(-10, CH_read_state(q.client, &got));
  // got was not initialised, so the null is the reader's doing, and a caller has nothing to free
  // after the failure.
  EXPECT_EQ(nullptr, got.lineage_list);
  DB_STATE_INFO ok;
  ASSERT_EQ(0, CH_read_state(p.client, &ok));
}

}  // namespace
