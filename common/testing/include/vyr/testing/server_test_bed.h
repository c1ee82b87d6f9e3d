// What the server's end-to-end suite needs of a DBMS, written once per back-end: the
// engine installed, a fresh database for each case, admin SQL and a second user, tables
// made and rows counted. A back-end's test-bed source (vyr_add_backend's TEST_BED)
// defines make_server_test_bed() and the suite's cases run over it unchanged.
#pragma once

#include <sys/types.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyr/raster_records.h"
#include "vyr/testing/backend_manifest.h"

namespace vyr::testing {

// A connection of one user kept open for as long as a case holds it.
class BedSession {
 public:
  virtual ~BedSession() = default;
  virtual bool ok() const = 0;
  virtual std::string error() const = 0;
  // As ServerTestBed::admin_sql, on this connection.
  virtual std::string sql(const std::string& text) = 0;
  // Process rows of this session's user, kept while the session lives, under the next
  // `count` connection ids, drawn from the DBMS's id generator as a server draws its own;
  // "" when written, else "ERROR: ...".
  virtual std::string hold_connection_ids(int count) {
    (void)count;
    return "ERROR: this bed writes no process rows";
  }
};

class ServerTestBed {
 public:
  virtual ~ServerTestBed() = default;

  // Once per suite: the engine installed where the cases can copy it. False, with the
  // reason, when the DBMS is not there or the installation failed.
  virtual bool InstallEngine(std::string* why) = 0;

  enum class CaseStart { kReady, kNotScripted, kFailed, kNamedGap };
  // Before each case (named "Suite.Case"): a fresh database holding the installed
  // engine. A scripted bed answers kNotScripted for a case it holds no answers for,
  // which fails the case. kNamedGap is for a case the bed lists by name, with the
  // reason it cannot answer it yet: the case is skipped as not scripted, a gap the
  // run reports, never a pass; any other unanswered case still fails.
  virtual CaseStart StartCase(const std::string& suite_case, std::string* why) = 0;
  // After each case: the case's database goes; false (with the reason) when the DBMS
  // saw something the case did not mean (a scripted bed's statement not expected, or an
  // expected one never sent).
  virtual bool EndCase(std::string* why) = 0;

  // Start argument 3 of a server on the case's database: the server part and the
  // database, as the listener hands them on.
  virtual std::string nls() const = 0;
  // What an instance opened by a listener names as its server part and database.
  virtual std::string server_part() const = 0;
  virtual std::string database() const = 0;
  // The administrator, and the two editors every bed has ("editor1", "editor2").
  virtual std::string admin_user() const = 0;
  virtual std::string password(const std::string& user) const = 0;

  // A name the case made unquoted (an owner, a table, a column) as the DBMS holds and
  // reports it: PostgreSQL keeps the case's lower case, a DBMS that folds unquoted names
  // otherwise folds them here the same way.
  virtual std::string expected_name(const std::string& name) const { return name; }
  // A user the case connects as, as the session reports it (its folding may differ from
  // the stored owner's: SQL Server keeps the login's case).
  virtual std::string expected_user(const std::string& user) const { return user; }

  // -- Names of the server's DDL --
  // A table, column or index name the server's DDL made from a client's name, as the
  // DBMS's catalogue keeps it: folded where the DBMS folds the unquoted names the
  // back-end sends (Oracle: upper case); as the client gave it elsewhere.
  virtual std::string ddl_name(const std::string& name) const { return name; }

  // -- Layer rows a case writes through the back-end's export --
  // A name of such a row (owner, table, spatial column) as the server's layer writer
  // hands it to the export: folded where the DBMS's catalogue keeps names made unquoted
  // in one case (Oracle: upper case); as the case gave it elsewhere.
  virtual std::string layer_row_name(const std::string& name) const { return name; }

  // -- A remainder in a client's where clause --
  // The remainder of a whole-number column divided by `divisor`, as the DBMS's SQL writes
  // it: the % operator, Oracle's MOD(column, divisor).
  virtual std::string remainder_sql(const std::string& column, int divisor) const {
    return column + " % " + std::to_string(divisor);
  }

