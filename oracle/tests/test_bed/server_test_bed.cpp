// The server suite's test bed on Oracle, over the scripted Oracle client: no Oracle runs
// here. The client's script lives in the test's process, so the bed serves the
// direct-connect server threads only; a case whose statements it holds no script for is
// reported as not scripted, the cases whose exports the manifest lists are skipped before
// they reach the bed. The client's faults and statements the Oracle grammar rejects fail
// the case.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "ora_grammar_check.h"
#include "test_bed/ora_archive_cases.h"
#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_binary_road_cases.h"
#include "test_bed/ora_buffered_binary_cases.h"
#include "test_bed/ora_extent_cases.h"
#include "test_bed/ora_history_archive_cases.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_layer_native_cases.h"
#include "test_bed/ora_lock_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_raster_cases.h"
#include "test_bed/ora_search_cases.h"
#include "test_bed/ora_plain_table_cases.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_stgeom_batched_cases.h"
#include "test_bed/ora_stgeom_move_road_cases.h"
#include "test_bed/ora_stgeom_query_cases.h"
#include "test_bed/ora_stgeom_road_model.h"
#include "test_bed/ora_stream_read_cases.h"
#include "test_bed/ora_table_road_cases.h"
#include "test_bed/ora_table_structure_cases.h"
#include "test_bed/ora_tool_cases.h"
#include "test_bed/ora_versions_cases.h"
#include "test_bed/ora_xml_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/testing/sql_model.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::oracle::server_bed {

// The cases the bed cannot answer yet, each with why: skipped as gaps.
const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {};
  return gaps;
}

// A session of the case's script's model: the process rows it holds under the ids
// pinfo_util hands out next, as its own calls of get_vyr_id would draw them.
class ModelSession : public vyr::testing::BedSession {
 public:
  explicit ModelSession(std::string user) : user_(std::move(user)) {}
  bool ok() const override { return true; }
  std::string error() const override { return ""; }
  std::string sql(const std::string&) override { return "ERROR: no plain SQL on the scripted bed"; }
  std::string hold_connection_ids(int count) override {
    vyr::ora::testing::ProcessIds* ids = vyr::ora::testing::case_process_ids().get();
    for (int i = 0; i < count; ++i) ids->owners[ids->next++] = user_;
    return "";
  }

 private:
  std::string user_;
};

class OracleServerTestBed : public vyr::testing::ScriptedServerTestBed {
 public:
  OracleServerTestBed() : ScriptedServerTestBed(vyr_test_path(VYR_BACKEND_MANIFEST)) {
    // The back-end's timed waits (a conversion lock's release waits up to 5 s for other
    // connections to read the stamps again) take a millisecond a second here: the
    // script's sessions read no stamps by the clock, and whole seconds were most of the
    // storage moves' cases.
    setenv("VYR_WAIT_UNIT_MS", "1", 1);
  }

