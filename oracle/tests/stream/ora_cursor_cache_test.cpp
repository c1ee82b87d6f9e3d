// The cursor budget, the cached-statement release rules, the per-layer query cursor
// caches and the buffer pools, over the scripted Oracle client.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_buffer_pools.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_session_trace.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/oci/scripted.h"

namespace ora_cursor_cache_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr const char* kParameterBlock =
    "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
constexpr const char* kConfigQuery =
    "SELECT NUM_PROP_VALUE FROM   VYR.server_config WHERE  PROP_NAME = 'OPEN_CURSORS' AND NUM_PROP_VALUE >= 300 ";

class OraCacheTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"SCOTT";
  }
  void TearDown() override {
    for (DB_STREAM* s : streams) {
      DB_stream_free(s);
      std::free(s);
    }
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The DBMS's answer to the open_cursors read: the value, or the block's SQLCODE.
  void script_parameter(const char* value, const char* sql_code = "0") {
    script.expect(kParameterBlock);
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    script.output(":ival", value);
    script.output(":sql_code", sql_code);
    if (std::string(sql_code) != "0") script.output(":error_string", "ORA-06550: dbms_utility");
  }
  // A budget of `limit` cursors without asking the DBMS.
  OraCursorCaches* budget(int32_t open_cursors) {
    script_parameter(std::to_string(open_cursors).c_str());
    EXPECT_EQ(SGA_Param(&inst), 0);
    return inst.caches;
  }
  DB_STREAM* open_stream(int32_t attrbufsize = 50000, int32_t array_size = 250) {
    DB_STREAM* s = nullptr;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = array_size;
    options.attrbufsize = attrbufsize;
    EXPECT_EQ(DB_stream_init(&s, &inst, nullptr, &options), 0);
    streams.push_back(s);
    return s;
  }
  std::vector<DB_STREAM*> streams;
};

TEST_F(OraCacheTest, TheBudgetIsEightyPercentOfOpenCursors) {
  struct Case {
    const char* what;
    const char* parameter;  // nullptr: the block fails to run
    const char* sql_code;
    int config;             // -1: no row (below 300 or none), else the row's value
    int32_t limit;
  } cases[] = {
      {"open_cursors answers", "1000", "0", -2, 800},
      {"open_cursors of 301", "301", "0", -2, 240},
      {"the block's SQLCODE, then the configuration", "0", "-6550", 500, 400},
      {"the block fails, then the configuration", nullptr, "0", 1000, 800},
      {"neither answers", "0", "-6550", -1, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&inst.common.xerr);
    if (c.parameter) {
      script_parameter(c.parameter, c.sql_code);
    } else {
      script.expect(kParameterBlock);
      script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                    ":error_string 5/1024="});
      script.fail(6550, "PLS-00201: identifier 'DBMS_UTILITY' must be declared");
    }
    if (c.config != -2) {
      script.expect(kConfigQuery);
      if (c.config >= 0) script.row({std::to_string(c.config).c_str()});
    }
    ASSERT_EQ(SGA_Param(&inst), 0);
    ASSERT_NE(inst.caches, nullptr);
    EXPECT_EQ(inst.caches->cursor_limit, c.limit);
    EXPECT_EQ(inst.caches->pool_state, 0x1E);
    EXPECT_EQ(inst.caches->points_entries.size(), 50u);
    EXPECT_EQ(script.faults(), "");
    // A failed read leaves its message even when a later source answers.
    if (std::string(c.sql_code) != "0") {
      EXPECT_EQ(inst.common.xerr.dbms_code, -6550);
    }
    db_cache_free(&inst);
    script.reset();
  }
}

TEST_F(OraCacheTest, ReleaseRules) {
  OraCursorCaches* c = budget(10);  // limit 8
  struct Case {
    int32_t open_cached;
    int32_t uses;
    bool freed;
  } cases[] = {{9, 1, true}, {9, 2, false}, {8, 1, false}, {3, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.open_cached) + " open, used " + std::to_string(k.uses));
    DB_CACHED_CURSOR entry;
    db_vya_init(&inst, &entry.statement);
    entry.prepared = 1;
    entry.uses = k.uses;
    c->open_cached = k.open_cached;
    db_cache_stmt_release(&inst, &entry);
    EXPECT_EQ(entry.prepared, k.freed ? 0 : 1);
    EXPECT_EQ(entry.uses, k.freed ? 0 : k.uses);
    EXPECT_EQ(c->open_cached, k.freed ? k.open_cached - 1 : k.open_cached);
    db_vya_free(&entry.statement);
  }

  // Log-file statements: kept, unless log-file cursors are off or a proxy was used.
  struct Log {
    int32_t off, proxy;
    bool freed;
  } logs[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
  for (const Log& l : logs) {
    inst.logfile_cursors_off = l.off;
    inst.proxy_active = l.proxy;
    DB_CACHED_CURSOR entry;
    db_vya_init(&inst, &entry.statement);
    entry.prepared = 1;
    entry.uses = 5;
    entry.buffer = std::malloc(16);
    c->open_cached = 4;
    db_cache_logfile_stmt_release(&inst, &entry);
    EXPECT_EQ(entry.prepared, l.freed ? 0 : 1);
    EXPECT_EQ(entry.buffer == nullptr, l.freed);
    EXPECT_EQ(c->open_cached, l.freed ? 3 : 4);
    std::free(entry.buffer);
  }
  inst.logfile_cursors_off = inst.proxy_active = 0;
}

OraQueryShape roads_shape(const char16_t* where = nullptr) {
  OraQueryShape q;
  q.fetch_kind = 4;
  q.table = u"GIS.ROADS";
  q.columns = {u"NAME", u"SHAPE"};
  q.shape_column = 1;
  if (where) {
    q.has_where = true;
    q.where = where;
  }
  return q;
}

