// Archiving through the server on PostgreSQL: a plain table archived in place, edited by
// two users through its edit view, and a multiversioned table archived into a history
// table at each save to DEFAULT; both read as of several moments and compared with the
// rows current then; the changes between two moments; switching archiving off and on.
// The process and the database sessions run in a time zone with daylight saving, and the
// archive starts on the night the clocks go back, so any stamp taken in local time shows.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/stream_version.h>
#include <vyr/core/vtime.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/version.h>

#include "parcels_fixture.h"
#include "server_e2e_fixture.h"
#include "vyr/testing/time_zone.h"

namespace vc = vyr::client;

namespace {

constexpr char kZone[] = "America/New_York";
// 2026-11-01 06:30:00 UTC: 01:30 local for the second time that night.
constexpr int64_t kFallBackSecondHalfHour = 1793514600;

using vyr::testing::ZoneOfTheCase;

class VYR_ON_BED(Archives) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Archives)() { need({"DB_archive_create_history", "DB_stream_query_archive_differences"}); }
  void SetUp() override {
    VYR_ON_BED(Server)::SetUp();
    if (IsSkipped()) return;
    if (HasFatalFailure()) return;
    zone_.set(kZone);
    ASSERT_EQ("", bed().set_time_zone(kZone));
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                             "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'); "
                             "GRANT USAGE ON SCHEMA editor1 TO editor2; "
                             "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO editor2"));
  }

  void TearDown() override {
    VYR_ON_BED(Server)::TearDown();
    zone_.restore();
  }
  ZoneOfTheCase zone_;

  std::string as_editor2(const std::string& text) { return as_user("editor2", text); }

  static DB_ARCHIVE_INFO in_place(const std::u16string& table, int64_t start) {
    DB_ARCHIVE_INFO a{};
    std::copy(table.begin(), table.end(), a.table_name);
    a.archive_date = start;
    return a;
  }

  // Archiving the parcels in place from now: moment 0 is now where the back-end takes it
  // so; where it refuses moment 0 (its own answer), the refusal leaves the table as it was
  // and the enable takes the clock's second instead.
  static int32_t enable_parcels_now(Client& c) {
    const int32_t zero = bed().own_answer("in-place archive enable at moment 0", 0);
    const int32_t rc = vc::archive_enable(c, in_place(u"editor1.parcels", 0));
    if (zero == 0) return rc;
    EXPECT_EQ(zero, rc) << "moment 0";
    if (rc == 0) return rc;
    EXPECT_EQ("0", archive_columns_in({"parcels"})) << "the refused enable leaves the table as it was";
    EXPECT_EQ(0, bed().count_rows("archives"));
    return vc::archive_enable(c, in_place(u"editor1.parcels", int64_t(std::time(nullptr))));
  }

  // An OLE moment as the UTC text the archive columns hold.
  static std::string moment_text(double ole) {
    struct tm t {};
    int32_t ms = 0;
    EXPECT_EQ(0, MUB_TmFromOleDate(ole, &t, &ms));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, int(ms));
    return text;
  }

  // "id:name" of the versions of editor1.parcels current at the moment, read through a
  // query stream of the server.
  static std::string rows_as_of(Client& c, const std::string& moment) {
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"name"};
    const std::string w = "kwx_from_date <= '" + moment + "' AND kwx_to_date > '" + moment + "'";
    const std::u16string where(w.begin(), w.end());
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    const int32_t stream = created[0];
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns, qi.where = where.c_str();
    return query_id_texts(c, stream, qi);
  }

  // The moment after which every change so far is seen; the next change begins later.
  static double moment_now(Client& c) {
    double m = 0;
    EXPECT_EQ(0, vc::archive_differences_init(c, {u"editor1.parcels"}, &m));
    return m;
  }
  // The DBMS's clock, on this machine, moves on with the process's.
  void next_millisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
  // How many columns of editor1's `tables` are the archive's (named kwx...), as the
  // DBMS's catalogue lists them; the bed's own way of asking.
  static std::string archive_columns_in(std::initializer_list<std::string> tables) {
    int64_t n = 0;
    for (const std::string& t : tables) {
      const std::string listed = bed().table_columns("editor1", t);
      if (listed.rfind("ERROR", 0) == 0) return listed;
      for (size_t at = 0; at < listed.size();) {
        const size_t comma = std::min(listed.find(',', at), listed.size());
        std::string name = listed.substr(at, comma - at);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        n += name.rfind("kwx", 0) == 0;
        at = comma + 1;
      }
    }
    return std::to_string(n);
  }
};

