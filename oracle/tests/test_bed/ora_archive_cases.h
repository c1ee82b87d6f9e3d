// The archive cases of the server suite over the road's model: the registrations and
// tables a case's owner archives, answered from the forms the back-end sends.
#pragma once

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The parcels of the archive cases' set-up: editor1's, rows 1 and 2, all four rights
// given to editor2.
inline void archive_parcels_made(MvRoadModel* road) {
  // The text is keyed by its user and exact wording, so one changed space means no match. The
  // closure is stored inside road itself and therefore takes a plain pointer; an owning one would
  // keep road alive through its own member.
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                               "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'); "
                               "GRANT USAGE ON SCHEMA editor1 TO editor2; "
                               "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO editor2"}] = [road] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    // Names are kept in upper case because has_column and the row lookups compare against
    // upper-cased names. The type is a text that the model hands on and never parses here.
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    // Values are texts, ids included, because conditions and binds are compared as texts: row 1 is
    // found by "1", not by a number.
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "a"}, {"2", "b"}})
      road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    // A grant is (grantee, object, right), the same triple InPlaceArchive::may looks up. The
    // schema's USAGE grant leaves no entry here.
    for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"})
      road->made->grants.emplace("EDITOR2", "EDITOR1.PARCELS", right);
    return std::string();
  };
}

// archive_util's writes of the archive records, kept as the rows of VYR.VYR_ARCHIVES.
inline bool archive_catalogue_forms(MvRoadModel* road, const std::string& sql, std::vector<std::string>* cols,
                                    vyr::oci::ScriptedCall* c) {
  // Indexing creates an empty list on first use, so the table exists for the loops below even
  // before a first archive is written. The reference stays good while records are added to or
  // erased from the list.
  auto& archives = road->made->rows["VYR.VYR_ARCHIVES"];
  // With a null c the form is recognised and its columns are reported, but no record changes. The
  // other forms in this header follow the same convention, so nothing may touch c or the kept rows
  // before testing it.
  if (MvRoadModel::has(sql, "VYR.archive_util.insert_archive (archive);")) {
    cols->clear();
    if (c && road->binds(*c, {{":ARCHIVING_REGID", "#int"},
                              {":HISTORY_REGID", "#int"},
                              {":FROM_DATE", "#clock"},
                              {":TO_DATE", "#clock"},
                              {":ARCHIVE_DATE", "#clock"},
                              {":ARCHIVE_FLAGS", "0"}})) {
      // The key is the archiving registration alone. A second record for registration 1 is refused
      // with sql_code -1 and ORA-00001 even if its history registration differs, and the statement
      // itself still counts as answered.
      for (const auto& row : archives)
        if (row.at("ARCHIVING_REGID") == c->value(":ARCHIVING_REGID")) {
          c->output(":sql_code", "-1");
          c->output(":error_string", "ORA-00001: unique constraint (VYR.ARCHIVES_PK) violated");
          return true;
        }
      archives.push_back({{"ARCHIVING_REGID", c->value(":ARCHIVING_REGID")},
                          {"HISTORY_REGID", c->value(":HISTORY_REGID")},
                          {"FROM_DATE", c->value(":FROM_DATE")},
                          {"TO_DATE", c->value(":TO_DATE")},
                          {"ARCHIVE_DATE", c->value(":ARCHIVE_DATE")},
                          {"ARCHIVE_FLAGS", "0"}});
      // This is reached only after the duplicate check, so a refused insert leaves the stamp as it
      // was.
      road->stamps["VYR_ARCHIVES"] = road->tree->now;
      c->output(":sql_code", "0");
    }
    return true;
  }
  // A record read by either of its registrations.
  for (const char* by : {"archiving_regid", "history_regid"})
    if (sql == std::string("SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
                           "VYR.VYR_archives WHERE ") + by + " = :search_id") {
      *cols = {"ARCHIVING_REGID NUMBER(38,0)", "HISTORY_REGID NUMBER(38,0)", "FROM_DATE VARCHAR2(32)",
               "TO_DATE VARCHAR2(32)", "ARCHIVE_DATE NUMBER(38,0)", "ARCHIVE_FLAGS NUMBER(38,0)"};
      // The column compared comes from the loop's own name: "history_regid" is upper-cased to
      // HISTORY_REGID and matched against :search_id. A search that finds nothing answers with no
      // rows, not with an error.
      if (c && road->binds(*c, {{":SEARCH_ID", "#int"}}))
        for (const auto& row : archives)
          if (row.at(MvRoadModel::upper(by)) == c->value(":SEARCH_ID"))
            c->rows.push_back({row.at("ARCHIVING_REGID"), row.at("HISTORY_REGID"), row.at("FROM_DATE"), row.at("TO_DATE"),
                               row.at("ARCHIVE_DATE"), row.at("ARCHIVE_FLAGS")});
      return true;
    }
  if (MvRoadModel::has(sql, "VYR.archive_util.delete_archive (:archiving_regid);")) {
    cols->clear();
    if (c && road->binds(*c, {{":ARCHIVING_REGID", "#int"}})) {
      // Deleting a record that is not there is still a success: nothing is erased and sql_code is
      // 0.
      archives.erase(std::remove_if(archives.begin(), archives.end(),
                                    [&](const auto& row) { return row.at("ARCHIVING_REGID") == c->value(":ARCHIVING_REGID"); }),
                     archives.end());
      c->output(":sql_code", "0");
    }
    return true;
  }
  // False means the statement is not one of the catalogue's, which lets in_place_archive_case go
  // on to the archive's own forms.
  return false;
}

