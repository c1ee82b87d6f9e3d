// The server suite's test bed on SQL Server, over the scripted ODBC driver: no DBMS runs
// here. A case the bed scripts by hand has the statements its server sends scripted,
// with their answers (test_bed/mss_bed_scripts.h); a case on the model runs on SQL
// Server's model of its DBMS (test_bed/mss_model.h), which holds the engine's tables as
// the back-end's install makes them and answers the server's statements from them. The
// driver's faults (a statement neither scripted nor known to the model, a scripted one
// never sent, a text the T-SQL grammar rejects) fail the case; the cases whose exports
// the manifest lists are skipped before they reach the bed.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "vyr/column_def.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

#include "mss_session_script.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/mss_model.h"
#include "test_bed/mss_model_cases.h"
#include "test_bed/st_raster_value.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/model_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/testing/xml_element_texts.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::sqlserver::server_bed {

class SqlServerServerTestBed : public vyr::testing::ScriptedModelServerTestBed {
 public:
  SqlServerServerTestBed() : ScriptedModelServerTestBed(vyr_test_path(VYR_BACKEND_MANIFEST), mssbed::dialect()) {}
  ~SqlServerServerTestBed() override {
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 protected:
  // The ids as VYR_get_primary_oid hands them out: the generator's base moved past them;
  // the rows as the registration procedure writes them.
  std::string model_draw_connection_id() override {
    const std::string base = on_model_.sql("SELECT base_id FROM vyr.VYR_object_ids WHERE id_type = 12", "vyr");
    if (std::atoll(base.c_str()) <= 0) return "ERROR: no connection id generator: " + base;
    const std::string e = on_model_.sql("UPDATE vyr.VYR_object_ids SET base_id = base_id + 1 WHERE id_type = 12", "vyr");
    return e.rfind("ERROR", 0) == 0 ? e : base;
  }
  std::string model_process_row(const std::string& user, int64_t id) override {
    const std::string e = on_model_.sql(
        "INSERT INTO vyr.VYR_process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, "
        "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed, "
        "table_name) VALUES (" + std::to_string(id) + ", 51, 1, GETDATE(), 0, 0, 0, 0, 0, 0, 0, 0, '" + user +
            "', 'Y', 'Linux', 'node', 'N', 'tempdb.held')",
        user);
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

 public:
  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // The engine's objects are the script's answers, or the model's tables as the
    // install's transcript makes them: the driver is all there is to set up.
    dir_ = msstest::make_temp_dir();
    // Every case is held to the values its statements bind.
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(msstest::odbc_dir(), msstest::registered_drivers());
    if (!odbc_->ok()) *why = odbc_->why();
    // The bed's users log in with their passwords; another password is refused as the
    // DBMS refuses a login.
    for (const std::string& user : {admin_user(), std::string("editor1"), std::string("editor2")})
      odbc_->login(user.c_str(), password(user).c_str(), "28000", 18456,
                   ("Login failed for user '" + user + "'.").c_str());
    // The id generators' table is there before the transcript begins.
    install_ = {mssbed::resource_table(vyr_test_path(VYR_MSS_SQL_DIR) + "/generators/VYR_object_ids.sql", why)};
    for (mssbed::InstallStep& s : mssbed::install_steps(vyr_test_path(VYR_ROAD_DATA) + "/setup_install.script", why))
      install_.push_back(std::move(s));
    return odbc_->ok() && why->empty();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    // The case before reported what it left at its end (EndCase).
    odbc_->discard();
    mssbed::running_driver() = odbc_.get();
    auto script = mssbed::scripts().find(suite_case);
    modelled_ = script == mssbed::scripts().end();
    if (!modelled_) {
      mssbed::Bed bed{*odbc_};
      script->second(bed);
      return CaseStart::kReady;
    }
    if (auto gap = mssbed::named_gaps().find(suite_case); gap != mssbed::named_gaps().end()) {
      modelled_ = false;
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    if (!mssbed::on_model(suite_case)) {
      modelled_ = false;  // a skipped case has no end: the next one starts as none
      *why = "the scripted SQL Server bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    if (std::string e = install(); !e.empty()) {
      modelled_ = false;
      *why = "the SQL Server model: " + e;
      return CaseStart::kFailed;
    }
    odbc_->model(&model_);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    *why = odbc_->faults();
    odbc_->model(nullptr);
    const bool modelled = modelled_;
    modelled_ = false;
    if (modelled) {
      vyr::testing::ModelBed::report(*odbc_, why);
    } else if (!why->empty()) {
      *why += "the statements sent:\n" + odbc_->statements() + "the values bound:\n" + odbc_->params_log();
    }
    std::string grammar;
    if (!msstest::tsql_grammar_accepts(odbc_->statements(), dir_, &grammar)) *why += grammar;
    return why->empty();
  }

  // A geometry column (spatial kind 2); the filter text binds its search shape as WKB.
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    *kind = 2;
    *search_as_text = false;
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.make_spatial_table(owner, table, rows);
  }
  // The relation by the geometry type's own methods, as a client of the DBMS asks it.
  std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    auto number = [](double v) {
      std::ostringstream out;
      out.precision(17);
      out << v;
      return out.str();
    };
    const std::string x0 = number(box[0]), y0 = number(box[1]), x1 = number(box[2]), y1 = number(box[3]);
    const std::string shape = "geometry::STGeomFromText('POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " + y0 + ", " +
                              x1 + " " + y1 + ", " + x0 + " " + y1 + ", " + x0 + " " + y0 + "))', 4326)";
    static const std::map<std::string, std::string> methods = {
        {"envelope", "STEnvelope().STIntersects"}, {"intersects", "STIntersects"}, {"touches", "STTouches"},
        {"overlaps", "STOverlaps"}, {"crosses", "STCrosses"}, {"within", "STWithin"}, {"contains", "STContains"}};
    std::string where;
    if (!relation.empty()) {
      const auto m = methods.find(relation);
      if (m == methods.end()) return "ERROR: no relation " + relation;
      where = " WHERE shape." + m->second + "(" + shape + ") = 1";
    }
    return on_model_.list("SELECT objectid FROM " + table + where + " ORDER BY objectid", admin_user(), "", ",");
  }
  // "owner.table", or one of the engine's tables by its short name.
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    if (!modelled_) return -1;
    return on_model_.count_rows(table.find('.') == std::string::npos ? "vyr.VYR_" + table : table, condition,
                                admin_user());
  }
  // The model keeps no grants: its catalogue lists every table.
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("INFORMATION_SCHEMA.TABLES",
                                "TABLE_TYPE = 'BASE TABLE' AND TABLE_NAME = '" + table + "'" +
                                    (schema.empty() ? "" : " AND TABLE_SCHEMA = '" + schema + "'"),
                                admin_user());
  }
  std::string table_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND "
                              "TABLE_SCHEMA = '" + schema + "' ORDER BY LOWER(TABLE_NAME)",
                          admin_user(), "", ",");
  }
  std::string view_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT v.name FROM sys.views v JOIN sys.schemas s ON s.schema_id = v.schema_id WHERE "
                              "s.name = '" + schema + "' ORDER BY LOWER(v.name)",
                          admin_user(), "", ",");
  }
  // The rebuilds the model counted of the index or of all its table's; an index the
  // catalogue lists is usable (the model disables none).
  std::string index_build_mark(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    if (index_usable(schema, table, index) != "t") return "";
    return on_model_.list("SELECT count(*) FROM vyr_model_index_builds WHERE schema_name_ = '" + schema +
                              "' AND table_name = '" + table + "' AND index_name IN ('ALL', '" + index + "')",
                          admin_user(), "", ",");
  }
  std::string index_usable(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string names = table_indexes(schema, table);
    if (names.rfind("ERROR", 0) == 0) return names;
    const std::string wanted = "," + index + ",";
    std::string listed = "," + names + ",";
    for (char& ch : listed) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return listed.find(wanted) != std::string::npos ? "t" : "f";
  }
  // The model keeps no locks of its own: a lock lives in a session, and there is none
  // while the driver holds no connection open.
  std::string lock_table_at_once(const std::string&, const std::string&) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return vyr::testing::ModelBed::lock_table_at_once(*odbc_);
  }
  // Storage texts: an index's fill factor; a table, which keeps none, is made on a
  // filegroup named by the mark (one a real bed makes first).
  std::string storage_text(bool index, int mark) const override {
    return index ? "WITH FILLFACTOR = " + std::to_string(mark) : "ON [vyr_fg_" + std::to_string(mark) + "]";
  }
  static std::string storage_of_kept(const std::string& kept) {
    static const std::string group = "vyr_fg_";
    std::string lower = kept;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return lower.rfind(group, 0) == 0 ? kept.substr(group.size()) : kept;
  }
  std::string storage_mark(const std::string& schema, const std::string& relation) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return storage_of_kept(on_model_.sql("SELECT storage FROM vyr_model_storage WHERE schema_name_ = '" + schema +
                                             "' AND name = '" + relation + "'",
                                         admin_user()));
  }
  std::string indexes_with_storage(const std::string& schema, const std::string& table,
                                   const std::string& pattern) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT i.name || ':' || CASE WHEN i.is_unique = 1 THEN 'true' ELSE 'false' END || ':' || "
                              "coalesce((SELECT k.storage FROM vyr_model_storage k WHERE k.schema_name_ = '" + schema +
                              "' AND k.name = i.name), '') FROM sys.indexes i JOIN sys.objects o ON o.object_id = "
                              "i.object_id WHERE SCHEMA_NAME(o.schema_id) = '" + schema + "' AND o.name = '" + table +
                              "' AND lower(i.name) LIKE lower('" + pattern + "') ORDER BY i.name",
                          admin_user(), "", ",");
  }
  // The history's twin of an index carries "_h".
  std::string history_index_name(const std::string& index, const std::string&) const override { return index + "_h"; }
  // T-SQL's words for a case's own DDL.
  std::string add_unchecked_check_sql(const std::string& table, const std::string& name,
                                      const std::string& clause) const override {
    return "ALTER TABLE " + table + " WITH NOCHECK ADD CONSTRAINT " + name + " CHECK (" + clause + ")";
  }
  std::string add_column_sql(const std::string& table, const std::string& column,
                             const std::string& type) const override {
    return "ALTER TABLE " + table + " ADD " + column + " " + type + " NULL";
  }
  std::string indexes_on_column(const std::string& schema, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT l.name || ':' || CASE WHEN l.\"unique\" = 1 THEN 'true' ELSE 'false' END FROM "
                              "pragma_index_list('" + table + "', '" + schema + "') l WHERE lower((SELECT "
                              "group_concat(c.name, ',') FROM pragma_index_info(l.name, '" + schema + "') c)) = lower('" +
                              column + "') AND l.name NOT LIKE 'sqlite%' ORDER BY l.name",
                          admin_user(), "", ",");
  }
  // The columns of each index as SQLite keeps them.
  std::string count_indexes_on(const std::string& schema, const std::string& table, const std::string& columns) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT count(*) FROM pragma_index_list('" + table + "', '" + schema + "') l WHERE lower((SELECT "
                             "group_concat(c.name, ',') FROM (SELECT name FROM pragma_index_info(l.name, '" + schema +
                             "') ORDER BY seqno) c)) = lower('" + columns + "')",
                         admin_user());
  }
  // The model keeps of the T-SQL triggers those of raster columns, as SQLite's of the
  // table's schema.
  std::string trigger_tables(const std::string& schema, const std::string& trigger) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT tbl_name FROM " + schema + ".sqlite_master WHERE type = 'trigger' AND name = '" +
                              trigger + "' COLLATE NOCASE ORDER BY lower(tbl_name)",
                          admin_user(), "", ",");
  }
  // The model's catalogue lists its tables and views; it makes no sequences, as the
  // back-end keeps none (its ids come from the tables' own rows).
  int64_t count_relations(const std::string& schema, const std::string& name) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("sys.objects", "schema_name_ = '" + schema + "' AND name = '" + name + "'",
                                admin_user());
  }
  std::string table_columns(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" + schema +
                              "' AND TABLE_NAME = '" + table + "' ORDER BY ORDINAL_POSITION",
                          admin_user(), "", ",");
  }
  std::string table_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT i.name FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id WHERE "
                              "SCHEMA_NAME(o.schema_id) = '" + schema + "' AND o.name = '" + table +
                              "' AND i.name IS NOT NULL AND i.name NOT LIKE 'sqlite%' ORDER BY i.name",
                          admin_user(), "", ",");
  }
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT CASE WHEN DATA_TYPE IN ('int', 'smallint', 'bigint', 'tinyint') THEN 'integer' WHEN "
                         "DATA_TYPE IN ('varchar', 'nvarchar', 'char', 'nchar', 'text', 'ntext') THEN 'text' WHEN "
                         "DATA_TYPE IN ('varbinary', 'binary', 'image') THEN 'bytes' ELSE DATA_TYPE END FROM "
                         "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" + schema + "' AND TABLE_NAME = '" + table +
                             "' AND COLUMN_NAME = '" + column + "'",
                         admin_user());
  }
  // The full-text search of the documents' text, or of the index values' texts.
  int64_t text_search_rows(const std::string& table, const std::string& word) override {
    if (!modelled_) return -1;
    const bool values = table.find(".vyr_xml_idx") != std::string::npos;
    return on_model_.count_rows(table, std::string("CONTAINS(") + (values ? "text_tag" : "xml_doc_val") + ", '\"" + word +
                                           "\"')", admin_user());
  }
  // A primary key is the table's constraint of that type (its index named after it).
  std::string secondary_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT i.name FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id WHERE "
                              "SCHEMA_NAME(o.schema_id) = '" + schema + "' AND o.name = '" + table +
                              "' AND i.is_primary_key = 0 AND i.name IS NOT NULL AND i.name NOT LIKE 'sqlite%' AND "
                              "i.name NOT IN (SELECT CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE "
                              "TABLE_SCHEMA = '" + schema + "' AND TABLE_NAME = '" + table +
                              "' AND CONSTRAINT_TYPE = 'PRIMARY KEY') ORDER BY i.name",
                          admin_user(), "", ",");
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("INFORMATION_SCHEMA.TABLE_CONSTRAINTS",
                                "TABLE_SCHEMA = '" + schema + "' AND TABLE_NAME = '" + table +
                                    "' AND CONSTRAINT_TYPE = 'PRIMARY KEY'",
                                admin_user());
  }
  // The DBMS refuses such a document with error 9400, its text "XML parsing: ...".
  std::string xml_parse_refusal_mark() const override { return "XML parsing:"; }
  // The DBMS's value() of the element's text, read here by parsing each stored document.
  std::string xml_element_texts(const std::string& user, const std::string& table, const std::string& key,
                                const std::string& column, const std::string& element) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return vyr::testing::xml_element_texts_of(
        on_model_.list("SELECT " + key + ", " + column + " || '' FROM " + table + " ORDER BY " + key, user, "\x1f",
                       "\x1e"),
        element);
  }
  int64_t count_constraints(const std::string& table, const std::string& name) override {
    if (!modelled_) return -1;
    const size_t dot = table.find('.');
    return on_model_.count_rows("INFORMATION_SCHEMA.TABLE_CONSTRAINTS",
                                "TABLE_SCHEMA = '" + table.substr(0, dot) + "' AND TABLE_NAME = '" +
                                    table.substr(dot + 1) + "' AND lower(CONSTRAINT_NAME) = lower('" + name + "')",
                                admin_user());
  }
  // The DBMS keeps the full-text indexes apart from the others.
  std::string xml_side_indexes(int32_t column_id) const override {
    const std::string n = std::to_string(column_id);
    return "xml_doc" + n + "_ix,xmlix" + n + "_db,xmlix" + n + "_id,xmlix" + n + "_st,xmlix" + n + "_tg";
  }
  // The ST_Raster type is the engine's, installed with its library: the model describes
  // a column of it by the type's name.
  std::string make_st_raster_type(const std::string&) override {
    return modelled_ ? "" : "ERROR: the case's statements are scripted by hand";
  }
  // The model keeps no column types to change: the column is made again in the type,
  // without the index of its raster ids (a value of the type is not indexed).
  std::string to_st_raster_column(const std::string& table, const std::string& column, int32_t column_id) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string index = "vyr_rix_" + std::to_string(column_id);
    const std::string indexes = "," + table_indexes(table.substr(0, table.find('.')), table.substr(table.find('.') + 1)) + ",";
    if (indexes.find("," + index + ",") != std::string::npos)
      if (std::string e = on_model_.sql("DROP INDEX " + index + " ON " + table, admin_user()); !e.empty()) return e;
    for (const std::string& text :
         {"ALTER TABLE " + table + " DROP COLUMN " + column, "ALTER TABLE " + table + " ADD " + column + " ST_Raster NULL",
          "UPDATE vyr.VYR_raster_columns SET rastercolumn_mask = rastercolumn_mask | 196608 WHERE rastercolumn_id = " +
              std::to_string(column_id)})
      if (std::string e = on_model_.sql(text, admin_user()); !e.empty()) return e;
    return "";
  }
  std::string st_raster_value_hex(int32_t mark, int32_t column_id,
                                  const std::vector<QO_RASTERBAND>& bands) const override {
    if (bands.empty()) return "ERROR: a value without bands";
    std::string hex;
    for (unsigned char ch : mssbed::st_raster_value(bands, mark, column_id)) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    return hex;
  }
  std::string bytes_literal(const std::string& hex) const override { return "0x" + hex; }
  std::string bytes_type() const override { return "varbinary(max)"; }
  // The view's edits are its INSTEAD OF triggers.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    return view_edit_rights_of_triggers(user, view);
  }
  // The rows in T-SQL, a point's coordinates by its methods.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      if (f.form == "x" || f.form == "y") {
        const std::string coordinate = f.column + (f.form == "x" ? ".STX" : ".STY");
        value = f.decimals ? "LTRIM(STR(" + coordinate + ", 38, " + std::to_string(f.decimals) + "))"
                           : "CAST(ROUND(" + coordinate + ", 0) AS int)";
      } else if (f.form == "hex") {
        value = "LOWER(CONVERT(varchar(max), " + f.column + ", 2))";
      } else if (f.form == "type") {
        value = "UPPER(" + f.column + ".STGeometryType())";
      } else if (f.form == "points") {
        value = f.column + ".STNumPoints()";
      } else if (f.form == "text") {
        value = f.column + ".STAsText()";
      }
      columns += (columns.empty() ? "" : ", ") + value;
    }
    return on_model_.list("SELECT " + columns + " FROM " + l.table + (l.where.empty() ? "" : " WHERE " + l.where) +
                              (l.order.empty() ? "" : " ORDER BY " + l.order),
                          l.user.empty() ? admin_user() : l.user, l.column_sep, l.row_sep);
  }
  bool engine_in_dbms() const override { return modelled_; }
  // A case on the model answers from this process only: a server process would not
  // reach it, so its servers are direct-connect threads. Before a case starts (a case
  // that needs a process is asked then) the back-end serves processes, and the bed
  // holds no statements for one.
  bool serves_server_processes() const override { return !modelled_; }
  // The owner's table registered with engine row ids (the registration's id from the
  // install's generator), its spatial reference and its layer, the names stored as the
  // back-end stores them (the registration's owner is the login's name, the other names
  // upper-cased). The keyword's GEOMETRY_STORAGE picks the layer's storage, as the
  // back-end's layer add does: the DBMS's geometry type, or the binary one, whose shape
  // column holds the feature's id in f<n> and whose grid index is s<n>, made as the
  // back-end makes them (one level of 1 plane unit).
  std::string make_layer(const LayerSetup& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    constexpr int32_t kNativeGeometry = 0x8000000, kBinaryFeatures = 0x1000000;
    const std::string owner = upper(l.owner), table = upper(l.table), column = upper(l.spatial_column);
    const std::string id = std::to_string(l.layer_id);
    bool binary = false;
    if (!l.keyword.empty()) {
      const std::string storage = on_model_.sql("SELECT config_string FROM vyr.VYR_dbtune WHERE keyword = '" +
                                                    l.keyword + "' AND parameter_name = 'GEOMETRY_STORAGE'",
                                                admin_user());
      if (storage.empty() || storage.rfind("ERROR", 0) == 0)
        return "ERROR: no GEOMETRY_STORAGE under keyword " + l.keyword + ": " + storage;
      binary = upper(storage) == "VYRBINARY";
    }
    if (binary) {
      const std::string e = on_model_.sql(
          "ALTER TABLE " + l.owner + "." + l.table + " ALTER COLUMN " + l.spatial_column + " INTEGER; "
          "CREATE TABLE " + l.owner + ".f" + id + " (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT "
          "NOT NULL, eminx DOUBLE PRECISION NOT NULL, eminy DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, "
          "emaxy DOUBLE PRECISION NOT NULL, eminz DOUBLE PRECISION NULL, emaxz DOUBLE PRECISION NULL, min_measure "
          "DOUBLE PRECISION NULL, max_measure DOUBLE PRECISION NULL, area DOUBLE PRECISION NOT NULL, len DOUBLE "
          "PRECISION NOT NULL, points VARBINARY(MAX)); "
          "ALTER TABLE " + l.owner + ".f" + id + " ADD CONSTRAINT f" + id + "_pk PRIMARY KEY NONCLUSTERED (fid); "
          "CREATE TABLE " + l.owner + ".s" + id + " (sp_fid INTEGER NOT NULL, gx INTEGER NOT NULL, gy INTEGER NOT "
          "NULL, eminx INTEGER NOT NULL, eminy INTEGER NOT NULL, emaxx INTEGER NOT NULL, emaxy INTEGER NOT NULL); "
          "ALTER TABLE " + l.owner + ".s" + id + " ADD CONSTRAINT s" + id + "_pk PRIMARY KEY NONCLUSTERED (gx, gy, "
          "eminx, eminy, emaxx, emaxy, sp_fid); "
          "CREATE INDEX s" + id + "_ix2 ON " + l.owner + ".s" + id + " (sp_fid)",
          l.owner);
      if (e.rfind("ERROR", 0) == 0) return e;
    }
    const std::string reg = on_model_.sql("SELECT base_id FROM vyr.VYR_object_ids WHERE id_type = 6", admin_user());
    if (std::atoi(reg.c_str()) <= 0) return "ERROR: no registration id: " + reg;
    const std::string srid = on_model_.sql("SELECT COALESCE(MAX(srid), 0) + 1 FROM vyr.VYR_spatial_references",
                                           admin_user());
    const std::string e = on_model_.sql(
        "UPDATE vyr.VYR_object_ids SET base_id = base_id + 1 WHERE id_type = 6; "
        "UPDATE vyr.VYR_object_ids SET base_id = " + id + " + 1 WHERE id_type = 5 AND base_id <= " + id + "; "
        "INSERT INTO vyr.VYR_table_registry (registration_id, database_name, table_name, owner, rowid_column, "
        "object_flags, registration_date, minimum_id) VALUES (" + reg + ", 'GISDB', '" + table + "', '" + l.owner +
        "', '" + upper(l.rowid_column) + "', " + std::to_string(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER) +
        ", 1700000000, 1); "
        "INSERT INTO vyr.VYR_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
        "object_flags, srtext) VALUES (" + srid + ", -1000, -1000, 100, -100000, 10000, -100000, 10000, 1, 'UNKNOWN'); "
        "INSERT INTO vyr.VYR_layers (layer_id, description, database_name, table_name, owner, spatial_column, eflags, "
        "layer_mask, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, cdate, layer_config, minimum_id, srid, "
        "base_layer_id) VALUES (" +
            id + ", '" + l.table + "', 'GISDB', '" + table + "', '" + owner + "', '" + column + "', " +
            std::to_string((binary ? kBinaryFeatures : kNativeGeometry) | l.shape_types) + ", 0, " +
            (binary ? "1" : "-2") + ", 0, 0, 0, 0, 10, 10, 1700000000, " +
            (l.keyword.empty() ? "NULL" : "'" + l.keyword + "'") + ", 1, " + srid + ", 0)",
        admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }
  // The model's server reads local time in the process's zone, as the back-end assumes
  // of its DBMS: the change stamps the install wrote in the zone before are the clock's
  // now in the new one, so that no stamp lies hours ahead of it.
  std::string set_time_zone(const std::string&) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string e = on_model_.sql(
        "UPDATE vyr.VYR_tables_modified SET time_last_modified = datetime('now', 'localtime')", admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }
  int64_t dbms_clock() override {
    if (!modelled_) return -1;
    const std::string n = on_model_.sql("SELECT CAST(strftime('%s', 'now') AS INTEGER)", admin_user());
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  // A versioned table's history keeps the server's local time, and its current versions
  // the first second of the last day of 9999.
  std::string history_moment(int64_t seconds) const override { return moment_text(seconds, true); }
  std::string history_open_to_date() const override { return "9999-12-31 00:00:00"; }
  // A layer's spatial index, as the model's catalogue lists it in lower case.
  std::string layer_index(int32_t layer_id) const override { return "s" + std::to_string(layer_id) + "_idx"; }
  // A layer on a shape column already there gets its SRID check alone: the back-end
  // builds the native index with a history table's layer or at a return to normal I/O.
  bool layer_indexed_when_made() const override { return false; }
  // SQL Server's geometry type declares no system.
  bool layer_takes_column_system() const override { return false; }
  // The model's install keeps the binary storage keyword.
  std::string grid_index_keyword() const override { return modelled_ ? "VYRBINARY" : ""; }
  bool made_layers_grid_indexed() const override { return modelled_; }
  // The edit runs in a transaction of a session of its own, lost before its commit: the
  // model undoes it as the DBMS undoes a lost session's work.
  std::string lost_uncommitted_edit(const std::string& user, const std::string& insert) override {
    return model_lost_uncommitted_edit(user, insert);
  }
  // The model refuses the commits themselves (the DBMS checks no rule at a commit).
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const size_t dot = table.find('.');
    if (dot == std::string::npos) return "ERROR: no owner in " + table;
    model_.refuse_commits_into(table.substr(0, dot), table.substr(dot + 1), refused);
    return "";
  }
  // The DBMS keeps rights on whole tables: the back-end grants the delta tables all four
  // rights with any right to write the table, and guards a version's states in its
  // multiversioned views only, so a grantee's own SQL reads and writes the rows of every
  // state.
  StateRowGuard state_row_guard() const override { return {.writes_refused = false, .reads_filtered = false}; }
  // The XML and raster grants are GRANTs on the side tables whole, UPDATE widened to
  // INSERT and DELETE: SQL Server keeps no guard of a protected version's rows there, so
  // what a grantee may do is what its grant on the table says.
  std::string protected_side_write(const std::string& user, const std::string& table, const std::string& right,
                                   const std::string& sql) override {
    return ScriptedServerTestBed::protected_side_write(user, table, right, sql);
  }
  // A refused row ends its own statement only: the transaction goes on with the rows
  // before it, and the server leaves a user transaction to the user.
  RefusedRowRules refused_row_rules() const override { return {.late_failure_rolls_back = false}; }
  // The message names the check (an unnamed one by its table and column), the table and
  // the column, not the row.
  std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string& table,
                                               const std::string& column, int64_t row_id,
                                               const std::string& value) const override {
    (void)row_id, (void)value;
    return {"conflicted with the CHECK constraint \"" + mssbed::mss_unnamed_check_prefix(table, column),
            "table \"" + owner + "." + table + "\", column '" + column + "'"};
  }
  // An untyped geometry column takes any shape; the key and the text's width are the
  // refusals. A failed array keeps the rows the server ran before the refused one (a
  // refusal ends its own statement only), so the refused row goes alone.
  BatchRefusals batch_refusals() const override {
    return {.strict_columns = "objectid integer PRIMARY KEY, descr varchar(40), shape geometry"};
  }
  std::string narrow_text_sql(int32_t width) const override {
    return "SET LOCK_TIMEOUT 10000; ALTER TABLE editor1.strict ALTER COLUMN descr varchar(" + std::to_string(width) +
           ")";
  }
  // A duplicate key is 2627; a text too wide 8152 (2628 where the DBMS names the column),
  // both saying the data would be truncated.
  std::string batch_refusal_mark(BatchFault fault, int64_t id) const override {
    (void)id;
    switch (fault) {
      case BatchFault::kDuplicateId: return "Cannot insert duplicate key in object";
      case BatchFault::kTooLongText: return "String or binary data would be truncated";
      case BatchFault::kAreaInPointColumn: return "";
    }
    return "";
  }
  // The geometry type's methods name a native layer's attributes.
  std::string own_text(const std::string& request, const std::string& shared) const override {
    if (request == "shape attribute 10 of the edit cases' layer") return "shape.STArea()";
    // The registration as the model keeps it: the session's database name, the owner as
    // the server wrote it.
    if (request == "table of editor1's XML column books.doc as its registration qualifies it")
      return "GISDB.editor1.BOOKS";
    // The client's numbered columns are IDENTITY columns.
    if (request == "type of an integer column the DBMS numbers on insert") return "integer IDENTITY(1,1)";
    // A row's own number goes into an identity column only while the table's
    // IDENTITY_INSERT is on.
    if (request == "rows of editor1.tickets bringing their own numbers")
      return "SET IDENTITY_INSERT editor1.tickets ON; " + shared + "; SET IDENTITY_INSERT editor1.tickets OFF";
    return shared;
  }
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    static const std::map<std::string, int32_t> own = {
        // The geometry type has no method for a shape's least x.
        {"shape attribute 2 of the edit cases' layer", QO_OPERATION_NOT_AVAILABLE},
        // Keeping an identity in step names no column: it sets the table's IDENTITY_INSERT
        // off, which holds for any column of a table with an identity, and which the DBMS
        // refuses (8106) on a table without one.
        {"identity kept in step on a text column", 0},
        {"identity kept in step on a column the DBMS does not number", QO_DB_IO_ERROR},
        // The edit view's name held by another object is the DBMS's object, not one of
        // the engine's: the back-end answers its DBMS code (and renames the table back).
        {"rename of a table archived in place whose edit view's name is taken", QO_DBMS_OBJECT_EXISTS},
        // A buffered row names only its raster's id: no raster record, so no ST_Raster
        // value to write (the value writer's answer for a record without bands).
        {"buffered raster id of an ST_Raster column", QO_INVALID_PARAM_VALUE},
        // Every row a state update writes carries write mark 0, the row's version changed
        // in place in its own state too.
        {"write mark of a row's version changed in place in its state", 0},
        // A native layer's shape column missing from the table altered for it is added
        // (on a history table too), so the layer is made.
        {"layer made over a history table without its shape column", 0},
        // The administrator owns the database (db_owner): the DBMS gives it every right
        // on every table, whatever the table's grants.
        {"an exclusive table lock of the administrator who may only read the table", 0},
        // The layer's SRID is read from the column's shapes first: any failure of that
        // read, a missing table's too, is a reference that differs.
        {"layer made on a table that does not exist", QO_COORDREF_MISMATCH},
        // A describe that fails is tried again with the next layer table's spatial
        // column joined: the join's failure (its feature table is not there) is the
        // answer.
        {"layer query of a column the table does not have", QO_TABLE_NOEXIST},
        // The registration's row-id generator keeps its ids in a table i<n>, made with the
        // registration: the dependent tables list it first.
        {"ids table listed among a registration's dependent tables", 1},
        // A native layer's spatial index back in normal mode is SQL Server's own grid.
        {"first grid size of a normal native layer's spatial index", -6},
        // The geometry and geography types hold 64-bit coordinates only.
        {"layer of the DBMS's type asked at basic precision made at high precision", 1},
        // A layer in the DBMS's geometry type keeps no statistics of the engine's.
        {"layer statistics of a native layer", QO_REDUCED_BUILD},
        // The column is looked up among the XML columns before its table among the
        // query's: a table that is neither has no XML column.
        {"XML search: a property of a table outside the query", QO_NOT_XML_COLUMN},
        {"XPath search: a table outside the query", QO_NOT_XML_COLUMN},
        // A predicate holding a group does not fit the subquery form: its documents come
        // from log files, where a text compared with "=" is the tag's whole value.
        {"XPath search: a group in a predicate read by a subquery", 0},
        // NVARCHAR and NVARCHAR(max) are types of their own.
        {"described type of a wide text", DB_CT_NSTRING},
        {"described type of a wide long text", DB_CT_NCLOB},
        // The procedure clearing the marks of saved tables checks no administrator: the
        // table's owner, holding every right on it, saves its state.
        {"save to the base table by the table's owner", 0},
        // A nullable column is added without a default: its rows hold NULL.
        {"rows given the nil id by a new nullable global-id column", 0},
        // A storage migration needs a keyword; DEFAULTS names GEOMETRY, the storage of a
        // layer in the DBMS's type, so nothing is left to do.
        {"storage migration without a keyword", QO_DBTUNE_KEYWORD_NOTFOUND},
        {"storage migration to the DEFAULTS storage", 0},
        // A column's extent is read by its spatial kind, 2 for geometry (any kind but 1
        // and 2 is refused).
        {"spatial kind of a geometry column's extent", 2},
        // A query's shape values are its shape type, spatial kind, SRID and z/m flags.
        {"place of the SRID among a query's shape values", 2},
        // Relation 1 is the DBMS's primary filter, offered like the others.
        {"spatial filter text of relation 1", 0},
        // The trim's catalogue procedures check no owner: the server's own checks let a
        // user trim the states the user owns.
        {"trim of a user's own states by the user", 0},
        // The attribute migration is served and does nothing.
        {"attribute binary storage migration", 0},
        // SELECT stays while the grantee holds UPDATE, INSERT or DELETE: a revoke of SELECT
        // alone leaves nothing to revoke.
        {"revoke of SELECT while the grantee holds another right", QO_NOTHING_TO_REVOKE},
        // Schemas are the DBMS's XML schema collections, named as delimited identifiers:
        // "http://x/s.xsd" names the collection xsd in a schema "http://x/s" the database
        // does not have, which the DBMS refuses; a collection that is not there is -485.
        {"XML schema made under its location's name", QO_DB_IO_ERROR},
        {"XML schema replaced that does not exist", QO_XML_SCHEMA_NOEXIST},
        {"XML schema described that does not exist", QO_XML_SCHEMA_NOEXIST},
        {"XML schema dropped that does not exist", QO_XML_SCHEMA_NOEXIST},
        // An index definition changes in place: it keeps its id and the tags it keeps
        // theirs (the others make the definition anew).
        {"an altered XML index definition keeps its id and its kept tags' ids", 1},
    };
    const auto it = own.find(request);
    return it == own.end() ? shared : it->second;
  }

  // Start argument 3: the database.
  std::string nls() const override { return "gisdb"; }
  std::string server_part() const override { return "host1"; }
  std::string database() const override { return "gisdb"; }
  // The model's database is case-insensitive: the back-end upper-cases the unquoted
  // owner and table it stores and the database it names.
  std::string expected_name(const std::string& name) const override { return upper(name); }

  // The connections the driver still holds open: the server's, once it ended, none.
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::odbc::ScriptedCounts c = odbc_->counts();
    return c.connects + c.driver_connects - c.disconnects;
  }
  int32_t dbms_id() const override { return VYR_DBMS_SQLSERVER; }

 private:
  // A fresh model holding what the install makes, as its administrator made it.
  // Every case starts from the same install: it is played once, and the cases after the
  // first start from the tables it left.
  std::string install() {
    // The DBMS's transactions: a connection's work waits for its commit.
    model_.keep_transactions(true);
    // The bed reads as another session would: committed rows only, so work a request
    // leaves open on the primary after its answer shows.
    model_.reads_committed(true);
    if (installed_) return model_.restore(*installed_);
    if (std::string e = play_install(); !e.empty()) return e;
    auto taken = std::make_unique<vyr::testing::SqlModel::Snapshot>();
    if (std::string e = model_.snapshot(taken.get()); !e.empty()) return e;
    installed_ = std::move(taken);
    return "";
  }
  std::string play_install() {
    if (std::string e = model_.reset(); !e.empty()) return e;
    if (std::string e = vyr::testing::play_install_steps(model_, install_, admin_user()); !e.empty()) return e;
    // The transcript answers the largest version id as none, though its DEFAULT holds 1:
    // the versions' ids start past the ones the install made, as on a DBMS.
    std::string e = model_.run(
        "UPDATE vyr.VYR_object_ids SET base_id = (SELECT MAX(version_id) + 1 FROM vyr.VYR_versions) WHERE id_type = 9",
        admin_user());
    if (e.rfind("ERROR", 0) == 0) return e;
    // A permission read slower than the threshold makes the back-end keep a cache table
    // of rights (SELECT ... INTO a global temporary table), a form the model does not
    // read: on a loaded machine that would make a case's statements depend on the clock.
    // The bed's instance never caches them (-1, the back-end's own "off").
    e = model_.run("UPDATE vyr.VYR_dbtune SET config_string = '-1' WHERE keyword = 'DEFAULTS' AND parameter_name = "
                   "'PERMISSION_CACHE_THRESHOLD'",
                   admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
  std::vector<mssbed::InstallStep> install_;
  std::unique_ptr<vyr::testing::SqlModel::Snapshot> installed_;
};

}  // namespace vyr::sqlserver::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::sqlserver::server_bed::SqlServerServerTestBed>();
}