TEST_F(VYR_ON_BED(Archives), InPlaceArchiveReadsEachMomentAsItWas) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));

  // Only the owner turns archiving on; the existing rows start on the fall-back night.
  EXPECT_EQ(QO_NOT_OWNER, vc::archive_enable(b, in_place(u"editor1.parcels", kFallBackSecondHalfHour)));
  ASSERT_EQ(0, vc::archive_enable(a, in_place(u"editor1.parcels", kFallBackSecondHalfHour)));
  EXPECT_EQ("2026-11-01 06:30:00|9999-12-31 23:59:59|2",
            as_editor1("SELECT " + bed().moment_text_sql("min(kwx_from_date)") + " || '|' || " +
                       bed().moment_text_sql("max(kwx_to_date)") + " || '|' || count(*) FROM editor1.parcels"))
      << "the start is UTC, not the local 01:30";
  // Names the back-end takes from the registration (the view's too, made of the
  // table's), as the registry keeps them: folded where the DBMS folds unquoted names.
  auto named = [](const std::string& name) {
    const std::string n = bed().expected_name(name);
    return std::u16string(n.begin(), n.end());
  };
  EXPECT_EQ(bed().expected_name("parcels_evw"), bed().view_names("editor1"));
  DB_REGINFO reg{};
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels", &reg));
  EXPECT_TRUE(reg.object_flags & DB_REG_ARCHIVING);
  EXPECT_EQ(named("parcels_evw"), std::u16string(reg.imv_view_name));
  EXPECT_EQ(std::to_string(kFallBackSecondHalfHour),
            listed({.table = "vyr.vyr_archives", .columns = {bed().archive_date_seconds("archive_date", false)},
                    .where = "archiving_regid = " + std::to_string(reg.registration_id)}));

  // The archive record, found by either name, for a user who may read the table.
  // The other connection reads the archives' stamp at most once per TLMINTERVAL.
  DB_ARCHIVE_INFO info{};
  int32_t found = QO_FAILURE;
  for (int i = 0; i < 500 && (found = vc::archive_get_info(b, u"editor1.parcels", false, &info)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, found);
  auto ends_with = [](const std::u16string& text, const std::u16string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  // The record names the table by its owner as the session names its user.
  const std::string owner = bed().expected_user("editor1");
  const std::u16string table = std::u16string(owner.begin(), owner.end()) + u"." + named("parcels");
  auto text = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
  EXPECT_TRUE(ends_with(info.table_name, table)) << text(info.table_name);
  EXPECT_TRUE(ends_with(info.history_table_name, table)) << "the table holds its own history: "
                                                         << text(info.history_table_name);
  EXPECT_EQ(named("kwx_from_date"), std::u16string(info.from_date));
  EXPECT_EQ(named("objectid"), std::u16string(info.history_rowid_column));
  EXPECT_EQ(kFallBackSecondHalfHour, info.archive_date);
  DB_ARCHIVE_INFO by_history{};
  ASSERT_EQ(0, vc::archive_get_info(a, u"editor1.parcels", true, &by_history));
  EXPECT_EQ(std::u16string(info.table_name), std::u16string(by_history.table_name));

  // Enabling twice is refused and leaves one version per row.
  EXPECT_EQ(QO_ALREADY_ARCHIVING, vc::archive_enable(a, in_place(u"editor1.parcels", 0)));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1.parcels"));

  // Edits through the view, by both users, with the moments between them.
  const double m0 = moment_now(a);
  next_millisecond();
  ASSERT_EQ("", as_editor2("UPDATE editor1.parcels_evw SET name = 'a2' WHERE objectid = 1"));
  const double m1 = moment_now(a);
  next_millisecond();
  ASSERT_EQ("", as_editor1("DELETE FROM editor1.parcels_evw WHERE objectid = 2"));
  ASSERT_EQ("", as_editor2("INSERT INTO editor1.parcels_evw (objectid, name) VALUES (3, 'c')"));
  const double m2 = moment_now(b);
  EXPECT_LT(m0, m1);
  EXPECT_LT(m1, m2);

  EXPECT_EQ("", rows_as_of(a, "2026-11-01 06:29:59.999")) << "before the archive began";
  EXPECT_EQ("1:a,2:b", rows_as_of(a, "2026-11-01 06:30:00.000"));
  EXPECT_EQ("1:a,2:b", rows_as_of(a, moment_text(m0)));
  EXPECT_EQ("1:a2,2:b", rows_as_of(b, moment_text(m1)));
  EXPECT_EQ("1:a2,3:c", rows_as_of(b, moment_text(m2)));
  EXPECT_EQ("1,3", as_editor1("SELECT string_agg(objectid::text, ',' ORDER BY objectid) FROM editor1.parcels_evw"));
  EXPECT_EQ("1:a,1:a2,2:b,3:c", as_editor1("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid, name) "
                                            "FROM editor1.parcels"))
      << "every version is kept";
  // A client gone in the middle of an edit leaves the versions as they were.
  ASSERT_EQ("", bed().lost_uncommitted_edit("editor2", "UPDATE editor1.parcels_evw SET name = 'lost' WHERE objectid = 3"));
  EXPECT_EQ("1:a,1:a2,2:b,3:c", as_editor1("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid, name) "
                                            "FROM editor1.parcels"));
  EXPECT_EQ("1:a2,3:c", rows_as_of(a, moment_text(moment_now(a))));

  // The rows changed between two moments, classified.
  int32_t created[5] = {};
  ASSERT_EQ(0, b.stream_create(created));
  const int32_t stream = created[0];
  struct Window {
    const char* name;
    double from, to;
    int32_t answer;
    std::vector<int64_t> inserted, updated, deleted;
  };
  const Window windows[] = {
      {"whole", m0, m2, 0, {3}, {1}, {2}},
      {"second half", m1, m2, 0, {3}, {}, {2}},
      {"first half", m0, m1, 0, {}, {1}, {}},
      {"no change", m2, m2, QO_NO_MORE_ROWS, {}, {}, {}},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    std::vector<int64_t> lists[3];
    ASSERT_EQ(w.answer, vc::stream_query_archive_differences(b, stream, u"editor1.parcels", w.from, w.to, lists))
        << stream_error(b, stream);
    EXPECT_EQ(w.inserted, lists[0]);
    EXPECT_EQ(w.updated, lists[1]);
    EXPECT_EQ(w.deleted, lists[2]);
  }
  // The stream's archive time and the DBMS clock, both UTC.
  EXPECT_EQ(0, vc::stream_set_archive_time(b, stream, 2461346.0));
  double clock = 0;
  struct tm date {};
  ASSERT_EQ(0, vc::stream_get_archive_time(b, stream, u"", &clock, &date));
  const double now_julian = MUB_JULIAN_DAY_1970 + double(std::time(nullptr)) / 86400.0;
  EXPECT_NEAR(now_julian, clock, 60.0 / 86400.0) << "the clock is UTC";
  EXPECT_EQ(0, b.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // Off: only the owner; then only current versions stay, the table is as before.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::archive_disable(b, u"editor1.parcels", 0));
  ASSERT_EQ(0, vc::archive_disable(a, u"editor1.parcels", 0));
  EXPECT_EQ("1:a2,3:c", as_editor1("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"));
  EXPECT_EQ("0", archive_columns_in({"parcels"}));
  EXPECT_EQ("", bed().view_names("editor1"));
  EXPECT_EQ(0, bed().count_rows("archives"));
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels", &reg));
  EXPECT_FALSE(reg.object_flags & DB_REG_ARCHIVING);
  EXPECT_EQ(QO_NOT_ARCHIVED, vc::archive_disable(a, u"editor1.parcels", 0));
  EXPECT_NE(0, vc::archive_get_info(a, u"editor1.parcels", false, &info));

  // On again: one fresh version per current row.
  ASSERT_EQ(0, enable_parcels_now(a));
  const std::string current_versions =
      "SELECT count(*) || '|' || sum(CASE WHEN kwx_to_date = '9999-12-31 23:59:59' THEN 1 ELSE 0 END) "
      "FROM editor1.parcels";
  EXPECT_EQ("2|2", as_editor1(current_versions));
  // Even when the registration has lost its flag, the archived table is not archived again
  // (its closed versions would become rows of their own).
  ASSERT_EQ("", q("UPDATE vyr.vyr_table_registry SET object_flags = object_flags & ~" +
                  std::to_string(DB_REG_ARCHIVING) + " WHERE table_name = 'parcels'"));
  ThreadServer sc;
  start_as(sc, "editor1");
  Client c(sc.client());
  EXPECT_EQ(bed().own_answer("in-place archive enable of a table whose registration lost its archiving flag",
                             QO_ALREADY_ARCHIVING),
            vc::archive_enable(c, in_place(u"editor1.parcels", 0)));
  EXPECT_EQ("2|2", as_editor1(current_versions));
  {
    const std::string listed_columns = "," + bed().table_columns("editor1", "parcels") + ",";
    const std::string to_date = "," + bed().expected_name("kwx_to_date") + ",";
    int n = 0;
    for (size_t at = listed_columns.find(to_date); at != std::string::npos; at = listed_columns.find(to_date, at + 1)) ++n;
    EXPECT_EQ(1, n) << listed_columns;
  }
  ASSERT_EQ(0, c.disconnect());
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}

// Edits through the server's streams on a table archived in place: an update closes the
// current version and opens the next, a delete (by row id, by ids or by condition) closes
// it; versions of other moments stay as they were, and a failed edit leaves them all.
TEST_F(VYR_ON_BED(Archives), StreamEditsCloseVersionsInsteadOfChangingThem) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.parcels VALUES (3, 'c'), (4, 'd'); "
                           "ALTER TABLE editor1.parcels ADD CONSTRAINT parcels_name CHECK (name <> 'bad')"));
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));
  ASSERT_EQ(0, vc::archive_enable(a, in_place(u"editor1.parcels", kFallBackSecondHalfHour)));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t at_a = created[0];
  ASSERT_EQ(0, b.stream_create(created));
  const int32_t at_b = created[0];
  const std::string versions =
      "SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid, kwx_from_date) FROM editor1.parcels";
  auto rename = [](Client& c, int32_t s, int64_t id, const std::u16string& text) {
    vc::EditColumns cols;
    int32_t rc = vc::stream_set_row(c, s, u"editor1.parcels", id, {u"name"}, &cols);
    return rc ? rc : vc::stream_update_row(c, s, cols.defs, {vc::EditValue::of_text(text)});
  };

  const double m0 = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, rename(b, at_b, 1, u"a2")) << stream_error(b, at_b);
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_update_table(a, at_a, u"editor1.parcels", {u"name"}, u"objectid = 3", &cols));
  ASSERT_EQ(0, vc::stream_execute_update(a, at_a, true, {}, cols.defs, {vc::EditValue::of_text(u"c2")}))
      << stream_error(a, at_a);
  const double m1 = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, vc::stream_delete_row(b, at_b, u"editor1.parcels", 2)) << stream_error(b, at_b);
  ASSERT_EQ(0, vc::stream_delete_where(a, at_a, u"editor1.parcels", u"objectid = 3")) << stream_error(a, at_a);
  const double m2 = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, vc::stream_delete_by_ids(a, at_a, u"editor1.parcels", {1})) << stream_error(a, at_a);
  const double m3 = moment_now(a);

  EXPECT_EQ("1:a,2:b,3:c,4:d", rows_as_of(a, moment_text(m0)));
  EXPECT_EQ("1:a2,2:b,3:c2,4:d", rows_as_of(a, moment_text(m1)));
  EXPECT_EQ("1:a2,4:d", rows_as_of(b, moment_text(m2)));
  EXPECT_EQ("4:d", rows_as_of(b, moment_text(m3)));
  EXPECT_EQ("1:a,1:a2,2:b,3:c,3:c2,4:d", as_editor1(versions)) << "every version is kept";

  // A row without a current version is not found again; its closed ones stay.
  EXPECT_EQ(QO_ROW_NOEXIST, vc::stream_delete_row(a, at_a, u"editor1.parcels", 2));
  EXPECT_EQ(bed().own_answer("delete by a condition that matches no row", QO_NO_ROWS_DELETED),
            vc::stream_delete_where(a, at_a, u"editor1.parcels", u"objectid = 2"));
  EXPECT_NE(0, rename(a, at_a, 2, u"b2"));
  // A new version the table refuses leaves the current one open.
  EXPECT_NE(0, rename(a, at_a, 4, u"bad"));
  ASSERT_EQ(0, vc::stream_update_table(a, at_a, u"editor1.parcels", {u"name"}, u"objectid = 4", &cols));
  EXPECT_NE(0, vc::stream_execute_update(a, at_a, true, {}, cols.defs, {vc::EditValue::of_text(u"bad")}));
  EXPECT_EQ("1:a,1:a2,2:b,3:c,3:c2,4:d", as_editor1(versions));
  EXPECT_EQ("4:d", rows_as_of(a, moment_text(moment_now(a))));

  // Within one transaction a version opened by its first edit is replaced by the next one,
  // never closed into a version current for no time; an editor who may update but not
  // delete does so too.
  ASSERT_EQ("", as_editor1("REVOKE DELETE ON editor1.parcels, editor1.parcels_evw FROM editor2"));
  ASSERT_EQ(0, b.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, rename(b, at_b, 4, u"d2")) << stream_error(b, at_b);
  ASSERT_EQ(0, rename(b, at_b, 4, u"d3")) << stream_error(b, at_b);
  ASSERT_EQ(0, b.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("1:a,1:a2,2:b,3:c,3:c2,4:d,4:d3", as_editor1(versions));
  const double m4 = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, rename(a, at_a, 4, u"d4")) << stream_error(a, at_a);
  ASSERT_EQ(0, vc::stream_delete_row(a, at_a, u"editor1.parcels", 4)) << stream_error(a, at_a);
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("1:a,1:a2,2:b,3:c,3:c2,4:d,4:d3", as_editor1(versions));
  EXPECT_EQ("4:d3", rows_as_of(a, moment_text(m4)));
  EXPECT_EQ("", rows_as_of(a, moment_text(moment_now(a))));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels WHERE kwx_from_date >= kwx_to_date"));

  EXPECT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {at_a, 1}));
  EXPECT_EQ(0, b.call(SVR_REQ_STREAM_CLOSE, {at_b, 1}));
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}

