// Layer cache behaviour over a scripted back-end: capacity and growth, stamps and
// session keys, privileges, removal, trimming and the lookups by name and by query.
#include "fake_services.h"

namespace {

using fake::FakeConnection;

TEST(LayerCacheCapacity, MinimumAndRequestedSlots) {
  // Requests below 500 are raised to 500, so 0 and 200 both end there; 2000 is taken as asked.
  struct Case {
    int32_t requested, capacity;
  } cases[] = {{0, 500}, {200, 500}, {500, 500}, {2000, 2000}};
  for (const Case& c : cases) {
    FakeConnection conn;
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, c.requested));
    EXPECT_EQ(c.capacity, db_layer_cache_capacity(&conn.instance)) << c.requested;
  }
}

// A back-end that has not plugged in its catalogue services gets no cache, and the
// lookups answer "no cache" rather than calling through a missing back-end.
TEST(LayerCacheCapacity, NoCatalogueServicesNoCache) {
  FakeConnection conn;
  conn.instance.common.backend = nullptr;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  EXPECT_EQ(nullptr, conn.instance.common.layer_cache);
  // Both lookups fail before they touch the output, which is why rec must still be null after the
  // second one.
  QO_LAYER* rec = nullptr;
  EXPECT_EQ(QO_FAILURE, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
  EXPECT_EQ(QO_FAILURE,
            DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"T1", u"SHAPE", u"GIS", &rec));
  EXPECT_EQ(nullptr, rec);
  conn.instance.common.backend = &conn.backend;
}

// The cache fills exactly to its 500 slots and then takes one record more. Callers hold on to the
// QO_LAYER pointers they were given, so growth may not move a record.
TEST(LayerCacheCapacity, FullCacheDoublesAndKeepsRecordPointers) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  // One row more than the 500 slots that a request of 0 gives.
  for (int i = 1; i <= 501; ++i) conn.backend.add_row(i, "GIS", "T" + std::to_string(i), "SHAPE");
  QO_LAYER* first = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &first));
  for (int i = 2; i <= 500; ++i) {
    QO_LAYER* rec = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, i, &rec));
  }
  EXPECT_EQ(500, db_layer_cache_capacity(&conn.instance));
  QO_LAYER* last = nullptr;
  // No slot is free for layer 501, so the capacity goes from 500 to 1000 while the slots in use go
  // up by one.
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 501, &last));
  EXPECT_EQ(1000, db_layer_cache_capacity(&conn.instance));
  EXPECT_EQ(501, db_layer_cache_in_use(&conn.instance));
  // The pointer taken before the growth is compared with a fresh lookup: same address and same
  // contents, so growing leaves records where they are.
  QO_LAYER* again = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(1, again->layer_id);
  EXPECT_EQ(u"T1", std::u16string(again->table_name));
}

TEST(LayerCacheCapacity, TrimKeepsAThousandSlots) {
  // 1500 records outgrow the 1000 slots asked for, and the trim cuts capacity and slots in use
  // back to 1000. With 800 records nothing has to go, and the capacity stays at 1000.
  struct Case {
    int in_use;
    int32_t capacity_after;
  } cases[] = {{1500, 1000}, {800, 1000}};
  for (const Case& c : cases) {
    FakeConnection conn;
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 1000));
    // The bulk add counts into the caller's variable, one for each record stored; it is not reset
    // between calls, so it ends equal to in_use.
    int16_t counter = 0;
    for (int i = 1; i <= c.in_use; ++i) {
      QO_LAYER& row = conn.backend.add_row(i, "GIS", "T" + std::to_string(i), "SHAPE");
      ASSERT_EQ(0, db_layer_cache_add_bulk(&conn.instance, &row, &counter));
    }
    EXPECT_EQ(c.in_use, counter);
    db_layer_cache_trim(&conn.instance);
    EXPECT_EQ(c.capacity_after, db_layer_cache_capacity(&conn.instance));
    EXPECT_EQ(std::min(c.in_use, 1000), db_layer_cache_in_use(&conn.instance));
    // Bulk mode is over: lookups revalidate again.
    QO_LAYER* rec = nullptr;
    // Set to zero here so that the count covers the next lookup alone, which must ask for the
    // stamp once.
    conn.stamp_calls = 0;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 5, &rec));
    EXPECT_EQ(1, conn.stamp_calls);
  }
}

// A cached record is served as long as the layer's stamp is unchanged. A new stamp leads to one
// more read, written into the same record so that pointers already handed out see the new values.
TEST(LayerCacheStamps, SameStampReadsOnceNewStampRefreshesSamePointer) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  QO_LAYER& row = conn.backend.add_row(3, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* a = nullptr;
  QO_LAYER* b = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &a));
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(1u, conn.backend.calls.size());

  // row refers to the fake's own catalogue row, so these edits play a change in the database. The
  // cache can't notice them until the stamp moves from its old value to 2.
  fake::set(row.description, QO_LAYER_DESC_LEN, "changed");
  row.base_layer_id = 42;
  conn.stamp = 2;
  QO_LAYER* c = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &c));
  EXPECT_EQ(a, c);
  // Two reads in total: the one that first cached the layer and the one in refresh mode. The
  // lookup between them, under the old stamp, added none.
  ASSERT_EQ(2u, conn.backend.calls.size());
  EXPECT_EQ(LAYER_STORE_REFRESH, conn.backend.calls[1].store_mode);
  EXPECT_EQ(u"changed", std::u16string(c->description));
  EXPECT_EQ(0, c->base_layer_id);  // a refresh keeps the base layer id
  EXPECT_EQ(1, db_layer_cache_in_use(&conn.instance));
}

