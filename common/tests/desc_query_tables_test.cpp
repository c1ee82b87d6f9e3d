// A query's tables keyed for the describe cache: a registered table by its id (its stamp
// renewed), a join's keyset table by -1, anything else not cached.
#include <map>
#include <string>

#include "fake_services.h"
#include "vyr/common/desc_query_tables.h"

namespace {

using fake::FakeConnection;

// Plays the server's registration look-up. The hook's context pointer is the Registry itself, and
// rows are keyed by the full owner.table text, so the name must match exactly.
struct Registry {
  std::map<std::u16string, DB_REGINFO> rows;
  int32_t other_failure = 0;
  static int32_t by_name(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
    auto* self = static_cast<Registry*>(ctx);
    // A failure set here wins over the rows, so even a registered name fails; zero leaves the
    // normal look-up in place.
    if (self->other_failure) return self->other_failure;
    auto it = self->rows.find(table);
    if (it == self->rows.end()) return QO_TABLE_NOREGISTERED;
    *out = it->second;
    return 0;
  }
};

struct DescQueryTables : ::testing::Test {
  FakeConnection conn{11};
  DESC_CACHE* cache = &conn.instance.common.desc_cache;
  Registry registry;
  DB_INSTANCE_HOOKS hooks{};
  void SetUp() override {
    cache->instance = &conn.instance;
    cache->user = u"EDITOR";
    ASSERT_EQ(0, db_desc_cache_init(cache));
    hooks.server_context = &registry;
    hooks.registration_by_name_hook = &Registry::by_name;
    DB_REGINFO parcels{};
    parcels.registration_id = 7;
    parcels.stamp = 40;
    registry.rows[u"EDITOR.PARCELS"] = parcels;
    // This row is found and answers 0 like a registered table, but its zero id must keep it from
    // being keyed.
    DB_REGINFO unnumbered{};
    unnumbered.registration_id = 0;
    registry.rows[u"EDITOR.UNNUMBERED"] = unnumbered;
  }
  void TearDown() override { db_desc_cache_free(cache, nullptr); }

  bool key(const VYRWCHAR* name, bool join, bool own_keyset, int32_t* id) {
    return vyr::common::db_desc_query_table_id(cache, hooks, name, join, name, [&] { return own_keyset; }, id);
  }
};

TEST_F(DescQueryTables, EachTableIsKeyedByWhatTheServerFinds) {
  // EDITOR.KEYSET_12 and EDITOR.ROADS have no row, so by_name answers QO_TABLE_NOREGISTERED for
  // both. The join flag then turns KEYSET_12 into -1 by its name alone, while ROADS becomes -1
  // only when the own-keyset answer is true as well.
  struct Case {
    const char* what;
    const VYRWCHAR* table;
    bool join, own_keyset, keyed;
    int32_t id;
  } cases[] = {
      {"a registered table", u"EDITOR.PARCELS", false, false, true, 7},
      {"a registered table of a join", u"EDITOR.PARCELS", true, false, true, 7},
      {"a row without an id", u"EDITOR.UNNUMBERED", false, false, false, 0},
      {"an unregistered table", u"EDITOR.ROADS", false, false, false, 0},
      {"the cache's keyset table alone", u"EDITOR.KEYSET_12", false, false, false, 0},
      {"the cache's keyset table in a join", u"EDITOR.KEYSET_12", true, false, true, -1},
      {"the back-end's own keyset table in a join", u"EDITOR.ROADS", true, true, true, -1},
      {"the back-end's own keyset table alone", u"EDITOR.ROADS", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = 0;
    EXPECT_EQ(key(c.table, c.join, c.own_keyset, &id), c.keyed);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(DescQueryTables, AFailingLookUpIsNoKeysetTable) {
  // With this name and both flags true, an unregistered answer would give the key -1. An I/O error
  // says nothing about registration, so it must not be taken for a keyset table.
  registry.other_failure = QO_DB_IO_ERROR;
  int32_t id = 0;
  EXPECT_FALSE(key(u"EDITOR.KEYSET_12", true, true, &id));
}

}  // namespace