// editor1 registers PARCELS, VERSIONED (multiversioned) and PLAIN (ids of its own) and
// asks for archiving that each is refused; TAKEN stays unregistered.
inline void script_archive_enable_refusals(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  archive_parcels_made(road.get());
  road->user_texts[{"editor1", "CREATE TABLE editor1.versioned (objectid integer NOT NULL, name varchar(20)); "
                               "CREATE TABLE editor1.plain (objectid integer NOT NULL); "
                               "CREATE TABLE editor1.taken (x integer)"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "VERSIONED");
    road->columns["EDITOR1.VERSIONED"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    road->made->tables.emplace("EDITOR1", "PLAIN");
    road->columns["EDITOR1.PLAIN"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}};
    road->made->tables.emplace("EDITOR1", "TAKEN");
    road->columns["EDITOR1.TAKEN"] = {{"X", "NUMBER(38,0)"}};
    // Indexing alone gives each table an empty row list, so a later lookup finds a table without
    // rows and not a missing entry.
    for (const char* t : {"EDITOR1.VERSIONED", "EDITOR1.PLAIN", "EDITOR1.TAKEN"}) road->made->rows[t];
    return std::string();
  };
  // A refused request that wrote an archive record anyway shows in the case's count.
  road->case_forms = [road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                         vyr::oci::ScriptedCall* c) { return archive_catalogue_forms(road, sql, cols, c); };
  road->on_ddl = [road = road.get()](const std::string& sql) {
    // From "CREATE UNIQUE INDEX R2_vyr_rowid_uk on EDITOR1.VERSIONED (objectid) ..." the groups
    // are R2 and VERSIONED, which is recorded below as R2_VYR_ROWID_UK under EDITOR1.VERSIONED.
    static const vyr::testing::TextPattern index("CREATE UNIQUE INDEX (R[0-9]+)_vyr_rowid_uk on EDITOR1\\.([A-Z]+) .*", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern made("CREATE TABLE EDITOR1\\.([AD][0-9]+) .*", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, index))
      road->indexes["EDITOR1." + m[2].str()].emplace_back(m[1].str() + "_VYR_ROWID_UK", true, "OBJECTID");
    // Tables named A or D and a number, such as A2 and D2, come into being with no rows. The
    // text's column list is not read, so no columns are recorded for them.
    if (vyr::testing::text_match(sql, m, made)) {
      road->made->tables.emplace("EDITOR1", m[1].str());
      road->made->rows["EDITOR1." + m[1].str()];
    }
  };
  // PARCELS and VERSIONED take engine row ids, VERSIONED its adds and deletes tables;
  // no refused request sends any.
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE UNIQUE INDEX R2_vyr_rowid_uk on EDITOR1.VERSIONED (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A2 (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(20) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A2_stateid_ix1 on EDITOR1.A2 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A2 ADD CONSTRAINT A2_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A2 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D2 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D2_idx1 on EDITOR1.D2 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D2 ADD CONSTRAINT D2_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
               "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D2 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.VERSIONED TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// A table archived in place as the DBMS keeps it: the objects the conversion makes
// (the archive columns, the id sequence and its trigger, the version indexes, the edit
// view and its triggers), each dropped only when there, and the rows each statement of
// the conversion and of the edits after it changes.
struct InPlaceArchive {
  // Not owned. The road's closures hold this archive by shared pointer, so the link back has to be
  // a plain one; the archive must not be used once the road is gone.
  MvRoadModel* road = nullptr;
  // The RENAME form changes this. Most forms compare statements with the current name, so after a
  // rename a statement on the old name is no longer recognised here.
  std::string table;  // "OWNER.TABLE"
  // Full upper-case names such as "EDITOR1.NVV1_UPDATE". Only the presence of a name matters: the
  // edits look it up to decide whether a trigger acts, and its text is not kept.
  std::set<std::string> triggers;
  // Unique indexes over versions: name and columns, as the conversion makes them.
  std::map<std::string, std::vector<std::string>> unique_indexes;
  // The indexes that are not unique, by full name. They refuse no version and are kept so that a
  // second creation or a drop of a missing one can be answered.
  std::set<std::string> indexes;
  // DROP COLUMN uses these lists to find the indexes that have to go with the column.
  std::map<std::string, std::vector<std::string>> index_columns;  // of both kinds
  // Moments as the model keeps them: UTC, the second's fraction without its trailing
  // zeros, so that two compare as their texts do, and a kept one against a literal with
  // more digits under <= and >.
  static constexpr const char* kOpen = "9999-12-31 23:59:59";
  // Examples: "10:00:00.120000" becomes "10:00:00.12" and "10:00:00.000000" becomes "10:00:00",
  // the dot going too. A text without a dot returns early, because stripping zeros from plain
  // seconds would change the time.
  static std::string norm(const std::string& t) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos) return t;
    const size_t last = t.find_last_not_of('0');
    return last == dot ? t.substr(0, dot) : t.substr(0, last + 1);
  }
  // The DBMS's clock, to the microsecond its TIMESTAMP(6) columns keep, as kept.
  static std::string now() { return norm(moment(false, 6)); }
  // Incremented before use, so the first view created is described with 901.
  unsigned object_ids = 900;
  // A check constraint of the table: whether it refuses a version.
  std::function<bool(const MadeTables::Row&)> refused;

  // The clock now as "YYYY-MM-DD HH:MM:SS" and `digits` of the second's fraction, UTC or
  // local.
  static std::string moment(bool local, int digits) {
    // Seconds and fraction come from one reading of the clock, so they belong to the same instant
    // even when a second turns over in between.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm t{};
    local ? localtime_r(&now.tv_sec, &t) : gmtime_r(&now.tv_sec, &t);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    std::string out = text;
    if (digits > 0) {
      char fraction[16];
      // The nanoseconds are padded to nine digits before being cut: 5000000 ns gives ".005000000",
      // and three digits of that are ".005". The fraction is cut, not rounded, and the extra one
      // in the length is the dot.
      std::snprintf(fraction, sizeof fraction, ".%09ld", long(now.tv_nsec));
      out += std::string(fraction).substr(0, size_t(digits) + 1);
    }
    return out;
  }
  // Returns true because a refused statement is still a known one, which lets callers write
  // "return error(...)". With a null c nothing is recorded, so the checks may run while a
  // statement is only being described.
  bool error(vyr::oci::ScriptedCall* c, int code, const std::string& text) {
    if (c) c->error = code, c->error_message = text;
    return true;
  }
  // The argument may be in either case, but the kept names must be upper case. A table without
  // recorded columns has none.
  bool has_column(const std::string& name) const {
    const auto found = road->columns.find(table);
    if (found == road->columns.end()) return false;
    for (const auto& col : found->second)
      if (col.name == MvRoadModel::upper(name)) return true;
    return false;
  }
  // The next value of the table's id sequence.
  std::string next_id() {
    // The pair is bound by reference so that the step is kept. A sequence made with START WITH 3
    // gives 3, then 4, as the value is taken before the step is added.
    auto& [next, step] = road->sequences[owner() + ".SYNC_ID_SEQ_" + registration()];
    const int64_t v = next;
    next += step;
    return std::to_string(v);
  }
  std::string owner() const { return table.substr(0, table.find('.')); }
  std::string registration() const {
    // The number becomes part of the sequence's and triggers' names. It is looked up by the
    // current table name, and a table that is not registered yields "0", which gives names like
    // KWX_ARCHIVE_TR0.
    const MvRoadModel::Registration* r = road->of_table(table);
    return r ? std::to_string(r->id) : "0";
  }
  // The version that breaks a unique index of versions, if any: its index.
  std::string duplicated(const MadeTables::Row& row, const MadeTables::Row* replacing = nullptr) const {
    for (const auto& [index, columns] : unique_indexes)
      for (const auto& other : road->made->rows.at(table)) {
        // The version being replaced is recognised by address, so callers must pass a pointer into
        // the kept rows. A pointer to a copy would make the version collide with itself whenever
        // the indexed columns stay the same.
        if (&other == replacing) continue;
        bool same = true;
        // A column missing from either row counts as different, so an index cannot refuse rows
        // that do not carry its columns.
        for (const std::string& col : columns) same = same && other.count(col) && row.count(col) && other.at(col) == row.at(col);
        if (same) return index;
      }
    return "";
  }

  // Whether a version meets a client's condition as the back-end wraps it (the table's
  // name before its columns, parentheses around); *ok false for one the model cannot read.
  bool meets(const MadeTables::Row& row, const std::string& text, bool* ok) const {
    // "EDITOR1.PARCELS.OBJECTID = 1" becomes "OBJECTID = 1", the form in which the rows' column
    // names can be looked up.
    std::string condition = vyr::testing::text_replace(text, vyr::testing::TextPattern(table + "\\.", vyr::testing::TextCase::kept), "");
    // The outer pair may go only if the first parenthesis closes at the very end. In "(a) AND (b)"
    // the depth falls to 0 after "(a)", so it stays whole; "((a))" loses both pairs through the
    // loop below.
    const auto wrapped = [](const std::string& t) {
      if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
      int depth = 0;
      for (size_t i = 0; i + 1 < t.size(); ++i)
        if ((depth += t[i] == '(' ? 1 : t[i] == ')' ? -1 : 0) == 0) return false;
      return true;
    };
    while (wrapped(condition)) condition = condition.substr(1, condition.size() - 2);
    // A list of ids.
    static const vyr::testing::TextPattern listed("(\\w+) IN \\(([0-9, ]+)\\) *", vyr::testing::TextCase::kept);
    // The list is wrapped in commas so that whole ids are compared: "1, 12" becomes ",1,12,",
    // where ",1," and ",12," are found but ",2," is not.
    if (vyr::testing::TextMatch m; vyr::testing::text_match(condition, m, listed)) {
      const auto value = row.find(MvRoadModel::upper(m[1]));
      // An unknown column clears ok as well as answering false, so the caller can report a fault
      // instead of taking the row as simply not picked. This branch never sets ok back to true,
      // hence callers start each row with true.
      if (value == row.end()) return *ok = false;
      const std::string ids = "," + vyr::testing::text_replace(m[2].str(), vyr::testing::TextPattern(" ", vyr::testing::TextCase::kept), "") + ",";
      return ids.find("," + value->second + ",") != std::string::npos;
    }
    // Conditions other than an id list are left to the general row model, which reports through
    // the same flag.
    return MadeTables::meets(row, condition, ok);
  }
  // Whether the user may take the right on the owner's object "OWNER.NAME".
  bool may(const std::string& user, const std::string& object, const char* right) const {
    // The owner needs no grant. For others the object must be spelled as it was granted, in upper
    // case, and the view and the table hold separate grants.
    return user == owner() || road->made->grants.count({user, object, right});
  }
  // A version that opens now: the id trigger's id, unless the unique indexes refuse it.
  std::string open_version(MadeTables::Row row, const std::string& now) {
    // The row arrives by value, so a caller may pass a copy of a kept version. Its dates and
    // archive id are overwritten first, so the new version cannot carry over the id of the one it
    // was copied from.
    row["KWX_FROM_DATE"] = now;
    row["KWX_TO_DATE"] = kOpen;
    row["KWX_ARCHIVE_OID"] = "<null>";
    // The refusals come before the id is drawn and the row is stored, so a refused version uses up
    // no sequence value and leaves the rows unchanged. The "ERROR: " in front is seven characters,
    // which the copy form cuts off again.
    if (const std::string index = duplicated(row); !index.empty())
      return "ERROR: ORA-00001: unique constraint (" + index + ") violated";
    if (refused && refused(row)) return "ERROR: ORA-02290: check constraint (" + owner() + ".PARCELS_NAME) violated";
    if (triggers.count(owner() + ".KWX_ARCHIVE_TR" + registration())) row["KWX_ARCHIVE_OID"] = next_id();
    // Adding a row may move the others in memory, so pointers and references to versions taken
    // before this call must not be used after it.
    road->made->rows[table].push_back(row);
    return "";
  }
  // The current version of a row, null when it has none.
  MadeTables::Row* current(const std::string& id) {
    // The pointer goes into the kept rows and holds until a row is added or removed. The table
    // must already be archived, because a matching row without KWX_TO_DATE would make at() throw.
    for (auto& row : road->made->rows[table])
      if (row.at("OBJECTID") == id && row.at("KWX_TO_DATE") == kOpen) return &row;
    return nullptr;
  }
  // A user's plain SQL over the table and its edit view, as the view's INSTEAD OF
  // triggers play it: an update closes the current version and opens the next at one
  // moment, an insert opens one, a delete closes it. Reads list the versions.
  // A user's plain SQL runs in a transaction of its own, which commits.
  bool plain(const std::string& user, const std::string& text, std::string* out) {
    // Settling comes first, before the text reads or changes rows, as the text forms a transaction
    // of its own.
    road->settle();
    const bool known = plain_text(user, text, out);
    // The committed copy takes over the table's rows when the text was known and its answer does
    // not begin with "ERROR". An unknown text or a refused one leaves that copy alone.
    if (known && out->rfind("ERROR", 0) != 0 && road->committed) road->committed->rows[table] = road->made->rows[table];
    return known;
  }
  bool plain_text(const std::string& user, const std::string& text, std::string* out) {
    const std::string schema = owner(), bare = table.substr(table.find('.') + 1);
    // The users' texts write names in lower case and the patterns keep case, so the owner is
    // lowered for comparison, EDITOR1 to editor1, while lookups in the model raise the names
    // again.
    const std::string lower_owner = [&] {
      std::string t = schema;
      for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    }();
    // "name || 'x'" fills the third group, to be appended; a plain 'x' fills the fourth, to
    // replace the name. Which one matched decides between them, so appending an empty text still
    // counts as appending. The id is the fifth group.
    static const vyr::testing::TextPattern update("UPDATE (\\w+)\\.(\\w+) SET name = (?:name \\|\\| '([^']*)'|'([^']*)') WHERE objectid = (\\d+)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern insert("INSERT INTO (\\w+)\\.(\\w+) \\(objectid, name\\) VALUES \\((\\d+), '([^']*)'\\)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern remove("DELETE FROM (\\w+)\\.(\\w+) WHERE objectid = (\\d+)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern count("SELECT count\\(\\*\\) FROM (\\w+)\\.(\\w+) WHERE (?:objectid = (\\d+) AND )?kwx_to_date = "
                                  "'9999-12-31 23:59:59'", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern versions("SELECT string_agg\\(objectid \\|\\| ':' \\|\\| name, ',' ORDER BY objectid(, name|, "
                                     "kwx_from_date)?\\) FROM (\\w+)\\.(\\w+)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    const std::string r = registration();
    // It reads m by reference, so it must be called directly after the match it is about. The
    // checks run in order: a missing view gives ORA-00942, a missing right ORA-01031, and a
    // missing trigger for that kind of edit ORA-01732. An empty answer lets the edit proceed.
    const auto through_view = [&](const std::string& kind, const char* right) -> std::string {
      const std::string view = MvRoadModel::upper(m[1].str() + "." + m[2].str());
      if (!road->views.count(view) || m[1] != lower_owner) return "ERROR: ORA-00942: table or view does not exist";
      if (!may(user, view, right)) return "ERROR: ORA-01031: insufficient privileges";
      if (!triggers.count(schema + ".NVV" + r + "_" + kind))
        return "ERROR: ORA-01732: data manipulation operation not legal on this view";
      return "";
    };
    if (vyr::testing::text_match(text, m, update)) {
      // The comma form stores the answer and returns true: the text was understood, and the
      // refusal is its result.
      if (std::string refused = through_view("UPDATE", "UPDATE"); !refused.empty()) return *out = refused, true;
      // The clock is read once, so the old version ends at exactly the moment the next begins. Two
      // readings could leave a gap in which the row has no version.
      const std::string at = now();
      *out = "";
      // An id without a current version is no error: the update changes nothing and answers with
      // an empty text, as an UPDATE that matches no row.
      if (MadeTables::Row* row = current(m[5])) {
        MadeTables::Row next = *row;
        next["NAME"] = m[3].matched ? next["NAME"] + m[3].str() : m[4].str();
        // The old version is closed before the new one is checked; under an index on id and
        // to-date, two open versions of one row would collide. The row pointer is finished with
        // here, since open_version may move the rows.
        row->at("KWX_TO_DATE") = at;
        *out = open_version(next, at);
      }
      return true;
    }
    if (vyr::testing::text_match(text, m, insert)) {
      if (std::string refused = through_view("INSERT", "INSERT"); !refused.empty()) return *out = refused, true;
      MadeTables::Row row;
      // Every column gets the model's null text first, so later lookups with at() find a value for
      // columns the insert does not name.
      for (const auto& col : road->columns[table]) row[col.name] = "<null>";
      row["OBJECTID"] = m[3];
      row["NAME"] = m[4];
      *out = open_version(row, now());
      return true;
    }
    if (vyr::testing::text_match(text, m, remove)) {
      if (std::string refused = through_view("DELETE", "DELETE"); !refused.empty()) return *out = refused, true;
      // The version stays in the table with an end date, so reads of the table still list it while
      // reads of the view do not.
      if (MadeTables::Row* row = current(m[3])) row->at("KWX_TO_DATE") = now();
      *out = "";
      return true;
    }
    if (vyr::testing::text_match(text, m, count) && m[1] == lower_owner && MvRoadModel::upper(m[2]) == bare) {
      if (!may(user, table, "SELECT")) return *out = "ERROR: ORA-00942: table or view does not exist", true;
      // Without an id in the text the third group is unmatched and the current versions of every
      // row are counted; with one, only that row's.
      int64_t n = 0;
      for (const auto& row : road->made->rows[table])
        n += row.at("KWX_TO_DATE") == kOpen && (!m[3].matched || row.at("OBJECTID") == m[3].str());
      return *out = std::to_string(n), true;
    }
    // The first from-date and last to-date with the count, as texts; the current ids; the
    // versions and those current.
    static const vyr::testing::TextPattern span("SELECT min\\(kwx_from_date\\)::text \\|\\| '\\|' \\|\\| max\\(kwx_to_date\\)::text \\|\\| '\\|' "
                                 "\\|\\| count\\(\\*\\) FROM (\\w+)\\.(\\w+)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern open_count("SELECT count\\(\\*\\) \\|\\| '\\|' \\|\\| sum\\(CASE WHEN kwx_to_date = "
                                       "'9999-12-31 23:59:59' THEN 1 ELSE 0 END\\) FROM (\\w+)\\.(\\w+)", vyr::testing::TextCase::kept);
    // Both patterns keep the owner in group one and the table in group two, so one check serves
    // for either; the text itself tells below which question was asked.
    if ((vyr::testing::text_match(text, m, span) || vyr::testing::text_match(text, m, open_count)) && m[1] == lower_owner &&
        MvRoadModel::upper(m[2]) == bare) {
      if (!may(user, table, "SELECT")) return *out = "ERROR: ORA-00942: table or view does not exist", true;
      const auto& rows = road->made->rows[table];
      if (text.find("sum(CASE") != std::string::npos) {
        int64_t n = 0;
        for (const auto& row : rows) n += row.at("KWX_TO_DATE") == kOpen;
        // All versions, then the current ones: two rows, one of them updated once, read "3|2".
        return *out = std::to_string(rows.size()) + "|" + std::to_string(n), true;
      }
      std::string least, most;
      for (const auto& row : rows) {
        // Text comparison gives the right order here because the moments are kept without trailing
        // zeros, with fixed-width dates in front. A table with no rows leaves both texts empty and
        // answers "||0".
        if (least.empty() || row.at("KWX_FROM_DATE") < least) least = row.at("KWX_FROM_DATE");
        if (most.empty() || row.at("KWX_TO_DATE") > most) most = row.at("KWX_TO_DATE");
      }
      return *out = least + "|" + most + "|" + std::to_string(rows.size()), true;
    }
    static const vyr::testing::TextPattern ids("SELECT string_agg\\(objectid::text, ',' ORDER BY objectid\\) FROM (\\w+)\\.(\\w+)", vyr::testing::TextCase::kept);
    // Answered for a view only. The same text on the table itself does not match here.
    if (vyr::testing::text_match(text, m, ids) && m[1] == lower_owner && road->views.count(MvRoadModel::upper(m[1].str() + "." + m[2].str()))) {
      if (!may(user, MvRoadModel::upper(m[1].str() + "." + m[2].str()), "SELECT"))
        return *out = "ERROR: ORA-00942: table or view does not exist", true;
      std::vector<int64_t> current;
      // Ids are sorted as numbers, which puts 9 before 10; as texts they would come out the other
      // way round.
      for (const auto& row : road->made->rows[table])
        if (row.at("KWX_TO_DATE") == kOpen) current.push_back(std::stoll(row.at("OBJECTID")));
      std::sort(current.begin(), current.end());
      *out = "";
      for (int64_t id : current) *out += (out->empty() ? "" : ",") + std::to_string(id);
      return true;
    }
    // Versions of a row that began by a moment, and versions current for no time.
    static const vyr::testing::TextPattern begun("SELECT count\\(\\*\\) FROM (\\w+)\\.(\\w+) WHERE objectid = (\\d+) AND kwx_from_date <= "
                                  "'([0-9: .-]+)'", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern empty_span("SELECT count\\(\\*\\) FROM (\\w+)\\.(\\w+) WHERE kwx_from_date >= kwx_to_date", vyr::testing::TextCase::kept);
    if ((vyr::testing::text_match(text, m, begun) || vyr::testing::text_match(text, m, empty_span)) && m[1] == lower_owner &&
        MvRoadModel::upper(m[2]) == bare) {
      if (!may(user, table, "SELECT")) return *out = "ERROR: ORA-00942: table or view does not exist", true;
      int64_t n = 0;
      // The two patterns differ in their number of groups: the one with an id and a moment has
      // more than three entries, the empty-span one exactly three. The literal is normalised too,
      // so "10:00:00.000" equals a kept "10:00:00".
      for (const auto& row : road->made->rows[table])
        n += m.size() > 3 && m[3].matched ? row.at("OBJECTID") == m[3].str() && row.at("KWX_FROM_DATE") <= norm(m[4])
                                          : row.at("KWX_FROM_DATE") >= row.at("KWX_TO_DATE");
      return *out = std::to_string(n), true;
    }
    if (vyr::testing::text_match(text, m, versions) && m[2] == lower_owner) {
      const std::string name = MvRoadModel::upper(m[2].str() + "." + m[3].str());
      const bool of_view = road->views.count(name) > 0;
      // A missing object and a missing SELECT right give the same error, so the reader cannot tell
      // them apart.
      if ((!of_view && name != table) || !may(user, name, "SELECT"))
        return *out = "ERROR: ORA-00942: table or view does not exist", true;
      // id, name, from-date
      std::vector<std::tuple<int64_t, std::string, std::string>> listed;
      // Through the view only current versions are listed, on the table all of them. The date
      // columns are tested for first because this text may also run before the table is archived.
      for (const auto& row : road->made->rows[table])
        if (!of_view || (row.count("KWX_TO_DATE") && row.at("KWX_TO_DATE") == kOpen))
          listed.emplace_back(std::stoll(row.at("OBJECTID")), row.at("NAME"),
                              row.count("KWX_FROM_DATE") ? row.at("KWX_FROM_DATE") : "");
      const bool by_name = m[1] == ", name", by_date = m[1] == ", kwx_from_date";
      // Ids sort as numbers, then by name or from-date if the text asks for it. Without a second
      // key the versions of one row stay in the order they are kept, which a plain sort would not
      // promise.
      std::stable_sort(listed.begin(), listed.end(), [&](const auto& x, const auto& y) {
        if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) < std::get<0>(y);
        if (by_name) return std::get<1>(x) < std::get<1>(y);
        return by_date && std::get<2>(x) < std::get<2>(y);
      });
      *out = "";
      for (const auto& [id, text_, from] : listed) *out += (out->empty() ? "" : ",") + std::to_string(id) + ":" + text_;
      return true;
    }
    // An unknown text changes nothing and is reported as not understood, so plain commits nothing
    // for it.
    return false;
  }

  // Answers one statement of the conversion or of an edit. The forms are tried from top to bottom,
  // and the first that fits the text and the table decides. With a null c it only recognises the
  // statement and reports its columns. False leaves the statement to others; a statement that fits
  // but cannot be read adds to the road's faults.
  bool forms(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern drop_column("ALTER TABLE (\\w+\\.\\w+) DROP COLUMN (\\w+)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_object("DROP (SEQUENCE|TRIGGER|INDEX|VIEW) (\\w+)\\.(\\w+) ?", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern add_columns("ALTER TABLE (\\w+\\.\\w+) ADD \\(kwx_from_date timestamp\\(6\\) default "
                                        "sys_extract_utc\\(systimestamp\\) not null,kwx_to_date timestamp\\(6\\) default "
                                        "to_timestamp\\('12\\.31\\.9999 23:59:59\\.000000','mm\\.dd\\.yyyy "
                                        "HH24:MI:SS\\.FF6'\\) not null, kwx_archive_oid integer\\)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern sequence("CREATE SEQUENCE (\\w+\\.\\w+) START WITH (\\d+) INCREMENT BY 1 NOCACHE NOCYCLE", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern id_trigger("CREATE OR REPLACE TRIGGER (\\w+)\\.(\\w+) BEFORE INSERT ON (\\w+\\.\\w+) FOR EACH "
                                       "ROW DECLARE BEGIN IF :NEW\\.kwx_archive_oid IS NULL THEN :NEW\\.kwx_archive_oid "
                                       ":= (\\w+\\.\\w+)\\.NEXTVAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;", vyr::testing::TextCase::kept);
    // Written in lower case, which is what separates it from the row-id index statement further
    // down: that one begins with "CREATE UNIQUE INDEX" and is a form of its own.
    static const vyr::testing::TextPattern index("create (unique )?index (\\w+)\\.(\\w+) on (\\w+\\.\\w+) \\(([\\w,]+)\\)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    // Clears the columns because such a statement has no result set, and returns true so that a
    // form with nothing more to do can end with it.
    const auto done = [&] {
      cols->clear();
      return true;
    };
    if (vyr::testing::text_match(sql, m, drop_column) && m[1] == table) {
      done();
      if (!has_column(m[2])) return error(c, 904, "ORA-00904: \"" + MvRoadModel::upper(m[2]) + "\": invalid identifier");
      if (c) {
        const std::string column = MvRoadModel::upper(m[2]);
        // The column leaves the description and every row together. Code that walks the column
        // list and code that reads the rows with at() both rely on the two agreeing.
        std::erase_if(road->columns[table], [&](const auto& col) { return col.name == column; });
        for (auto& row : road->made->rows[table]) row.erase(column);
        // The indexes over the column go with it.
        for (auto at = index_columns.begin(); at != index_columns.end();)
          if (std::find(at->second.begin(), at->second.end(), column) != at->second.end()) {
            // The names are erased from both sets before the map entry goes, because at->first is
            // the key stored in that entry. An index over (OBJECTID,KWX_TO_DATE) goes when either
            // column is dropped.
            indexes.erase(at->first), unique_indexes.erase(at->first);
            at = index_columns.erase(at);
          } else {
            ++at;
          }
      }
      return true;
    }
    if (vyr::testing::text_match(sql, m, drop_object) && m[2] == owner()) {
      done();
      // The full upper-case name is the key under which sequences, triggers, views and the
      // archive's indexes are kept, whatever case the statement used.
      const std::string kind = m[1], name = MvRoadModel::upper(m[2].str() + "." + m[3].str());
      if (kind == "SEQUENCE") {
        if (!road->sequences.count(name)) return error(c, 2289, "ORA-02289: sequence does not exist");
        if (c) road->sequences.erase(name);
      } else if (kind == "TRIGGER") {
        if (!triggers.count(name)) return error(c, 4080, "ORA-04080: trigger '" + m[3].str() + "' does not exist");
        if (c) triggers.erase(name);
      } else if (kind == "VIEW") {
        if (!road->views.count(name)) return error(c, 942, "ORA-00942: table or view does not exist");
        if (c) {
          road->views.erase(name);
          // The client's description and the grants go with the view. A view created again under
          // the same name therefore starts without rights, and editor2 needs new grants before
          // using it.
          road->client->describe_dropped(name.c_str());
          std::erase_if(road->made->grants, [&](const auto& g) { return std::get<1>(g) == name; });
        }
      } else {
        auto& listed = road->indexes[table];
        // The road keeps index names without an owner and the archive's sets keep them with one,
        // so the owner is put in front for the comparison. An index found in neither place gives
        // ORA-01418.
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const auto& i) { return owner() + "." + std::get<0>(i) == name; });
        if (found == listed.end() && !indexes.count(name) && !unique_indexes.count(name))
          return error(c, 1418, "ORA-01418: specified index does not exist");
        if (c) {
          if (found != listed.end()) listed.erase(found);
          indexes.erase(name), unique_indexes.erase(name);
        }
      }
      return true;
    }
    if (vyr::testing::text_match(sql, m, add_columns) && m[1] == table) {
      done();
      if (!c) return true;
      // All three names are checked before the first is added, so a refused statement leaves the
      // table's columns as they were.
      for (const char* col : {"KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"})
        if (has_column(col)) return error(c, 1430, "ORA-01430: column being added already exists in table");
      auto& list = road->columns[table];
      list.push_back({"KWX_FROM_DATE", "TIMESTAMP(6) NOT NULL"});
      list.push_back({"KWX_TO_DATE", "TIMESTAMP(6) NOT NULL"});
      list.push_back({"KWX_ARCHIVE_OID", "NUMBER(38,0)"});
      // Rows already in the table become current versions with no archive id. The clock is read
      // for each row, so their from-dates may differ until a later statement sets one moment for
      // all.
      for (auto& row : road->made->rows[table]) {
        row["KWX_FROM_DATE"] = now();
        row["KWX_TO_DATE"] = kOpen;
        row["KWX_ARCHIVE_OID"] = "<null>";
      }
      return true;
    }
    // A table of the session's user renamed, with its rows, indexes and grants.
    static const vyr::testing::TextPattern rename("RENAME (\\w+) TO (\\w+)", vyr::testing::TextCase::kept);
    // RENAME names no owner and acts on the session user's own table, so it is taken only when
    // that user owns the archived table. It answers for any table of that owner, not just the
    // archived one.
    if (vyr::testing::text_match(sql, m, rename) && road->tree->session_user() == owner()) {
      done();
      const std::string from = owner() + "." + m[1].str(), to = owner() + "." + m[2].str();
      if (!road->made->tables.count({owner(), m[1]})) return error(c, 942, "ORA-00942: table or view does not exist");
      // A view occupies the name as well as a table does, so both are checked. The checks stand
      // before any change, and a refused rename moves nothing.
      if (road->made->tables.count({owner(), m[2]}) || road->views.count(to))
        return error(c, 955, "ORA-00955: name is already used by an existing object");
      if (!c) return true;
      road->made->tables.erase({owner(), m[1]});
      road->made->tables.emplace(owner(), m[2]);
      // The map entry is taken out, given the new name and put back, which moves the rows without
      // copying them. A table without an entry yields an empty node and is skipped.
      if (auto rows = road->made->rows.extract(from); !rows.empty()) rows.key() = to, road->made->rows.insert(std::move(rows));
      if (auto cols = road->columns.extract(from); !cols.empty()) cols.key() = to, road->columns.insert(std::move(cols));
      if (auto ix = road->indexes.extract(from); !ix.empty()) ix.key() = to, road->indexes.insert(std::move(ix));
      // Elements of a set cannot be changed in place, so the grants are rebuilt, with the old
      // table's entries moved to the new name and the rest copied as they are.
      std::set<std::tuple<std::string, std::string, std::string>> grants;
      for (const auto& [grantee, on, right] : road->made->grants) grants.emplace(grantee, on == from ? to : on, right);
      road->made->grants = grants;
      // Last, after everything kept under the old name has moved. The view and triggers keep their
      // names, and the indexes of versions do as well.
      if (table == from) table = to;
      return true;
    }
    // No lock is modelled: the statement is accepted and leaves no trace.
    if (sql == "lock table " + table + " in exclusive mode") return done();
    // The table's unique indexes but the versions' own.
    if (sql == "SELECT ai.index_name FROM all_indexes ai WHERE ai.owner = :i_owner AND ai.table_name = :i_table AND "
               "ai.uniqueness = 'UNIQUE' AND ai.index_type not like 'FUNCTION%' AND ai.index_name not like 'KWX_CT%'") {
      *cols = {"INDEX_NAME VARCHAR2(128)"};
      if (!c || !road->binds(*c, {{":I_OWNER", owner()}, {":I_TABLE", table.substr(table.find('.') + 1)}})) return true;
      // These names are kept without an owner and are listed as they stand; those of the archive's
      // own set below lose theirs first, so the answer has one form throughout.
      for (const auto& [name, unique, column] : road->indexes[table])
        if (unique) c->rows.push_back({name});
      for (const auto& [name, columns] : unique_indexes)
        if (name.rfind(owner() + ".KWX_CT", 0) != 0) c->rows.push_back({name.substr(name.find('.') + 1)});
      return true;
    }
    // The DBMS's moment: UTC to the millisecond, and its local clock.
    if (sql == "SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual") {
      *cols = {"UTC VARCHAR2(80)", "SYSDATE DATE"};
      if (c) c->rows.push_back({moment(false, 3), moment(true, 0)});
      return true;
    }
    if (sql == "UPDATE " + table + " SET kwx_from_date = :kwx_from_date ") {
      done();
      if (c && road->binds(*c, {{":KWX_FROM_DATE", "#clock"}})) {
        // The bound moment is normalised before it is kept: "02:00:00.000" is stored as
        // "02:00:00". Keeping it as bound would make equal moments compare as different texts.
        for (auto& row : road->made->rows[table]) row["KWX_FROM_DATE"] = norm(c->value(":KWX_FROM_DATE"));
        c->row_count = long(road->made->rows[table].size());
      }
      return true;
    }
    // Disabling makes the row-id index unique again over the rows left.
    static const vyr::testing::TextPattern rowid_index("CREATE UNIQUE INDEX (\\w+)\\.(\\w+) ON (\\w+\\.\\w+) \\((\\w+)\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, rowid_index) && m[3] == table && m[1] == owner()) {
      done();
      if (!c) return true;
      std::set<std::string> seen;
      // A second row with the same id refuses the index before it is recorded. While id 1 still
      // has a closed version beside its current one this fails, so the closed versions have to be
      // deleted first.
      for (const auto& row : road->made->rows[table])
        if (!seen.insert(row.at(MvRoadModel::upper(m[4]))).second)
          return error(c, 1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
      road->indexes[table].emplace_back(m[2].str(), true, MvRoadModel::upper(m[4]));
      return true;
    }
    // An update's versions: the current ones locked (but those that became current at
    // the edit's own moment), closed at that moment and copied as the next ones, whose
    // columns the edit then sets; undone by deleting the copies and opening them again.
    static const vyr::testing::TextPattern lock_one("select kwx_archive_oid from (\\w+\\.\\w+) where (\\w+) = :id and kwx_from_date != :kwx1 and "
                                     "kwx_to_date = :max_date for update of kwx_archive_oid", vyr::testing::TextCase::kept);
    // The first group is the id column to return, the second the table, the third the client's
    // condition, which may be absent; without one every current version is a candidate.
    static const vyr::testing::TextPattern lock_some("select kwx_archive_oid,(\\w+) FROM (\\w+\\.\\w+) WHERE (?:\\((.*)\\) AND )?kwx_from_date != "
                                      ":kwx1 and kwx_to_date = :max_date for update of kwx_archive_oid", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, lock_one) && m[1] == table) {
      *cols = {"KWX_ARCHIVE_OID NUMBER(38,0)"};
      if (!c || !road->binds(*c, {{":ID", "#int"}, {":KWX1", "#clock"}, {":MAX_DATE", "9999-12-31 23:59:59"}}))
        return true;
      // No lock is kept; the answer is the archive id by which the next statements name the
      // version. Both moments are compared in normalised form, otherwise a version begun at this
      // edit's moment could pass as an older one.
      for (const auto& row : road->made->rows[table])
        if (row.at(MvRoadModel::upper(m[2])) == c->value(":ID") && row.at("KWX_TO_DATE") == kOpen &&
            row.at("KWX_FROM_DATE") != norm(c->value(":KWX1")))
          c->rows.push_back({row.at("KWX_ARCHIVE_OID")});
      return true;
    }
    if (vyr::testing::text_match(sql, m, lock_some) && m[2] == table) {
      *cols = {"KWX_ARCHIVE_OID NUMBER(38,0)", MvRoadModel::upper(m[1]) + " NUMBER(38,0)"};
      if (!c || !road->binds(*c, {{":KWX1", "#clock"}, {":MAX_DATE", "9999-12-31 23:59:59"}})) return true;
      for (const auto& row : road->made->rows[table]) {
        // Reset for each row, because a condition that cannot be read only clears it. Such a
        // condition ends the form with a fault; an empty result would look like an edit that found
        // no rows.
        bool ok = true;
        const bool picked = !m[3].matched || meets(row, m[3], &ok);
        if (!ok) return road->faults += "the archive's model reads no condition " + m[3].str() + "\n", true;
        if (picked && row.at("KWX_TO_DATE") == kOpen && row.at("KWX_FROM_DATE") != norm(c->value(":KWX1")))
          c->rows.push_back({row.at("KWX_ARCHIVE_OID"), row.at(MvRoadModel::upper(m[1]))});
      }
      return true;
    }
    // The row count is set only when a version matches, and to 1, as an archive id is expected to
    // name a single version. It reads c without a test, so callers check c and the binds first.
    const auto by_oid = [&](const std::function<void(MadeTables::Row&)>& change) {
      for (auto& row : road->made->rows[table])
        if (row.at("KWX_ARCHIVE_OID") == c->value(":SYNC_ID")) change(row), c->row_count = 1;
    };
    if (sql == "update " + table + " set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id") {
      done();
      if (c && road->binds(*c, {{":SYNC_ID", "#int"}, {":KWX2", "#clock"}}))
        by_oid([&](MadeTables::Row& row) { row["KWX_TO_DATE"] = norm(c->value(":KWX2")); });
      return true;
    }
    if (sql == "update " + table + " set kwx_to_date = :max_date where kwx_archive_oid = :sync_id") {
      done();
      if (c && road->binds(*c, {{":SYNC_ID", "#int"}, {":MAX_DATE", "9999-12-31 23:59:59"}}))
        by_oid([&](MadeTables::Row& row) { row["KWX_TO_DATE"] = kOpen; });
      return true;
    }
    static const vyr::testing::TextPattern copy("INSERT INTO (\\w+\\.\\w+) \\(([\\w,]+)\\) SELECT ([\\w,]+) FROM (\\w+\\.\\w+) WHERE "
                                 "KWX_ARCHIVE_OID = :sync_id", vyr::testing::TextCase::kept);
    // The two column lists must be the same text, since the copy takes the whole kept row and does
    // not map columns onto each other.
    if (vyr::testing::text_match(sql, m, copy) && m[1] == table && m[4] == table && m[2] == m[3]) {
      done();
      if (!c || !road->binds(*c, {{":SYNC_ID", "#int"}})) return true;
      // A copy of the version is taken, not a pointer, because opening the next one adds to the
      // same list and may move its rows.
      std::optional<MadeTables::Row> source;
      for (const auto& row : road->made->rows[table])
        if (row.at("KWX_ARCHIVE_OID") == c->value(":SYNC_ID")) source = row;
      if (!source) return c->row_count = 0, true;
      // The copy starts at the model's clock and gets an archive id of its own from the trigger,
      // if that is there. Cutting seven characters drops "ERROR: ", so the client's message begins
      // with the ORA number.
      if (std::string refused = open_version(*source, now()); !refused.empty())
        return error(c, 1, refused.substr(7));
      c->row_count = 1;
      return true;
    }
    static const vyr::testing::TextPattern drop_copy("delete from (\\w+\\.\\w+) where (\\w+) = :oid and kwx_to_date = :max_date", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, drop_copy) && m[1] == table) {
      done();
      if (!c || !road->binds(*c, {{":OID", "#int?"}, {":MAX_DATE", "9999-12-31 23:59:59"}})) return true;
      const std::string column = MvRoadModel::upper(m[2]);
      // Only the open copy is removed. The version it was made from is closed by then and stays,
      // ready to be opened again by the statement that sets its to-date back.
      c->row_count = long(std::erase_if(road->made->rows[table], [&](const auto& row) {
        return row.at(column) == c->value(":OID") && row.at("KWX_TO_DATE") == kOpen;
      }));
      return true;
    }
    // A delete's current versions closed at its moment, or deleted: refused as a whole
    // when a closed version of a row ends at that moment already.
    static const vyr::testing::TextPattern close_some("UPDATE (\\w+\\.\\w+) SET kwx_to_date = :kwx2 WHERE (.*) and kwx_to_date = :max_date", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_current("DELETE FROM (\\w+\\.\\w+) WHERE (.*) AND kwx_to_date = :max_date", vyr::testing::TextCase::kept);
    // Whichever pattern fits last fills m, and both put the table in group one and the condition
    // in group two, so the code below serves for closing and for deleting.
    const bool closing = vyr::testing::text_match(sql, m, close_some);
    if ((closing || vyr::testing::text_match(sql, m, drop_current)) && m[1] == table) {
      done();
      // The expected binds follow the statement: :kwx2 is wanted only when versions are closed,
      // and :numtab only when the condition contains the collection.
      std::map<std::string, std::string> want = {{":MAX_DATE", "9999-12-31 23:59:59"}};
      if (closing) want[":KWX2"] = "#clock";
      // Ids bound as a collection of numbers: the list it holds.
      static const vyr::testing::TextPattern collection("select /\\*\\+ CARDINALITY \\(t 1\\) \\*/ t\\.column_value from table \\(CAST "
                                         "\\(:numtab as VYR\\.vyrnumtab\\)\\) t", vyr::testing::TextCase::kept);
      std::string condition = m[2];
      if (vyr::testing::text_search(condition, collection)) want[":NUMTAB"] = "#list";
      if (!c || !road->binds(*c, want)) return true;
      if (want.count(":NUMTAB")) {
        static const vyr::testing::TextPattern held("VYR\\.VYRNUMTAB\\(([0-9, ]*)\\)", vyr::testing::TextCase::kept);
        vyr::testing::TextMatch ids;
        const std::string bound = c->value(":NUMTAB");
        if (!vyr::testing::text_match(bound, ids, held)) return road->faults += "the archive's model reads no " + bound + "\n", true;
        // The subquery is replaced by the bound ids. With VYR.VYRNUMTAB(1, 2) bound, "OBJECTID IN
        // (select ...)" becomes "OBJECTID IN (1, 2)", which meets reads as an id list.
        condition = vyr::testing::text_replace(condition, collection, ids[1].str());
      }
      auto& rows = road->made->rows[table];
      // Positions are gathered first and nothing is changed while conditions are still being read,
      // so an unreadable condition leaves every row as it was.
      std::vector<size_t> picked;
      for (size_t i = 0; i < rows.size(); ++i) {
        bool ok = true;
        const bool hit = meets(rows[i], condition, &ok);
        if (!ok) return road->faults += "the archive's model reads no condition " + condition + "\n", true;
        if (hit && rows[i].at("KWX_TO_DATE") == kOpen) picked.push_back(i);
      }
      if (closing) {
        const std::string end = norm(c->value(":KWX2"));
        // All picked versions are tested before any is closed. If the index covers id and to-date
        // and row 1 already has a version ending at this moment, the statement fails and row 2
        // stays open as well.
        for (size_t i : picked) {
          MadeTables::Row closed = rows[i];
          closed["KWX_TO_DATE"] = end;
          if (const std::string index = duplicated(closed, &rows[i]); !index.empty())
            return error(c, 1, "ORA-00001: unique constraint (" + index + ") violated");
        }
        for (size_t i : picked) rows[i]["KWX_TO_DATE"] = end;
      } else {
        // Erasing from the back keeps the remaining positions right: of 0 and 2, 2 goes first.
        // Starting with 0 would shift the other row to position 1.
        for (auto at = picked.rbegin(); at != picked.rend(); ++at) rows.erase(rows.begin() + std::ptrdiff_t(*at));
      }
      c->row_count = long(picked.size());
      return true;
    }
    // The rows whose versions began or ended inside a window, each with its first
    // from-date and last to-date.
    static const vyr::testing::TextPattern window("SELECT (\\w+), MIN\\(KWX_FROM_DATE\\), MAX\\(KWX_TO_DATE\\) FROM (\\w+\\.\\w+) WHERE "
                                   "\\(KWX_FROM_DATE > :i1 AND KWX_FROM_DATE <= :i2\\) OR \\(KWX_TO_DATE > :i3 AND KWX_TO_DATE "
                                   "<= :i4\\) GROUP BY (\\w+)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, window) && m[2] == table && m[1] == m[3]) {
      *cols = {MvRoadModel::upper(m[1]) + " NUMBER(38,0)", "LEAST TIMESTAMP(6)", "GREATEST TIMESTAMP(6)"};
      if (!c || !road->binds(*c, {{":I1", "#clock"}, {":I2", "#clock"}, {":I3", "#clock"}, {":I4", "#clock"}}))
        return true;
      // The window is read from :i1 and :i2; :i3 and :i4 must be bound as moments, but their
      // values are not used.
      const std::string from = norm(c->value(":I1")), to = norm(c->value(":I2"));
      std::map<int64_t, std::pair<std::string, std::string>> spans;
      for (const auto& row : road->made->rows[table]) {
        const std::string& f = row.at("KWX_FROM_DATE");
        const std::string& t = row.at("KWX_TO_DATE");
        // The window excludes its start and includes its end. For 10:01 to 10:06, a version begun
        // at 10:01 does not count for its beginning, and one begun at 10:06 does.
        if (!((f > from && f <= to) || (t > from && t <= to))) continue;
        // Versions 10:00 to 10:05 and 10:05 to open, seen through the window 10:01 to 10:06, both
        // count, and the row reads 10:00 with the open date. Versions that neither began nor ended
        // inside add nothing to the span. The map returns the ids in numeric order.
        auto [at, fresh] = spans.try_emplace(std::stoll(row.at(MvRoadModel::upper(m[1]))), f, t);
        if (!fresh) at->second = {std::min(at->second.first, f), std::max(at->second.second, t)};
      }
      for (const auto& [id, span] : spans) c->rows.push_back({std::to_string(id), span.first, span.second});
      return true;
    }
    // The edit's values set on the current versions a condition picks.
    static const vyr::testing::TextPattern set_values("UPDATE (\\w+\\.\\w+) SET (.+?) +WHERE (.*) AND KWX_TO_DATE = :max_date", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, set_values) && m[1] == table) {
      done();
      if (!c) return true;
      std::vector<std::pair<std::string, std::string>> sets;  // column, bind
      // The added comma ends the last item too, so the loop needs no special case for it. The same
      // device splits the other lists in this method.
      const std::string list = m[2].str() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        const std::string item = list.substr(at, comma - at);
        const size_t eq = item.find(" = :");
        if (eq == std::string::npos) return road->faults += "the archive's model sets no " + item + "\n", true;
        // Skipping three characters from " = :" keeps the colon, since binds are stored with it:
        // "name = :n1" gives NAME and :N1.
        sets.emplace_back(MvRoadModel::upper(item.substr(0, eq)), MvRoadModel::upper(item.substr(eq + 3)));
      }
      long n = 0;
      for (auto& row : road->made->rows[table]) {
        bool ok = true;
        const bool picked = meets(row, m[3], &ok);
        if (!ok) return road->faults += "the archive's model reads no condition " + m[3].str() + "\n", true;
        if (!picked || row.at("KWX_TO_DATE") != kOpen) continue;
        // The values are set on a copy, so a version refused by the check, or a bind that is
        // missing, leaves that row unchanged.
        MadeTables::Row next = row;
        for (const auto& [column, bind] : sets) {
          const auto value = c->bound.find(bind);
          if (value == c->bound.end() || !next.count(column))
            return road->faults += "the archive's model: \"" + sql + "\" binds no " + bind + "\n", true;
          // The two dates are normalised like every kept moment. The archive id also begins with
          // KWX_ but is a number, and trimming is not meant for it.
          next[column] = column.rfind("KWX_", 0) == 0 && column != "KWX_ARCHIVE_OID" ? norm(value->second) : value->second;
        }
        if (refused && refused(next)) return error(c, 2290, "ORA-02290: check constraint violated");
        row = next;
        ++n;
      }
      c->row_count = n;
      return true;
    }
    // Disabling keeps the current versions only.
    if (sql == "DELETE FROM " + table + " WHERE kwx_to_date != :max_date") {
      done();
      if (!c || !road->binds(*c, {{":MAX_DATE", "9999-12-31 23:59:59"}})) return true;
      auto& rows = road->made->rows[table];
      const size_t before = rows.size();
      // The row count is the difference in size, that is, the number of closed versions removed.
      std::erase_if(rows, [](const auto& row) { return row.at("KWX_TO_DATE") != kOpen; });
      c->row_count = long(before - rows.size());
      return true;
    }
    if (sql == "update " + table + " set kwx_archive_oid = rownum") {
      done();
      if (!c) return true;
      int64_t n = 0;
      // Numbers follow the order in which rows are kept: the two rows of the set-up get 1 and 2.
      // Any ids already there are overwritten.
      for (auto& row : road->made->rows[table]) row["KWX_ARCHIVE_OID"] = std::to_string(++n);
      c->row_count = long(n);
      return true;
    }
    if (sql == "ALTER TABLE " + table + " MODIFY (KWX_ARCHIVE_OID INTEGER NOT NULL)") {
      done();
      if (!c) return true;
      // One version without an id refuses the constraint, so the rows must have been numbered
      // before this statement is sent.
      for (const auto& row : road->made->rows[table])
        if (row.at("KWX_ARCHIVE_OID") == "<null>") return error(c, 2296, "ORA-02296: cannot enable - null values found");
      for (auto& col : road->columns[table])
        if (col.name == "KWX_ARCHIVE_OID") col.type = "NUMBER(38,0) NOT NULL";
      return true;
    }
    if (vyr::testing::text_match(sql, m, sequence)) {
      done();
      const std::string name = MvRoadModel::upper(m[1]);
      if (road->sequences.count(name)) return error(c, 955, "ORA-00955: name is already used by an existing object");
      // Stored as the next value and the step, the pair next_id reads. The first id drawn is the
      // START WITH value itself.
      if (c) road->sequences[name] = {std::stoll(m[2]), 1};
      return true;
    }
    if (vyr::testing::text_match(sql, m, id_trigger) && m[3] == table) {
      done();
      // Once this name is present, new versions draw an id. It takes effect only if it is the
      // owner's KWX_ARCHIVE_TR with the table's registration number, which is what the lookups ask
      // for.
      if (c) triggers.insert(MvRoadModel::upper(m[1].str() + "." + m[2].str()));
      return true;
    }
    if (vyr::testing::text_match(sql, m, index) && m[4] == table && m[2] == owner()) {
      done();
      const std::string name = MvRoadModel::upper(m[2].str() + "." + m[3].str());
      if (indexes.count(name) || unique_indexes.count(name))
        return error(c, 955, "ORA-00955: name is already used by an existing object");
      if (!c) return true;
      std::vector<std::string> columns;
      const std::string list = m[5].str() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        columns.push_back(MvRoadModel::upper(list.substr(at, comma - at)));
      // The optional first group tells the two kinds apart. Only the unique ones are consulted by
      // duplicated, so an index filed in the wrong place would silently stop refusing versions.
      if (m[1].matched) unique_indexes[name] = columns;
      else indexes.insert(name);
      index_columns[name] = columns;
      return true;
    }
    // The edit view and its triggers, as the conversion makes them: kept by name, with
    // their texts, which the edits through the view play.
    static const vyr::testing::TextPattern view("CREATE OR REPLACE VIEW (\\w+)\\.(\\w+) AS SELECT ([\\w,]+) FROM (\\w+\\.\\w+) WHERE "
                                 "KWX_TO_DATE = to_timestamp\\('12\\.31\\.9999 23:59:59\\.000','mm\\.dd\\.yyyy "
                                 "HH24:MI:SS\\.FF3'\\)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern view_trigger("CREATE OR REPLACE TRIGGER (\\w+)\\.(NVV\\d+_(INSERT|UPDATE|DELETE)) INSTEAD OF "
                                         "(INSERT|UPDATE|DELETE) ON (\\w+\\.\\w+) .*", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, view) && m[4] == table && m[1] == owner()) {
      done();
      const std::string name = MvRoadModel::upper(m[1].str() + "." + m[2].str());
      // This is the refusal a rename meets when its new edit view's name is taken: with a table
      // LOTS_EVW present, the view EDITOR1.LOTS_EVW cannot be made.
      if (road->made->tables.count({owner(), MvRoadModel::upper(m[2])}))
        return error(c, 955, "ORA-00955: name is already used by an existing object");
      // Replacing a view that exists leaves its description and object number alone, because
      // insert reports true only for a new name. The column list is not kept: reads through the
      // view work on the table's current versions.
      if (c && road->views.insert(name).second) road->client->describe_object(name.c_str(), OCI_PTYPE_VIEW, ++object_ids);
      return true;
    }
    // The event in the trigger's name must be the one it fires on, so NVV1_UPDATE is taken only
    // with INSTEAD OF UPDATE. The edits through the view rely on the name alone.
    if (vyr::testing::text_match(sql, m, view_trigger) && m[1] == owner() && m[3] == m[4]) {
      done();
      if (!road->views.count(m[5])) return error(c, 942, "ORA-00942: table or view does not exist");
      if (c) triggers.insert(MvRoadModel::upper(m[1].str() + "." + m[2].str()));
      return true;
    }
    // Grants on the view, as the table's are.
    static const vyr::testing::TextPattern grant("GRANT ([A-Z,]+) ON (\\w+\\.\\w+) TO (\\w+)", vyr::testing::TextCase::kept);
    // Only grants on a view are handled here. A grant on a table does not fit and falls through to
    // whoever answers next.
    if (vyr::testing::text_match(sql, m, grant) && road->views.count(m[2])) {
      done();
      if (!c) return true;
      const std::string list = m[1].str() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        road->made->grants.emplace(m[3], m[2], list.substr(at, comma - at));
      return true;
    }
    // A version inserted into the table: the column defaults, the id trigger's id, and
    // the unique indexes of versions, whose refusal is ORA-00001.
    static const vyr::testing::TextPattern insert("INSERT INTO (\\w+\\.\\w+) \\(([\\w,]+)\\) VALUES \\(([:\\w, ]+)\\)", vyr::testing::TextCase::kept);
    // Before the table has its archive columns a plain insert is not handled by this form and is
    // passed on.
    if (vyr::testing::text_match(sql, m, insert) && m[1] == table && has_column("KWX_TO_DATE")) {
      done();
      if (!c) return true;
      std::vector<std::string> names, marks;
      // Each pair is a copy, so adding the comma does not touch the match. Leading spaces are
      // removed and the marks upper-cased, because the bound values are looked up by upper-case
      // names.
      for (auto [list, out] : {std::pair{m[2].str(), &names}, std::pair{m[3].str(), &marks}}) {
        list += ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
          std::string item = list.substr(at, comma - at);
          item.erase(0, item.find_first_not_of(' '));
          out->push_back(MvRoadModel::upper(item));
        }
      }
      // Column and mark counts must agree and exactly one row may be bound; an insert of several
      // rows at once is reported as a fault and stores nothing.
      if (names.size() != marks.size() || c->bound_rows.size() != 1) {
        road->faults += "the archive's model: an insert it cannot read: \"" + sql + "\"\n";
        return true;
      }
      MadeTables::Row row;
      for (const auto& col : road->columns[table]) row[col.name] = "<null>";
      // The defaults go in before the bound values, so a statement that names a date column
      // overrides them and one that does not gets an open version starting now.
      row["KWX_FROM_DATE"] = now();
      row["KWX_TO_DATE"] = kOpen;
      for (size_t i = 0; i < names.size(); ++i) {
        const auto value = c->bound.find(marks[i]);
        if (value == c->bound.end() || !row.count(names[i])) {
          road->faults += "the archive's model: \"" + sql + "\" binds no " + marks[i] + "\n";
          return true;
        }
        row[names[i]] = names[i].rfind("KWX_", 0) == 0 && names[i] != "KWX_ARCHIVE_OID" ? norm(value->second) : value->second;
      }
      // As in the trigger's text, an id is drawn only when none was given. The test comes after
      // the bound values are in place, since a bound id must win over the sequence.
      if (triggers.count(owner() + ".KWX_ARCHIVE_TR" + registration()) && row["KWX_ARCHIVE_OID"] == "<null>")
        row["KWX_ARCHIVE_OID"] = next_id();
      if (const std::string index = duplicated(row); !index.empty())
        return error(c, 1, "ORA-00001: unique constraint (" + index + ") violated");
      if (refused && refused(row)) return error(c, 2290, "ORA-02290: check constraint violated");
      road->made->rows[table].push_back(row);
      c->row_count = 1;
      return true;
    }
    return false;
  }
};

