// Scripted back-end services for the common library's tests: a small in-memory LAYERS
// table, privileges and registrations per table, and a record of every SQL text and
// parameter block they were handed. They sit in the fake back-end's records
// (fake_records.h); the next answers of read_layer and describe_sql can be queued like
// an export's (fake_be_queue).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "fake_facts.h"
#include "fake_records.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace fake {

using vyr::core::narrow;
using vyr::core::widen;
// ASSERT_TRUE can only stand in a void function, hence a helper. When wcopy_fit refuses a text,
// the test is marked failed but only this helper returns, so the caller carries on.
inline void set(VYRWCHAR* dst, size_t cap, const std::string& s) { ASSERT_TRUE(vyr::core::wcopy_fit(dst, cap, widen(s))); }

// One entry per call of read_layer, read_layers_for_query or a listing that brings its SQL.
// read_layer fills params, store_mode and caching, read_layers_for_query fills blocks, and a
// listing fills sql alone; what a call does not fill keeps the defaults below.
struct SqlCall {
  std::string sql;
  LAYER_QUERY_PARAMS params{};
  int store_mode = -1;
  bool caching = false;
  std::vector<LAYER_QUERY_PARAMS> blocks;  // layers of a query
};

// A layer row of the fake LAYERS table with its own coordinate references.
struct Row {
  QO_LAYER layer{};
  // The deleted copy constructor below suppresses the implicit default one, so it has to be asked
  // for.
  Row() = default;
  // A copy would hold the same two coordinate reference pointers, and ~FakeBackend would then free
  // them twice.
  Row(const Row&) = delete;
};

// Tests fill the public fields before or between calls; the overrides answer from them and log
// what they were asked. Nothing is reset between calls, so the logs and counters run over the
// whole life of the object.
class FakeBackend : public vyr::common::BackendServices {
 public:
  int32_t dbms = 11;
  uint32_t session = 1;
  std::string user = "EDITOR";
  std::string database;
  std::vector<SqlCall> calls;
  std::map<std::string, int32_t> privileges;  // table -> bits (default 30)
  std::map<std::string, int64_t> registrations;  // table -> flags; absent: -220
  std::vector<std::string> privilege_tables;
  int privilege_releases = 0;
  // Owned here and deleted by the destructor. Holding pointers keeps the reference returned by
  // add_row valid when the vector grows.
  std::vector<Row*> rows;  // the LAYERS table
  // The one cursor of list_layers: a new listing restarts it, so two listings cannot be
  // interleaved.
  size_t listing_pos = 0;
  std::vector<int> spatial_positions;
  bool feature_tables = true;  // false: a layer keeps its shapes in its table (no F<id>)

  // ---- XML columns, XML indexes, temporary queries ----
  struct XmlRow {
    std::string db, owner, table, column;
    // An index_id of 0 stands for a column without an index; temp_query_fetch reports it as null.
    int32_t column_id, index_id, registration_id, minimum_id;
    std::string keyword;
    int32_t xflags;
  };
  std::vector<XmlRow> xml_rows;  // the XML-columns table joined to the registry
  std::map<int32_t, std::vector<std::pair<std::string, int32_t>>> indexes;  // id -> (tag, type)
  struct TempQuery {
    std::string sql;
    std::vector<std::string> binds;
  };
  std::vector<TempQuery> temp_queries;
  // The object behind the void* handle of a temporary query. It holds copies of the matching rows,
  // so a test may change xml_rows while a query is open.
  struct OpenQuery {
    std::vector<XmlRow> rows;
    size_t pos = 0;
    bool with_db = false;
  };