TEST(LayerCacheStamps, WithoutHookTheStampIsTheClock) {
  FakeConnection conn(11, /*with_hook=*/false);
  // The clock is read first as the lower bound; the upper bound allows two seconds for the call
  // itself.
  int64_t before = static_cast<int64_t>(std::time(nullptr));
  int64_t stamp = db_layer_get_TLM(&conn.instance, 1);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, before + 2);
}

TEST(LayerCacheStamps, RevalidationReadErrorIsReturnedAndSlotKept) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  conn.backend.add_row(3, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* a = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &a));
  // The new stamp makes the cached record stale, so the next lookup has to read and meets the
  // queued error.
  conn.stamp = 9;
  fake_be_queue("read_layer", QO_DB_IO_ERROR);
  QO_LAYER* b = nullptr;
  EXPECT_EQ(QO_DB_IO_ERROR, DB_layer_get_info(&conn.instance, nullptr, 3, &b));
  // The stale record is not handed out as a fallback: the caller gets the error and no pointer.
  // The slot keeps its old contents, so the earlier pointer a can still be read.
  EXPECT_EQ(nullptr, b);
  EXPECT_EQ(u"PARCELS", std::u16string(a->table_name));
}

TEST(LayerCacheStamps, ReusedLayerIdOfAnotherTableIsNotFound) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  QO_LAYER& row = conn.backend.add_row(3, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* a = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &a));
  // The layer was dropped and its id given to another table (new creation date).
  fake::set(row.table_name, QO_LAYER_TABLE_LEN, "ROADS");
  // The creation date tells a changed layer from a new one under the same id. With the old date
  // the row would pass for a newer state of the same layer.
  row.cdate += 1;
  conn.stamp = 2;
  int before = static_cast<int>(conn.backend.privilege_tables.size());
  QO_LAYER* b = nullptr;
  EXPECT_EQ(QO_LAYER_NOEXIST, DB_layer_get_info(&conn.instance, nullptr, 3, &b));
  // No further privilege query ran, so the mismatch is found before the grants of the new table
  // are asked for.
  EXPECT_EQ(before, static_cast<int>(conn.backend.privilege_tables.size()));
  // ROADS must not be written over the record that the holder of a still takes for PARCELS.
  EXPECT_EQ(u"PARCELS", std::u16string(a->table_name));
}

// The session is part of a record's key in lookups by id, so one layer can fill several slots.
// Removal works differently and goes by the id.
TEST(LayerCacheSessions, ProxyAndOwnSessionTakeTwoSlotsRemoveEmptiesFirst) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  conn.backend.add_row(3, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* own = nullptr;
  QO_LAYER* proxy = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &own));
  // From here on the back-end reports another session, so the record cached just before no longer
  // matches and the same id is cached a second time.
  conn.backend.session = 77;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &proxy));
  EXPECT_NE(own, proxy);
  EXPECT_EQ(2, db_layer_cache_in_use(&conn.instance));

  // The session is still 77, yet the record of the own session goes: removal takes the first slot
  // with this id and stops there. The proxy's record needs a second call.
  EXPECT_EQ(0, db_layer_cache_remove(&conn.instance, 3));
  // An emptied slot is reset, not freed, so the old pointer can still be read and shows the empty
  // id, a minimum id of 1 and no table name.
  EXPECT_EQ(QO_LAYER_ID_EMPTY, own->layer_id);
  EXPECT_EQ(1, own->minimum_id);
  EXPECT_EQ(u"", std::u16string(own->table_name));
  EXPECT_EQ(3, proxy->layer_id);
  EXPECT_EQ(0, db_layer_cache_remove(&conn.instance, 12345));  // unknown id: still 0
}

TEST(LayerCacheSessions, RemovedSlotIsReusedBeforeGrowing) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  conn.backend.add_row(1, "GIS", "A", "SHAPE");
  conn.backend.add_row(2, "GIS", "B", "SHAPE");
  conn.backend.add_row(3, "GIS", "C", "SHAPE");
  QO_LAYER *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &a));
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 2, &b));
  // This leaves a gap below layer 2, which still holds the last slot in use.
  db_layer_cache_remove(&conn.instance, 1);
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &c));
  // Layer 3 lands in the gap, so it gets the address layer 1 had. A pointer kept across a removal
  // may therefore show another layer later.
  EXPECT_EQ(a, c);
  EXPECT_EQ(2, db_layer_cache_in_use(&conn.instance));
  // Removing the last slot in use lowers the mark.
  db_layer_cache_remove(&conn.instance, 2);
  EXPECT_EQ(1, db_layer_cache_in_use(&conn.instance));
}