namespace {

// A bound moment compares with the clock's text of the same moment as equal: the
// milliseconds stay whole ("...:07.120"), so that an edit stamped in the very millisecond
// of a difference query's moment lies inside the window that ends there.
TEST(MssModelClock, ABoundMomentEqualsTheClocksTextOfIt) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  struct Case {
    const char* bound;   // as the driver writes a timestamp: its fraction in nanoseconds, unpadded
    const char* stored;  // as the clock functions write it
  };
  const Case cases[] = {
      {"2027-01-02 13:00:07.120000000", "2027-01-02 13:00:07.120"},
      {"2027-01-02 13:00:07.5000000", "2027-01-02 13:00:07.005"},
      {"2027-01-02 13:00:07.123456000", "2027-01-02 13:00:07.123456"},
      {"2027-01-02 13:00:07.0", "2027-01-02 13:00:07"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bound);
    vyr::odbc::ScriptedValue v;
    v.c_type = SQL_C_TYPE_TIMESTAMP;
    v.bytes = k.bound;
    const vyr::odbc::ScriptedAnswer a =
        model.execute(std::string("SELECT CASE WHEN '") + k.stored + "' = ? THEN 'same' ELSE 'apart' END", {v}, "vyr");
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
    ASSERT_EQ(1u, a.rows.size());
    EXPECT_EQ("same", a.rows[0].empty() ? "" : a.rows[0][0]);
  }
}

