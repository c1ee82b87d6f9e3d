// A scripted back-end for the common library's tests: a small in-memory LAYERS table,
// privileges and registrations per table, and a record of every SQL text and parameter
// block it was handed. Include from exactly one test source per binary (it defines the
// records and the common_state accessors).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

struct DB_INSTANCE {
  CommonInstanceState common;
};
struct DB_STREAM {
  CommonStreamState common;
};
CommonInstanceState* common_state(DB_INSTANCE* instance) { return &instance->common; }
CommonStreamState* common_state(DB_STREAM* stream) { return &stream->common; }

namespace fake {

// Characters outside ASCII become '?', so two different names can narrow to the same text. The
// privilege and registration maps are looked up by this text.
inline std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
// The step through unsigned char keeps bytes from 0x80 up at U+0080 to U+00FF where char is
// signed, instead of sign-extending them.
inline std::u16string wide(const std::string& s) {
  std::u16string out;
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}
// The capacity counts characters with the terminator, so a 5-character name needs a cap of at
// least 6. A failed assertion returns from this helper only: dst stays unchanged and the caller
// goes on.
inline void set(VYRWCHAR* dst, size_t cap, const std::string& s) {
  std::u16string w = wide(s);
  ASSERT_LT(w.size(), cap);
  std::memcpy(dst, w.c_str(), (w.size() + 1) * sizeof(VYRWCHAR));
}

// One record per SQL text received. Only read_layer fills params, store_mode and caching; a
// store_mode of -1 therefore marks a record from a query or a listing.
struct SqlCall {
  std::string sql;
  LAYER_QUERY_PARAMS params{};
  int store_mode = -1;
  bool caching = false;
  std::vector<LAYER_QUERY_PARAMS> blocks;  // layers of a query
};

// A layer row of the fake LAYERS table with its own coordinate references.
struct Row {
  // Not copyable because the layer holds raw pointers to its coordinate references, which
  // ~FakeBackend frees once per row.
  QO_LAYER layer{};
  Row() = default;
  Row(const Row&) = delete;
};

class FakeBackend : public vyr::common::BackendServices {
 public:
  int32_t dbms = 11;
  uint32_t session = 1;
  std::string user = "EDITOR";
  std::string database;
  std::vector<SqlCall> calls;
  std::deque<int> read_errors;               // next read_layer answers (0 = normal)
  std::map<std::string, int32_t> privileges;  // table -> bits (default 30)
  std::map<std::string, int64_t> registrations;  // table -> flags; absent: -220
  std::vector<std::string> privilege_tables;
  int privilege_releases = 0;
  std::vector<Row*> rows;  // the LAYERS table
  size_t listing_pos = 0;
  std::vector<int> spatial_positions;

  // The references are freed before their row, since the row holds the only pointers to them.
  // References returned by add_row end here too.
  ~FakeBackend() override {
    for (Row* r : rows) {
      db_coordref_free_with_text(r->layer.coordref);
      db_coordref_free_with_text(r->layer.secondary_coordref);
      delete r;
    }
  }

  // Rows live on the heap, so the returned reference stays valid while more rows are added and a
  // test can go on adjusting the layer. Id 5 gives a cdate of 1005 and an srid of 5.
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
    l.eflags = QO_LAYER_SDE_TYPE_STGEOM;
    // EXPECT is used because a fatal ASSERT can't stand in a function that returns a value.
    EXPECT_EQ(0, db_coordref_create_with_text(&l.coordref, LAYER_COORDREF_TEXT_BYTES));
    EXPECT_EQ(0, db_coordref_create_with_text(&l.secondary_coordref, LAYER_COORDREF_TEXT_BYTES));
    l.coordref->xyunits = 1000;
    l.coordref->srid = id;
    std::strcpy(l.coordref->description, "PROJCS[\"test\"]");
    rows.push_back(r);
    return l;
  }