constexpr const char* kRoadsQuery = "SELECT NAME, SHAPE FROM GIS.ROADS";

TEST_F(OraCacheTest, SpatialCursorsAreReusedAndNeverLentWhileBusy) {
  budget(1000);
  inst.max_spatial_cursors = 10;
  // A counting session trace sees each spatial query as a hit or a miss.
  inst.session_trace = new OraSessionTrace();
  inst.session_trace->state = 1;
  DB_STREAM* first = open_stream();
  DB_STREAM* second = open_stream();
  ASSERT_EQ(db_cache_get_array_buffers(first, kPoolFeatureAndIndex), 0);
  script.expect(kRoadsQuery);
  DB_VYA* statement = nullptr;
  ASSERT_EQ(db_cache_get_spatial_cursor(first, 7, roads_shape(), u"SELECT NAME, SHAPE FROM GIS.ROADS", &statement), 0);
  DB_SPATIAL_CURSOR* node = nullptr;
  ASSERT_EQ(db_cache_find_spatial_cursor(&inst, first, 7, roads_shape(), &node), 0);
  EXPECT_EQ(&node->statement, statement);
  EXPECT_EQ(inst.caches->spatial.hits, 1);
  EXPECT_EQ(first->query.shape_column, 1);

  // The node's buffers are the first stream's while it holds them.
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 7, roads_shape(), &node), -1);
  EXPECT_EQ(node, nullptr);
  EXPECT_TRUE(second->fetch.flags & kCacheBypass);
  db_cache_release_array_buffers(first);
  second->fetch.flags = 0;
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 7, roads_shape(), &node), 0);

  // Another where clause, another layer, another column list: no match.
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 7, roads_shape(u"LEN > 10"), &node), -1);
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 8, roads_shape(), &node), -1);
  OraQueryShape fewer = roads_shape();
  fewer.columns.pop_back();
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 7, fewer, &node), -1);

  // A node whose preparation failed stays in its slot and is never lent.
  script.expect("SELECT NAME, SHAPE FROM GIS.ROADS WHERE LEN > 10");
  script.fail_prepare(942, "table or view does not exist");
  EXPECT_NE(db_cache_get_spatial_cursor(second, 7, roads_shape(u"LEN > 10"),
                                        u"SELECT NAME, SHAPE FROM GIS.ROADS WHERE LEN > 10", &statement),
            0);
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, second, 7, roads_shape(u"LEN > 10"), &node), -1);
  EXPECT_EQ(script.faults(), "");
  const OraTraceCounters& n = inst.session_trace->interval;
  EXPECT_EQ(n.sp_hits, 2);
  EXPECT_EQ(n.sp_misses, 2);
  EXPECT_EQ(n.spatial_selects, 4);
  EXPECT_EQ(n.parse, 1) << "the failed prepare is no parse";
  db_session_trace_free(&inst);
}