  // The SQL is recorded but not evaluated: a row matches when one of the binds equals its table
  // name. Binds "EDITOR" and "ROADS" return every row of a table ROADS, whoever its owner is, and
  // a query without binds returns nothing. The handle must go back through temp_query_close.
  int temp_query_open(DB_INSTANCE*, const VYRWCHAR* sql, const std::u16string* binds, int count,
                      void** query) override {
    TempQuery tq{narrow(sql), {}};
    for (int i = 0; i < count; ++i) tq.binds.push_back(narrow(binds[i]));
    temp_queries.push_back(tq);
    auto* q = new OpenQuery;
    // Only a text that starts exactly like this gets the database name as an extra first column.
    q->with_db = tq.sql.rfind("SELECT r.database_name", 0) == 0;
    for (const XmlRow& r : xml_rows)
      for (const std::string& b : tq.binds)
        if (b == r.table) {
          q->rows.push_back(r);
          // Stops at the first matching bind, so a row whose table name is bound twice is still
          // returned once.
          break;
        }
    *query = q;
    return 0;
  }
  // Values come back as text in a fixed order, nine of them, or ten when the database name leads.
  // A change in the library's select list must be followed here, position by position.
  int temp_query_fetch(void* query, std::u16string* values, bool* nulls, int count) override {
    auto* q = static_cast<OpenQuery*>(query);
    if (q->pos >= q->rows.size()) return QO_NO_MORE_ROWS;
    const XmlRow& r = q->rows[q->pos++];
    std::vector<std::string> v = {r.owner, r.table, r.column, std::to_string(r.column_id),
                                  std::to_string(r.index_id), std::to_string(r.registration_id),
                                  std::to_string(r.minimum_id), r.keyword, std::to_string(r.xflags)};
    if (q->with_db) v.insert(v.begin(), r.db);
    // The check does not end the call, so the loop below also stops at the shorter of the two
    // lengths.
    EXPECT_EQ(static_cast<int>(v.size()), count);
    for (int i = 0; i < count && i < static_cast<int>(v.size()); ++i) {
      values[i] = widen(v[i]);
      nulls[i] = false;
    }
    // index_id is the fifth value (position 4) and moves to position 5 behind a database name. Its
    // text is still "0"; only the null flag tells that there is no index.
    if (r.index_id == 0) nulls[q->with_db ? 5 : 4] = true;
    return 0;
  }
  void temp_query_close(void* query) override { delete static_cast<OpenQuery*>(query); }
  // Looks the index up in the scripted map; an unknown id answers QO_DB_IO_ERROR and leaves out
  // untouched.
  int xmlindex_get(DB_INSTANCE*, int32_t index_id, DB_XMLINDEX_INFO* out) override {
    auto it = indexes.find(index_id);
    if (it == indexes.end()) return QO_DB_IO_ERROR;
    out->index_id = index_id;
    out->tag_count = static_cast<int32_t>(it->second.size());
    // The fake keeps no pointer to this array, so releasing it falls to the receiver, with free.
    // The extra element keeps the size above zero for an index without tags.
    out->tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(it->second.size() + 1, sizeof(DB_XMLINDEX_TAG)));
    for (size_t i = 0; i < it->second.size(); ++i) {
      std::u16string w = widen(it->second[i].first);
      std::memcpy(out->tags[i].tag_name, w.c_str(), (w.size() + 1) * 2);
      out->tags[i].data_type = it->second[i].second;
    }
    return 0;
  }

  // ---- XPath writers and the log-file service ----
  bool sql_generator_fails = false;
  // The scripted content: which documents hold a tag path. xpath_pred_logfile copies these sets
  // into logs, and the log operations then work on the copies.
  std::map<std::string, std::set<int>> documents;  // tag path -> document ids
  std::map<std::string, std::set<int>> logs;       // log-file name -> ids
  std::vector<std::string> log_ops;
  int log_counter = 0;

  // Writes one SELECT per node of the root's next chain and joins them with INTERSECT; nothing
  // below those nodes is looked at. Two nodes and index 7 give " (SELECT xml_id FROM x7 WHERE path
  // = ? INTERSECT SELECT xml_id FROM x7 WHERE path = ? )". The text is appended, so what sql
  // already holds stays in front.
  int xpath_generate_sql(DB_INSTANCE*, XPATH_COMPILE_CONTEXT*, XPATH_NODE* root, const VYRWCHAR*,
                         int32_t index_id, SQL_STRING* sql) override {
    if (sql_generator_fails) return QO_FAILURE;
    std::u16string text = u" (";
    for (XPATH_NODE* n = root; n; n = n->next)
      text += u"SELECT xml_id FROM x" + widen(std::to_string(index_id)) + u" WHERE path = ?" +
              (n->next ? u" INTERSECT " : u"");
    text += u" )";
    return db_sql_string_append_w(sql, text.c_str());
  }
  int xpath_pred_logfile(XPATH_COMPILE_CONTEXT*, XPATH_PRED* pred) override {
    VYRWCHAR tag[2048];
    EXPECT_EQ(0, db_xpath_pred_tag_path(pred, tag, 2048));
    // Names run LOG1, LOG2 and so on for the life of the backend, so a deleted log's name is not
    // used again. log_get_id relies on this form.
    std::string name = "LOG" + std::to_string(++log_counter);
    // A tag path that no test scripted yields an empty log, not an error.
    logs[name] = documents[narrow(tag)];
    set(pred->logfile, XPATH_LOGNAME_LEN, name);
    log_ops.push_back("write " + narrow(tag) + " " + name);
    return 0;
  }
  // Operation 2 is the union, any other value the intersection: {1,2} and {2,3} give {1,2,3} or
  // {2}. Both inputs must exist, as at() throws for an unknown name.
  int log_combine(DB_INSTANCE*, const VYRWCHAR* first, const VYRWCHAR* second, const VYRWCHAR* result,
                  int operation, int64_t*) override {
    const std::set<int>& a = logs.at(narrow(first));
    const std::set<int>& b = logs.at(narrow(second));
    // Built apart from the inputs, so the result may carry the name of one of them.
    std::set<int> r;
    for (int x : a)
      if (operation == 2 || b.count(x)) r.insert(x);
    if (operation == 2) r.insert(b.begin(), b.end());
    logs[narrow(result)] = r;
    log_ops.push_back("combine " + std::to_string(operation));
    return 0;
  }
  // Deleting an unknown name also answers 0 and is logged all the same.
  int log_delete(DB_INSTANCE*, const VYRWCHAR* name) override {
    logs.erase(narrow(name));
    log_ops.push_back("delete " + narrow(name));
    return 0;
  }
  // The id is 500 plus the number behind the three letters of "LOG", so LOG3 has id 503.
  int log_get_id(DB_INSTANCE*, const VYRWCHAR* name, int64_t* id) override {
    if (!logs.count(narrow(name))) return QO_LOG_NOEXIST;
    *id = 500 + std::atoi(narrow(name).c_str() + 3);
    return 0;
  }

  // ---- describe ----
  std::map<std::string, std::vector<vyr::common::DescColumn>> table_defs;  // registered tables
  std::vector<std::string> described_sql;
  // Unlike a queued answer, this error holds for every describe_sql call until the test sets it
  // back to 0.
  int describe_error = 0;
  std::vector<vyr::common::DescColumn> describe_result;
  int column_defs_calls = 0;
  std::map<int, std::string> layer_aliases;  // query table position -> feature-table alias
  // A position without a scripted alias gives an empty name.
  std::u16string layer_table_alias(DB_INSTANCE*, const DESC_QUERY*, int position) override {
    auto it = layer_aliases.find(position);
    return it == layer_aliases.end() ? u"" : widen(it->second);
  }

  int column_defs(DB_INSTANCE*, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) override {
    // Counted before the lookup, so failed calls count too; the number shows how often the library
    // really asked for definitions.
    ++column_defs_calls;
    auto it = table_defs.find(narrow(table));
    if (it == table_defs.end()) return QO_TABLE_NOREGISTERED;
    *out = it->second;
    return 0;
  }
  // The text is logged first, so failing calls are seen as well. describe_error is tested before
  // the queue, which leaves a queued answer waiting while the error is set.
  int describe_sql(DB_INSTANCE*, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) override {
    described_sql.push_back(narrow(sql));
    if (describe_error) return describe_error;
    if (int rc = fake_be_answer("describe_sql", 0)) return rc;
    *out = describe_result;
    return 0;
  }

  // Releases both coordinate references with their texts, as add_row created them, before the row
  // that points to them.
  ~FakeBackend() override {
    for (Row* r : rows) {
      db_coordref_free_with_text(r->layer.coordref);
      db_coordref_free_with_text(r->layer.secondary_coordref);
      delete r;
    }
  }

  // Adds a layer with plausible defaults and returns the live row, so a test can adjust it
  // afterwards. Several values derive from the id to tell layers apart: id 5 gets cdate 1005 and
  // srid 5. Ids are not checked for duplicates; a lookup by id finds the row added first.
  QO_LAYER& add_row(int32_t id, const std::string& owner, const std::string& table,
                    const std::string& column, const std::string& db = "") {
    Row* r = new Row;
    QO_LAYER& l = r->layer;
    l.layer_id = id;
    set(l.owner, QO_LAYER_NAME_LEN, owner);
    set(l.table_name, QO_LAYER_TABLE_LEN, table);
    set(l.spatial_column, QO_LAYER_NAME_LEN, column);
    set(l.database_name, QO_LAYER_NAME_LEN, db);
    set(l.description, QO_LAYER_DESC_LEN, "layer " + table);
    l.cdate = 1000 + id;
    l.minimum_id = 1;
    l.eflags = QO_STORAGE_STGEOM_TYPE;
    // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_EQ(0, db_coordref_create_with_text(&l.coordref, LAYER_COORDREF_TEXT_BYTES));
    EXPECT_EQ(0, db_coordref_create_with_text(&l.secondary_coordref, LAYER_COORDREF_TEXT_BYTES));
    l.coordref->xyunits = 1000;
    l.coordref->srid = id;
    std::strcpy(l.coordref->description, "PROJCS[\"test\"]");
    rows.push_back(r);
    return l;
  }

  int32_t dbms_id() const override { return dbms; }
  // Looked up on each call, so changing dbms during a test changes the facts with it.
  const vyr::common::BackendFacts& facts() const override { return fakefacts::facts_of(dbms); }
  // The records are the fake's own; the shared state is the root's (fake_core.cpp).
  CommonInstanceState* common_state(DB_INSTANCE* instance) override { return &instance->common; }
  CommonStreamState* common_state(DB_STREAM* stream) override { return &stream->common; }
  vyr::sm::SharedStateStore& shared_state_store() override { return vyr::common::backend().shared_state_store(); }
  uint32_t current_vyr_id(DB_INSTANCE*) override { return session; }
  std::u16string current_user(DB_INSTANCE*) override { return widen(user); }
  std::u16string current_database(DB_INSTANCE*) override { return widen(database); }
  std::u16string stream_user(DB_STREAM*) override { return widen(user); }
  std::u16string layers_table(DB_INSTANCE*) override { return u"VYR.LAYERS"; }
  std::u16string srid_table(DB_INSTANCE*) override { return u"VYR.spatial_references"; }
  std::u16string srid_aux_table(DB_INSTANCE*) override { return u"VYR.SPATIAL_REFERENCES_AUX"; }
  std::u16string registry_table(DB_INSTANCE*) override { return u"VYR.TABLE_REGISTRY"; }
  std::u16string xmlcolumns_table(DB_INSTANCE*) override { return u"VYR.VYR_XML_COLUMNS"; }
  std::u16string rastercolumns_table(DB_INSTANCE*) override { return u"VYR.RASTER_COLUMNS"; }
  std::u16string layer_table_name(const QO_LAYER& l) override {
    return std::u16string(l.owner) + u"." + l.table_name;
  }
  // Layer 5 of EDITOR gives "EDITOR.F5"; an empty name says that the shapes are in the layer's own
  // table.
  std::u16string feature_table_for_layer(const QO_LAYER& l) override {
    if (!feature_tables) return {};
    return std::u16string(l.owner) + u".F" + widen(std::to_string(l.layer_id));
  }

  static std::vector<std::u16string> split(const std::u16string& s) {
    // Starts with one empty part, so back() is valid from the first character and the result is
    // never empty: "" gives one empty part, "A..B" gives "A", "" and "B".
    std::vector<std::u16string> parts{{}};
    for (char16_t c : s) {
      if (c == u'.') parts.emplace_back();
      else parts.back() += c;
    }
    return parts;
  }
  // Reads the parts from the right: table, then owner, then database. "ROADS" takes default_owner,
  // or an empty owner when that is null, and the current database; "DB1.EDITOR.ROADS" sets all
  // three. Four or more parts are refused before out is changed.
  int parse_table_name(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    auto p = split(name);
    if (p.size() > 3) return QO_INVALID_LAYER_NAME;
    *out = {};
    out->table = p.back();
    if (p.size() >= 2) out->owner = p[p.size() - 2];
    else if (default_owner) out->owner = default_owner;
    if (p.size() == 3) out->database = p[0];
    else out->database = widen(database);
    return 0;
  }
  // The last dot separates the column from its table: "EDITOR.ROADS.SHAPE" gives SHAPE and the
  // table EDITOR.ROADS. A bare column leaves the table part empty, and default_owner is then not
  // applied.
  int parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ColumnName* out) override {
    std::u16string s(name);
    auto dot = s.rfind(u'.');
    *out = {};
    if (dot == std::u16string::npos) {
      out->column = s;
      return 0;
    }
    out->column = s.substr(dot + 1);
    return parse_table_name(inst, s.substr(0, dot).c_str(), default_owner, &out->table);
  }
  // Case matters here, and a null name equals an empty one.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return std::u16string(a ? a : u"") == std::u16string(b ? b : u"");
  }
  // Compares from the right, and only as many parts as the given name has: "ROADS.SHAPE" is tested
  // against column and table, whatever the owner and database.
  bool equal_column_names(DB_INSTANCE*, const VYRWCHAR* given, const VYRWCHAR* db,
                          const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column) override {
    auto p = split(given);
    std::vector<std::u16string> full{db, owner, table, column};
    // Must come before the loop, where a fifth part would index full below zero.
    if (p.size() > 4) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (p[p.size() - 1 - i] != full[3 - i]) return false;
    return true;
  }

  // Finds the row a real query would hit. A positive layer id decides alone, taken from the
  // parameters or else read from the SQL text; otherwise the names in the parameters do. Without
  // either, nothing is found.
  Row* find(const LAYER_QUERY_PARAMS* p, const std::string& sql) {
    int32_t id = p ? p->layer_id : 0;
    if (id <= 0) {
      auto pos = sql.find("ly.layer_id = ");
      // 14 is the length of "ly.layer_id = ". A placeholder there converts to 0, which leads on to
      // the search by name.
      if (pos != std::string::npos) id = std::atoi(sql.c_str() + pos + 14);
    }
    for (Row* r : rows) {
      const QO_LAYER& l = r->layer;
      if (id > 0) {
        if (l.layer_id == id) return r;
        // With an id known the names are not compared, even when they disagree.
        continue;
      }
      // The table name must match, while an empty owner or spatial column matches any. The row
      // added first wins.
      if (!p || std::u16string(p->table_name) != l.table_name) continue;
      if (p->owner[0] && std::u16string(p->owner) != l.owner) continue;
      if (p->spatial_column[0] && std::u16string(p->spatial_column) != l.spatial_column) continue;
      return r;
    }
    return nullptr;
  }

  // Has two ways to deliver a layer: with caching, *layer is pointed at the record the layer cache
  // stored; without it, the row is copied into the record the caller passed in.
  int read_layer(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                 LAYER_QUERY_PARAMS* params, int store_mode, bool caching) override {
    SqlCall call;
    call.sql = narrow(sql);
    if (params) call.params = *params;
    call.store_mode = store_mode;
    call.caching = caching;
    // Recorded before the queued answer is taken, so calls that are made to fail show up as well.
    calls.push_back(call);
    if (int rc = fake_be_answer("read_layer", 0)) return rc;
    Row* r = find(params, call.sql);
    if (!r) return QO_LAYER_NOEXIST;
    if (caching) {
      QO_LAYER* rec = nullptr;
      int rc = db_layer_cache_store(inst, stream, &r->layer, &rec, store_mode);
      *layer = rec;
      return rc;
    }
    // The structure copy below would overwrite the caller's coordinate reference pointers with the
    // row's, leaving two owners for one object. They are saved and put back, so the caller keeps
    // its own, whose contents are not updated.
    KxCoordRef* cr = (*layer)->coordref;
    KxCoordRef* cr2 = (*layer)->secondary_coordref;
    **layer = r->layer;
    (*layer)->coordref = cr;
    (*layer)->secondary_coordref = cr2;
    return 0;
  }

  // Like a real back-end: caches the layers that a select-list column names (its
  // spatial column, a derived column of it, or its table's "*"); two make -133.
  int read_layers_for_query(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* params,
                            int column_count, const VYRWCHAR* const* columns, int,
                            const VYRWCHAR* const*, const VYRWCHAR* sql, int qualifying) override {
    SqlCall call;
    call.sql = narrow(sql);
    call.blocks.assign(params, params + qualifying);
    calls.push_back(call);
    int16_t count = 0;
    // A set of record pointers: a layer reached through several columns or blocks counts once, and
    // only distinct layers make the query ambiguous.
    std::set<const QO_LAYER*> added;
    for (int b = 0; b < qualifying; ++b) {
      for (Row* r : rows) {
        const QO_LAYER& l = r->layer;
        if (std::u16string(params[b].table_name) != l.table_name) continue;
        if (params[b].owner[0] && std::u16string(params[b].owner) != l.owner) continue;
        bool named = false;
        for (int k = 0; k < column_count && !named; ++k) {
          std::u16string col(columns[k]), sc(l.spatial_column);
          // The prefix test catches derived columns: "SHAPE.AREA" names the layer whose spatial
          // column is SHAPE. The other two tests accept the column or "*", qualified or not.
          named = col.rfind(sc + u".", 0) == 0 ||
                  equal_column_names(inst, columns[k], l.database_name, l.owner, l.table_name, l.spatial_column) ||
                  equal_column_names(inst, columns[k], l.database_name, l.owner, l.table_name, u"*");
        }
        if (!named) continue;
        if (int rc = db_layer_cache_add_for_stream(inst, stream, &l, &count)) return rc;
        // Reads back the layer that the add just made the stream's current one, to get the cached
        // record and not the row.
        added.insert(db_stream_get_layer(stream));
      }
    }
    if (added.size() > 1) {
      // Clears the stream's layer, so that none of the candidates is left looking like the chosen
      // one.
      db_stream_set_layer(stream, nullptr);
      return QO_MULTIPLE_SPATIAL_COLUMNS;
    }
    return 0;
  }

  // A call with SQL starts a listing and already returns its first row; calls with null continue
  // it. With two rows, the third call answers QO_NO_MORE_ROWS. Only layer_id is filled in out.
  int list_layers(DB_INSTANCE*, const VYRWCHAR* sql, QO_LAYER* out) override {
    if (sql) {
      SqlCall call;
      call.sql = narrow(sql);
      calls.push_back(call);
      listing_pos = 0;
    }
    if (listing_pos >= rows.size()) return QO_NO_MORE_ROWS;
    out->layer_id = rows[listing_pos++]->layer.layer_id;
    return 0;
  }

  // The key is the table name exactly as the library passes it. Scripting 0 bits gives
  // QO_NO_PERMISSIONS, with *bits set to 0 as well.
  int table_privileges(DB_INSTANCE*, DB_STREAM*, const VYRWCHAR* table, int32_t* bits) override {
    privilege_tables.push_back(narrow(table));
    auto it = privileges.find(narrow(table));
    *bits = it == privileges.end() ? 30 : it->second;
    return *bits ? 0 : QO_NO_PERMISSIONS;
  }
  void release_privilege_query(DB_INSTANCE*) override { ++privilege_releases; }
  // Only the flags are scripted; the registration id is 1 for any registered table.
  int registration_by_name(DB_INSTANCE*, const VYRWCHAR* table,
                           vyr::common::RegistrationSummary* out) override {
    auto it = registrations.find(narrow(table));
    if (it == registrations.end()) return QO_TABLE_NOREGISTERED;
    out->registration_id = 1;
    out->flags = it->second;
    return 0;
  }
  void state_select_set_spatial_pos(DB_STREAM*, int position) override {
    spatial_positions.push_back(position);
  }
};

