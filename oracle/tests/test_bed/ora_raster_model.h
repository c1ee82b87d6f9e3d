// Raster columns as the scripted Oracle database answers them: the raster catalogue, the
// registrations the road's model keeps, the business tables a case makes and each raster
// column's side tables live on an embedded SQL engine (vyr/testing/sql_model.h) in a
// schema per owner. Every query and change the back-end sends on them runs there as it
// was sent, its values bound by marker name; DDL makes and drops the engine's tables,
// sequences and triggers; the package blocks of rastercolumns_util write the catalogue
// from the record fields bound; the storage move's copy block writes each raster's
// ST_Raster value from its band rows. The case's own plain SQL and the bed's reads run on the
// same engine. A statement on these tables the engine cannot read is the model's fault,
// never an answer.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

struct OraRasterModel {
  MvRoadModel* road = nullptr;
  std::unique_ptr<vyr::testing::SqlModel> engine;
  std::string faults;
  // Sequences by "OWNER.NAME": the next value and the increment.
  std::map<std::string, std::pair<int64_t, int64_t>> sequences = {{"VYR.RASTERCOLUMN_ID_GENERATOR", {1, 1}}};
  // Triggers by "OWNER.NAME": the table they are on ("OWNER.TABLE").
  std::map<std::string, std::string> triggers;
  // The raster-id triggers among them, by "OWNER.NAME": the column each guards.
  std::map<std::string, std::string> raster_id_columns;
  std::set<std::tuple<std::string, std::string, std::string>> grants;  // user, "OWNER.TABLE", right
  std::string user = "EDITOR1";  // the session user: an unqualified name is the user's
  // Beside the road's model, which keeps the case's other tables, the layers among them:
  // the bed's reads and the case's plain SQL come here only for the engine's own tables.
  bool shared = false;
  unsigned next_object_id = 95001;  // of the tables the describe of objects finds
  // The DDL statements sent through the model so far, whoever answered them.
  size_t ddl_sent = 0;
  // The DBMS's refusal ("ORA-nnnnn: ...") the next copy of block-table rasters into
  // ST_Raster values answers with; cleared once answered.
  std::string copy_refusal;

  static std::string upper(std::string s) {
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }

  static vyr::testing::SqlDialect dialect(OraRasterModel* self = nullptr) {
    vyr::testing::SqlDialect d;
    if (self)
      d.access_check = [self](vyr::testing::SqlModel& m, const std::vector<vyr::testing::SqlAccess>& made) {
        return self->refusal(m, made);
      };
    d.dbms = "Oracle";
    d.schemas = {"VYR", "EDITOR1", "EDITOR2"};
    // The catalogue's names compare as the case writes them (unquoted, in any case).
    d.seed = {
        "CREATE TABLE main.DUAL (DUMMY VARCHAR2(1))",
        "INSERT INTO main.DUAL VALUES ('X')",
        "CREATE TABLE VYR.RASTER_COLUMNS (rastercolumn_id INTEGER NOT NULL, description NVARCHAR2(65), "
        "database_name NVARCHAR2(32) COLLATE NOCASE, owner NVARCHAR2(32) COLLATE NOCASE, table_name NVARCHAR2(160) "
        "COLLATE NOCASE, raster_column NVARCHAR2(32) COLLATE NOCASE, cdate INTEGER NOT NULL, config_keyword "
        "NVARCHAR2(32), minimum_id INTEGER, base_rastercolumn_id INTEGER NOT NULL, rastercolumn_mask INTEGER NOT "
        "NULL, srid INTEGER)",
        "CREATE TABLE VYR.SPATIAL_REFERENCES (srid INTEGER NOT NULL, description NVARCHAR2(64), auth_name "
        "NVARCHAR2(256), auth_srid INTEGER, falsex FLOAT(64), falsey FLOAT(64), xyunits "
        "FLOAT(64), falsez FLOAT(64), zunits FLOAT(64), falsem FLOAT(64), munits FLOAT(64), srtext VARCHAR2(2048), "
        "object_flags INTEGER, xycluster_tol FLOAT(64), zcluster_tol FLOAT(64), mcluster_tol FLOAT(64))",
        // No layers: the raster cases' tables are none.
        "CREATE TABLE VYR.LAYERS (layer_id INTEGER NOT NULL, description NVARCHAR2(65), gsize1 FLOAT(64), gsize2 "
        "FLOAT(64), gsize3 FLOAT(64), minx FLOAT(64), miny FLOAT(64), maxx FLOAT(64), maxy FLOAT(64), minz FLOAT(64), "
        "minm FLOAT(64), maxz FLOAT(64), maxm FLOAT(64), eflags INTEGER, layer_mask INTEGER, database_name "
        "NVARCHAR2(32), table_name NVARCHAR2(160), owner NVARCHAR2(32), spatial_column NVARCHAR2(32), cdate INTEGER, "
        "layer_config NVARCHAR2(32), optimal_array_size INTEGER, stats_date INTEGER, minimum_id INTEGER, "
        "base_layer_id INTEGER, srid INTEGER, secondary_srid INTEGER)",
        "CREATE TABLE VYR.TABLE_REGISTRY (registration_id INTEGER NOT NULL, table_name NVARCHAR2(160) COLLATE "
        "NOCASE, owner NVARCHAR2(32) COLLATE NOCASE, rowid_column NVARCHAR2(32), object_flags INTEGER NOT NULL)",
    };
    d.rewrites = {
        // The case's names of the admin schema's tables, and its casts.
        {R"(\bvyr\.vyr_)", "VYR."},
        {R"(::\w+)", ""},
        // Oracle's comments and hints.
        {R"(/\*[^*]*\*/)", " "},
        // A sequence's next value.
        {R"(\b(\w+)\.(\w+)\.NEXTVAL\b)", "vyr_nextval('$1.$2')"},
        {R"(\b(\w+)\.NEXTVAL\b)", "vyr_nextval('$1')"},
        {R"(\bNVL\()", "ifnull("},
        // The raster id attribute of an ST_Raster value, which the engine keeps as text.
        {R"(\b(\w+)\.(\w+)\.raster_id\b)", "vyr_st_raster_id($1.$2)"},
        // The raster id attribute of a GeoRaster value, kept as its object's text too.
        {R"(\b(\w+)\.(\w+)\.rasterid\b)", "vyr_geor_raster_id($1.$2)"},
        // Its metadata document, and the DBMS's XPath tests and values over it.
        {R"(\b(\w+)\.(\w+)\.metadata\b)", "vyr_geor_metadata($1.$2)"},
        {R"(\bEXISTSNODE\()", "vyr_existsnode("},
        {R"(\bEXTRACTVALUE\()", "vyr_extractvalue("},
        // Oracle's FLOAT is a NUMBER: a whole value stays whole.
        {R"(\bFLOAT\(\d+\))", "NUMBER"},
        // A column added in Oracle's words.
        {R"(^ALTER TABLE (\S+) ADD \((\w+) ([^)]+)\)$)", "ALTER TABLE $1 ADD COLUMN $2 $3"},
        // An insert's table alias, which SQLite writes with AS.
        {R"(^INSERT INTO ((?:\w+\.)?\w+) (?!VALUES\b|SELECT\b)(\w+) \()", "INSERT INTO $1 AS $2 ("},
    };
    return d;
  }