TEST_F(OraCacheTest, SpatialCursorsWithinTheirLimits) {
  struct Case {
    const char* what;
    int32_t open_cursors;
    uint16_t per_layer;
    int32_t cache_off;
    int shapes;          // distinct query shapes of one layer
    int32_t cached;      // nodes the layer's slot ends with
  } cases[] = {
      {"ten per layer: the eleventh runs uncached", 1000, 10, 0, 11, 10},
      {"a maximum of 0 switches the cache off", 1000, 0, 0, 2, 0},
      {"DISABLE_SPATIAL_CACHE", 1000, 10, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    budget(c.open_cursors);
    inst.max_spatial_cursors = c.per_layer;
    inst.spatial_cache_off = c.cache_off;
    DB_STREAM* s = open_stream();
    for (int k = 0; k < c.shapes; ++k) {
      const std::string sql = std::string(kRoadsQuery) + " WHERE LEN > " + std::to_string(k);
      script.expect(sql.c_str());
      const std::u16string where = u"LEN > " + vyr::core::widen(std::to_string(k));
      DB_VYA* statement = nullptr;
      s->fetch.flags = 0;
      ASSERT_EQ(db_cache_get_spatial_cursor(s, 7, roads_shape(where.c_str()), vyr::core::widen(sql).c_str(), &statement),
                0);
      const bool own = statement == &s->fetch.query[0];
      EXPECT_EQ(own, k >= c.cached) << k;
    }
    int32_t nodes = 0;
    for (const OraSpatialSlot& slot : inst.caches->spatial_slots)
      if (slot.key == 7) nodes = int32_t(slot.nodes.size());
    EXPECT_EQ(nodes, c.cached);
    EXPECT_EQ(script.faults(), "");
    DB_stream_free(s);
    std::free(s);
    streams.clear();
    db_cache_free(&inst);
    script.reset();
  }
  inst.spatial_cache_off = 0;
}

// One below the limit no new node is made, but a node made before is still served.
TEST_F(OraCacheTest, OneBelowTheLimitExistingNodesServe) {
  OraCursorCaches* c = budget(1000);
  inst.max_spatial_cursors = 10;
  DB_STREAM* s = open_stream();
  script.expect(kRoadsQuery);
  DB_VYA* statement = nullptr;
  ASSERT_EQ(db_cache_get_spatial_cursor(s, 7, roads_shape(), u"SELECT NAME, SHAPE FROM GIS.ROADS", &statement), 0);
  c->open_cached = c->cursor_limit - 1;
  script.expect("SELECT NAME, SHAPE FROM GIS.ROADS WHERE LEN > 1");
  ASSERT_EQ(db_cache_get_spatial_cursor(s, 7, roads_shape(u"LEN > 1"),
                                        u"SELECT NAME, SHAPE FROM GIS.ROADS WHERE LEN > 1", &statement),
            0);
  EXPECT_EQ(statement, &s->fetch.query[0]);
  EXPECT_EQ(c->open_cached, c->cursor_limit - 1);
  c->open_cached = c->cursor_limit;
  s->fetch.flags = 0;
  DB_SPATIAL_CURSOR* node = nullptr;
  ASSERT_EQ(db_cache_find_spatial_cursor(&inst, s, 7, roads_shape(), &node), 0);
  EXPECT_EQ(s->fetch.flags & kCacheBypass, 0) << "a hit opens nothing new";
  c->open_cached = 1;
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraCacheTest, GenericAndPointsOnlyCaches) {
  budget(1000);
  DB_GENERIC_CURSOR* node = nullptr;
  for (int32_t table = 1; table <= 201; ++table) ASSERT_EQ(db_cache_add_generic_cursor(&inst, table, 2, &node), 0);
  EXPECT_EQ(inst.caches->generic_slots.size(), 210u);
  EXPECT_EQ(db_cache_find_generic_cursor(&inst, 201, 2, &node), 0);
  EXPECT_EQ(node->hits, 1);
  EXPECT_EQ(db_cache_find_generic_cursor(&inst, 201, 3, &node), -1);
  ASSERT_EQ(db_cache_add_generic_cursor(&inst, 201, 3, &node), 0);
  EXPECT_EQ(db_cache_find_generic_cursor(&inst, 201, 3, &node), 0);

  DB_STREAM* s = open_stream();
  int32_t index = -1;
  for (int32_t layer = 1; layer <= 50; ++layer) ASSERT_EQ(db_cache_add_points_cursor(s, layer, &index), 0);
  EXPECT_EQ(db_cache_add_points_cursor(s, 51, &index), -1) << "the 51st layer gets no entry";
  // Not ready until the points-only fetch has prepared its statements.
  EXPECT_EQ(db_cache_find_points_cursor(s, 7, &index), -1);
  inst.caches->points_entries[6].ready = 1;
  ASSERT_EQ(db_cache_find_points_cursor(s, 7, &index), 0);
  EXPECT_EQ(index, 6);
  inst.caches->flush_pending = 1;
  EXPECT_EQ(db_cache_find_points_cursor(s, 7, &index), -1) << "refused while a flush is pending";
  inst.caches->flush_pending = 0;
}

// Releasing a layer takes its points-only statements with it even when the connection
// holds no spatial node, so a layer made again under the same id starts clean.
TEST_F(OraCacheTest, AReleasedLayerTakesItsPointsOnlyStatements) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* s = open_stream();
  int32_t index = -1;
  ASSERT_EQ(db_cache_add_points_cursor(s, 7, &index), 0);
  script.expect("SELECT POINTS FROM GIS.F7 WHERE FID = :1");
  OraPointsEntry& e = c->points_entries[size_t(index)];
  ASSERT_EQ(db_vya_prepare_stmt(&e.statements[0], u"SELECT POINTS FROM GIS.F7 WHERE FID = :1"), 0);
  db_cache_points_statement_prepared(&inst, index, 0);
  e.ready = 1;
  EXPECT_EQ(c->open_cached, 1);
  EXPECT_EQ(c->spatial.nodes, 0);
  db_cache_release_layer_cursors(&inst, 7);
  EXPECT_EQ(e.layer_id, 0);
  EXPECT_EQ(c->open_cached, 0);
  EXPECT_EQ(db_cache_find_points_cursor(s, 7, &index), -1);
  EXPECT_NE(log_text().find("Orphaned truncated ftr Cursor Index [0] for Layer_id 7"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraCacheTest, AttributeLayoutAndPools) {
  budget(1000);
  struct Case {
    const char* what;
    int32_t attrbufsize, array_size;
    std::vector<OraDefineColumn> columns;
    int rc;
    int32_t row, rows;
  } cases[] = {
      // Each column rounded up to 8 bytes: 64, and 781 rows fit, above the array size.
      {"a row of 60 bytes", 50000, 250, {{SQLT_INT, 4}, {SQLT_FLT, 8}, {SQLT_DAT, 7}, {SQLT_BIN, 40}}, 0, 64, 250},
      {"a row of 400 bytes", 50000, 250, {{SQLT_BIN, 400}}, 0, 400, 125},
      {"a wide string of 100 characters", 50000, 100, {{SQLT_STR, 100}}, 0, 200, 100},
      {"LOB and object columns have buffers of their own", 50000, 10, {{SQLT_BLOB, 8}, {SQLT_NTY, 40}}, 0, 0, 1},
      // The free entry of 50,000 bytes serves a stream that asks for less.
      {"a row wider than the attribute buffer", 300, 100, {{SQLT_STR, 30000}}, QO_ATTRBUFFER_TOO_SMALL, 60000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* s = open_stream(c.attrbufsize, c.array_size);
    ASSERT_EQ(db_cache_get_array_buffers(s, kPoolAttribute), 0);
    std::vector<OraDefineColumn> columns = c.columns;
    int32_t row = -1;
    EXPECT_EQ(db_cache_attr_layout(s, &columns, &row), c.rc);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(s->fetch.rows_per_fetch, c.rows);
    DB_stream_close(s, 1, 1);
  }
  EXPECT_NE(log_text().find("Error(QO_ATTRBUFFER_TOO_SMALL): Requested row requires 60000 bytes, ATTRBUFSIZE is only "
                            "set to 50000 bytes.\n"),
            std::string::npos);
  EXPECT_NE(log_text().find("Error(QO_ATTRBUFFER_TOO_SMALL): Please set the ATTRBUFSIZE value in the server_config "
                            "accordingly.\n"),
            std::string::npos);
}

TEST_F(OraCacheTest, TwoStreamsShareOnePool) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* a = open_stream();
  DB_STREAM* b = open_stream();
  ASSERT_EQ(db_cache_get_array_buffers(a, kPoolAttribute | kPoolFeatureAndIndex), 0);
  ASSERT_EQ(db_cache_get_array_buffers(b, kPoolAttribute | kPoolFeatureAndIndex), 0);
  // Open at once: two entries of each kind, one per stream.
  EXPECT_EQ(c->attr_pool.size(), 2u);
  EXPECT_EQ(c->feature_pool.size(), 2u);
  EXPECT_NE(a->fetch.attr_entry, b->fetch.attr_entry);
  EXPECT_NE(a->fetch.feature_entry, b->fetch.feature_entry);
  EXPECT_EQ(c->pool_state & 0x22, 0x20);
  OraAttrEntry* first = a->fetch.attr_entry;
  DB_stream_close(a, 1, 1);
  DB_stream_close(b, 1, 1);
  // A third stream takes the first free entry; a larger ATTRBUFSIZE needs a new one.
  DB_STREAM* third = open_stream();
  ASSERT_EQ(db_cache_get_array_buffers(third, kPoolAttribute), 0);
  EXPECT_EQ(third->fetch.attr_entry, first);
  DB_STREAM* wider = open_stream(80000);
  ASSERT_EQ(db_cache_get_array_buffers(wider, kPoolAttribute), 0);
  EXPECT_EQ(c->attr_pool.size(), 3u);
  EXPECT_EQ(wider->fetch.attr_size, 80000);

  db_cache_free(&inst);
  EXPECT_NE(log_text().find("db_cache_free::Attribute buffers        (3)\n"), std::string::npos);
  EXPECT_NE(log_text().find("Connection Cursors...\n"), std::string::npos);
  // The streams' sets went with the pools.
  for (DB_STREAM* s : {third, wider}) s->fetch.attr_entry = nullptr, s->fetch.attr_buffer = nullptr;
}

}  // namespace ora_cursor_cache_test

namespace ora_cursor_cache_test {

TEST_F(OraCacheTest, ArchiveAndVersionedStatementSets) {
  budget(1000);
  DB_ARCHIVE_CURSORS* a = nullptr;
  ASSERT_EQ(db_cache_archive_cursors_get(&inst, 5, &a), 0);
  EXPECT_EQ(a->capacity, 1000);
  DB_ARCHIVE_CURSORS* same = nullptr;
  ASSERT_EQ(db_cache_archive_cursors_get(&inst, 5, &same), 0);
  EXPECT_EQ(same, a);
  struct Grow {
    int32_t count, capacity;
  } grows[] = {{1100, 2000}, {2000, 2000}, {0, 1000}, {-5, 1000}, {2001, 3000}};
  for (const Grow& g : grows) {
    SCOPED_TRACE(g.count);
    ASSERT_EQ(db_cache_archive_cursors_grow(a, g.count), 0);
    EXPECT_EQ(a->capacity, g.capacity);
    EXPECT_EQ(a->row_ids.size(), size_t(g.capacity));
    EXPECT_EQ(a->lengths[3].back(), 36);
    EXPECT_EQ(a->lengths[2].front(), 7);
    // Every row's open end is 9999-12-31 23:59:59.
    const uint8_t* last = a->open_end.data() + (g.capacity - 1) * 7;
    EXPECT_EQ(std::vector<uint8_t>(last, last + 7), (std::vector<uint8_t>{199, 199, 12, 31, 24, 60, 60}));
  }

  DB_VERSIONED_CURSORS* v = nullptr;
  ASSERT_EQ(db_cache_versioned_cursors_get(&inst, 9, &v), 0);
  EXPECT_EQ(v->block, nullptr);
  ASSERT_EQ(db_cache_versioned_cursors_add_block(v), 0);
  ASSERT_NE(v->block, nullptr);
  EXPECT_EQ(v->block[3].prepared, 0);
  DB_VERSIONED_CURSORS* other = nullptr;
  ASSERT_EQ(db_cache_versioned_cursors_get(&inst, 10, &other), 0);
  EXPECT_NE(other, v);

  db_cache_remember_config_schema(&inst, u"GIS");
  db_cache_remember_config_schema(&inst, u"OTHER");
  EXPECT_EQ(vyr::core::utf16_to_utf8(inst.caches->config_schema), "GIS") << "the first schema is kept";
  // The uses of each statement a registration prepared are printed on its line.
  v->adds_insert.prepared = 1;
  v->adds_insert.uses = 3;
  v->block[0].prepared = 1;
  v->block[0].uses = 2;
  db_cache_free(&inst);
  const std::string log = log_text();
  EXPECT_NE(log.find("Cached Versioned Delta and Spatial Tables Cursor Hits."), std::string::npos);
  const size_t line = log.find("Table Reg [9]    A9: 3 ");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("F# Insert: 2", line), std::string::npos);
  EXPECT_EQ(log.find("D9:"), std::string::npos);  // never prepared
  EXPECT_NE(log.find("Table Reg [10]"), std::string::npos);
}

}  // namespace ora_cursor_cache_test

