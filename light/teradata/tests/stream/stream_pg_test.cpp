// The query road run honestly through psqlODBC on the PostgreSQL test bed: a prepared
// query with parameters executed twice with other values, long values in pieces, and a
// spatial query whose shapes come as text (the ANSI driver reports text as long
// character data, so a column named shape takes the WKT road) checked against
// PostGIS's own answer on the same shapes. A small shim gives the session queries and
// the spatial-reference catalogue the names this back-end reads.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pq.h"
#include "connection/td_instance.h"
#include "stream/td_stream.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/row_pointers.h"

// LeakSanitizer looks this function up by name, so it needs C linkage and default visibility.
// Leaks with either psqlODBC library in their allocation stack are ignored; leaks elsewhere still
// fail the run.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbca.so\nleak:psqlodbcw.so\n";
}

namespace {

namespace pgt = vyr::pg::testing;

constexpr const char* kPsqlodbcUnicode = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
// The ANSI driver reports text as long character data (SQL_LONGVARCHAR), the form in
// which this back-end meets an untyped geometry named shape; it takes no wide
// parameters.
constexpr const char* kPsqlodbcAnsi = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";

// Both helpers convert unit by unit without decoding, which is right for ASCII only. N turns a
// null pointer into an empty string.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

// Each test gets its own ODBC configuration directory, instance and stream. The row buffers belong
// to the query prepared last and are replaced by the next prepare().
class TdStreamPsqlodbc : public ::testing::Test {
 protected:
  // The driver path comes in through the constructor because SetUp writes it into odbcinst.ini; a
  // derived fixture has to choose it before that.
  explicit TdStreamPsqlodbc(const char* driver = kPsqlodbcUnicode) : driver_(driver) {}
  void SetUp() override {
    struct stat st;
    ASSERT_EQ(stat(driver_, &st), 0) << "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
    // This comes before PGDATABASE is read: db_ is assigned straight from the variable, which must
    // not be null by then.
    ASSERT_TRUE(pgt::ensure_process_database());
    db_ = std::getenv("PGDATABASE");
    // The shim runs again for every test, hence IF NOT EXISTS and OR REPLACE. The grants are
    // needed because the views are created over the admin connection while the tested session logs
    // in as editor1.
    const std::string shim =
        "CREATE SCHEMA IF NOT EXISTS dbc;"
        "CREATE OR REPLACE VIEW dbc.UsersV AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " 2 AS DefaultCharType;"
        "CREATE OR REPLACE VIEW dbc.SessionInfoX AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " CAST('T' AS char(1)) AS Transaction_Mode;"
        "CREATE SCHEMA IF NOT EXISTS sysspatial;"
        "CREATE OR REPLACE VIEW sysspatial.spatial_ref_sys AS SELECT srid, auth_name, auth_srid, srtext"
        " FROM public.spatial_ref_sys;"
        "GRANT USAGE ON SCHEMA dbc, sysspatial TO PUBLIC;"
        "GRANT SELECT ON dbc.UsersV, dbc.SessionInfoX, sysspatial.spatial_ref_sys TO PUBLIC;";
    ASSERT_EQ(pgt::admin_exec(shim, db_), "");
    char tmpl[] = "/tmp/vyrtdspg_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    attrs_ = std::string("Servername=") + (host ? host : "localhost") + ";Port=" + (port ? port : "5432") +
             ";Database=" + db_;
    // psqlODBC is registered under the driver name Teradata; attrs_ itself names no driver.
    std::ofstream(dir_ + "/odbcinst.ini") << "[Teradata]\nDriver = " << driver_ << "\n";
    std::ofstream(dir_ + "/odbc.ini") << "\n";
    // The ODBC driver manager takes its file locations from these variables, so they are set
    // before the instance is opened. ODBCINSTINI is a file name inside ODBCSYSINI, while ODBCINI
    // is a full path.
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string pw = W(pgt::role_password("editor1"));
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, W(attrs_).c_str(), u"editor1", pw.c_str(), &hooks, 1, &inst_, nullptr),
              0);
    // The order matters: the configuration is read from the open instance, then passed to its
    // initialisation, and only then is a stream made on it. A failed ASSERT leaves SetUp at once,
    // so later members may still be null in TearDown.
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    DB_STREAM_OPTIONS o{};
    o.attrbufsize = 65536;
    o.shapeptsbufsize = 400000;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &o), 0);
  }
  // Released in reverse order of creation: row buffers, stream, instance. This also runs after a
  // SetUp that stopped early, hence the null checks; with dir_ still empty the rm command removes
  // nothing.
  void TearDown() override {
    release_row();
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    if (inst_) DB_instance_close(inst_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Goes through libpq and not through the stream under test, so its answers are an independent
  // reference. The tests expect an empty string from a set-up script that succeeded.
  std::string as_editor(const std::string& sql) { return pgt::pq_exec(pgt::pq_conninfo(db_, "editor1"), sql); }

  // The old row is released first, while count_ and defs_ still describe it; the describe call
  // then overwrites both. Each step runs only if the one before returned 0, and the first failing
  // code is returned.
  int prepare(const std::string& sql) {
    release_row();
    int rc = DB_stream_prepare_sql(stream_, W(sql).c_str(), 0);
    if (rc == 0) rc = DB_stream_describe_sql(stream_, nullptr, &count_, &defs_, nullptr, nullptr);
    if (rc == 0 && MUB_allocate_row_pointers(count_, defs_, &values_) != 0) rc = QO_OUT_OF_MEMORY;
    indicators_.assign(size_t(count_), 0);
    return rc;
  }
  // values_ goes before defs_, because freeing the row needs the column definitions. Nulling both
  // pointers makes a second call harmless.
  void release_row() {
    if (values_) MUB_free_row_pointers(count_, defs_, values_);
    values_ = nullptr;
    std::free(defs_);
    defs_ = nullptr;
  }
  // Every fetch fills the same values_ and indicators_, so a caller copies what it wants to keep
  // before the next call. The row id is discarded.
  int fetch() {
    int64_t row_id = 0;
    return DB_stream_fetch_row(stream_, 1, values_, indicators_.data(), nullptr, &row_id);
  }
  std::string error() { return N(stream_->common.xerr.message); }

  const char* driver_;
  std::string db_, dir_, attrs_;
  DB_INSTANCE* inst_ = nullptr;
  DB_SERVER_CONFIG config_{};
  DB_STREAM* stream_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
  std::vector<int16_t> indicators_;
};

TEST_F(TdStreamPsqlodbc, PreparedQueryRunsAgainWithOtherValues) {
  // Only row 2 has a doc: 130000 bytes where byte k is k % 251. As 60000 % 251 is 11, a piece
  // repeated or lost would shift the pattern and show in the check below.
  ASSERT_EQ(as_editor("DROP TABLE IF EXISTS editor1.td_q; CREATE TABLE editor1.td_q (id integer, name varchar(20), "
                      "doc bytea, at timestamp); INSERT INTO editor1.td_q SELECT i, 'row ' || i, CASE WHEN i = 2 THEN "
                      "(SELECT string_agg(decode(lpad(to_hex(k % 251), 2, '0'), 'hex'), ''::bytea) FROM "
                      "generate_series(0, 129999) k) END, timestamp '2026-03-29 01:30:00' + i * interval '1 hour' "
                      "FROM generate_series(1, 6) i"),
            "");
  ASSERT_EQ(prepare("SELECT id, name, doc, at FROM editor1.td_q WHERE id >= ? AND name <> ? ORDER BY id"), 0) << error();
  ASSERT_EQ(count_, 4);
  EXPECT_EQ(defs_[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs_[2].type, DB_CT_BLOB);
  EXPECT_EQ(defs_[3].type, DB_CT_DATE);
  int32_t from = 2;
  std::u16string skip = u"row 3";
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_INTEGER, 0}, {DB_CT_STRING, 0}};
  // The parameters hold addresses, not values: changing from, skip or an indicator later changes
  // what the next execution sends.
  std::vector<DB_PARAM_VALUE> params = {{&from, DB_IND_VALUE}, {skip.data(), DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0) << error();
  std::vector<int32_t> ids;
  std::vector<uint8_t> doc;
  int rc = 0;
  while ((rc = fetch()) == 0) {
    ids.push_back(*static_cast<int32_t*>(values_[0]));
    if (ids.back() == 2) {
      // The long value: the first piece with the row, the rest by segments.
      auto* v = static_cast<DB_BLOB_VALUE*>(values_[2]);
      ASSERT_EQ(v->length, 60000);
      doc.assign(v->data, v->data + v->length);
      std::vector<uint8_t> piece(60000);
      // got starts at 1 only to enter the loop. After the first 60000 bytes the calls give 60000,
      // then 10000, then 0, which ends it.
      for (int32_t got = 1; got > 0;) {
        ASSERT_EQ(DB_stream_get_blob_segment(stream_, 2, 60000, &got, piece.data()), 0);
        doc.insert(doc.end(), piece.begin(), piece.begin() + got);
      }
      // Row 2 is 01:30 plus two hours, so 03:30.
      EXPECT_EQ(static_cast<DB_DATE_VALUE*>(values_[3])->tm_hour, 3);
    } else {
      EXPECT_EQ(indicators_[2], DB_IND_NULL);
    }
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS) << error();
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 4, 5, 6}));
  ASSERT_EQ(doc.size(), 130000u);
  for (size_t k = 0; k < doc.size(); k += 4999) ASSERT_EQ(doc[k], uint8_t(k % 251)) << k;

  // The same prepared statement with other values: those are the ones sent.
  from = 5;
  // The new text is as long as the old one and fits the string's storage, so the pointer kept in
  // params stays valid. A longer text could move the storage and leave that pointer dangling.
  skip = u"row 6";
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0) << error();
  ids.clear();
  while ((rc = fetch()) == 0) ids.push_back(*static_cast<int32_t*>(values_[0]));
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  // Ids 5 and 6 pass the first condition and "row 6" is excluded, leaving 5. The earlier values
  // would give four rows again.
  EXPECT_EQ(ids, (std::vector<int32_t>{5}));
  params[1].indicator = DB_IND_NULL;  // name <> NULL holds for no row
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0) << error();
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
}

