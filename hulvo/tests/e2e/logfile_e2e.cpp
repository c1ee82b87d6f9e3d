// Log files through the server on PostgreSQL: two users, each with a connection of his
// own; the owner creates, fills, counts, lists, copies and deletes his log files, the
// other user cannot touch them. A box query's rows kept as a selection set in a
// temporary log file go with the session that made it.
#include <geos_c.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/reginfo.h>

#include "parcels_fixture.h"

namespace vc = vyr::client;

namespace {

// Fixture for the tests that work on log files over a plain table. It supplies the two things they
// share: a catalogue record to create a log file from, and a parcels table registered with a
// row-id column, since the log files here hold row ids.
class VYR_ON_BED(Logfiles) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Logfiles)() { need({"DB_log_open", "DB_log_create"}); }

  // The record starts zeroed and the names are copied without a terminator, so the zeros behind
  // them end the strings. Nothing checks the length here: both names must be shorter than the
  // record's arrays.
  static DB_LOGFILE_INFO record(const std::u16string& name, const std::u16string& table, int32_t flags) {
    DB_LOGFILE_INFO r{};
    std::copy(name.begin(), name.end(), r.name);
    std::copy(table.begin(), table.end(), r.table_name);
    r.flags = flags;
    return r;
  }
  // editor1's parcels with `rows`, registered through the server with objectid as its
  // row-id column.
  void register_parcels(Client& a, const std::string& rows) {
    // A failed assertion in this helper only leaves the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too instead of going on with a table that is
    // not registered.
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                             "INSERT INTO editor1.parcels VALUES " + rows));
    DB_REGINFO r{};
    // Four bytes are the three letters of the tag and its terminating zero.
    std::memcpy(r.tag, "ReG", 4);
    std::u16string t = u"parcels", c = u"objectid";
    std::copy(t.begin(), t.end(), r.table_name);
    std::copy(c.begin(), c.end(), r.rowid_column);
    r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    // The callers insert ids up to 8, so a minimum of 10 keeps the engine's range clear of the
    // rows already there.
    r.minimum_id = 10;
    ASSERT_EQ(0, a.registration_create(r));
  }
};