namespace ora_cursor_cache_test {

// A cached node whose feature set another stream holds gets a new set on reuse and
// keeps it; a free set is re-attached as it is.
TEST_F(OraCacheTest, ANodeReusedWhileItsSetIsBusyTakesANewOne) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* a = open_stream();
  DB_STREAM* b = open_stream();
  ASSERT_EQ(db_cache_init_feature_array_pools(&inst, a), 0);
  ASSERT_EQ(db_cache_init_attr_buffer_pool(&inst, a), 0);
  EXPECT_TRUE(c->feature_pool.front()->built);
  EXPECT_EQ(c->attr_pool.front()->size, 50000);
  ASSERT_EQ(db_cache_get_array_buffers(a, kPoolFeatureAndIndex), 0);
  DB_SPATIAL_CURSOR node;
  node.feature = a->fetch.feature_entry;
  OraFeatureEntry* original = node.feature;

  ASSERT_EQ(db_cache_attach_node_buffers(b, &node), 0);
  EXPECT_NE(b->fetch.feature_entry, original);
  EXPECT_EQ(node.feature, b->fetch.feature_entry) << "the node keeps the new set";
  EXPECT_EQ(node.repoint, 1);
  EXPECT_EQ(original->holder, a);

  // Once b gives its set back, a later reuse re-attaches it.
  db_cache_release_array_buffers(b);
  node.repoint = 0;
  ASSERT_EQ(db_cache_attach_node_buffers(a, &node), 0);
  EXPECT_EQ(a->fetch.feature_entry, node.feature);
  EXPECT_EQ(node.repoint, 0);
  EXPECT_EQ(original->holder, nullptr) << "the set a held before goes back";
  EXPECT_EQ(c->feature_pool.size(), 2u);
}

}  // namespace ora_cursor_cache_test