// The model's clock is a DATETIME, as the DBMS's: the back-end takes its offset from the
// clock's read (registration dates and change stamps are the machine's time plus it), so
// a clock described as text put them centuries off.
TEST(MssModelClock, TheDbmsClockIsATimestampOfNow) {
  const std::string dir = msstest::make_temp_dir();
  vyr::odbc::ScriptedOdbc odbc(msstest::odbc_dir(), msstest::registered_drivers());
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");

  const vyr::odbc::ScriptedAnswer described = model.prepare("SELECT GETDATE() ");
  ASSERT_TRUE(described.known) << described.why;
  ASSERT_EQ(described.columns.size(), 1u);
  EXPECT_EQ(described.columns[0].sql_type, SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(described.columns[0].digits, 3);
  // A date function inside an expression is still one; a plain text is not.
  const vyr::odbc::ScriptedAnswer kept = model.execute("SELECT ISNULL(NULL, getdate()), 'x' ", {}, "vyr");
  ASSERT_TRUE(kept.known && !kept.fails) << kept.why << kept.message;
  ASSERT_EQ(kept.columns.size(), 2u);
  EXPECT_EQ(kept.columns[0].sql_type, SQL_TYPE_TIMESTAMP);
  EXPECT_NE(kept.columns[1].sql_type, SQL_TYPE_TIMESTAMP);

  // The back-end's clock over the model: the instance open is scripted, the clock's read
  // is the model's. The driver keeps the logins a server bed run before in the process
  // gave it (with their passwords), so the clock's reader is a user no bed has.
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path((dir + "/vyr_mss.log").c_str(), "a+", &log), 0);
  msstest::Session session;
  session.user = "clockreader";
  msstest::script_session(odbc, session);
  msstest::script_read_only_check(odbc);
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  std::memcpy(hooks.server_part, u"host1", sizeof u"host1");
  DB_INSTANCE* inst = nullptr;
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"gisdb", u"clockreader", u"secret", &hooks, 0, &inst, log), 0)
      << odbc.faults();
  odbc.model(&model);
  int64_t now = 0;
  const int64_t before = int64_t(std::time(nullptr));
  EXPECT_EQ(DB_dbms_current_time(inst, &now), 0);
  const int64_t after = int64_t(std::time(nullptr));
  EXPECT_GE(now, before - 1);
  EXPECT_LE(now, after + 1);
  // Measured once: the next read is the machine's clock and the offset.
  int64_t again = 0;
  EXPECT_EQ(DB_dbms_current_time(inst, &again), 0);
  EXPECT_LE(again - now, 2);
  EXPECT_GE(again, now);
  odbc.model(nullptr);
  DB_instance_close(inst);
  MUB_errlog_close(log);
  EXPECT_EQ(odbc.faults(), "");
  odbc.discard();  // the close's statements are not this test's
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Each connection's transaction on the model: its changes wait for its commit, a
// rollback (or a savepoint's) undoes them, newest first, a refused commit undoes them
// too; the other connections read them at once, the bed's own reads only once committed.
TEST(MssModelTransactions, AConnectionsChangesWaitForItsCommit) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  ASSERT_EQ(model.run("CREATE TABLE editor1.lots (id INTEGER NOT NULL, descr VARCHAR(20)); "
                      "INSERT INTO editor1.lots VALUES (1, 'a'), (2, 'b')",
                      "editor1"),
            "");
  model.keep_transactions(true);
  model.reads_committed(true);
  const std::string rows = "SELECT group_concat(id || descr) FROM (SELECT * FROM editor1.lots ORDER BY id)";
  auto on = [&](int connection, bool in_transaction, const std::string& sql) {
    model.connection(connection, in_transaction);
    const vyr::odbc::ScriptedAnswer a = model.execute(sql, {}, "editor1");
    model.connection(0, false);
    return a.known && !a.fails ? (a.rows.empty() ? std::string() : a.rows[0][0]) : "ERROR: " + a.why + a.message;
  };
  auto edit = [&](int connection) {
    ASSERT_EQ(on(connection, true, "INSERT INTO editor1.lots VALUES (3, 'c')"), "");
    ASSERT_EQ(on(connection, true, "UPDATE editor1.lots SET descr = 'z' WHERE id = 1"), "");
    ASSERT_EQ(on(connection, true, "DELETE FROM editor1.lots WHERE id = 2"), "");
  };
  struct Case {
    const char* what;
    bool commit;
    const char* after;
  } cases[] = {
      {"rolled back", false, "1a,2b"},
      {"committed", true, "1z,3c"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(edit(7));
    EXPECT_EQ(model.run(rows, "editor1"), "1a,2b") << "the bed reads committed rows";
    EXPECT_EQ(on(8, false, rows), "1z,3c") << "another connection reads them at once";
    // Another connection's autocommitted row stays whatever the first one does.
    ASSERT_EQ(on(8, false, "INSERT INTO editor1.lots VALUES (9, 'k')"), "");
    EXPECT_FALSE(model.end_transaction(7, k.commit).fails);
    EXPECT_EQ(model.run(rows, "editor1"), std::string(k.after) + ",9k");
    EXPECT_EQ(on(8, false, rows), std::string(k.after) + ",9k");
    ASSERT_EQ(model.run("DELETE FROM editor1.lots WHERE id = 9", "editor1"), "");
  }
  // A rollback to a savepoint undoes what came after it; the transaction goes on.
  ASSERT_EQ(on(7, true, "INSERT INTO editor1.lots VALUES (4, 'd')"), "");
  model.connection(7, true);
  model.savepoint("kept");
  model.connection(0, false);
  ASSERT_EQ(on(7, true, "INSERT INTO editor1.lots VALUES (5, 'e')"), "");
  ASSERT_EQ(on(7, true, "UPDATE editor1.lots SET descr = 'y' WHERE id = 4"), "");
  model.connection(7, true);
  model.rollback_to_savepoint("kept");
  model.connection(0, false);
  EXPECT_FALSE(model.end_transaction(7, true).fails);
  EXPECT_EQ(model.run(rows, "editor1"), "1z,3c,4d");
  // A commit the DBMS refuses: undone, and said so.
  model.refuse_commits_into("editor1", "lots", true);
  ASSERT_EQ(on(7, true, "INSERT INTO editor1.lots VALUES (6, 'f')"), "");
  ASSERT_EQ(on(7, true, "DELETE FROM editor1.lots WHERE id = 1"), "");
  const vyr::odbc::ScriptedAnswer refused = model.end_transaction(7, true);
  EXPECT_TRUE(refused.fails);
  EXPECT_EQ(refused.sqlstate, "40002");
  EXPECT_EQ(model.run(rows, "editor1"), "1z,3c,4d");
  EXPECT_EQ(model.open_transactions(), 0u);
}