TEST(LayerCachePrivileges, BitsPerTableAndLayerKind) {
  // Bit 2 is SELECT. The first case cuts 30 (2+4+8+16) down to 2; the second has bit 4 alone and
  // is refused. On Oracle the feature table's bits are applied as well, 30 & 6 = 6, while
  // PostgreSQL keeps 30 under the same grants. In the last case a feature table would have cut 30
  // to 2, but the storage flag rules it out.
  struct Case {
    const char* name;
    int32_t dbms;
    int32_t eflags;
    int32_t table_bits, feature_bits;
    int expected_rc;
    int32_t expected_bits;
  } cases[] = {
      {"select-only layer keeps SELECT for the owner", 11, QO_STORAGE_STGEOM_TYPE | QO_LAYER_SELECT_ONLY, 30, 30, 0, 2},
      {"no SELECT caches nothing", 11, QO_STORAGE_STGEOM_TYPE, 4, 30, QO_NO_PERMISSIONS, 0},
      {"feature table narrows on Oracle", 1, 0, 30, 6, 0, 6},
      {"feature table ignored on PostgreSQL", 11, 0, 30, 6, 0, 30},
      {"ST_Geometry has no feature table", 1, QO_STORAGE_STGEOM_TYPE, 30, 2, 0, 30},
  };
  for (const Case& c : cases) {
    FakeConnection conn(c.dbms);
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    QO_LAYER& row = conn.backend.add_row(4, "GIS", "PARCELS", "SHAPE");
    row.eflags = c.eflags;
    conn.backend.privileges["GIS.PARCELS"] = c.table_bits;
    // F4 is the feature table of layer 4. It has grants in every case, so a case that must ignore
    // them would show it if they were applied.
    conn.backend.privileges["GIS.F4"] = c.feature_bits;
    QO_LAYER* rec = nullptr;
    EXPECT_EQ(c.expected_rc, DB_layer_get_info(&conn.instance, nullptr, 4, &rec)) << c.name;
    if (c.expected_rc == 0) {
      ASSERT_NE(nullptr, rec) << c.name;
      EXPECT_EQ(c.expected_bits, rec->privileges) << c.name;
    } else {
      EXPECT_EQ(nullptr, rec) << c.name;
      // A layer the user may not select takes no slot, so a later lookup can't find it in the
      // cache.
      EXPECT_EQ(0, db_layer_cache_in_use(&conn.instance)) << c.name;
    }
    // Every back-end but Oracle releases its privilege query.
    EXPECT_EQ(c.dbms == 1 ? 0 : 1, conn.backend.privilege_releases) << c.name;
  }
}

// A back-end whose layers keep their shapes in their business table names no feature
// table: the business table's grants are read once, never a second time for no table.
TEST(LayerCachePrivileges, ALayerWithoutAFeatureTableAsksForItsTableOnly) {
  // Oracle and storage flags of 0 are the combination that asks for two tables in the test above;
  // the missing feature table is the one difference that matters.
  FakeConnection conn(1);
  conn.backend.feature_tables = false;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  QO_LAYER& row = conn.backend.add_row(4, "GIS", "PARCELS", "SHAPE");
  row.eflags = 0;
  conn.backend.privileges["GIS.PARCELS"] = 6;
  QO_LAYER* rec = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 4, &rec));
  EXPECT_EQ(6, rec->privileges);
  // The whole list of tables asked for is compared, so a second query would fail here even if it
  // had an empty name and left the bits at 6.
  EXPECT_EQ(std::vector<std::string>{"GIS.PARCELS"}, conn.backend.privilege_tables);
}

// Layer ids are numbered per database: a row of another database under a cached id is
// another layer, neither served from nor written over the cached one.
TEST(LayerCacheSessions, TheSameLayerIdInAnotherDatabaseIsAnotherLayer) {
  // Both store modes have to compare the database name, but they differ when no slot matches:
  // adding takes a new slot, refreshing takes none.
  for (int32_t mode : {LAYER_STORE_ADD, LAYER_STORE_REFRESH}) {
    SCOPED_TRACE(mode);
    FakeConnection conn;
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(3, "GIS", "PARCELS", "SHAPE", "NORTH");
    QO_LAYER* north = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 3, &north));
    // The same id and creation date, read from the other database's LAYERS table.
    const QO_LAYER& other = conn.backend.add_row(3, "GIS", "ROADS", "SHAPE", "SOUTH");
    QO_LAYER* got = nullptr;
    // The row goes straight to the store, because a lookup by id would be answered with the NORTH
    // record.
    ASSERT_EQ(0, db_layer_cache_store(&conn.instance, nullptr, &other, &got, mode));
    EXPECT_EQ(u"PARCELS", std::u16string(north->table_name));
    EXPECT_EQ(u"NORTH", std::u16string(north->database_name));
    if (mode == LAYER_STORE_ADD) {
      ASSERT_NE(nullptr, got);
      EXPECT_NE(north, got);
      EXPECT_EQ(u"ROADS", std::u16string(got->table_name));
      EXPECT_EQ(2, db_layer_cache_in_use(&conn.instance));
    } else {
      // A refresh without a matching slot still returns 0, so a caller has to check the output
      // pointer as well as the code.
      EXPECT_EQ(nullptr, got) << "no slot of that database to refresh";
    }
  }
}