  std::string reset() {
    engine = std::make_unique<vyr::testing::SqlModel>(dialect(this));
    if (std::string e = engine->reset(); !e.empty()) return e;
    engine->keep_transactions(true);
    sqlite3_create_function(engine->db(), "vyr_nextval", 1, SQLITE_UTF8, this, &OraRasterModel::nextval, nullptr,
                            nullptr);
    sqlite3_create_function(engine->db(), "vyr_st_raster_id", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &OraRasterModel::st_raster_id, nullptr, nullptr);
    sqlite3_create_function(engine->db(), "vyr_geor_raster_id", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &OraRasterModel::geor_raster_id, nullptr, nullptr);
    sqlite3_create_function(engine->db(), "vyr_geor_metadata", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &OraRasterModel::geor_metadata, nullptr, nullptr);
    sqlite3_create_function(engine->db(), "vyr_existsnode", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &OraRasterModel::xml_exists, nullptr, nullptr);
    sqlite3_create_function(engine->db(), "vyr_extractvalue", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &OraRasterModel::xml_value, nullptr, nullptr);
    // The DBMS's catalogue views of the owners' tables and views.
    std::string catalog;
    for (const std::string& owner : dialect().schemas)
      catalog += std::string(catalog.empty() ? "" : " UNION ALL ") + "SELECT '" + owner +
                 "' AS owner, upper(name) AS table_name, upper(type) AS table_type FROM " + owner +
                 ".sqlite_master WHERE type IN ('table', 'view')";
    // The case's reads of PostgreSQL's catalogue of views, in its lower case.
    std::string views;
    for (const std::string& owner : dialect().schemas)
      views += std::string(views.empty() ? "" : " UNION ALL ") + "SELECT lower('" + owner +
               "') AS schemaname, lower(name) AS viewname FROM " + owner + ".sqlite_master WHERE type = 'view'";
    if (std::string e = engine->run("CREATE TEMP VIEW pg_views AS " + views, ""); !e.empty()) return e;
    return engine->run("CREATE TEMP VIEW ALL_CATALOG AS " + catalog, "");
  }
  // "VYR.ST_RASTER(id, ...)": the id; NULL for a NULL value or one without an id.
  static void st_raster_id(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* t = sqlite3_value_text(v[0]);
    static const char kHead[] = "VYR.ST_RASTER(";
    if (!t || std::strncmp(reinterpret_cast<const char*>(t), kHead, sizeof kHead - 1) != 0) {
      sqlite3_result_null(ctx);
      return;
    }
    char* end = nullptr;
    const char* at = reinterpret_cast<const char*>(t) + sizeof kHead - 1;
    const long long id = std::strtoll(at, &end, 10);
    if (end == at) sqlite3_result_null(ctx);
    else sqlite3_result_int64(ctx, id);
  }
  // The top-level arguments of an object's text "TYPE(a, b(c, d), 'e', ...)", quotes kept.
  static std::vector<std::string> object_arguments(const std::string& t) {
    std::vector<std::string> out;
    const size_t open = t.find('(');
    if (open == std::string::npos) return out;
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (size_t i = open + 1; i < t.size(); ++i) {
      const char ch = t[i];
      if (quoted) {
        cur += ch;
        if (ch == '\'') quoted = false;
        continue;
      }
      if (ch == '\'') quoted = true;
      if (ch == '(') ++depth;
      if (ch == ')' && depth-- == 0) break;
      if (ch == ',' && depth == 0) {
        out.push_back(cur);
        cur.clear();
        continue;
      }
      if (!(cur.empty() && ch == ' ')) cur += ch;
    }
    out.push_back(cur);
    return out;
  }
  // "MDSYS.SDO_GEORASTER(type, extent, 'table', id, metadata)": the id; NULL otherwise.
  static void geor_raster_id(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* t = sqlite3_value_text(v[0]);
    static const char kHead[] = "MDSYS.SDO_GEORASTER(";
    if (!t || std::strncmp(reinterpret_cast<const char*>(t), kHead, sizeof kHead - 1) != 0) {
      sqlite3_result_null(ctx);
      return;
    }
    const std::vector<std::string> args = object_arguments(reinterpret_cast<const char*>(t));
    char* end = nullptr;
    const long long id = args.size() > 3 ? std::strtoll(args[3].c_str(), &end, 10) : 0;
    if (args.size() <= 3 || end == args[3].c_str()) sqlite3_result_null(ctx);
    else sqlite3_result_int64(ctx, id);
  }
  // "...SYS.XMLTYPE(<doc>)": the document's text; NULL for a value without one.
  static void geor_metadata(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* t = sqlite3_value_text(v[0]);
    const std::vector<std::string> args = t ? object_arguments(reinterpret_cast<const char*>(t)) : std::vector<std::string>{};
    static const std::string kXml = "SYS.XMLTYPE(";
    if (args.size() < 5 || args[4].rfind(kXml, 0) != 0 || args[4].back() != ')') {
      sqlite3_result_null(ctx);
      return;
    }
    const std::string doc = args[4].substr(kXml.size(), args[4].size() - kXml.size() - 1);
    sqlite3_result_text(ctx, doc.c_str(), int(doc.size()), SQLITE_TRANSIENT);
  }
  // An element of a metadata document: its local name, attributes, text and children.
  struct XmlNode {
    std::string name, text;
    std::map<std::string, std::string> attributes;
    std::vector<XmlNode> children;
  };
  static std::string local_name(const std::string& n) { return n.substr(n.find(':') + 1); }
  // The document's root element; false for a text that is not one the writer makes.
  static bool xml_parse(const std::string& t, XmlNode* root) {
    std::vector<XmlNode*> open;
    XmlNode top;
    open.push_back(&top);
    for (size_t i = 0; i < t.size();) {
      if (t[i] != '<') {
        const size_t end = t.find('<', i);
        open.back()->text += t.substr(i, end - i);
        i = end == std::string::npos ? t.size() : end;
        continue;
      }
      const size_t end = t.find('>', i);
      if (end == std::string::npos) return false;
      std::string tag = t.substr(i + 1, end - i - 1);
      i = end + 1;
      if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
      if (tag[0] == '/') {
        if (open.size() < 2) return false;
        open.pop_back();
        continue;
      }
      const bool empty = tag.back() == '/';
      if (empty) tag.pop_back();
      XmlNode n;
      static const vyr::testing::TextPattern attribute(R"re((\S+?)\s*=\s*"([^"]*)")re", vyr::testing::TextCase::kept);
      const size_t blank = tag.find_first_of(" \t\n");
      n.name = local_name(tag.substr(0, blank));
      if (blank != std::string::npos)
        for (vyr::testing::TextMatches a(tag.begin() + long(blank), tag.end(), attribute), e; a != e; ++a)
          n.attributes[local_name((*a)[1])] = (*a)[2];
      open.back()->children.push_back(std::move(n));
      if (!empty) open.push_back(&open.back()->children.back());
    }
    if (open.size() != 1 || top.children.size() != 1) return false;
    *root = std::move(top.children.front());
    return true;
  }
  // The first element a path of steps "name" or "name[@attr="value"]" from the root
  // selects, or null.
  static const XmlNode* xml_select(const XmlNode& root, const std::string& path) {
    static const vyr::testing::TextPattern step(R"re(([\w:]+)(?:\[@([\w:]+)="([^"]*)"\])?)re", vyr::testing::TextCase::kept);
    std::vector<vyr::testing::TextMatch> steps;
    for (vyr::testing::TextMatches m(path.begin(), path.end(), step), e; m != e; ++m) steps.push_back(*m);
    if (steps.empty() || local_name(steps[0][1]) != root.name) return nullptr;
    std::function<const XmlNode*(const XmlNode&, size_t)> walk = [&](const XmlNode& at, size_t k) -> const XmlNode* {
      if (k == steps.size()) return &at;
      for (const XmlNode& c : at.children) {
        if (c.name != local_name(steps[k][1])) continue;
        if (steps[k][2].matched) {
          const auto found = c.attributes.find(local_name(steps[k][2]));
          if (found == c.attributes.end() || found->second != steps[k][3].str()) continue;
        }
        if (const XmlNode* hit = walk(c, k + 1)) return hit;
      }
      return nullptr;
    };
    return walk(root, 1);
  }
  static const XmlNode* xml_find(sqlite3_value** v, XmlNode* root) {
    const unsigned char* doc = sqlite3_value_text(v[0]);
    const unsigned char* path = sqlite3_value_text(v[1]);
    if (!doc || !path || !xml_parse(reinterpret_cast<const char*>(doc), root)) return nullptr;
    return xml_select(*root, reinterpret_cast<const char*>(path));
  }
  static void xml_exists(sqlite3_context* ctx, int, sqlite3_value** v) {
    if (!sqlite3_value_text(v[0])) return sqlite3_result_null(ctx);
    XmlNode root;
    sqlite3_result_int(ctx, xml_find(v, &root) ? 1 : 0);
  }
  static void xml_value(sqlite3_context* ctx, int, sqlite3_value** v) {
    XmlNode root;
    const XmlNode* n = xml_find(v, &root);
    if (!n || n->text.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, n->text.c_str(), int(n->text.size()), SQLITE_TRANSIENT);
  }
  static void nextval(sqlite3_context* ctx, int, sqlite3_value** v) {
    auto* self = static_cast<OraRasterModel*>(sqlite3_user_data(ctx));
    std::string name = upper(reinterpret_cast<const char*>(sqlite3_value_text(v[0])));
    if (name.find('.') == std::string::npos) name = self->user + "." + name;
    const auto found = self->sequences.find(name);
    if (found == self->sequences.end()) {
      sqlite3_result_error(ctx, "ORA-02289: sequence does not exist", -1);
      return;
    }
    sqlite3_result_int64(ctx, found->second.first);
    found->second.first += found->second.second;
  }

  // "OWNER.NAME" of a name as written, unqualified names the session user's.
  std::string qualified(std::string name) const {
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name = upper(name);
    return name.find('.') == std::string::npos ? user + "." + name : name;
  }
  // Whether the name is the adds or deletes table of a registration whose table the
  // engine holds.
  bool companion_of_held(const std::string& name) const {
    if (!road) return false;
    for (const auto& [id, r] : road->registry)
      if ((name == MvRoadModel::adds_of(r) || name == MvRoadModel::deletes_of(r)) &&
          holds_table(upper(r.owner + "." + r.table)))
        return true;
    return false;
  }
  // The lineages of the road's state tree as the engine's VYR.STATE_LINEAGES, for a
  // versioned read of a table the engine holds; made again from the tree each time.
  std::string sync_lineages() {
    std::string rows;
    for (const auto& [lineage, states] : road->tree->lineages)
      for (int64_t state : states)
        rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(lineage) + ", " + std::to_string(state) + ")";
    std::string e = engine->run("DROP TABLE IF EXISTS VYR.STATE_LINEAGES", "");
    if (e.empty()) e = engine->run("CREATE TABLE VYR.STATE_LINEAGES (lineage_name INTEGER, lineage_id INTEGER)", "");
    if (e.empty() && !rows.empty()) e = engine->run("INSERT INTO VYR.STATE_LINEAGES VALUES " + rows, "");
    return e;
  }
  bool holds_table(const std::string& owner_table) const {
    const size_t dot = owner_table.find('.');
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT 1 FROM \"" + owner_table.substr(0, dot) +
                            "\".sqlite_master WHERE type IN ('table','view') AND upper(name) = upper(?)";
    if (sqlite3_prepare_v2(engine->db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    const std::string table = owner_table.substr(dot + 1);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
  }
  // Every table and view the engine holds, as "OWNER.NAME" in upper case: read once per
  // statement, not once per word of it.
  std::set<std::string> held_tables() const {
    std::set<std::string> out;
    std::vector<std::string> schemas;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(engine->db(), "PRAGMA database_list", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) schemas.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    for (const std::string& schema : schemas) {
      const std::string sql = "SELECT upper(name) FROM \"" + schema + "\".sqlite_master WHERE type IN ('table','view')";
      if (sqlite3_prepare_v2(engine->db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
      while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(upper(schema) + "." + reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
    }
    return out;
  }
  // Whether the text names a table the engine holds ("OWNER.NAME" or the user's bare name).
  // The names of a text in order: each "A.B" (either part quoted or not) and each other
  // word; read by hand, as every statement passes here.
  static std::vector<std::string> names_in(const std::string& text) {
    const auto run = [&](size_t at) {
      while (at < text.size() && vyr::testing::word_char(text[at])) ++at;
      return at;
    };
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      // "A.B": an optional quote, a word, an optional quote, a dot, and the same again.
      size_t k = at;
      if (text[k] == '"') ++k;
      size_t end = std::string::npos;
      if (k < text.size() && vyr::testing::word_char(text[k])) {
        k = run(k);
        if (k < text.size() && text[k] == '"') ++k;
        if (k < text.size() && text[k] == '.') {
          ++k;
          if (k < text.size() && text[k] == '"') ++k;
          if (k < text.size() && vyr::testing::word_char(text[k])) {
            k = run(k);
            if (k < text.size() && text[k] == '"') ++k;
            end = k;
          }
        }
      }
      if (end == std::string::npos && vyr::testing::word_char(text[at]) &&
          (at == 0 || !vyr::testing::word_char(text[at - 1])))
        end = run(at);
      if (end == std::string::npos) {
        ++at;
        continue;
      }
      out.push_back(text.substr(at, end - at));
      at = end;
    }
    return out;
  }
  bool names_held_table(const std::string& sql, const std::set<std::string>& held) const {
    const std::string up = upper(sql);
    for (const std::string& n : names_in(up)) {
      if (n.find('.') == std::string::npos && n.find("VYR_") != 0 && !(n.size() > 2 && held.count(upper(user + "." + n))))
        continue;
      // The registry is the road's model's: the engine holds a copy for the case's reads.
      if (qualified(n) != "VYR.TABLE_REGISTRY" && held.count(upper(qualified(n)))) return true;
    }
    return false;
  }
  // Whether the text names an owner's table the engine does not hold (one the road's
  // model keeps, as LAYERS): the statement is not the engine's.
  // Each "OWNER.NAME" of the three owners, not followed by a further dot; read by hand,
  // as every statement passes here (a pattern over each was a tenth of a raster suite).
  bool names_other_table(const std::string& sql, const std::set<std::string>& held) const {
    const std::string text = upper(sql);
    const auto generator = [](const std::string& n) {  // VYR_RID_<digits> or VYR_BID_<digits>
      if (n.size() < 9 || n.compare(0, 4, "VYR_") != 0 || (n[4] != 'R' && n[4] != 'B') || n.compare(5, 3, "ID_") != 0)
        return false;
      return std::all_of(n.begin() + 8, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    for (size_t at = 0; at < text.size();) {
      size_t owner_end = std::string::npos;
      if (at == 0 || !vyr::testing::word_char(text[at - 1]))
        for (const char* owner : {"VYR.", "EDITOR1.", "EDITOR2."}) {
          const size_t n = std::strlen(owner);
          if (text.compare(at, n, owner) == 0) owner_end = at + n;
        }
      size_t end = owner_end;
      if (end != std::string::npos)
        while (end < text.size() && vyr::testing::word_char(text[end])) ++end;
      if (owner_end == std::string::npos || end == owner_end || (end < text.size() && text[end] == '.')) {
        ++at;
        continue;
      }
      const std::string name = text.substr(owner_end, end - owner_end);
      if (!held.count(text.substr(at, end - at)) && !sequences.count(text.substr(at, end - at)) && !generator(name))
        return true;
      at = end;
    }
    return false;
  }
  bool holds_bare(const std::string& n) const { return n.size() > 2 && holds_table(user + "." + n); }

  // The registrations as the road's model keeps them.
  void sync_registry() {
    std::string sql = "DELETE FROM VYR.TABLE_REGISTRY";
    for (const auto& [id, r] : road->registry)
      sql += "; INSERT INTO VYR.TABLE_REGISTRY VALUES (" + std::to_string(id) + ", '" + r.table + "', '" + r.owner +
             "', '" + r.rowid + "', " + std::to_string(r.flags) + ")";
    if (std::string e = engine->run(sql, ""); !e.empty()) faults += "the raster model's registry: " + e + "\n";
  }

  // A result column as the DBMS describes it, from the engine's declared type.
  std::string described(sqlite3_stmt* st, int i) const {
    const std::string name = upper(sqlite3_column_name(st, i));
    const char* decl = sqlite3_column_decltype(st, i);
    std::string t = upper(decl ? decl : "");
    std::string type;
    if (t.empty() || t.rfind("FLOAT", 0) == 0 || t == "DOUBLE" || t == "REAL") type = "NUMBER";
    else if (t == "INT" || t == "INTEGER") type = "NUMBER(38,0)";
    else if (t.rfind("NUMBER", 0) == 0 || t.rfind("NVARCHAR2", 0) == 0 || t.rfind("VARCHAR2", 0) == 0 ||
             t == "BLOB" || t == "DATE")
      type = t;
    else if (t.rfind("VARCHAR", 0) == 0) type = "VARCHAR2" + t.substr(7);
    else if (t == "LONG RAW") type = "BLOB";
    // A column of the engine's raster type keeps each value as its object's text.
    else if (t == "ST_RASTER") type = "VYR.ST_RASTER";
    else if (t == "SDO_GEORASTER") type = "MDSYS.SDO_GEORASTER";
    else type = "VARCHAR2(4000)";
    const char* table = sqlite3_column_table_name(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* schema = sqlite3_column_database_name(st, i);
    int not_null = 0;
    if (table && origin && schema)
      sqlite3_table_column_metadata(engine->db(), schema, table, origin, nullptr, nullptr, &not_null, nullptr,
                                    nullptr);
    return name + " " + type + (not_null ? " NOT NULL" : "");
  }

  // The statement as the engine runs it, and its markers' values in the engine's order.
  bool values_of(const std::string& text, const vyr::oci::ScriptedCall* c,
                 std::vector<vyr::odbc::ScriptedValue>* values, std::vector<std::string>* cols, std::string* why) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = engine->rewritten(text);
    if (sqlite3_prepare_v2(engine->db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      *why = sqlite3_errmsg(engine->db());
      return false;
    }
    if (cols) {
      cols->clear();
      for (int i = 0; i < sqlite3_column_count(st); ++i) cols->push_back(described(st, i));
    }
    bool ok = true;
    for (int i = 1; c && i <= sqlite3_bind_parameter_count(st); ++i) {
      const char* marker = sqlite3_bind_parameter_name(st, i);
      std::string key = upper(marker ? marker : "#" + std::to_string(i));
      auto found = c->bound.find(key);
      if (found == c->bound.end() && marker) found = c->bound.find("#" + std::to_string(i));
      if (found == c->bound.end()) {
        *why = "no value bound to " + key;
        ok = false;
        break;
      }
      vyr::odbc::ScriptedValue v;
      v.null = found->second == "<null>";
      v.bytes = found->second;
      static const vyr::testing::TextPattern whole("-?[0-9]+", vyr::testing::TextCase::kept), raw("x'([0-9a-f]*)'", vyr::testing::TextCase::kept);
      vyr::testing::TextMatch hex;
      v.c_type = vyr::testing::text_match(v.bytes, whole) ? 4 : 1;
      if (vyr::testing::text_match(found->second, hex, raw)) {
        // A RAW or LOB value: its bytes.
        const std::string digits = hex[1];
        v.bytes.clear();
        for (size_t k = 0; k + 1 < digits.size(); k += 2) v.bytes += char(std::stoi(digits.substr(k, 2), nullptr, 16));
        v.c_type = -2;
      }
      values->push_back(v);
    }
    sqlite3_finalize(st);
    return ok;
  }

  // A session's transaction ended: what it changed on the engine's tables kept or undone.
  void transaction_end(int session, bool commit) {
    if (engine) engine->end_transaction(session, commit);
  }

  // A query or change on the engine's tables, run as sent, in the session's transaction.
  bool run_statement(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (c && !c->describe_only) engine->connection(c->session, true);
    const bool done = run_in_session(sql, cols, c);
    engine->connection(0, false);
    return done;
  }
  bool run_in_session(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    std::vector<vyr::odbc::ScriptedValue> values;
    std::string why;
    if (!values_of(sql, c && !c->describe_only ? c : nullptr, &values, cols, &why)) {
      if (!c) return true;
      if (why.find("no such column") != std::string::npos) {
        c->error = 904;
        c->error_message = "ORA-00904: invalid identifier";
      } else if (why.find("no such table") != std::string::npos) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
      } else if (vyr::testing::TextMatch m; vyr::testing::text_search(why, m, vyr::testing::TextPattern("has (\\d+) columns but (\\d+) values were supplied", vyr::testing::TextCase::kept))) {
        // An insert whose select lists more or fewer values than the table has columns.
        const bool more = std::stoi(m[2]) > std::stoi(m[1]);
        c->error = more ? 913 : 947;
        c->error_message = more ? "ORA-00913: too many values" : "ORA-00947: not enough values";
      } else {
        faults += "the raster model reads no \"" + sql + "\": " + why + "\n";
        c->error = 900;
        c->error_message = "ORA-00900: invalid SQL statement";
      }
      return true;
    }
    if (!c || c->describe_only) return true;
    // An array execution runs once a row, each with its own values.
    if (c->bound_rows.size() > 1) {
      long changed = 0;
      for (const auto& bound : c->bound_rows) {
        vyr::oci::ScriptedCall one;
        one.bound = bound;
        std::vector<vyr::odbc::ScriptedValue> row_values;
        if (!values_of(sql, &one, &row_values, nullptr, &why)) {
          faults += "the raster model binds no row of \"" + sql + "\": " + why + "\n";
          return true;
        }
        const vyr::odbc::ScriptedAnswer a = engine->execute(sql, row_values, user);
        if (!a.known || a.fails) {
          c->error = a.message.find("UNIQUE") != std::string::npos ? 1 : 900;
          c->error_message = c->error == 1 ? "ORA-00001: unique constraint violated" : "ORA-00900: " + a.why;
          return true;
        }
        changed += a.row_count > 0 ? a.row_count : 0;
      }
      c->row_count = changed;
      return true;
    }
    const vyr::odbc::ScriptedAnswer a = engine->execute(sql, values, user);
    if (!a.known) {
      faults += "the raster model runs no \"" + sql + "\": " + a.why + "\n";
      c->error = 900;
      c->error_message = "ORA-00900: invalid SQL statement";
      return true;
    }
    if (a.fails) {
      c->error = a.message.find("UNIQUE") != std::string::npos ? 1 : 1400;
      c->error_message = c->error == 1 ? "ORA-00001: unique constraint violated" : "ORA-01400: cannot insert NULL";
      if (a.message.rfind("ORA-", 0) == 0) {
        c->error = std::atoi(a.message.c_str() + 4);
        c->error_message = a.message;
      }
      return true;
    }
    if (std::getenv("VYR_ORA_ROAD_TRACE")) std::fprintf(stderr, "RASTER ROWS %zu\n", a.rows.size());
    for (size_t r = 0; r < a.rows.size(); ++r) {
      std::vector<std::string> row = a.rows[r];
      for (size_t k = 0; k < row.size(); ++k)
        if (a.nulls[r][k]) row[k] = "<null>";
      c->rows.push_back(row);
    }
    if (a.columns.empty()) c->row_count = a.row_count;
    return true;
  }

  // The raster-id trigger of a raster column's table, played by the engine's own: a row's
  // raster id must name a raster of the column (ORA-20015 else), a row deleted or its id
  // cleared marks its raster for the orphan scan (raster_flags = raster_id), and an id
  // changed is refused. Other triggers are kept by name only.
  void raster_id_trigger(const std::string& sql, const std::string& name, const std::string& on) {
    drop_stand_ins(name);
    static const vyr::testing::TextPattern form(
        R"(CREATE OR REPLACE TRIGGER \S+ AFTER INSERT OR DELETE OR UPDATE OF (\w+) ON \S+ FOR EACH ROW DECLARE )"
        R"(CURSOR rasterID_cursor \(newID NUMBER\) IS SELECT raster_id FROM (\S+) WHERE .*)",
        vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch m;
    if (!vyr::testing::text_match(sql, m, form)) return;
    const std::string c = m[1], table = on.substr(on.find('.') + 1);
    raster_id_columns[name] = upper(c);
    const std::string ras = qualified(m[2]), bare_ras = ras.substr(ras.find('.') + 1);
    const auto missing = [&](const char* row) {
      return std::string(" NOT EXISTS (SELECT 1 FROM ") + bare_ras + " WHERE raster_id = " + row + "." + c + ")";
    };
    const std::string refuse = "SELECT RAISE(ABORT, 'ORA-20015: Invalid raster ID');";
    const std::string mark = "UPDATE " + bare_ras + " SET raster_flags = raster_id WHERE raster_id = OLD." + c + ";";
    for (const std::string& t :
         {"CREATE TRIGGER " + name + "_I AFTER INSERT ON " + table + " WHEN NEW." + c + " IS NOT NULL AND" +
              missing("NEW") + " BEGIN " + refuse + " END",
          "CREATE TRIGGER " + name + "_D AFTER DELETE ON " + table + " WHEN OLD." + c + " IS NOT NULL BEGIN " + mark +
              " END",
          "CREATE TRIGGER " + name + "_U AFTER UPDATE OF " + c + " ON " + table + " BEGIN SELECT RAISE(ABORT, " +
              "'ORA-20015: Invalid raster ID') WHERE (NEW." + c + " IS NOT NULL AND OLD." + c + " IS NULL AND" +
              missing("NEW") + ") OR (NEW." + c + " IS NOT NULL AND OLD." + c + " IS NOT NULL AND NEW." + c +
              " <> OLD." + c + "); " + mark.substr(0, mark.size() - 1) + " AND NEW." + c + " IS NULL; END"}) {
      // Its body holds several statements: the engine's own runner takes it whole.
      char* error = nullptr;
      if (sqlite3_exec(engine->db(), t.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        faults += std::string("the raster model's trigger: ") + (error ? error : "") + "\n";
      sqlite3_free(error);
    }
  }
  // The engine's triggers that play the trigger "OWNER.NAME", gone.
  void drop_stand_ins(const std::string& name) {
    raster_id_columns.erase(name);
    for (const char* part : {"_I", "_D", "_U"})
      sqlite3_exec(engine->db(), ("DROP TRIGGER IF EXISTS " + name + part).c_str(), nullptr, nullptr, nullptr);
  }
  // A column of the table "OWNER.TABLE" about to be dropped: Oracle drops it under a
  // trigger that names it (the trigger stays, invalid, until dropped), the engine refuses
  // while one of its stand-ins names it, so those stand-ins go first.
  void column_dropped(const std::string& table, const std::string& column) {
    for (const auto& [trigger, on] : triggers)
      if (on == table) {
        const auto guarded = raster_id_columns.find(trigger);
        if (guarded != raster_id_columns.end() && guarded->second == upper(column)) drop_stand_ins(trigger);
      }
  }

  // DDL on the engine's objects; false for DDL of another object.
  bool ddl(const std::string& sql, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern sequence(R"(CREATE SEQUENCE (\S+)\s+(?:INCREMENT BY (-?\d+)\s*)?(?:START WITH (-?\d+))?.*)",
                                     vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern drop_sequence(R"(DROP SEQUENCE (\S+))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern table(R"(CREATE TABLE (\S+) \((.*)\)[^)]*)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern drop_table(R"(DROP TABLE (\S+)(?: CASCADE CONSTRAINTS)?(?: PURGE)?)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern trigger(R"(CREATE OR REPLACE TRIGGER (\S+) .* ON (\S+) FOR EACH ROW .*)",
                                    vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern view(R"(CREATE (OR REPLACE )?VIEW (\S+) AS (.*))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern drop_view(R"(DROP VIEW (\S+))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern drop_trigger(R"(DROP TRIGGER (\S+))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern add(R"(ALTER TABLE (\S+) ADD \(?(\w+) ([^)]+)\)?)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern drop_column(
        R"(ALTER TABLE (\S+) DROP (?:COLUMN (\w+)|\((\w+)\) CASCADE CONSTRAINTS(?: CHECKPOINT \d+)?))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern rename_column(R"(ALTER TABLE (\S+) RENAME COLUMN (\w+) TO (\w+))", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern index(R"(CREATE (UNIQUE )?INDEX (\S+) on (\S+) \(([^)]*)\).*)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern grant(R"(GRANT ([A-Z, ]+) ON (\S+) TO\s+(\S+)(?: WITH GRANT OPTION)?)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern rename(R"(RENAME (\w+) TO (\w+))", vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch m;
    const auto exec = [&](const std::string& text) {
      if (!c) return;
      const std::string e = engine->run(text, "");
      if (e.empty()) return;
      if (e.find("already exists") != std::string::npos) {
        c->error = 955;
        c->error_message = "ORA-00955: name is already used by an existing object";
      } else if (e.find("no such table") != std::string::npos) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
      } else if (e.find("no such column") != std::string::npos) {
        c->error = 904;
        c->error_message = "ORA-00904: invalid identifier";
      } else if (e.find("duplicate column") != std::string::npos) {
        c->error = 1430;
        c->error_message = "ORA-01430: column being added already exists in table";
      } else {
        faults += "the raster model makes nothing of \"" + sql + "\": " + e + "\n";
        c->error = 900;
        c->error_message = "ORA-00900: invalid SQL statement";
      }
    };
    // A GeoRaster column's raster data table: the DBMS's own row type, its key the block's.
    static const vyr::testing::TextPattern raster_data(R"(CREATE TABLE (\S+) OF MDSYS\.SDO_RASTER \(CONSTRAINT (\w+) PRIMARY KEY )"
                                        R"(\(([^)]*)\)[^)]*\).*)",
                                        vyr::testing::TextCase::ignored);
    if (vyr::testing::text_match(sql, m, raster_data)) {
      const std::string name = qualified(m[1]);
      if (name.substr(name.find('.') + 1).rfind("VYR_RDT_", 0) != 0) return false;
      exec("CREATE TABLE " + name +
           " (rasterId INTEGER NOT NULL, pyramidLevel INTEGER NOT NULL, bandBlockNumber INTEGER NOT NULL, "
           "rowBlockNumber INTEGER NOT NULL, columnBlockNumber INTEGER NOT NULL, rasterBlock BLOB, CONSTRAINT " +
           m[2].str() + " PRIMARY KEY (" + m[3].str() + "))");
      return true;
    }
    // A column of the DBMS's or the engine's raster type with its key on the value's
    // raster id. The model keeps an ST_Raster or GeoRaster value as its object's text (its
    // id read out of it); the GeoRaster key is not modelled.
    static const vyr::testing::TextPattern object_column(
        R"(ALTER TABLE (\S+) ADD \((\w+) (SDO_GEORASTER|VYR\.ST_RASTER) DEFAULT NULL)"
        R"((?:, CONSTRAINT (\w+) UNIQUE \((\w+)\.raster_?id\)(?: USING INDEX [^)]*)?)?\))",
        vyr::testing::TextCase::ignored);
    if (vyr::testing::text_match(sql, m, object_column)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      const bool st = upper(m[3]) != "SDO_GEORASTER";
      exec("ALTER TABLE " + name + " ADD COLUMN " + m[2].str() + (st ? " ST_RASTER" : " SDO_GEORASTER"));
      if (st && m[4].matched && c && !c->error) {
        const std::string owner = name.substr(0, name.find('.'));
        exec("CREATE UNIQUE INDEX " + owner + "." + upper(m[4]) + " ON " + name.substr(owner.size() + 1) +
             " (vyr_st_raster_id(" + m[5].str() + "))");
      }
      return true;
    }
    // A table of the session user's renamed: its triggers go along.
    if (vyr::testing::text_match(sql, m, rename)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      const std::string renamed = name.substr(0, name.find('.') + 1) + upper(m[2]);
      exec("ALTER TABLE " + name + " RENAME TO " + upper(m[2]));
      if (c && !c->error)
        for (auto& [trigger, on] : triggers)
          if (on == name) on = renamed;
      return true;
    }
    if (vyr::testing::text_match(sql, m, sequence)) {
      if (c) sequences[qualified(m[1])] = {m[3].matched ? std::stoll(m[3]) : 1, m[2].matched ? std::stoll(m[2]) : 1};
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_sequence)) {
      if (c && !sequences.erase(qualified(m[1]))) {
        c->error = 2289;
        c->error_message = "ORA-02289: sequence does not exist";
      }
      return true;
    }
    if (vyr::testing::text_match(sql, m, table)) {
      const std::string name = qualified(m[1]);
      const std::string stem = name.substr(name.find('.') + 1);
      // A registration's adds and deletes tables live beside its business table here.
      if (stem.rfind("VYR_", 0) != 0 && !companion_of_held(name)) return false;
      // The table's columns and keys; its storage clauses are the DBMS's own.
      // An adds table's ST_Raster column is the engine's type of that name.
      const std::string columns = vyr::testing::text_replace(
          vyr::testing::text_replace(m[2].str(), vyr::testing::TextPattern(R"( USING INDEX [^,)]*)", vyr::testing::TextCase::kept), ""), vyr::testing::TextPattern(R"(\bVYR\.ST_RASTER\b)", vyr::testing::TextCase::kept),
          "ST_RASTER");
      exec("CREATE TABLE " + name + " (" + columns + ")");
      // A side table is there for the DBMS's describe of objects too (a drop asks it).
      if (c && !c->error && road && road->client && stem.rfind("VYR_", 0) == 0)
        road->client->describe_object(name.c_str(), OCI_PTYPE_TABLE, next_object_id++);
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_table)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) {
        if (name.find(".VYR_") == std::string::npos) return false;
        if (c) c->error = 942, c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      exec("DROP TABLE " + name);
      if (c)
        for (auto it = triggers.begin(); it != triggers.end();) it = it->second == name ? triggers.erase(it) : ++it;
      return true;
    }
    if (vyr::testing::text_match(sql, m, trigger)) {
      const std::string on = qualified(m[2]);
      if (!holds_table(on)) return false;
      if (c) triggers[qualified(m[1])] = on;
      if (c) raster_id_trigger(sql, qualified(m[1]), on);
      return true;
    }
    if (vyr::testing::text_match(sql, m, view)) {
      const std::string name = qualified(m[2]);
      const std::string owner = name.substr(0, name.find('.'));
      if (!names_held_table(m[3], held_tables())) return false;
      // A view names its own schema's tables bare, as the engine keeps a schema's views.
      const std::string body = vyr::testing::text_replace(m[3].str(), vyr::testing::TextPattern("\\b" + owner + "\\.", vyr::testing::TextCase::ignored), "");
      if (c && m[1].matched) engine->run("DROP VIEW IF EXISTS " + name, "");
      exec("CREATE VIEW " + name + " AS " + body);
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_view)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      exec("DROP VIEW " + name);
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_trigger)) {
      if (!triggers.count(qualified(m[1]))) {
        // A raster column without a trigger of the engine's (GeoRaster's is the DBMS's own).
        static const vyr::testing::TextPattern raster_trigger(R"((?:\w+\.)?RASTER_LAYER_\d+)", vyr::testing::TextCase::ignored);
        if (!vyr::testing::text_match(m[1].str(), raster_trigger)) return false;
        if (c) c->error = 4080, c->error_message = "ORA-04080: trigger '" + upper(m[1]) + "' does not exist";
        return true;
      }
      if (c) triggers.erase(qualified(m[1]));
      if (c) drop_stand_ins(qualified(m[1]));
      return true;
    }
    // A key: the engine's unique index of its name.
    static const vyr::testing::TextPattern key(R"(ALTER TABLE (\S+) ADD CONSTRAINT (\w+) PRIMARY KEY \(([^)]*)\).*)",
                                vyr::testing::TextCase::ignored);
    if (vyr::testing::text_match(sql, m, key)) {
      const std::string on = qualified(m[1]);
      if (!holds_table(on)) return false;
      const std::string owner = on.substr(0, on.find('.'));
      exec("CREATE UNIQUE INDEX " + owner + "." + upper(m[2]) + " ON " + on.substr(owner.size() + 1) + " (" +
           m[3].str() + ")");
      return true;
    }
    if (vyr::testing::text_match(sql, m, add)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      // A column of the engine's raster type keeps its values as their objects' text.
      exec("ALTER TABLE " + name + " ADD COLUMN " + m[2].str() + " " +
           vyr::testing::text_replace(m[3].str(), vyr::testing::TextPattern(R"(\bVYR\.ST_RASTER\b)", vyr::testing::TextCase::ignored), "ST_RASTER"));
      return true;
    }
    if (vyr::testing::text_match(sql, m, rename_column)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      exec("ALTER TABLE " + name + " RENAME COLUMN " + m[2].str() + " TO " + m[3].str());
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_column)) {
      const std::string name = qualified(m[1]);
      if (!holds_table(name)) return false;
      const std::string dropped = m[2].matched ? m[2].str() : m[3].str();
      // The column's indexes go with it, as the DBMS drops them.
      if (c) {
        const std::string owner = name.substr(0, name.find('.')), bare = name.substr(owner.size() + 1);
        std::vector<std::string> drops;
        sqlite3_stmt* st = nullptr;
        const std::string list = "SELECT i.name FROM \"" + owner + "\".sqlite_master i, pragma_index_info(i.name, '" +
                                 owner + "') k WHERE i.type = 'index' AND upper(i.tbl_name) = upper(?) AND (upper(k.name) = upper(?2) OR "
                                 "(k.name IS NULL AND upper(i.sql) LIKE '%VYR_ST_RASTER_ID(' || upper(?2) || ')%'))";
        if (sqlite3_prepare_v2(engine->db(), list.c_str(), -1, &st, nullptr) == SQLITE_OK) {
          sqlite3_bind_text(st, 1, bare.c_str(), -1, SQLITE_TRANSIENT);
          const std::string column = dropped;
          sqlite3_bind_text(st, 2, column.c_str(), -1, SQLITE_TRANSIENT);
          while (sqlite3_step(st) == SQLITE_ROW) drops.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
          sqlite3_finalize(st);
        }
        for (const std::string& i : drops) exec("DROP INDEX \"" + owner + "\".\"" + i + "\"");
        column_dropped(name, dropped);
      }
      exec("ALTER TABLE " + name + " DROP COLUMN " + dropped);
      return true;
    }
    if (vyr::testing::text_match(sql, m, index)) {
      const std::string on = qualified(m[3]);
      if (!holds_table(on)) return false;
      const std::string owner = on.substr(0, on.find('.'));
      // An ST_Raster value's raster id as the engine reads it out of the value.
      const std::string columns =
          vyr::testing::text_replace(m[4].str(), vyr::testing::TextPattern(R"(\b(\w+)\.raster_id\b)", vyr::testing::TextCase::ignored), "vyr_st_raster_id($1)");
      exec("CREATE " + m[1].str() + "INDEX " + owner + "." + upper(m[2]) + " ON " + on.substr(owner.size() + 1) +
           " (" + columns + ")");
      return true;
    }
    if (vyr::testing::text_match(sql, m, grant)) {
      const std::string on = qualified(m[2]);
      if (!holds_table(on) && !sequences.count(on)) return false;
      if (c) {
        std::string rights = m[1];
        for (size_t at = 0; at <= rights.size();) {
          size_t end = rights.find(',', at);
          if (end == std::string::npos) end = rights.size();
          std::string right = upper(rights.substr(at, end - at));
          right.erase(0, right.find_first_not_of(' '));
          right.erase(right.find_last_not_of(' ') + 1);
          grants.emplace(upper(m[3]), on, right);
          at = end + 1;
        }
      }
      return true;
    }
    return false;
  }

  // A package block's record fields as it assigns them ("r.field := :bind;"), by the
  // field's name, each the value bound.
  static std::map<std::string, std::string> record_of(const std::string& sql, const vyr::oci::ScriptedCall& c) {
    static const vyr::testing::TextPattern assigned(R"(\br\.(\w+) := (:\w+);)", vyr::testing::TextCase::kept);
    std::map<std::string, std::string> out;
    for (auto it = vyr::testing::TextMatches(sql.begin(), sql.end(), assigned); it != vyr::testing::TextMatches(); ++it)
      out[(*it)[1]] = c.value(upper((*it)[2]).c_str());
    return out;
  }
  static std::string literal(const std::string& v) {
    if (v == "<null>") return "NULL";
    std::string out = "'";
    for (char ch : v) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
  }

  // layers_util's lock of the spatial references and a reference added under the srid
  // the caller drew ("spatial.field := :bind;"): a srid in use is the package's refusal.
  bool spatial_refs(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    const bool lock = sql.find(".layers_util.lock_spatial_ref;") != std::string::npos;
    const bool insert = sql.find(".layers_util.insert_spatial_ref (spatial);") != std::string::npos;
    if (!lock && !insert) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    c->output(":sql_code", "0");
    if (lock) return true;
    static const vyr::testing::TextPattern assigned(R"(\bspatial\.(\w+) := (:\w+);)", vyr::testing::TextCase::kept);
    std::string names, values;
    for (auto it = vyr::testing::TextMatches(sql.begin(), sql.end(), assigned); it != vyr::testing::TextMatches(); ++it) {
      names += (names.empty() ? "" : ", ") + (*it)[1].str();
      const std::string v = c->value(upper((*it)[2]).c_str());
      values += (values.empty() ? "" : ", ") + (v == "<null>" || v.empty() ? std::string("NULL") : literal(v));
    }
    const std::string srid = c->value(":SRID");
    if (!engine->run("SELECT 1 FROM VYR.SPATIAL_REFERENCES WHERE srid = " + literal(srid), "").empty()) {
      c->output(":sql_code", "-1");
      c->output(":error_string", "ORA-00001: unique constraint (VYR.SPATIAL_REFERENCES_PK) violated");
      return true;
    }
    if (std::string e = engine->run("INSERT INTO VYR.SPATIAL_REFERENCES (" + names + ") VALUES (" + values + ")", "");
        !e.empty())
      faults += "the raster model's spatial references: " + e + "\n";
    return true;
  }
  // A table dropped: its autoincrement sequence looked up among the model's, and no SDO
  // metadata rows, as the model keeps no layers.
  bool dropped_side_table(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (sql == "SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name") {
      *cols = {"COUNT(*) NUMBER"};
      if (c && !c->describe_only)
        c->rows.push_back({std::to_string(sequences.count(upper(c->value(":OWNER") + "." + c->value(":SEQUENCE_NAME"))))});
      return true;
    }
    if (sql == "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name") {
      cols->clear();
      if (c && !c->describe_only) c->row_count = 0;
      return true;
    }
    return false;
  }
  // The block that copies a block-table column's rasters into ST_Raster values: for each
  // raster id of the band table that a row of the business table holds, its bands in
  // band-id order become the value written into the target column of those rows (raster
  // id, mark 0, an empty extent, the property naming the raster column, the bands'
  // fourteen numbers, no large objects). Run in the session's transaction, so that the
  // move's rollback takes it back; a COMMIT in the block would defeat that.
  bool raster_copy(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (sql.rfind("DECLARE in_raster VYR.ST_RASTER;", 0) != 0) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    static const vyr::testing::TextPattern read(
        R"(DBMS_SQL\.parse \(curs, 'SELECT (\w+(?:,\w+)*) FROM (\S+) b WHERE b\.raster_id IN \(SELECT (\S+) from (\S+)\) )"
        R"(ORDER BY RASTER_ID,RASTERBAND_ID', DBMS_SQL\.native\);)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern write(R"(UPDATE (\S+) SET (\S+) = in_raster WHERE (\S+) = old_rasterid;)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern property(R"(vyr\.qo_rasterproperty \('rastercolumnID', (\d+), NULL\))", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch r, w, p;
    if (!vyr::testing::text_search(sql, r, read) || !vyr::testing::text_search(sql, w, write) || !vyr::testing::text_search(sql, p, property) ||
        qualified(r[4]) != qualified(w[1]) || upper(r[3]) != upper(w[3])) {
      faults += "the raster model reads no copy block \"" + sql + "\"\n";
      c->output(":sql_code", "-6550");
      c->output(":error_string", "ORA-06550: not modelled");
      return true;
    }
    if (upper(sql).find("COMMIT") != std::string::npos)
      faults += "the raster model: the copy block commits the move's transaction\n";
    if (!copy_refusal.empty()) {
      const std::string refusal = std::move(copy_refusal);
      copy_refusal.clear();
      c->output(":sql_code", "-" + std::to_string(std::atoi(refusal.c_str() + 4)));
      c->output(":error_string", refusal);
      return true;
    }
    const std::string table = qualified(w[1]), target = w[2], column = w[3];
    engine->connection(c->session, true);
    const vyr::odbc::ScriptedAnswer bands = engine->execute(
        "SELECT " + r[1].str() + " FROM " + qualified(r[2]) + " b WHERE b.raster_id IN (SELECT " + column + " FROM " +
            table + ") ORDER BY raster_id, rasterband_id",
        {}, user);
    std::string e = !bands.known || bands.fails ? "the band rows: " + bands.why + bands.message : "";
    std::map<std::string, std::string> lists;  // raster id: its bands
    for (size_t i = 0; e.empty() && i < bands.rows.size(); ++i) {
      const std::vector<std::string>& b = bands.rows[i];
      std::string band = "VYR.ST_RASTERBAND(";
      for (size_t k = 1; k < b.size(); ++k) band += (k > 1 ? ", " : "") + (bands.nulls[i][k] ? "NULL" : b[k]);
      std::string& list = lists[b[0]];
      list += (list.empty() ? "" : ", ") + band + ")";
    }
    for (const auto& [id, list] : lists) {
      if (!e.empty()) break;
      const std::string value = "VYR.ST_RASTER(" + id + ", 0, VYR.QO_EXTENT(NULL, NULL, NULL, NULL), " +
                                "VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', " + p[1].str() +
                                ", NULL)), VYR.ST_RASTERBAND_LIST(" + list + "), NULL, NULL)";
      const vyr::odbc::ScriptedAnswer a = engine->execute(
          "UPDATE " + table + " SET " + target + " = " + literal(value) + " WHERE " + column + " = " + id, {}, user);
      if (!a.known || a.fails) e = "the rows of raster " + id + ": " + a.why + a.message;
    }
    engine->connection(0, false);
    if (!e.empty()) {
      faults += "the raster model's copy: " + e + "\n";
      c->output(":sql_code", "-6550");
      c->output(":error_string", "ORA-06550: " + e);
      return true;
    }
    c->output(":sql_code", "0");
    return true;
  }
  // rastercolumns_util's writes of the catalogue: the package's codes for a row that is
  // there already or missing.
  bool package(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (spatial_refs(sql, cols, c)) return true;
    if (raster_copy(sql, cols, c)) return true;
    if (dropped_side_table(sql, cols, c)) return true;
    // The DBMS's GeoRaster trigger, made for a column of a table the model holds; the
    // names come bound, never in the text.
    if (sql == "BEGIN MDSYS.SDO_GEOR_UTL.createDMLTrigger (:table_name, :column_name); END;") {
      cols->clear();
      if (!c || c->describe_only) return true;
      if (!holds_bare(upper(c->value(":TABLE_NAME"))))
        faults += "the raster model: a GeoRaster trigger on a table it does not hold: " + c->value(":TABLE_NAME") + "\n";
      return true;
    }
    if (sql.find(".rastercolumns_util.") == std::string::npos) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    const auto fail = [&](const char* code, const char* text) {
      c->output(":sql_code", code);
      c->output(":error_string", text);
    };
    std::string e;
    if (sql.find("rastercolumns_util.insert_rastercolumn (r);") != std::string::npos) {
      std::map<std::string, std::string> r = record_of(sql, *c);
      if (!engine->run("SELECT 1 FROM VYR.RASTER_COLUMNS WHERE rastercolumn_id = " + r["rastercolumn_id"] +
                           " OR (owner = " + literal(r["owner"]) + " AND table_name = " + literal(r["table_name"]) +
                           " AND raster_column = " + literal(r["raster_column"]) + ")",
                       "")
               .empty())
        return fail("-1", "ORA-00001: unique constraint (VYR.RASTER_COLUMNS_PK) violated"), true;
      e = engine->run("INSERT INTO VYR.RASTER_COLUMNS VALUES (" + r["rastercolumn_id"] + ", " +
                          literal(r["description"]) + ", " + literal(r["database_name"]) + ", " + literal(r["owner"]) +
                          ", " + literal(r["table_name"]) + ", " + literal(r["raster_column"]) + ", " + r["cdate"] +
                          ", " + literal(r["config_keyword"]) + ", " + literal(r["minimum_id"]) + ", " +
                          r["base_rastercolumn_id"] + ", " + r["rastercolumn_mask"] + ", " + literal(r["srid"]) + ")",
                      "");
    } else if (sql.find("rastercolumns_util.delete_rastercolumn (:rastercolumn_id);") != std::string::npos) {
      e = engine->run("DELETE FROM VYR.RASTER_COLUMNS WHERE rastercolumn_id = " + c->value(":RASTERCOLUMN_ID"), "");
    } else if (sql.find("rastercolumns_util.update_rastercolumn (r") != std::string::npos) {
      std::map<std::string, std::string> r = record_of(sql, *c);
      std::string set;
      for (const auto& [field, value] : r)
        if (field != "rastercolumn_id") set += (set.empty() ? "" : ", ") + field + " = " + literal(value);
      e = engine->run("UPDATE VYR.RASTER_COLUMNS SET " + set + " WHERE rastercolumn_id = " + r["rastercolumn_id"], "");
    } else if (sql.find("rastercolumns_util.rename_rastercolumn (:name, :id);") != std::string::npos) {
      // The column's table under its new name; a refusal of the DBMS is the block's answer.
      e = engine->run("UPDATE VYR.RASTER_COLUMNS SET table_name = " + literal(c->value(":NAME")) +
                          " WHERE rastercolumn_id = " + c->value(":ID"),
                      "");
      static const vyr::testing::TextPattern refused(R"(ORA-(\d+)[^\n]*)", vyr::testing::TextCase::kept);
      if (vyr::testing::TextMatch m; !e.empty() && vyr::testing::text_search(e, m, refused))
        return fail(("-" + std::to_string(std::stoi(m[1]))).c_str(), m[0].str().c_str()), true;
    } else {
      faults += "the raster model knows no package call \"" + sql + "\"\n";
      return fail("-20999", "ORA-20999: not modelled"), true;
    }
    if (!e.empty()) faults += "the raster model's catalogue: " + e + "\n";
    c->output(":sql_code", "0");
    return true;
  }

  // The forms the model answers, before the road's model: false for any other.
  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (!c && std::getenv("VYR_ORA_ROAD_TRACE")) std::fprintf(stderr, "PREPARE %s\n", sql.c_str());
    if (package(sql, cols, c)) return true;
    for (const char* verb : {"CREATE ", "ALTER ", "GRANT ", "DROP ", "RENAME ", "create ", "drop "})
      if (sql.rfind(verb, 0) == 0) {
        if (c && !c->describe_only) ++ddl_sent;
        if (!ddl(sql, nullptr)) return false;
        cols->clear();
        if (c && !c->describe_only) ddl(sql, c);
        return true;
      }
    static const vyr::testing::TextPattern lock(R"(LOCK TABLE (.+) IN (?:ROW )?EXCLUSIVE MODE(?: NOWAIT)?)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    // A savepoint of the session's transaction, and the rollback to it.
    static const vyr::testing::TextPattern savepoint(R"((ROLLBACK TO )?SAVEPOINT (\w+))", vyr::testing::TextCase::kept);
    if ((sql.rfind("SAVEPOINT ", 0) == 0 || sql.rfind("ROLLBACK TO SAVEPOINT ", 0) == 0) &&
        vyr::testing::text_match(sql, m, savepoint)) {
      cols->clear();
      if (!c || c->describe_only) return true;
      engine->connection(c->session, true);
      if (m[1].matched)
        engine->rollback_to_savepoint(m[2]);
      else
        engine->savepoint(m[2]);
      engine->connection(0, false);
      return true;
    }
    if (sql.rfind("LOCK TABLE ", 0) == 0 && vyr::testing::text_match(sql, m, lock)) {
      cols->clear();
      if (!c || c->describe_only) return true;
      const std::string list = m[1].str() + ",";
      for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(',', at);
        std::string t = list.substr(at, comma - at);
        t.erase(0, t.find_first_not_of(' '));
        if (!holds_table(qualified(t))) c->error = 942, c->error_message = "ORA-00942: table or view does not exist";
        at = comma + 1;
      }
      return true;
    }
    const std::string verb = upper(sql.substr(0, 7));
    if (verb != "SELECT " && verb != "INSERT " && verb != "UPDATE " && verb != "DELETE ") return false;
    static const vyr::testing::TextPattern next(R"(\b((?:\w+\.)?\w+)\.NEXTVAL\b)", vyr::testing::TextCase::ignored);
    // The column's id generators, there or not.
    static const vyr::testing::TextPattern generator(R"(.*\.VYR_[RB]ID_\d+)", vyr::testing::TextCase::ignored);
    const bool draws = upper(sql).find("NEXTVAL") != std::string::npos && vyr::testing::text_search(sql, m, next) &&
                       (sequences.count(qualified(m[1])) || vyr::testing::text_match(m[1].str(), generator));
    std::set<std::string> held = held_tables();
    // The lineages are the road's; the engine reads them only in a versioned read of its
    // own tables.
    held.erase("VYR.STATE_LINEAGES");
    if (road && road->tree && VersionedReadModel::names_state_view(sql) && names_held_table(sql, held)) {
      held.insert("VYR.STATE_LINEAGES");
      if (std::string e = sync_lineages(); !e.empty()) faults += "the raster model's lineages: " + e + "\n";
    }
    if (!draws && !names_held_table(sql, held) && sql.find(" ALL_CATALOG ") == std::string::npos) return false;
    if (names_other_table(sql, held)) return false;
    if (c && !c->describe_only && std::getenv("VYR_ORA_ROAD_TRACE"))
      std::fprintf(stderr, "RASTER %s ||%s (%zu rows)\n", sql.c_str(), MvRoadModel::bound_text(*c).c_str(),
                   c->bound_rows.size());
    return run_statement(sql, cols, c);
  }

  // Who may read and write an owner's table: its owner, the administrator and the users
  // granted the right (or PUBLIC). A view reads its own schema's tables with its owner's
  // rights: the check is the view's. Refused as Oracle refuses a table it hides.
  std::string refusal(vyr::testing::SqlModel& m, const std::vector<vyr::testing::SqlAccess>& made) const {
    const std::string who = upper(m.user());
    if (who.empty() || who == "VYR") return "";
    for (const vyr::testing::SqlAccess& a : made) {
      const std::string schema = upper(a.schema);
      if (schema != "EDITOR1" && schema != "EDITOR2") continue;
      if (schema == who) continue;
      const std::string table = schema + "." + upper(a.view.empty() ? a.table : a.view);
      if (!grants.count({who, table, a.right}) && !grants.count({"PUBLIC", table, a.right}))
        return "ORA-00942: table or view does not exist";
    }
    return "";
  }
  // "GRANT rights ON objects TO users" of the case's own SQL: false for another text.
  bool plain_grant(const std::string& who, const std::string& sql) {
    static const vyr::testing::TextPattern schema(R"(GRANT USAGE ON SCHEMA .*)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern grant(R"(GRANT ([A-Za-z, ]+) ON ([\w., ]+) TO ([\w, ]+))", vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, schema)) return true;
    if (!vyr::testing::text_match(sql, m, grant)) return false;
    const auto split = [](const std::string& list) {
      std::vector<std::string> out;
      for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) out.push_back(upper(item));
        at = end + 1;
      }
      return out;
    };
    const std::string saved = user;
    user = upper(who);
    for (const std::string& object : split(m[2]))
      for (const std::string& to : split(m[3]))
        for (const std::string& right : split(m[1])) grants.emplace(to, qualified(object), right);
    user = saved;
    return true;
  }
  // The case's plain SQL, as `who`: "" or the first value of the last answer, "ERROR: ..."
  // when refused.
  // Whether a statement of the case's names the engine's tables and no other.
  bool takes(const std::string& text) const {
    const std::string sql = engine->rewritten(text);
    const std::set<std::string> held = held_tables();
    return names_held_table(sql, held) && !names_other_table(sql, held);
  }
  std::string plain(const std::string& who, const std::string& text) {
    sync_registry();
    std::string last;
    for (const std::string& one : vyr::testing::SqlModel::statements_of(text)) {
      if (plain_grant(who, one)) {
        last.clear();
        continue;
      }
      if (plain_check_constraint(one, &last)) {
        if (last.rfind("ERROR", 0) == 0) return last;
        continue;
      }
      last = engine->run(one, who);
      if (last.rfind("ERROR", 0) == 0) return last;
    }
    return last;
  }
  // A CHECK constraint that a column keeps off one value, added or dropped by the case's
  // plain SQL ("ALTER TABLE o.t ADD CONSTRAINT c CHECK (column <> 'value')", "... DROP
  // CONSTRAINT c"): the engine adds no constraint to a table it holds, so triggers
  // refuse such a row's insert or update with Oracle's ORA-02290.
  bool plain_check_constraint(const std::string& text, std::string* out) {
    static const vyr::testing::TextPattern added(R"(ALTER TABLE (\w+)\.(\w+) ADD CONSTRAINT (\w+) CHECK \((\w+) <> '([^']*)'\))",
                                  vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern dropped(R"(ALTER TABLE (\w+)\.(\w+) DROP CONSTRAINT (\w+))", vyr::testing::TextCase::ignored);
    const std::string sql = engine->rewritten(text);
    vyr::testing::TextMatch m;
    std::string run;
    if (vyr::testing::text_match(sql, m, added)) {
      const std::string schema = upper(m[1]), table = upper(m[2]), name = upper(m[3]);
      for (const char* when : {"INSERT", "UPDATE"})
        run += "CREATE TRIGGER " + schema + "." + name + "_" + when + " BEFORE " + when + " ON " + table + " WHEN NEW." +
               m[4].str() + " = '" + m[5].str() + "' BEGIN SELECT RAISE(ABORT, 'ORA-02290: check constraint (" +
               schema + "." + name + ") violated'); END;";
    } else if (vyr::testing::text_match(sql, m, dropped)) {
      const std::string schema = upper(m[1]), name = upper(m[3]);
      run = "DROP TRIGGER " + schema + "." + name + "_INSERT; DROP TRIGGER " + schema + "." + name + "_UPDATE;";
    } else {
      return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(engine->db(), run.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      *out = std::string("ERROR: ") + (error ? error : "the constraint's triggers");
      sqlite3_free(error);
      return true;
    }
    out->clear();
    return true;
  }
  // Whether the user holds the right on the table ("OWNER.TABLE"), as its owner or granted.
  std::string right(const std::string& who, const std::string& table, const std::string& what) const {
    const std::string name = upper(table), u = upper(who);
    const bool held = name.rfind(u + ".", 0) == 0 || u == "VYR" || grants.count({u, name, upper(what)}) ||
                      grants.count({"PUBLIC", name, upper(what)});
    return held ? "true" : "false";
  }
  // The rows of a table as the bed lists them (binary columns as lower-case hex).
  std::string listed(const vyr::testing::ServerTestBed::RowList& l) {
    sync_registry();
    std::string select;
    for (const std::string& c : l.columns) {
      const auto col = vyr::testing::ServerTestBed::listed_column(c);
      if (!col.form.empty() && col.form != "hex") return "ERROR: the raster model reads no " + c;
      const std::string value = col.form == "hex" ? "lower(hex(" + col.column + "))" : col.column;
      select += (select.empty() ? "" : " || '\x1f' || ") + ("coalesce(" + value + ", '')");
    }
    const std::string sql = "SELECT " + select + " FROM " + l.table + (l.where.empty() ? "" : " WHERE " + l.where) +
                            (l.order.empty() ? "" : " ORDER BY " + l.order);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(engine->db(), engine->rewritten(sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
      return std::string("ERROR: ") + sqlite3_errmsg(engine->db());
    std::string out;
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      for (size_t at = row.find('\x1f'); at != std::string::npos; at = row.find('\x1f', at + l.column_sep.size()))
        row.replace(at, 1, l.column_sep);
      out += (first ? "" : l.row_sep) + row;
      first = false;
    }
    sqlite3_finalize(st);
    return out;
  }
  // Base tables (or, with `any`, views too) of that name in the schema ("" any schema).
  int64_t count_tables(const std::string& schema, const std::string& table, bool any) const {
    int64_t n = 0;
    for (const std::string& s : {std::string("VYR"), std::string("EDITOR1"), std::string("EDITOR2")}) {
      if (!schema.empty() && upper(schema) != s) continue;
      sqlite3_stmt* st = nullptr;
      const std::string sql = "SELECT count(*) FROM \"" + s + "\".sqlite_master WHERE type IN ('table'" +
                              (any ? std::string(",'view'") : "") + ") AND upper(name) = upper(?)";
      if (sqlite3_prepare_v2(engine->db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n += sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      if (any)
        for (const auto& [name, seq] : sequences) n += name == s + "." + upper(table);
    }
    return n;
  }
};

// The raster model of the running case, null when it keeps none.
inline std::shared_ptr<OraRasterModel>& case_raster_model() {
  static std::shared_ptr<OraRasterModel> model;
  return model;
}

}  // namespace vyr::ora::testing