// The road's model of a case that archives editor1's PARCELS in place, with the archive
// the conversion makes on it.
inline std::shared_ptr<InPlaceArchive> in_place_archive_case(vyr::oci::ScriptedOci& s,
                                                             const std::map<std::string, std::string>& ends,
                                                             std::shared_ptr<MvRoadModel>* made) {
  auto road = road_model(s, ends);
  archive_parcels_made(road.get());
  auto archive = std::make_shared<InPlaceArchive>();
  archive->road = road.get();
  archive->table = "EDITOR1.PARCELS";
  // The catalogue's forms are tried first, then the table's. The closure holds the archive by
  // shared pointer, so it lives on when a caller drops the returned one, while road is held by a
  // plain pointer because the closure belongs to it.
  road->case_forms = [road = road.get(), archive](const std::string& sql, std::vector<std::string>* cols,
                                                  vyr::oci::ScriptedCall* c) {
    return archive_catalogue_forms(road, sql, cols, c) || archive->forms(sql, cols, c);
  };
  // Recording the row-id index matters later: the query for unique indexes lists it, and DROP
  // INDEX answers ORA-01418 if it is not there.
  road->on_ddl = [road = road.get()](const std::string& sql) {
    static const vyr::testing::TextPattern index("CREATE UNIQUE INDEX (R[0-9]+)_vyr_rowid_uk on EDITOR1\\.([A-Z]+) .*", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, index))
      road->indexes["EDITOR1." + m[2].str()].emplace_back(m[1].str() + "_VYR_ROWID_UK", true, "OBJECTID");
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING"};
  // Users' plain SQL goes to the archive, which reads and changes the same rows as the back-end's
  // statements, so edits made either way are visible to both.
  road->plain_texts = [archive](const std::string& user, const std::string& text, std::string* out) {
    return archive->plain(user, text, out);
  };
  *made = road;
  return archive;
}