namespace ora_cursor_cache_test {

// Re-attaching gives a stream its sets again, unless another stream took one since.
TEST_F(OraCacheTest, ReattachingTakesBackOnlyWhatIsStillFree) {
  budget(1000);
  DB_STREAM* a = open_stream();
  DB_STREAM* b = open_stream();
  ASSERT_EQ(db_cache_get_array_buffers(a, kPoolAttribute | kPoolFeature), 0);
  OraFeatureEntry* feature = a->fetch.feature_entry;
  OraAttrEntry* attr = a->fetch.attr_entry;
  feature->holder = nullptr;  // given back by a flush while a still names it
  ASSERT_EQ(db_cache_attach_array_buffers(a, kPoolAttribute | kPoolFeature), 0);
  EXPECT_EQ(a->fetch.feature_entry, feature);
  EXPECT_EQ(feature->holder, a);
  EXPECT_EQ(a->fetch.attr_entry, attr);

  feature->holder = b;  // another stream took it meanwhile
  ASSERT_EQ(db_cache_attach_array_buffers(a, kPoolFeature), 0);
  EXPECT_NE(a->fetch.feature_entry, feature);
  EXPECT_EQ(feature->holder, b);
  feature->holder = nullptr;
}

// The connection's named statements: one entry each, the release rule by parts, a
// table's row-count statement kept per table; at close each prepared one prints its
// line with its uses (the admin schema written in, the row counts in their place among
// the lines), the unprepared ones nothing.
TEST_F(OraCacheTest, NamedStatementsAndTheirStatisticsAtClose) {
  OraCursorCaches* c = budget(300);  // a limit of 240
  ASSERT_NE(c, nullptr);
  auto use = [&](DB_CACHED_CURSOR* e, const char* sql, int times) {
    ASSERT_NE(e, nullptr);
    if (!e->prepared) {
      db_vya_init(&inst, &e->statement);
      script.expect(sql);
      ASSERT_EQ(db_vya_prepare_stmt(&e->statement, vyr::core::widen(sql).c_str()), 0);
      db_cache_stmt_prepared(&inst, e);
    }
    e->uses += times;
  };
  DB_CACHED_CURSOR* logfile = db_cache_named_stmt(&inst, OraNamedStatement::kLogfileDelete);
  use(logfile, "DELETE FROM VYR.logfiles WHERE logfile_name = :name", 2);
  use(db_cache_named_stmt(&inst, OraNamedStatement::kTableRegistryById),
      "SELECT registration_id FROM VYR.table_registry WHERE registration_id = :id", 1);
  DB_CACHED_CURSOR* roads = db_cache_row_count_stmt(&inst, u"GIS.ROADS");
  EXPECT_EQ(db_cache_row_count_stmt(&inst, u"GIS.ROADS"), roads);  // one a table
  use(roads, "SELECT COUNT(*) FROM GIS.ROADS", 3);
  use(db_cache_named_stmt(&inst, OraNamedStatement::kStGeomAuthSrid),
      "SELECT auth_srid FROM VYR.st_spatial_references WHERE srid = :srid", 1);
  EXPECT_EQ(c->open_cached, 4);

  // Within the budget a statement used once stays prepared; over it, it goes.
  DB_CACHED_CURSOR* st_auth = db_cache_named_stmt(&inst, OraNamedStatement::kStGeomAuthSrid);
  db_cache_stmt_release_parts(&inst, &st_auth->statement, &st_auth->uses, &st_auth->prepared);
  EXPECT_EQ(st_auth->prepared, 1);
  c->cursor_limit = 3;
  db_cache_stmt_release_parts(&inst, &logfile->statement, &logfile->uses, &logfile->prepared);
  EXPECT_EQ(logfile->prepared, 1);  // used twice: kept
  db_cache_stmt_release_parts(&inst, &st_auth->statement, &st_auth->uses, &st_auth->prepared);
  EXPECT_EQ(st_auth->prepared, 0);
  EXPECT_EQ(c->open_cached, 3);

  db_cache_free(&inst);
  const std::string log = log_text();
  const size_t a = log.find("Cached Logfile Delete Hits: 2");
  const size_t b = log.find("Cached VYR.TABLE_REGISTRY (id) Query Hits: 1");
  const size_t r = log.find("Cached Get GIS.ROADS row count(*) Hits: 3");
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  EXPECT_NE(r, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, r);
  EXPECT_EQ(log.find("ST_GEOM Auth SRID"), std::string::npos);  // freed before the close
  EXPECT_EQ(log.find("Cached Logfile Insert Hits"), std::string::npos);
}

// Version-difference statements kept per layer: a hit needs the same columns (case
// aside), where clause, selection kind, presence and same-id flags and no join
// condition of the query's own; only the newest slot of a layer is searched; a second
// shape of the layer joins its slot (no per-layer maximum); over budget, or with every
// slot taken, the query runs in the stream's own statement and counts a miss; at close
// each slot prints its line and its nodes' hits.
TEST_F(OraCacheTest, DifferenceCursorsPerLayer) {
  OraCursorCaches* c = budget(300);
  DB_STREAM* s = open_stream();
  OraDifferenceShape q;
  q.selection_kind = 2;
  q.absent[1] = 1;
  q.columns = {u"NAME", u"SHAPE"};
  q.has_where = true;
  q.where = u"NAME = 'A'";
  DB_DIFFERENCE_CURSOR* node = nullptr;
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, q, &node), -1);  // no table yet
  const char* kSql = "SELECT NAME, SHAPE FROM GIS.ROADS WHERE NAME = 'A'";
  script.expect(kSql);
  DB_VYA* statement = nullptr;
  ASSERT_EQ(db_cache_get_difference_cursor(s, 7, q, vyr::core::widen(kSql).c_str(), &statement), 0);
  EXPECT_EQ(c->open_cached, 1);
  EXPECT_EQ(c->difference.misses, 1);
  ASSERT_EQ(c->difference_slots[0].key, 7);
  EXPECT_EQ(statement, &c->difference_slots[0].nodes[0]->statement);

  OraDifferenceShape same = q;
  same.columns = {u"name", u"shape"};
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, same, &node), 0);
  EXPECT_EQ(node->hits, 1);
  EXPECT_EQ(c->difference.hits, 1);
  struct Miss {
    const char* what;
    std::function<void(OraDifferenceShape&)> change;
  } misses[] = {
      {"another where clause", [](OraDifferenceShape& x) { x.where = u"NAME = 'B'"; }},
      {"a join condition of the query's own", [](OraDifferenceShape& x) { x.join_condition = true; }},
      {"the same id on both sides", [](OraDifferenceShape& x) { x.same_id = 1; }},
      {"another part absent", [](OraDifferenceShape& x) { x.absent[3] = 1; }},
      {"another column", [](OraDifferenceShape& x) { x.columns[1] = u"LEN"; }},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(m.what);
    OraDifferenceShape other = q;
    m.change(other);
    EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, other, &node), -1);
  }
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 8, q, &node), -1);  // another layer

  OraDifferenceShape second = q;
  second.selection_kind = 3;
  script.expect(kSql);
  ASSERT_EQ(db_cache_get_difference_cursor(s, 7, second, vyr::core::widen(kSql).c_str(), &statement), 0);
  EXPECT_EQ(c->difference_slots[0].nodes.size(), 2u);
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, second, &node), 0);

  // Every slot taken: the stream's own statement, the bypass bit set.
  for (OraDifferenceSlot& slot : c->difference_slots)
    if (slot.key == 0) slot.key = 999;
  script.expect(kSql);
  ASSERT_EQ(db_cache_get_difference_cursor(s, 9, q, vyr::core::widen(kSql).c_str(), &statement), 0);
  EXPECT_EQ(statement, &s->fetch.query[0]);
  EXPECT_NE(s->fetch.flags & kCacheBypass, 0);
  EXPECT_EQ(c->difference.misses, 3);
  for (OraDifferenceSlot& slot : c->difference_slots)
    if (slot.key == 999) slot.key = 0;
  // Over budget: the lookup sets the bypass bit, a hit clears it.
  s->fetch.flags = 0;
  c->cursor_limit = c->open_cached;
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, q, &node), 0);
  EXPECT_EQ(s->fetch.flags, 0);
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, second, &node), 0);
  OraDifferenceShape fresh = q;
  fresh.selection_kind = 5;
  EXPECT_EQ(db_cache_find_difference_cursor(&inst, s, 7, fresh, &node), -1);
  EXPECT_NE(s->fetch.flags & kCacheBypass, 0);
  script.expect(kSql);
  ASSERT_EQ(db_cache_get_difference_cursor(s, 7, fresh, vyr::core::widen(kSql).c_str(), &statement), 0);
  EXPECT_EQ(statement, &s->fetch.query[0]);

  db_cache_free(&inst);
  const std::string log = log_text();
  EXPECT_NE(log.find("Difference Cursor Index [0] for Layer_id 7"), std::string::npos);
  EXPECT_NE(log.find("Number of Active Cursors (2)"), std::string::npos);
}

}  // namespace ora_cursor_cache_test