TEST(LayerCacheLookups, WithoutCacheAddingFails) {
  // db_layer_cache_init is left out on purpose. Storing a row and looking one up must both report
  // failure when there is no cache.
  FakeConnection conn;
  QO_LAYER& row = conn.backend.add_row(1, "GIS", "A", "SHAPE");
  int16_t counter = 0;
  EXPECT_EQ(QO_FAILURE, db_layer_cache_add_for_stream(&conn.instance, &conn.stream, &row, &counter));
  QO_LAYER* rec = nullptr;
  EXPECT_EQ(QO_FAILURE, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
}

TEST(LayerCacheLookups, ViewOfUncachedLayerFillsCallerOnly) {
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  conn.backend.add_row(6, "GIS", "PARCELS", "SHAPE");
  // The view is zeroed, so it brings no coordinate references; the call creates them and the
  // caller has to free them, as at the end of this test.
  QO_LAYER view{};
  ASSERT_EQ(0, DB_layer_view_get_info(&conn.instance, nullptr, 6, &view));
  EXPECT_EQ(6, view.layer_id);
  ASSERT_NE(nullptr, view.coordref);
  EXPECT_EQ(0, db_layer_cache_in_use(&conn.instance));
  // The read itself is told not to cache, so looking at a layer through a view leaves the number
  // of slots in use at 0.
  EXPECT_FALSE(conn.backend.calls.back().caching);
  db_coordref_free_with_text(view.coordref);
  db_coordref_free_with_text(view.secondary_coordref);
}

TEST(LayerCacheLookups, ViewOfCachedLayerCopiesIntoCallersCoordRefs) {
  FakeConnection conn(1);
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  QO_LAYER& row = conn.backend.add_row(6, "GIS", "PARCELS", "SHAPE");
  // The mask has to announce the secondary reference, and its state has to be active, for its text
  // to reach the view.
  row.layer_mask = QO_LAYER_MASK_SECONDARY;
  std::strcpy(row.secondary_coordref->description, "VERTCS");
  row.secondary_coordref->state_flags = KX_CR_STATE_ACTIVE;  // an empty one keeps the caller's text
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 6, &cached));
  QO_LAYER view{};
  // The view brings a primary reference with a text buffer of its own but no secondary one. This
  // covers both ways in one call: filling what the caller has and creating what is absent.
  ASSERT_EQ(0, db_coordref_create_with_text(&view.coordref, 1024));
  KxCoordRef* mine = view.coordref;
  char* my_text = mine->description;
  ASSERT_EQ(0, DB_layer_view_get_info(&conn.instance, nullptr, 6, &view));
  // Both the structure and its text buffer must be the caller's own from before the call. A plain
  // structure copy would replace these pointers with those of the cached record.
  EXPECT_EQ(mine, view.coordref);
  EXPECT_EQ(my_text, view.coordref->description);
  EXPECT_STREQ("PROJCS[\"test\"]", view.coordref->description);
  // The view shares no reference with the cache, so freeing it below leaves the cached record
  // whole.
  EXPECT_NE(cached->coordref, view.coordref);
  EXPECT_STREQ("VERTCS", view.secondary_coordref->description);
  EXPECT_EQ(6, view.coordref->srid);
  // Rounding values are computed from the units (1000 -> 1000, half 0.0005).
  EXPECT_DOUBLE_EQ(1000, cached->coordref->xy_round);
  db_coordref_free_with_text(view.coordref);
  db_coordref_free_with_text(view.secondary_coordref);
}

TEST(LayerCacheLookups, HasColumnFoldsCaseAndIgnoresSessions) {
  // The name asked for is folded before it is compared, and the stored one is not. On 11 "shape"
  // becomes "SHAPE" and is found; on 2 "SHAPE" becomes "shape", which differs from the stored
  // "SHAPE".
  struct Case {
    int32_t dbms;
    const VYRWCHAR* column;
    int expected;
  } cases[] = {{11, u"shape", 1}, {11, u"other", 0}, {2, u"SHAPE", 0}};
  for (const Case& c : cases) {
    FakeConnection conn(c.dbms);
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
    QO_LAYER* rec = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
    // The record was cached under another session. A lookup by id would miss it now, but this
    // question is about the table and must still find it.
    conn.backend.session = 99;
    EXPECT_EQ(c.expected, db_layer_cache_has_column(&conn.instance, nullptr, u"GIS", u"PARCELS", c.column));
  }
}

TEST(LayerCacheDefaults, DefaultCoordRefIsTheUnknownSystem) {
  KxCoordRef* ref = nullptr;
  // The default writes its name into the description, so the reference needs a text buffer before
  // the call.
  ASSERT_EQ(0, db_coordref_create_with_text(&ref, LAYER_COORDREF_TEXT_BYTES));
  ASSERT_EQ(0, db_coordref_set_default(ref));
  EXPECT_STREQ("UNKNOWN", ref->description);
  EXPECT_DOUBLE_EQ(-45035996.0495, ref->falsex);
  EXPECT_DOUBLE_EQ(10000000.0, ref->xyunits);
  EXPECT_DOUBLE_EQ(-100000.0, ref->falsez);
  EXPECT_DOUBLE_EQ(10000.0, ref->munits);
  EXPECT_DOUBLE_EQ(0.000001, ref->xy_cluster_tol);
  EXPECT_DOUBLE_EQ(0.001, ref->m_cluster_tol);
  // The rounding value equals the xy units, 10000000, which shows that the defaults come with
  // their rounding already worked out.
  EXPECT_DOUBLE_EQ(10000000.0, ref->xy_round);
  db_coordref_free_with_text(ref);
}

TEST(LayerCacheDefaults, TableNameEqualIsExactAndNullDatabaseMatchesOnlyNull) {
  // A null database equals another null but not an empty text, so callers have to use one form
  // throughout. Case counts too: "GIS" and "gis" are different owners.
  EXPECT_EQ(1, db_table_name_equal(u"GIS", u"T", nullptr, u"GIS", u"T", nullptr));
  EXPECT_EQ(1, db_table_name_equal(u"GIS", u"T", u"db", u"GIS", u"T", u"db"));
  EXPECT_EQ(0, db_table_name_equal(u"GIS", u"T", nullptr, u"GIS", u"T", u""));
  EXPECT_EQ(0, db_table_name_equal(u"GIS", u"T", nullptr, u"gis", u"T", nullptr));
}