  // The declared size of text column `column` of "owner.table" (a table the case made in
  // its own SQL, its names as the case gave them) as the DBMS's catalogue keeps it, read as
  // `owner`; "ERROR: ..." when it cannot be read.
  virtual std::string text_column_size(const std::string& owner, const std::string& table,
                                       const std::string& column) {
    return user_sql(owner, "SELECT character_maximum_length FROM information_schema.columns WHERE table_schema = '" +
                               owner + "' AND table_name = '" + table + "' AND column_name = '" + column + "'");
  }
  // One SQL text on a connection of its own, as the administrator or as a user, on the
  // case's database: the first value of the answer, "" when there is none, or
  // "ERROR: ..." when the DBMS refused it.
  virtual std::string admin_sql(const std::string& text) = 0;
  virtual std::string user_sql(const std::string& user, const std::string& text) = 0;
  // A connection of the user on the case's database, kept until it goes.
  virtual std::unique_ptr<BedSession> open_session(const std::string& user) = 0;
  // A plain table of `owner` with the columns given ("integer", "text" and "shape"
  // columns in the DBMS's own types); "" when made, else the DBMS's refusal.
  virtual std::string make_table(const std::string& owner, const std::string& table,
                                 const std::vector<std::pair<std::string, std::string>>& columns) = 0;
  // A table of `owner` for queries with a spatial filter: an integer "objectid", a text
  // "name" and a geometry "shape" of SRID 4326, in the DBMS's own types, holding `rows`
  // (id, name, WKT) and, when a row has one, a binary "doc" of the DBMS's type of bytes of
  // any length (NULL for a row without). *kind is the column's storage kind as the
  // spatial-filter text takes it; *search_as_text tells how that text's search shape is
  // bound: WKT text (else WKB), then the SRID. "" when made, else the refusal. A scripted
  // bed makes nothing: its script answers the case's statements.
  struct SpatialRow {
    int32_t id;
    std::string name;
    std::string wkt;
    std::string doc{};
  };
  virtual std::string make_spatial_table(const std::string& owner, const std::string& table,
                                         const std::vector<SpatialRow>& rows, int32_t* kind, bool* search_as_text) {
    (void)owner, (void)table, (void)rows, (void)kind, (void)search_as_text;
    return "ERROR: no spatial tables on this bed";
  }
  // The ids of the rows of a table make_spatial_table made ("owner.table") whose shape
  // stands in `relation` to the box {minx, miny, maxx, maxy} of SRID 4326, as the DBMS's
  // own spatial functions answer: "" for every row, "envelope" where the shape's envelope
  // meets the box, else the shape "intersects", "touches", "overlaps", "crosses" the box,
  // lies "within" it or "contains" it. In id order joined by ',', "ERROR: ..." when the
  // bed cannot tell.
  virtual std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) {
    (void)table, (void)relation, (void)box;
    return "ERROR: no spatial tables on this bed";
  }
  // Whether the spatial-filter text's placeholders are the stream's own: the client gives
  // the search shape to the stream (request stream_set_spatial_filter_shape, of the kind
  // the text was asked for) before the prepare, which binds it; else the client binds it
  // as make_spatial_table says.
  virtual bool search_shape_given_to_stream() const { return false; }
  // Rows of a table ("owner.table", or one of the engine's own by its short name, such
  // as "process_information"), with an optional condition in the DBMS's SQL.
  virtual int64_t count_rows(const std::string& table, const std::string& condition = "") = 0;
  // The base tables of the case's database named `table` in `schema` ("" for any
  // schema), as the DBMS's own catalogue lists them, whoever may read them; -1 when the
  // bed cannot tell.
  virtual int64_t count_tables(const std::string& schema, const std::string& table) {
    (void)schema, (void)table;
    return -1;
  }
  // The number the engine's server-parameter row of `name` holds ("MAXBLOBSIZE"), "" when
  // there is no such row; "ERROR: ..." when the bed cannot read it.
  virtual std::string server_parameter(const std::string& name) {
    return admin_sql("SELECT num_prop_value FROM vyr.vyr_server_config WHERE prop_name = '" + name + "'");
  }
  // Sets that row to the number `value` for the servers the case starts next; "" when
  // set, else the refusal ("ERROR: ...").
  virtual std::string set_server_parameter(const std::string& name, const std::string& value) {
    return admin_sql("UPDATE vyr.vyr_server_config SET num_prop_value = " + value + " WHERE prop_name = '" + name +
                     "'");
  }
  // The engine's DBTUNE rows as "<count>:<keyword>/<parameter>=<value>,..." in keyword and
  // parameter order (a NULL value as ""), and one row's value; "ERROR: ..." when the bed
  // cannot read them.
  virtual std::string dbtune_rows() {
    return admin_sql("SELECT count(*) || ':' || coalesce(string_agg(keyword || '/' || parameter_name || '=' || "
                     "coalesce(config_string, ''), ',' ORDER BY keyword, parameter_name), '') FROM vyr.vyr_dbtune");
  }
  virtual std::string dbtune_value(const std::string& keyword, const std::string& parameter) {
    return admin_sql("SELECT config_string FROM vyr.vyr_dbtune WHERE keyword = '" + keyword +
                     "' AND parameter_name = '" + parameter + "'");
  }
  // The columns of a table or view `table` of `schema` in their order, and its indexes
  // in the order of their names, as the DBMS's own catalogue lists them: names joined by
  // ',', "" when there are none (or no such table), "ERROR: ..." when the bed cannot tell.
  virtual std::string table_columns(const std::string& schema, const std::string& table) {
    (void)schema, (void)table;
    return "ERROR: this bed lists no columns";
  }
  virtual std::string table_indexes(const std::string& schema, const std::string& table) {
    (void)schema, (void)table;
    return "ERROR: this bed lists no indexes";
  }
  // XML columns' side tables.
  // The kind of column `column` of "schema.table" as the DBMS's catalogue types it, alike
  // on every bed: "integer" (whole numbers of any size), "text" (characters of any
  // length), "bytes", "xml" (the DBMS's own XML type), else the DBMS's own type name; ""
  // when there is no such column, "ERROR: ..." when the bed cannot tell.
  virtual std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) {
    (void)schema, (void)table, (void)column;
    return "ERROR: this bed reads no column types";
  }
  // The indexes of table `table` of `schema` other than its primary key, in the order of
  // their names, joined by ',' ("ERROR: ..." when the bed cannot tell), and the number of
  // its primary keys (-1 when it cannot tell), as the DBMS's catalogue lists them.
  virtual std::string secondary_indexes(const std::string& schema, const std::string& table) {
    (void)schema, (void)table;
    return "ERROR: this bed lists no indexes";
  }
  virtual int64_t primary_keys(const std::string& schema, const std::string& table) {
    (void)schema, (void)table;
    return -1;
  }
  // The indexes but the keys the back-end keeps on the document and index-values tables
  // of XML column `column_id` (its index of text tags) in normal mode, in name order
  // joined by ',', the number a text index's name carries written R.
  virtual std::string xml_side_indexes(int32_t column_id) const {
    (void)column_id;
    return "ERROR: this bed knows no XML indexes";
  }
  // The rows of an XML column's document table or index-values table ("owner.table") whose
  // text holds the word `word`, as the DBMS's text search over that table finds them;
  // -1 when the bed cannot tell.
  virtual int64_t text_search_rows(const std::string& table, const std::string& word) {
    (void)table, (void)word;
    return -1;
  }
  // Bytes (`hex`: their digits, two a byte) as a literal of the DBMS's SQL, for a case's
  // own rows.
  virtual std::string bytes_literal(const std::string& hex) const { return "X'" + hex + "'"; }
  // The DBMS's type of a column of bytes of any length, for a case's own tables.
  virtual std::string bytes_type() const { return "BLOB"; }
  // Whether `user` holds `right` ("SELECT", "INSERT", "UPDATE", "DELETE", or one of them
  // "WITH GRANT OPTION") on the table or view "owner.table" as the DBMS's catalogue keeps
  // rights: as its owner or granted to it or to everyone, not by a role above every
  // table. "true" or "false", "ERROR: ..." when the bed cannot tell.
  virtual std::string table_right(const std::string& user, const std::string& table, const std::string& right) {
    (void)user, (void)table, (void)right;
    return "ERROR: this bed reads no rights";
  }
  // The rows of a table ("owner.table") a case reads back, listed the same way on every
  // bed: the values of `columns` (column names, "x(c)" and "y(c)" for a point column's
  // coordinates as integers, "x(c,2)" and "y(c,2)" rounded to two decimals and written
  // with both, "hex(c)" for a binary column's bytes in lower-case hex, "type(c)" for a
  // shape's type as its upper-case OGC name, "points(c)" for its number of points,
  // "text(c)" for a shape's text form as the DBMS writes it) as
  // text, NULL as "", each row's joined by `column_sep` and
  // the rows by `row_sep`; the rows meeting `where` ("" for all), in the order of
  // `order` (column names, "" for any), read by `user` ("" for the administrator).
  struct RowList {
    std::string table{};
    std::vector<std::string> columns{};
    std::string where{}, order{};
    std::string column_sep = " ", row_sep = ",";
    std::string user{};
  };
  // One of a list's columns read apart: its form ("" for a plain column, "x", "y",
  // "hex", "type", "points" or "text"), the column the form reads and a coordinate's decimals.
  struct ListedColumn {
    std::string form{}, column{};
    int decimals = 0;
  };
  static ListedColumn listed_column(const std::string& c) {
    const size_t open = c.find('(');
    if (open == std::string::npos || c.back() != ')') return {"", c, 0};
    ListedColumn l{c.substr(0, open), c.substr(open + 1, c.size() - open - 2), 0};
    if (l.form != "x" && l.form != "y" && l.form != "hex" && l.form != "type" && l.form != "points" && l.form != "text")
      return {"", c, 0};
    if (const size_t comma = l.column.find(','); comma != std::string::npos && (l.form == "x" || l.form == "y")) {
      l.decimals = std::atoi(l.column.c_str() + comma + 1);
      l.column.erase(comma);
    }
    while (!l.column.empty() && l.column.back() == ' ') l.column.pop_back();
    return l;
  }
  // The list, "" when no row meets it, "ERROR: ..." when the DBMS refused the read.
  virtual std::string list_rows(const RowList& list) {
    (void)list;
    return "ERROR: this bed lists no rows";
  }
  // A layer a case edits, made the way the DBMS keeps the engine's tables: the
  // owner's existing table `table` registered with engine-managed row ids in
  // `rowid_column` (from 1), its layer `layer_id` on `spatial_column` with the shape
  // types `shape_types`, an extent of 0..10 in x and y and a spatial reference whose
  // plane 0..10 is system 100000..101000 (false origin -1000, 100 units a plane unit).
  // `keyword` names the DBTUNE keyword the layer's storage follows ("" for the
  // DBMS's default storage).
  struct LayerSetup {
    std::string owner{}, table{}, rowid_column{}, spatial_column{};
    int32_t layer_id = 0;
    int32_t shape_types = 0;
    std::string keyword{};
  };
  // "" when made, "ERROR: ..." when the bed cannot make it.
  virtual std::string make_layer(const LayerSetup& layer) {
    (void)layer;
    return "ERROR: this bed makes no layers";
  }
  // Whether the case's make_layer layers made with grid_index_keyword() keep their
  // shapes in the engine's binary storage, with a grid index the engine writes (else
  // the DBMS's own type and index).
  virtual bool made_layers_grid_indexed() const { return false; }
  // The DBTUNE keyword whose storage is the engine's binary one, where the DBMS picks a
  // layer's storage by its keyword; "" where the bed's layers need none.
  virtual std::string grid_index_keyword() const { return ""; }
  // The DBMS's raster type, in which a raster column of storage kind 3 keeps each raster
  // of a row in the row's own value, there for `owner`'s tables before a session looks it
  // up. "" when there, "ERROR: ..." when the bed cannot make it.
  virtual std::string make_st_raster_type(const std::string& owner) {
    (void)owner;
    return "ERROR: this bed makes no raster type";
  }
  // The column `column` of "owner.table", raster column `column_id` made through the
  // server, turned into a column of that type (its rows' values NULL) and its storage
  // kind set to 3. "" when done, "ERROR: ..." when the bed cannot.
  virtual std::string to_st_raster_column(const std::string& table, const std::string& column, int32_t column_id) {
    (void)table, (void)column, (void)column_id;
    return "ERROR: this bed makes no raster type";
  }
  // The value of that type a row keeps for a raster of `bands` of raster column
  // `column_id`, written with `mark` (0 for a row's new version in a state, else -1), as
  // its bytes in lower-case hex; the back-end's format of the value.
  virtual std::string st_raster_value_hex(int32_t mark, int32_t column_id, const std::vector<QO_RASTERBAND>& bands) const {
    (void)mark, (void)column_id, (void)bands;
    return "ERROR: this bed knows no raster type";
  }
  // The connection id the DBMS's generator hands out next, the generator left as it is;
  // "ERROR: ..." when it cannot be read. PostgreSQL's build keeps it in its id table.
  virtual std::string next_connection_id() {
    return admin_sql("SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 12");
  }
  // A process row of the administrator under connection id `id`, the id generator left
  // as it is; "" when written, else "ERROR: ...".
  virtual std::string hold_connection_id(int64_t id) {
    (void)id;
    return "ERROR: this bed writes no process rows";
  }
  // After the case's process moved to time zone `zone`: the DBMS's sessions read local
  // time in it too. "" when done, "ERROR: ..." when the bed cannot.
  virtual std::string set_time_zone(const std::string& zone) {
    (void)zone;
    return "ERROR: this bed sets no time zone";
  }
  // The DBMS's clock as whole seconds since 1970; -1 when the bed cannot read it.
  virtual int64_t dbms_clock() { return -1; }
  // A moment (seconds since 1970) as the DBMS's history tables hold it and a case's
  // condition on their date columns names it ("YYYY-MM-DD HH:MM:SS"), and the to-date of
  // a version still current: UTC and the last second of 9999 unless the back-end keeps
  // them otherwise.
  virtual std::string history_moment(int64_t seconds) const { return moment_text(seconds, false); }
  // A moment as "YYYY-MM-DD HH:MM:SS", in UTC or in the process's local time.
  static std::string moment_text(int64_t seconds, bool local) {
    const std::time_t t = std::time_t(seconds);
    struct tm parts {};
    if (local) localtime_r(&t, &parts);
    else gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
  }
  virtual std::string history_open_to_date() const { return "9999-12-31 23:59:59"; }
  // The archives catalogue's archive date `column` as seconds since 1970, an expression
  // of the bed's own reads: the column itself where the catalogue keeps seconds. A
  // table archived in place keeps its archive's start in UTC, one with a history table
  // (`history`) in the history's own time.
  virtual std::string archive_date_seconds(const std::string& column, bool history) const {
    (void)history;
    return column;
  }
  // A moment `expression` of the bed's SQL (an archive column, an aggregate of one) as the
  // text "YYYY-MM-DD HH:MM:SS" of its whole second, an expression of the bed's own reads:
  // PostgreSQL's text of a timestamp.
  virtual std::string moment_text_sql(const std::string& expression) const { return expression + "::text"; }
  // --- Moments in a condition on a history's date columns
  // A moment as history_moment writes it, a fraction of a second after it or not, as a
  // literal of the DBMS's SQL that compares with those columns: the quoted text, where
  // the DBMS reads such a text as a moment of the columns' type.
  virtual std::string history_moment_literal(const std::string& moment) const { return "'" + moment + "'"; }
  // The index that table_indexes lists for the shapes of layer `layer_id` ("" when the
  // DBMS's catalogue as the bed keeps it lists none).
  virtual std::string layer_index(int32_t layer_id) const { return "a" + std::to_string(layer_id) + "_ix1"; }
  // Whether a layer the server makes on a shape column already in its table has that
  // index from the start (else the back-end builds it at the layer's first return from
  // load-only to normal I/O).
  virtual bool layer_indexed_when_made() const { return true; }
  // The first grid size a client gives a new layer whose table holds no shapes yet: 0
  // where the DBMS or the engine indexes such a layer without one; a size where the DBMS
  // makes a layer's index only from grid sizes and works them out only from shapes
  // (DB2's grid index), so a layer made without them has no index to drop or make again.
  virtual double new_layer_grid_size() const { return 0; }
  // What the back-end answers a shape-dimension request for a column that is no shape
  // column: -53 where it adds the dimensions to the shape column's layer flags; 0 where
  // its shape transfer carries every dimension and the request changes nothing (DB2's
  // VyrPoints).
  virtual int32_t shape_dimension_of_other_column() const { return -53; }
  // Whether a coordinate reference a client sets on a query's shape column is a filter
  // that every fetched shape must equal (a shape of another reference refused with -138,
  // as DB2 keeps it) rather than the reference the shapes are handed out in.
  virtual bool coordref_is_a_filter() const { return false; }
  // How many layers of `table` have the first grid size `size`, as the DBMS keeps it: in
  // the layer's row, or where the sizes are those of the DBMS's index (DB2's grid index),
  // in that index ("ERROR: ..." when the bed cannot read them).
  virtual std::string layers_of_first_grid_size(const std::string& table, double size) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", size);
    return admin_sql("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = '" + table + "' AND gsize1 = " + text);
  }
  // How many log files `user`'s catalogue of log files holds, read as `user`.
  virtual std::string log_files_of(const std::string& user) {
    return user_sql(user, "SELECT count(*) FROM " + user + ".vyr_logfiles");
  }
  // How many log files `user` holds once a session's searches are done with theirs, read
  // as `user`: by default every row of the user's catalogue of log files.
  virtual std::string log_files_after_searches(const std::string& user) {
    return user_sql(user, "SELECT count(*) FROM " + user + ".vyr_logfiles");
  }
  // How many coordinate systems of EPSG's code `code` the instance holds.
  virtual std::string coordinate_systems_of_code(int32_t code) {
    return admin_sql("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id = " + std::to_string(code));
  }
  // The coordinate system of code `code` that the layer of `table` is in, as
  // "<organization> <true|false>": the organization the instance records it under and
  // whether the instance's definition of it is the DBMS's own (PostGIS's).
  virtual std::string coordinate_system_origin(int32_t code, const std::string& table) {
    (void)table;
    const std::string id = std::to_string(code);
    return admin_sql("SELECT c.organization || ' ' || CASE WHEN c.definition = r.srtext THEN 'true' ELSE 'false' END "
                     "FROM vyr.vyr_coordinate_systems c JOIN public.spatial_ref_sys r ON r.srid = c.id WHERE c.id = " +
                     id);
  }
  // Whether a layer made with a reference that holds no value takes the coordinate
  // system its column's declaration names (PostGIS's typed column). Where the DBMS's
  // column declares none, the back-end takes its default system, and a layer in another
  // one is made with that system's reference.
  virtual bool layer_takes_column_system() const { return true; }
  // `insert` run by `user` in a transaction whose session is lost before it commits:
  // "" once the DBMS has dropped the edit, "ERROR: ..." when the bed cannot run it.
  virtual std::string lost_uncommitted_edit(const std::string& user, const std::string& insert) {
    (void)user, (void)insert;
    return "ERROR: this bed loses no sessions";
  }
  // Edits through a versioned table's view: whether `user` may run what the DBMS runs
  // for an UPDATE, an INSERT and a DELETE through `view` ("owner.view"), as
  // "2:true,3:false,4:false" (update, insert, delete). Where the view's edits run
  // routines of their own (PostgreSQL's rule functions) the user needs the right to
  // run each; where they run as the view's triggers, the user's right on the view is
  // that right. "ERROR: ..." when the bed cannot tell.
  virtual std::string view_edit_rights(const std::string& user, const std::string& view) {
    (void)user, (void)view;
    return "ERROR: this bed reads no rights of a view's edits";
  }
  // view_edit_rights where the view's edits are its INSTEAD OF triggers, which run
  // with the view's owner's rights: the user's UPDATE, INSERT and DELETE on the view.
  std::string view_edit_rights_of_triggers(const std::string& user, const std::string& view) {
    std::string out;
    for (const auto& [kind, right] : {std::pair{"2", "UPDATE"}, {"3", "INSERT"}, {"4", "DELETE"}}) {
      const std::string held = table_right(user, view, right);
      if (held != "true" && held != "false") return held;
      out += (out.empty() ? "" : ",") + std::string(kind) + ":" + held;
    }
    return out;
  }
  // A request a back-end answers in its own way, as its documents say (a code no other
  // back-end gives there): the code it answers for the request the shared case names,
  // or `shared`, the answer of the back-ends that answer alike. The case asserts the
  // code given, and what follows from it.
  virtual int32_t own_answer(const std::string& request, int32_t shared) const {
    (void)request;
    return shared;
  }
  // A text a back-end answers in its own words (a name, an expression), as own_answer's
  // codes: the text it gives for the request the shared case names, or `shared`.
  virtual std::string own_text(const std::string& request, const std::string& shared) const {
    (void)request;
    return shared;
  }
  // A guard of a state's rows. How the DBMS meets a user's own SQL on a versioned
  // table's delta rows in a state of another user's version, the user holding every
  // grant on those tables: whether a write of rows of a state it may not edit (a private
  // or protected version's) is refused, with a text the refusal holds, and whether a
  // read leaves out the rows of a state it may not read (a private version's).
  // PostgreSQL's row security does both; a DBMS that keeps rights on whole tables does
  // neither. `error` is "ERROR: ..." when the bed cannot tell.
  struct StateRowGuard {
    std::string error{};
    bool writes_refused = false, reads_filtered = false;
    std::string refusal{};
  };
  virtual StateRowGuard state_row_guard() const { return {.error = "ERROR: this bed knows no guard of a state's rows"}; }

  // --- Side rows of another user's protected version
  // `user`'s own SQL `sql` (PostgreSQL's words) taking `right` ("UPDATE", "DELETE",
  // "INSERT") on rows of the engine's side table `table` ("owner.table": an XML column's
  // document or index-values table, a raster column's tables) that a row of a protected
  // version holds. Where the DBMS guards a state's rows (state_row_guard) the SQL runs
  // and its answer comes back: its first value, or "ERROR: ...". Where it keeps rights
  // on whole tables nothing runs: "granted" when the table's owner or a grant lets
  // `user` take `right` on the whole table, so the write would go through, else
  // "refused"; "ERROR: ..." when the bed cannot tell.
  virtual std::string protected_side_write(const std::string& user, const std::string& table,
                                           const std::string& right, const std::string& sql) {
    (void)sql;
    std::string owner = table.substr(0, table.find('.')), who = user;
    for (std::string* s : {&owner, &who})
      for (char& ch : *s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (owner == who) return "granted";
    const std::string held = table_right(user, table, right);
    return held == "true" ? "granted" : held == "false" ? "refused" : held;
  }
  // ---- the tables a schema holds ----
  // The base tables of `schema` in the case's database as the DBMS's own catalogue lists
  // them, whoever may read them: names as the DBMS reports them, in the order of their
  // lower-case names, joined by ','; "" when there are none, "ERROR: ..." when the bed
  // cannot tell.
  virtual std::string table_names(const std::string& schema) {
    (void)schema;
    return "ERROR: this bed lists no tables";
  }

  // ---- commits refused ----
  // With `refused` the DBMS refuses the commit of every transaction that inserted rows
  // into `table` ("owner.table"), and undoes it; without, such commits go through
  // again. "" or "ERROR: ..." when the bed cannot make the DBMS refuse them.
  virtual std::string refuse_commits_into(const std::string& table, bool refused) {
    (void)table, (void)refused;
    return "ERROR: this bed refuses no commits";
  }

  // ---- an index built anew ----
  // A mark of index `index` of table `schema.table` that changes each time the DBMS
  // builds the index anew ("" when there is no such index), and whether the DBMS may use
  // the index ("t" or "f"); "ERROR: ..." when the bed cannot tell. PostgreSQL's own
  // catalogue answers here.
  virtual std::string index_build_mark(const std::string& schema, const std::string& table, const std::string& index) {
    (void)schema, (void)table;
    return admin_sql("SELECT relfilenode FROM pg_class WHERE relname = '" + index + "'");
  }
  virtual std::string index_usable(const std::string& schema, const std::string& table, const std::string& index) {
    (void)schema, (void)table;
    return admin_sql("SELECT indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = '" +
                     index + "'");
  }
  // --- Raster columns' side objects
  // The relations of any kind (tables, views, sequences) in `schema` named `name`, as
  // the DBMS's own catalogue lists them, whoever may read them: a raster column's side
  // tables and id generators are gone once it is dropped. -1 when the bed cannot tell.
  virtual int64_t count_relations(const std::string& schema, const std::string& name) {
    (void)schema, (void)name;
    return -1;
  }

  // --- Geometry attributes of a layer
  // The column a layer alter that asks for geometry attributes adds to the layer's table
  // (and to a versioned table's adds table), as the client names it; "" where the
  // back-end adds none for that alter.
  virtual std::string geometry_attribute_column() const { return "kwx_geomattr_data"; }

  // --- Triggers
  // The tables (bare names as the DBMS's catalogue keeps them, joined by ',') that the
  // triggers named `trigger` of `schema` are on, "" when there is none; "ERROR: ..." when
  // the bed cannot tell.
  virtual std::string trigger_tables(const std::string& schema, const std::string& trigger) {
    (void)schema, (void)trigger;
    return "ERROR: this bed lists no triggers";
  }

  // --- XML document storage
  // The XML_DOC_UNCOMPRESSED_TYPE value under which a column keeps its uncompressed
  // documents as the database's characters rather than bytes.
  virtual std::string xml_doc_text_type() const { return "TEXT"; }
  // A column of a listing of an XML column's index-values table (named x) that changes
  // whenever the DBMS writes the row anew: by default its key, which each insert draws.
  virtual std::string xml_index_row_mark() const { return "x.xml_key_column"; }
  // How many constraints named `name` (any case) the table "owner.table" has, as the
  // DBMS's catalogue keeps them; -1 when the bed cannot tell.
  virtual int64_t count_constraints(const std::string& table, const std::string& name) {
    (void)table, (void)name;
    return -1;
  }

  // --- A column of the DBMS's own XML type
  // A text the DBMS's refusal of a document that is not well formed holds, as the
  // back-end hands the refusal on.
  virtual std::string xml_parse_refusal_mark() const { return "ERROR: this bed knows no refusal of a document"; }
  // The text of element `element` ("/memo") of each row's document in XML column `column`
  // of "owner.table", as the DBMS's own XML functions read it for `user`: "key:text" in
  // the order of column `key`, "key:NULL" for a row without a document, joined by '|';
  // "ERROR: ..." when the bed cannot tell.
  virtual std::string xml_element_texts(const std::string& user, const std::string& table, const std::string& key,
                                        const std::string& column, const std::string& element) {
    (void)user, (void)table, (void)key, (void)column, (void)element;
    return "ERROR: this bed reads no XML values";
  }

  // --- A row refused in a buffered insert
  // What the back-end and its DBMS do with a row the DBMS refuses while a user
  // transaction loads rows: whether a failure past the insert statement's first hundred
  // executions takes the whole transaction back (PostgreSQL: only the first hundred keep
  // a savepoint each), or only the refused row goes and the rows before it stay for the
  // user's commit. `error` is "ERROR: ..." when the bed cannot tell.
  struct RefusedRowRules {
    std::string error{};
    bool late_failure_rolls_back = false;
  };
  virtual RefusedRowRules refused_row_rules() const = 0;
  // Texts the DBMS's error holds for a row of "owner.table" whose value `value` of column
  // `column` a CHECK constraint made with the column refuses, the row's first column
  // holding `row_id`: first the constraint's own mark, then the row's and the table's
  // where the DBMS names them.
  virtual std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string& table,
                                                       const std::string& column, int64_t row_id,
                                                       const std::string& value) const = 0;

  // --- A row refused inside a batch
  // The faults a row of the strict table may carry: an id its primary key holds already,
  // a text wider than its column, an area in its column of points.
  enum class BatchFault { kDuplicateId, kTooLongText, kAreaInPointColumn };
  struct BatchRefusals {
    std::string error{};  // "ERROR: ..." when the bed cannot run such a load
    // editor1.strict's column list: objectid an integer primary key, descr a text of 40
    // characters, shape a column of points.
    std::string strict_columns{};
    // Where a refused row leaves the transaction to the user (refused_row_rules()): the
    // rows the back-end sends together, whose batch goes with the refused row while the
    // batches before it stay; 0 when the refused row goes alone.
    int32_t batch_rows = 0;
  };
  virtual BatchRefusals batch_refusals() const = 0;
  // The text that sets editor1.strict's descr to `width` characters, waiting a bounded
  // time for the table's lock.
  virtual std::string narrow_text_sql(int32_t width) const = 0;
  // A text the DBMS's error holds for a row of editor1.strict with `fault`: the id `id`
  // held already, a text of 20 characters in descr narrowed to 10; empty when the DBMS
  // takes such a row.
  virtual std::string batch_refusal_mark(BatchFault fault, int64_t id) const = 0;

  // --- Table locks
  // "" when `user` takes an exclusive lock on the table ("owner.table") at once, no other
  // session holding one on it (the lock is let go again); else the refusal ("ERROR: ...").
  virtual std::string lock_table_at_once(const std::string& user, const std::string& table) {
    (void)user, (void)table;
    return "ERROR: this bed takes no table locks";
  }

  // --- State-tree tools
  // Whether the table diagnosis and repair over every version's states ("*") answer -172
  // at a state whose parent is gone, before any table is examined (Oracle's tools work out
  // the states no version points at from the whole tree first); elsewhere they go on.
  virtual bool state_tools_stop_at_parentless_state() const { return false; }
  // An adds or deletes table of `owner` as the tools' report names it (the client's
  // bare name; Oracle's reports give the qualified name its catalogue keeps).
  virtual std::string report_delta_name(const std::string& owner, const std::string& table) const {
    (void)owner;
    return table;
  }

  // --- Views of a schema
  // The views of `schema` in the case's database as the DBMS's own catalogue lists them,
  // whoever may read them: names as the DBMS reports them, in the order of their
  // lower-case names, joined by ','; "" when there are none, "ERROR: ..." when the bed
  // cannot tell.
  virtual std::string view_names(const std::string& schema) {
    (void)schema;
    return "ERROR: this bed lists no views";
  }

  // --- Refusals of a duplicate key
  // Words the DBMS's refusal of a row whose key a unique index holds already carries,
  // as the back-end hands its text on: PostgreSQL's and SQL Server's say "duplicate",
  // Oracle's ORA-00001 "unique constraint".
  virtual std::string duplicate_key_words() const { return "duplicate"; }

  // --- Storage texts of DBTUNE
  // A storage text DBTUNE keeps for a table (`index` false: B_STORAGE) or an index
  // (B_INDEX_*), in the DBMS's own words, which leaves `mark` (a whole number from 50 to
  // 99) where the DBMS's catalogue shows it: PostgreSQL's fill factor of either, SQL
  // Server's of an index. "ERROR: ..." when the bed knows no such text.
  virtual std::string storage_text(bool index, int mark) const {
    (void)index, (void)mark;
    return "ERROR: this bed knows no storage texts";
  }
  // The mark a table or index `relation` of `schema` was made with, as its catalogue shows
  // it: "" for none, "ERROR: ..." when the bed cannot tell.
  virtual std::string storage_mark(const std::string& schema, const std::string& relation) {
    (void)schema, (void)relation;
    return "ERROR: this bed reads no storage";
  }
  // The indexes of table `table` of `schema` whose names are LIKE `pattern`, in name
  // order, as "name:unique:mark" ("true"/"false", the mark as storage_mark gives it)
  // joined by ','; "ERROR: ..." when the bed cannot tell.
  virtual std::string indexes_with_storage(const std::string& schema, const std::string& table,
                                           const std::string& pattern) {
    (void)schema, (void)table, (void)pattern;
    return "ERROR: this bed reads no storage";
  }
  // The name the back-end gives the copy of a business table's index `index` on the
  // history table of registration `history_id`: "h<id>_<index>", where SQL Server names
  // the twin by the index's name and "_h".
  virtual std::string history_index_name(const std::string& index, const std::string& history_id) const {
    return "h" + history_id + "_" + index;
  }
  // The indexes of table `table` of `schema` on the one column `column` alone, in name
  // order, as "name:unique" ("true"/"false") joined by ','; "ERROR: ..." when the bed
  // cannot tell.
  virtual std::string indexes_on_column(const std::string& schema, const std::string& table,
                                        const std::string& column) {
    (void)schema, (void)table, (void)column;
    return "ERROR: this bed lists no indexes";
  }
  // How many indexes of table `table` of `schema` are on exactly the columns `columns`
  // (joined by ','), as a number; "ERROR: ..." when the bed cannot tell.
  virtual std::string count_indexes_on(const std::string& schema, const std::string& table,
                                       const std::string& columns) {
    (void)schema, (void)table, (void)columns;
    return "ERROR: this bed lists no indexes";
  }

  // --- A case's own DDL
  // A check `name` of condition `clause` added to "owner.table" for the rows written
  // from now on, the rows there left unchecked, in the DBMS's SQL.
  virtual std::string add_unchecked_check_sql(const std::string& table, const std::string& name,
                                              const std::string& clause) const {
    return "ALTER TABLE " + table + " ADD CONSTRAINT " + name + " CHECK (" + clause + ") NOT VALID";
  }
  // A nullable column `column` of type `type` added to "owner.table", in the DBMS's SQL.
  virtual std::string add_column_sql(const std::string& table, const std::string& column,
                                     const std::string& type) const {
    return "ALTER TABLE " + table + " ADD COLUMN " + column + " " + type;
  }

  // The DBMS sessions of one server process (by its process id; 0: every session of
  // the case's database but the bed's own), waited for a while to end.
  virtual int64_t server_sessions_after_wait(pid_t server_pid) = 0;

  // Whether the engine is installed in the DBMS: its release, tables and shared state
  // (process rows, locks) kept there where other connections and the bed see them. A
  // light build keeps none of them (its facts: no shared state in the DBMS).
  virtual bool engine_in_dbms() const = 0;
  // Whether the back-end serves a server process started by the listener; a build that
  // opens instances in direct-connect mode only does not, and the cases that start one
  // are skipped (its facts).
  virtual bool serves_server_processes() const { return true; }
  // The DBMS id and the connection properties that every connection reports.
  virtual int32_t dbms_id() const = 0;
  virtual int32_t connection_properties() const = 0;

  // The exports the back-end answers without the DBMS (its manifest).
  virtual const std::set<std::string>& unsupported() const = 0;
};

// Defined by the back-end's test-bed source.
std::unique_ptr<ServerTestBed> make_server_test_bed();

}  // namespace vyr::testing
