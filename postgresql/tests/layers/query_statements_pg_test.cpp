// What one layer query sends on each connection, counted from libpq's trace of both:
// outside a user transaction a query whose transaction holds nothing goes without
// savepoints and leaves out the end of a transaction that had nothing sent; where work
// is held (a user transaction, or a write not yet committed) every statement keeps its
// savepoint, and a failing query leaves that work as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "layers_fixture.h"
#include "connection/pg_db_stream.h"
#include "instance/pg_sm_store.h"
#include "registry/pg_column_registry.h"
#include "registry/pg_deletes_probe.h"
#include "registry/pg_registration.h"
#include "statement/pg_names.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "versioning/pg_version_sql.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_query.h"
#include "vyr/common/desc_cache.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg::testing {
namespace {

// The statements one connection was sent while traced, each as its text (a simple
// query's statements one by one, an extended-protocol execution as its parse's text),
// and its round trips (runs of messages between answers).
struct Sent {
  std::vector<std::string> statements;
  int round_trips = 0;
  int starting(const char* prefix) const {
    int n = 0;
    for (const std::string& s : statements)
      if (s.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  int savepoints() const { return starting("SAVEPOINT") + starting("RELEASE SAVEPOINT") + starting("ROLLBACK TO"); }
  int ends() const { return starting("COMMIT") + starting("ROLLBACK") - starting("ROLLBACK TO") + starting("BEGIN"); }
  // Everything but savepoints, transaction ends and begins, and deallocations.
  int work() const { return int(statements.size()) - savepoints() - ends() - starting("DEALLOCATE"); }
  std::string list() const {
    std::string all;
    for (const std::string& s : statements) all += s.substr(0, 60) + "\n";
    return all;
  }
};

class Traced {
 public:
  explicit Traced(PGconn* conn) : conn_(conn), file_(open_memstream(&buf_, &len_)) {
    PQtrace(conn_, file_);
    PQsetTraceFlags(conn_, PQTRACE_SUPPRESS_TIMESTAMPS);
  }
  ~Traced() { stop(); }
  Sent stop() {
    if (file_) {
      PQuntrace(conn_);
      std::fclose(file_);
      file_ = nullptr;
      parse();
      std::free(buf_);
      buf_ = nullptr;
    }
    return sent_;
  }

 private:
  // The text of a trace field after `skip` quoted strings: the trace does not escape, so
  // a text runs to the end of its line.
  static std::string quoted(const std::string& line, int skip) {
    size_t at = 0;
    for (int i = 0; i <= skip * 2; ++i) {
      at = line.find('"', at);
      if (at == std::string::npos) return "";
      ++at;
    }
    return line.substr(at);
  }
  void parse() {
    std::string named_text[2];  // the unnamed statement's parse, and the last bound one
    std::vector<std::pair<std::string, std::string>> parsed;
    std::string bound;
    bool sending = false;
    for (const char* p = buf_; p && *p;) {
      const char* end = std::strchr(p, '\n');
      const std::string line(p, end ? size_t(end - p) : std::strlen(p));
      p = end ? end + 1 : nullptr;
      if (line.rfind("B\t", 0) == 0) {
        sending = false;
        continue;
      }
      if (line.rfind("F\t", 0) != 0) continue;
      if (!sending) ++sent_.round_trips;
      sending = true;
      if (line.find("\tQuery\t") != std::string::npos) {
        std::string text = quoted(line, 0);
        size_t from = 0;
        while (from < text.size()) {
          size_t semi = text.find(';', from);
          std::string one = text.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
          while (!one.empty() && (one[0] == ' ' || one[0] == '"')) one.erase(0, 1);
          if (!one.empty()) sent_.statements.push_back(one);
          if (semi == std::string::npos) break;
          from = semi + 1;
        }
      } else if (line.find("\tParse\t") != std::string::npos) {
        const std::string name = quoted(line, 0).substr(0, quoted(line, 0).find('"'));
        parsed.emplace_back(name, quoted(line, 1));
      } else if (line.find("\tBind\t") != std::string::npos) {
        const std::string stmt = quoted(line, 1);
        bound = stmt.substr(0, stmt.find('"'));
      } else if (line.find("\tExecute\t") != std::string::npos) {
        std::string text = "<" + bound + ">";
        for (auto it = parsed.rbegin(); it != parsed.rend(); ++it)
          if (it->first == bound) {
            text = it->second;
            break;
          }
        sent_.statements.push_back(text);
      }
    }
  }
  PGconn* conn_;
  char* buf_ = nullptr;
  size_t len_ = 0;
  FILE* file_;
  Sent sent_;
};

class QueryStatements : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    as_editor("CREATE TABLE editor1.towns (objectid integer PRIMARY KEY)");
    layer_ = std::make_unique<LayerRecord>(41, "editor1", "towns", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA);
    layer_->geographic();
    layer_->rec.gsize1 = 0;
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, layer_->rec.layer_id), "");
    ASSERT_EQ(DB_sp_layers_def_insert(inst(), &layer_->rec), 0) << why(inst());
    ASSERT_EQ(DB_layer_alter_user_table(inst(), &layer_->rec, nullptr), 0) << why(inst());
    ASSERT_EQ(as_editor("INSERT INTO editor1.towns SELECT i, ST_SetSRID(ST_MakeEnvelope(i, 0, i + 0.5, 0.5), 4326) "
                        "FROM generate_series(1, 30) i"),
              "");
    as_editor("CREATE TABLE editor1.notes (n integer)");
    // A session opened and initialised as the server opens one, which finds the layer.
    server_.stamp = 2;
    conn_ = std::make_unique<ServerConnection>(db_->name(), "editor1", &server_);
    ASSERT_EQ(conn_->rc(), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = 10000;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, sess(), &caller, &options), 0);
    // The session's open ended; both connections begin as after any request.
    ASSERT_EQ(db_trans_commit(sess()), 0);
    ASSERT_EQ(db_trans_commit_secondary(sess()), 0);
  }
  DB_INSTANCE* sess() { return conn_->get(); }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    conn_.reset();
    if (box_) KxShapeFree(box_);
    layer_.reset();
    Layers::TearDown();
  }

  // A box query as the server runs one outside a user transaction: the bookkeeping
  // transaction begun, the registration asked for, the layer read, the query defined,
  // described and filtered, run, its rows read to the end and the read committed.
  // Answers the query's first failure, or its row count.
  int box_query(const VYRWCHAR* where, int* rows, bool fresh_start = true) {
    *rows = 0;
    int rc = define_box_query(where, 2, fresh_start);
    if (rc == 0) rc = DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr);
    return rc == 0 ? read_to_the_end(rows) : rc;
  }
  // The box query up to its execution: defined with the first `columns` of objectid and
  // shape, described and filtered.
  int define_box_query(const VYRWCHAR* where, int columns, bool fresh_start = true) {
    if (int rc = fresh_start ? DB_trans_def_start(sess()) : 0) return rc;
    DB_REGINFO reg{};
    db_registry_get_by_name(sess(), u"towns", &reg);  // not registered: read all the same
    QO_LAYER* layer = nullptr;
    step_ = "layer";
    if (int rc = DB_layer_get_info_by_table_name(sess(), stream_, u"editor1.towns", u"shape", u"editor1", &layer))
      return rc;
    step_ = "query";
    const VYRWCHAR* tables[] = {u"editor1.towns"};
    const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables, info.column_count = columns, info.columns = cols;
    info.where = where;
    int rc = DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, layer);
    int16_t n = 0;
    if (rc == 0) rc = DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr);
    // The stream keeps the filter as the caller's until its next query.
    if (rc == 0 && !box_) rc = KxShapeCreate(layer->coordref, &box_);
    const double corners[4] = {0, 0, 10.2, 1};
    if (rc == 0) rc = KxShapeGenerateRectangle(corners, box_);
    filter_ = QO_FILTER{};
    filter_.filter_kind = QO_FILTER_KIND_SHAPE, filter_.shape = box_, filter_.method = 0, filter_.truth = 1;
    if (rc == 0) {
      int64_t env[4] = {box_->minx, box_->miny, box_->maxx, box_->maxy};
      rc = DB_stream_set_spatial_constraints(stream_, 1, &filter_, env, 0);
    }
    return rc;
  }
  // A query of objectid described as by the describe cache (the table is not
  // registered, so the entry is the test's: one integer column); nothing is prepared.
  int define_cached_query(const VYRWCHAR* where, DESC_CACHE_ENTRY* e, DB_COLUMN_DEF* cols, int32_t* types,
                          int32_t* sizes) {
    if (int rc = DB_trans_def_start(sess())) return rc;
    QO_LAYER* layer = nullptr;
    step_ = "layer";
    if (int rc = DB_layer_get_info_by_table_name(sess(), stream_, u"editor1.towns", u"shape", u"editor1", &layer))
      return rc;
    step_ = "query";
    const VYRWCHAR* tables[] = {u"editor1.towns"};
    const VYRWCHAR* names[] = {u"objectid"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = names;
    info.where = where;
    if (int rc = DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, layer)) return rc;
    // Without the cache the statement was prepared for a description: let go, as a
    // query the cache describes has none.
    stream_->rec.stmt->reset();
    wcopy_utf8(cols[0].name, DB_COLUMN_NAME_LEN, "objectid");
    cols[0].type = PG_CT_INTEGER, cols[0].size = 4, cols[0].rowid_kind = 3;
    types[0] = 23, sizes[0] = 4;
    e->described_count = 1, e->columns = cols, e->bind_types = types, e->bind_sizes = sizes;
    e->rowid_column = -1, e->shape_column = -1, e->raster_column = -1;
    stream_->common.desc_entry = e;
    db_stream_query_get(stream_, false)->cache_deferred = true;
    step_ = "describe";
    int16_t n = 0;
    if (int rc = DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr)) return rc;
    return n == 1 ? 0 : QO_FAILURE;
  }
  // The executed query's rows to the end, with the ids read in `ids` when given.
  int read_to_the_end(int* rows, std::string* ids = nullptr) {
    *rows = 0;
    int32_t id = 0;
    COMPRESSED_FEATURE feature{};
    void* values[2] = {&id, &feature};
    int16_t ind[2];
    int rc = 0;
    while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0) {
      ++*rows;
      if (ids) *ids += (ids->empty() ? "" : ",") + std::to_string(id);
    }
    MUB_comp_feature_free(&feature);
    // The rows' end commits the read; the stream is closed by a later request.
    if (rc == QO_NO_MORE_ROWS) rc = DB_trans_def_commit(sess());
    return rc;
  }
  // A statement on the primary's transaction that is not committed here.
  int write(int n) {
    return db_execute_direct_primary(sess(), (u"INSERT INTO editor1.notes VALUES (" + W(std::to_string(n)) + u")").c_str(),
                                     0, 0);
  }
  std::string committed_notes() { return as_editor("SELECT string_agg(n::text, ',' ORDER BY n) FROM editor1.notes"); }

  StampServer server_;
  std::unique_ptr<ServerConnection> conn_;
  std::unique_ptr<LayerRecord> layer_;
  DB_STREAM* stream_ = nullptr;
  const char* step_ = "";
  KxShape box_ = nullptr;
  QO_FILTER filter_{};
};