// A row inserted through a stream starts at the database's moment, the clock the
// archiving trigger closes versions with: an insert and an update within the same second
// keep both versions in order, and an insert and updates of one transaction leave only
// the version it committed.
TEST_F(VYR_ON_BED(Archives), InsertedRowsStartAtTheMomentTheirUpdatesCloseThem) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));
  ASSERT_EQ(0, enable_parcels_now(a));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t si = created[0];
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t su = created[0];
  auto insert = [&](int32_t id, const char16_t* name) {
    vc::EditColumns cols;
    int32_t rc = vc::stream_insert_table(a, si, u"editor1.parcels", {u"objectid", u"name"}, &cols);
    if (rc == 0) rc = vc::stream_insert_row(a, si, cols.defs, {vc::EditValue::of(id), vc::EditValue::of_text(name)});
    return rc;
  };
  auto rename = [&](int64_t id, const char16_t* text) {
    vc::EditColumns cols;
    int32_t rc = vc::stream_set_row(a, su, u"editor1.parcels", id, {u"name"}, &cols);
    return rc ? rc : vc::stream_update_row(a, su, cols.defs, {vc::EditValue::of_text(text)});
  };
  auto versions_of = [](const std::string& id) {
    return listed({.table = "editor1.parcels", .columns = {"name"}, .where = "objectid = " + id,
                   .order = "kwx_from_date", .user = "editor1"});
  };

  const double before = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, insert(7, u"g")) << stream_error(a, si);
  const double inserted = moment_now(a);
  next_millisecond();
  ASSERT_EQ(0, rename(7, u"g2")) << stream_error(a, su);
  EXPECT_EQ("g,g2", versions_of("7"));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels WHERE objectid = 7 AND kwx_from_date <= '" +
                            moment_text(before) + "'"))
      << "the insert's version starts after the moment read before it, not at the client's whole second";
  EXPECT_EQ("1:a,2:b,7:g", rows_as_of(a, moment_text(inserted)));

  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, insert(8, u"h")) << stream_error(a, si);
  ASSERT_EQ(0, rename(8, u"h2")) << stream_error(a, su);
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("h2", versions_of("8")) << "a version opened and replaced in one transaction goes";
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels WHERE kwx_from_date >= kwx_to_date"));
  EXPECT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {si, 1}));
  EXPECT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {su, 1}));
  ASSERT_EQ(0, a.disconnect());
}

// Refusals of the enable request, each leaving the table untouched.
TEST_F(VYR_ON_BED(Archives), EnableRefusalsLeaveTheTableAlone) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.versioned (objectid integer NOT NULL, name varchar(20)); "
                           "CREATE TABLE editor1.plain (objectid integer NOT NULL); "
                           "CREATE TABLE editor1.taken (x integer)"));
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"versioned", &got));
  DB_REGINFO own_ids{};
  std::memcpy(own_ids.tag, "ReG", 4);
  std::u16string name = u"plain", rowid = u"objectid";
  std::copy(name.begin(), name.end(), own_ids.table_name);
  std::copy(rowid.begin(), rowid.end(), own_ids.rowid_column);
  own_ids.object_flags = DB_REG_ROWID_COLUMN;  // ids of the user's own
  ASSERT_EQ(0, a.registration_create(own_ids));

  auto with_history = [](const std::u16string& table, const std::u16string& history) {
    DB_ARCHIVE_INFO r = in_place(table, 0);
    std::copy(history.begin(), history.end(), r.history_table_name);
    return r;
  };
  struct Case {
    const char* name;
    DB_ARCHIVE_INFO request;
    int32_t answer;
  };
  const Case cases[] = {
      {"versioned without history table", in_place(u"editor1.versioned", 0), QO_VERSIONED_ROWID_RENAME},
      {"history table for a plain table", with_history(u"editor1.parcels", u"editor1.parcels_h"),
       QO_TABLE_NOT_VERSIONED},
      {"user's own row ids", in_place(u"editor1.plain", 0), QO_NO_VYR_ROWID_COLUMN},
      {"history table exists", with_history(u"editor1.versioned", u"editor1.taken"), QO_OBJECT_EXISTS},
      {"not registered", in_place(u"editor1.taken", 0), QO_TABLE_NOREGISTERED},
      {"history name not an identifier", with_history(u"editor1.versioned", u"editor1.a;b"), QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, vc::archive_enable(a, c.request));
    int32_t id = 0;
    EXPECT_EQ(0, a.connection_id_get(&id)) << "the session goes on";
  }
  EXPECT_EQ("0", archive_columns_in({"parcels", "versioned", "plain", "taken"}));
  EXPECT_EQ(0, bed().count_rows("archives"));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.taken"));
  // A difference moment over a table name that is no identifier is refused before SQL.
  double m = 0;
  EXPECT_EQ(QO_INVALID_NAME, vc::archive_differences_init(a, {u"editor1.parcels;x"}, &m));
  ASSERT_EQ(0, a.disconnect());
}

// Renaming a table archived in place makes its edit view and trigger again under the
// new name, so edits through the view keep their versions; a rename whose view cannot be
// made leaves the table, its view, its archive and its flag as they were.
TEST_F(VYR_ON_BED(Archives), RenamingAnArchivedTableRebuildsItsEditView) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));
  ASSERT_EQ(0, enable_parcels_now(a));
  // editor1's tables among parcels and lots, and its views, as the DBMS's catalogue
  // names them: the back-end renames the table and makes its view under the names the
  // registry keeps.
  auto tables = [] {
    std::string listed = bed().table_names("editor1") + ",", out;
    for (size_t at = 0, comma; (comma = listed.find(',', at)) != std::string::npos; at = comma + 1) {
      const std::string name = listed.substr(at, comma - at);
      if (name == bed().expected_name("parcels") || name == bed().expected_name("lots")) out += (out.empty() ? "" : ",") + name;
    }
    return listed.rfind("ERROR", 0) == 0 ? listed : out;
  };
  auto views = [] { return bed().view_names("editor1"); };
  const std::string versions = "SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid, name) FROM ";

  struct Case {
    const char* name;
    const char* before;  // SQL run by the owner first
    int32_t answer;
    const char* table;   // the table's name afterwards
  };
  const Case cases[] = {
      {"the new view's name is a table's", "CREATE TABLE editor1.lots_evw (x integer)",
       bed().own_answer("rename of a table archived in place whose edit view's name is taken", QO_OBJECT_EXISTS),
       "parcels"},
      {"renamed", "DROP TABLE editor1.lots_evw", 0, "lots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ("", as_editor1(c.before));
    EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_rename(b, u"editor1.parcels", u"lots")) << "only the owner renames";
    EXPECT_EQ(c.answer, vc::table_rename(a, u"editor1.parcels", u"lots"));
    const std::string table = c.table;
    EXPECT_EQ(bed().expected_name(table), tables());
    EXPECT_EQ(bed().expected_name(table + "_evw"), views());
    EXPECT_EQ(1, bed().count_rows("archives"));
    EXPECT_EQ(bed().expected_name(table), listed({.table = "vyr.vyr_table_registry", .columns = {"table_name"},
                                             .where = "owner = '" + bed().expected_name("editor1") + "'"}));
    DB_REGINFO reg{};
    ASSERT_EQ(0, a.registration_get_by_name(u"editor1." + std::u16string(table.begin(), table.end()), &reg));
    EXPECT_TRUE(reg.object_flags & DB_REG_ARCHIVING);
    const std::string view = bed().expected_name(table + "_evw");
    EXPECT_EQ(std::u16string(view.begin(), view.end()), std::u16string(reg.imv_view_name));
    // The other user's edits through the view keep their versions in the table.
    ASSERT_EQ("", as_editor2("UPDATE editor1." + table + "_evw SET name = name || '+' WHERE objectid = 1"));
    EXPECT_EQ("1", as_editor1("SELECT count(*) FROM editor1." + table + " WHERE objectid = 1 AND "
                              "kwx_to_date = '9999-12-31 23:59:59'"));
    EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1." + table + " WHERE kwx_to_date = '9999-12-31 23:59:59'"));
  }
  EXPECT_EQ("1:a,1:a+,1:a++,2:b", as_editor1(versions + "editor1.lots"));
  ASSERT_EQ("", as_editor2("INSERT INTO editor1.lots_evw (objectid, name) VALUES (3, 'c')"));
  ASSERT_EQ("", as_editor2("DELETE FROM editor1.lots_evw WHERE objectid = 2"));
  EXPECT_EQ("1:a++,3:c", as_editor1("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM "
                                    "editor1.lots_evw"));
  EXPECT_EQ("1:a,1:a+,1:a++,2:b,3:c", as_editor1(versions + "editor1.lots")) << "the deleted row's version is closed";
  // The archive is found under the new name, by the other connection too.
  DB_ARCHIVE_INFO info{};
  int32_t found = QO_FAILURE;
  for (int i = 0; i < 500 && (found = vc::archive_get_info(b, u"editor1.lots", false, &info)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, found);
  const std::u16string history(info.history_table_name);
  const std::string lots = bed().expected_name("lots");
  EXPECT_EQ(std::u16string(lots.begin(), lots.end()), history.substr(history.size() - lots.size()));
  ASSERT_EQ(0, vc::archive_disable(a, u"editor1.lots", 0));
  EXPECT_EQ("1:a++,3:c", as_editor1(versions + "editor1.lots"));
  EXPECT_EQ("", views());
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}

}  // namespace

