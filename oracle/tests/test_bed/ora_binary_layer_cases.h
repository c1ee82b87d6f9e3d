// Suite cases on layers of the engine's own binary shapes that the scripted Oracle bed
// answers over the road's model: the business table, its feature table F<layer> and grid
// table S<layer>, kept as the road's model keeps rows (per session commit), each written
// and read only by the forms the back-end sends.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The indexes of `rows` that meet a client's condition on their plain columns, read by an
// embedded SQL engine (every column as text, numbers compared as numbers); false with
// the engine's reason.
inline bool binary_rows_meeting(const std::vector<MadeTables::Row>& rows, const std::vector<std::string>& columns,
                                const std::string& condition, std::vector<size_t>* kept, std::string* why) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string made = "CREATE TABLE t (k INTEGER";
  std::string insert = "INSERT INTO t VALUES (?";
  for (const std::string& c : columns) made += ", " + c + " NUMERIC", insert += ", ?";
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_exec(db, (made + ")").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, int64_t(i));
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto v = rows[i].find(columns[c]);
      if (v == rows[i].end() || v->second == "<null>") sqlite3_bind_null(st, int(c + 2));
      else sqlite3_bind_text(st, int(c + 2), v->second.c_str(), -1, SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, ("SELECT k FROM t WHERE " + condition + " ORDER BY k").c_str(), -1, &st, nullptr) ==
                 SQLITE_OK;
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) kept->push_back(size_t(sqlite3_column_int64(st, 0)));
  if (!ok || rc != SQLITE_DONE) *why = sqlite3_errmsg(db) + std::string(" in \"") + condition + "\"";
  sqlite3_finalize(st);
  sqlite3_close(db);
  return why->empty();
}