// The count a box query sends, outside a user transaction on a session whose
// transactions hold nothing: on the primary its reads (the layer and
// the srid), the cursor's DECLARE and first FETCH and its CLOSE, no savepoint, the end
// of its transaction with the CLOSE in front, and the end of the empty transaction it
// began with, sent without waiting; on the secondary the registration's reads with the
// end and begin that follow each in its round trip, and the ends of the empty
// transactions before and after them sent without waiting. The same query in a user
// transaction that wrote a row first keeps a savepoint around each statement and ends
// nothing.
TEST_F(QueryStatements, AQueryThatHoldsNothingSendsNoSavepointAndWaitsForNoEmptyEnd) {
  // The second query finds the layer in the session's cache: no layer read.
  const struct {
    const char* kind;
    bool user_transaction;
    int primary_work, primary_savepoints, primary_ends, primary_trips, secondary_ends_ahead;
  } cases[] = {
      {"outside a user transaction", false, 5, 0, 4, 6, 2},
      {"in a user transaction that wrote", true, 4, 6, 0, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.user_transaction) {
      ASSERT_EQ(DB_trans_user_start(sess()), 0);
      ASSERT_EQ(write(1), 0);
    }
    int rows = 0;
    Traced primary(sess()->primary), secondary(sess()->secondary);
    ASSERT_EQ(box_query(nullptr, &rows), 0) << step_ << ": " << why(sess());
    const Sent p = primary.stop(), s = secondary.stop();
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(p.work(), c.primary_work) << p.list();  // layer, srid, DECLARE, FETCH, CLOSE
    EXPECT_EQ(p.savepoints(), c.primary_savepoints) << p.list();
    EXPECT_EQ(p.ends(), c.primary_ends) << p.list();
    EXPECT_EQ(p.round_trips, c.primary_trips) << p.list();
    // The registration's reads, each with its own end and begin in its round trip; the
    // ends of the empty transactions before and after them sent without waiting.
    EXPECT_GT(s.work(), 0) << s.list();
    EXPECT_EQ(s.ends(), 2 * (s.work() + c.secondary_ends_ahead)) << s.list();
    EXPECT_EQ(s.round_trips, s.work() + c.secondary_ends_ahead) << s.list();
    EXPECT_EQ(sess()->end_ahead[1], c.secondary_ends_ahead > 0 ? 1 : 0);
    if (c.user_transaction) {
      EXPECT_EQ(committed_notes(), "");
      ASSERT_EQ(DB_trans_user_commit(sess()), 0);
      EXPECT_EQ(committed_notes(), "1");
    }
  }
  // Nothing prepared is left once both connections end a transaction that ran.
  ASSERT_EQ(write(2), 0);
  ASSERT_EQ(db_execute_direct_secondary(sess(), u"SELECT 1", 0, 0), 0);
  ASSERT_EQ(DB_trans_def_commit(sess()), 0);
  for (PGconn* conn : {sess()->primary, sess()->secondary}) {
    db_fetch_ahead_settle(sess(), conn);
    PGresult* left = PQexec(conn, "SELECT count(*) FROM pg_prepared_statements");
    ASSERT_EQ(PQresultStatus(left), PGRES_TUPLES_OK);
    EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
    PQclear(left);
  }
  EXPECT_EQ(committed_notes(), "1,2");
}

