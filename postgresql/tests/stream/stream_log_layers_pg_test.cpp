// A join's automatic log file set before the execution: the table it lists becomes the
// stream's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../layers/layers_fixture.h"
#include "connection/pg_db_stream.h"
#include "connection/pg_instance.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "logfile/pg_log.h"
#include "registry/pg_registration.h"
#include "stream/pg_stream_query.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

int32_t registration_of_table(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  return db_registry_get_by_name(static_cast<DB_INSTANCE*>(ctx), table, out);
}

class StreamLogLayers : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    DB_INSTANCE* i = inst();
    db_backend_services_install(i);
    ASSERT_EQ(db_layer_cache_init(i, 0), 0);
    i->common.hooks.server_context = i;
    i->common.hooks.registration_by_name_hook = registration_of_table;
    i->vyr_id = 61;
    ASSERT_EQ(DB_log_init(i), 0);
    // Three point layers: pts (41) and wells (42) joined by id, and trees (43) outside.
    struct Table {
      const char* name;
      int id;
    };
    for (const Table& t : {Table{"pts", 41}, Table{"wells", 42}, Table{"trees", 43}}) {
      const std::string id = std::to_string(t.id), name = t.name;
      ASSERT_EQ(as_editor("CREATE TABLE editor1." + name + " (id integer PRIMARY KEY, code integer, g geometry); INSERT "
                          "INTO editor1." + name + " SELECT n + " + std::to_string(t.id * 100) +
                          ", n, 'POINT(1 2)' FROM generate_series(1, 3) n"),
                "");
      ASSERT_EQ(as_editor(draw_first(db_->name(), 6, t.id) + "SELECT vyr.VYR_registry_def_insert(" + id + ", '" +
                          db_->name() + "', '" + name + "', 'editor1', 'editor1', 'id', NULL, 7, 1700000000, NULL, NULL, NULL)"),
                "0");
      LayerRecord l(t.id, "editor1", t.name, "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
      ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
      ASSERT_EQ(DB_sp_layers_def_insert(i, &l.rec), 0) << why(i);
    }
    // And owners, registered without a layer.
    ASSERT_EQ(as_editor("CREATE TABLE editor1.owners (id integer PRIMARY KEY, code integer); INSERT INTO "
                        "editor1.owners SELECT n + 9000, n FROM generate_series(1, 3) n"),
              "");
    ASSERT_EQ(as_editor(draw_first(db_->name(), 6, 44) + "SELECT vyr.VYR_registry_def_insert(44, '" + db_->name() +
                        "', 'owners', 'editor1', 'editor1', 'id', NULL, 3, 1700000000, NULL, NULL, NULL)"),
              "0");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    options.attrbufsize = 64000;
    DB_STREAM_CALLER caller{u"editor1", "7_3"};
    ASSERT_EQ(DB_stream_init(&stream_, i, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    if (session_ && session_->get()) {
      DB_log_end(inst());
      db_layer_cache_free(inst());
    }
    Layers::TearDown();
  }
  DB_STREAM* stream_ = nullptr;
};

// The log file of the join's other layer makes that layer the stream's; the one of a
// joined table without a layer gives the stream that table's names and leaves the layer;
// one of a layer or a table the join does not read is refused, the stream unchanged.
TEST_F(StreamLogLayers, LogFileOfAnotherJoinedTableBecomesTheStreams) {
  struct Case {
    const char* what;
    const char16_t* joined;
    const char16_t* log_table;
    int32_t log_flags, log_layer;
    int want;
    int32_t layer_after;
    const char* table_after;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {"the join's other layer", u"editor1.wells", u"editor1.wells", DB_LOG_LAYER, 42, 0, 42, "wells", {4201, 4202, 4203}},
      {"a joined table without a layer", u"editor1.owners", u"editor1.owners", DB_LOG_ROWID, 0, 0, 41, "owners",
       {9001, 9002, 9003}},
      {"a layer the join does not read", u"editor1.wells", u"editor1.trees", DB_LOG_LAYER, 43, QO_WRONG_LAYER_OR_TABLE,
       41, "pts", {}},
      {"a table the join does not read", u"editor1.wells", u"editor1.owners", DB_LOG_ROWID, 0, QO_WRONG_LAYER_OR_TABLE,
       41, "pts", {}},
  };
  int opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO w{};
    wcopy(w.name, DB_LOG_NAME_LEN, (u"picked" + std::u16string(1, char16_t(u'a' + opened++))).c_str());
    wcopy(w.table_name, DB_LOG_TABLE_LEN, c.log_table);
    w.flags = c.log_flags;
    w.layer_id = c.log_layer;
    int32_t fd = 0;
    ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0) << why(inst());
    const VYRWCHAR* tables[] = {u"editor1.pts", c.joined};
    // The select list lacks the row-id column: the execution reads the log file's.
    const VYRWCHAR* cols[] = {u"pts.code"};
    DB_QUERYINFO info{};
    info.table_count = 2, info.tables = tables, info.column_count = 1, info.columns = cols;
    const std::u16string where = u"pts.code = " + std::u16string(c.joined + 8) + u".code";
    info.where = where.c_str();
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, nullptr), 0) << why(inst());
    int16_t n = 0;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0) << why(inst());
    ASSERT_NE(stream_->common.layer, nullptr);
    EXPECT_EQ(stream_->common.layer->layer_id, 41) << "the first of the join's layers";
    EXPECT_EQ(DB_stream_set_auto_log(stream_, fd), c.want) << why(inst());
    ASSERT_NE(stream_->common.layer, nullptr);
    EXPECT_EQ(stream_->common.layer->layer_id, c.layer_after);
    EXPECT_EQ(vyr::core::narrow(stream_->rec.table), c.table_after);
    EXPECT_EQ(vyr::core::narrow(stream_->rec.spatial_column_name), "g");
    if (c.want == 0) {
      ASSERT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, nullptr), 0) << why(inst());
      int32_t id = 0;
      void* values[1] = {&id};
      int16_t ind[1];
      int64_t row_id = 0;
      std::vector<int64_t> got;
      while (DB_stream_fetch_row(stream_, 1, values, ind, nullptr, &row_id) == 0) got.push_back(row_id);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.ids) << "the ids of the log file's table";
    }
    ASSERT_EQ(DB_log_close(inst(), fd), 0);
    int64_t count = -1;
    ASSERT_EQ(DB_log_count(inst(), &w, &count), 0);
    EXPECT_EQ(count, int64_t(c.ids.size()));
    DB_stream_close(stream_, 1, 1);
  }
}

}  // namespace
}  // namespace vyr::pg::testing