// The shape methods and catalogue views the back-end's statements read, on the model:
// each form answers what the DBMS answers for the same rows.
TEST(MssModelShapes, ShapeMethodsAndIndexCatalogueReadTheRows) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  ASSERT_EQ(model.run("CREATE TABLE editor1.plots (id INTEGER NOT NULL, shape geometry); "
                      "CREATE UNIQUE INDEX plots_ix ON editor1.plots (id); "
                      "INSERT INTO editor1.plots VALUES (1, ST_GeomFromText('POINT(1 1)')), "
                      "(2, ST_GeomFromText('LINESTRING(0 0, 5 5, 9 0)')), "
                      "(3, ST_GeomFromText('POLYGON((20 20, 30 20, 30 30, 20 20))')), (4, NULL)",
                      "editor1"),
            "");
  struct Case {
    const char* what;
    const char* sql;
    const char* bound;  // "" when nothing is bound
    bool shape;         // the bound value a shape's text, else a name
    const char* rows;
  } cases[] = {
      {"points of each shape, by the table's name", "SELECT plots.shape.STNumPoints() FROM editor1.plots ORDER BY id",
       "", false, "1,3,4,"},
      {"points of each shape, bracketed", "SELECT [shape].STNumPoints() FROM editor1.plots ORDER BY id", "", false,
       "1,3,4,"},
      {"the primary filter keeps the shapes meeting the search shape",
       "SELECT id FROM editor1.plots WHERE plots.shape.Filter (?) = 1 ORDER BY id",
       "POLYGON((0 0, 6 0, 6 6, 0 6, 0 0))", true, "1,2"},
      {"a search shape that meets none", "SELECT id FROM editor1.plots WHERE shape.Filter(?) = 1",
       "POLYGON((40 40, 41 40, 41 41, 40 40))", true, ""},
      {"an index is non-clustered", "SELECT type_desc FROM sys.indexes WHERE name = 'plots_ix'", "", false,
       "NONCLUSTERED"},
      {"no clustered index is kept",
       "SELECT name FROM sys.indexes i WHERE i.object_id = object_id('editor1.plots') AND i.type_desc = 'CLUSTERED'",
       "", false, ""},
      {"an index's key columns, counted", "SELECT count(*) FROM sys.index_columns", "", false, "1"},
      {"the key columns of a table's indexes, the table named by a marker",
       "SELECT i.name, c.name FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id AND "
       "i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND ic.column_id = "
       "c.column_id WHERE i.object_id = object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0",
       "[GISDB].[EDITOR1].[PLOTS]", false, "plots_ix"},
      {"the old catalogue without its schema: a column's type and length",
       "SELECT t.name || ' ' || c.length FROM syscolumns c INNER JOIN systypes t ON t.xusertype = c.xusertype INNER "
       "JOIN sysobjects o ON o.id = c.id WHERE o.name = 'plots' ORDER BY c.colid",
       "", false, "int 4,geometry -1"},
      {"the UTC clock as a DATETIME2 is a moment of today",
       "SELECT CASE WHEN CONVERT(DATETIME2, GETUTCDATE()) >= date('now') THEN 'today' END", "", false, "today"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<vyr::odbc::ScriptedValue> bound;
    if (*k.bound) {
      vyr::odbc::ScriptedValue v;
      v.c_type = k.shape ? SQL_C_BINARY : SQL_C_CHAR;
      v.bytes = k.shape ? model.wkb_of_text(k.bound) : std::string(k.bound);
      ASSERT_FALSE(v.bytes.empty());
      bound.push_back(v);
    }
    const vyr::odbc::ScriptedAnswer a = model.execute(k.sql, bound, "editor1");
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
    std::string rows;
    for (const std::vector<std::string>& r : a.rows) rows += (rows.empty() ? "" : ",") + (r.empty() ? "" : r[0]);
    EXPECT_EQ(k.rows, rows);
  }
  // The catalogue procedure lists a user's own table to it, not to another user without
  // a grant.
  for (const char* user : {"editor1", "editor2"}) {
    SCOPED_TRACE(user);
    const vyr::odbc::ScriptedAnswer a = model.execute("{call sp_tables}", {}, user);
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
    bool listed = false;
    for (const std::vector<std::string>& r : a.rows) listed = listed || (r.size() > 2 && r[1] == "editor1" && r[2] == "plots");
    EXPECT_EQ(std::string(user) == "editor1", listed);
  }
}