// A versioned table's columns asked for ahead take its deletes table's probe with them:
// the build of its read then finds the answer without a statement of its own, once, in
// the primary's same transaction and for that deletes table only; a table that is not
// versioned sends no probe.
TEST_F(QueryStatements, AVersionedTablesDeletesProbeGoesAheadWithItsColumns) {
  // The server's registration cache, answering the registration of towns.
  static int32_t flags = 0, registration_id = 41;
  sess()->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    out->registration_id = registration_id;
    out->object_flags = flags;
    std::memcpy(out->owner, u"editor2", 16);  // read as another user's table: the registry is not written
    std::memcpy(out->table_name, u"towns", 12);
    std::memcpy(out->rowid_column, u"objectid", 18);
    return 0;
  };
  VYRWCHAR deletes[PG_OBJECT_NAME_LEN] = {}, missing[PG_OBJECT_NAME_LEN] = {};
  ASSERT_EQ(db_make_deletes_table_name(sess(), 41, u"editor1", deletes), 0);
  ASSERT_EQ(db_make_deletes_table_name(sess(), 42, u"editor1", missing), 0);  // never made
  const std::string d = vyr::core::narrow(deletes);
  // Rows never analysed: the probe answers yes.
  ASSERT_EQ(as_editor("CREATE TABLE " + d + " (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint); "
                      "INSERT INTO " + d + " VALUES (0, 1, 1)"),
            "");
  ASSERT_EQ(pq_exec(pq_conninfo(db_->name()),
                    "INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, table_name, "
                    "rowid_column, object_flags, registration_date) VALUES (41, current_database(), 'editor1', "
                    "'towns', 'objectid', 1, 1700000000)"),
            "");
  int probes = 0;
  sess()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    if (std::strstr(sql, "reltuples")) ++*static_cast<int*>(ctx);
  };
  sess()->exec_observer_ctx = &probes;
  auto columns = [&] {
    DB_COLUMN_REGINFO* cols = nullptr;
    int16_t n = 0;
    const int rc = DB_registered_columns_get_list(sess(), u"editor1.towns", &cols, &n);
    std::free(cols);
    return rc;
  };
  const struct {
    const char* what;
    int32_t flags, registration;
    bool commit_between;
    const VYRWCHAR* probed;  // nullptr: this table's deletes table
    int asks;                // probes of the deletes table after the columns, each sending a statement or not
    std::vector<int> statements;
    std::vector<bool> answers;
  } cases[] = {
      {"the next probe", DB_REG_MULTIVERSION, 41, false, nullptr, 2, {0, 1}, {true, true}},
      {"after a commit", DB_REG_MULTIVERSION, 41, true, nullptr, 1, {1}, {true}},
      {"another deletes table", DB_REG_MULTIVERSION, 41, false, u"editor1.d9999", 1, {1}, {false}},
      {"a table not versioned", 0, 41, false, nullptr, 1, {1}, {true}},
      // No row for a deletes table that does not exist: an answer all the same.
      {"a deletes table not made", DB_REG_MULTIVERSION, 42, false, missing, 1, {0}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flags = c.flags;
    registration_id = c.registration;
    ASSERT_EQ(columns(), 0) << why(sess());
    EXPECT_EQ(sess()->deletes_ahead.sent, c.flags != 0);
    if (c.commit_between) ASSERT_EQ(db_trans_commit(sess()), 0);
    for (int k = 0; k < c.asks; ++k) {
      probes = 0;
      bool probe = !c.answers[size_t(k)];
      EXPECT_EQ(db_deletes_need_probe(sess(), c.probed ? c.probed : deletes, &probe), 0);
      EXPECT_EQ(probe, c.answers[size_t(k)]) << k;
      EXPECT_EQ(probes, c.statements[size_t(k)]) << k;
    }
    EXPECT_FALSE(sess()->deletes_ahead.sent) << "served once";
    ASSERT_EQ(db_trans_commit(sess()), 0);
  }
  sess()->exec_observer = nullptr;
  sess()->common.hooks.registration_by_name_hook = nullptr;
}