// A layer's query as the stream's query path runs it: the statement and the attribute
// buffer a query of the same text finds kept for the layer, the budget that bounds what
// is kept, and what a failed or lost query gives back.
namespace ora_cursor_cache_test {

class OraCachedLayerQueryTest : public OraCacheTest {
 protected:
  void SetUp() override {
    OraCacheTest::SetUp();
    inst.max_spatial_cursors = 10;
    layer.layer_id = 7;
    layer.eflags = 0x1000000;
    layer.privileges = QO_PRIV_SELECT;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // The model answers every execution of a ROADS query, whichever statement runs it.
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          if (sql.rfind("SELECT ROADS.NAME, ROADS.LEN FROM SCOTT.ROADS", 0) != 0) return false;
          *columns = {"NAME VARCHAR2(" + std::to_string(name_width) + ")", "LEN NUMBER(9,0)"};
          return true;
        },
        [this](vyr::oci::ScriptedCall& call) {
          if (call.describe_only) return;
          ++executions;
          if (refuse_next) {
            refuse_next = false;
            call.error = 1555;
            call.error_message = "ORA-01555: snapshot too old";
            return;
          }
          const bool short_roads = call.sql.find("LEN < 5") != std::string::npos;
          for (const auto& [name, len] : roads)
            if (!short_roads || len < 5) call.rows.push_back({name, std::to_string(len)});
        });
  }
  void TearDown() override {
    for (DB_STREAM* s : streams) s->common.layer = nullptr;  // the test's record
    OraCacheTest::TearDown();
  }
  // Sets up the layer query on the stream, with the where clause given.
  int32_t set_up(DB_STREAM* s, const VYRWCHAR* where = nullptr) {
    query = DB_QUERYINFO{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = where;
    s->common.layer = nullptr;
    if (int32_t rc = DB_stream_init_query_layer(s, &query, nullptr, nullptr, &layer)) return rc;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    const int32_t rc = DB_stream_describe_sql(s, nullptr, &count, &defs, nullptr, nullptr);
    std::free(defs);
    return rc;
  }
  // Runs the query set up and reads `limit` rows (all with -1): the names read and the
  // code that ended the reading.
  std::string read(DB_STREAM* s, int32_t* rc, int limit = -1) {
    *rc = DB_stream_execute_query(s, 0, 0, nullptr, nullptr);
    std::string names;
    while (*rc == 0 && limit-- != 0) {
      VYRWCHAR name[64] = {};
      int32_t len = 0;
      void* values[2] = {name, &len};
      int16_t ind[2] = {};
      *rc = DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr);
      if (*rc == 0) names += vyr::core::utf16_to_utf8(vyr::core::wstr(name)) + ";";
    }
    return names;
  }
  int prepares() {
    const std::string all = script.statements();
    int n = 0;
    for (size_t at = all.find("SELECT ROADS.NAME"); at != std::string::npos; at = all.find("SELECT ROADS.NAME", at + 1))
      ++n;
    return n;
  }
  QO_LAYER layer{};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.LEN"};
  DB_QUERYINFO query{};
  std::vector<std::pair<std::string, int>> roads = {{"MAIN", 3}, {"HIGH", 9}, {"MILL", 4}};
  int name_width = 40;
  int executions = 0;
  bool refuse_next = false;
};

