// Row-id lists as bind placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/ora_query_support.h"
#include "stream/ora_stream.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ora_query_support_test {

using namespace vyr::ora;

// The cases drive db_sql_bind_id_list, which swaps a literal list after ID IN for numbered
// placeholders and hands back the ids in the same order. A subquery in the parentheses counts as
// no list, with or without a space before SELECT. The two list parsers are then called directly.
TEST(OraQuerySupportTest, IdListsAsPlaceholders) {
  struct Case {
    const char* sql;
    const char* made;  // "" when nothing is replaced
    // Its size is also the expected number of placeholder names, one for each id.
    std::vector<int64_t> ids;
  } cases[] = {
      {"SELECT NAME FROM ROADS WHERE ID IN (1,2,3)", "SELECT NAME FROM ROADS WHERE ID IN (:s1,:s2,:s3) ", {1, 2, 3}},
      {"DELETE FROM ROADS WHERE ID IN (7) AND LEN > 0", "DELETE FROM ROADS WHERE ID IN (:s1)  AND LEN > 0", {7}},
      // A trailing comma adds an id of 0.
      {"SELECT * FROM ROADS WHERE ID IN (4,5,)", "SELECT * FROM ROADS WHERE ID IN (:s1,:s2,:s3) ", {4, 5, 0}},
      {"SELECT * FROM ROADS WHERE ID IN (SELECT ID FROM KEYS)", "", {}},
      {"SELECT * FROM ROADS WHERE ID IN ( SELECT ID FROM KEYS)", "", {}},
      {"SELECT * FROM ROADS", "", {}},
      {"SELECT * FROM ROADS WHERE ID IN (9223372036854775807)",
       "SELECT * FROM ROADS WHERE ID IN (:s1) ", {INT64_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The outputs start filled so that clearing shows: a statement without an id list must return
    // 0 with ids and made emptied, not left at 99 and "kept".
    std::vector<int64_t> ids = {99};
    std::vector<std::string> names;
    std::u16string made = u"kept";
    ASSERT_EQ(db_sql_bind_id_list(vyr::core::widen(c.sql), u"ID", &ids, &names, &made), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(made), c.made);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(names.size(), c.ids.size());
  }

  std::vector<int32_t> small;
  std::vector<std::string> names;
  // The 32-bit parser follows the same trailing comma rule, so "10,20," gives three ids, and the
  // names count from :s1.
  ASSERT_EQ(db_int_id_list_parse("10,20,", &small, &names), 0);
  EXPECT_EQ(small, (std::vector<int32_t>{10, 20, 0}));
  EXPECT_EQ(names, (std::vector<std::string>{":s1", ":s2", ":s3"}));
  std::vector<int64_t> wide;
  // A null list is refused with -1, unlike a statement without a list, which is a success with
  // empty outputs.
  EXPECT_EQ(db_id_list_parse(nullptr, &wide, &names), -1);
}

}  // namespace ora_query_support_test

namespace ora_fetch_kind_test {

using namespace vyr::ora;

// Each row builds a stream from nothing and checks one choice. For a layer flagged 0x1000000 the
// row without filters gives 10, the one with filters 11, and the one with the feature table joined
// falls back to 4.
TEST(OraFetchKindTest, TheStreamsFetchKind) {
  struct Case {
    const char* what;
    int32_t requested, query_kind, word0, word1, filters;
    int32_t layer_id, layer_flags;  // layer id 0: no layer
    int32_t joined, storage, st_shape, entry_shape;
    // Decides the type of the second column; between the two own-layer rows it is the sole
    // difference and moves the kind from 1 to 2.
    bool own_shape_column;
    int32_t kind;
  } cases[] = {
      {"layer query with filters", 0, 1, 0, 0, 1, 7, 0x4000000, 0, 0, 0, -1, false, 4},
      {"layer query, a second word", 0, 1, 0, 1, 1, 7, 0x4000000, 0, 0, 0, -1, false, 3},
      {"layer query without filters", 0, 1, 0, 0, 0, 7, 0x8000000, 0, 0, 0, -1, false, 3},
      {"binary layer, feature table not joined", 0, 1, 0, 0, 0, 7, 0x1000000, 0, 0, 0, -1, false, 10},
      {"binary layer with filters", 0, 1, 0, 0, 1, 7, 0x1000000, 0, 0, 0, -1, false, 11},
      {"binary layer joined", 0, 1, 0, 0, 1, 7, 0x1000000, 1, 0, 0, -1, false, 4},
      {"own layer with a shape", 0, 0, 0, 0, 0, -1, 0x8000000, 0, 0, 0, -1, true, 2},
      {"own layer without a shape", 0, 0, 0, 0, 0, -1, 0x8000000, 0, 0, 0, -1, false, 1},
      {"SDO storage, shape in the entry", 0, 0, 1, 0, 0, 0, 0, 0, 0x8000000, 0, 2, false, 2},
      {"SDO storage, no first word", 0, 0, 0, 0, 0, 0, 0, 0, 0x8000000, 0, -1, false, 5},
      {"SDO storage, first word", 0, 0, 1, 0, 0, 0, 0, 0, 0x800000, 0, -1, false, 2},
      {"SDO storage, a requested kind stays", 3, 0, 1, 0, 0, 0, 0, 0, 0x800000, 0, -1, false, 3},
      {"ST_Geometry shape word", 0, 0, 1, 0, 0, 0, 0, 0, 0x4000000, 1, -1, false, 2},
      {"ST_Geometry, no first word", 0, 0, 0, 0, 0, 0, 0, 0, 0x4000000, 0, -1, false, 5},
      {"ST_Geometry keeps the kind", 0, 0, 1, 0, 0, 0, 0, 0, 0x4000000, 0, -1, false, 4},
      {"other storage, first word", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1, false, 2},
      {"other storage, second word", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, -1, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM s{};
    QO_LAYER layer{};
    layer.layer_id = c.layer_id;
    layer.eflags = c.layer_flags;
    // The -1 of the own-layer rows is nonzero, so they get a layer too. Rows with 0 keep the null
    // pointer from the value-initialised stream and show what the storage word decides.
    if (c.layer_id) s.common.layer = &layer;
    DESC_CACHE_ENTRY entry{};
    entry.shape_column = c.entry_shape;
    s.common.desc_entry = &entry;
    DB_COLUMN_DEF columns[2] = {};
    columns[0].type = DB_CT_STRING;
    columns[1].type = c.own_shape_column ? DB_CT_SHAPE : DB_CT_INTEGER;
    s.query.columns = columns;
    s.query.column_count = 2;
    s.query.filter_count = c.filters;
    // A request of 0 leaves the choice open. With the same storage and words, 0 ends as kind 2
    // while a request of 3 stays 3.
    s.fetch.requested_fetch_kind = c.requested;
    s.fetch.query_kind = c.query_kind;
    s.fetch.query_words[0] = c.word0;
    s.fetch.query_words[1] = c.word1;
    s.fetch.feature_table_joined = c.joined;
    s.fetch.storage = c.storage;
    // With storage 0x4000000 and a first word of 1, this word alone moves the result from 4 to 2.
    s.fetch.st_shape = c.st_shape;
    // A nonzero start makes the reset visible for kinds 10 and 11; for the lower kinds the counter
    // is not checked.
    s.fetch.geometry_counters[0] = 3;
    EXPECT_EQ(db_stream_select_fetch_kind(&s), c.kind);
    EXPECT_EQ(s.fetch.fetch_kind, c.kind);
    if (c.kind >= 10) {
      EXPECT_EQ(s.fetch.geometry_counters[0], 0);
    }
    // The column array is a local declared after the stream and is destroyed before it, so the
    // stream lets go of it first.
    s.query.columns = nullptr;
  }
}

}  // namespace ora_fetch_kind_test

namespace ora_temp_slots_test {

using namespace vyr::ora;

// The third argument is a slot number. The first request makes at least 10 slots, so 3 gives 10
// and 13 gives 13.
TEST(OraTempSlotsTest, SlotsGrowAsTheFirstRequestSays) {
  struct Case {
    int32_t first;
    size_t slots;
  } cases[] = {{3, 10}, {13, 13}, {1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // A new instance for each case, since the starting size depends on the first request made of
    // it.
    DB_INSTANCE inst;
    EXPECT_EQ(vyr::core::utf16_to_utf8(db_temp_wstr(&inst, "roads", c.first)), "roads");
    EXPECT_EQ(inst.temp_wide.size(), c.slots);
    // U+00DF becomes the two bytes C3 9F in UTF-8. The literal is split before the e because e is
    // a hex digit and would be read as part of the \x9f escape.
    EXPECT_EQ(std::string(db_temp_astr(&inst, u"stra\u00dfe", c.first)), "stra\xc3\x9f" "e");
    // Wide and narrow texts have separate slot arrays, each sized by its own first request.
    EXPECT_EQ(inst.temp_narrow.size(), c.slots);
  }
  DB_INSTANCE inst;
  db_temp_wstr(&inst, "a", 3);
  EXPECT_EQ(vyr::core::utf16_to_utf8(db_temp_wstr(&inst, "b", 12)), "b");
  EXPECT_EQ(inst.temp_wide.size(), 12u) << "later requests grow to the number asked";
  // Slot 0 and a null instance both yield "?" instead of a null pointer, so the result can still
  // be read as text.
  EXPECT_EQ(vyr::core::utf16_to_utf8(db_temp_wstr(&inst, "x", 0)), "?");
  EXPECT_EQ(std::string(db_temp_astr(nullptr, u"x", 1)), "?");

  // The pool of SQL texts is the common one of the instance, made once.
  DB_STRING_POOL* pool = nullptr;
  ASSERT_EQ(db_get_string_pool_handle(&inst, &pool), 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool, inst.common.string_pool);
  DB_STRING_POOL* again = nullptr;
  ASSERT_EQ(db_get_string_pool_handle(&inst, &again), 0);
  EXPECT_EQ(again, pool);
  EXPECT_EQ(db_get_string_pool_handle(nullptr, &again), QO_INVALID_POINTER);
  db_string_pool_free(&inst);
}

}  // namespace ora_temp_slots_test

namespace ora_column_defs_hook_test {

using namespace vyr::ora;

// The server's column records come through the instance's hook with the server's own
// context and the table as asked; without a hook the outputs are cleared and -65 comes
// back, and the hook's -220 for an unregistered table is passed on.
TEST(OraColumnDefsHookTest, TheHookIsAskedThroughTheInstance) {
  // Plays the server's context: asked records the table name the hook received, and records is the
  // array it lends out.
  struct Server {
    std::u16string asked;
    DB_COLUMN_REGINFO records[2]{};
  } server;
  vyr::core::wcopy(server.records[1].column_name, DB_COLREG_COLUMN_LEN, u"NAME");
  DB_INSTANCE inst;
  // Both outputs start set, to a real pointer and to 7, so the call without a hook has to clear
  // them to pass.
  DB_COLUMN_REGINFO* records = server.records;
  int16_t count = 7;
  EXPECT_EQ(db_get_table_column_defs_hook(&inst, u"GIS.ROADS", &records, &count), QO_INVALID_POINTER);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(count, 0);

  inst.common.hooks.server_context = &server;
  // The lambda captures nothing and reaches the server object through ctx alone, so the checks on
  // asked and records also prove that the right context was passed.
  inst.common.hooks.column_defs_hook = [](void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                                          int16_t* n) -> int32_t {
    auto* s = static_cast<Server*>(ctx);
    s->asked = table;
    // Returns before either output is written; the caller sees just the code.
    if (s->asked == u"GIS.PARCELS") return QO_TABLE_NOREGISTERED;
    *out = s->records;
    *n = 2;
    return 0;
  };
  ASSERT_EQ(db_get_table_column_defs_hook(&inst, u"GIS.ROADS", &records, &count), 0);
  EXPECT_EQ(server.asked, u"GIS.ROADS");
  // The caller gets the server's own array, not a copy of it.
  ASSERT_EQ(records, server.records);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(vyr::core::narrow(records[1].column_name), "NAME");
  EXPECT_EQ(db_get_table_column_defs_hook(&inst, u"GIS.PARCELS", &records, &count), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(db_get_table_column_defs_hook(&inst, nullptr, &records, &count), QO_INVALID_POINTER);
  EXPECT_EQ(db_get_table_column_defs_hook(nullptr, u"GIS.ROADS", &records, &count), QO_INVALID_POINTER);
}

}  // namespace ora_column_defs_hook_test
