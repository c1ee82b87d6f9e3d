// The versions of the rows an archive difference classified, read by a stream query of
// the archive-difference kind on a table archived in place: below 500 changed rows the
// ids are listed in the statement, from 500 the DBMS groups them; both give each row's
// version current at the window's end (inserted, updated) or at its start (deleted), in
// class order. The process runs in a zone with daylight saving; the stamps are UTC.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "stream/pg_archive_diff.h"
#include "stream/pg_stream_query.h"
#include "systab_db.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg::testing {
namespace {

// The window is 2026-11-01 06:00 to 07:00 UTC, the night New York's clocks go back.
double ole_of(int hour, int minute) {
  struct tm t {};
  t.tm_year = 126, t.tm_mon = 10, t.tm_mday = 1, t.tm_hour = hour, t.tm_min = minute;
  double out = 0;
  EXPECT_EQ(0, MUB_OleDateFromTm(&t, 0, &out));
  return out;
}

class ArchiveDifferenceRows : public EditorRegistry {
 protected:
  void SetUp() override {
    setenv("TZ", "America/New_York", 1);
    tzset();
    EditorRegistry::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20), "
                             "kwx_archive_oid serial NOT NULL, kwx_from_date timestamp(3) NOT NULL, "
                             "kwx_to_date timestamp NOT NULL DEFAULT '9999-12-31 23:59:59')"),
              "");
    ASSERT_NO_FATAL_FAILURE(reg(1, "parcels", 3 | DB_REG_ARCHIVING));
    s_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(s_->ok());
    s_->get()->open.system_tables = 1;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = 64000;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, s_->get(), &caller, &options), 0);
  }
  void TearDown() override {
    if (search_) KxShapeFree(search_);
    if (ref_) KxCoordRefFree(ref_);
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    s_.reset();
    unsetenv("TZ");
    tzset();
    EditorRegistry::TearDown();
  }

  // Rows 1..changed-1 change in the window by turns (inserted, updated, deleted); row
  // `changed` is inserted and deleted inside it. Rows around them do not change in it.
  // Answers the name each changed row's returned version carries.
  std::map<int, std::string> fill(int changed) {
    const std::string open = "'9999-12-31 23:59:59'";
    const std::string n = std::to_string(changed - 1);
    EXPECT_EQ(editor_->value(
                  "TRUNCATE editor1.parcels; "
                  "INSERT INTO editor1.parcels (objectid, name, kwx_from_date, kwx_to_date) "
                  "SELECT i, 'i', timestamp '2026-11-01 06:10', timestamp " + open + " FROM generate_series(1, " + n + ") i WHERE i % 3 = 0 "
                  "UNION ALL SELECT i, 'old', '2026-01-01', '2026-11-01 06:20' FROM generate_series(1, " + n +
                  ") i WHERE i % 3 = 1 "
                  "UNION ALL SELECT i, 'new', '2026-11-01 06:20', " + open + " FROM generate_series(1, " + n +
                  ") i WHERE i % 3 = 1 "
                  "UNION ALL SELECT i, 'gone', '2026-01-01', '2026-11-01 06:30' FROM generate_series(1, " + n +
                  ") i WHERE i % 3 = 2 "
                  "UNION ALL SELECT " + std::to_string(changed) + ", 'brief', '2026-11-01 06:40', '2026-11-01 06:50' "
                  "UNION ALL SELECT 5001, 'same', '2026-01-01', " + open +
                  " UNION ALL SELECT 6001, 'old', '2026-01-01', '2026-11-01 07:10' "
                  "UNION ALL SELECT 6001, 'later', '2026-11-01 07:10', " + open +
                  " UNION ALL SELECT 7001, 'long gone', '2026-01-01', '2026-10-01'"),
              "");
    std::map<int, std::string> names;
    for (int i = 1; i < changed; ++i) names[i] = i % 3 == 0 ? "i" : i % 3 == 1 ? "new" : "gone";
    names[changed] = "brief";
    return names;
  }

  // Classifies the window; answers the three lists.
  std::vector<int64_t> classify(std::vector<int64_t> lists[3]) {
    DB_REGINFO r{};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = 1;
    r.object_flags = 3 | DB_REG_ARCHIVING;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "parcels");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
    DB_ARCHIVE_INFO a{};
    wcopy_utf8(a.table_name, DB_ARCHIVE_TABLE_LEN, "editor1.parcels");
    wcopy_utf8(a.history_table_name, DB_ARCHIVE_TABLE_LEN, "editor1.parcels");
    wcopy_utf8(a.from_date, DB_ARCHIVE_COLUMN_LEN, "kwx_from_date");
    wcopy_utf8(a.to_date, DB_ARCHIVE_COLUMN_LEN, "kwx_to_date");
    int64_t counts[3] = {};
    int64_t* ids[3] = {};
    EXPECT_EQ(0, DB_stream_query_archive_differences(stream_, &r, &a, ole_of(6, 0), ole_of(7, 0), counts, ids));
    std::vector<int64_t> sizes;
    for (int k = 0; k < 3; ++k) {
      lists[k].assign(ids[k], ids[k] + counts[k]);
      sizes.push_back(counts[k]);
      std::free(ids[k]);
    }
    return sizes;
  }

  // "id:name" of the versions the archive-difference query returns, in its order.
  // A PostGIS layer on the table whose every version lies at (objectid, 1), and a filter
  // keeping the rows with objectid 1..last.
  void filter_up_to(int last) {
    ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD COLUMN IF NOT EXISTS shape public.geometry; "
                             "UPDATE editor1.parcels SET shape = public.ST_SetSRID(public.ST_MakePoint(objectid, 1), 4326)"),
              "");
    if (!ref_) {
      ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
      ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -10000, -10000, 1000, 0, 1000, 0, 1000), 0);
      ref_->srid = 4326;
      layer_.layer_id = 5;
      layer_.eflags = PG_STORAGE_POSTGIS | KX_TYPE_POINT_FLAG;
      layer_.privileges = QO_PRIV_SELECT;
      wcopy_utf8(layer_.owner, QO_LAYER_NAME_LEN, "editor1");
      wcopy_utf8(layer_.table_name, QO_LAYER_TABLE_LEN, "parcels");
      wcopy_utf8(layer_.spatial_column, QO_LAYER_NAME_LEN, "shape");
      layer_.minx = layer_.miny = 0, layer_.maxx = 8000, layer_.maxy = 10;
      layer_.coordref = ref_;
    }
    stream_->common.layer = &layer_;
    if (search_) KxShapeFree(search_);
    ASSERT_EQ(KxShapeCreate(ref_, &search_), 0);
    const std::string x = std::to_string(last) + ".5";
    const std::string wkt = "POLYGON ((0.5 0, " + x + " 0, " + x + " 2, 0.5 2, 0.5 0))";
    int32_t kind = 0;
    ASSERT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, search_), 0);
    ASSERT_EQ(KxsNvelop(search_), 0);
    set_filter();
  }
  // The stream keeps the filter, not a copy.
  void set_filter() {
    filter_ = QO_FILTER{};
    filter_.filter_kind = QO_FILTER_KIND_SHAPE, filter_.shape = search_, filter_.method = 1, filter_.truth = 1;
    int64_t env[4] = {search_->minx, search_->miny, search_->maxx, search_->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream_, 1, &filter_, env, 0), 0);
  }

  std::vector<std::string> versions(const VYRWCHAR* where, std::string* statement) {
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"name"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = columns;
    info.where = where;
    info.query_kind = DB_QUERY_KIND_ARCHIVE_DIFFERENCES;
    std::vector<std::string> rows;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, search_ ? &layer_ : nullptr), 0)
        << vyr::core::narrow(stream_->common.xerr.message) << " / " << vyr::core::narrow(s_->get()->common.xerr.message);
    int16_t n = 0;
    EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(n, 2);
    // As a client does: the filter set on the described query.
    if (search_) set_filter();
    EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
    const PgStreamQuery* sq = db_stream_query_get(stream_, false);
    if (sq) *statement = vyr::core::narrow(sq->q.statement.c_str());
    int32_t id = 0;
    VYRWCHAR name[21];
    void* values[2] = {&id, name};
    int16_t ind[2];
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0)
      rows.push_back(std::to_string(id) + ":" + vyr::core::narrow(name));
    EXPECT_EQ(rc, QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);
    return rows;
  }

  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  KxShape search_ = nullptr;
  QO_FILTER filter_{};
};