// A second query of the same text, by the same stream or another, runs in the statement
// kept for the layer: parsed once, its rows read each time, its attribute buffer the
// node's; a stream that asks while another holds the node gets a statement of its own.
TEST_F(OraCachedLayerQueryTest, ALayersRepeatedQueryReusesItsCursor) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* a = open_stream(50000, 2);
  DB_STREAM* b = open_stream(50000, 2);
  int32_t rc = 0;
  ASSERT_EQ(set_up(a), 0);
  EXPECT_EQ(read(a, &rc), "MAIN;HIGH;MILL;");
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  OraAttrEntry* pooled = a->fetch.attr_entry;
  ASSERT_NE(pooled, nullptr);
  EXPECT_EQ(pooled->holder, a);
  // The batch's values are slices of the pooled buffer.
  const uint8_t* values = a->sql_text.fetch->columns[0].buffer.data();
  EXPECT_TRUE(values >= pooled->buffer.get() && values < pooled->buffer.get() + pooled->size);
  DB_stream_close(a, 1, 1);
  EXPECT_EQ(pooled->holder, nullptr) << "the close gives the buffer back";
  EXPECT_EQ(c->open_cached, 1);

  for (DB_STREAM* s : {a, b}) {
    ASSERT_EQ(set_up(s), 0);
    EXPECT_EQ(read(s, &rc), "MAIN;HIGH;MILL;");
    EXPECT_EQ(s->fetch.attr_entry, pooled);
    DB_stream_close(s, 1, 1);
  }
  EXPECT_EQ(prepares(), 1) << script.statements();
  EXPECT_EQ(c->spatial.hits, 2);
  EXPECT_EQ(executions, 3);

  // Another text is another node; a node another stream holds is not lent, and the two
  // queries fetch side by side, each from its own statement and buffer.
  ASSERT_EQ(set_up(a, u"where LEN < 5"), 0);
  EXPECT_EQ(prepares(), 2);
  ASSERT_EQ(set_up(a), 0);
  ASSERT_EQ(set_up(b), 0);
  // The held node is not lent: b's query runs in b's own statement, not kept.
  EXPECT_EQ(prepares(), 3);
  EXPECT_EQ(db_stream_query_statement(b), &b->fetch.query[0]);
  EXPECT_NE(a->fetch.attr_entry, b->fetch.attr_entry);
  int32_t rc_b = 0;
  EXPECT_EQ(read(a, &rc, 1), "MAIN;");
  EXPECT_EQ(read(b, &rc_b, 1), "MAIN;");
  for (int k = 0; k < 2; ++k) {
    VYRWCHAR name[64] = {};
    int32_t len = 0;
    void* row[2] = {name, &len};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(k ? b : a, 0, row, ind, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "HIGH");
  }
  DB_stream_close(a, 1, 1);
  DB_stream_close(b, 1, 1);
  EXPECT_EQ(c->spatial.nodes, 2);
  EXPECT_EQ(c->open_cached, 2);
  EXPECT_EQ(script.faults(), "");
}

// Rows a batch moves are as many as the attribute buffer holds of one row, each column
// rounded to 8 bytes: NAME of 2,000 characters is 4,008, LEN 8, so 12 rows of 50,000.
TEST_F(OraCachedLayerQueryTest, AWideRowFetchesAsManyRowsAsTheBufferHolds) {
  budget(1000);
  name_width = 2000;
  DB_STREAM* s = open_stream(50000, 250);
  int32_t rc = 0;
  ASSERT_EQ(set_up(s), 0);
  EXPECT_EQ(read(s, &rc), "MAIN;HIGH;MILL;");
  EXPECT_EQ(s->sql_text.fetch->array_size, 12);
  EXPECT_EQ(s->fetch.rows_per_fetch, 12);
  EXPECT_EQ(script.faults(), "");
}