  bool InstallEngine(std::string* why) override { return manifest_read(why); }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    script_.discard();
    st_geometry_run_ = suite_case.find("StGeometryOn") < suite_case.find('.');
    // A server's start reads its configuration and the DBMS's facts: until the back-end
    // answers them, no server starts, whatever the script says.
    const std::string missing = vyr::testing::first_unsupported(
        unsupported(), {"DB_server_config_read", "DB_dbms_get_server_facts", "DB_instance_get_release"});
    vyr::ora::testing::case_server_config().reset();
    vyr::ora::testing::case_locators().reset();
    vyr::ora::testing::case_setup_sql().clear();
    vyr::ora::testing::case_setup_texts().clear();
    vyr::ora::testing::case_layers().clear();
    vyr::ora::testing::case_made_tables().reset();
    vyr::ora::testing::case_dbtune().reset();
    vyr::ora::testing::case_layer_locks().reset();
    vyr::ora::testing::case_spatial_refs().reset();
    vyr::ora::testing::case_version_tree().reset();
    vyr::ora::testing::case_admin_reads().clear();
    vyr::ora::testing::case_process_ids().reset();
    vyr::ora::testing::reset_tool_cases();
    vyr::ora::testing::case_read_tables() = nullptr;
    vyr::ora::testing::case_mv_road().reset();
    vyr::ora::testing::case_plain_sql_road().reset();
    vyr::ora::testing::case_layer_rows().reset();
    vyr::ora::testing::case_raster_model().reset();
    vyr::ora::testing::case_history().reset();
    vyr::ora::testing::case_xml().reset();
    const vyr::ora::testing::CaseScript* script = nullptr;
    for (const auto* table : {&vyr::ora::testing::server_case_scripts(), &vyr::ora::testing::tool_case_scripts(),
                              &vyr::ora::testing::mv_road_case_scripts(),
                              &vyr::ora::testing::archive_case_scripts(),
                              &vyr::ora::testing::history_archive_case_scripts(),
                              &vyr::ora::testing::state_edit_case_scripts(),
                              &vyr::ora::testing::stream_read_case_scripts(), &vyr::ora::testing::layer_case_scripts(),
                              &vyr::ora::testing::logfile_case_scripts(),
                              &vyr::ora::testing::raster_case_scripts(), &vyr::ora::testing::lock_case_scripts(),
                              &vyr::ora::testing::extent_case_scripts(),
                              &vyr::ora::testing::search_case_scripts(),
                              &vyr::ora::testing::versions_case_scripts(),
                              &vyr::ora::testing::layer_native_case_scripts(),
                              &vyr::ora::testing::xml_case_scripts(),
                              &vyr::ora::testing::table_road_case_scripts(),
                              &vyr::ora::testing::table_structure_case_scripts(),
                              &vyr::ora::testing::plain_table_case_scripts(),
                              &vyr::ora::testing::binary_layer_case_scripts(),
                              &vyr::ora::testing::buffered_binary_case_scripts(),
                              &vyr::ora::testing::binary_road_case_scripts(),
                              &vyr::ora::testing::mv_native_case_scripts(),
                              &vyr::ora::testing::stgeom_road_case_scripts(),
                              &vyr::ora::testing::stgeom_batched_case_scripts(),
                              &vyr::ora::testing::stgeom_query_case_scripts(),
                              &vyr::ora::testing::stgeom_move_road_case_scripts()})
      if (const auto found = table->find(suite_case); found != table->end()) script = &found->second;
    if (script) {
      if (!missing.empty()) {
        *why = "a server's start needs " + missing + ", which the back-end's manifest lists";
        return CaseStart::kNotScripted;
      }
      (*script)(script_);
      return CaseStart::kReady;
    }
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    *why = "the scripted Oracle bed holds no statements for " + suite_case;
    // The cases that reach the bed unscripted start a server first: say what stops that.
    if (!missing.empty()) *why += " (a server's start needs " + missing + ", which the back-end's manifest lists)";
    return CaseStart::kNotScripted;
  }
  bool EndCase(std::string* why) override {
    *why = script_.faults();
    if (const vyr::ora::testing::DbtuneRows* dbtune = vyr::ora::testing::case_dbtune().get()) *why += dbtune->faults;
    if (const vyr::ora::testing::VersionTreeRows* tree = vyr::ora::testing::case_version_tree().get())
      *why += tree->faults + tree->end_faults();
    if (const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get()) *why += road->faults;
    if (const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get()) *why += raster->faults;
    std::string texts = script_.statements();
    if (const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get())
      for (const std::string& whole : road->whole_texts)
        for (size_t at = texts.find(whole + "\n"); at != std::string::npos; at = texts.find(whole + "\n", at))
          texts.erase(at, whole.size() + 1);
    if (!texts.empty()) {
      std::string grammar;
      if (!vyr::ora::testing::oracle_grammar_accepts(texts, &grammar)) *why += grammar;
    }
    return why->empty();
  }

  // A name has no database part; a layer's attributes are its shape column's members.
  std::string own_text(const std::string& request, const std::string& shared) const override {
    static const std::map<std::string, std::string> own = {
        {"qualify separators", " .."},
        // Oracle's own numbered columns are identity columns that take a row's own value.
        {"type of an integer column the DBMS numbers on insert", "INTEGER GENERATED BY DEFAULT AS IDENTITY"},
        {"shape attribute 10 of the edit cases' layer", "shape.AREA"},
        {"shape attribute 2 of the edit cases' layer", "shape.EMINX"},
        {"table of editor1's XML column books.doc as its registration qualifies it", "EDITOR1.BOOKS"},
        // The DBMS keeps a schema's document: its description carries none.
        {"XML schema described", ""}};
    const auto found = own.find(request);
    return found == own.end() ? shared : found->second;
  }
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    // An ST_Geometry layer keeps the statistics of its shapes in the type's attributes.
    if (request == "layer statistics of a native layer" && st_geometry_run_) return shared;
    static const std::map<std::string, int32_t> own = {
        // Schema, table and column qualify a name; no database part.
        {"qualify rules", 0x35},
        // The next value is taken from the table's sequence SEQ_<object id>: an identity
        // column, which has none, hands out none.
        {"next value handed out of a numbered column", QO_NO_AUTOINCREMENT},
        // A column that cannot take the ids is not suitable, whether it is no number or
        // one the DBMS does not number.
        {"identity kept in step on a text column", QO_INVALID_COLUMN_TYPE},
        {"identity kept in step on a column the DBMS does not number", QO_INVALID_COLUMN_TYPE},
        // Only ST_Geometry (3) and SDO_GEOMETRY (4) search shapes are set up: any other
        // kind is taken and left alone.
        {"spatial filter shape of kind 0", 0},
        // SDO_GEOMETRY has a primary filter of its own: relation 1 is its window filter.
        {"spatial filter text of relation 1", 0},
        // A matrix of no SDO_GEOMETRY mask gives no text.
        {"spatial filter text of a matrix that names no relation", QO_NOT_SHAPE_FILTER},
        // SDO_GEOMETRY and ST_Geometry hold 64-bit coordinates only.
        {"layer of the DBMS's type asked at basic precision made at high precision", 1},
        // A layer in the DBMS's geometry type keeps no statistics of its shapes here.
        {"layer statistics of a native layer", QO_REDUCED_BUILD},
        // A nullable column is added without a default: its rows hold NULL.
        {"rows given the nil id by a new nullable global-id column", 0},
        // A table without LONG RAW columns has nothing to move.
        {"attribute binary storage migration", 0},
        // The binary conversions are served: an SDO_GEOMETRY layer without LONG RAW
        // columns has nothing to convert, a table without them is left as it is.
        {"binary conversion of a layer in the DBMS's type", QO_NOTHING_TO_CONVERT},
        {"binary conversion of a table without binary columns", 0},
        // The DEFAULTS storage is ST_GEOMETRY, which takes only a layer of 64-bit precision.
        {"storage migration to the DEFAULTS storage", QO_PRECISION_MISMATCH},
        // The stream keeps the invalid-shape mode it is given.
        {"invalid-shape mode kept by the stream", 0},
        // The DBMS registers an XML schema under its URL: the evolution, description and
        // deletion that follow find it.
        {"XML schema made under its location's name", 0},
        {"XML schema replaced that does not exist", 0},
        {"XML schema described that does not exist", 0},
        {"XML schema dropped that does not exist", 0},
        // A schema's evolution and deletion are the DBMS's procedures: one that is not
        // there is the DBMS's error.
        {"XML schema replaced after it was dropped", QO_DB_IO_ERROR},
        {"XML schema dropped after it was dropped", QO_DB_IO_ERROR},
        // The ST_Raster tile query leaves out a band number the raster lacks: nothing to
        // read, no tiles.
        {"tile query of a band number an ST_Raster value lacks", 0},
        // An SDO_GEOMETRY layer's shape column missing from its table is added (on a
        // history table too), so the layer is made.
        {"layer made over a history table without its shape column", 0},
        // version_util's trim checks no owner: the server's own checks let a user trim
        // the states the user owns.
        {"trim of a user's own states by the user", 0},
        // The server checks that the saver holds every right on the table: its owner
        // saves, and version_util clears the marks of whoever calls it.
        {"save to the base table by the table's owner", 0},
        // The owner is part of every table name this back-end is given: it names none apart.
        {"owner of a table named apart from its name", 0},
        // The row ids of a table come from its owner's sequence, which the back-end grants
        // to PUBLIC when it makes it: another user draws from it too.
        {"row ids of another user's table", 0},
        // Oracle keeps wide texts in types of their own.
        {"described type of a wide text", DB_CT_NSTRING},
        {"described type of a wide long text", DB_CT_NCLOB},
        // The back-end keeps row locks of a table registered with them only.
        {"row locks of a table registered without them", QO_ROW_LOCKING_NOT_ENABLED},
        // SELECT on a table with XML columns stays while the grantee keeps an edit right
        // on it: its revoke alone leaves nothing to revoke.
        {"revoke of SELECT while the grantee holds another right", QO_NOTHING_TO_REVOKE},
        // The back-end's column add knows no XML type and its default XML storage is the
        // engine's document tables: an XML column comes through the XML column requests.
        {"table column add of an XML column", QO_INVALID_COLUMN_TYPE},
        // The column is looked up among the XML columns before its table among the
        // query's: a table that is neither has no XML column.
        {"XML search: a property of a table outside the query", QO_NOT_XML_COLUMN},
        {"XPath search: a table outside the query", QO_NOT_XML_COLUMN},
        // A predicate holding a group does not fit the subquery form: its documents come
        // from log files, where a text compared with "=" is the tag's whole value.
        {"XPath search: a group in a predicate read by a subquery", 0},
        // The archive code's DDL answers -51 for every Oracle error but the few it names:
        // ORA-00955 of the new edit view is not among them.
        {"rename of a table archived in place whose edit view's name is taken", QO_DB_IO_ERROR},
        // The history's version indexes include H<h>_VYR_ROWID_IDX on the business row-id
        // column; the row-id index itself is not copied.
        {"indexes of the history on the row-id column alone", 1},
    };
    const auto found = own.find(request);
    return found == own.end() ? shared : found->second;
  }
  // Oracle keeps an SDO_GEOMETRY layer's CAD data in the column its annotation or its
  // spatial column's enabling adds; the layer row's update a layer alter writes adds no
  // column of its own.
  std::string geometry_attribute_column() const override { return ""; }
  // Uncompressed documents kept as characters go into a CLOB.
  std::string xml_doc_text_type() const override { return "CLOB"; }
  // ORA-00001 names the unique constraint a row would break.
  std::string duplicate_key_words() const override { return "unique constraint"; }
  // The filter text binds the stream's search shape, an SDO_GEOMETRY window.
  bool search_shape_given_to_stream() const override { return true; }
  // A table of shapes the case's script answers for.
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    // The layer's shapes are SDO_GEOMETRY values, or ST_Geometry ones in that storage's run.
    *kind = st_geometry_run_ ? 3 : 4;
    *search_as_text = false;
    auto& tables = vyr::ora::testing::case_spatial_tables();
    const auto found = tables.find(upper(owner + "." + table));
    if (found == tables.end()) return "ERROR: the case's script answers for no table " + owner + "." + table;
    // A table answered from its rows takes the case's; the others hold the script's.
    if (vyr::ora::testing::case_modelled_spatial_tables().count(found->first)) {
      found->second = rows;
      return "";
    }
    const auto& held = vyr::ora::testing::sqlplots_rows();
    const auto same = [](const SpatialRow& a, const SpatialRow& b) {
      return a.id == b.id && a.name == b.name && a.wkt == b.wkt;
    };
    if (!std::equal(rows.begin(), rows.end(), held.begin(), held.end(), same))
      return "ERROR: the case's script holds other rows of " + owner + "." + table;
    found->second = rows;
    return "";
  }
  // The relation of the rows of a table the case's script answers for to a box.
  std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) override {
    return vyr::ora::testing::spatial_ids_of(table, relation, box);
  }
  std::string remainder_sql(const std::string& column, int divisor) const override {
    return "MOD(" + column + ", " + std::to_string(divisor) + ")";
  }
  // The history's DATE columns keep the DBMS server's local time, which is the process's
  // zone here; a fraction of a second is read as a TIMESTAMP, which compares with them.
  std::string history_moment(int64_t seconds) const override { return moment_text(seconds, true); }
  std::string history_moment_literal(const std::string& moment) const override {
    if (moment.find('.') != std::string::npos) return "TO_TIMESTAMP('" + moment + "', 'YYYY-MM-DD HH24:MI:SS.FF')";
    return "TO_DATE('" + moment + "', 'YYYY-MM-DD HH24:MI:SS')";
  }
  // The model's clock: its SYSDATE (the DBMS server's local time) when a session read it
  // last, run on by the process's clock since, as the sessions keep it. The last read
  // gives the clock of no session ahead of the servers'.
  int64_t dbms_clock() override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road || !road->tree) return ScriptedServerTestBed::dbms_clock();
    struct tm local {};
    if (!strptime(road->tree->now.c_str(), "%Y-%m-%d %H:%M:%S", &local)) return -1;
    local.tm_isdst = -1;
    const int64_t read = int64_t(mktime(&local));
    return road->sysdate_answered ? read + int64_t(std::time(nullptr) - road->sysdate_answered) : read;
  }
  // The model answers the moments it is sent: the sessions' zone changes none of them.
  std::string set_time_zone(const std::string& zone) override {
    if (vyr::ora::testing::case_mv_road()) return "";
    return ScriptedServerTestBed::set_time_zone(zone);
  }
  // Oracle's words for a case's own DDL.
  std::string add_unchecked_check_sql(const std::string& table, const std::string& name,
                                      const std::string& clause) const override {
    return "ALTER TABLE " + table + " ADD CONSTRAINT " + name + " CHECK (" + clause + ") ENABLE NOVALIDATE";
  }
  std::string add_column_sql(const std::string& table, const std::string& column,
                             const std::string& type) const override {
    return "ALTER TABLE " + table + " ADD (" + column + " " + type + ")";
  }
  // Oracle has no databases: what the server hands on as one names the admin schema.
  std::string nls() const override { return "vyr"; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return "vyr"; }
  // Oracle folds an unquoted name to upper case: the session user is EDITOR1.
  std::string expected_name(const std::string& name) const override { return upper(name); }
  std::string expected_user(const std::string& user) const override { return upper(user); }
  // The back-end's DDL names the client's names unquoted: Oracle folds them.
  std::string ddl_name(const std::string& name) const override { return upper(name); }
  // The server's layer writer folds a layer row's names to Oracle's upper case.
  std::string layer_row_name(const std::string& name) const override { return upper(name); }
  // The scripted client's script is the test process's own: a server the listener
  // starts could not see it.
  bool serves_server_processes() const override { return false; }
  // Oracle's SDO_GEOMETRY column declares no system.
  bool layer_takes_column_system() const override { return false; }
  // The layers the case's script keeps are binary ones, with their grid tables.
  bool made_layers_grid_indexed() const override {
    return !st_geometry_run_ && !vyr::ora::testing::case_layers().empty();
  }
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::oci::ScriptedCounts c = script_.counts();
    return c.sessions - c.session_ends;
  }
  // The bed keeps no session of its own: with none of the servers' sessions open, no
  // one holds a lock on any table.
  std::string lock_table_at_once(const std::string&, const std::string&) override {
    const vyr::oci::ScriptedCounts c = script_.counts();
    const int64_t open = c.sessions - c.session_ends;
    return open == 0 ? "" : "ERROR: " + std::to_string(open) + " sessions are open, which may hold the lock";
  }
  int32_t dbms_id() const override { return VYR_DBMS_ORACLE; }
  // A scripted bed makes nothing: the set-up text the case's script names is taken as
  // made, and the script answers what the case reads of it.
  std::string user_sql(const std::string& user, const std::string& text) override {
    if (vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get()) {
      if (!raster->shared) return raster->plain(upper(user), text);
      return shared_plain(*raster, upper(user), text,
                          [this, &user](const std::string& one) { return road_user_sql(user, one); });
    }
    return road_user_sql(user, text);
  }
  std::string road_user_sql(const std::string& user, const std::string& text) {
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get()) {
      if (const auto found = road->user_texts.find({user, text}); found != road->user_texts.end()) return found->second();
      if (std::string out; road->plain_texts && road->plain_texts(upper(user), text, &out)) return out;
    }
    if (vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get())
      if (std::string out; xml->plain_read(text, &out) || xml->plain_change(text, &out)) return out;
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_plain_sql_road().get())
      return vyr::ora::testing::plain_sql(*road, text, user);
    // A count of a table's rows, as the model holds them, by its owner or a user who
    // may read it.
    if (const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get()) {
      static const vyr::testing::TextPattern counted("SELECT count\\(\\*\\) FROM (([a-z0-9_]+)\\.[a-z0-9_]+)", vyr::testing::TextCase::kept);
      vyr::testing::TextMatch m;
      if (vyr::testing::text_match(text, m, counted))
        if (const auto rows = made->rows.find(upper(m[1].str())); rows != made->rows.end()) {
          if (upper(m[2].str()) != upper(user) && !made->grants.count({upper(user), rows->first, "SELECT"}))
            return "ERROR: ORA-00942: table or view does not exist";
          return std::to_string(rows->second.size());
        }
    }
    const auto& known = vyr::ora::testing::case_setup_sql();
    const auto found = known.find(user);
    if (found != known.end() && found->second == text) return "";
    const auto& texts = vyr::ora::testing::case_setup_texts();
    if (const auto of_user = texts.find(user); of_user != texts.end() && of_user->second.count(text)) return "";
    return ScriptedServerTestBed::user_sql(user, text);
  }
  // A second session of a user: it holds process rows in the case's script's model.
  std::unique_ptr<vyr::testing::BedSession> open_session(const std::string& user) override {
    if (!vyr::ora::testing::case_process_ids()) return ScriptedServerTestBed::open_session(user);
    return std::make_unique<ModelSession>(upper(user));
  }
  // The admin's process row under `id`, the generator left as it is.
  std::string hold_connection_id(int64_t id) override {
    vyr::ora::testing::ProcessIds* ids = vyr::ora::testing::case_process_ids().get();
    if (!ids) return "ERROR: the case's script keeps no process rows";
    ids->owners[id] = "VYR";
    return "";
  }
  // A read of the engine's tables the case's script answers from its models.
  std::string admin_sql(const std::string& text) override {
    if (vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get()) {
      if (!raster->shared) return raster->plain("VYR", text);
      return shared_plain(*raster, "VYR", text, [this](const std::string& one) { return road_admin_sql(one); });
    }
    return road_admin_sql(text);
  }
  // Each statement of a text on the engine's tables to the raster model, the others
  // where the text would go without it.
  static std::string shared_plain(vyr::ora::testing::OraRasterModel& raster, const std::string& who,
                                  const std::string& text, const std::function<std::string(const std::string&)>& rest) {
    const std::vector<std::string> statements = vyr::testing::SqlModel::statements_of(text);
    // A text the raster model has no part of goes whole, as the road's model knows it.
    if (std::none_of(statements.begin(), statements.end(), [&](const std::string& one) { return raster.takes(one); }))
      return rest(text);
    std::string last;
    for (const std::string& one : statements) {
      last = raster.takes(one) ? raster.plain(who, one) : rest(one);
      if (last.rfind("ERROR", 0) == 0) return last;
    }
    return last;
  }
  std::string road_admin_sql(const std::string& text) {
    const auto& reads = vyr::ora::testing::case_admin_reads();
    if (const auto found = reads.find(text); found != reads.end()) return found->second();
    if (std::string n; vyr::ora::testing::model_count(text, &n)) return n;
    if (std::string n; vyr::ora::testing::layer_admin_read(text, &n)) return n;
    if (std::string n; vyr::ora::testing::coordinate_system_read(text, &n)) return n;
    if (std::string n; vyr::ora::testing::structure_registry_read(text, &n)) return n;
    if (vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get())
      if (std::string out; xml->plain_read(text, &out) || xml->plain_change(text, &out)) return out;
    if (vyr::ora::testing::DbtuneRows* dbtune = vyr::ora::testing::case_dbtune().get())
      if (std::string done; vyr::ora::testing::dbtune_plain_sql(*dbtune, text, &done)) return done;
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_plain_sql_road().get())
      return vyr::ora::testing::plain_sql(*road, text);
    return ScriptedServerTestBed::admin_sql(text);
  }
  // A table of the road's model, made as the case's plain SQL makes one.
  std::string make_table(const std::string& owner, const std::string& table,
                         const std::vector<std::pair<std::string, std::string>>& columns) override {
    vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_plain_sql_road().get();
    if (!road) return ScriptedServerTestBed::make_table(owner, table, columns);
    std::string list;
    for (const auto& [name, type] : columns) list += (list.empty() ? "" : ", ") + name + " " + type;
    return vyr::ora::testing::plain_sql(*road, "CREATE TABLE " + owner + "." + table + " (" + list + ")");
  }
  // A layer the case's script answers for, under the id the case gives it.
  std::string make_layer(const LayerSetup& layer) override {
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_plain_sql_road().get())
      if (vyr::ora::testing::LayerRowsModel* rows = vyr::ora::testing::case_layer_rows().get())
        return vyr::ora::testing::layer_rows_made(*road, *rows, layer);
    const auto& layers = vyr::ora::testing::case_layers();
    const auto found = layers.find(upper(layer.owner + "." + layer.table));
    if (found == layers.end()) return "ERROR: the case's script answers for no layer " + layer.owner + "." + layer.table;
    if (found->second != layer.layer_id)
      return "ERROR: the case's script answers for layer " + std::to_string(found->second) + ", not " +
             std::to_string(layer.layer_id);
    return "";
  }
  // The engine's tables the case's script keeps: its locators and registrations.
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    // A started connection's process row, there until its end deletes it.
    if (table == "process_information" && condition.rfind("vyr_id = ", 0) == 0)
      if (const vyr::ora::testing::VersionTreeRows* tree = vyr::ora::testing::case_version_tree().get()) {
        const std::string id = condition.substr(9);
        if (!tree->ends_expected.count(id)) return 0;
        return tree->ends_seen.count(id + " BEGIN /* Wendal plsql */ VYR.pinfo_util.delete_pinfo (:vyr_id);" +
                                     vyr::ora::testing::kBlockEnd) == 0;
      }
    // The raster catalogue is the raster model's.
    if (vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
        raster && table == "raster_columns") {
      const std::string n =
          raster->plain("VYR", "SELECT count(*) FROM VYR.RASTER_COLUMNS" + (condition.empty() ? "" : " WHERE " + condition));
      return n.empty() || n.rfind("ERROR", 0) == 0 ? -1 : std::atoll(n.c_str());
    }
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get())
      if (const int64_t n = road->count(table, condition); n >= 0) return n;
    const vyr::ora::testing::LocatorRows* locators = vyr::ora::testing::case_locators().get();
    if (table == "locators" && locators) return locators->count(condition);
    const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get();
    if (table == "table_registry" && made) return made->count_registrations(condition);
    const vyr::ora::testing::DbtuneRows* dbtune = vyr::ora::testing::case_dbtune().get();
    if (table == "dbtune" && dbtune) return dbtune->count(condition);
    const vyr::ora::testing::LayerLocks* layer_locks = vyr::ora::testing::case_layer_locks().get();
    if (table == "layer_locks" && layer_locks) return layer_locks->count(condition);
    const vyr::ora::testing::SpatialRefRows* refs = vyr::ora::testing::case_spatial_refs().get();
    if (table == "spatial_references" && refs) return refs->count(condition);
    if (const vyr::ora::testing::LayerRowsModel* layers = vyr::ora::testing::case_layer_rows().get();
        layers && table == "layers")
      return layers->count(condition);
    // The layers the script answers for, and the rows of a table it edits.
    if (table == "layers") {
      int64_t n = 0;
      for (const auto& [name, id] : vyr::ora::testing::case_layers()) {
        bool ok = true;
        n += vyr::ora::testing::MadeTables::meets({{"LAYER_ID", std::to_string(id)}}, condition, &ok);
        if (!ok) return -1;
      }
      return n;
    }
    if (made && table.find('.') != std::string::npos) {
      const auto rows = made->rows.find(upper(table));
      if (rows == made->rows.end()) return -1;
      int64_t n = 0;
      for (const auto& row : rows->second) {
        bool ok = true;
        n += vyr::ora::testing::MadeTables::meets(row, condition, &ok);
        if (!ok) return -1;
      }
      return n;
    }
    return -1;
  }
  // The columns of a table the road's model keeps, in their order.
  std::string table_columns(const std::string& schema, const std::string& table) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return ScriptedServerTestBed::table_columns(schema, table);
    const auto found = road->columns.find(upper(schema + "." + table));
    std::string out;
    if (found != road->columns.end())
      for (const auto& column : found->second) out += (out.empty() ? "" : ",") + column.name;
    else if (const auto view = road->view_columns.find(upper(schema + "." + table)); view != road->view_columns.end())
      for (const std::string& column : view->second) out += (out.empty() ? "" : ",") + column;
    return out;
  }
  // The indexes of a table the road's model keeps, by name.
  std::string table_indexes(const std::string& schema, const std::string& table) override {
    if (!vyr::ora::testing::case_mv_road().get() && !vyr::ora::testing::case_plain_sql_road().get())
      return ScriptedServerTestBed::table_indexes(schema, table);
    return vyr::ora::testing::model_table_indexes(schema, table);
  }
  // --- Storage texts of DBTUNE: Oracle takes a PCTFREE for a table and an index alike,
  // and the road's model keeps the one each was made with.
  std::string storage_text(bool, int mark) const override { return "PCTFREE " + std::to_string(mark); }
  std::string storage_mark(const std::string& schema, const std::string& relation) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no road model";
    const auto found = road->storage.find(upper(schema + "." + relation));
    return found == road->storage.end() ? "" : found->second;
  }
  std::string indexes_with_storage(const std::string& schema, const std::string& table,
                                   const std::string& pattern) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no road model";
    const std::string like = upper(pattern), prefix = like.substr(0, like.find('%'));
    std::map<std::string, bool> listed;
    if (const auto found = road->indexes.find(upper(schema + "." + table)); found != road->indexes.end())
      for (const auto& [name, unique, column] : found->second)
        if (like.find('%') == std::string::npos ? name == like : name.rfind(prefix, 0) == 0) listed[name] = unique;
    std::string out;
    for (const auto& [name, unique] : listed)
      out += (out.empty() ? "" : ",") + name + ":" + (unique ? "true" : "false") + ":" + storage_mark(schema, name);
    return out;
  }
  // The back-end names a history's copy "H<registration id>_<index>", as Oracle folds it.
  std::string history_index_name(const std::string& index, const std::string& history_id) const override {
    return upper("h" + history_id + "_" + index);
  }
  // The columns of each index, joined by ',': those the case kept, else its first.
  static std::string index_columns_of(const vyr::ora::testing::MvRoadModel& road, const std::string& name,
                                      const std::string& first) {
    const auto found = road.index_columns.find(name);
    if (found == road.index_columns.end()) return first;
    std::string out;
    for (const std::string& column : found->second) out += (out.empty() ? "" : ",") + column;
    return out;
  }
  std::string indexes_on_column(const std::string& schema, const std::string& table, const std::string& column) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no road model";
    std::map<std::string, bool> listed;
    if (const auto found = road->indexes.find(upper(schema + "." + table)); found != road->indexes.end())
      for (const auto& [name, unique, first] : found->second)
        if (index_columns_of(*road, name, first) == upper(column)) listed[name] = unique;
    std::string out;
    for (const auto& [name, unique] : listed) out += (out.empty() ? "" : ",") + name + ":" + (unique ? "true" : "false");
    return out;
  }
  std::string count_indexes_on(const std::string& schema, const std::string& table, const std::string& columns) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no road model";
    int64_t n = 0;
    if (const auto found = road->indexes.find(upper(schema + "." + table)); found != road->indexes.end())
      for (const auto& [name, unique, first] : found->second) n += index_columns_of(*road, name, first) == upper(columns);
    return std::to_string(n);
  }
  // --- ST_Raster columns. The type lies outside this system: on the raster model a
  // column of it keeps each row's VYR.ST_RASTER object as the text the scripted client
  // shows it in (its engine type ST_RASTER), and that text is the value's format here.
  std::string make_st_raster_type(const std::string&) override {
    return vyr::ora::testing::case_raster_model() ? "" : "ERROR: the case's script keeps no raster model";
  }
  // The column made again in the type, without the unique index of its raster ids (a
  // value is not indexed so), its storage kind 3.
  std::string to_st_raster_column(const std::string& table, const std::string& column, int32_t column_id) override {
    vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
    if (!raster) return "ERROR: the case's script keeps no raster model";
    const size_t dot = table.find('.');
    const std::string owner = upper(table.substr(0, dot)), bare = upper(table.substr(dot + 1));
    const std::string indexes = raster->engine->run("SELECT group_concat(name, ',') FROM \"" + owner +
                                                        "\".sqlite_master WHERE type = 'index' AND upper(tbl_name) = '" +
                                                        bare + "' AND sql IS NOT NULL",
                                                    "");
    if (indexes.rfind("ERROR", 0) == 0) return indexes;
    std::vector<std::string> texts;
    for (size_t at = 0; at < indexes.size();) {
      const size_t comma = std::min(indexes.find(',', at), indexes.size());
      texts.push_back("DROP INDEX \"" + owner + "\"." + indexes.substr(at, comma - at));
      at = comma + 1;
    }
    // The raster-id trigger guards no ST_Raster value.
    raster->column_dropped(owner + "." + bare, column);
    texts.push_back("ALTER TABLE " + table + " DROP COLUMN " + column);
    texts.push_back("ALTER TABLE " + table + " ADD COLUMN " + column + " ST_RASTER");
    texts.push_back("UPDATE VYR.RASTER_COLUMNS SET rastercolumn_mask = (rastercolumn_mask & ~196608) | 196608 "
                    "WHERE rastercolumn_id = " + std::to_string(column_id));
    for (const std::string& text : texts)
      if (std::string e = raster->engine->run(text, ""); e.rfind("ERROR", 0) == 0) return e + " (" + text + ")";
    return "";
  }
  // The object's text: raster id, write mark, no extent, the property naming the raster
  // column, the bands (fourteen numbers each), no large objects; in lower-case hex.
  std::string st_raster_value_hex(int32_t mark, int32_t column_id,
                                  const std::vector<QO_RASTERBAND>& bands) const override {
    if (bands.empty()) return "ERROR: a value without bands";
    const auto real = [](double d) {
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    };
    std::string list;
    for (const QO_RASTERBAND& b : bands) {
      list += std::string(list.empty() ? "" : ", ") + "VYR.ST_RASTERBAND(" + std::to_string(b.rasterband_id) + ", " +
              std::to_string(b.sequence_nbr) + ", " + std::to_string(b.band_types) + ", " +
              std::to_string(b.band_width) + ", " + std::to_string(b.band_height);
      for (double d : {b.eminx, b.eminy, b.emaxx, b.emaxy, b.block_origin_x, b.block_origin_y}) list += ", " + real(d);
      list += ", " + std::to_string(b.block_width) + ", " + std::to_string(b.block_height) + ", " +
              std::to_string(b.band_flags) + ")";
    }
    const std::string text = "VYR.ST_RASTER(" + std::to_string(bands.front().raster_id) + ", " + std::to_string(mark) +
                             ", NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', " +
                             std::to_string(column_id) + ", NULL)), VYR.ST_RASTERBAND_LIST(" + list + "), NULL, NULL)";
    std::string hex;
    for (unsigned char ch : text) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    return hex;
  }
  // The tables the case's script made.
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
    if (raster && !raster->shared) return raster->count_tables(schema, table, false);
    const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get();
    if (!made) return -1;
    // Beside the road's model, the raster column's tables are the raster model's.
    int64_t n = raster ? raster->count_tables(schema, table, false) : 0;
    for (const auto& [owner, name] : made->tables)
      n += name == upper(table) && (schema.empty() || owner == upper(schema));
    return n;
  }
  // Rights are kept on whole tables: a grantee of an adds or deletes table writes and
  // reads the rows of every state there, whoever's version it is; the back-end guards
  // a version's states in the server's checks and its versioned views only.
  StateRowGuard state_row_guard() const override { return {.writes_refused = false, .reads_filtered = false}; }
  // The XML and raster grants go on the side tables whole, UPDATE widened to INSERT and
  // DELETE: no policy guards a protected version's rows there, so what a grantee may do
  // is what its grant on the table says.
  std::string protected_side_write(const std::string& user, const std::string& table, const std::string& right,
                                   const std::string& sql) override {
    return ScriptedServerTestBed::protected_side_write(user, table, right, sql);
  }
  bool state_tools_stop_at_parentless_state() const override { return true; }
  std::string report_delta_name(const std::string& owner, const std::string& table) const override {
    return upper(owner) + "." + upper(table);
  }
  // A refused row's statement alone is undone; a failed array of rows takes the
  // transaction back (the back-end rolls back), a row sent alone leaves it to the user.
  // The rows of the shared cases' tables with a long value go alone.
  RefusedRowRules refused_row_rules() const override { return {.late_failure_rolls_back = false}; }
  // An unnamed check is named SYS_C<number> in its owner's schema.
  std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string& table,
                                               const std::string& column, int64_t row_id,
                                               const std::string& value) const override {
    (void)table, (void)column, (void)row_id, (void)value;
    return {"ORA-02290: check constraint (" + upper(owner) + ".SYS_C"};
  }
  // A binary layer's shape column holds the feature id, and the layer takes areas: no
  // shape is refused. The strict table's rows are short and hold no long value, so the
  // back-end sends them in arrays of its default MAXARRAYSIZE, 100, and a refused row
  // takes back its array alone (to the array's savepoint).
  BatchRefusals batch_refusals() const override {
    return {.strict_columns = "objectid integer PRIMARY KEY, descr varchar2(40), shape integer", .batch_rows = 100};
  }
  std::string narrow_text_sql(int32_t width) const override {
    return "ALTER SESSION SET ddl_lock_timeout = 10; ALTER TABLE editor1.strict MODIFY (descr varchar2(" +
           std::to_string(width) + "))";
  }
  // The primary key is unnamed: SYS_C<number> in its owner's schema.
  std::string batch_refusal_mark(BatchFault fault, int64_t id) const override {
    (void)id;
    switch (fault) {
      case BatchFault::kDuplicateId: return "ORA-00001: unique constraint (EDITOR1.SYS_C";
      case BatchFault::kTooLongText:
        return "ORA-12899: value too large for column \"EDITOR1\".\"STRICT\".\"DESCR\" (actual: 20, maximum: 10)";
      case BatchFault::kAreaInPointColumn: return "";
    }
    return "";
  }
  // The view's edits are its INSTEAD OF triggers.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    return view_edit_rights_of_triggers(user, view);
  }
  // Tables, views and sequences the case's raster model holds.
  int64_t count_relations(const std::string& schema, const std::string& name) override {
    if (const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get())
      return raster->count_tables(schema, name, true);
    return ScriptedServerTestBed::count_relations(schema, name);
  }
  std::string table_names(const std::string& schema) override {
    const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get();
    if (!made) return "ERROR: the case's script makes no tables";
    std::vector<std::string> names;
    for (const auto& [owner, name] : made->tables)
      if (owner == upper(schema)) names.push_back(name);
    if (const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
        raster && raster->shared)
      for (const std::string& held : raster->held_tables())
        if (held.rfind(upper(schema) + ".", 0) == 0) names.push_back(held.substr(held.find('.') + 1));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
  }
  // An edit the case's own model plays, whose transaction goes with its session: the
  // rows as they were before it.
  std::string lost_uncommitted_edit(const std::string& user, const std::string& edit) override {
    vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road || !road->plain_texts) return ScriptedServerTestBed::lost_uncommitted_edit(user, edit);
    road->settle();
    const auto before = road->made->rows;
    const auto committed = road->committed;
    std::string out;
    if (!road->plain_texts(upper(user), edit, &out)) return "ERROR: the case's model plays no " + edit;
    road->made->rows = before;
    road->committed = committed;
    return out;
  }
  // The views the case's own model keeps.
  std::string view_names(const std::string& schema) override {
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no views";
    std::vector<std::string> names;
    for (const std::string& v : road->views)
      if (v.substr(0, v.find('.')) == upper(schema)) names.push_back(v.substr(v.find('.') + 1));
    const auto lower = [](std::string t) {
      for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    std::sort(names.begin(), names.end(), [&](const auto& x, const auto& y) { return lower(x) < lower(y); });
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
  }
  // The triggers the raster model made, by the table each is on.
  std::string trigger_tables(const std::string& schema, const std::string& trigger) override {
    const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
    if (!raster) return ScriptedServerTestBed::trigger_tables(schema, trigger);
    const auto found = raster->triggers.find(upper(schema + "." + trigger));
    if (found == raster->triggers.end()) return "";
    return found->second.substr(found->second.find('.') + 1);
  }
  // The grants the case's script made.
  std::string table_right(const std::string& user, const std::string& table, const std::string& right) override {
    if (const vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get())
      return raster->right(user, table, right);
    const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get();
    if (!made) return "ERROR: the case's script keeps no grants";
    return made->grants.count({upper(user), upper(table), upper(right)}) ? "true" : "false";
  }
  // The road's model refuses the commits of rows into the table.
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    if (!road) return "ERROR: the case's script keeps no transactions";
    if (refused)
      road->refused_at_commit.insert(upper(table));
    else
      road->refused_at_commit.erase(upper(table));
    return "";
  }
  // The rows of a table the case's script edits, as its model holds them (binary
  // columns as lower-case hex).
  std::string list_rows(const RowList& l) override {
    if (vyr::ora::testing::OraRasterModel* raster = vyr::ora::testing::case_raster_model().get();
        raster && (!raster->shared || raster->takes("SELECT * FROM " + l.table)))
      return raster->listed(l);
    if (vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get()) return xml->list(l);
    // The column registry's and the layers' rows are the models', below.
    if (vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_plain_sql_road().get();
        road && upper(l.table) != "VYR.VYR_COLUMN_REGISTRY" && upper(l.table) != "VYR.VYR_LAYERS")
      // A table the engine does not hold goes to the readers below.
      if (std::string read; vyr::ora::testing::listed_by_engine(*road, l, &read) && read.rfind("ERROR", 0) != 0)
        return read;
    const vyr::ora::testing::MadeTables* made = vyr::ora::testing::case_made_tables().get();
    // The admin schema's tables the case's models keep, the registrations the road's
    // model keeps as the registry's rows, then the tables it made.
    std::vector<vyr::ora::testing::MadeTables::Row> kept;
    const std::vector<vyr::ora::testing::MadeTables::Row>* source = &kept;
    const vyr::ora::testing::MvRoadModel* road = vyr::ora::testing::case_mv_road().get();
    // A table whose committed rows the case's script keeps itself: its list of them.
    const auto& reads = vyr::ora::testing::case_admin_reads();
    if (const auto own = reads.find("rows of " + upper(l.table)); own != reads.end()) return own->second();
    if (vyr::ora::testing::kept_rows(l.table, &kept)) {
    } else if (const vyr::ora::testing::LayerRowsModel* layers = vyr::ora::testing::case_layer_rows().get();
               layers && upper(l.table) == "VYR.VYR_LAYERS") {
      for (const auto& [id, row] : layers->layers) {
        kept.push_back(row);
        kept.back()["LAYER_ID"] = std::to_string(id);
      }
    } else if (road && upper(l.table) == "VYR.VYR_COLUMN_REGISTRY") {
      // The column registry's rows as the registry's read gives them: name first.
      for (const auto& [table, list] : road->column_registry)
        for (const auto& row : list)
          kept.push_back({{"OWNER", table.substr(0, table.find('.'))}, {"TABLE_NAME", table.substr(table.find('.') + 1)},
                          {"COLUMN_NAME", row[0]}});
    } else if (road && upper(l.table) == "VYR.VYR_TABLE_REGISTRY") {
      for (const auto& [id, r] : road->registry)
        kept.push_back({{"REGISTRATION_ID", std::to_string(id)}, {"TABLE_NAME", r.table}, {"OWNER", r.owner},
                        {"OBJECT_FLAGS", std::to_string(r.flags)}});
    } else {
      if (!made) return "ERROR: the case's script keeps no rows";
      const auto table = made->rows.find(upper(l.table));
      if (table == made->rows.end()) return "ERROR: the case's script keeps no rows of " + l.table;
      source = &table->second;
    }
    std::vector<vyr::ora::testing::MadeTables::Row> rows;
    for (const auto& row : *source) {
      bool ok = true;
      const bool meets = vyr::ora::testing::meets_terms(row, l.where, &ok);
      if (!ok) return "ERROR: the model reads no rows where " + l.where;
      if (meets) rows.push_back(row);
    }
    if (!l.order.empty()) {
      // "a, b": by a, then by b.
      std::vector<std::string> keys;
      for (size_t at = 0; at <= l.order.size();) {
        size_t comma = l.order.find(',', at);
        if (comma == std::string::npos) comma = l.order.size();
        std::string key = upper(l.order.substr(at, comma - at));
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        keys.push_back(key);
        at = comma + 1;
      }
      // Numbers, or moments the model keeps in one text form ("YYYY-MM-DD HH:MM:SS.f").
      static const vyr::testing::TextPattern moment("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d+)?", vyr::testing::TextCase::kept);
      std::set<std::string> moments;
      for (const std::string& key : keys) {
        bool numbers = true, dated = true;
        for (const auto& row : rows) {
          const bool there = row.count(key) && !row.at(key).empty();
          numbers = numbers && there && row.at(key).find_first_not_of("0123456789-") == std::string::npos;
          dated = dated && there && vyr::testing::text_match(row.at(key), moment);
        }
        // Texts order as their bytes (Oracle's binary sort), as moments kept as texts do.
        if (!numbers) moments.insert(key);
        (void)dated;
      }
      std::stable_sort(rows.begin(), rows.end(), [&keys, &moments](const auto& a, const auto& b) {
        for (const std::string& key : keys) {
          if (moments.count(key)) {
            if (a.at(key) != b.at(key)) return a.at(key) < b.at(key);
            continue;
          }
          const long long x = std::stoll(a.at(key)), y = std::stoll(b.at(key));
          if (x != y) return x < y;
        }
        return false;
      });
    }
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r) out += l.row_sep;
      for (size_t c = 0; c < l.columns.size(); ++c) {
        const ListedColumn listed = listed_column(l.columns[c]);
        const auto found = rows[r].find(upper(listed.column));
        if (found == rows[r].end()) return "ERROR: the model keeps no column " + l.columns[c];
        std::string value = found->second == "<null>" ? "" : found->second;
        if ((listed.form == "x" || listed.form == "y") && !value.empty()) {
          if (!made || !point_coordinate(*made, l.table, listed, &value)) return "ERROR: the model reads no point " + l.columns[c];
        } else if (listed.form == "hex" && value.size() >= 3 && value.compare(0, 2, "x'") == 0 && value.back() == '\'') {
          value = value.substr(2, value.size() - 3);  // bytes as a bind writes them
        } else if (listed.form == "type" || listed.form == "text" || listed.form == "points") {
          if (value == "<st>") {
            if (!vyr::ora::testing::st_shape_form(rows[r], listed.column, l.table, listed.form, &value))
              return "ERROR: the model reads no shape " + l.columns[c];
          } else if (!value.empty() &&
                     (!made || !vyr::ora::testing::binary_shape_form(*made, l.table, listed.form, &value)))
            return "ERROR: the model reads no shape " + l.columns[c];
        } else if (!listed.form.empty() && listed.form != "hex") {
          return "ERROR: the model reads no " + l.columns[c];
        }
        out += (c ? l.column_sep : "") + value;
      }
    }
    return out;
  }
  // A point's coordinate in plane units with the column's decimals: the shape column of a
  // layer the script answers for holds the feature id, and a point's envelope in the
  // layer's feature table F<layer> is the point.
  static bool point_coordinate(const vyr::ora::testing::MadeTables& made, const std::string& table,
                               const ListedColumn& column, std::string* value) {
    // An SDO_GEOMETRY point keeps its coordinates in its point attribute, in plane units.
    static const vyr::testing::TextPattern sdo_point(R"(MDSYS\.SDO_GEOMETRY\(\d+, \w+, MDSYS\.SDO_POINT_TYPE\(([-\d.]+), ([-\d.]+),.*)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch point;
    if (vyr::testing::text_match(*value, point, sdo_point)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", column.decimals, std::stod(point[column.form == "x" ? 1 : 2].str()));
      *value = text;
      return true;
    }
    const auto& layers = vyr::ora::testing::case_layers();
    const auto layer = layers.find(upper(table));
    if (layer == layers.end()) return false;
    const std::string owner = upper(table.substr(0, table.find('.')));
    const auto features = made.rows.find(owner + ".F" + std::to_string(layer->second));
    if (features == made.rows.end()) return false;
    for (const auto& feature : features->second) {
      const auto fid = feature.find("FID");
      const auto at = feature.find(column.form == "x" ? "EMINX" : "EMINY");
      if (fid == feature.end() || at == feature.end() || fid->second != *value) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", column.decimals, std::stod(at->second));
      *value = text;
      return true;
    }
    return false;
  }
  // The XML context refuses a document that is not well formed with its parser's
  // error number, which the back-end hands on as an LPX- text.
  std::string xml_parse_refusal_mark() const override { return "LPX-"; }
  // The documents of an XMLTYPE column as the XML model keeps them, read by parsing them.
  std::string xml_element_texts(const std::string& user, const std::string& table, const std::string& key,
                                const std::string& column, const std::string& element) override {
    (void)user;
    vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->xml_element_texts(table, key, column, element) : "ERROR: the case keeps no XML model";
  }
  // The XML columns' side tables as the XML model keeps them.
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) override {
    vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->column_kind(schema, table, column) : ScriptedServerTestBed::column_kind(schema, table, column);
  }
  int64_t text_search_rows(const std::string& table, const std::string& word) override {
    vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->text_search_rows(table, word) : -1;
  }
  std::string secondary_indexes(const std::string& schema, const std::string& table) override {
    vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->secondary_indexes(schema, table) : ScriptedServerTestBed::secondary_indexes(schema, table);
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) override {
    vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->primary_keys(schema, table) : -1;
  }
  // The document table's index of its marks and its text index, the index-values table's
  // indexes of ids, tags, numbers and strings and its text index, as the dictionary names
  // them (upper case), in name order.
  int64_t count_constraints(const std::string& table, const std::string& name) override {
    const vyr::ora::testing::XmlModel* xml = vyr::ora::testing::case_xml().get();
    return xml ? xml->count_constraints(table, name) : -1;
  }
  std::string xml_side_indexes(int32_t column_id) const override {
    const std::string n = std::to_string(column_id);
    std::vector<std::string> names = {"XML_DOC" + n + "_IX", "XMLDOCIX" + n + "_TX", "XMLIX" + n + "_ID",
                                      "XMLIX" + n + "_TG",   "XMLIX" + n + "_DB",    "XMLIX" + n + "_ST",
                                      "XMLIX" + n + "_TX"};
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
  }
  // DBTUNE as the case's script keeps it.
  std::string dbtune_rows() override {
    const vyr::ora::testing::DbtuneRows* dbtune = vyr::ora::testing::case_dbtune().get();
    return dbtune ? dbtune->listed() : "ERROR: the case's script keeps no DBTUNE rows";
  }
  std::string dbtune_value(const std::string& keyword, const std::string& parameter) override {
    const vyr::ora::testing::DbtuneRows* dbtune = vyr::ora::testing::case_dbtune().get();
    return dbtune ? dbtune->value(keyword, parameter) : "ERROR: the case's script keeps no DBTUNE rows";
  }
  // A scripted bed sets nothing: the servers' start reads SERVER_CONFIG as the case's
  // script keeps it, which must hold the value already.
  std::string set_server_parameter(const std::string& name, const std::string& value) override {
    vyr::ora::testing::ServerConfigRows* rows = vyr::ora::testing::case_server_config().get();
    if (!rows) return "ERROR: the case's script keeps no server parameters";
    const std::string* held = rows->find(name);
    if (!held || *held != value)
      return "ERROR: the case's script starts its servers with " + name + " " + (held ? *held : "unset");
    return "";
  }
  // SERVER_CONFIG as the case's script keeps it.
  std::string server_parameter(const std::string& name) override {
    vyr::ora::testing::ServerConfigRows* rows = vyr::ora::testing::case_server_config().get();
    if (!rows) return "ERROR: the case's script keeps no server parameters";
    const std::string* value = rows->find(name);
    return value ? *value : "";
  }

 private:
  vyr::oci::ScriptedOci script_;
  bool st_geometry_run_ = false;  // the case's layers are of ST_Geometry storage
};

}  // namespace vyr::oracle::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::oracle::server_bed::OracleServerTestBed>();
}