class TdStreamPsqlodbcAnsi : public TdStreamPsqlodbc {
 protected:
  TdStreamPsqlodbcAnsi() : TdStreamPsqlodbc(kPsqlodbcAnsi) {}
};

TEST_F(TdStreamPsqlodbcAnsi, SpatialQueryRowsEqualPostgisAnswer) {
  // The 300 shapes cycle through polygon, point and line on a grid 20 wide, with integer division
  // giving the row. For example, i = 44 has remainder 2 and becomes a line from (4, 2) to (5.5,
  // 3.5), which meets the search polygon.
  ASSERT_EQ(as_editor("DROP TABLE IF EXISTS editor1.td_shapes; CREATE TABLE editor1.td_shapes (id integer, g "
                      "geometry(Geometry, 4326)); INSERT INTO editor1.td_shapes SELECT i, CASE i % 3 WHEN 0 THEN "
                      "ST_MakeEnvelope(i % 20, i / 20, i % 20 + 0.5, i / 20 + 0.5, 4326) WHEN 1 THEN "
                      "ST_SetSRID(ST_MakePoint(i % 20 + 0.25, i / 20), 4326) ELSE ST_SetSRID(ST_MakeLine("
                      "ST_MakePoint(i % 20, i / 20), ST_MakePoint(i % 20 + 1.5, i / 20 + 1.5)), 4326) END FROM "
                      "generate_series(1, 300) i"),
            "");
  const std::string search = "POLYGON ((3.2 2.2, 11.7 2.2, 11.7 9.4, 3.2 9.4, 3.2 2.2))";
  std::set<int32_t> postgis;
  {
    std::stringstream in(as_editor("SELECT string_agg(id::text, ',') FROM editor1.td_shapes WHERE ST_Intersects(g, "
                                   "ST_GeomFromText('" + search + "', 4326))"));
    for (std::string item; std::getline(in, item, ',');) postgis.insert(std::stoi(item));
  }
  // Guards against an empty comparison: two empty sets would be equal and prove nothing.
  ASSERT_GT(postgis.size(), 20u);
  std::map<int32_t, std::string> points;  // id -> PostGIS's point count
  {
    std::stringstream in(as_editor("SELECT string_agg(id || ':' || ST_NPoints(g), ',') FROM editor1.td_shapes"));
    for (std::string item; std::getline(in, item, ',');)
      points[std::stoi(item.substr(0, item.find(':')))] = item.substr(item.find(':') + 1);
  }
  ASSERT_EQ(prepare("SELECT id, ST_AsText(g) AS shape FROM editor1.td_shapes WHERE ST_Intersects(g, "
                    "ST_GeomFromText('" + search + "', ?))"),
            0)
      << error();
  ASSERT_EQ(defs_[1].type, DB_CT_SHAPE) << "long text named shape is the geometry";
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> params = {{&srid, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, descs.data(), params.data());
  // ST_AsText writes no SRID, so the stream is told the reference separately, before the query
  // runs.
  ASSERT_EQ(DB_stream_set_srid_filter(stream_, 4326), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0) << error();
  // The query has no ORDER BY, so ids are compared as sets.
  std::set<int32_t> fetched;
  int rc = 0;
  while ((rc = fetch()) == 0) {
    const int32_t id = *static_cast<int32_t*>(values_[0]);
    fetched.insert(id);
    ASSERT_EQ(indicators_[1], DB_IND_VALUE) << id;
    // Each shape decodes back to what PostGIS holds: its point count.
    auto* shape = static_cast<COMPRESSED_FEATURE*>(values_[1]);
    // back borrows the row's compressed bytes and is expanded against the stream's layer; the row
    // itself stays untouched.
    COMPRESSED_FEATURE back{};
    back.data = shape->data, back.data_size = shape->data_size, back.coordref = shape->coordref;
    ASSERT_EQ(MUB_feature_uncompress(0, &back, stream_->common.layer), 0) << id;
    EXPECT_EQ(std::to_string(back.numofpts), points[id]) << id;
    // The bytes still belong to values_. Detaching them keeps KxsShapeFree from releasing a buffer
    // that release_row() frees later.
    back.data = nullptr, back.data_size = 0;
    KxsShapeFree(&back);
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS) << error();
  EXPECT_EQ(fetched, postgis);
  EXPECT_EQ(stream_->common.layer->coordref->srid, 4326) << "the SRID filter's reference, from the catalogue";
  const int32_t kinds = KX_TYPE_POINT_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_AREA_FLAG;
  // The table mixes all three kinds, so all three flags must be set; the mask leaves the other
  // bits of eflags out of the comparison.
  EXPECT_EQ(stream_->common.layer->eflags & kinds, kinds);
}

}  // namespace