  int32_t dbms_id() const override { return dbms; }
  uint32_t current_vyr_id(DB_INSTANCE*) override { return session; }
  std::u16string current_user(DB_INSTANCE*) override { return wide(user); }
  std::u16string current_database(DB_INSTANCE*) override { return wide(database); }
  std::u16string stream_user(DB_STREAM*) override { return wide(user); }
  std::u16string layers_table(DB_INSTANCE*) override { return u"VYR.LAYERS"; }
  std::u16string srid_table(DB_INSTANCE*) override { return u"VYR.spatial_references"; }
  std::u16string srid_aux_table(DB_INSTANCE*) override { return u"VYR.SPATIAL_REFERENCES_AUX"; }
  std::u16string registry_table(DB_INSTANCE*) override { return u"VYR.TABLE_REGISTRY"; }
  std::u16string xmlcolumns_table(DB_INSTANCE*) override { return u"VYR.VYR_XML_COLUMNS"; }
  std::u16string rastercolumns_table(DB_INSTANCE*) override { return u"VYR.RASTER_COLUMNS"; }
  std::u16string layer_table_name(const QO_LAYER& l) override {
    return std::u16string(l.owner) + u"." + l.table_name;
  }
  std::u16string feature_table_for_layer(const QO_LAYER& l) override {
    return std::u16string(l.owner) + u".F" + wide(std::to_string(l.layer_id));
  }