namespace {

// A multiversioned layer archived into a history table: editor1 owns both, editor2 reads.
class VYR_ON_BED(HistoryArchives) : public VYR_ON_BED(Parcels) {
 protected:
  VYR_ON_BED(HistoryArchives)() { need({"DB_archive_init_history", "DB_registered_table_archive_table"}); }
  void SetUp() override {
    VYR_ON_BED(Parcels)::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zone_.set(kZone);
    ASSERT_EQ("", bed().set_time_zone(kZone));
  }
  void TearDown() override {
    VYR_ON_BED(Parcels)::TearDown();
    zone_.restore();
  }
  ZoneOfTheCase zone_;

  static DB_ARCHIVE_INFO with_history(const std::u16string& history, int64_t start) {
    DB_ARCHIVE_INFO a{};
    const std::u16string table = u"editor1.parcels", from = u"From_Date", to = u"to_date", rowid = u"hist_oid";
    std::copy(table.begin(), table.end(), a.table_name);
    std::copy(history.begin(), history.end(), a.history_table_name);
    std::copy(from.begin(), from.end(), a.from_date);
    std::copy(to.begin(), to.end(), a.to_date);
    std::copy(rowid.begin(), rowid.end(), a.history_rowid_column);
    a.archive_date = start;
    return a;
  }

  // "id:descr" of the history versions current at the moment (UTC text), read through a
  // query stream of the server.
  static std::string history_as_of(Client& c, const std::string& moment, const VYRWCHAR* history = u"editor1.parcels_h") {
    const VYRWCHAR* tables[] = {history};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    const std::string at = bed().history_moment_literal(moment);
    const std::string w = "from_date <= " + at + " AND to_date > " + at;
    const std::u16string where(w.begin(), w.end());
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns, qi.where = where.c_str();
    return query_id_texts(c, created[0], qi);
  }
  // "id:descr" of the rows the state reads.
  static std::string rows_in_state(Client& c, int64_t state) {
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    if (vc::stream_query_state(c, created[0], state, 0, 0) != 0) return "no state";
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    return query_id_texts(c, created[0], qi);
  }
  // The versioned parcels of editor1, which editor2 may read; their registration id.
  int32_t parcels_editor2_reads(Client& a) {
    const int32_t reg = versioned_parcels(a, {u"a", u"b"});
    EXPECT_EQ(0, vc::table_grant_access(a, u"editor1.parcels", QO_PRIV_SELECT, 0, u"editor2"));
    return reg;
  }
  // A moment as the history's date columns hold it (UTC on PostgreSQL), and the to-date
  // of a version still current.
  static std::string moment_text(int64_t seconds) { return bed().history_moment(seconds); }
  static std::string open_to_date() { return bed().history_open_to_date(); }
  // The DBMS's clock in seconds.
  static int64_t dbms_now() { return bed().dbms_clock(); }
  // "id:descr" of every version a history table holds, by row and from-date.
  static std::string versions(const std::string& history = "editor1.parcels_h") {
    return listed({.table = history, .columns = {"objectid", "descr"}, .order = "objectid, from_date", .column_sep = ":"});
  }
  // "table:description" of editor1's layers (the table names in lower case: each DBMS
  // stores them, and the owner, in its own).
  static std::string editor1_layers() {
    return lower(listed({.table = "vyr.vyr_layers", .columns = {"table_name", "description"},
                         .where = "owner = '" + user_named("editor1") + "'", .order = "table_name", .column_sep = ":"}));
  }
  // Those of `names` that are columns of editor1's table, as the DBMS's catalogue lists
  // them (names compared without case), in the order given.
  static std::string columns_among(const std::string& table, const std::vector<std::string>& names) {
    const std::string listed_columns = "," + lower(bed().table_columns("editor1", table)) + ",";
    std::string out;
    for (const std::string& n : names)
      if (listed_columns.find("," + n + ",") != std::string::npos) out += (out.empty() ? "" : ",") + n;
    return out;
  }
  // The indexes of editor1's table but those of the row id (PostgreSQL's carry "rowid"
  // in their names, SQL Server's clustered key is R<registration>_pk, a back-end of its
  // own names its own), names in lower case.
  static std::string indexes_but_rowid(const std::string& table, const std::string& registration_id) {
    std::string all = lower(bed().table_indexes("editor1", table)) + ",", out;
    const std::string rowid_index = lower(bed().own_text("row-id index of registration " + registration_id,
                                                         "r" + registration_id + "_pk"));
    for (size_t at = 0, comma; (comma = all.find(',', at)) != std::string::npos; at = comma + 1) {
      const std::string name = all.substr(at, comma - at);
      if (name.empty() || name.find("rowid") != std::string::npos || name == rowid_index) continue;
      out += (out.empty() ? "" : ",") + name;
    }
    return out;
  }
  static std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  // A moment in seconds since 1970 as the OLE date the difference request takes.
  static double ole(int64_t seconds, int32_t ms) {
    const std::time_t t = std::time_t(seconds);
    struct tm u {};
    gmtime_r(&t, &u);
    double out = 0;
    EXPECT_EQ(0, MUB_OleDateFromTm(&u, ms, &out));
    return out;
  }
  // Archive times count seconds: the next save starts once the DBMS clock has moved on.
  void next_second(int64_t after) {
    for (int i = 0; i < 250 && dbms_now() <= after; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // DEFAULT moves onto a new edit state (a child of its own), in which `edit` runs on
  // the stream: a save to DEFAULT. Answers the state left and the new one.
  static void save_to_default(Client& c, const std::function<int32_t(int32_t)>& edit, int64_t* before,
                              int64_t* after) {
    DB_VERSION_INFO v{};
    ASSERT_EQ(0, vc::version_get_by_name(c, u"vyr.DEFAULT", &v));
    *before = v.state_id;
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
    *after = st.state_id;
    vc::state_free(&st);
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], *after, 0, 0));
    ASSERT_EQ(0, edit(created[0])) << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  }
  static int32_t rename(Client& c, int32_t stream, int64_t id, const std::u16string& text) {
    vc::EditColumns cols;
    int32_t rc = vc::stream_set_row(c, stream, u"editor1.parcels", id, {u"descr"}, &cols);
    if (rc == 0) rc = vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_text(text)});
    return rc ? rc : c.call(SVR_REQ_STREAM_CLOSE, {stream, 0});
  }
};