// editor1 registers PARCELS, archives it in place and imports rows into it.
inline void script_archive_import(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MvRoadModel> road;
  // The returned archive is not needed here, as the road's closures keep it alive.
  in_place_archive_case(s, {{"1", "EDITOR1"}}, &road);
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1 archives PARCELS in place and renames it, once onto the name of a table its
// edit view would need; editor2 edits through the view.
inline void script_archive_rename(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MvRoadModel> road;
  in_place_archive_case(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}}, &road);
  // This table takes the name the edit view would get if PARCELS became LOTS, so creating that
  // view is refused with ORA-00955 until the table is dropped.
  road->user_texts[{"editor1", "CREATE TABLE editor1.lots_evw (x integer)"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "LOTS_EVW");
    road->columns["EDITOR1.LOTS_EVW"] = {{"X", "NUMBER(38,0)"}};
    road->made->rows["EDITOR1.LOTS_EVW"];
    return std::string();
  };
  // All three records of the table go. The entry in tables is the one that blocks the view's name.
  road->user_texts[{"editor1", "DROP TABLE editor1.lots_evw"}] = [road = road.get()] {
    road->made->tables.erase({"EDITOR1", "LOTS_EVW"});
    road->columns.erase("EDITOR1.LOTS_EVW");
    road->made->rows.erase("EDITOR1.LOTS_EVW");
    return std::string();
  };
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  road->install(s);
}