// An instance and a stream wired to a fake back-end, with a stamp hook under test control.
struct FakeConnection {
  // The instance keeps a pointer to this member, so both have to live equally long.
  FakeBackend backend;
  DB_INSTANCE instance{};
  DB_STREAM stream{};
  int64_t stamp = 1;
  int stamp_calls = 0;

  int64_t xml_stamp = 1;
  // Static, because the hook is a plain function pointer; the connection comes back through ctx,
  // which is the server_context set in the constructor.
  static int64_t xml_stamp_hook(void* ctx) { return static_cast<FakeConnection*>(ctx)->xml_stamp; }
  // Gives the same stamp for every layer id and counts its calls.
  static int64_t stamp_hook(void* ctx, int32_t) {
    auto* self = static_cast<FakeConnection*>(ctx);
    ++self->stamp_calls;
    return self->stamp;
  }

  // The product id goes both to the fake's settings and to this backend, so the exports and the
  // services agree on it. Without hooks, a test sees how the library works when no server offers
  // stamps.
  explicit FakeConnection(int32_t dbms = 11, bool with_hook = true) {
    fake_be_set_int("dbms_id", dbms);
    backend.dbms = dbms;
    db_common_instance_state_init(&instance.common);
    instance.common.backend = &backend;
    if (with_hook) {
      instance.common.hooks.server_context = this;
      instance.common.hooks.layer_stamp_hook = &stamp_hook;
      instance.common.hooks.xml_stamp_get = &xml_stamp_hook;
    }
    db_common_stream_state_init(&stream.common, &instance);
  }
  // The body runs before the members are destroyed, so the caches are freed while the instance and
  // its backend still exist.
  ~FakeConnection() {
    db_layer_cache_free(&instance);
    db_xml_cache_free(&instance);
  }
  // A copy's instance would still point to the backend and hook context of the source.
  FakeConnection(const FakeConnection&) = delete;
};

}  // namespace fake