// ---- lookup by table name and the layers of a query --------------------------------

class LayerLookup : public ::testing::Test {
 protected:
  // DBMS 11 folds column names to upper case, which the names in these tests follow. Each test
  // gets a new connection and so an empty cache.
  FakeConnection conn{11};
  void SetUp() override { ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0)); }
  // Caches a layer through the normal lookup, which adds one entry to the back-end's calls; tests
  // that count reads therefore take their starting number afterwards. It uses EXPECT because
  // gtest's ASSERT macros can't be used in a function that returns a value.
  QO_LAYER* cache(int32_t id) {
    QO_LAYER* rec = nullptr;
    EXPECT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, id, &rec));
    return rec;
  }
};

TEST_F(LayerLookup, DerivedColumnNameFindsCachedLayer) {
  conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* cached = cache(1);
  size_t reads = conn.backend.calls.size();
  QO_LAYER* rec = nullptr;
  // "SHAPE.AREA" is a value derived from the shape, so the part before the dot names the layer's
  // column. The owner comes from the qualified table name, and the user EDITOR plays no part in
  // it.
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", u"SHAPE.AREA",
                                               u"EDITOR", &rec));
  EXPECT_EQ(cached, rec);
  EXPECT_EQ(reads, conn.backend.calls.size());
}

TEST_F(LayerLookup, WithoutColumnTheFirstCachedLayerOfTheTable) {
  conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
  conn.backend.add_row(2, "GIS", "PARCELS", "CENTROID");
  QO_LAYER* first = cache(1);
  QO_LAYER* second = cache(2);
  QO_LAYER* rec = nullptr;
  // Without a column the search stops at the first slot that holds the table. PARCELS has two
  // layers here and SHAPE was cached first; naming CENTROID reaches the second.
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", nullptr, u"EDITOR", &rec));
  EXPECT_EQ(first, rec);
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", u"CENTROID", u"EDITOR", &rec));
  EXPECT_EQ(second, rec);
}

TEST_F(LayerLookup, MissReadsAndCachesAndChangedStampRefreshesByName) {
  conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
  QO_LAYER* rec = nullptr;
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", nullptr, u"EDITOR", &rec));
  ASSERT_NE(nullptr, rec);
  EXPECT_EQ(1, db_layer_cache_in_use(&conn.instance));
  // The cached record is stale from here on, so the same question must read again, and into the
  // same record.
  conn.stamp = 5;
  QO_LAYER* again = nullptr;
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", nullptr, u"EDITOR", &again));
  EXPECT_EQ(rec, again);
  const auto& refresh = conn.backend.calls.back();
  EXPECT_EQ(LAYER_STORE_REFRESH, refresh.store_mode);
  EXPECT_NE(std::string::npos, refresh.sql.find("AND ly.table_name = $1 AND spatial_column = $2 AND ly.owner = $3"));
  // The caller named no column, yet the refresh asks for SHAPE, taken from the cached record.
  // Without it, a table with two layers could bring back the wrong one.
  EXPECT_EQ(u"SHAPE", std::u16string(refresh.params.spatial_column));  // as stored
}

// A record marked changed is read once more under the same stamp, by id or by name, into
// the same record; then the cache serves it again. Other layers and unknown ids are untouched.
TEST_F(LayerLookup, AMarkedLayerIsReadOnceMoreUnderTheSameStamp) {
  conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
  conn.backend.add_row(2, "GIS", "ROADS", "SHAPE");
  QO_LAYER* parcels = cache(1);
  QO_LAYER* roads = cache(2);
  size_t reads = conn.backend.calls.size();
  // No slot holds layer 99, so this mark must have no effect on the reads counted below.
  db_layer_cache_mark_changed(&conn.instance, 99);
  db_layer_cache_mark_changed(&conn.instance, 1);
  QO_LAYER* rec = nullptr;
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
  EXPECT_EQ(parcels, rec);
  // The stamp has not moved, so the mark alone causes this read. The read also clears the mark, or
  // the next lookup would read once more.
  ASSERT_EQ(reads + 1, conn.backend.calls.size());
  EXPECT_EQ(LAYER_STORE_REFRESH, conn.backend.calls.back().store_mode);
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
  ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 2, &rec));
  EXPECT_EQ(roads, rec);
  EXPECT_EQ(reads + 1, conn.backend.calls.size()) << "read once; the other layer not at all";

  // The same rule on the other path: the mark is set by id, but the lookup by table name has to
  // honour it too.
  db_layer_cache_mark_changed(&conn.instance, 2);
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.ROADS", nullptr, u"EDITOR", &rec));
  EXPECT_EQ(roads, rec);
  ASSERT_EQ(reads + 2, conn.backend.calls.size());
  EXPECT_EQ(LAYER_STORE_REFRESH, conn.backend.calls.back().store_mode);
  EXPECT_NE(std::string::npos, conn.backend.calls.back().sql.find("AND ly.table_name = $1"));
  ASSERT_EQ(0, DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.ROADS", nullptr, u"EDITOR", &rec));
  EXPECT_EQ(reads + 2, conn.backend.calls.size());
}