// The end of a transaction that had nothing sent since its BEGIN goes without waiting
// for its answer: the next statement on the connection reads it first, and the new
// transaction began at the end (its start time is not the old one's). One that had a
// statement waits for its answer.
TEST_F(QueryStatements, AnEmptyTransactionsEndGoesWithoutWaiting) {
  const std::string before = as_editor("SELECT clock_timestamp()");
  Traced quiet(sess()->secondary);
  ASSERT_EQ(db_trans_commit_secondary(sess()), 0);
  const Sent q = quiet.stop();
  EXPECT_EQ(q.ends(), 2) << q.list();
  EXPECT_EQ(q.round_trips, 1) << q.list();
  EXPECT_EQ(sess()->end_ahead[1], 1) << "its answer not read yet";
  int32_t later = 0;
  ASSERT_EQ(db_select_int_secondary(sess(), (u"SELECT (now() >= '" + W(before) + u"')::int4").c_str(), &later), 0);
  EXPECT_EQ(later, 1) << "the transaction began after " << before;
  EXPECT_EQ(sess()->end_ahead[1], 0);
  // Anything sent: the end waits for its answer.
  ASSERT_EQ(db_execute_direct_secondary(sess(), u"SELECT 1", 0, 0), 0);
  ASSERT_EQ(db_trans_commit_secondary(sess()), 0);
  EXPECT_EQ(sess()->end_ahead[1], 0);
  EXPECT_EQ(PQtransactionStatus(sess()->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(sess()->in_trans_secondary, 1);
}

// The end of one of the engine's own transactions that only read the catalogue (reads
// marked as such) goes without waiting, on either connection, and the next statement
// runs in a new transaction; one that ran anything else (a write before the read
// above all), or the caller's user transaction, waits for its answer.
TEST_F(QueryStatements, AReadOnlyTransactionsEndGoesWithoutWaiting) {
  const struct {
    const char* kind;
    int which;
    bool wrote_first, marked_read, user_transaction;
    int ahead;
  } cases[] = {
      {"a marked read on the secondary", 1, false, true, false, 1},
      {"a marked read on the primary", 0, false, true, false, 1},
      {"another statement on the secondary", 1, false, false, false, 0},
      {"another statement on the primary", 0, false, false, false, 0},
      {"a marked read in a user transaction", 0, false, true, true, 0},
      {"a write, then a marked read", 0, true, true, false, 0},
  };
  int written = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    PGconn* conn = c.which == 0 ? sess()->primary : sess()->secondary;
    auto commit = [&] { return c.which == 0 ? db_trans_commit(sess()) : db_trans_commit_secondary(sess()); };
    ASSERT_EQ(commit(), 0);
    db_fetch_ahead_settle(sess(), conn);
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_start(sess()), 0);
    if (c.wrote_first) ASSERT_EQ(write(++written), 0);
    if (c.marked_read)
      ASSERT_EQ(db_instance_get_type_oids(sess(), c.which == 0).code, 0);
    else if (c.which == 0)
      ASSERT_EQ(db_execute_direct_primary(sess(), u"SELECT 1", 0, 0), 0);
    else
      ASSERT_EQ(db_execute_direct_secondary(sess(), u"SELECT 1", 0, 0), 0);
    const std::string before = as_editor("SELECT clock_timestamp()");
    Traced traced(conn);
    ASSERT_EQ(c.user_transaction ? DB_trans_user_commit(sess()) : commit(), 0);
    const Sent t = traced.stop();
    EXPECT_EQ(t.round_trips, 1) << t.list();
    EXPECT_EQ(sess()->end_ahead[c.which], c.ahead) << t.list();
    // What was written is there for another session as soon as the commit returned.
    if (c.wrote_first) EXPECT_EQ(committed_notes(), std::to_string(written));
    int32_t later = 0;
    const std::u16string sql = u"SELECT (now() >= '" + W(before) + u"')::int4";
    ASSERT_EQ(c.which == 0 ? db_select_int(sess(), sql.c_str(), &later) : db_select_int_secondary(sess(), sql.c_str(), &later), 0);
    EXPECT_EQ(later, 1) << "a new transaction after " << before;
    EXPECT_EQ(sess()->end_ahead[c.which], 0);
    EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_INTRANS);
  }
}

