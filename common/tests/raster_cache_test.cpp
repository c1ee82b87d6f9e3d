// Raster-column cache: most recent entry wins, stale entries move to the free list and
// are reused, coordinate references are copied into the caller's own.
#include "fake_services.h"

#include "vyr/common/raster_cache.h"

namespace {

using fake::FakeConnection;

struct RasterFixture : ::testing::Test {
  FakeConnection conn{11};
  // The current stamp as the hook reports it. Entries are added with a stamp of their own, and
  // raising this one makes them stale.
  int64_t raster_stamp = 10;
  KxCoordRef* ref = nullptr;
  // The hook is a plain function, so the fixture comes back through ctx; SetUp has to store `this`
  // as server_context for the cast to hold.
  static int64_t hook(void* ctx) { return static_cast<RasterFixture*>(ctx)->raster_stamp; }
  void SetUp() override {
    conn.instance.common.hooks.server_context = this;
    conn.instance.common.hooks.layer_stamp_hook = nullptr;
    conn.instance.common.hooks.xml_stamp_get = nullptr;
    conn.instance.common.hooks.rastercolumn_stamp_get = &hook;
    ASSERT_EQ(0, db_coordref_create_with_text(&ref, 2048));
    ref->xyunits = 100;
    ref->srid = 4;
    std::strcpy(ref->description, "GEOGCS[\"x\"]");
  }
  // The cache is freed through the connection, which is still alive here. The reference is freed
  // separately because the cache keeps copies and does not own it.
  void TearDown() override {
    db_rastercolumn_cache_free(&conn.instance);
    db_coordref_free_with_text(ref);
  }
  // The record only borrows the fixture's reference, so records made here share it and a change to
  // ref shows in each of them.
  QO_RASTERCOLUMN record(int32_t id, int32_t flags) {
    QO_RASTERCOLUMN r{};
    r.rastercolumn_id = id;
    fake::set(r.owner, 32, "GIS");
    fake::set(r.table_name, 160, "IMAGES");
    fake::set(r.column_name, 32, "RASTER");
    r.rastercolumn_mask = flags;
    r.coordref = ref;
    return r;
  }
};

TEST_F(RasterFixture, LatestAddWinsAndStaleEntryIsRecycled) {
  // Same id and names, different masks: the mask read back tells which of the two adds answered.
  QO_RASTERCOLUMN a = record(3, 1), b = record(3, 2);
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &a, 10));
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &b, 10));
  QO_RASTERCOLUMN out{};
  int64_t stamp = 0;
  ASSERT_EQ(0, db_rastercolumn_cache_find(&conn.instance, 3, nullptr, nullptr, nullptr, nullptr, &out, &stamp));
  EXPECT_EQ(2, out.rastercolumn_mask);
  EXPECT_EQ(10, stamp);
  EXPECT_EQ(nullptr, out.coordref);  // the caller gave none

  // Id 0 switches the lookup to the names; the lookup by id above passes nulls for them.
  ASSERT_EQ(0, db_rastercolumn_cache_find(&conn.instance, 0, u"", u"GIS", u"IMAGES", u"RASTER", &out, &stamp));

  // The entries carry 10, so at 11 the lookup misses. It still hands out the new stamp, which is
  // the one to store with the record when it is added again.
  raster_stamp = 11;
  EXPECT_EQ(-1, db_rastercolumn_cache_find(&conn.instance, 3, nullptr, nullptr, nullptr, nullptr, &out, &stamp));
  EXPECT_EQ(11, stamp);
  RASTERCOLUMN_CACHE_ENTRY* recycled = db_get_rastercolumn_cache_free_handle(&conn.instance);
  ASSERT_NE(nullptr, recycled);
  QO_RASTERCOLUMN c = record(3, 3);
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &c, 11));
  // The same address proves that the entry was reused and not allocated anew.
  EXPECT_EQ(recycled, db_get_rastercolumn_cache_handle(&conn.instance));
  EXPECT_EQ(nullptr, db_get_rastercolumn_cache_free_handle(&conn.instance));
}

TEST_F(RasterFixture, CoordRefCopiedIntoCallersOwn) {
  QO_RASTERCOLUMN a = record(5, 0);
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &a, 10));
  // Changed only after the add: reading the old text back shows that the cache holds its own copy
  // and not the pointer.
  std::strcpy(ref->description, "changed after caching");
  KxCoordRef* mine = nullptr;
  ASSERT_EQ(0, db_coordref_create_with_text(&mine, 1024));
  // Kept to show that the text is written into the caller's existing buffer; a swapped pointer
  // would break the caller's ownership of it.
  char* my_text = mine->description;
  QO_RASTERCOLUMN out{};
  out.coordref = mine;
  ASSERT_EQ(0, db_rastercolumn_cache_find(&conn.instance, 5, nullptr, nullptr, nullptr, nullptr, &out, nullptr));
  EXPECT_EQ(mine, out.coordref);
  EXPECT_EQ(my_text, mine->description);
  EXPECT_STREQ("GEOGCS[\"x\"]", mine->description);
  EXPECT_EQ(4, mine->srid);
  db_coordref_free_with_text(mine);
}

TEST_F(RasterFixture, RemoveByIdOrRecordAndOverlongTextNotCached) {
  QO_RASTERCOLUMN a = record(5, 0), b = record(6, 0);
  fake::set(b.table_name, 160, "OTHER");
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &a, 10));
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &b, 10));
  // Without a record the id selects the entry. The later call passes id 0 and a record, so there
  // the names select it, and "GIS.IMAGES" has to match owner GIS with table IMAGES.
  db_rastercolumn_cache_remove(&conn.instance, nullptr, 6);
  QO_RASTERCOLUMN out{};
  EXPECT_EQ(-1, db_rastercolumn_cache_find(&conn.instance, 6, nullptr, nullptr, nullptr, nullptr, &out, nullptr));
  QO_RASTERCOLUMN by_name = record(0, 0);
  fake::set(by_name.table_name, 160, "GIS.IMAGES");
  db_rastercolumn_cache_remove(&conn.instance, &by_name, 0);
  EXPECT_EQ(nullptr, db_get_rastercolumn_cache_handle(&conn.instance));

  // 1500 characters and the terminator fit the 2048 bytes of ref but not the cache. The add still
  // answers 0, so a caller cannot tell from the code that nothing was stored.
  std::memset(ref->description, 'x', 1500);
  ref->description[1500] = 0;
  ASSERT_EQ(0, db_rastercolumn_cache_add(&conn.instance, &a, 10));
  EXPECT_EQ(nullptr, db_get_rastercolumn_cache_handle(&conn.instance));
}

}  // namespace