TEST_F(VYR_ON_BED(HistoryArchives), EachSaveToDefaultIsReadAsItWasAtEveryMoment) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  const int32_t reg = parcels_editor2_reads(a);

  // Only the owner turns archiving on; the history starts on the fall-back night.
  EXPECT_EQ(QO_NOT_OWNER, vc::archive_enable(b, with_history(u"editor1.parcels_h", kFallBackSecondHalfHour)));
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", kFallBackSecondHalfHour)));
  DB_REGINFO business{}, history{};
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels", &business));
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
  EXPECT_TRUE(business.object_flags & DB_REG_ARCHIVING);
  EXPECT_EQ(DB_REG_HISTORY | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED,
            history.object_flags & (DB_REG_HISTORY | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_MULTIVERSION));
  EXPECT_EQ(named(u"hist_oid"), std::u16string(history.rowid_column));
  const std::string hid = std::to_string(history.registration_id);
  // The layer of the business table is repeated on the history table, with its index.
  EXPECT_TRUE(history.object_flags & DB_REG_LAYER);
  const std::string history_layer =
      q("SELECT layer_id FROM vyr.vyr_layers WHERE table_name = '" + bed().layer_row_name("parcels_h") + "'");
  ASSERT_NE("", history_layer);
  const std::string layer_index = bed().layer_index(std::stoi(history_layer));
  // In name order, as the catalogue lists them.
  std::vector<std::string> wanted = {"h" + hid + "_vyr_arch_idx"};
  // A back-end whose history table takes no index of its own on the to-date names none.
  if (const std::string to_date = bed().own_text("history table's to-date index", "r" + hid + "_vyr_todate");
      !to_date.empty())
    wanted.push_back(to_date);
  if (!layer_index.empty()) wanted.push_back(layer_index);
  std::sort(wanted.begin(), wanted.end());
  std::string wanted_list;
  for (const std::string& name : wanted) wanted_list += (wanted_list.empty() ? "" : ",") + name;
  EXPECT_EQ(wanted_list, indexes_but_rowid("parcels_h", hid));
  const std::string start_text = moment_text(kFallBackSecondHalfHour), open = open_to_date();
  EXPECT_EQ("1 a " + start_text + " " + open + ",2 b " + start_text + " " + open,
            listed({.table = "editor1.parcels_h", .columns = {"objectid", "descr", "from_date", "to_date"},
                    .order = "objectid"}))
      << "the start as the history keeps moments (UTC on PostgreSQL, not the local 01:30)";
  EXPECT_EQ("2", q("SELECT count(DISTINCT hist_oid) FROM editor1.parcels_h"));
  EXPECT_EQ(std::to_string(reg) + "|" + hid + "|from_date|to_date|" + std::to_string(kFallBackSecondHalfHour),
            q("SELECT archiving_regid || '|' || history_regid || '|' || from_date || '|' || to_date || '|' || " +
              bed().archive_date_seconds("archive_date", true) + " FROM vyr.vyr_archives"));
  // Enabling twice is refused and leaves one version per row.
  EXPECT_EQ(QO_ALREADY_ARCHIVING, vc::archive_enable(a, with_history(u"editor1.parcels_h2", 0)));
  EXPECT_EQ("2", q("SELECT count(*) FROM editor1.parcels_h"));
  EXPECT_EQ("0", tables_listed("", {"parcels_h2"}));
  // The other connection finds the record by either table once the archives' stamp is
  // read again (at most once per stamp interval).
  DB_ARCHIVE_INFO info{};
  int32_t found = QO_FAILURE;
  for (int i = 0; i < 500 && (found = vc::archive_get_info(b, u"editor1.parcels_h", true, &info)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, found);
  EXPECT_EQ(named(u"hist_oid"), std::u16string(info.history_rowid_column));
  EXPECT_EQ(named(u"parcels_h"), std::u16string(info.history_table_name).substr(std::u16string(info.history_table_name).size() - 9));

  // Save 1: row 1 renamed, row 2 deleted, row 3 inserted; then archived.
  const int64_t start = dbms_now();
  next_second(start);
  int64_t s0 = 0, s1 = 0, s2 = 0, t1 = 0, t2 = 0;
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) {
    int32_t rc = rename(a, s, 1, u"a2");
    if (rc == 0) rc = vc::stream_delete_row(a, s, u"editor1.parcels", 2);
    if (rc == 0) rc = a.call(SVR_REQ_STREAM_CLOSE, {s, 0});
    vc::EditColumns cols;
    if (rc == 0) rc = vc::stream_insert_table(a, s, u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols);
    if (rc == 0) rc = vc::stream_insert_row(a, s, cols.defs, row_of(cols, 3, u"c", 3, 3));
    return rc ? rc : a.call(SVR_REQ_STREAM_CLOSE, {s, 0});
  }, &s0, &s1));
  ASSERT_EQ(0, vc::archive_table(a, s0, s1, &t1));
  EXPECT_LT(start, t1);

  // Save 2: row 1 renamed again. An edit of a client lost before its commit never
  // reaches the history; one without insert and update on the history archives nothing.
  next_second(t1);
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 1, u"a3"); }, &s1, &s2));
  ASSERT_EQ("", bed().lost_uncommitted_edit("editor1", "INSERT INTO editor1.a" + std::to_string(reg) +
                                                         " (objectid, descr, vyr_state_id) VALUES (9, 'lost', " +
                                                         std::to_string(s2) + ")"));
  ASSERT_EQ(0, vc::archive_table(a, s1, s2, &t2));
  EXPECT_LT(t1, t2);
  EXPECT_EQ("1:a,1:a2,1:a3,2:b,3:c", versions()) << "every version is kept, the lost edit is not";
  EXPECT_EQ("5", q("SELECT count(DISTINCT hist_oid) FROM editor1.parcels_h"));

  // Each moment reads the rows current then: those of the state DEFAULT had. A save's
  // moment is the archives' stamp, which moves on by a second at least and so may stand
  // a second ahead of the clock: "now" is read once the clock has reached it.
  next_second(t2 - 1);
  struct Moment {
    const char* name;
    std::string at;
    std::string rows;
  };
  const Moment moments[] = {
      {"before the archive began", moment_text(kFallBackSecondHalfHour - 1), ""},
      {"the archive's start", moment_text(kFallBackSecondHalfHour), "1:a,2:b"},
      {"just before the first save", moment_text(t1 - 1), rows_in_state(b, s0)},
      {"the first save", moment_text(t1), rows_in_state(b, s1)},
      {"between the saves", moment_text(t2 - 1) + ".999", rows_in_state(b, s1)},
      {"the second save", moment_text(t2), rows_in_state(b, s2)},
      {"now", moment_text(dbms_now()), rows_in_state(b, s2)},
  };
  EXPECT_EQ("1:a,2:b", moments[2].rows);
  EXPECT_EQ("1:a2,3:c", moments[3].rows);
  EXPECT_EQ("1:a3,3:c", moments[5].rows);
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.rows, history_as_of(b, m.at));
  }

  // The rows changed between two moments, classified, from the history table.
  int32_t created[5] = {};
  ASSERT_EQ(0, b.stream_create(created));
  struct Window {
    const char* name;
    double from, to;
    int32_t answer;
    std::vector<int64_t> inserted, updated, deleted;
  };
  const Window windows[] = {
      {"both saves", ole(t1 - 1, 500), ole(t2, 500), 0, {3}, {1}, {2}},
      {"the first save", ole(t1 - 1, 500), ole(t1, 500), 0, {3}, {1}, {2}},
      {"the second save", ole(t1, 500), ole(t2, 500), 0, {}, {1}, {}},
      {"no change", ole(t2, 500), ole(t2, 600), QO_NO_MORE_ROWS, {}, {}, {}},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    std::vector<int64_t> lists[3];
    ASSERT_EQ(w.answer, vc::stream_query_archive_differences(b, created[0], u"editor1.parcels_h", w.from, w.to, lists))
        << stream_error(b, created[0]);
    EXPECT_EQ(w.inserted, lists[0]);
    EXPECT_EQ(w.updated, lists[1]);
    EXPECT_EQ(w.deleted, lists[2]);
  }
  {
    // A spatial filter on the stream keeps rows 1 and 2 (at (1,1) and (2,2)) and drops
    // row 3 (at (3,3)): the history layer's shapes are tested.
    vc::LayerRecord history_layer;
    ASSERT_EQ(0, vc::layer_get_info_by_name(b, u"editor1.parcels_h", u"shape", &history_layer));
    ASSERT_NE(nullptr, history_layer.layer.coordref);
    KxShape box = nullptr;
    const double env[4] = {0.5, 0.5, 2.5, 2.5};
    int32_t made = KxShapeCreate(history_layer.layer.coordref, &box);
    if (made == 0) made = KxShapeGenerateRectangle(env, box);
    if (made == 0) made = MUB_feature_compress(box, KX_TYPE_AREA_FLAG);
    QO_FILTER f{};
    std::memcpy(f.table, u"editor1.parcels_h", 36);
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = box, f.truth = 1, f.method = 2;
    int32_t set = made == 0 ? vc::stream_set_spatial_constraints(b, created[0], 0, 0, 1, &f) : made;
    std::vector<int64_t> lists[3];
    int32_t classified = set == 0 ? vc::stream_query_archive_differences(b, created[0], u"editor1.parcels_h",
                                                                          windows[0].from, windows[0].to, lists)
                                  : set;
    KxShapeFree(box);
    ASSERT_EQ(0, made);
    ASSERT_EQ(0, set) << stream_error(b, created[0]);
    ASSERT_EQ(0, classified) << stream_error(b, created[0]);
    EXPECT_EQ(std::vector<int64_t>{}, lists[0]) << "row 3 is outside";
    EXPECT_EQ(std::vector<int64_t>{1}, lists[1]);
    EXPECT_EQ(std::vector<int64_t>{2}, lists[2]);
  }
  std::vector<int64_t> lists[3];
  EXPECT_EQ(QO_NO_ARCHIVE, vc::stream_query_archive_differences(b, created[0], u"editor1.parcels", ole(t1, 0),
                                                                ole(t2, 0), lists))
      << "a multiversioned table is read through its history table";
  EXPECT_EQ(0, b.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  // Off: the history table stays, no longer a history; saves archive nothing.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::archive_disable(b, u"editor1.parcels", 0));
  ASSERT_EQ(0, vc::archive_disable(a, u"editor1.parcels", 0));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_archives"));
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels", &business));
  EXPECT_FALSE(business.object_flags & DB_REG_ARCHIVING);
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
  EXPECT_FALSE(history.object_flags & DB_REG_HISTORY);
  int64_t s3 = 0, t3 = 0;
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 3, u"c2"); }, &s2, &s3));
  ASSERT_EQ(0, vc::archive_table(a, s2, s3, &t3));
  EXPECT_EQ("5", q("SELECT count(*) FROM editor1.parcels_h"));

  // On again: an existing table is never taken over; a new history starts from DEFAULT.
  EXPECT_EQ(QO_OBJECT_EXISTS, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  EXPECT_EQ("5", q("SELECT count(*) FROM editor1.parcels_h"));
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h2", 0)));
  EXPECT_EQ("1|a3|" + open_to_date() + ",3|c2|" + open_to_date(),
            listed({.table = "editor1.parcels_h2", .columns = {"objectid", "descr", "to_date"}, .order = "objectid",
                    .column_sep = "|"}));
  EXPECT_EQ(QO_ALREADY_ARCHIVING, vc::archive_enable(a, with_history(u"editor1.parcels_h3", 0)));
  EXPECT_EQ("0", tables_listed("", {"parcels_h3"}));
  // A user without insert and update on the history archives nothing.
  int64_t s4 = 0, t4 = 0;
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 3, u"c3"); }, &s3, &s4));
  // The owner's session ends first: its edit state locks the stretch until then.
  ASSERT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::archive_table(b, s3, s4, &t4));
  EXPECT_EQ("1:a3,3:c2", versions("editor1.parcels_h2")) << "nothing archived by the refused request";
  ASSERT_EQ(0, b.disconnect());
}