// A query that fails at its first batch (a division by zero in its filter): the work
// the primary's transaction held before stays, and a write after it commits with it;
// where there was nothing to keep, the query went without savepoint and the session
// goes on in a new transaction. (Outside a user transaction the server begins every
// query's bookkeeping transaction afresh; a caller that does not may still hold a write.)
TEST_F(QueryStatements, AFailingQueryLeavesTheHeldWorkAsItWas) {
  const struct {
    const char* kind;
    bool user_transaction, wrote_before, fresh_start;
    bool savepoints;
  } cases[] = {
      {"outside a user transaction, nothing held", false, false, true, false},
      {"outside a user transaction, a write held", false, true, false, true},
      {"in a user transaction that wrote", true, true, true, true},
      {"in a user transaction that wrote nothing", true, false, true, true},
  };
  int next = 1;
  std::string expected;
  auto note = [&](int n) { expected += (expected.empty() ? "" : ",") + std::to_string(n); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_start(sess()), 0);
    if (c.wrote_before) {
      ASSERT_EQ(write(next), 0);
      note(next++);
    }
    int rows = 0;
    Traced primary(sess()->primary);
    const int rc = box_query(u"objectid / (objectid - objectid) = 1", &rows, c.fresh_start);
    const Sent p = primary.stop();
    DB_stream_close(stream_, 0, 0);
    db_fetch_ahead_settle(sess(), sess()->primary);  // an answer still on its way, before asking the connection
    EXPECT_EQ(rc, QO_DB_IO_ERROR);
    EXPECT_EQ(p.starting("SAVEPOINT") > 0, c.savepoints) << p.list();
    EXPECT_EQ(p.starting("ROLLBACK TO") > 0, c.savepoints) << p.list();
    EXPECT_EQ(p.starting("ROLLBACK") > p.starting("ROLLBACK TO"), !c.savepoints) << p.list();
    EXPECT_EQ(PQtransactionStatus(sess()->primary), PQTRANS_INTRANS);
    EXPECT_EQ(sess()->user_trans_lost, 0);
    // A write after it commits with what was held.
    ASSERT_EQ(write(next), 0);
    note(next++);
    if (c.user_transaction) {
      EXPECT_EQ(DB_trans_user_commit(sess()), 0) << why(sess());
    } else {
      EXPECT_EQ(DB_trans_def_commit(sess()), 0) << why(sess());
    }
    EXPECT_EQ(committed_notes(), expected);
    // The same query without the fault answers its rows.
    ASSERT_EQ(box_query(nullptr, &rows), 0) << why(sess());
    EXPECT_EQ(rows, 10);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

// The execution of a query whose columns the stream already holds (described, then
// filtered by a box that only adds to its WHERE clause, or described by the describe
// cache) waits for one round trip on the primary: the SELECT's parse and description,
// the DECLARE's parse, the DECLARE and the first FETCH go together. A filter that adds
// the shape to the select list is described again first.
TEST_F(QueryStatements, TheCursorsParsesGoWithItsExecutionWhenItsColumnsAreKnown) {
  const struct {
    const char* kind;
    int columns;  // objectid, shape
    bool cached;
    int trips;
    const char* ids;
  } cases[] = {
      {"a box on the columns described", 2, false, 1, "1,2,3,4,5,6,7,8,9,10"},
      {"a box that adds the shape", 1, false, 2, "1,2,3,4,5,6,7,8,9,10"},
      {"a description from the cache, no box", 1, true, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    DB_COLUMN_DEF cols[1] = {};
    int32_t types[1] = {23}, sizes[1] = {4};
    DESC_CACHE_ENTRY e{};
    if (c.cached) {
      ASSERT_EQ(define_cached_query(nullptr, &e, cols, types, sizes), 0) << step_ << ": " << why(sess());
    } else {
      ASSERT_EQ(define_box_query(nullptr, c.columns), 0) << step_ << ": " << why(sess());
    }
    // The execution and its first row.
    Traced primary(sess()->primary);
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0) << why(sess());
    int32_t first = 0;
    COMPRESSED_FEATURE feature{};
    void* values[2] = {&first, &feature};
    int16_t ind[2];
    ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), 0) << why(sess());
    MUB_comp_feature_free(&feature);
    const Sent p = primary.stop();
    EXPECT_EQ(p.round_trips, c.trips) << p.list();
    EXPECT_EQ(p.starting("DECLARE"), 1) << p.list();
    int rows = 0;
    std::string ids = std::to_string(first);
    EXPECT_EQ(read_to_the_end(&rows, &ids), 0) << why(sess());
    std::string every;  // no box: the table's 30 rows
    for (int i = 1; i <= 30; ++i) every += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_EQ(ids, c.ids ? c.ids : every);
    stream_->common.desc_entry = nullptr;
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

// A parse that fails (the column renamed by the session's own held work after the
// description) answers its failure and rolls back to its savepoint only: the held work
// stays and commits with the transaction. A cursor whose parses go with its execution
// (a box query described before) answers it at its first row; with text of the
// caller's never parsed (a WHERE text under a cached description) the execution itself
// answers it, as a prepare would.
TEST_F(QueryStatements, AFailingParseAnswersItsFailureAndKeepsTheHeldWork) {
  const struct {
    const char* kind;
    bool cached;
    int execution, first_row;
  } cases[] = {
      {"a box query described before", false, 0, QO_COLUMN_NOEXIST},
      {"a WHERE text under a cached description", true, QO_COLUMN_NOEXIST, 0},
  };
  int note = 0;
  std::string notes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    DB_COLUMN_DEF cols[1] = {};
    int32_t types[1] = {}, sizes[1] = {};
    DESC_CACHE_ENTRY e{};
    if (c.cached) {
      ASSERT_EQ(define_cached_query(u"objectid <= 3", &e, cols, types, sizes), 0) << step_ << ": " << why(sess());
    } else {
      ASSERT_EQ(define_box_query(nullptr, 2), 0) << step_ << ": " << why(sess());
    }
    ASSERT_EQ(db_execute_direct_primary(sess(), u"ALTER TABLE editor1.towns RENAME COLUMN objectid TO town_id", 0, 0), 0)
        << why(sess());
    ASSERT_EQ(write(++note), 0);
    notes += (notes.empty() ? "" : ",") + std::to_string(note);
    Traced primary(sess()->primary);
    int rc = DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr);
    EXPECT_EQ(rc, c.execution) << why(sess());
    if (rc == 0) {
      int32_t id = 0;
      COMPRESSED_FEATURE feature{};
      void* values[2] = {&id, &feature};
      int16_t ind[2];
      rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr);
      MUB_comp_feature_free(&feature);
      EXPECT_EQ(rc, c.first_row) << why(sess());
    }
    const Sent p = primary.stop();
    EXPECT_EQ(p.starting("ROLLBACK TO"), 1) << p.list();
    stream_->common.desc_entry = nullptr;
    DB_stream_close(stream_, 0, 0);
    db_fetch_ahead_settle(sess(), sess()->primary);
    EXPECT_EQ(PQtransactionStatus(sess()->primary), PQTRANS_INTRANS);
    ASSERT_EQ(DB_trans_def_commit(sess()), 0) << why(sess());
    EXPECT_EQ(committed_notes(), notes);
    EXPECT_EQ(as_editor("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'editor1' AND "
                        "table_name = 'towns' AND column_name = 'town_id'"),
              "1");
    ASSERT_EQ(as_editor("ALTER TABLE editor1.towns RENAME COLUMN town_id TO objectid"), "");
    int rows = 0;
    EXPECT_EQ(box_query(nullptr, &rows), 0) << step_ << ": " << why(sess());
    EXPECT_EQ(rows, 10);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}