TEST_F(ArchiveDifferenceRows, ListedAndGroupedFormsReturnTheVersionsOfEachClass) {
  struct Case {
    int changed;
    bool grouped;
  } cases[] = {{499, false}, {500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    const std::map<int, std::string> names = fill(c.changed);
    std::vector<int64_t> lists[3];
    const std::vector<int64_t> sizes = classify(lists);
    ASSERT_EQ(sizes[0] + sizes[1] + sizes[2], c.changed);
    // The brief row was last closed inside the window: deleted, though inserted there too.
    ASSERT_FALSE(lists[2].empty());
    EXPECT_EQ(lists[2].back(), c.changed);
    std::map<int64_t, int> kind;
    for (int k = 0; k < 3; ++k)
      for (int64_t id : lists[k]) kind[id] = k;
    for (const auto& [id, name] : names)
      EXPECT_EQ(kind[id], name == "i" ? 0 : name == "new" ? 1 : 2) << id;

    for (const VYRWCHAR* where : {static_cast<const VYRWCHAR*>(nullptr), u"objectid <> 2"}) {
      SCOPED_TRACE(where ? "with a where clause" : "all rows");
      std::string statement;
      const std::vector<std::string> rows = versions(where, &statement);
      EXPECT_EQ(c.grouped, statement.find("GROUP BY") != std::string::npos) << statement;
      EXPECT_EQ(c.grouped, statement.find(" IN (") == std::string::npos) << "ids listed only below 500";
      std::multiset<std::string> want, got(rows.begin(), rows.end());
      for (const auto& [id, name] : names)
        if (!where || id != 2) want.insert(std::to_string(id) + ":" + name);
      EXPECT_EQ(want, got);
      // Inserted, then updated, then deleted rows.
      int last = 0;
      for (const std::string& row : rows) {
        const int id = std::stoi(row.substr(0, row.find(':')));
        EXPECT_LE(last, kind[id]) << row;
        last = kind[id];
      }
    }
  }
}

// A spatial filter on the stream: the classification and the versions leave out the
// changed rows outside it, in both forms (the kept rows decide the form).
TEST_F(ArchiveDifferenceRows, ASpatialFilterLeavesOutTheChangedRowsOutsideIt) {
  struct Case {
    int changed, last;
    bool grouped;
  } cases[] = {{800, 300, false}, {1200, 600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    const std::map<int, std::string> names = fill(c.changed);
    ASSERT_NO_FATAL_FAILURE(filter_up_to(c.last));
    std::vector<int64_t> lists[3];
    const std::vector<int64_t> sizes = classify(lists);
    ASSERT_EQ(sizes[0] + sizes[1] + sizes[2], c.last);
    std::map<int64_t, int> kind;
    for (int k = 0; k < 3; ++k)
      for (int64_t id : lists[k]) kind[id] = k;
    for (const auto& [id, name] : names) {
      if (id > c.last) {
        EXPECT_EQ(0u, kind.count(id)) << id;
        continue;
      }
      ASSERT_EQ(1u, kind.count(id)) << id;
      EXPECT_EQ(kind[id], name == "i" ? 0 : name == "new" ? 1 : 2) << id;
    }

    std::string statement;
    const std::vector<std::string> rows = versions(u"objectid <> 2", &statement);
    EXPECT_EQ(c.grouped, statement.find("GROUP BY") != std::string::npos) << statement;
    EXPECT_NE(std::string::npos, statement.find("&&")) << statement;
    std::multiset<std::string> want, got(rows.begin(), rows.end());
    for (const auto& [id, name] : names)
      if (id <= c.last && id != 2) want.insert(std::to_string(id) + ":" + name);
    EXPECT_EQ(want, got);
  }
}

// Without a classification on the connection there is nothing to read.
TEST_F(ArchiveDifferenceRows, AVersionsQueryNeedsAClassificationFirst) {
  static const VYRWCHAR* tables[] = {u"editor1.parcels"};
  static const VYRWCHAR* columns[] = {u"objectid"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = columns;
  info.query_kind = DB_QUERY_KIND_ARCHIVE_DIFFERENCES;
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
}

}  // namespace
}  // namespace vyr::pg::testing