// A delete through a join on its target's alias takes the target's rows the join meets
// and no other: the repair's removal of redundant delete entries is written so.
TEST(MssModelDeletes, ADeleteThroughAJoinTakesTheRowsItMeets) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  ASSERT_EQ(model.run("CREATE TABLE editor1.d9 (deleted_at INTEGER, row_id INTEGER); "
                      "INSERT INTO editor1.d9 VALUES (1, 10), (2, 10), (3, 20)",
                      "editor1"),
            "");
  const vyr::odbc::ScriptedAnswer a = model.execute(
      "DELETE d1 FROM [GISDB].[editor1].[d9] d1 INNER JOIN (SELECT d.deleted_at, d.row_id FROM (SELECT deleted_at, "
      "row_id FROM [GISDB].[editor1].[d9] WHERE deleted_at > 1) d) d2 ON d1.deleted_at = d2.deleted_at AND d1.row_id "
      "= d2.row_id AND d2.row_id = 10",
      {}, "editor1");
  ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
  EXPECT_EQ(a.row_count, 1);
  EXPECT_EQ(model.run("SELECT group_concat(deleted_at || ':' || row_id) FROM (SELECT * FROM editor1.d9 ORDER BY 1)",
                      "editor1"),
            "1:10,3:20");
}

// The bed's plain SQL meets the statements the dialect handles as the back-end's do (a
// named constraint dropped), and a procedure run as statements reports its last change's
// row count, as SQLRowCount does after the DBMS's procedure: a version's rename counts
// the row it renamed, and none for a version that is not there.
TEST(MssModelStatements, PlainSqlDropsAConstraintAndARenameCountsItsRow) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  const std::string constraints =
      "SELECT count(*) FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_NAME = 'lots_uk'";
  ASSERT_EQ(model.run("CREATE TABLE editor1.lots (id INTEGER NOT NULL); ALTER TABLE editor1.lots ADD CONSTRAINT "
                      "lots_uk UNIQUE (id)",
                      "editor1"),
            "");
  EXPECT_EQ(model.run(constraints, "editor1"), "1");
  EXPECT_EQ(model.run("ALTER TABLE editor1.lots DROP CONSTRAINT lots_uk", "editor1"), "");
  EXPECT_EQ(model.run(constraints, "editor1"), "0");

  ASSERT_EQ(model.run("CREATE TABLE vyr.VYR_versions (name NVARCHAR(64), owner NVARCHAR(32), version_id INTEGER); "
                      "INSERT INTO vyr.VYR_versions VALUES ('work', 'editor2', 2)",
                      "vyr"),
            "");
  struct Case {
    const char* old_name;
    long renamed;
  } cases[] = {{"work", 1}, {"gone", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.old_name);
    std::vector<vyr::odbc::ScriptedValue> v(4);
    v[0].null = true;  // the return value's marker
    for (size_t i = 1; i < 4; ++i) v[i].c_type = SQL_C_CHAR;
    v[1].bytes = "streets";
    v[2].bytes = k.old_name;
    v[3].bytes = "editor2";
    const vyr::odbc::ScriptedAnswer a =
        model.execute("{ ? = call gisdb.vyr.VYR_versions_def_rename (?, ?, ?) }", v, "editor2");
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
    EXPECT_EQ(a.row_count, k.renamed);
  }
  EXPECT_EQ(model.run("SELECT name FROM vyr.VYR_versions WHERE version_id = 2", "vyr"), "streets");
}