// A cursor whose first batch is one row (a rowset of 1) sends its next batch in the
// execution's round trip, under a savepoint of its own after the execution's Sync: a
// query of more rows than one later batch waits for one round trip less than the
// same query with a first batch of 100. What the caller sees does not move: every row
// once, an empty result answered at the first row, a row that fails in the later batch
// answered by the fetch that reaches it after the rows before it, a failure of the
// execution by its first row; work held before stays in either case and the session
// goes on.
TEST_F(QueryStatements, AOneRowFirstBatchTakesTheNextBatchInItsExecutionsRoundTrip) {
  ASSERT_EQ(as_editor("INSERT INTO editor1.towns SELECT i, ST_SetSRID(ST_MakeEnvelope(5, 0.1, 5.5, 0.5), 4326) "
                      "FROM generate_series(31, 1230) i"),
            "");
  std::vector<int> every;  // the box's rows: 1-10 and 31-1230
  for (int i = 1; i <= 1230; ++i)
    if (i <= 10 || i > 30) every.push_back(i);
  std::u16string fails_second;  // the second row the box answers fails (its order is the index's)
  const struct {
    const char* kind;
    int rowset;
    bool user_transaction;
    const VYRWCHAR* where;     // "second": the one that fails the second row
    int first;                 // the first row's answer
    int execute_trips;         // round trips of the execution and its first row
    int execute_later_batches; // FETCH FORWARD 1000 sent in them
    int read_trips;            // round trips of reading the rows after the first to their end
    int read_rc, rows;
  } cases[] = {
      {"a rowset of 1", 1, false, nullptr, 0, 1, 1, 1, QO_NO_MORE_ROWS, 1210},
      {"a rowset of 1 in a user transaction that wrote", 1, true, nullptr, 0, 1, 1, 1, QO_NO_MORE_ROWS, 1210},
      // The later batch asked for once the first answered, in a round trip of its own.
      {"a rowset of 100", 100, false, nullptr, 0, 2, 1, 1, QO_NO_MORE_ROWS, 1210},
      {"a rowset of 1, no row", 1, false, u"objectid < 0", QO_NO_MORE_ROWS, 1, 1, 0, 0, 0},
      {"a rowset of 1, the second row fails", 1, true, u"second", 0, 1, 1, 0, QO_DB_IO_ERROR, 1},
      // The later batch went under its own savepoint though the execution went without
      // one: its failure is taken back to that savepoint, the transaction kept.
      {"a rowset of 1, the second row fails, nothing held", 1, false, u"second", 0, 1, 1, 0, QO_DB_IO_ERROR, 1},
      {"a rowset of 1, the first row fails", 1, true, u"objectid / (objectid - objectid) = 1", QO_DB_IO_ERROR, 1,
       1, 0, 0, 0},
      // Without a savepoint the failed transaction is rolled back and begun again.
      {"a rowset of 1, the first row fails, nothing held", 1, false, u"objectid / (objectid - objectid) = 1",
       QO_DB_IO_ERROR, 3, 1, 0, 0, 0},
  };
  int next = 1;
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    stream_->rec.settings[3] = c.rowset;
    if (c.user_transaction) {
      ASSERT_EQ(DB_trans_user_start(sess()), 0);
      ASSERT_EQ(write(next), 0);
      expected += (expected.empty() ? "" : ",") + std::to_string(next++);
    }
    const bool second = c.where && std::u16string(c.where) == u"second";
    ASSERT_FALSE(second && fails_second.empty());
    ASSERT_EQ(define_box_query(second ? fails_second.c_str() : c.where, 2), 0) << step_ << ": " << why(sess());
    std::vector<int> ids;
    int32_t id = 0;
    COMPRESSED_FEATURE feature{};
    void* values[2] = {&id, &feature};
    int16_t ind[2];
    // The execution goes with the first row.
    Traced primary(sess()->primary);
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0) << why(sess());
    int rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr);
    const Sent e = primary.stop();
    EXPECT_EQ(rc, c.first) << why(sess());
    // A CLOSE or a rollback to a savepoint after a failure goes alone.
    auto trips = [](const Sent& t) { return t.round_trips - t.starting("CLOSE") - t.starting("ROLLBACK TO"); };
    EXPECT_EQ(trips(e), c.execute_trips) << e.list();
    EXPECT_EQ(e.starting("FETCH FORWARD 1000"), c.execute_later_batches) << e.list();
    if (rc == 0) {
      ids.push_back(id);
      Traced reading(sess()->primary);
      while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0) ids.push_back(id);
      const Sent r = reading.stop();
      EXPECT_EQ(rc, c.read_rc) << why(sess());
      EXPECT_EQ(int(ids.size()), c.rows);
      EXPECT_EQ(trips(r), c.read_trips) << r.list();
      if (ids.size() > 1 && fails_second.empty())
        fails_second = u"1 / (objectid - " + W(std::to_string(ids[1])) + u") <> 7";
      if (rc == QO_NO_MORE_ROWS) {
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, every);
      }
    }
    MUB_comp_feature_free(&feature);
    DB_stream_close(stream_, 0, 0);
    db_fetch_ahead_settle(sess(), sess()->primary);
    EXPECT_EQ(PQpipelineStatus(sess()->primary), PQ_PIPELINE_OFF);
    EXPECT_EQ(PQtransactionStatus(sess()->primary), PQTRANS_INTRANS);
    // A write after it commits with what was held.
    ASSERT_EQ(write(next), 0);
    expected += (expected.empty() ? "" : ",") + std::to_string(next++);
    if (c.user_transaction) {
      EXPECT_EQ(DB_trans_user_commit(sess()), 0) << why(sess());
    } else {
      EXPECT_EQ(DB_trans_def_commit(sess()), 0) << why(sess());
    }
    EXPECT_EQ(committed_notes(), expected);
  }
  // The session goes on: the same box answers its rows.
  stream_->rec.settings[3] = 1;
  int rows = 0;
  ASSERT_EQ(box_query(nullptr, &rows), 0) << why(sess());
  EXPECT_EQ(rows, 1210);
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