// An edit of a binary layer's business table by the client's condition, as an edit
// stream sends it: "UPDATE <table> SET c = :a1, ... WHERE (<condition>)" and "DELETE FROM
// <table> WHERE <condition>" (no binds), or by a list of ids bound as one collection. A
// deleted row's shape leaves the feature and grid tables with it, as the layer's own
// trigger takes it. False for any other text.
inline bool binary_table_edit(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                              vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern update("UPDATE (\\w+\\.\\w+) SET (.+?) WHERE (\\(.+\\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern erase("DELETE FROM (\\w+\\.\\w+) WHERE ([^:]+)", vyr::testing::TextCase::kept);
  // A delete by a list of ids bound as one collection.
  static const vyr::testing::TextPattern by_list(
      "DELETE FROM (\\w+\\.\\w+) WHERE (\\w+) IN \\(select /\\*\\+ CARDINALITY \\(t 1\\) \\*/ t\\.column_value from table "
      "\\(CAST \\(:numtab as VYR\\.vyrnumtab\\)\\) t\\) ?", vyr::testing::TextCase::kept);
  // The patterns run only on the statements they can match: an update or a delete.
  const bool updates = sql.rfind("UPDATE ", 0) == 0;
  if (!updates && sql.rfind("DELETE FROM ", 0) != 0) return false;
  vyr::testing::TextMatch m;
  const bool updating = updates && vyr::testing::text_match(sql, m, update);
  const bool listed = !updating && vyr::testing::text_match(sql, m, by_list);
  if (!updating && !listed && !vyr::testing::text_match(sql, m, erase)) return false;
  const std::string table = m[1];
  const auto columns = road.columns.find(table);
  const auto layer = case_layers().find(table);
  if (columns == road.columns.end() || layer == case_layers().end() || !road.made->rows.count(table)) return false;
  cols->clear();
  if (!c || c->describe_only) return true;
  std::vector<std::string> names;
  for (const MvRoadModel::Column& col : columns->second) names.push_back(col.name);
  std::vector<MadeTables::Row>& rows = road.made->rows[table];
  std::string condition = m[updating ? 3 : 2];
  if (listed) {
    const std::string ids = c->value(":NUMTAB");
    static const vyr::testing::TextPattern collection("VYR\\.VYRNUMTAB\\(([0-9, ]*)\\)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch l;
    if (!vyr::testing::text_match(ids, l, collection)) {
      road.faults += "the binary layer's model reads no id list in " + ids + "\n";
      return true;
    }
    condition += " IN (" + l[1].str() + ")";
  }
  std::vector<size_t> kept;
  std::string why;
  if (!binary_rows_meeting(rows, names, condition, &kept, &why)) {
    road.faults += "the binary layer's model reads no condition: " + why + "\n";
    return true;
  }
  c->row_count = long(kept.size());
  if (updating) {
    static const vyr::testing::TextPattern set("\\s*(\\w+) = (:\\w+)\\s*", vyr::testing::TextCase::kept);
    std::map<std::string, std::string> assigned;  // column, value bound
    const std::string sets = m[2].str() + ",";
    for (size_t at = 0; at < sets.size();) {
      const size_t comma = sets.find(',', at);
      vyr::testing::TextMatch a;
      const std::string item = sets.substr(at, comma - at);
      if (!vyr::testing::text_match(item, a, set)) {
        road.faults += "the binary layer's model sets no \"" + item + "\"\n";
        return true;
      }
      assigned[MvRoadModel::upper(a[1])] = c->value(MvRoadModel::upper(a[2]).c_str());
      at = comma + 1;
    }
    for (size_t i : kept)
      for (const auto& [column, value] : assigned) rows[i][column] = value;
    return true;
  }
  const std::string owner = table.substr(0, table.find('.')), n = std::to_string(layer->second);
  std::set<std::string> fids;
  for (size_t i : kept) fids.insert(rows[i]["SHAPE"]);
  for (size_t k = kept.size(); k-- > 0;) rows.erase(rows.begin() + std::ptrdiff_t(kept[k]));
  std::erase_if(road.made->rows[owner + ".F" + n], [&](const auto& f) { return fids.count(f.at("FID")) > 0; });
  std::erase_if(road.made->rows[owner + ".S" + n], [&](const auto& g) { return fids.count(g.at("SP_FID")) > 0; });
  return true;
}

// The read of a grid table's rows that a layer's index statistics count: every row's cell
// and envelope, in cell order. False for any other text.
inline bool grid_statistics_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                 vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern read(
      "SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM (?:(\\w+)\\.)?S(\\d+) ORDER BY gx,gy", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (sql.rfind("SELECT gx,gy,", 0) != 0 || !vyr::testing::text_match(sql, m, read)) return false;
  // An unqualified grid table is the layer owner's, whose session reads it.
  std::string owner = MvRoadModel::upper(m[1]);
  for (const auto& [table, id] : case_layers())
    if (owner.empty() && std::to_string(id) == m[2].str()) owner = table.substr(0, table.find('.'));
  static const char* kColumns[] = {"GX", "GY", "EMINX", "EMINY", "EMAXX", "EMAXY"};
  cols->clear();
  for (const char* name : kColumns) cols->push_back(std::string(name) + " NUMBER(38,0)");
  if (!c || c->describe_only) return true;
  const auto found = road.made->rows.find(owner + ".S" + m[2].str());
  if (found == road.made->rows.end()) return road.faults += "the statistics read a grid table the model keeps not\n", true;
  std::vector<std::vector<std::string>> rows;
  for (const MadeTables::Row& r : found->second) {
    std::vector<std::string> out;
    for (const char* name : kColumns) out.push_back(r.count(name) ? r.at(name) : "<null>");
    rows.push_back(std::move(out));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
    const int64_t xs[2] = {std::atoll(x[0].c_str()), std::atoll(x[1].c_str())};
    const int64_t ys[2] = {std::atoll(y[0].c_str()), std::atoll(y[1].c_str())};
    return xs[0] != ys[0] ? xs[0] < ys[0] : xs[1] < ys[1];
  });
  for (auto& r : rows) c->rows.push_back(std::move(r));
  return true;
}

// A binary layer of editor1's as the other beds' make_layer leaves it: the table's
// registration (engine row ids in OBJECTID from its sequence R<registration>), the layer
// row (parcels_layer_row's grid and reference, under its own id, table and shape types),
// the layer's spatial reference, and its empty feature and grid tables.
struct BinaryLayer {
  std::string table;  // upper case, in editor1's schema
  int32_t layer_id = 0, registration_id = 0, shape_types = 0;
};
inline void binary_layer_made(MvRoadModel& road, LayerRowsModel& layers, const BinaryLayer& l) {
  MvRoadModel::Registration& r = road.registry[l.registration_id];
  r.id = l.registration_id, r.table = l.table, r.owner = "EDITOR1", r.rowid = "OBJECTID", r.flags = 7;
  r.date = "1700000000";
  road.made->registrations.emplace_back("EDITOR1", l.table);
  road.sequences["EDITOR1.R" + std::to_string(l.registration_id)] = {1, 16};
  const std::string n = std::to_string(l.layer_id);
  road.sequences["EDITOR1.I" + n] = {1, 10};
  for (const std::string& table : {"F" + n, "S" + n}) {
    road.made->tables.emplace("EDITOR1", table);
    road.made->rows["EDITOR1." + table];
  }
  static const char* kLayerColumns[] = {
      "LAYER_ID", "DESCRIPTION", "GSIZE1", "GSIZE2", "GSIZE3", "MINX", "MINY", "MAXX", "MAXY", "MINZ", "MINM", "MAXZ",
      "MAXM", "EFLAGS", "LAYER_MASK", "DATABASE_NAME", "TABLE_NAME", "OWNER", "SPATIAL_COLUMN", "CDATE",
      "LAYER_CONFIG", "OPTIMAL_ARRAY_SIZE", "STATS_DATE", "MINIMUM_ID", "BASE_LAYER_ID"};
  static const char* kRefColumns[] = {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS", "SRTEXT"};
  const std::vector<const char*> row = parcels_layer_row();
  LayerRowsModel::Row& layer = layers.layers[l.layer_id];
  for (size_t i = 0; i < std::size(kLayerColumns); ++i)
    if (row[i]) layer[kLayerColumns[i]] = row[i];
  layer["LAYER_ID"] = n;
  layer["DESCRIPTION"] = layer["TABLE_NAME"] = l.table;
  layer["EFLAGS"] = std::to_string(0x10000000 | l.shape_types);
  layer["SRID"] = row[33];
  LayerRowsModel::Row& ref = layers.refs[std::atoll(row[33])];
  for (size_t i = 0; i < std::size(kRefColumns); ++i)
    if (row[25 + i]) ref[kRefColumns[i]] = row[25 + i];
  ref["OBJECT_FLAGS"] = row[34];
  case_layers()["EDITOR1." + l.table] = l.layer_id;
}

// The business table as the case's set-up text makes it, its columns as Oracle types
// them (a binary layer's shape column holds the feature id).
inline void binary_table_made(MvRoadModel& road, const std::string& table,
                              const std::vector<MvRoadModel::Column>& columns) {
  road.made->tables.emplace("EDITOR1", table);
  road.columns["EDITOR1." + table] = columns;
  road.made->rows["EDITOR1." + table];
}

// What the edit cases read of PARCELS through the bed, answered from the rows the
// model keeps: the row ids, the points against the ids they were loaded under (a point's
// envelope in F5 is the point) and the texts the updates wrote. The area locks live in
// LAYER_LOCKS, which the model keeps none of: a lock's write would be a form it does not
// know, and so a fault of the case.
inline void binary_parcels_reads(MvRoadModel& road) {
  MadeTables* made = road.made.get();
  const auto rows = [made] { return made->rows["EDITOR1.PARCELS"]; };
  road.user_texts[{"editor1", "SELECT count(DISTINCT objectid) FROM editor1.parcels"}] = [rows] {
    std::set<std::string> ids;
    for (const auto& row : rows()) ids.insert(row.at("OBJECTID"));
    return std::to_string(ids.size());
  };
  road.user_texts[{"editor1", "SELECT count(*) FROM editor1.parcels WHERE ST_X(shape) <> (objectid - 1) / 100.0"}] =
      [made, rows] {
        std::map<std::string, double> x;  // by feature id
        for (const auto& f : made->rows["EDITOR1.F5"]) x[f.at("FID")] = std::atof(f.at("EMINX").c_str());
        int64_t n = 0;
        for (const auto& row : rows()) {
          const auto at = x.find(row.at("SHAPE"));
          n += at == x.end() || std::abs(at->second - (std::atof(row.at("OBJECTID").c_str()) - 1) / 100.0) > 1e-9;
        }
        return std::to_string(n);
      };
  road.user_texts[{"editor1", "SELECT count(*) FILTER (WHERE descr = 'late') || '|' || count(*) FILTER (WHERE descr = "
                              "'later') FROM editor1.parcels"}] = [rows] {
    int64_t late = 0, later = 0;
    for (const auto& row : rows()) late += row.at("DESCR") == "late", later += row.at("DESCR") == "later";
    return std::to_string(late) + "|" + std::to_string(later);
  };
  for (const char* descr : {"late"})
    road.user_texts[{"editor1", std::string("SELECT count(*) FROM editor1.parcels WHERE descr = '") + descr + "'"}] =
        [rows, descr] {
          int64_t n = 0;
          for (const auto& row : rows()) n += row.at("DESCR") == descr;
          return std::to_string(n);
        };
  case_admin_reads()["SELECT count(*) FROM vyr.vyr_layer_locks"] = [] { return std::string("0"); };
}

// editor1's PARCELS as the edit cases make it: a binary point layer (layer 5) registered
// with engine row ids in OBJECTID.
inline void script_binary_parcels_edits(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return binary_table_edit(*road, sql, cols, c) || grid_statistics_read(*road, sql, cols, c) ||
           layers->route(sql, cols, c);
  };
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, descr varchar(40), shape geometry)"}] =
      [road = road.get()] {
        binary_table_made(*road, "PARCELS",
                          {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(40)"}, {"SHAPE", "NUMBER(38,0)"}});
        return std::string();
      };
  road->user_texts[{"editor1", "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO vyr"}] = [] {
    return std::string();
  };
  binary_layer_made(*road, *layers,
                    {.table = "PARCELS", .layer_id = 5, .registration_id = 7, .shape_types = KX_TYPE_POINT_FLAG});
  binary_parcels_reads(*road);
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// The layer's extent as the admin reads it back, from the layer rows the model keeps.
inline void binary_layer_extent_read(std::shared_ptr<LayerRowsModel> layers, int32_t layer_id) {
  case_admin_reads()["SELECT minx || ' ' || miny || ' ' || maxx || ' ' || maxy FROM vyr.vyr_layers WHERE layer_id = " +
                     std::to_string(layer_id)] = [layers, layer_id] {
    const auto found = layers->layers.find(layer_id);
    if (found == layers->layers.end()) return std::string();
    const auto at = [&](const char* k) {
      const auto v = found->second.find(k);
      return v == found->second.end() ? std::string() : v->second;
    };
    return at("MINX") + " " + at("MINY") + " " + at("MAXX") + " " + at("MAXY");
  };
}

// editor1's BATCHED (layer 6) and SINGLE (layer 7), binary layers of points and areas
// with a text, a long value and a shape; one loaded in batches inside a user
// transaction, the other a row at a time.
inline void script_batched_and_single_loads(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return binary_table_edit(*road, sql, cols, c) || layers->route(sql, cols, c);
  };
  int32_t layer_id = 6;
  for (const char* name : {"batched", "single"}) {
    const std::string table = MvRoadModel::upper(name);
    road->user_texts[{"editor1", std::string("CREATE TABLE editor1.") + name +
                                     " (objectid integer NOT NULL, descr varchar(40) CHECK (descr <> 'bad'), doc BLOB, "
                                     "shape geometry); GRANT ALL ON editor1." + name + " TO vyr"}] =
        [road = road.get(), table] {
          binary_table_made(*road, table,
                            {{"OBJECTID", "NUMBER(38,0) NOT NULL"},
                             {"DESCR", "VARCHAR2(40)"},
                             {"DOC", "BLOB"},
                             {"SHAPE", "NUMBER(38,0)"}});
          return std::string();
        };
    binary_layer_made(*road, *layers,
                      {.table = table, .layer_id = layer_id, .registration_id = layer_id + 2,
                       .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG});
    binary_layer_extent_read(layers, layer_id);
    ++layer_id;
  }
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

inline bool shape_form_of_points(const std::string& hex, int32_t numofpts, int32_t entity,
                                 const LayerRowsModel::Row& ref, const std::string& form, std::string* value);

// The shape of a binary layer's row read apart, as its feature row in F<layer> holds it:
// "type" its upper-case OGC name, "text" its text form in the layer's plane units,
// "points" its number of points.
// `value` is the row's feature id; false when the model holds no such feature or its
// bytes do not decode.
inline bool binary_shape_form(const MadeTables& made, const std::string& table, const std::string& form,
                              std::string* value) {
  const auto layer = case_layers().find(MvRoadModel::upper(table));
  const LayerRowsModel* layers = case_layer_rows().get();
  if (layer == case_layers().end() || !layers || !layers->layers.count(layer->second)) return false;
  const LayerRowsModel::Row& row = layers->layers.at(layer->second);
  const auto ref = layers->refs.find(std::atoll(row.count("SRID") ? row.at("SRID").c_str() : "0"));
  if (ref == layers->refs.end()) return false;
  const std::string owner = MvRoadModel::upper(table.substr(0, table.find('.')));
  const auto features = made.rows.find(owner + ".F" + std::to_string(layer->second));
  if (features == made.rows.end()) return false;
  const MadeTables::Row* feature = nullptr;
  // The last row of the id. A listing asks once per row: the rows' places by id are kept
  // while the table is the same vector of the same size, and a kept place is used only
  // when its row still has the id (else the rows are read from the end).
  struct Places {
    const std::vector<MadeTables::Row>* rows = nullptr;
    const MadeTables::Row* data = nullptr;
    size_t size = 0;
    std::unordered_map<std::string, size_t> last;
  };
  static thread_local Places places;
  const std::vector<MadeTables::Row>& rows = features->second;
  if (places.rows != &rows || places.data != rows.data() || places.size != rows.size()) {
    places = Places{&rows, rows.data(), rows.size(), {}};
    for (size_t i = 0; i < rows.size(); ++i)
      if (const auto fid = rows[i].find("FID"); fid != rows[i].end()) places.last[fid->second] = i;
  }
  if (const auto at = places.last.find(*value); at != places.last.end() && at->second < rows.size())
    if (const auto fid = rows[at->second].find("FID"); fid != rows[at->second].end() && fid->second == *value)
      feature = &rows[at->second];
  for (auto f = rows.rbegin(); f != rows.rend() && !feature; ++f)
    if (const auto fid = f->find("FID"); fid != f->end() && fid->second == *value) feature = &*f;
  if (!feature || !feature->count("POINTS")) return false;
  return shape_form_of_points(feature->at("POINTS"), std::atoi(feature->at("NUMOFPTS").c_str()),
                              std::atoi(feature->at("ENTITY").c_str()), ref->second, form, value);
}

// A shape's form from its points as bound (x'<hex>'), its point count and entity, in
// the plane units of the reference's row: "type", "text" or "points" as
// binary_shape_form gives them. False when the bytes do not decode.
inline bool shape_form_of_points(const std::string& hex, int32_t numofpts, int32_t entity,
                                 const LayerRowsModel::Row& ref, const std::string& form, std::string* value) {
  const double falsex = std::atof(ref.at("FALSEX").c_str()), falsey = std::atof(ref.at("FALSEY").c_str()),
               units = std::atof(ref.at("XYUNITS").c_str());
  if (hex.size() < 3 || hex.compare(0, 2, "x'") != 0 || hex.back() != '\'') return false;
  std::vector<uint8_t> bytes;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  bytes.reserve(hex.size() / 2);
  for (size_t i = 2; i + 1 < hex.size() - 1; i += 2) bytes.push_back(uint8_t(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  bool ok = !bytes.empty() && MUB_comp_feature_alloc_by_size(&f, 0, int32_t(bytes.size())) == 0;
  if (ok) {
    std::memcpy(f.data, bytes.data(), bytes.size());
    f.data_size = int32_t(bytes.size());
    f.numofpts = numofpts;
    f.entity = int16_t(entity);
    ok = MUB_feature_uncompress(0, &f, nullptr) == 0;
  }
  const int kind = f.entity & 0xff;
  const bool area = kind == KX_SHAPE_AREA, line = kind == KX_SHAPE_LINE || kind == KX_SHAPE_SIMPLE_LINE;
  const bool multi = f.numparts > 1 || (kind == KX_SHAPE_POINT && f.numofpts > 1);
  const std::string name = std::string(multi ? "MULTI" : "") + (area ? "POLYGON" : line ? "LINESTRING" : "POINT");
  if (ok && kind != KX_SHAPE_POINT && !area && !line) ok = false;
  std::string text = name + " ";
  const auto point = [&](int32_t i) {
    char out[64];
    std::snprintf(out, sizeof out, "%.10g %.10g", double(f.pts[2 * i]) / units + falsex,
                  double(f.pts[2 * i + 1]) / units + falsey);
    return std::string(out);
  };
  const auto path = [&](int32_t sub) {
    std::string out = "(";
    for (int32_t i = f.subpart_offsets[sub]; i < f.subpart_offsets[sub + 1]; ++i)
      out += (i == f.subpart_offsets[sub] ? "" : ", ") + point(i);
    return out + ")";
  };
  if (ok && kind == KX_SHAPE_POINT) {
    text += "(";
    for (int32_t i = 0; i < f.numofpts; ++i) text += (i ? ", " : "") + (multi ? "(" + point(i) + ")" : point(i));
    text += ")";
  } else if (ok) {
    std::string parts;
    for (int32_t p = 0; p < f.numparts; ++p) {
      std::string subs;
      for (int32_t sub = f.part_offsets[p]; sub < f.part_offsets[p + 1]; ++sub) subs += (subs.empty() ? "" : ", ") + path(sub);
      parts += (p ? ", " : "") + (area ? "(" + subs + ")" : subs);
    }
    text += multi ? "(" + parts + ")" : parts;
  }
  MUB_comp_feature_free(&f);
  if (!ok) return false;
  *value = form == "type" ? name : form == "points" ? std::to_string(f.numofpts) : text;
  return true;
}

// The shape of a row of an ST_Geometry layer's table, its value made by the type's
// constructor: the model keeps its attributes beside the row ("SHAPE.POINTS", ...). The
// forms as binary_shape_form gives them; an empty shape (no points) gives "".
inline bool st_shape_form(const MadeTables::Row& row, const std::string& column, const std::string& table,
                          const std::string& form, std::string* value) {
  const auto layer = case_layers().find(MvRoadModel::upper(table));
  const LayerRowsModel* layers = case_layer_rows().get();
  if (layer == case_layers().end() || !layers || !layers->layers.count(layer->second)) return false;
  const LayerRowsModel::Row& l = layers->layers.at(layer->second);
  const auto ref = layers->refs.find(std::atoll(l.count("SRID") ? l.at("SRID").c_str() : "0"));
  const auto at = [&](const char* attribute) {
    const auto v = row.find(MvRoadModel::upper(column) + "." + attribute);
    return v == row.end() ? std::string("<null>") : v->second;
  };
  if (ref == layers->refs.end()) return false;
  if (at("POINTS") == "<null>" || at("NUMPTS") == "<null>" || at("NUMPTS") == "0") {
    value->clear();
    return true;
  }
  return shape_form_of_points(at("POINTS"), std::atoi(at("NUMPTS").c_str()), std::atoi(at("ENTITY").c_str()),
                              ref->second, form, value);
}

// The cases on binary layers, by "Suite.Case".
inline const std::map<std::string, CaseScript>& binary_layer_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"BatchedInsertOnOracle.BatchedRowsReadBackAsRowsSentOneAtATime", script_batched_and_single_loads},
      {"EditOnOracle.LoadUpdateAndDeleteAreSeenByASecondConnection", script_binary_parcels_edits},
      {"EditOnOracle.GridIndexStatisticsOfALoadedLayerComeThroughTheServer", script_binary_parcels_edits},
  };
  return table;
}

}  // namespace vyr::ora::testing