// The layer of an archiving multiversioned table and its history table's layer go
// together: made at enable, changed, removed and made again as one; a history layer is
// changed only through its business layer.
TEST_F(VYR_ON_BED(HistoryArchives), TheHistoryTableKeepsTheLayerOfItsBusinessTable) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  versioned_parcels(a, {u"a", u"b"});
  ASSERT_EQ(0, vc::table_grant_access(a, u"editor1.parcels", QO_PRIV_SELECT, 0, u"editor2"));
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  const std::string e2e = "parcels:e2e,parcels_h:e2e", changed = "parcels:changed,parcels_h:changed";
  EXPECT_EQ(e2e, editor1_layers());
  vc::LayerRecord on_history;
  ASSERT_EQ(0, vc::layer_get_info_by_name(a, u"editor1.parcels_h", u"shape", &on_history));
  EXPECT_EQ(named(u"parcels_h"), std::u16string(on_history.layer.table_name));

  // A change of the business layer reaches the history layer; only the owner changes it,
  // and the history layer takes no change of its own.
  vc::LayerRecord change;
  ASSERT_EQ(0, vc::layer_get_info_by_name(a, u"editor1.parcels", u"shape", &change));
  const std::u16string described = u"changed";
  std::copy(described.begin(), described.end() + 1, change.layer.description);
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::layer_alter(b, change.layer));
  EXPECT_EQ(e2e, editor1_layers());
  ASSERT_EQ(0, vc::layer_alter(a, change.layer));
  EXPECT_EQ(changed, editor1_layers());
  std::copy(described.begin(), described.end() + 1, on_history.layer.description);
  on_history.layer.description[0] = u'C';
  EXPECT_EQ(QO_HISTORY_TABLE_REFUSED, vc::layer_alter(a, on_history.layer));
  EXPECT_EQ(changed, editor1_layers());

  // Removed together; the history registration is no layer any more.
  ASSERT_EQ(0, vc::layer_delete(a, u"editor1.parcels", u"shape", 1));
  EXPECT_EQ("", editor1_layers());
  DB_REGINFO history{};
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
  EXPECT_FALSE(history.object_flags & DB_REG_LAYER);

  // Made again on the business table: the history table gets it too.
  change.layer.layer_id = 0;
  ASSERT_EQ(0, vc::layer_create(a, change.layer, 0, 0));
  EXPECT_EQ(changed, editor1_layers());
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
  EXPECT_TRUE(history.object_flags & DB_REG_LAYER);

  // When the history layer cannot be made, the business layer goes again. A back-end
  // that adds a native layer's missing shape column to the history table makes both.
  ASSERT_EQ(0, vc::layer_delete(a, u"editor1.parcels", u"shape", 1));
  ASSERT_EQ("", as_editor1("ALTER TABLE editor1.parcels_h RENAME COLUMN shape TO shape_kept"));
  if (answer_of("layer made over a history table without its shape column", QO_FAILURE) == 0) {
    ASSERT_EQ(0, vc::layer_create(a, change.layer, 0, 0));
    EXPECT_EQ(changed, editor1_layers());
    EXPECT_NE(std::string::npos, ("," + lower(bed().table_columns("editor1", "parcels_h")) + ",").find(",shape,"))
        << "the shape column added again";
  } else {
    EXPECT_NE(0, vc::layer_create(a, change.layer, 0, 0));
    EXPECT_EQ("", editor1_layers());
  }
  int32_t id = 0;
  EXPECT_EQ(0, a.connection_id_get(&id)) << "the session goes on";
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}

// A history table renamed keeps its part: the archive names it under the new name for
// every connection, and the next save is archived into it.
TEST_F(VYR_ON_BED(HistoryArchives), ARenamedHistoryTableTakesTheNextSave) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  versioned_parcels(a, {u"a", u"b"});
  ASSERT_EQ(0, vc::table_grant_access(a, u"editor1.parcels", QO_PRIV_SELECT, 0, u"editor2"));
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_rename(b, u"editor1.parcels_h", u"parcels_old"));
  ASSERT_EQ(0, vc::table_rename(a, u"editor1.parcels_h", u"parcels_old"));
  EXPECT_EQ("0|1", tables_listed("editor1", {"parcels_h"}) + "|" + tables_listed("editor1", {"parcels_old"}));
  DB_ARCHIVE_INFO info{};
  int32_t found = QO_FAILURE;
  for (int i = 0; i < 500 && (found = vc::archive_get_info(b, u"editor1.parcels", false, &info)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, found);
  const std::u16string history(info.history_table_name);
  EXPECT_EQ(named(u"parcels_old"), history.substr(history.size() - 11));
  DB_ARCHIVE_INFO by_history{};
  EXPECT_EQ(0, vc::archive_get_info(b, u"editor1.parcels_old", true, &by_history));

  int64_t s0 = 0, s1 = 0, t1 = 0;
  next_second(dbms_now());
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 1, u"a2"); }, &s0, &s1));
  ASSERT_EQ(0, vc::archive_table(a, s0, s1, &t1));
  EXPECT_EQ("1:a,1:a2,2:b", versions("editor1.parcels_old"));
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}

