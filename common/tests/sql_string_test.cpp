/*
 * Checks the SQL text buffer and the pool that lends such buffers out. A string either grows its
 * own memory or writes into a caller's array, depending on which init ran, and the same append
 * functions serve both. used and capacity count bytes while the text holds units of two bytes, and
 * used leaves out the terminator. A pool node embeds its string: get hands out a free one emptied,
 * release gives it back with its memory, and free drops that memory.
 */
#include <vyr/common/sql_string.h>
#include "fake_services.h"

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <string>

namespace {

std::u16string text_of(const SQL_STRING& s) { return s.text ? std::u16string(s.text) : std::u16string(); }

// Turns pretty off after init, so that lists add no line end unless a test asks for it.
struct Growable {
  SQL_STRING s;
  Growable() {
    db_sql_string_init(&s);
    s.pretty = 0;
  }
  ~Growable() { db_sql_string_free(&s); }
};

TEST(SqlString, EmptyAndNullAppendsChangeNothing) {
  Growable g;
  EXPECT_EQ(db_sql_string_append(&g.s, nullptr), 0);
  EXPECT_EQ(db_sql_string_append(&g.s, ""), 0);
  EXPECT_EQ(db_sql_string_append_w(&g.s, u""), 0);
  EXPECT_EQ(g.s.text, nullptr);
  EXPECT_EQ(g.s.used, 0u);
  EXPECT_EQ(g.s.capacity, 0u);
}

// Room is needed for used plus a terminator of 2 bytes. At 2,044 that makes 2,046, which still
// fits the first step; two more units make 2,050 and force the second.
TEST(SqlString, GrowthSizesToTheNeedInStepsOf2048) {
  Growable g;
  ASSERT_EQ(db_sql_string_append(&g.s, "S"), 0);
  EXPECT_EQ(g.s.capacity, 2048u);
  EXPECT_EQ(g.s.used, 2u);
  EXPECT_EQ(text_of(g.s), u"S");

  // 1,022 units make used 2,044; two more need 2,048 + terminator -> 4,096.
  ASSERT_EQ(db_sql_string_append(&g.s, std::string(1021, 'x').c_str()), 0);
  EXPECT_EQ(g.s.used, 2044u);
  EXPECT_EQ(g.s.capacity, 2048u);
  ASSERT_EQ(db_sql_string_append_w(&g.s, u"ab"), 0);
  EXPECT_EQ(g.s.capacity, 4096u);
  EXPECT_EQ(g.s.used, 2048u);
  EXPECT_EQ(text_of(g.s).substr(1022), u"ab");

  // One append far past any step: sized in one go, content intact.
  std::u16string big(100000, u'q');
  ASSERT_EQ(db_sql_string_append_w(&g.s, big.c_str()), 0);
  // The 100,000 units add 200,000 bytes, 202,048 in all. With the terminator that takes 99 steps,
  // or 202,752 bytes, but the test only asks for whole steps and a capacity above used.
  EXPECT_EQ(g.s.used, 2048u + 200000u);
  EXPECT_EQ(g.s.capacity % 2048, 0u);
  EXPECT_GT(g.s.capacity, g.s.used);
  EXPECT_EQ(text_of(g.s).size(), 1024u + 100000u);
}

// The size is given in bytes: 10 bytes are 5 units, so 4 characters and the terminator fill the
// buffer. The refused append leaves both text and used as they were.
TEST(SqlString, FixedBufferRefusesWhatDoesNotFitWithTerminator) {
  VYRWCHAR buf[5] = {u'z', u'z', u'z', u'z', u'z'};
  SQL_STRING s;
  db_sql_string_init_fixed(&s, buf, 10);
  s.pretty = 0;
  // The array was filled with z, so a zero here shows that init itself writes the terminator.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(db_sql_string_append(&s, "abcd"), 0);
  EXPECT_EQ(db_sql_string_append(&s, "e"), QO_SQL_BUFFER_FULL);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(s.used, 8u);
}

// With this size the caller answers for the room: the text needs 9 of the 64 units here.
TEST(SqlString, UnboundedBufferIsNeverChecked) {
  VYRWCHAR buf[64];
  SQL_STRING s;
  db_sql_string_init_fixed(&s, buf, SQL_STRING_UNBOUNDED);
  EXPECT_EQ(s.unchecked, 1);
  s.pretty = 0;
  s.capacity = 0;  // even a nonsense capacity is not looked at
  EXPECT_EQ(db_sql_string_append(&s, "SELECT 1"), 0);
  EXPECT_EQ(std::u16string(buf), u"SELECT 1");
}

TEST(SqlString, ListsAppendInOrderAndEndTheLineOnlyWhenPretty) {
  struct Case {
    int pretty;
    const char16_t* want;
  } cases[] = {{0, u"SELECT a FROM t"}, {1, u"SELECT a FROM t\n"}};
  for (const auto& c : cases) {
    Growable g;
    g.s.pretty = c.pretty;
    ASSERT_EQ(db_sql_string_append_list(&g.s, {"SELECT ", "a", " FROM ", "t"}), 0);
    EXPECT_EQ(text_of(g.s), c.want);
  }
  Growable w;
  w.s.pretty = 1;
  // A list with nothing to add still ends the line when pretty is set, once per list and not per
  // piece.
  ASSERT_EQ(db_sql_string_append_list_w(&w.s, {nullptr}), 0);
  EXPECT_EQ(text_of(w.s), u"\n");
  ASSERT_EQ(db_sql_string_append_list_w(&w.s, {u"x", u"", u"y"}), 0);
  EXPECT_EQ(text_of(w.s), u"\nxy\n");
}

TEST(SqlString, ListStopsAtTheFirstFailingPiece) {
  VYRWCHAR buf[6];
  SQL_STRING s;
  db_sql_string_init_fixed(&s, buf, sizeof buf);
  s.pretty = 1;
  // The 6 units hold "ab" but not the 9 units needed with the second piece. The "i" would still
  // fit, so its absence shows that the list stops instead of skipping.
  EXPECT_EQ(db_sql_string_append_list(&s, {"ab", "cdefgh", "i"}), QO_SQL_BUFFER_FULL);
  EXPECT_EQ(std::u16string(buf), u"ab");  // no later piece, no line end
}

TEST(SqlString, MixedPiecesAppendInOrderWithoutALineEnd) {
  const std::u16string owner = u"gis";
  const VYRWCHAR* none = nullptr;
  const char* none_narrow = nullptr;
  Growable g;
  g.s.pretty = 1;  // pieces never end the line, even when pretty
  ASSERT_EQ(db_sql_string_append_pieces(&g.s, {"SELECT ", owner, u".", none, none_narrow, "t"}), 0);
  EXPECT_EQ(text_of(g.s), u"SELECT gis.t");

  VYRWCHAR buf[6];
  SQL_STRING f;
  db_sql_string_init_fixed(&f, buf, sizeof buf);
  EXPECT_EQ(db_sql_string_append_pieces(&f, {u"ab", "cdefgh", u"i"}), QO_SQL_BUFFER_FULL);
  EXPECT_EQ(std::u16string(buf), u"ab");  // stops at the piece that does not fit
}

// The first node is embedded in its owner and is handed out before any other is made. A released
// string comes back with the same memory and capacity but with used at 0, so a caller must not
// hold on to text after releasing it.
TEST(StringPool, ReuseKeepsMemoryAndNewNodesGoAfterTheFirst) {
  STRING_POOL_NODE first{};
  SQL_STRING* a = nullptr;
  ASSERT_EQ(db_string_pool_node_get(&first, &a), 0);
  EXPECT_EQ(a, &first.str);
  ASSERT_EQ(db_sql_string_append(a, "UPDATE t SET x = 1"), 0);
  const VYRWCHAR* mem = a->text;
  db_string_pool_node_release(&first, a);

  SQL_STRING* again = nullptr;
  ASSERT_EQ(db_string_pool_node_get(&first, &again), 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->text, mem);
  EXPECT_EQ(again->capacity, 2048u);
  EXPECT_EQ(again->used, 0u);
  EXPECT_EQ(text_of(*again), u"");

  SQL_STRING* b = nullptr;
  SQL_STRING* c = nullptr;
  ASSERT_EQ(db_string_pool_node_get(&first, &b), 0);
  ASSERT_EQ(db_string_pool_node_get(&first, &c), 0);
  EXPECT_NE(b, a);
  EXPECT_NE(c, b);
  // The newest node is linked directly after the embedded one.
  EXPECT_EQ(&first.next->str, c);
  EXPECT_EQ(&first.next->next->str, b);

  // A record that is not pooled is ignored.
  SQL_STRING stranger{};
  db_string_pool_node_release(&first, &stranger);

  // Ends the use of a, b and c alike: the linked nodes go, and the embedded one is reset to empty.
  db_string_pool_node_free(&first);
  EXPECT_EQ(first.next, nullptr);
  EXPECT_EQ(first.in_use, 0);
  EXPECT_EQ(first.str.text, nullptr);
  EXPECT_EQ(first.str.capacity, 0u);
}

}  // namespace

namespace {

// The first get creates the pool and hangs it on the connection's common state. Releasing the
// strings leaves it there; only the free call clears the pointer.
TEST(StringPool, ConnectionPoolLivesInTheCommonStateUntilFreed) {
  DB_INSTANCE inst{};
  SQL_STRING* a = nullptr;
  SQL_STRING* b = nullptr;
  ASSERT_EQ(db_string_pool_get(&inst, &a), 0);
  ASSERT_NE(inst.common.string_pool, nullptr);
  ASSERT_EQ(db_string_pool_get(&inst, &b), 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(db_sql_string_append(b, "DELETE FROM t"), 0);
  db_string_pool_release(&inst, b);
  db_string_pool_release(&inst, a);
  db_string_pool_free(&inst);
  EXPECT_EQ(inst.common.string_pool, nullptr);
  db_string_pool_free(&inst);  // a second close is harmless
  // a still holds an old address at this point, so the null checked next shows that the failing
  // call clears its output.
  EXPECT_EQ(db_string_pool_get(nullptr, &a), QO_INVALID_POINTER);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