// The log files' table is registered through the server.
VYR_CASE_NEEDS(Logfiles, OwnerRoadAndAnotherUsersRefusals, "DB_is_mv_view", "DB_registration_verify_table",
              "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), OwnerRoadAndAnotherUsersRefusals) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (7, 'c')"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"parcels", c = u"objectid";
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(c.begin(), c.end(), r.rowid_column);
  r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  ASSERT_EQ(0, a.registration_create(r));

  // Create, then open for appending: the reply names the log file's table.
  DB_LOGFILE_INFO info = record(u"SELECTION", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(0, vc::log_create(a, &info));
  EXPECT_GT(info.logfile_id, 0);
  int32_t fd = 0;
  std::u16string table;
  // Mode 2 opens for writing ids and mode 0, used further down, for reading them. The descriptor
  // returned here serves the adds and the count until it is closed.
  ASSERT_EQ(0, vc::log_open(a, u"SELECTION", 2, u"", 0, &fd, &table));
  EXPECT_GT(fd, 0);
  EXPECT_NE(std::u16string::npos, table.find(named(u"parcels"))) << std::string(table.begin(), table.end());
  // The ids go in unsorted and 7 comes again in the next call, so four ids are handed over and
  // three distinct ones must be counted.
  ASSERT_EQ(0, vc::log_add_id_list(a, fd, {1, 7, 2}));
  ASSERT_EQ(0, vc::log_add_id(a, fd, 7));
  int64_t n = 0;
  ASSERT_EQ(0, vc::log_count(a, fd, &n));
  EXPECT_EQ(3, n) << "an id is kept once";
  std::vector<int64_t> ids;
  // The descriptor is still the one opened in mode 2, so both this read and the sort after it must
  // be refused. The log file has to be closed before the sort can succeed.
  EXPECT_EQ(QO_LOGS_NOT_ENABLED, vc::log_get_id_list(a, fd, 10, &ids)) << "ids are read in read mode only";
  EXPECT_EQ(QO_LOG_OPEN, vc::log_sort(a, u"SELECTION", &n)) << "an open log file is not sorted";
  ASSERT_EQ(0, vc::log_close(a, fd));
  ASSERT_EQ(0, vc::log_sort(a, u"SELECTION", &n));
  EXPECT_EQ(3, n);
  ASSERT_EQ(0, vc::log_open(a, u"SELECTION", 0, u"", 0, &fd));
  // Ten ids are asked for and three exist, so the answer is the end-of-rows code although the list
  // has been filled. A plain 0 would be wrong here.
  EXPECT_EQ(QO_NO_MORE_ROWS, vc::log_get_id_list(a, fd, 10, &ids));
  // Sorted by the test, so the comparison checks which ids were kept and not the order they were
  // read in.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<int64_t>{1, 2, 7}), ids);
  ASSERT_EQ(0, vc::log_close(a, fd));

  ASSERT_EQ(0, vc::log_copy(a, u"SELECTION", u"SELECTION_COPY"));
  std::vector<DB_LOGFILE_INFO> mine;
  ASSERT_EQ(0, vc::log_get_by_owner(a, u"", &mine));
  EXPECT_EQ(2u, mine.size());
  EXPECT_EQ("2", bed().log_files_of("editor1"));

  // The other user can neither delete nor change editor1's log files, nor list them.
  EXPECT_NE(0, vc::log_delete(b, u"editor1.SELECTION"));
  EXPECT_NE(0, vc::log_alter(b, u"editor1.SELECTION", 2));
  int32_t other_fd = 0;
  EXPECT_NE(0, vc::log_open(b, u"editor1.SELECTION", 2, u"", 0, &other_fd));
  std::vector<DB_LOGFILE_INFO> theirs;
  // Two outcomes count as a refusal: an error code, or success with an empty list.
  int32_t listed = vc::log_get_by_owner(b, u"editor1", &theirs);
  EXPECT_TRUE(listed != 0 || theirs.empty()) << "another user's catalogue is not listed";
  // The count is taken again after the refused calls, because an error code alone would not show
  // that the delete had no effect.
  EXPECT_EQ("2", bed().log_files_of("editor1")) << "nothing of editor1's went";
  int64_t copied = 0;
  DB_LOGFILE_INFO by_name = record(u"SELECTION_COPY", u"", 0);
  // This count goes by a record holding the name, without opening the log file. It also shows that
  // the copy holds the three ids of its source after editor2's attempts.
  ASSERT_EQ(0, vc::log_count_info(a, by_name, &copied));
  EXPECT_EQ(3, copied);

  ASSERT_EQ(0, vc::log_delete(a, u"SELECTION_COPY"));
  ASSERT_EQ(0, vc::log_delete(a, u"SELECTION"));
  // A second delete of the same name must find nothing, which tells a real removal from a call
  // that merely answers 0.
  EXPECT_EQ(QO_LOG_NOEXIST, vc::log_delete(a, u"SELECTION"));
  EXPECT_EQ("0", bed().log_files_of("editor1"));
  sa.disconnect_and_join();
  sb.disconnect_and_join();
}

VYR_CASE_NEEDS(Logfiles, AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile, "DB_is_mv_view",
              "DB_registration_verify_table", "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_parcels(a, "(1, 'a'), (2, 'b'), (7, 'c'), (8, NULL)"));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  struct Case {
    const char* name;
    const char16_t* where;
    const char* ids;
  };
  // The order of the cases matters, because each update changes the names the next one sees. The
  // first leaves out row 2 by id and row 8 by its null name, giving 1 and 7. The second then gives
  // row 8 the name z. Run the other way round, the first condition would match row 8 as well and
  // log 1, 7 and 8.
  const Case cases[] = {
      {"two rows", u"objectid <> 2 AND name IS NOT NULL", "1,7"},
      {"three rows, one with no name", u"objectid > 1", "2,7,8"},
      {"no row", u"objectid > 100", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case makes the log file anew and deletes it at the end of its turn, so the name is free
    // again and no id of an earlier case can be mistaken for one of this case.
    DB_LOGFILE_INFO fresh = record(u"CHANGED", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
    ASSERT_EQ(0, vc::log_create(a, &fresh));
    int32_t fd = 0;
    ASSERT_EQ(0, vc::log_open(a, u"CHANGED", 2, u"", 0, &fd));
    // The stream is tied to the open descriptor before the update is prepared and executed, so the
    // log file must stay open until the stream has been closed.
    ASSERT_EQ(0, vc::stream_set_auto_log(a, stream, fd, 0));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_update_table(a, stream, u"parcels", {u"name"}, k.where, &cols)) << stream_error(a, stream);
    // The expected code follows from the expected ids: a case that lists ids must answer 0, and
    // the case that matches no row must answer QO_NO_ROWS_UPDATED.
    EXPECT_EQ(k.ids[0] ? 0 : QO_NO_ROWS_UPDATED,
              vc::stream_execute_update(a, stream, true, {}, cols.defs, {vc::EditValue::of_text(u"z")}))
        << stream_error(a, stream);
    // The stream is closed but not freed, since the next case prepares its update on the same one.
    ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    ASSERT_EQ(0, vc::log_close(a, fd));
    EXPECT_EQ(k.ids, logged_ids(a, u"CHANGED")) << "exactly the rows the update changed";
    ASSERT_EQ(0, vc::log_delete(a, u"CHANGED"));
  }
  // The first case renamed rows 1 and 7, the second 2, 7 and 8, and the third none, so all four
  // rows end up with z.
  EXPECT_EQ("1:z,2:z,7:z,8:z", listed({.table = "editor1.parcels",
                                        .columns = {"objectid", "name"},
                                        .order = "objectid",
                                        .column_sep = ":",
                                        .user = "editor1"}));
  sa.disconnect_and_join();
}

// A query the client writes as SQL text takes an automatic log file too: the rows it
// returns are logged by the row-id column its select list holds, the rows still sent.
VYR_CASE_NEEDS(Logfiles, AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile, "DB_is_mv_view",
              "DB_registration_verify_table", "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_parcels(a, "(1, 'a'), (2, 'b'), (7, 'c'), (8, 'd')"));
  DB_LOGFILE_INFO fresh = record(u"RETURNED", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(0, vc::log_create(a, &fresh));
  int32_t fd = 0;
  ASSERT_EQ(0, vc::log_open(a, u"RETURNED", 2, u"", 0, &fd));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  vc::ColumnInfo info;
  // The condition drops row 1 of the four, so a log that simply took the whole table would show up
  // as a wrong list.
  ASSERT_EQ(0, vc::stream_prepare_sql(a, stream, u"SELECT objectid, name FROM editor1.parcels WHERE objectid > 1", {},
                                      &info))
      << stream_error(a, stream);
  // Here the log file is attached after the statement is prepared and before it is executed,
  // unlike in the update test, where it comes before the preparation.
  ASSERT_EQ(0, vc::stream_set_auto_log(a, stream, fd, 0));
  ASSERT_EQ(0, vc::stream_execute(a, stream)) << stream_error(a, stream);
  // The rows are fetched to the end before the stream and then the log file are closed, and the
  // logged ids are compared after that.
  EXPECT_EQ("2:b,7:c,8:d", fetched_id_texts(a, stream, info));
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vc::log_close(a, fd));
  EXPECT_EQ("2,7,8", logged_ids(a, u"RETURNED")) << "exactly the rows the query returned";
  ASSERT_EQ(0, vc::log_delete(a, u"RETURNED"));
  sa.disconnect_and_join();
}

// editor1's point layer of the parcels fixture, for the selection sets of its queries.
class VYR_ON_BED(SelectionSets) : public VYR_ON_BED(Parcels) {
 protected:
  VYR_ON_BED(SelectionSets)() { need({"DB_log_open", "DB_log_create", "DB_stream_execute_query"}); }

  // The fixture's points: row i at plane (i, i).
  static constexpr int kRows = 6;
  // The edges lie halfway between points: 2, 3 and 4 fall inside, 1 and 5 miss by half a unit.
  // With no point on an edge, the server's envelope test and the GEOS intersection must agree.
  static constexpr double kBox[4] = {1.5, 1.5, 4.5, 4.5};

  // The ids of the fixture's rows whose points GEOS finds in the box, in id order.
  static std::vector<int64_t> geos_ids_in_box() {
    // The expected ids come from GEOS and the fixture's rule alone, without the server, so a fault
    // in the server's filter cannot slip into the expectation.
    std::vector<int64_t> ids;
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g, kBox[0], kBox[1], kBox[2], kBox[3]);
    for (int i = 1; i <= kRows; ++i) {
      GEOSGeometry* p = GEOSGeom_createPointFromXY_r(g, i, i);
      // The predicate answers 1 for true, 0 for false and 2 for an exception. Comparing with 1
      // keeps a failed test from counting as a hit.
      if (GEOSIntersects_r(g, box, p) == 1) ids.push_back(i);
      GEOSGeom_destroy_r(g, p);
    }
    GEOSGeom_destroy_r(g, box);
    GEOS_finish_r(g);
    return ids;
  }
  // The ids a query of the layer reads through an envelope filter of the box, in id
  // order; *why says where it stopped.
  static std::vector<int64_t> box_ids(Client& c, std::string* why) {
    std::vector<int64_t> ids;
    int32_t created[5] = {};
    if (int32_t rc = c.stream_create(created)) {
      *why = "stream " + std::to_string(rc);
      return ids;
    }
    const int32_t stream = created[0];
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 3, qi.columns = columns;
    vc::ColumnInfo info;
    KxShape filter = nullptr;
    // From here each step runs only while rc is 0. The first failure is therefore the one
    // reported, and control still reaches the release of the shape and the stream at the end.
    int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    // The next step reads the first shape column's reference, so a reply without shape columns is
    // turned into an error before it is indexed.
    if (rc == 0 && info.shapes.empty()) rc = -1;
    // The filter shape takes the reference the query reported for the layer, so the box is
    // expressed in the same coordinate system as the stored points.
    if (rc == 0) rc = KxShapeCreate(&info.shapes[0].primary.ref, &filter);
    if (rc == 0) rc = KxShapeGenerateRectangle(kBox, filter);
    if (rc == 0) rc = MUB_feature_compress(filter, KX_TYPE_AREA_FLAG);
    if (rc == 0) {
      QO_FILTER f{};
      // The counts are the lengths of the two names, 15 and 5. The copy adds no terminator; the
      // zeroed filter provides it.
      std::u16string(u"editor1.parcels").copy(f.table, 15);
      std::u16string(u"shape").copy(f.column, 5);
      f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = filter, f.truth = 1, f.method = 0;  // envelopes meet
      // The filter belongs to the prepared query: it is set after the query call and before the
      // execution.
      rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
    }
    if (rc == 0) rc = vc::stream_execute(c, stream);
    if (rc != 0) {
      *why = "query " + std::to_string(rc) + " " + stream_error(c, stream);
    } else {
      // "id:descr,id:descr" in id order.
      const std::string rows = fetched_id_texts(c, stream, info);
      // Each turn reads the number at the start of an entry, where the conversion stops at the
      // colon, then jumps behind the next comma. For "2:p2,3:p3" it reads 2 at position 0 and 3 at
      // position 5, then finds no comma and ends. A description containing a comma would break
      // this.
      for (size_t at = 0; at < rows.size();) {
        ids.push_back(std::stoll(rows.substr(at)));
        const size_t comma = rows.find(',', at);
        at = comma == std::string::npos ? rows.size() : comma + 1;
      }
    }
    if (filter) KxShapeFree(filter);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    c.call(SVR_REQ_STREAM_FREE, {stream});
    return ids;
  }
  static DB_LOGFILE_INFO record(const std::u16string& name, int32_t flags) {
    DB_LOGFILE_INFO r{};
    std::copy(name.begin(), name.end(), r.name);
    std::u16string table = u"editor1.parcels";
    std::copy(table.begin(), table.end(), r.table_name);
    r.flags = flags;
    return r;
  }
  // The log file `name` made with `flags` and filled with `ids` through its descriptor.
  static void keep(Client& c, const std::u16string& name, int32_t flags, const std::vector<int64_t>& ids) {
    DB_LOGFILE_INFO info = record(name, flags);
    ASSERT_EQ(0, vc::log_create(c, &info));
    int32_t fd = 0;
    ASSERT_EQ(0, vc::log_open(c, name, 2, u"", 0, &fd));
    ASSERT_EQ(0, vc::log_add_id_list(c, fd, ids));
    ASSERT_EQ(0, vc::log_close(c, fd));
  }
  static std::string joined(const std::vector<int64_t>& ids) {
    std::string out;
    // The comma goes before every id except the first, so 2, 3 and 4 give "2,3,4". Comparing such
    // strings makes a failed check print both lists.
    for (int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
  }
};

// The box's rows kept in a temporary log file and in a persistent one beside it; at the
// session's end the temporary one goes with its ids, the persistent one stays.
VYR_CASE_NEEDS(SelectionSets, ABoxQuerysRowsKeptInATemporaryLogFileGoWithTheSession, "DB_is_mv_view",
               "DB_registration_verify_table", "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
               "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(SelectionSets), ABoxQuerysRowsKeptInATemporaryLogFileGoWithTheSession) {
  const std::vector<int64_t> expected = geos_ids_in_box();
  // Checks the expectation itself first, so that a changed box or row count fails here and not as
  // a seeming server error.
  ASSERT_EQ("2,3,4", joined(expected)) << "the fixture's points in the box";
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  versioned_parcels(a, {u"p1", u"p2", u"p3", u"p4", u"p5", u"p6"}, false);
  std::string why;
  const std::vector<int64_t> selected = box_ids(a, &why);
  ASSERT_EQ(joined(expected), joined(selected)) << why;

  // Both log files get the same ids and differ only in the persistent flag, so whatever differs
  // after the session's end is due to that flag.
  ASSERT_NO_FATAL_FAILURE(keep(a, u"BOXED", DB_LOG_ROWID, selected));
  ASSERT_NO_FATAL_FAILURE(keep(a, u"KEPT", DB_LOG_ROWID | DB_LOG_PERSISTENT, selected));
  DB_LOGFILE_INFO temporary{}, persistent{};
  ASSERT_EQ(0, vc::log_get_by_name(a, u"BOXED", &temporary));
  ASSERT_EQ(0, vc::log_get_by_name(a, u"KEPT", &persistent));
  EXPECT_EQ(0, temporary.flags & DB_LOG_PERSISTENT);
  EXPECT_NE(0, temporary.session_tag) << "a temporary log file keeps its session";
  EXPECT_EQ(0, persistent.session_tag);
  EXPECT_EQ(joined(expected), logged_ids(a, u"BOXED")) << "the selection set reads back the box's rows";
  EXPECT_EQ(joined(expected), logged_ids(a, u"KEPT"));
  // The first session has to be over before the second one looks, since the checks below are about
  // what its end removed and what it left.
  sa.disconnect_and_join();

  ThreadServer sb;
  start_as(sb, "editor1");
  Client b(sb.client());
  std::vector<DB_LOGFILE_INFO> mine;
  ASSERT_EQ(0, vc::log_get_by_owner(b, u"", &mine));
  ASSERT_EQ(1u, mine.size()) << "only the persistent log file is catalogued";
  const std::u16string listed_name(mine[0].name);
  // For "editor1.KEPT" the last dot is at 7 and the name starts at 8. Without a dot, rfind gives
  // npos, adding 1 wraps to 0, and the whole name is taken.
  EXPECT_EQ(u"KEPT", listed_name.substr(listed_name.rfind(u'.') + 1)) << "named with its owner or without";
  EXPECT_EQ("1", bed().log_files_of("editor1"));
  DB_LOGFILE_INFO gone{};
  EXPECT_EQ(QO_LOG_NOEXIST, vc::log_get_by_name(b, u"BOXED", &gone));
  int32_t fd = 0;
  EXPECT_EQ(QO_LOG_NOEXIST, vc::log_open(b, u"BOXED", 0, u"", 0, &fd));
  EXPECT_EQ(joined(expected), logged_ids(b, u"KEPT")) << "the persistent log file keeps its ids";
  // A new temporary log file of the name starts empty: no id of the purged one is left
  // where its ids were kept.
  DB_LOGFILE_INFO again = record(u"BOXED", DB_LOG_ROWID);
  ASSERT_EQ(0, vc::log_create(b, &again));
  ASSERT_EQ(0, vc::log_open(b, u"BOXED", 0, u"", 0, &fd));
  // Starts at -1 so that a count the call did not fill in cannot pass for the expected 0.
  int64_t n = -1;
  EXPECT_EQ(0, vc::log_count(b, fd, &n));
  EXPECT_EQ(0, n);
  ASSERT_EQ(0, vc::log_close(b, fd));
  EXPECT_EQ("", logged_ids(b, u"BOXED"));
  ASSERT_EQ(0, vc::log_delete(b, u"BOXED"));
  ASSERT_EQ(0, vc::log_delete(b, u"KEPT"));
  for (const char16_t* name : {u"BOXED", u"KEPT"}) EXPECT_EQ(QO_LOG_NOEXIST, vc::log_get_by_name(b, name, &gone));
  sb.disconnect_and_join();
}

}  // namespace