// A column added, renamed and dropped on an archived multiversioned table changes its
// history table the same way: the next save to DEFAULT is archived with it.
TEST_F(VYR_ON_BED(HistoryArchives), ColumnChangesReachTheHistoryTable) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  versioned_parcels(a, {u"a", u"b"});
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  auto columns = [&](const std::string& table) { return columns_among(table, {"note", "remark"}); };
  DB_COLUMN_DEF note{};
  std::u16string name = u"note";
  std::copy(name.begin(), name.end(), note.name);
  note.type = DB_CT_STRING, note.size = 10, note.nullable = 1;
  ASSERT_EQ(0, vc::table_add_column(a, u"parcels", note));
  EXPECT_EQ("note", columns("parcels_h"));
  ASSERT_EQ(0, vc::table_rename_column(a, u"parcels", u"note", u"remark"));
  EXPECT_EQ("remark", columns("parcels_h"));
  // The registry keeps the names as given or as the DBMS folds them: both are asked for.
  EXPECT_EQ("remark", lower(listed({.table = "vyr.vyr_column_registry", .columns = {"column_name"},
                                    .where = "table_name = '" + named("parcels_h") + "' AND column_name IN ('note', "
                                             "'remark', '" + named("note") + "', '" + named("remark") + "')"})))
      << "the history table's registered columns";
  int64_t s0 = 0, s1 = 0, t1 = 0;
  next_second(dbms_now());
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 1, u"a2"); }, &s0, &s1));
  ASSERT_EQ(0, vc::archive_table(a, s0, s1, &t1));
  EXPECT_EQ("1:a,1:a2,2:b", versions());
  // Where the DBMS drops no column the history table keeps it too.
  ASSERT_EQ(column_drop_answer(), vc::table_drop_column(a, u"parcels", u"remark"));
  EXPECT_EQ(drops_columns() ? "" : "remark", columns("parcels_h"));
  next_second(dbms_now());
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) { return rename(a, s, 2, u"b2"); }, &s0, &s1));
  ASSERT_EQ(0, vc::archive_table(a, s0, s1, &t1));
  EXPECT_EQ("1:a,1:a2,2:b,2:b2", versions());
}

// The history table takes the business table's own indexes (plain, named for the history
// table, with the business keyword's storage) and the storage of the keyword's set for
// archives; a keyword without a set is refused before anything is made.
TEST_F(VYR_ON_BED(HistoryArchives), TheHistoryTableTakesTheIndexesAndTheArchiveStorage) {
  {
    ThreadServer s0;
    start_as(s0, "editor1");
    Client c(s0.client());
    versioned_parcels(c, {u"a", u"b"});
    ASSERT_EQ(0, c.disconnect());
  }
  ASSERT_EQ("", as_editor1("CREATE INDEX parcels_descr ON editor1.parcels (descr); "
                           "CREATE UNIQUE INDEX parcels_shape_descr ON editor1.parcels (descr, objectid)"));
  // Storage texts are the DBMS's own words; each marks what it makes with its number.
  struct Storage {
    const char* keyword;
    const char* parameter;
    bool index;
    int mark;
  };
  std::string rows;
  for (const Storage& st : {Storage{"PARCELS", "B_STORAGE", false, 90}, Storage{"PARCELS", "B_INDEX_USER", true, 70},
                            Storage{"PARCELS_ARCHIVE", "B_STORAGE", false, 60},
                            Storage{"PARCELS_ARCHIVE", "B_INDEX_TO_DATE", true, 55}}) {
    const std::string text = bed().storage_text(st.index, st.mark);
    ASSERT_EQ(std::string::npos, text.find("ERROR")) << text;
    rows += std::string(rows.empty() ? "" : ", ") + "('" + st.keyword + "', '" + st.parameter + "', '" + text + "')";
  }
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES " + rows));
  struct Case {
    const char* keyword;
    int32_t answer;
    const char* history_tables;
  };
  for (const Case& c : {Case{"NOSUCH", QO_DBTUNE_KEYWORD_NOTFOUND, "0"}, Case{"PARCELS", 0, "1"}}) {
    SCOPED_TRACE(c.keyword);
    ASSERT_EQ("", q(std::string("UPDATE vyr.vyr_table_registry SET config_keyword = '") + c.keyword +
                    "' WHERE table_name = 'parcels'"));
    ThreadServer sa;
    start_as(sa, "editor1");
    Client a(sa.client());
    EXPECT_EQ(c.answer, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
    EXPECT_EQ(c.history_tables, tables_listed("editor1", {"parcels_h"}));
    ASSERT_EQ(0, a.disconnect());
  }
  DB_REGINFO history{};
  {
    ThreadServer sa;
    start_as(sa, "editor1");
    Client a(sa.client());
    ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
    ASSERT_EQ(0, a.disconnect());
  }
  const std::string hid = std::to_string(history.registration_id);
  const std::string schema = bed().expected_name("editor1");
  EXPECT_EQ("60", bed().storage_mark(schema, bed().ddl_name("parcels_h"))) << "the set for archives";
  EXPECT_EQ("55", bed().storage_mark(schema, bed().ddl_name("r" + hid + "_vyr_todate")));
  // Both user indexes, plain, with the business keyword's storage; the row-id and the
  // layer's index are not copied. A back-end that reads every storage of a history table
  // from the keyword's set for archives gives the copies that set's index storage (none
  // here) and says so.
  // The copies are named as the back-end names an index's twin on a history table.
  const std::string copy_mark =
      bed().own_text("storage mark of the history table's copies of the business indexes", "70");
  EXPECT_EQ(bed().history_index_name("parcels_descr", hid) + ":false:" + copy_mark + "," +
                bed().history_index_name("parcels_shape_descr", hid) + ":false:" + copy_mark,
            bed().indexes_with_storage(schema, bed().ddl_name("parcels_h"), bed().history_index_name("parcels%", hid)));
  // A back-end that indexes the history's row-id column by a rule of its own says so.
  EXPECT_EQ(std::to_string(bed().own_answer("indexes of the history on the row-id column alone", 0)),
            bed().count_indexes_on(schema, bed().ddl_name("parcels_h"), "objectid"));
  EXPECT_EQ("1:a,2:b", versions());
}

// The raster column of an archiving table is repeated on its history table: the fill
// copies the rasters the DEFAULT rows name, with their bands, auxiliary objects and
// tiles, and each archive save those of the rows it adds that the history lacks, so a
// version read as of a moment names a raster the history holds. An enable that fails
// leaves no history table behind.
TEST_F(VYR_ON_BED(HistoryArchives), TheHistoryTableKeepsTheRastersItsVersionsName) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  const int32_t reg = parcels_editor2_reads(a);
  {
    QO_RASTERCOLUMN c{};
    std::memcpy(c.tag, "RaC", 4);
    std::u16string(u"parcels").copy(c.table_name, 7);
    std::u16string(u"img").copy(c.column_name, 3);
    c.minimum_id = 1;
    ASSERT_EQ(0, CH_write_command(a.channel(), SVR_REQ_RASTERCOLUMN_CREATE));
    ASSERT_EQ(0, CH_write_rastercolumn(a.channel(), &c));
    int32_t rc = -1;
    ASSERT_EQ(0, CH_read_long(a.channel(), &rc));
    ASSERT_EQ(0, rc);
  }
  const std::string bid = q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = '" + named("parcels") +
                            "'");
  ASSERT_NE("", bid);
  // Rasters 1 to 3 with a band each; row 1 names raster 1, raster 3 no row.
  std::string bands, aux, blocks;
  for (int r = 1; r <= 3; ++r) {
    const std::string id = std::to_string(10 + r), sep = r == 1 ? "" : ", ";
    bands += sep + "(" + id + ", 1, " + std::to_string(r) + ", 'band', 0, 16, 16, 1, 16, 16, 0, 0, 0, 0, 16, 16, 0, 0)";
    aux += sep + "(" + id + ", 1, " + bed().bytes_literal("01") + ")";
    blocks += sep + "(" + id + ", 0, 0, 0, " + bed().bytes_literal("0a") + ")";
  }
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.vyr_ras_" + bid + " VALUES (1, 0, 'north'), (2, 0, 'south'), "
                           "(3, 0, 'unused'); INSERT INTO editor1.vyr_bnd_" + bid + " VALUES " + bands +
                           "; INSERT INTO editor1.vyr_aux_" + bid + " VALUES " + aux + "; INSERT INTO editor1.vyr_blk_" +
                           bid + " VALUES " + blocks + "; UPDATE editor1.parcels SET img = 1 WHERE objectid = 1"));
  auto registered_histories = [] {
    return bed().count_rows("table_registry", "table_name = '" + named("parcels_h") + "'");
  };

  DB_REGINFO business{}, history{};
  // A check the history table cannot take fails the enable: nothing of the history stays.
  ASSERT_EQ("", as_editor1(bed().add_unchecked_check_sql("editor1.parcels", "parcels_no_b", "descr <> 'b'")));
  EXPECT_NE(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  EXPECT_EQ("0", tables_listed("", {"parcels_h"}));
  EXPECT_EQ(0, registered_histories());
  EXPECT_EQ("1|0", std::to_string(bed().count_rows("raster_columns")) + "|" + std::to_string(bed().count_rows("archives")));
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels", &business));
  EXPECT_FALSE(business.object_flags & DB_REG_ARCHIVING);
  ASSERT_EQ("", as_editor1("ALTER TABLE editor1.parcels DROP CONSTRAINT parcels_no_b"));
  // The fill fails once the history's raster column is made (the business band table has
  // a column the history's lacks): the column goes again with the history table.
  ASSERT_EQ("", as_editor1(bed().add_column_sql("editor1.vyr_bnd_" + bid, "extra", "integer")));
  EXPECT_NE(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  EXPECT_EQ("0", tables_listed("", {"parcels_h"}));
  EXPECT_EQ("parcels", lower(listed({.table = "vyr.vyr_raster_columns", .columns = {"table_name"}})));
  {
    std::string side;
    const std::string all = bed().table_names(bed().expected_name("editor1")) + ",";
    for (size_t at = 0, comma; (comma = all.find(',', at)) != std::string::npos; at = comma + 1)
      if (const std::string t = lower(all.substr(at, comma - at)); t.rfind("vyr_", 0) == 0)
        side += (side.empty() ? "" : ",") + t;
    EXPECT_EQ("vyr_aux_" + bid + ",vyr_blk_" + bid + ",vyr_bnd_" + bid + ",vyr_ras_" + bid, side);
  }
  EXPECT_EQ(0, registered_histories());
  ASSERT_EQ("", as_editor1("ALTER TABLE editor1.vyr_bnd_" + bid + " DROP COLUMN extra"));
  ASSERT_EQ(0, vc::archive_enable(a, with_history(u"editor1.parcels_h", 0)));
  {
    // The first versions start at the DBMS clock, never at the archives' stamp, which the
    // failed enables moved on and may stand ahead of the clock: an archive, at the clock,
    // would close them before they began.
    const std::string clock = moment_text(dbms_now()) + ",";
    const std::string starts = listed({.table = "editor1.parcels_h", .columns = {"from_date"}}) + ",";
    for (size_t at = 0, comma; (comma = starts.find(',', at)) != std::string::npos; at = comma + 1)
      EXPECT_LE(starts.substr(at, comma - at + 1), clock) << "a version starts ahead of the clock";
  }
  ASSERT_EQ(0, a.registration_get_by_name(u"editor1.parcels_h", &history));
  EXPECT_TRUE(history.object_flags & DB_REG_RASTER);
  const std::string hid = q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = '" +
                            named("parcels_h") + "' AND raster_column = 'img'");
  ASSERT_NE("", hid);
  EXPECT_NE(bid, hid) << "the history's column has an id of its own";
  auto held = [&](const char* kind, const char* key) {
    return listed({.table = std::string("editor1.vyr_") + kind + "_" + hid, .columns = {key}, .order = key});
  };
  auto all_held = [&] {
    return held("ras", "raster_id") + "|" + held("bnd", "rasterband_id") + "|" + held("aux", "rasterband_id") + "|" +
           held("blk", "rasterband_id");
  };
  EXPECT_EQ("1|11|11|11", all_held()) << "the rasters the DEFAULT rows name";
  // Versions of a row share a raster: the history's raster index is not unique, and the
  // business table's unique one is not copied.
  EXPECT_EQ(bed().ddl_name("vyr_rix_" + hid) + ":false",
            bed().indexes_on_column(bed().expected_name("editor1"), bed().ddl_name("parcels_h"), "img"));

  // Save 1: row 1 renamed (its raster stays), row 2 renamed and given raster 2. Two
  // seconds on, so that the second before the save's moment lies after the first
  // versions' start, which a DBMS keeps with its fraction of a second.
  next_second(dbms_now());
  next_second(dbms_now());
  int64_t s0 = 0, s1 = 0, t1 = 0;
  ASSERT_NO_FATAL_FAILURE(save_to_default(a, [&](int32_t s) {
    int32_t rc = rename(a, s, 1, u"a2");
    return rc ? rc : rename(a, s, 2, u"b2");
  }, &s0, &s1));
  ASSERT_EQ("", as_editor1("UPDATE editor1.a" + std::to_string(reg) + " SET img = 2 WHERE objectid = 2 AND "
                           "vyr_state_id = " + std::to_string(s1)));
  ASSERT_EQ(0, vc::archive_table(a, s0, s1, &t1));
  EXPECT_EQ("1,2|11,12|11,12|11,12", all_held()) << "raster 2 once, raster 1 not again, raster 3 never";
  EXPECT_EQ("1:a:1,1:a2:1,2:b:,2:b2:2", listed({.table = "editor1.parcels_h", .columns = {"objectid", "descr", "img"},
                                                .order = "objectid, from_date", .column_sep = ":"}));

  // As of a moment, each version names a raster of the history's column, which the
  // server reads for a user who may read the history.
  auto rasters_as_of = [&](int64_t moment) {
    const std::string at = bed().history_moment(moment);
    return listed({.table = "editor1.parcels_h", .columns = {"objectid", "img"},
                   .where = "from_date <= '" + at + "' AND to_date > '" + at + "'", .order = "objectid",
                   .column_sep = ":"});
  };
  EXPECT_EQ("1:1,2:", rasters_as_of(t1 - 1));
  EXPECT_EQ("1:1,2:2", rasters_as_of(t1));
  ASSERT_EQ(0, CH_write_command(b.channel(), SVR_REQ_RASTER_GET_INFO));
  ASSERT_EQ(0, CH_write_long(b.channel(), std::stoi(hid)));
  ASSERT_EQ(0, CH_write_long(b.channel(), 2));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(b.channel(), &rc));
  ASSERT_EQ(0, rc);
  QO_RASTER raster{};
  ASSERT_EQ(0, CH_read_raster(b.channel(), &raster));
  EXPECT_EQ(std::u16string(u"south"), std::u16string(raster.description));
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
}
}  // namespace