TEST_F(LayerLookup, MissingOrHiddenLayerIsReportedAndNothingCached) {
  QO_LAYER* rec = nullptr;
  EXPECT_EQ(QO_LAYER_NOEXIST,
            DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.NOPE", nullptr, u"EDITOR", &rec));
  EXPECT_EQ(nullptr, rec);
  conn.backend.add_row(1, "GIS", "SECRET", "SHAPE");
  // The row exists but no privilege is granted, and this is reported differently from a table
  // without a layer. In both cases rec stays null and no slot is used.
  conn.backend.privileges["GIS.SECRET"] = 0;
  EXPECT_EQ(QO_NO_PERMISSIONS,
            DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.SECRET", nullptr, u"EDITOR", &rec));
  EXPECT_EQ(nullptr, rec);
  EXPECT_EQ(0, db_layer_cache_in_use(&conn.instance));
}

TEST_F(LayerLookup, QueryServedFromCacheIncludingItemTables) {
  conn.backend.add_row(1, "EDITOR", "PARCELS", "SHAPE");
  QO_LAYER* cached = cache(1);
  size_t reads = conn.backend.calls.size();
  // The table name has no owner and still finds the layer of EDITOR. The item table has no layer
  // and is not registered with the fake, yet it must not cause a read.
  const VYRWCHAR* tables[] = {u"PARCELS", u"KWX_ItemTypes"};
  const VYRWCHAR* columns[] = {u"SHAPE", u"NAME"};
  EXPECT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 2, columns, 2, tables));
  EXPECT_EQ(reads, conn.backend.calls.size());
  EXPECT_EQ(cached, db_stream_get_layer(&conn.stream));
  // The back-end is told where the shape stands in the column list: SHAPE is the first of the two,
  // so position 0.
  EXPECT_EQ(std::vector<int>{0}, conn.backend.spatial_positions);
}

TEST_F(LayerLookup, ShapeColumnCounting) {
  // A value derived from the shape, such as SHAPE.LEN, is no second shape column. "*" brings the
  // shape with it, so next to SHAPE it makes two, and so does the same column written once more
  // with owner and table.
  struct Case {
    std::vector<const VYRWCHAR*> columns;
    int expected;
  } cases[] = {
      {{u"SHAPE", u"SHAPE.LEN"}, 0},
      {{u"SHAPE", u"*"}, QO_MULTIPLE_SPATIAL_COLUMNS},
      {{u"SHAPE", u"EDITOR.PARCELS.SHAPE"}, QO_MULTIPLE_SPATIAL_COLUMNS},
      {{u"QO_ROW_ID"}, 0},
  };
  conn.backend.add_row(1, "EDITOR", "PARCELS", "SHAPE");
  cache(1);
  const VYRWCHAR* tables[] = {u"PARCELS"};
  // The cases share one connection and stream, so every call has to start its count afresh; the
  // refusals in the middle must not spoil the last case.
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, db_layer_cache_load_tables(&conn.instance, &conn.stream,
                                                     static_cast<int32_t>(c.columns.size()),
                                                     c.columns.data(), 1, tables));
  }
}

TEST_F(LayerLookup, TwoLayerTablesInOneQueryAreRefused) {
  conn.backend.add_row(1, "EDITOR", "A", "SHAPE");
  conn.backend.add_row(2, "EDITOR", "B", "GEOM");
  cache(1);
  cache(2);
  const VYRWCHAR* tables[] = {u"A", u"B"};
  // GEOM.LEN is a derived value, yet it still draws on the layer of B. Next to SHAPE of A this
  // makes two layers, and a stream carries one.
  const VYRWCHAR* columns[] = {u"SHAPE", u"GEOM.LEN"};
  EXPECT_EQ(QO_MULTIPLE_SPATIAL_COLUMNS,
            db_layer_cache_load_tables(&conn.instance, &conn.stream, 2, columns, 2, tables));
  // After a refusal the stream holds no layer.
  EXPECT_EQ(nullptr, db_stream_get_layer(&conn.stream));
}

// A table with two spatial columns: each named column gets its own layer and "*" is
// refused, whatever the cache holds beforehand; a cache that holds every named layer
// answers without a read.
TEST(LayerLookupTwoSpatialColumns, EveryCacheState) {
  // How much of the table's layers the cache knows when the query comes: none, the one on SHAPE,
  // or both.
  enum State { kCold, kFirstCached, kBothCached };
  // A read is needed where the cache can't settle the answer. With SHAPE cached, CENTROID might be
  // a plain column or a layer not seen yet, and "*" might stand for one shape or two, so both
  // read. With both layers cached, "*" is already known to cover two and is refused without a
  // read.
  struct Case {
    State state;
    const VYRWCHAR* column;
    int expected;
    int32_t layer;  // 0: none
    bool reads;
  } cases[] = {
      {kCold, u"SHAPE", 0, 1, true},
      {kCold, u"CENTROID", 0, 2, true},
      {kCold, u"*", QO_MULTIPLE_SPATIAL_COLUMNS, 0, true},
      {kFirstCached, u"SHAPE", 0, 1, false},
      {kFirstCached, u"CENTROID", 0, 2, true},
      {kFirstCached, u"EDITOR.TWIN.CENTROID", 0, 2, true},
      {kFirstCached, u"*", QO_MULTIPLE_SPATIAL_COLUMNS, 0, true},
      {kBothCached, u"SHAPE", 0, 1, false},
      {kBothCached, u"CENTROID", 0, 2, false},
      {kBothCached, u"CENTROID.AREA", 0, 2, false},
      {kBothCached, u"TWIN.*", QO_MULTIPLE_SPATIAL_COLUMNS, 0, false},
      {kBothCached, u"*", QO_MULTIPLE_SPATIAL_COLUMNS, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + vyr::core::narrow(c.column));
    FakeConnection conn{11};
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(1, "EDITOR", "TWIN", "SHAPE");
    conn.backend.add_row(2, "EDITOR", "TWIN", "CENTROID");
    // The registration tells the loader that the table has a layer; a table registered with 0, as
    // PLAIN further down, is not read.
    conn.backend.registrations = {{"TWIN", 4}};
    QO_LAYER* rec = nullptr;
    if (c.state != kCold) {
      ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &rec));
    }
    if (c.state == kBothCached) {
      ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 2, &rec));
    }
    size_t reads = conn.backend.calls.size();
    const VYRWCHAR* tables[] = {u"TWIN"};
    const VYRWCHAR* columns[] = {c.column};
    EXPECT_EQ(c.expected, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, columns, 1, tables));
    QO_LAYER* layer = db_stream_get_layer(&conn.stream);
    EXPECT_EQ(c.layer, layer ? layer->layer_id : 0);
    // This asks whether a read took place, not how many.
    EXPECT_EQ(c.reads, conn.backend.calls.size() > reads);
  }
}