// The clustered index is the one made so: a key said CLUSTERED, not one said NONCLUSTERED
// nor a plain unique index, and none once its key is dropped.
TEST(MssModelIndexes, TheClusteredIndexIsTheOneMadeClustered) {
  vyr::testing::SqlModel model{mssbed::dialect()};
  ASSERT_EQ(model.reset(), "");
  ASSERT_EQ(model.run("CREATE TABLE editor1.lots (id INTEGER NOT NULL, code INTEGER NOT NULL)", "editor1"), "");
  auto clustered = [&] {
    vyr::odbc::ScriptedValue table;
    table.c_type = SQL_C_CHAR;
    table.bytes = "editor1.lots";
    const vyr::odbc::ScriptedAnswer a = model.execute(
        "SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'", {table},
        "editor1");
    EXPECT_TRUE(a.known && !a.fails) << a.why << a.message;
    std::string names;
    for (const std::vector<std::string>& r : a.rows) names += (names.empty() ? "" : ",") + r[0];
    return names;
  };
  struct Step {
    const char* sql;
    const char* clustered;
  } steps[] = {
      {"CREATE UNIQUE INDEX lots_code ON editor1.lots (code)", ""},
      {"ALTER TABLE [editor1].[lots] ADD CONSTRAINT [lots_uk] UNIQUE NONCLUSTERED ([code])", ""},
      {"ALTER TABLE [editor1].[lots] ADD CONSTRAINT [R3_pk] PRIMARY KEY CLUSTERED ([id])", "R3_pk"},
      {"ALTER TABLE [editor1].[lots] DROP CONSTRAINT [R3_pk]", ""},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.sql);
    const vyr::odbc::ScriptedAnswer a = model.execute(k.sql, {}, "editor1");
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
    EXPECT_EQ(k.clustered, clustered());
  }
}

}  // namespace