namespace {

// An import into a table archived in place: a row that fails is recorded with its row
// id and message, and the import goes on, until the 1,000th failure, which reaches the
// client.
TEST_F(VYR_ON_BED(Archives), AnImportRecordsFailedRowsAndStopsAtTheThousandth) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"parcels"));
  ASSERT_EQ(0, enable_parcels_now(a));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t s = created[0];
  ASSERT_EQ(0, vc::stream_archive_import_edit(a, s));
  EXPECT_EQ(QO_FAILURE, vc::stream_archive_import_error(a, s)) << "nothing recorded yet";
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(a, s, u"editor1.parcels", {u"objectid", u"name"}, &cols)) << stream_error(a, s);
  auto row = [](int64_t id, const char16_t* name) {
    return vc::EditRow{vc::EditValue::of(int32_t(id)), vc::EditValue::of_text(name)};
  };
  // Rows 1 and 2 have a current version already: both fail, and the import goes on.
  struct Row {
    int64_t id;
    const char16_t* name;
  };
  for (const Row& r : {Row{3, u"c"}, Row{1, u"again"}, Row{4, u"d"}, Row{2, u"again"}})
    ASSERT_EQ(0, vc::stream_insert_row(a, s, cols.defs, row(r.id, r.name))) << stream_error(a, s);
  EXPECT_EQ(0, vc::stream_archive_import_error(a, s)) << "failures wait to be read";
  std::vector<int64_t> failed;
  int64_t id = 0;
  std::u16string name, message;
  while (vc::stream_archive_error_next(a, s, &id, &name, &message) == 0) {
    failed.push_back(id);
    const std::string words = bed().duplicate_key_words();
    EXPECT_NE(std::u16string::npos, message.find(std::u16string(words.begin(), words.end())))
        << std::string(message.begin(), message.end());
  }
  EXPECT_EQ((std::vector<int64_t>{1, 2}), failed);
  EXPECT_EQ(QO_NO_MORE_ROWS, vc::stream_archive_error_next(a, s, &id, &name, &message));
  EXPECT_EQ(QO_FAILURE, vc::stream_archive_import_error(a, s)) << "every failure read";
  const RowList parcels{.table = "editor1.parcels", .columns = {"objectid", "name"}, .order = "objectid",
                        .column_sep = ":", .user = "editor1"};
  EXPECT_EQ("1:a,2:b,3:c,4:d", listed(parcels));

  // Failures 3 to 999 are recorded and answered 0; the 1,000th reaches the client, and
  // the rows imported before it stay.
  for (int i = 3; i < 1000; ++i) ASSERT_EQ(0, vc::stream_insert_row(a, s, cols.defs, row(1, u"again"))) << i;
  EXPECT_NE(0, vc::stream_insert_row(a, s, cols.defs, row(2, u"again")));
  ASSERT_EQ(0, vc::stream_insert_row(a, s, cols.defs, row(5, u"e"))) << "the import goes on after it";
  int32_t recorded = 0;
  while (vc::stream_archive_error_next(a, s, &id, &name, &message) == 0) ++recorded;
  EXPECT_EQ(998, recorded) << "1,000 in all, two read before";
  EXPECT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {s, 1}));
  EXPECT_EQ("1:a,2:b,3:c,4:d,5:e", listed(parcels));
  ASSERT_EQ(0, a.disconnect());
}

}  // namespace