// "*" is answered from the cache only once a read has cached every layer of the table;
// a layer cached later for that table makes the next "*" read again.
TEST_F(LayerLookup, StarServedFromCacheOnceEveryLayerIsCached) {
  conn.backend.add_row(1, "EDITOR", "PARCELS", "SHAPE");
  conn.backend.registrations = {{"PARCELS", 4}};
  // This caches the layer by its id, which says nothing about other layers of the table. The first
  // "*" below therefore still has to read, making two calls in all; the second one is served.
  cache(1);
  const VYRWCHAR* tables[] = {u"PARCELS"};
  const VYRWCHAR* star[] = {u"*"};
  ASSERT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, star, 1, tables));
  ASSERT_EQ(2u, conn.backend.calls.size());
  ASSERT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, star, 1, tables));
  EXPECT_EQ(2u, conn.backend.calls.size());
  ASSERT_NE(nullptr, db_stream_get_layer(&conn.stream));
  EXPECT_EQ(1, db_stream_get_layer(&conn.stream)->layer_id);
  // A query without its spatial column is then answered from the cache too.
  const VYRWCHAR* name[] = {u"NAME"};
  EXPECT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, name, 1, tables));
  EXPECT_EQ(2u, conn.backend.calls.size());
  // The earlier "*" had set the stream's layer; a query without a shape must clear it again.
  EXPECT_EQ(nullptr, db_stream_get_layer(&conn.stream));

  conn.backend.add_row(2, "EDITOR", "PARCELS", "CENTROID");
  cache(2);
  size_t reads = conn.backend.calls.size();
  // Two layers of the table are cached now, which is enough to refuse "*" without asking the
  // database.
  EXPECT_EQ(QO_MULTIPLE_SPATIAL_COLUMNS,
            db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, star, 1, tables));
  EXPECT_EQ(reads, conn.backend.calls.size());
  // Dropping a layer from the cache forgets that the table was whole: "*" reads again.
  db_layer_cache_remove(&conn.instance, 2);
  EXPECT_EQ(QO_MULTIPLE_SPATIAL_COLUMNS,
            db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, star, 1, tables));
  // One layer is left in the cache and alone it would look like a valid "*". The read brings
  // CENTROID back, so the refusal stays right.
  EXPECT_EQ(reads + 1, conn.backend.calls.size());
}

TEST_F(LayerLookup, UncachedTablesReadOnceAndUnregisteredSkipped) {
  conn.backend.add_row(1, "EDITOR", "PARCELS", "SHAPE");
  conn.backend.registrations = {{"PARCELS", 4}, {"PLAIN", 0}};
  // Of the three tables, the registration gives a layer to PARCELS alone. PLAIN is registered
  // without one and the last is unknown, so the single read must carry one block.
  const VYRWCHAR* tables[] = {u"PARCELS", u"PLAIN", u"UNREGISTERED"};
  const VYRWCHAR* columns[] = {u"SHAPE"};
  EXPECT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, columns, 3, tables));
  ASSERT_EQ(1u, conn.backend.calls.size());
  ASSERT_EQ(1u, conn.backend.calls[0].blocks.size());
  EXPECT_EQ(u"PARCELS", std::u16string(conn.backend.calls[0].blocks[0].table_name));
  ASSERT_NE(nullptr, db_stream_get_layer(&conn.stream));
  EXPECT_EQ(1, db_stream_get_layer(&conn.stream)->layer_id);

  // No table with a layer: nothing is read.
  conn.backend.calls.clear();
  const VYRWCHAR* plain[] = {u"PLAIN"};
  EXPECT_EQ(0, db_layer_cache_load_tables(&conn.instance, &conn.stream, 1, columns, 1, plain));
  EXPECT_TRUE(conn.backend.calls.empty());
}

TEST_F(LayerLookup, ListingEndsWithNoMoreRows) {
  conn.backend.add_row(1, "GIS", "A", "SHAPE");
  conn.backend.add_row(2, "GIS", "B", "SHAPE");
  QO_LAYER out{};
  // The listing keeps its place on the connection between calls, so first has to come before next.
  // Each call fills the caller's record, and the end is reported by its own code, not by an empty
  // record.
  ASSERT_EQ(0, DB_layer_first(&conn.instance, &out));
  EXPECT_EQ(1, out.layer_id);
  ASSERT_EQ(0, DB_layer_next(&conn.instance, &out));
  EXPECT_EQ(2, out.layer_id);
  EXPECT_EQ(QO_NO_MORE_ROWS, DB_layer_next(&conn.instance, &out));
  // Listing goes past the cache: two layers were returned and no slot was taken.
  EXPECT_EQ(0, db_layer_cache_in_use(&conn.instance));
}

}  // namespace