  // Starts with one empty part, so back() is always valid: an empty name gives one empty part, and
  // "A..B" gives three with an empty middle.
  static std::vector<std::u16string> split(const std::u16string& s) {
    std::vector<std::u16string> parts{{}};
    for (char16_t c : s) {
      if (c == u'.') parts.emplace_back();
      else parts.back() += c;
    }
    return parts;
  }
  // Parts are read from the right: "T" takes the default owner, if given, and the connection's
  // database, while "DB.OWN.T" sets all three. With more than three parts the call fails before
  // out is touched.
  int parse_table_name(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                       vyr::common::ObjectName* out) override {
    auto p = split(name);
    if (p.size() > 3) return QO_INVALID_LAYER_NAME;
    *out = {};
    out->table = p.back();
    if (p.size() >= 2) out->owner = p[p.size() - 2];
    else if (default_owner) out->owner = default_owner;
    if (p.size() == 3) out->database = p[0];
    else out->database = wide(database);
    return 0;
  }
  // The last dot separates the column, so "OWN.T.SHAPE" gives column SHAPE and table OWN.T. A bare
  // column leaves the table part empty, without applying the default owner.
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
  // Null equals the empty string; otherwise the comparison is exact, case included.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return std::u16string(a ? a : u"") == std::u16string(b ? b : u"");
  }
  bool equal_column_names(DB_INSTANCE*, const VYRWCHAR* given, const VYRWCHAR* db,
                          const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column) override {
    auto p = split(given);
    std::vector<std::u16string> full{db, owner, table, column};
    // Keeps the index 3 - i below from wrapping under zero.
    if (p.size() > 4) return false;
    // Compares from the right, so missing leading qualifiers are ignored: "PARCELS.SHAPE" checks
    // SHAPE against the column and PARCELS against the table, not the owner or database.
    for (size_t i = 0; i < p.size(); ++i)
      if (p[p.size() - 1 - i] != full[3 - i]) return false;
    return true;
  }

  // A positive id, from the parameters or else from the SQL text, decides alone, and the names are
  // then ignored. Without one the first added row that matches by name wins, and null parameters
  // match nothing.
  Row* find(const LAYER_QUERY_PARAMS* p, const std::string& sql) {
    int32_t id = p ? p->layer_id : 0;
    if (id <= 0) {
      auto pos = sql.find("ly.layer_id = ");
      // 14 is the length of the searched text, so atoi starts at the id. Text that isn't a number
      // gives 0 and falls through to the match by name.
      if (pos != std::string::npos) id = std::atoi(sql.c_str() + pos + 14);
    }
    for (Row* r : rows) {
      const QO_LAYER& l = r->layer;
      if (id > 0) {
        if (l.layer_id == id) return r;
        continue;
      }
      if (!p || std::u16string(p->table_name) != l.table_name) continue;
      // An empty owner or spatial column in the parameters matches any row; the table name must
      // always match.
      if (p->owner[0] && std::u16string(p->owner) != l.owner) continue;
      if (p->spatial_column[0] && std::u16string(p->spatial_column) != l.spatial_column) continue;
      return r;
    }
    return nullptr;
  }

  int read_layer(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                 LAYER_QUERY_PARAMS* params, int store_mode, bool caching) override {
    SqlCall call;
    call.sql = narrow(sql);
    if (params) call.params = *params;
    call.store_mode = store_mode;
    call.caching = caching;
    // Recorded before anything can fail, so tests also see the reads that answer with a scripted
    // error or find no row.
    calls.push_back(call);
    // Each read uses up one queued answer: with {0, error} queued, the first read proceeds
    // normally and the second fails.
    if (!read_errors.empty()) {
      int rc = read_errors.front();
      read_errors.pop_front();
      if (rc) return rc;
    }
    Row* r = find(params, call.sql);
    if (!r) return QO_LAYER_NOEXIST;
    // A caching read goes through the real layer cache and hands back the record the cache gives;
    // otherwise the caller's own record is filled below.
    if (caching) {
      QO_LAYER* rec = nullptr;
      int rc = db_layer_cache_store(inst, stream, &r->layer, &rec, store_mode);
      *layer = rec;
      return rc;
    }
    // The struct assignment would replace the caller's reference pointers with the row's, which
    // ~FakeBackend frees. Both are saved and put back, so the caller keeps its own references,
    // with their contents unchanged.
    KxCoordRef* cr = (*layer)->coordref;
    KxCoordRef* cr2 = (*layer)->secondary_coordref;
    **layer = r->layer;
    (*layer)->coordref = cr;
    (*layer)->secondary_coordref = cr2;
    return 0;
  }

  // Takes one parameter block per queried table, qualifying being their number. Matching rows go
  // to the stream's cache block by block, a row that fits two blocks being passed twice. No match
  // still answers 0.
  int read_layers_for_query(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* params,
                            int, const VYRWCHAR* const*, int, const VYRWCHAR* const*,
                            const VYRWCHAR* sql, int qualifying) override {
    SqlCall call;
    call.sql = narrow(sql);
    call.blocks.assign(params, params + qualifying);
    calls.push_back(call);
    // One count runs across all blocks, so it is not reset between tables.
    int16_t count = 0;
    for (int b = 0; b < qualifying; ++b) {
      for (Row* r : rows) {
        const QO_LAYER& l = r->layer;
        if (std::u16string(params[b].table_name) != l.table_name) continue;
        if (params[b].owner[0] && std::u16string(params[b].owner) != l.owner) continue;
        if (int rc = db_layer_cache_add_for_stream(inst, stream, &l, &count)) return rc;
      }
    }
    return 0;
  }

  // A non-null sql starts a listing and is recorded; null continues from listing_pos. With two
  // rows, the third call answers QO_NO_MORE_ROWS. Only layer_id is written to out.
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

  // A table given 0 bits answers QO_NO_PERMISSIONS, while a table without an entry gets the
  // default and succeeds.
  int table_privileges(DB_INSTANCE*, DB_STREAM*, const VYRWCHAR* table, int32_t* bits) override {
    privilege_tables.push_back(narrow(table));
    auto it = privileges.find(narrow(table));
    *bits = it == privileges.end() ? 30 : it->second;
    return *bits ? 0 : QO_NO_PERMISSIONS;
  }
  void release_privilege_query(DB_INSTANCE*) override { ++privilege_releases; }
  // Every registered table gets the id 1, so only the flags tell registrations apart. An absent
  // table leaves out untouched.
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
  FakeBackend backend;
  DB_INSTANCE instance{};
  DB_STREAM stream{};
  int64_t stamp = 1;
  int stamp_calls = 0;

  // The layer id is ignored: all layers share one stamp, and a test changes it to make the next
  // check see a newer or older value.
  static int64_t stamp_hook(void* ctx, int32_t) {
    auto* self = static_cast<FakeConnection*>(ctx);
    ++self->stamp_calls;
    return self->stamp;
  }

  explicit FakeConnection(int32_t dbms = 11, bool with_hook = true) {
    backend.dbms = dbms;
    // State is initialized before the back-end and hooks are set, so that initialization can't
    // undo them.
    db_common_instance_state_init(&instance.common);
    instance.common.backend = &backend;
    if (with_hook) {
      instance.common.hooks.server_context = this;
      instance.common.hooks.layer_stamp_hook = &stamp_hook;
    }
    db_common_stream_state_init(&stream.common, &instance);
  }
  // Runs before the members are destroyed, so the back-end that the instance points to still
  // exists while the cache is freed.
  ~FakeConnection() { db_layer_cache_free(&instance); }
  // The instance points at this object's back-end and, with the hook, at the object itself; a copy
  // would still point at the first one.
  FakeConnection(const FakeConnection&) = delete;
};

}  // namespace fake