// A registration read through the shared-state store asks for the table's columns on
// the primary while the secondary reads the registry: the query's layer read on the
// primary takes their answer, and the describe after it uses those rows without a read
// of its own. Any other statement on the primary after the layer read, or a commit, and
// the describe reads again and sees what that statement changed; a column another session
// added before the registration read is in the rows asked for.
TEST_F(QueryStatements, ATablesColumnsAskedForWithItsRegistrationServeItsDescribeAfterTheLayerRead) {
  std::vector<std::string> sent;
  sess()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  sess()->exec_observer_ctx = &sent;
  struct Unobserve {
    DB_INSTANCE* inst;
    ~Unobserve() { inst->exec_observer = nullptr; }
  } unobserve{sess()};
  auto own_reads = [&] {
    return size_t(std::count_if(sent.begin(), sent.end(), [](const std::string& t) {
      return t.find("pg_catalog.pg_attribute") != std::string::npos;
    }));
  };
  const struct {
    const char* what;
    const char* other_session_before;  // run by another session before the registration read
    const char* between;               // on the primary after the layer read; "commit": a commit
    size_t own;                        // the describe's own reads of the table's columns
    const char* last_column;
  } cases[] = {
      {"the layer read alone", "", "", 0, "shape"},
      {"another session's column before", "ALTER TABLE editor1.towns ADD COLUMN early integer", "", 0, "early"},
      {"a statement after the layer read", "", "ALTER TABLE editor1.towns ADD COLUMN late integer", 1, "late"},
      {"a commit after the layer read", "", "commit", 1, "late"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.other_session_before) ASSERT_EQ(as_editor(c.other_session_before), "");
    ASSERT_EQ(DB_trans_def_start(sess()), 0);
    DB_REGINFO reg{};
    // Not registered: read all the same, and the columns go ahead.
    EXPECT_EQ(db_shared_state_store().registration_get_by_parts(sess(), sess()->open.db_name, u"editor1", u"towns",
                                                                 &reg),
              QO_TABLE_NOREGISTERED);
    EXPECT_TRUE(sess()->columns_ahead.sent);
    // The layer read again, as a query's first.
    db_layer_cache_mark_changed(sess(), layer_->rec.layer_id);
    QO_LAYER* layer = nullptr;
    sent.clear();
    ASSERT_EQ(DB_layer_get_info_by_table_name(sess(), stream_, u"editor1.towns", u"shape", u"editor1", &layer), 0)
        << why(sess());
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& t) { return t.find("vyr_layers") != std::string::npos; }),
              1)
        << "the layer read";
    if (std::string(c.between) == "commit") {
      ASSERT_EQ(db_trans_commit(sess()), 0);
    } else if (*c.between) {
      ASSERT_EQ(db_execute_direct_primary(sess(), from_utf8(c.between).c_str(), 0, 2), 0);
    }
    const size_t before = own_reads();
    DB_COLUMN_DEF* defs = nullptr;
    int16_t n = 0;
    ASSERT_EQ(DB_table_describe(sess(), u"editor1.towns", nullptr, &n, &defs), 0) << why(sess());
    EXPECT_EQ(own_reads() - before, c.own);
    ASSERT_GT(n, 0);
    EXPECT_EQ(vyr::core::narrow(defs[n - 1].name), c.last_column);
    std::free(defs);
    EXPECT_FALSE(sess()->columns_ahead.sent) << "served or dropped";
    ASSERT_EQ(DB_trans_def_commit(sess()), 0);
  }
}
// A registration read by name through the shared-state store also asks for the layer row
// the table's look-up by name reads (on the primary, with the table's columns) and the
// column registry's rows (on the secondary, in the registration read's round trip). Each
// answer serves its read once, as that read's own statement would have answered, while
// nothing changed on the connections since: a statement on the secondary (where the
// registry is written) takes both back, one on the primary the layer row; a state's row
// read between keeps both.
TEST_F(QueryStatements, ALayerRowAndRegistryRowsAskedForWithTheRegistrationServeTheirReadsOnce) {
  std::vector<std::string> sent;
  sess()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  sess()->exec_observer_ctx = &sent;
  struct Unobserve {
    DB_INSTANCE* inst;
    ~Unobserve() { inst->exec_observer = nullptr; }
  } unobserve{sess()};
  auto reads_of = [&](const char* table) {
    return size_t(std::count_if(sent.begin(), sent.end(),
                                [&](const std::string& t) { return t.find(table) != std::string::npos; }));
  };
  // What the reads answer with nothing asked for ahead.
  std::vector<PgColumnEntry> fresh_rows;
  ASSERT_EQ(db_column_registry_read(sess(), u"editor1.towns", &fresh_rows), 0) << why(sess());
  const struct {
    const char* what;
    const char* between;  // "secondary", "primary", "state" or nothing
    size_t layer_reads, registry_reads;
  } cases[] = {
      {"nothing between", "", 0, 0},
      {"a statement on the secondary", "secondary", 1, 1},
      {"a statement on the primary", "primary", 1, 0},
      {"a state's row read", "state", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DB_trans_def_start(sess()), 0);
    db_layer_cache_clear(sess());  // the look-up reads, as a session's first
    DB_REGINFO reg{};
    EXPECT_EQ(db_shared_state_store().registration_get_by_parts(sess(), sess()->open.db_name, u"editor1", u"towns",
                                                                 &reg),
              QO_TABLE_NOREGISTERED);
    EXPECT_TRUE(sess()->layer_row_ahead.sent);
    EXPECT_TRUE(sess()->registry_columns_ahead.sent);
    const std::string between = c.between;
    if (between == "secondary") {
      ASSERT_EQ(db_execute_direct_secondary(sess(), u"SELECT 1", 0, 2), 0);
    } else if (between == "primary") {
      ASSERT_EQ(db_execute_direct_primary(sess(), u"SELECT 1", 0, 2), 0);
    } else if (between == "state") {
      DB_STATE_INFO state{};
      ASSERT_EQ(DB_state_get_by_id(sess(), 0, 0, &state), 0) << why(sess());
    }
    sent.clear();
    QO_LAYER* layer = nullptr;
    ASSERT_EQ(DB_layer_get_info_by_table_name(sess(), stream_, u"editor1.towns", nullptr, u"editor1", &layer), 0)
        << why(sess());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layer_id, layer_->rec.layer_id);
    EXPECT_EQ(vyr::core::narrow(layer->spatial_column), "shape");
    ASSERT_NE(layer->coordref, nullptr);
    EXPECT_EQ(layer->coordref->srid, layer_->rec.coordref->srid);
    EXPECT_EQ(layer->coordref->xyunits, layer_->rec.coordref->xyunits);
    EXPECT_EQ(reads_of("vyr_layers"), c.layer_reads);
    std::vector<PgColumnEntry> rows;
    ASSERT_EQ(db_column_registry_read(sess(), u"editor1.towns", &rows), 0) << why(sess());
    EXPECT_EQ(reads_of("vyr_column_registry"), c.registry_reads);
    ASSERT_EQ(rows.size(), fresh_rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(vyr::core::narrow(rows[i].c.column_name), vyr::core::narrow(fresh_rows[i].c.column_name));
      EXPECT_EQ(rows[i].c.vyr_type, fresh_rows[i].c.vyr_type);
      EXPECT_EQ(rows[i].c.column_size, fresh_rows[i].c.column_size);
    }
    EXPECT_FALSE(sess()->layer_row_ahead.sent) << "served or dropped";
    EXPECT_FALSE(sess()->registry_columns_ahead.sent) << "served or dropped";
    // Nothing was left behind: the secondary takes the next read in a transaction.
    int64_t one = 0;
    EXPECT_EQ(db_select_int64_secondary(sess(), u"SELECT 1", &one), 0) << why(sess());
    EXPECT_EQ(one, 1);
    EXPECT_EQ(PQtransactionStatus(sess()->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(PQpipelineStatus(sess()->primary), PQ_PIPELINE_OFF);
    ASSERT_EQ(DB_trans_def_commit(sess()), 0);
  }
}
}  // namespace
}  // namespace vyr::pg::testing