namespace {

// The column of a lookup by name is folded like the DBMS stores spatial columns before
// the cache compares it: lower case on Informix, upper case elsewhere.
TEST(LayerLookupCase, ColumnFoldedPerDbmsBeforeTheCacheSearch) {
  // The stored name is compared as it stands, so on Informix a layer stored as "SHAPE" is missed
  // even when asked for by that very name: the question has become "shape". The other three match
  // after folding.
  struct Case {
    int32_t dbms;
    const char* stored;
    const VYRWCHAR* asked;
    bool served_from_cache;
  } cases[] = {{2, "shape", u"SHAPE", true}, {2, "SHAPE", u"SHAPE", false},
               {11, "SHAPE", u"shape", true}, {1, "SHAPE", u"Shape", true}};
  for (const Case& c : cases) {
    fake::FakeConnection conn(c.dbms);
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(1, "GIS", "PARCELS", c.stored);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 1, &cached));
    size_t reads = conn.backend.calls.size();
    QO_LAYER* rec = nullptr;
    // The result code is left unchecked, since the number of reads already tells whether the cache
    // answered.
    DB_layer_get_info_by_table_name(&conn.instance, nullptr, u"GIS.PARCELS", c.asked, u"EDITOR", &rec);
    EXPECT_EQ(c.served_from_cache, conn.backend.calls.size() == reads) << c.dbms << " " << c.stored;
  }
}

TEST(CoordRefTools, RoundingOfEachAxisComesFromItsOwnUnits) {
  // Units 1000 round to 1000 with half 0.0005; each axis is read from its own units.
  struct Case {
    double xy, z, m;
  } cases[] = {{1000, 1, 1}, {1, 1000, 1}, {1, 1, 1000}};
  for (const Case& c : cases) {
    KxCoordRef ref{};
    ref.xyunits = c.xy, ref.zunits = c.z, ref.munits = c.m;
    db_coordref_calc_rounding(&ref);
    EXPECT_DOUBLE_EQ(KxsCalcCRound(c.xy), ref.xy_round);
    EXPECT_DOUBLE_EQ(KxsCalcCRound(c.z), ref.z_round);
    EXPECT_DOUBLE_EQ(KxsCalcCRound(c.m), ref.m_round);
    const double* half[] = {&ref.xy_half, &ref.z_half, &ref.m_half};
    const double units[] = {c.xy, c.z, c.m};
    // For 1000 the expected half is written out as 0.0005; for units of 1 it is computed from the
    // rounded units with the library's own function.
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(units[k] == 1000 ? 0.0005 : KxsCalcHalfSU(KxsCalcCRound(units[k])), *half[k]) << k;
  }
}

TEST(CoordRefTools, CopyWithoutTextKeepsTheValuesAndLeavesTheTextToTheCaller) {
  // An address that is not null and is never followed: it shows that a null source sets the output
  // to null instead of leaving it alone.
  KxCoordRef* none = reinterpret_cast<KxCoordRef*>(1);
  EXPECT_EQ(0, db_coordref_copy_without_text(nullptr, &none));
  EXPECT_EQ(nullptr, none);

  KxCoordRef* src = nullptr;
  ASSERT_EQ(0, db_coordref_create_with_text(&src, 64));
  std::strcpy(src->description, "GEOGCS");
  src->srid = 12;
  src->xyunits = 1000;
  KxCoordRef* copy = nullptr;
  ASSERT_EQ(0, db_coordref_copy_without_text(src, &copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(src, copy);
  // The copy must not point at the source's text, or two references would claim one buffer. The
  // caller supplies a text of its own if it needs one.
  EXPECT_EQ(nullptr, copy->description);
  EXPECT_EQ(12, copy->srid);
  EXPECT_DOUBLE_EQ(1000, copy->xyunits);
  EXPECT_STREQ("GEOGCS", src->description);
  // The copy has no text, so the plain free is enough; the source was created with a text and
  // needs the free that releases both.
  KxCoordRefFree(copy);
  db_coordref_free_with_text(src);
}

TEST(CoordRefTools, AssignKeepsTheCallersTwoReferences) {
  // The references live on the stack, so the assignment may neither free nor replace them.
  KxCoordRef mine{}, mine2{}, theirs{}, theirs2{};
  QO_LAYER dst{};
  dst.coordref = &mine;
  dst.secondary_coordref = &mine2;
  dst.layer_id = 1;
  QO_LAYER src{};
  src.coordref = &theirs;
  src.secondary_coordref = &theirs2;
  src.layer_id = 7;
  src.gsize1 = 2.5;
  vyr::core::wcopy(src.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  // A plain structure assignment would also copy src's two pointers. The caller would lose its own
  // references and share those of the source, so these two are kept while the id, the grid size
  // and the names are taken over.
  db_layer_assign_keeping_coordrefs(&dst, src);
  EXPECT_EQ(&mine, dst.coordref);
  EXPECT_EQ(&mine2, dst.secondary_coordref);
  EXPECT_EQ(7, dst.layer_id);
  EXPECT_DOUBLE_EQ(2.5, dst.gsize1);
  EXPECT_EQ(std::u16string(u"PARCELS"), std::u16string(dst.table_name));
}

}  // namespace