// editor1 archives PARCELS in place and edits it through streams.
inline void script_archive_stream_edits(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MvRoadModel> road;
  in_place_archive_case(s, {{"1", "EDITOR1"}}, &road);
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1 and editor2 edit PARCELS, archived in place, through streams; a check of the
// table refuses one name, and editor2 loses DELETE on the way.
inline void script_archive_stream_edits_of_two(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MvRoadModel> road;
  // The archive is kept this time because the check constraint is set on it when the user's text
  // runs.
  auto archive = in_place_archive_case(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}}, &road);
  road->user_texts[{"editor1", "INSERT INTO editor1.parcels VALUES (3, 'c'), (4, 'd'); "
                               "ALTER TABLE editor1.parcels ADD CONSTRAINT parcels_name CHECK (name <> 'bad')"}] =
      [road = road.get(), archive] {
        // These rows carry only the table's own two columns, so the text has to run before the
        // conversion, which then gives them their dates. Added later, they would lack KWX_TO_DATE
        // and lookups with at() would throw.
        for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"3", "c"}, {"4", "d"}})
          road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
        // The check acts on versions opened or changed after this text. A row without a name, or
        // with another one, passes, and rows already kept are not looked at.
        archive->refused = [](const MadeTables::Row& row) { return row.count("NAME") && row.at("NAME") == "bad"; };
        return std::string();
      };
  road->user_texts[{"editor1", "REVOKE DELETE ON editor1.parcels, editor1.parcels_evw FROM editor2"}] = [road = road.get()] {
    // The right is taken from table and view alike, since each holds its own grant. Afterwards
    // editor2's DELETE through the view gets ORA-01031, while the other rights remain.
    for (const char* on : {"EDITOR1.PARCELS", "EDITOR1.PARCELS_EVW"}) road->made->grants.erase({"EDITOR2", on, "DELETE"});
    return std::string();
  };
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  road->install(s);
}