// Over the budget nothing kept is given up: a new text runs in the stream's own
// statement, parsed each time, while a kept one still serves.
TEST_F(OraCachedLayerQueryTest, OverTheBudgetANewQueryRunsUncached) {
  OraCursorCaches* c = budget(3);  // a limit of 2: a new node only below 1 open
  ASSERT_EQ(c->cursor_limit, 2);
  DB_STREAM* s = open_stream();
  int32_t rc = 0;
  struct Step {
    const char16_t* where;
    int prepares, open, hits;
    const char* rows;
  } steps[] = {
      {nullptr, 1, 1, 0, "MAIN;HIGH;MILL;"},
      {u"where LEN < 5", 2, 1, 0, "MAIN;MILL;"},
      {nullptr, 2, 1, 1, "MAIN;HIGH;MILL;"},
      {u"where LEN < 5", 3, 1, 1, "MAIN;MILL;"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.where ? "short roads" : "all roads");
    ASSERT_EQ(set_up(s, step.where), 0);
    EXPECT_EQ(read(s, &rc), step.rows);
    DB_stream_close(s, 1, 1);
    EXPECT_EQ(prepares(), step.prepares);
    EXPECT_EQ(c->open_cached, step.open);
    EXPECT_EQ(c->spatial.hits, step.hits);
    EXPECT_LE(c->open_cached, c->cursor_limit);
  }
  EXPECT_EQ(c->spatial.nodes, 1);
  EXPECT_EQ(script.faults(), "");
}

// A query whose reused statement fails gives its buffer back at once and its statement
// up: the next query of the text is parsed again and reads its rows.
TEST_F(OraCachedLayerQueryTest, AFailedQueryGivesItsBufferAndItsCursorUp) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* s = open_stream();
  int32_t rc = 0;
  ASSERT_EQ(set_up(s), 0);
  read(s, &rc);
  DB_stream_close(s, 1, 1);
  ASSERT_EQ(set_up(s), 0);
  ASSERT_EQ(prepares(), 1);
  OraAttrEntry* held = s->fetch.attr_entry;
  refuse_next = true;
  EXPECT_EQ(read(s, &rc), "");
  EXPECT_EQ(rc, QO_DB_IO_ERROR);
  EXPECT_EQ(s->common.xerr.dbms_code, 1555);
  EXPECT_EQ(held->holder, nullptr) << "the buffer is back before the close";
  EXPECT_EQ(s->fetch.attr_entry, nullptr);
  // What the buffer held is no longer the stream's: a further fetch fails the same way.
  VYRWCHAR name[64] = {};
  int32_t len = 0;
  void* row[2] = {name, &len};
  int16_t ind[2] = {};
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(s->common.xerr.dbms_code, 1555);
  EXPECT_EQ(c->open_cached, 0);
  DB_stream_close(s, 1, 1);

  ASSERT_EQ(set_up(s), 0);
  EXPECT_EQ(read(s, &rc), "MAIN;HIGH;MILL;");
  EXPECT_EQ(prepares(), 2);
  EXPECT_EQ(c->open_cached, 1);
  DB_stream_close(s, 1, 1);
  EXPECT_EQ(script.faults(), "");
}

// A connection lost in the middle of a fetch takes every kept statement with it: none
// of them belongs to a live session any more.
TEST_F(OraCachedLayerQueryTest, ALostConnectionDropsEveryCachedCursor) {
  OraCursorCaches* c = budget(1000);
  DB_STREAM* s = open_stream(50000, 2);
  int32_t rc = 0;
  ASSERT_EQ(set_up(s, u"where LEN < 5"), 0);
  read(s, &rc);
  DB_stream_close(s, 1, 1);
  ASSERT_EQ(set_up(s), 0);
  EXPECT_EQ(read(s, &rc, 2), "MAIN;HIGH;");
  ASSERT_EQ(c->open_cached, 2);
  OraAttrEntry* held = s->fetch.attr_entry;
  script.lose_session(script.last_session(), 3113, "ORA-03113: end-of-file on communication channel");
  EXPECT_EQ(read(s, &rc, 1), "");
  EXPECT_EQ(rc, QO_DB_CONNECTION_LOST);
  EXPECT_EQ(c->open_cached, 0);
  EXPECT_EQ(c->spatial.nodes, 0);
  EXPECT_EQ(c->spatial.used, 0);
  EXPECT_EQ(held->holder, nullptr);
  DB_SPATIAL_CURSOR* node = nullptr;
  EXPECT_EQ(db_cache_find_spatial_cursor(&inst, s, 7, OraQueryShape{}, &node), -1);
  DB_stream_close(s, 1, 1);
  script.discard();
}

// The connection closing under a query still open: the stream forgets what it held of
// the caches, so its own close later touches none of it.
TEST_F(OraCachedLayerQueryTest, ClosingTheConnectionUnderAnOpenQuery) {
  budget(1000);
  DB_STREAM* s = open_stream(50000, 2);
  int32_t rc = 0;
  ASSERT_EQ(set_up(s), 0);
  EXPECT_EQ(read(s, &rc, 1), "MAIN;");
  ASSERT_NE(s->fetch.attr_entry, nullptr);
  ASSERT_NE(db_stream_query_statement(s), &s->fetch.query[0]);
  db_cache_free(&inst);
  EXPECT_EQ(s->fetch.attr_entry, nullptr);
  EXPECT_EQ(s->fetch.attr_buffer, nullptr);
  EXPECT_EQ(db_stream_query_statement(s), &s->fetch.query[0]);
  EXPECT_EQ(DB_stream_free(s), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_cursor_cache_test