// editor1 archives PARCELS in place from the fall-back night on; both editors edit it
// through its view and read it as of moments; archiving goes off and on again, once
// with the registration's flag lost.
inline void script_archive_in_place_moments(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MvRoadModel> road;
  in_place_archive_case(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}, {"3", "EDITOR1"}}, &road);
  case_admin_reads()["UPDATE vyr.vyr_table_registry SET object_flags = object_flags & ~262144 WHERE table_name = "
                     "'parcels'"] = [road = road.get()] {
    // The bit cleared, 0x40000, is the 262144 of the statement. Other flags of the registration
    // stay as they are.
    for (auto& [id, r] : road->registry)
      if (r.table == "PARCELS") r.flags &= ~int64_t(0x40000);
    // The stamp moves with the change, as a reader that compares stamps would otherwise see no
    // reason to read the registry again. It is derived from its own last value, not from the
    // clock.
    road->stamps["TABLE_REGISTRY"] = MvRoadModel::stamp_a_second_after(road->stamps["TABLE_REGISTRY"]);
    return std::string();
  };
  // The registry's and the archives' stamps are read again once a second, as the case's
  // waits assume.
  static const ServerConfigRows cfg = [] {
    // Built once and static because its address is handed to the thread starts below, so it must
    // outlive this function. The setting has to exist among the defaults, as the result of find is
    // used without a test.
    ServerConfigRows rows;
    *rows.find("TLMINTERVAL") = "1";
    return rows;
  }();
  // Three sessions for two users: EDITOR1 has both 1 and 3, matching the map given to
  // in_place_archive_case above.
  script_thread_start(s, "EDITOR1", "1", &cfg);
  script_thread_start(s, "EDITOR2", "2", &cfg);
  script_thread_start(s, "EDITOR1", "3", &cfg);
  road->install(s);
}

// The archive cases that run over the road's model, by "Suite.Case".
inline const std::map<std::string, CaseScript>& archive_case_scripts() {
  // The keys must equal the test's suite and case name letter for letter, so a renamed test needs
  // its entry renamed too. The table is built on first use, and the returned reference stays good
  // for the whole run.
  static const std::map<std::string, CaseScript> table = {
      {"ArchivesOnOracle.AnImportRecordsFailedRowsAndStopsAtTheThousandth", script_archive_import},
      {"ArchivesOnOracle.EnableRefusalsLeaveTheTableAlone", script_archive_enable_refusals},
      {"ArchivesOnOracle.InPlaceArchiveReadsEachMomentAsItWas", script_archive_in_place_moments},
      {"ArchivesOnOracle.InsertedRowsStartAtTheMomentTheirUpdatesCloseThem", script_archive_stream_edits},
      {"ArchivesOnOracle.RenamingAnArchivedTableRebuildsItsEditView", script_archive_rename},
      {"ArchivesOnOracle.StreamEditsCloseVersionsInsteadOfChangingThem", script_archive_stream_edits_of_two},
  };
  return table;
}

}  // namespace vyr::ora::testing
