// The multiversioned registration road as the scripted Oracle database answers it: the
// registry, the tables a case's owner registers and versions (their columns, rows, adds
// and deletes tables), the modified-table marks, and the state tree of
// VersionTreeRows, each changed only by the forms the back-end sends and read back by
// its queries; a read through a state's view, and a plain query of its tables, runs as
// sent on an embedded SQL engine holding its rows (ora_versioned_read_model.h). Every
// form's binds are checked by name and value where the model can
// tell the value; a statement of a form the model does not know is a fault, never an
// answer. With VYR_ORA_ROAD_DISCOVER set the forms it does not know are printed (and
// DDL off the case's list taken), with VYR_ORA_ROAD_TRACE every statement it answers:
// the way to find what a new case sends.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ora_autonomous_ddl.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/proj/rq.h"

namespace vyr::ora::testing {

struct MvRoadModel;

// The ST_Geometry type's attributes in its constructor's order (:st1 to :st14).
inline const std::vector<std::string>& stgeom_attributes() {
  static const std::vector<std::string> names = {"ENTITY", "NUMPTS", "MINX", "MINY", "MAXX", "MAXY", "MINZ",
                                                 "MAXZ",   "MINM",   "MAXM", "AREA", "LEN",  "SRID", "POINTS"};
  return names;
}
// A versioned read the back-end's generation wrote, answered from the model's rows
// (ora_versioned_read_model.h); false for any other text.
inline bool versioned_read_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                vyr::oci::ScriptedCall* c);
// A plain query of the model's tables, answered from its rows; false for any other text.
inline bool model_table_read_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                  vyr::oci::ScriptedCall* c);

struct MvRoadModel {
  struct Registration {
    int64_t id = 0;
    std::string table, owner, rowid;
    int64_t flags = 0;
    std::string date, keyword = "DEFAULTS", minimum = "<null>";
    std::string imv_view = "<null>";  // the versioned view's name
  };
  // A column of a table: its name and its Oracle type as a model column names it.
  struct Column {
    std::string name, type;
  };
  std::shared_ptr<VersionTreeRows> tree;
  std::shared_ptr<MadeTables> made;
  // The type a case's "geometry" column is made with.
  std::string geometry_type = "SDO_GEOMETRY";
  vyr::oci::ScriptedOci* client = nullptr;  // its pipes are the instance's
  std::map<int64_t, Registration> registry;
  std::map<std::string, std::vector<Column>> columns;  // "OWNER.TABLE"
  // The columns of the views a case's model follows, by "OWNER.VIEW", as their select
  // lists name them.
  std::map<std::string, std::vector<std::string>> view_columns;
  // The identity column of a table by "OWNER.TABLE": its name and the next value the
  // DBMS gives a row that brings none.
  std::map<std::string, std::pair<std::string, int64_t>> identities;
  // Sequences by "OWNER.NAME": the next value and the increment.
  std::map<std::string, std::pair<int64_t, int64_t>> sequences;
  std::set<std::string> public_sequences;
  // The indexes of a table by "OWNER.TABLE": name, unique, its one column.
  std::map<std::string, std::vector<std::tuple<std::string, bool, std::string>>> indexes;
  // The indexes of those that are Oracle Spatial's domain indexes.
  std::set<std::string> spatial_indexes;
  // The columns of an index by its name, where a case keeps more than the first; and the
  // PCTFREE a table or index was made with, by "OWNER.NAME".
  std::map<std::string, std::vector<std::string>> index_columns;
  std::map<std::string, std::string> storage;
  // The primary key of a table by "OWNER.TABLE": its constraint's name and its columns.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> primary_keys;
  // COLUMN_REGISTRY by "OWNER.TABLE": its rows as the registry's read gives them.
  std::map<std::string, std::vector<std::vector<std::string>>> column_registry;
  std::set<std::pair<int64_t, int64_t>> modified;      // (state, registration)
  // Tables whose new rows make the commit of the transaction that wrote them fail.
  std::set<std::string> refused_at_commit;
  // A table's CHECK constraints by "OWNER.TABLE": the column, the one value it refuses
  // and the name Oracle gave the constraint (SYS_C<n> when the DDL named none).
  struct Check {
    std::string column, refused, name;
  };
  std::map<std::string, std::vector<Check>> checks;
  // An insert's savepoint by session: the rows each table held, and the transaction
  // ends seen then (a later end drops it).
  struct Savepoint {
    size_t ends_seen = 0;
    std::map<std::string, size_t> sizes;
  };
  std::map<int, Savepoint> savepoints;
  // The inserts' texts read: the columns named, their placeholders and the binds' names.
  struct InsertText {
    std::vector<std::string> names, marks, bind_names;
  };
  std::map<std::string, InsertText> insert_texts;
  // A table's primary keys, kept from one execution of an insert to the next while the
  // table only grew: a row-by-row load would otherwise read every row's key at each row.
  struct HeldKeys {
    uint64_t revision = 0;
    size_t rows = 0;  // the table's rows read into `keys`
    std::vector<std::string> columns;
    std::set<std::vector<std::string>> keys;
  };
  std::map<std::string, HeldKeys> held_keys;
  // A table's rows by the value of its row id column, kept from one execution of an
  // update by id to the next while the table changed only by those updates (which keep
  // the ids) and appends: a row-by-row update would otherwise pass over the table at each
  // row.
  // Where something else changed the table since, one execution passes over it and the
  // next, if the table is as that one left it, reads the ids again: a table another form
  // touches between single updates costs no more than the pass.
  struct HeldRowIds {
    uint64_t revision = 0;
    size_t rows = 0;  // the table's rows read into `at`
    std::string column;
    std::unordered_map<std::string, std::vector<size_t>> at;
    uint64_t passed = 0;  // the table's revision after the last execution that passed over it
  };
  std::map<std::string, HeldRowIds> held_row_ids;
  // What the case's transactions committed: the rows and marks a rollback goes back to
  // and the ones the case's own reads see. Taken at the first statement, after the
  // case's set-up.
  struct Committed {
    TrackedTables<MadeTables::Row> rows;
    std::set<std::pair<int64_t, int64_t>> modified;
  };
  std::optional<Committed> committed;
  size_t ends_seen = 0;  // of the client's transaction log
  bool doomed = false;   // the open transaction's commit is to fail, and to roll it back

  // Follows the transaction ends since the last call: a commit keeps what is there, a
  // rollback or a refused commit (Oracle rolls the transaction back) goes back to it.
  // Brings `into` to `from`'s rows: the tables either side may have changed since they
  // were last brought together (all of them the first time), when both held the same
  // rows. Most commits change one table by a few rows at its end: such a table takes the
  // new rows only, without comparing the old ones where each side only appended to it.
  static void take_rows(TrackedTables<MadeTables::Row>& into, TrackedTables<MadeTables::Row>& from) {
    const auto bring = [&](const std::string& table) {
      const auto source = std::as_const(from).find(table);
      if (source == from.cend()) {
        into.erase(table);
        return;
      }
      const std::vector<MadeTables::Row>& rows = source->second;
      size_t into_kept = 0, from_kept = 0;
      const bool into_same = !into.may_have_changed(table), from_same = !from.may_have_changed(table);
      const bool into_appended = into.only_appended(table, &into_kept);
      const bool from_appended = from.only_appended(table, &from_kept);
      const auto mine = std::as_const(into).find(table);
      if (mine != into.cend() && (into_same || into_appended) && (from_same || from_appended)) {
        const size_t common = into_appended ? into_kept : mine->second.size();
        if (common == (from_appended ? from_kept : rows.size()) && common <= mine->second.size() &&
            common <= rows.size()) {
          std::vector<MadeTables::Row>& kept = into[table];
          kept.erase(kept.begin() + std::ptrdiff_t(common), kept.end());
          kept.insert(kept.end(), rows.begin() + std::ptrdiff_t(common), rows.end());
          return;
        }
      }
      std::vector<MadeTables::Row>& kept = into[table];
      if (kept.size() <= rows.size() && std::equal(kept.begin(), kept.end(), rows.begin()))
        kept.insert(kept.end(), rows.begin() + std::ptrdiff_t(kept.size()), rows.end());
      else
        kept = rows;
    };
    if (into.all_may_have_changed() || from.all_may_have_changed()) {
      std::set<std::string> names;
      for (const auto& [table, rows] : std::as_const(into)) names.insert(table);
      for (const auto& [table, rows] : std::as_const(from)) names.insert(table);
      for (const std::string& table : names) bring(table);
    } else {
      std::set<std::string> names = into.changed();
      names.merge(from.changed());
      for (const std::string& table : names) bring(table);
    }
    into.forget_changes();
    from.forget_changes();
  }
  void settle() {
    const std::string log = client->transactions();
    if (!committed) {
      committed = Committed{made->rows, modified};
      made->rows.forget_changes();
      committed->rows.forget_changes();
      ends_seen = log.size();
      return;
    }
    const auto back = [&] {
      take_rows(made->rows, committed->rows);
      modified = committed->modified;
    };
    const auto commit = [&] {
      take_rows(committed->rows, made->rows);
      committed->modified = modified;
    };
    if (doomed && client->ends_failing() == 0) {
      back();
      doomed = false;
    }
    for (size_t at = ends_seen; at < log.size();) {
      const size_t end = log.find(';', at);
      if (end == std::string::npos) break;
      const std::string entry = log.substr(at, end - at);
      if (std::getenv("VYR_ORA_ROAD_TRACE")) std::fprintf(stderr, "END %s\n", entry.c_str());
      if (entry.rfind("rollback ", 0) == 0) back();
      if (entry.rfind("commit ", 0) == 0 || entry.rfind("ddl-commit ", 0) == 0) commit();
      at = ends_seen = end + 1;
    }
  }
  // A statement that added rows to a table refusing them dooms its transaction's commit.
  void after_statement() {
    if (doomed || !committed) return;
    for (const std::string& table : refused_at_commit)
      if (made->rows[table].size() > committed->rows[table].size()) {
        doomed = true;
        client->end_fails_next(1, 2091, "ORA-02091: transaction rolled back");
        return;
      }
  }
  int64_t next_table_id = 1;
  std::string faults;
  // "YYYY-MM-DD HH:MM:SS", one second on.
  static std::string stamp_a_second_after(const std::string& when) {
    std::tm t{};
    if (std::sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
      return when;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const std::time_t next = timegm(&t) + 1;
    std::tm out{};
    gmtime_r(&next, &out);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &out);
    return text;
  }
  // When SYSDATE was answered last, on the process's clock: a session keeps the DBMS's
  // clock as its difference from its own from then on, so the DBMS's clock runs on from
  // the model's moment as the process's does.
  std::time_t sysdate_answered = 0;
  // The change stamps of the admin schema's tables, as vyr_util keeps them.
  std::map<std::string, std::string> stamps = {{"LAYERS", "2026-01-01 00:00:00"},
                                               {"STATES", "2026-01-01 00:00:00"},
                                               {"TABLE_REGISTRY", "2026-01-01 00:00:00"},
                                               {"VYR_XML_COLUMNS", "2026-01-01 00:00:00"},
                                               {"VYR_ARCHIVES", "2026-01-01 00:00:00"}};
  // The instances table's stamps, by instance.
  std::map<std::string, std::string> instance_stamps = {{"VYR", "2026-01-01 00:00:00"}};
  // The plain SQL a case's users send through the bed, by user and text: what each
  // changes in the model, "" or "ERROR: ...". Its answers hold the model by a plain
  // pointer: it owns them.
  std::map<std::pair<std::string, std::string>, std::function<std::string()>> user_texts;
  // Forms of the engine's tables only one case sends, answered as route() answers.
  std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> case_forms;
  // The DDL and grants the case sends, in order, and what each one changes.
  // A describe the case's own model answers (true), refusing it by the call's error.
  std::function<bool(vyr::oci::ScriptedCall&)> case_describes;
  std::deque<std::string> ddl;
  std::function<void(const std::string&)> on_ddl;
  // Plain SQL of a case's users that the case's own model reads (true), with its answer
  // ("" or "ERROR: ..." for a change, the first value for a query).
  std::function<bool(const std::string& user, const std::string& text, std::string* out)> plain_texts;
  // The views the case's own model keeps, "OWNER.VIEW".
  std::set<std::string> views;

  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  // Whether the case's list of DDL expects this statement next.
  // The texts of more than one line (PL/SQL: triggers) that matched the case's DDL list
  // whole: the grammar, which reads a text a line, leaves them out.
  std::set<std::string> whole_texts;
  bool ddl_expected(const std::string& sql) const { return !ddl.empty() && ddl.front() == sql; }
  static std::string bound_text(const vyr::oci::ScriptedCall& c) {
    std::string b;
    for (const auto& [k, v] : c.bound) b += " " + k + "=" + v;
    return b;
  }
  // The call binds exactly these names, each with its value or a value of its kind where
  // the case cannot name the value itself:
  //   #state     a state the version tree holds     #lineage  a lineage it holds
  //   #registration  a registered table's id
  //   #int       a whole number, #int? or NULL       #number   a number, #number? or NULL
  //   #name      a name as the dictionary keeps it (upper case), #name? or NULL
  //   #word      a name in either case (a statement that folds it)
  //   #list      a PL/SQL table's elements ("[...]") or a collection ("TYPE(...)")
  // and any value only where no case can know it, the kind saying why:
  //   #clock     a time the engine reads from the clock
  //   #out       an OUT variable: what is bound in is its buffer's last value
  //   #free      text or a number the caller chose (a description, a shape's values)
  bool binds(const vyr::oci::ScriptedCall& c, const std::map<std::string, std::string>& want) {
    std::map<std::string, std::string> expected = want;
    if (has(c.sql, ":sql_code")) expected.insert({{":SQL_CODE", "#out"}, {":ERROR_STRING", "#out"}});
    bool ok = expected.size() == c.bound.size();
    std::string wrong;
    for (const auto& [k, v] : expected) {
      const auto found = c.bound.find(k);
      if (found == c.bound.end()) {
        ok = false;
      } else if (!bound_as(v, found->second)) {
        ok = false;
        wrong += " " + k + " is not " + v + ";";
      }
    }
    if (!ok) faults += "the road's model: \"" + c.sql + "\" bound" + bound_text(c) + wrong + "\n";
    return ok;
  }
  // The kind of value a bind of this name holds (binds() names the kinds), for the
  // calls whose binds a case lists by name only.
  static std::string kind_of(const std::string& bind) {
    static const std::map<std::string, std::string> kinds = {{":STATE_ID", "#state"},     {":HIGH_STATE_ID", "#state"},
                                                             {":LOW_STATE_ID", "#state"}, {":LINEAGE_NAME", "#lineage"},
                                                             {":SQL_CODE", "#out"},       {":ERROR_STRING", "#out"},
                                                             {":KWX1", "#clock"},         {":KWX2", "#clock"},
                                                             {":SR_NAME", "#free"},       {":DEFINITION", "#free"}};
    const auto found = kinds.find(bind);
    if (found != kinds.end()) return found->second;
    const auto ends = [&](const char* tail) { return bind.ends_with(tail); };
    if (ends("_DATE") || ends("_TIME") || ends("TIME_LAST_MODIFIED")) return "#clock";
    if (ends("_LIST") || bind == ":NUMTAB") return "#list";
    if (bind.starts_with(":FALSE") || ends("UNITS") || ends("_TOL") || bind.starts_with(":MIN_") ||
        bind.starts_with(":MAX_") || bind.starts_with(":NEW_MIN") || bind.starts_with(":NEW_MAX"))
      return "#number?";
    if (ends("_ID") || ends("SRID") || ends("FLAGS") || ends("_COUNT")) return "#int?";
    if (ends("OWNER") || ends("OWNER_NAME") || ends("_NAME") || ends("_TABLE") || ends("_COLUMN")) return "#name?";
    return "#free";
  }
  bool bound_as(const std::string& want, const std::string& got) const {
    if (want.empty() || want[0] != '#') return got == want;
    const bool nullable = want.back() == '?';
    const std::string kind = nullable ? want.substr(0, want.size() - 1) : want;
    if (got == "<null>") return nullable || kind == "#clock" || kind == "#out" || kind == "#free";
    const auto whole = [](const std::string& v) {
      size_t i = v[0] == '-' ? 1 : 0;
      if (i >= v.size()) return false;
      for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9') return false;
      return true;
    };
    if (kind == "#clock" || kind == "#out" || kind == "#free") return true;
    if (kind == "#int") return whole(got);
    if (kind == "#number") {
      char* end = nullptr;
      std::strtod(got.c_str(), &end);
      return !got.empty() && end && *end == 0;
    }
    if (kind == "#name") {
      if (got.empty()) return false;
      for (char ch : got)
        if (!(std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) ||
              ch == '_' || ch == '$' || ch == '#'))
          return false;
      return true;
    }
    if (kind == "#word") {
      if (got.empty() || std::isdigit(static_cast<unsigned char>(got[0]))) return false;
      for (char ch : got)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#')) return false;
      return true;
    }
    // A table bound to a block ("[...]") or a collection object ("TYPE(...)").
    if (kind == "#list")
      return (got.size() >= 2 && got.front() == '[' && got.back() == ']') ||
             (got.back() == ')' && got.find('(') != std::string::npos);
    if (kind == "#state") return whole(got) && tree && tree->states.count(std::atoll(got.c_str())) > 0;
    if (kind == "#registration") return whole(got) && registry.count(std::atoll(got.c_str())) > 0;
    if (kind == "#lineage") return whole(got) && tree && tree->lineages.count(std::atoll(got.c_str())) > 0;
    return false;
  }
  const Registration* by_name(const std::string& owner, const std::string& table) const {
    for (const auto& [id, r] : registry)
      if (r.owner == owner && r.table == table) return &r;
    return nullptr;
  }
  static std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
  }
  const Registration* of_table(const std::string& owner_table) const {
    const size_t dot = owner_table.find('.');
    return dot == std::string::npos ? nullptr : by_name(owner_table.substr(0, dot), owner_table.substr(dot + 1));
  }
  static std::string adds_of(const Registration& r) { return r.owner + ".A" + std::to_string(r.id); }
  static std::string deletes_of(const Registration& r) { return r.owner + ".D" + std::to_string(r.id); }
  // The states of the lineage bound up to the state bound, state 0 left out.
  std::set<int64_t> lineage_of(const vyr::oci::ScriptedCall& c) const {
    std::set<int64_t> in;
    const int64_t upto = std::atoll(c.value(":STATE_ID").c_str());
    const auto found = tree->lineages.find(std::atoll(c.value(":LINEAGE_NAME").c_str()));
    if (found != tree->lineages.end())
      for (int64_t id : found->second)
        if (id > 0 && id <= upto) in.insert(id);
    return in;
  }
  // Whether the adds row is the lineage's own edit: no mark (a deletes row of state -1 at
  // its state) makes it a copy an earlier save of another version kept there.
  bool own_edit(const Registration& r, const MadeTables::Row& a) {
    for (const auto& d : made->rows[deletes_of(r)])
      if (d.at("VYR_STATE_ID") == "-1" && d.at("VYR_DELETES_ROW_ID") == a.at(upper(r.rowid)) &&
          d.at("DELETED_AT") == a.at("VYR_STATE_ID"))
        return false;
    return true;
  }
  // Whether the deletes row is the mark of a row its state never saw: a mark at its
  // state and row that no adds row holds.
  bool hidden_only(const Registration& r, const MadeTables::Row& d) {
    bool marked = false, copied = false;
    for (const auto& p : made->rows[deletes_of(r)])
      marked = marked || (p.at("VYR_STATE_ID") == "-1" && p.at("VYR_DELETES_ROW_ID") == d.at("VYR_DELETES_ROW_ID") &&
                          p.at("DELETED_AT") == d.at("DELETED_AT"));
    for (const auto& a : made->rows[adds_of(r)])
      copied = copied || (a.at(upper(r.rowid)) == d.at("VYR_DELETES_ROW_ID") && a.at("VYR_STATE_ID") == d.at("DELETED_AT"));
    return marked && !copied;
  }
  // The lineage's updates of base rows: adds rows of a row id whose base version the
  // lineage deleted, that no delete of the lineage took back; those whose row the base
  // holds, or those it does not. Kept copies are not the lineage's.
  std::vector<MadeTables::Row> lineage_updates(const vyr::oci::ScriptedCall& c, const Registration& r,
                                               const std::string& base, bool in_base) {
    const std::set<int64_t> in = lineage_of(c);
    std::set<std::string> replaced;
    std::set<std::pair<std::string, std::string>> taken;
    for (const auto& d : made->rows[deletes_of(r)]) {
      if (!in.count(std::atoll(d.at("DELETED_AT").c_str())) || d.at("VYR_STATE_ID") == "-1") continue;
      if (!in.count(std::atoll(d.at("VYR_STATE_ID").c_str()))) replaced.insert(d.at("VYR_DELETES_ROW_ID"));
      taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
    }
    const std::string id = upper(r.rowid);
    std::vector<MadeTables::Row> out;
    for (const auto& a : made->rows[adds_of(r)]) {
      if (!in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) || !replaced.count(a.at(id)) ||
          taken.count({a.at(id), a.at("VYR_STATE_ID")}) || !own_edit(r, a))
        continue;
      bool held = false;
      for (const auto& b : made->rows[base]) held = held || b.at(id) == a.at(id);
      if (held == in_base) out.push_back(a);
    }
    return out;
  }
  static std::vector<std::string> registration_row(const Registration& r) {
    return {std::to_string(r.id), r.table, r.owner, r.rowid.empty() ? "<null>" : r.rowid, "<null>",
            std::to_string(r.flags), r.date, r.keyword, r.minimum, r.imv_view};
  }

  // "CREATE SEQUENCE OWNER.NAME INCREMENT BY i START WITH s ..." and its drop.
  void sequence_ddl(const std::string& sql) {
    static const vyr::testing::TextPattern create("CREATE SEQUENCE (\\S+) INCREMENT BY (\\d+) START WITH (\\d+).*", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop("DROP SEQUENCE (\\S+)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    static const vyr::testing::TextPattern granted("GRANT SELECT ON (\\S+) TO PUBLIC", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, create)) sequences[m[1]] = {std::stoll(m[3]), std::stoll(m[2])};
    else if (vyr::testing::text_match(sql, m, drop)) sequences.erase(m[1]), public_sequences.erase(m[1]);
    else if (vyr::testing::text_match(sql, m, granted) && sequences.count(m[1])) public_sequences.insert(m[1]);
  }
  // Oracle's text of a coordinate system it knows: the projection library's, as written
  // for Oracle; "" for another code.
  static std::string oracle_system_text(const std::string& srid) {
    if (srid != "4326" && srid != "3395") return "";
    std::string text(4096, '\0');
    RqObject* cs = rq_factory_coordsys(std::atoi(srid.c_str()));
    if (!cs) return "";
    if (rq_coordsys_to_string_auth(cs, "oracle", text.data(), text.size()) <= 0) text.clear();
    rq_coordsys_del(cs);
    return text.substr(0, std::strlen(text.c_str()));
  }
  // What the cases read of Oracle's coordinate systems (MDSYS): whether it knows a
  // system (the cases name 4326 and 3395, and Oracle's own 8307 for WGS 84), which are
  // geographic, a system's text in CS_SRS and the system of a text.
  bool coordinate_system_forms(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (sql == "select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid") {
      *cols = {"1 NUMBER"};
      if (!c || c->describe_only || !binds(*c, {{":SRID", "#int"}})) return true;
      const std::string srid = c->value(":SRID");
      if (srid == "4326" || srid == "3395" || srid == "8307") c->rows.push_back({"1"});
      return true;
    }
    if (sql == "select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ") {
      *cols = {"SRID NUMBER"};
      if (!c || c->describe_only || !binds(*c, {{":SRID", "#int"}})) return true;
      const std::string srid = c->value(":SRID");
      if (srid == "4326" || srid == "8307") c->rows.push_back({srid});
      return true;
    }
    if (sql == "SELECT wktext from MDSYS.CS_SRS WHERE srid = :id") {
      *cols = {"WKTEXT VARCHAR2(2046)"};
      if (!c || c->describe_only || !binds(*c, {{":ID", "#int"}})) return true;
      if (const std::string text = oracle_system_text(c->value(":ID")); !text.empty()) c->rows.push_back({text});
      return true;
    }
    if (sql == "SELECT srid from MDSYS.CS_SRS WHERE wktext = :srtext") {
      *cols = {"SRID NUMBER(38,0)"};
      if (!c || c->describe_only || !binds(*c, {{":SRTEXT", "#free"}})) return true;
      for (const char* srid : {"4326", "3395"})
        if (oracle_system_text(srid) == c->value(":SRTEXT")) c->rows.push_back({srid});
      return true;
    }
    return false;
  }

  // The form a statement is, its columns when it is a query; false for one not known.
  // With a call, the form's answer.
  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The DDL of an autonomous block is read as the DDL itself.
    // Checked by its head first: every other statement would be copied only to compare equal.
    if (sql.starts_with("DECLARE PRAGMA AUTONOMOUS_TRANSACTION;"))
      if (const std::string ddl = ddl_of_autonomous(sql); ddl != sql) return route(ddl, cols, c);
    if (case_forms && case_forms(sql, cols, c)) return true;
    if (coordinate_system_forms(sql, cols, c)) return true;
    static const std::vector<std::string> kRegistrationColumns = {
        "REGISTRATION_ID NUMBER(38,0)", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION",
        "OBJECT_FLAGS NUMBER(38,0)", "REGISTRATION_DATE NUMBER(38,0)", "CONFIG_KEYWORD", "MINIMUM_ID NUMBER(38,0)",
        "IMV_VIEW_NAME"};
    if (sql == "SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ") {
      *cols = {"TABLE_NAME", "TIME_LAST_MODIFIED DATE"};
      if (c)
        for (const auto& [table, when] : stamps) c->rows.push_back({table, when});
      return true;
    }
    if (sql == "SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
               "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE owner = "
               ":owner AND table_name = :table_name") {
      *cols = kRegistrationColumns;
      if (c && binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        if (const Registration* r = by_name(c->value(":OWNER"), c->value(":TABLE_NAME")))
          c->rows.push_back(registration_row(*r));
      return true;
    }
    if (sql == "SELECT /* TULO PLK_7 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
               "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
               "registration_id = :id") {
      *cols = kRegistrationColumns;
      if (c && binds(*c, {{":ID", "#int"}}))
        if (const auto found = registry.find(std::atoll(c->value(":ID").c_str())); found != registry.end())
          c->rows.push_back(registration_row(found->second));
      return true;
    }
    if (sql == "SELECT table_name from VYR.table_registry WHERE imv_view_name = :imv_view_name \t\t\t     and owner "
               "= :owner") {
      *cols = {"TABLE_NAME"};
      // The table whose registration names the view as its multiversioned view.
      if (c && binds(*c, {{":IMV_VIEW_NAME", "#name?"}, {":OWNER", "#name"}}))
        for (const auto& [id, r] : registry)
          if (r.owner == c->value(":OWNER") && r.imv_view == c->value(":IMV_VIEW_NAME")) c->rows.push_back({r.table});
      return true;
    }
    if (sql == "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name "
               "in (select username from all_users) ORDER BY instance_id") {
      *cols = {"INSTANCE_ID", "INSTANCE_NAME", "CREATION_DATE", "STATUS"};
      return true;
    }
    // A registration's view, found when the case's own model keeps it.
    if (sql == "SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table") {
      *cols = {"VIEW_NAME"};
      if (c && binds(*c, {{":OWNER", "#name"}, {":VIEW_TABLE", "#name"}}) &&
          views.count(c->value(":OWNER") + "." + c->value(":VIEW_TABLE")))
        c->rows.push_back({c->value(":VIEW_TABLE")});
      return true;
    }
    if (sql == "SELECT COUNT(*) FROM VYR.instances") {
      *cols = {"COUNT(*) NUMBER"};
      if (c) c->rows.push_back({"1"});
      return true;
    }
    // The other instances' stamps: the master is the database's only instance.
    if (sql == "SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> :schema_name "
               "AND instance_name in (select username from all_users)") {
      *cols = {"INSTANCE_NAME", "TIME_LAST_MODIFIED DATE"};
      if (c && binds(*c, {{":SCHEMA_NAME", "#name"}}))
        for (const auto& [name, when] : instance_stamps)
          if (name != c->value(":SCHEMA_NAME")) c->rows.push_back({name, when});
      return true;
    }
    // An instance's stamp, moved as the owner's routine moves it: by a second at least.
    if (has(sql, "VYR.set_instance_last_modified (:schema_name,:time_last_modified);")) {
      cols->clear();
      if (c && binds(*c, {{":SCHEMA_NAME", "#name"}, {":TIME_LAST_MODIFIED", "#clock"}})) {
        if (!instance_stamps.count(c->value(":SCHEMA_NAME")))
          faults += "the road's model: a stamp of no instance " + c->value(":SCHEMA_NAME") + "\n";
        std::string& stored = instance_stamps[c->value(":SCHEMA_NAME")];
        const std::string given = c->value(":TIME_LAST_MODIFIED");
        stored = given > stored ? given : stamp_a_second_after(stored);
        c->output(":sql_code", "0");
      }
      return true;
    }
    if (sql == "SELECT VYR.TABLE_ID_GENERATOR.NEXTVAL FROM dual") {
      *cols = {"NEXTVAL NUMBER"};
      if (c) c->rows.push_back({std::to_string(next_table_id++)});
      return true;
    }
    if (sql == "SELECT SYSDATE FROM DUAL ") {
      *cols = {"SYSDATE"};
      if (c) c->rows.push_back({tree->now});
      if (c && !c->describe_only) sysdate_answered = std::time(nullptr);
      return true;
    }
    // registry_util's writes of a registration and of its columns, and the stamps.
    if (has(sql, "VYR.registry_util.insert_registration (registration);") ||
        has(sql, "VYR.registry_util.update_registration (registration")) {
      cols->clear();
      if (!c) return true;
      const bool insert = has(sql, "insert_registration");
      std::map<std::string, std::string> want = {{":REGISTRATION_ID", "#int"},  {":ROWID_COLUMN", "#name?"},
                                                 {":DESCRIPTION", "#free"},     {":OBJECT_FLAGS", "#int"},
                                                 {":CONFIG_KEYWORD", "#name?"}, {":MINIMUM_ID", "#int?"},
                                                 {":IMV_VIEW_NAME", "#name?"}};
      if (insert) want.insert({{":TABLE_NAME", "#name"}, {":OWNER", "#name"}, {":REGISTRATION_DATE", "#clock"}});
      if (has(sql, ":txn_commit")) want[":TXN_COMMIT"] = "#int";
      if (!binds(*c, want)) return true;
      // The DBMS's clock as the back-end keeps it: read once, then moved on with the
      // process's, so a case's later registrations may fall a second or two after it.
      if (insert) {
        const int64_t date = std::atoll(c->value(":REGISTRATION_DATE").c_str()), now = std::stoll(tree->now_seconds());
        if (date < now || date > now + 30) {
          faults += "the road's model: a registration dated " + c->value(":REGISTRATION_DATE") + ", not the clock's " +
                    tree->now_seconds() + "\n";
          return true;
        }
      }
      const int64_t id = std::atoll(c->value(":REGISTRATION_ID").c_str());
      if (insert == (registry.count(id) > 0)) {
        c->output(":sql_code", insert ? "-20100" : "-20101");
        c->output(":error_string", insert ? "ORA-20100: registration exists" : "ORA-20101: no such registration");
        return true;
      }
      Registration& r = registry[id];
      r.id = id;
      if (insert) {
        r.table = c->value(":TABLE_NAME");
        r.owner = c->value(":OWNER");
        r.date = c->value(":REGISTRATION_DATE");
        made->registrations.emplace_back(r.owner, r.table);
      }
      r.rowid = c->value(":ROWID_COLUMN");
      r.flags = std::atoll(c->value(":OBJECT_FLAGS").c_str());
      r.keyword = c->value(":CONFIG_KEYWORD");
      r.minimum = c->value(":MINIMUM_ID");
      r.imv_view = c->value(":IMV_VIEW_NAME");
      c->output(":sql_code", "0");
      return true;
    }
    // A registration's table renamed; its registered columns follow it.
    if (sql == "BEGIN /* Wendal plsql */ VYR.registry_util.change_registration_table_name (:table_name, "
               ":registration_id); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := "
               "SQLCODE; :error_string := SQLERRM; END;") {
      cols->clear();
      if (!c || !binds(*c, {{":TABLE_NAME", "#name"}, {":REGISTRATION_ID", "#registration"}})) return true;
      const auto found = registry.find(std::atoll(c->value(":REGISTRATION_ID").c_str()));
      if (found == registry.end()) {
        c->output(":sql_code", "-20101");
        c->output(":error_string", "ORA-20101: no such registration");
        return true;
      }
      Registration& r = found->second;
      for (auto& named : made->registrations)
        if (named == std::make_pair(r.owner, r.table)) named.second = c->value(":TABLE_NAME");
      if (const auto listed = column_registry.find(r.owner + "." + r.table); listed != column_registry.end()) {
        column_registry[r.owner + "." + c->value(":TABLE_NAME")] = listed->second;
        column_registry.erase(r.owner + "." + r.table);
      }
      r.table = c->value(":TABLE_NAME");
      c->output(":sql_code", "0");
      return true;
    }
    if (has(sql, "VYR.registry_util.delete_registration(:registration_id);")) {
      cols->clear();
      if (c && binds(*c, {{":REGISTRATION_ID", "#int"}})) {
        const auto gone = registry.find(std::atoll(c->value(":REGISTRATION_ID").c_str()));
        if (gone != registry.end()) {
          std::erase(made->registrations, std::make_pair(gone->second.owner, gone->second.table));
          registry.erase(gone);
        }
        c->output(":sql_code", "0");
      }
      return true;
    }
    if (sql == "SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name") {
      *cols = {"COUNT NUMBER"};
      if (c && binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        c->rows.push_back({std::to_string(made->tables.count({c->value(":OWNER"), c->value(":TABLE_NAME")}))});
      return true;
    }
    if (has(sql, "VYR.registry_util.insert_registered_column (reg_column);") ||
        has(sql, "VYR.registry_util.update_registered_column (reg_column")) {
      cols->clear();
      if (!c) return true;
      // The update of a renamed column names the row by its old name.
      const bool renamed = has(sql, "update_registered_column (reg_column, :old_column_name);");
      std::map<std::string, std::string> want = {
          {":TABLE_NAME", "#name"},  {":OWNER", "#name"},       {":COLUMN_NAME", "#name"},
          {":VYR_TYPE", "#int"},     {":COLUMN_SIZE", "#int?"}, {":DECIMAL_DIGITS", "#int?"},
          {":DESCRIPTION", "#free"}, {":OBJECT_FLAGS", "#int"}, {":OBJECT_ID", "#int?"}};
      if (renamed) want[":OLD_COLUMN_NAME"] = "#name";
      if (!binds(*c, want)) return true;
      auto& list = column_registry[c->value(":OWNER") + "." + c->value(":TABLE_NAME")];
      const std::string old_name = c->value(renamed ? ":OLD_COLUMN_NAME" : ":COLUMN_NAME");
      std::erase_if(list, [&](const auto& row) { return row[0] == old_name || row[0] == c->value(":COLUMN_NAME"); });
      list.push_back({c->value(":COLUMN_NAME"), c->value(":VYR_TYPE"), c->value(":COLUMN_SIZE"),
                      c->value(":DECIMAL_DIGITS"), c->value(":OBJECT_FLAGS"), c->value(":OBJECT_ID"),
                      c->value(":DESCRIPTION")});
      c->output(":sql_code", "0");
      return true;
    }
    // A registered column taken out (a raster or XML column's, dropped with it).
    if (has(sql, "VYR.registry_util.delete_registered_column (reg_column);")) {
      cols->clear();
      if (!c || !binds(*c, {{":TABLE_NAME", "#name"}, {":OWNER", "#name"}, {":COLUMN_NAME", "#name"}})) return true;
      auto& list = column_registry[c->value(":OWNER") + "." + c->value(":TABLE_NAME")];
      std::erase_if(list, [&](const auto& row) { return row[0] == c->value(":COLUMN_NAME"); });
      c->output(":sql_code", "0");
      return true;
    }
    if (sql == "SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
               "description FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name") {
      *cols = {"COLUMN_NAME", "VYR_TYPE NUMBER(38,0)", "COLUMN_SIZE NUMBER(38,0)", "DECIMAL_DIGITS NUMBER(38,0)",
               "OBJECT_FLAGS NUMBER(38,0)", "OBJECT_ID NUMBER(38,0)", "DESCRIPTION"};
      if (c && binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        for (const auto& row : column_registry[c->value(":OWNER") + "." + c->value(":TABLE_NAME")])
          c->rows.push_back(row);
      return true;
    }
    if (has(sql, "VYR.vyr_util.set_table_last_modified(tlm);")) {
      cols->clear();
      if (c && binds(*c, {{":TABLE_NAME", "#name"}, {":TIME_LAST_MODIFIED", "#clock"}})) {
        if (!stamps.count(c->value(":TABLE_NAME")))
          faults += "the road's model: a stamp of no table " + c->value(":TABLE_NAME") + "\n";
        // As the package does: the stamp moves on by at least a second, or a reader that
        // read it within the second of two changes would never see the second.
        std::string& stored = stamps[c->value(":TABLE_NAME")];
        const std::string given = c->value(":TIME_LAST_MODIFIED");
        stored = given > stored ? given : stamp_a_second_after(stored);
        c->output(":sql_code", "0");
      }
      return true;
    }
    // The lock tables, as the state tree's shared-state model keeps them.
    if (tree->locks.reads(sql, cols, c, &faults)) return true;
    // The grants of a table, by its owner and as the owner made them.
    if (sql == "SELECT DISTINCT grantee,privilege,grantable FROM all_tab_privs WHERE grantor = upper(:b1) and "
               "table_name = upper(:b2) ORDER BY grantee" ||
        sql == "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name "
               "ORDER BY grantee") {
      *cols = {"GRANTEE", "PRIVILEGE", "GRANTABLE"};
      if (!c) return true;
      const bool made_by_user = has(sql, "user_tab_privs_made");
      if (made_by_user ? !binds(*c, {{":TABLE_NAME", "#name"}}) : !binds(*c, {{":B1", "#name"}, {":B2", "#name"}}))
        return true;
      const std::string owner = made_by_user ? tree->session_user() : c->value(":B1");
      const std::string table = owner + "." + c->value(made_by_user ? ":TABLE_NAME" : ":B2");
      for (const auto& [grantee, on, right] : made->grants)
        if (on == table) c->rows.push_back({grantee, right, "NO"});
      return true;
    }
    // The table's indexes, defaults, checks and statistics as the catalogue lists them.
    if (sql == "SELECT ind.index_name, ind.uniqueness, col.column_name FROM all_indexes ind, all_ind_columns col WHERE "
               "ind.table_owner = :owner_name and ind.table_name = :table_name and ind.index_name = col.index_name and "
               "ind.table_owner = col.table_owner and ind.table_name = col.table_name and ind.index_type not like "
               "'FUNCTION%' ORDER BY ind.index_name, col.column_position" ||
        sql == "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM "
               "user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND uic.table_name = "
               "ui.table_name AND uic.table_name = :table_name AND (ui.ityp_name is NULL OR ui.ityp_name <> "
               "'XMLINDEX') ORDER by uic.index_name,uic.column_position") {
      const bool by_owner = has(sql, "all_indexes");
      *cols = by_owner ? std::vector<std::string>{"INDEX_NAME", "UNIQUENESS", "COLUMN_NAME"}
                       : std::vector<std::string>{"INDEX_NAME", "COLUMN_NAME", "UNIQUENESS", "ITYP_OWNER", "ITYP_NAME",
                                                  "PARAMETERS"};
      if (!c) return true;
      if (by_owner ? !binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}})
                   : !binds(*c, {{":TABLE_NAME", "#name"}}))
        return true;
      const std::string owner = by_owner ? c->value(":OWNER_NAME") : tree->session_user();
      for (const auto& [name, unique, first] : indexes[owner + "." + c->value(":TABLE_NAME")]) {
        const auto kept = index_columns.find(name);
        for (const std::string& column : kept == index_columns.end() ? std::vector<std::string>{first} : kept->second)
          if (by_owner) c->rows.push_back({name, unique ? "UNIQUE" : "NONUNIQUE", column});
          else if (spatial_indexes.count(name))
            c->rows.push_back({name, column, "NONUNIQUE", "MDSYS", "SPATIAL_INDEX", "<null>"});
          else c->rows.push_back({name, column, unique ? "UNIQUE" : "NONUNIQUE", "<null>", "<null>", "<null>"});
      }
      return true;
    }
    if (sql == "SELECT column_name,data_default,default_length FROM user_tab_columns WHERE table_name = :table_name AND "
               "default_length > 0" ||
        sql == "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner "
               "= USER AND constraint_type = 'C' AND status = 'ENABLED'") {
      *cols = has(sql, "data_default") ? std::vector<std::string>{"COLUMN_NAME", "DATA_DEFAULT", "DEFAULT_LENGTH"}
                                       : std::vector<std::string>{"SEARCH_CONDITION", "CONSTRAINT_NAME"};
      if (c) binds(*c, {{":TABLE_NAME", "#name"}});
      return true;
    }
    if (sql == "SELECT last_analyzed FROM ALL_TABLES WHERE owner = :owner AND table_name = :table_name") {
      *cols = {"LAST_ANALYZED"};
      if (c && binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}})) c->rows.push_back({"<null>"});
      return true;
    }
    if (sql == "SELECT lineage_name, time_last_modified FROM VYR.LINEAGES_MODIFIED WHERE lineage_name = :lineage_name "
               "OR lineage_name = -1") {
      *cols = {"LINEAGE_NAME NUMBER(38,0)", "TIME_LAST_MODIFIED"};
      // The session's lineage, or -1 (no version's) before any is set.
      if (c) binds(*c, {{":LINEAGE_NAME", "#int"}});
      return true;
    }
    if (sql == "SELECT COUNT(*) FROM VYR.TABLE_REGISTRY") {
      *cols = {"COUNT NUMBER"};
      if (c) c->rows.push_back({std::to_string(registry.size())});
      return true;
    }
    if (has(sql, "VYR.version_util.flag_mvtable_modified (:mvtable_id, :state_id);")) {
      cols->clear();
      if (c && binds(*c, {{":MVTABLE_ID", "#int"}, {":STATE_ID", "#state"}})) {
        const int64_t reg = std::atoll(c->value(":MVTABLE_ID").c_str());
        if (!registry.count(reg)) faults += "the road's model: a mark of no registration " + c->value(":MVTABLE_ID") + "\n";
        modified.insert({std::atoll(c->value(":STATE_ID").c_str()), reg});
        c->output(":sql_code", "0");
      }
      return true;
    }
    // The save's statements, each by the mark the back-end writes into it, for the
    // lineage and state bound.
    if (has(sql, "/* Wendal DIFF_DELETE */") && sql.rfind("DELETE FROM ", 0) == 0) {
      cols->clear();
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      const std::string base = sql.substr(12, sql.find(' ', 12) - 12);
      const Registration* r = of_table(base);
      if (!r) return faults += "the road's model: a save of no registration: " + base + "\n", true;
      const std::set<int64_t> in = lineage_of(*c);
      // Base rows the lineage deleted or replaced, not those only hidden from a state
      // that never saw them, nor those a copy another save kept there replaced.
      std::set<std::string> gone, copied;
      for (const auto& a : made->rows[adds_of(*r)])
        if (in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) && !own_edit(*r, a)) copied.insert(a.at(upper(r->rowid)));
      for (const auto& d : made->rows[deletes_of(*r)])
        if (in.count(std::atoll(d.at("DELETED_AT").c_str())) && d.at("VYR_STATE_ID") != "-1" && !hidden_only(*r, d) &&
            !copied.count(d.at("VYR_DELETES_ROW_ID")))
          gone.insert(d.at("VYR_DELETES_ROW_ID"));
      long n = 0;
      std::erase_if(made->rows[base], [&](const auto& row) {
        const bool g = gone.count(row.at(upper(r->rowid)));
        n += g;
        return g;
      });
      c->row_count = n;
      return true;
    }
    if (has(sql, "/* Wendal VERSION INSERT */") && sql.rfind("INSERT INTO ", 0) == 0) {
      cols->clear();
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      const std::string base = sql.substr(12, sql.find(' ', 12) - 12);
      const Registration* r = of_table(base);
      if (!r) return faults += "the road's model: a save of no registration: " + base + "\n", true;
      std::set<int64_t> in = lineage_of(*c);
      in.insert(0);
      // The lineage's adds rows that no delete of the lineage took back.
      std::set<std::pair<std::string, std::string>> taken;
      for (const auto& d : made->rows[deletes_of(*r)])
        if (in.count(std::atoll(d.at("DELETED_AT").c_str())))
          taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
      long n = 0;
      for (const auto& a : made->rows[adds_of(*r)]) {
        if (!in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) ||
            taken.count({a.at(upper(r->rowid)), a.at("VYR_STATE_ID")}) || !own_edit(*r, a))
          continue;
        MadeTables::Row row = a;
        row.erase("VYR_STATE_ID");
        // The base's unique row-id index refuses a row id it holds.
        for (const auto& b : made->rows[base])
          if (b.at(upper(r->rowid)) == row.at(upper(r->rowid))) {
            c->error = 1;
            c->error_message = "unique constraint (" + r->owner + ".R" + std::to_string(r->id) +
                               "_VYR_ROWID_UK) violated";
            return true;
          }
        made->rows[base].push_back(row);
        ++n;
      }
      c->row_count = n;
      return true;
    }
    if (has(sql, "/* Wendal DIFF_UPDATE */") && sql.rfind("SELECT V__1.", 0) == 0) {
      // The lineage's updates of base rows: adds rows of a row id whose base version the
      // lineage deleted, that no delete of the lineage took back.
      const size_t end = sql.find(" WHERE b.");
      const size_t at = sql.rfind(") V__1, ", end);
      const std::string base = at == std::string::npos ? "" : sql.substr(at + 8, sql.find(' ', at + 8) - at - 8);
      const Registration* r = of_table(base);
      if (!r) return false;
      const std::string list = sql.substr(7, sql.find(" FROM ") - 7) + ",";
      std::vector<std::string> names;
      for (size_t p = 0; p < list.size();) {
        const size_t comma = list.find(',', p);
        names.push_back(list.substr(p + 5, comma - p - 5));
        p = comma + 1;
      }
      cols->clear();
      for (const std::string& n : names)
        for (const Column& col : columns[base])
          if (col.name == n) cols->push_back(col.name + " " + col.type);
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      for (const auto& a : lineage_updates(*c, *r, base, true)) {
        std::vector<std::string> row;
        for (const std::string& n : names) row.push_back(a.at(n));
        c->rows.push_back(row);
      }
      return true;
    }
    // The lineage's updates of base rows that are gone from the base, put back.
    if (has(sql, "/* Wendal DIFF_UPDATE */") && sql.rfind("INSERT INTO ", 0) == 0 && has(sql, " SELECT u.")) {
      const std::string base = sql.substr(12, sql.find(' ', 12) - 12);
      const Registration* r = of_table(base);
      if (!r) return false;
      cols->clear();
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      long n = 0;
      for (MadeTables::Row row : lineage_updates(*c, *r, base, false)) {
        row.erase("VYR_STATE_ID");
        made->rows[base].push_back(row);
        ++n;
      }
      c->row_count = n;
      return true;
    }
    // A delta table's rows of the lineage's states, state 0 included.
    if (sql.rfind("DELETE FROM ", 0) == 0 &&
        sql.ends_with(" IN (SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE "
                      "l.lineage_name = :lineage_name AND l.lineage_id <= :state_id)")) {
      const std::string table = sql.substr(12, sql.find(' ', 12) - 12);
      const size_t where = sql.find(" WHERE ");
      const std::string column = sql.substr(where + 7, sql.find(' ', where + 7) - where - 7);
      if (!made->rows.count(table) || where != 12 + table.size()) return false;
      cols->clear();
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      std::set<int64_t> in = lineage_of(*c);
      in.insert(0);
      long n = 0;
      std::erase_if(made->rows[table], [&](const auto& row) {
        const auto v = row.find(column);
        const bool gone = v != row.end() && in.count(std::atoll(v->second.c_str()));
        n += gone;
        return gone;
      });
      c->row_count = n;
      return true;
    }
    // Every other read through a state's view: queries, difference reads, an edit's rows.
    if (versioned_read_form(*this, sql, cols, c)) return true;
    // An edit's savepoint guards the rows it inserts: a rollback to it takes back the
    // rows added since (a table that lost rows meanwhile is more than the model undoes).
    // A transaction's end drops its savepoints.
    if (sql == "SAVEPOINT VYR_INSERT_ARRAY") {
      cols->clear();
      if (!c) return true;
      Savepoint& mark = savepoints[c->session];
      mark.ends_seen = ends_seen;
      mark.sizes.clear();
      for (auto at = made->rows.cbegin(); at != made->rows.cend(); ++at) mark.sizes[at->first] = at->second.size();
      return true;
    }
    if (sql == "ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY") {
      cols->clear();
      if (!c) return true;
      const auto mark = savepoints.find(c->session);
      if (mark == savepoints.end() || mark->second.ends_seen != ends_seen) {
        c->error = 1086;
        c->error_message = "savepoint 'VYR_INSERT_ARRAY' never established in this session or is invalid";
        return true;
      }
      for (auto at = made->rows.cbegin(); at != made->rows.cend(); ++at) {
        const auto held = mark->second.sizes.find(at->first);
        const size_t keep = held == mark->second.sizes.end() ? 0 : held->second;
        if (at->second.size() < keep) faults += "the road's model: rows of " + at->first + " gone past the savepoint\n";
      }
      for (const auto& [table, keep] : mark->second.sizes)
        if (made->rows.count(table) && std::as_const(made->rows).at(table).size() > keep) made->rows[table].resize(keep);
      for (auto at = made->rows.cbegin(); at != made->rows.cend(); ++at)
        if (!mark->second.sizes.count(at->first) && !at->second.empty()) made->rows[at->first].clear();
      return true;
    }
    for (const std::string mode : {" IN ROW EXCLUSIVE MODE", " IN EXCLUSIVE MODE"})
      if (sql.rfind("LOCK TABLE ", 0) == 0 && sql.ends_with(mode)) {
        cols->clear();
        return made->rows.count(sql.substr(11, sql.size() - 11 - mode.size())) > 0;
      }
    // The current states of every version off the saved lineage.
    if (sql == "SELECT DISTINCT s.state_id,s.lineage_name FROM VYR.states s, VYR.versions v WHERE s.state_id = "
               "v.state_id AND s.state_id NOT IN (SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM "
               "VYR.state_lineages l WHERE l.lineage_name = :lineage_name AND l.lineage_id <= :state_id) ORDER BY 1") {
      *cols = {"STATE_ID NUMBER(38,0)", "LINEAGE_NAME NUMBER(38,0)"};
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}})) return true;
      std::set<int64_t> in = lineage_of(*c), heads;
      in.insert(0);
      for (const auto& [key, v] : tree->versions)
        if (!in.count(v.state) && tree->states.count(v.state)) heads.insert(v.state);
      for (int64_t state : heads) c->rows.push_back({std::to_string(state), std::to_string(tree->states.at(state).lineage)});
      return true;
    }
    // Version states of other lineages that changed the table.
    if (sql == "SELECT s.state_id,s.lineage_name FROM VYR.states s, VYR.versions v, VYR.mvtables_modified m WHERE "
               "s.state_id = v.state_id AND s.state_id = m.state_id AND m.registration_id = :registration_id AND "
               "s.state_id NOT IN (SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE "
               "l.lineage_name = :lineage_name AND l.lineage_id <= :state_id)") {
      *cols = {"STATE_ID NUMBER(38,0)", "LINEAGE_NAME NUMBER(38,0)"};
      if (!c ||
          !binds(*c, {{":REGISTRATION_ID", "#registration"}, {":LINEAGE_NAME", "#lineage"}, {":STATE_ID", "#state"}}))
        return true;
      std::set<int64_t> in = lineage_of(*c);
      in.insert(0);
      const int64_t reg = std::atoll(c->value(":REGISTRATION_ID").c_str());
      std::set<int64_t> listed;
      for (const auto& [key, v] : tree->versions)
        if (!in.count(v.state) && modified.count({v.state, reg}) && tree->states.count(v.state) &&
            listed.insert(v.state).second)
          c->rows.push_back({std::to_string(v.state), std::to_string(tree->states.at(v.state).lineage)});
      return true;
    }
    // A base row's columns updated by its row id, one execution a row: the row id bound
    // as :vyr_row_id, or (an edit stream's update by id) as the last value.
    static const vyr::testing::TextPattern by_row_id("UPDATE (\\S+) SET .+ WHERE (?:\\1\\.)?(\\w+) = (:\\w+)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch by_id;
    if (sql.rfind("UPDATE ", 0) == 0 && vyr::testing::text_match(sql, by_id, by_row_id)) {
      const std::string base = by_id[1];
      const Registration* r = of_table(base);
      if (!r || !made->rows.count(base)) return false;
      const std::string key = upper(by_id[3]);
      if (key != ":VYR_ROW_ID" && upper(by_id[2]) != upper(r->rowid)) return false;
      cols->clear();
      if (!c) return true;
      const std::string sets = sql.substr(sql.find(" SET ") + 5, sql.find(" WHERE ") - sql.find(" SET ") - 5) + ",";
      std::vector<std::pair<std::string, std::string>> assigned;  // column, bind key
      for (size_t p = 0; p < sets.size();) {
        const size_t comma = sets.find(',', p);
        const std::string item = sets.substr(p, comma - p);
        const size_t eq = item.find(" = ");
        std::string name = item.substr(0, eq);
        name.erase(0, name.find_first_not_of(' '));
        assigned.emplace_back(name, upper(item.substr(eq + 3)));
        p = comma + 1;
      }
      long n = 0;
      const std::string id_column = upper(r->rowid);
      const auto update = [&assigned](MadeTables::Row& row, const std::map<std::string, std::string>& bound) {
        for (const auto& [column, key] : assigned) {
          // A NULL set so leaves no value, nor an ST_Geometry value's attributes.
          const std::string prefix = upper(column) + ".";
          if (key == "NULL") std::erase_if(row, [&prefix](const auto& v) { return v.first.rfind(prefix, 0) == 0; });
          row[column] = key == "NULL" ? "<null>" : bound.at(key);
        }
      };
      // Each bound row finds its rows through the table's rows by id (held_row_ids). A
      // set of the id column itself moves rows between ids: then each is looked for in
      // the table as it is.
      bool sets_id = false;
      for (const auto& assignment : assigned) sets_id = sets_id || upper(assignment.first) == id_column;
      HeldRowIds& ids = held_row_ids[base];
      for (const auto& bound : c->bound_rows) {
        const uint64_t revision = made->rows.revision(base);
        std::vector<MadeTables::Row>& table = made->rows[base];
        if (table.empty()) continue;
        const std::string& wanted = bound.at(key);
        const bool held = ids.revision == revision && ids.rows <= table.size() && ids.column == id_column;
        if (sets_id || (!held && ids.passed != revision)) {
          for (auto& row : table)
            if (row.at(id_column) == wanted) update(row, bound), ++n;
          ids.passed = made->rows.revision(base);
          continue;
        }
        if (!held) ids = HeldRowIds{revision, 0, id_column, {}, 0};
        for (; ids.rows < table.size(); ++ids.rows) ids.at[table[ids.rows].at(id_column)].push_back(ids.rows);
        if (const auto found = ids.at.find(wanted); found != ids.at.end())
          for (size_t i : found->second) update(table[i], bound), ++n;
        // This update kept every id: the rows by id hold at the revision it moved to.
        ids.revision = made->rows.revision(base);
      }
      c->row_count = n;
      return true;
    }
    if (has(sql, "VYR.version_util.del_mvmod_base_save(:reg_id_list,:high_id,:lineage_name);")) {
      cols->clear();
      if (!c || !binds(*c, {{":REG_ID_LIST", "#list"}, {":HIGH_ID", "#int"}, {":LINEAGE_NAME", "#lineage"}}))
        return true;
      const int64_t high = std::atoll(c->value(":HIGH_ID").c_str());
      std::set<int64_t> in;
      for (int64_t id : tree->lineages[std::atoll(c->value(":LINEAGE_NAME").c_str())])
        if (id <= high) in.insert(id);
      for (const std::string& reg : plsql_table_elements(c->value(":REG_ID_LIST")))
        std::erase_if(modified, [&](const auto& m) { return m.second == std::atoll(reg.c_str()) && in.count(m.first); });
      c->output(":sql_code", "0");
      return true;
    }
    // The registrations modified in a lineage's stretch of states.
    if (sql == "SELECT r.registration_id,r.table_name,r.owner,r.rowid_column,r.description,r.object_flags,"
               "r.registration_date,r.config_keyword,r.minimum_id,r.imv_view_name FROM   VYR.table_registry r WHERE  "
               "r.registration_id IN (SELECT m.registration_id FROM   VYR.mvtables_modified m WHERE  m.state_id IN "
               "(SELECT l.lineage_id FROM   VYR.state_lineages l WHERE  l.lineage_name = :lineage_name AND "
               "l.lineage_id >= :low_state_id AND l.lineage_id < :high_state_id)) ORDER BY r.registration_id") {
      *cols = kRegistrationColumns;
      if (!c || !binds(*c, {{":LINEAGE_NAME", "#lineage"}, {":LOW_STATE_ID", "#state"}, {":HIGH_STATE_ID", "#int"}}))
        return true;
      const int64_t low = std::atoll(c->value(":LOW_STATE_ID").c_str()),
                    high = std::atoll(c->value(":HIGH_STATE_ID").c_str());
      std::set<int64_t> ids;
      for (int64_t state : tree->lineages[std::atoll(c->value(":LINEAGE_NAME").c_str())])
        for (const auto& [s, reg] : modified)
          if (s == state && state >= low && state < high) ids.insert(reg);
      for (int64_t id : ids)
        if (registry.count(id)) c->rows.push_back(registration_row(registry.at(id)));
      return true;
    }
    // A row version copied into a delta table from the one a state sees, with the
    // columns an edit sets bound: "INSERT INTO T (c,...) SELECT b.c|:v,... FROM S b WHERE
    // b.ID = :row_id [AND b.VYR_STATE_ID = :x]".
    if (sql.rfind("INSERT INTO ", 0) == 0 && has(sql, ") SELECT ") && has(sql, " b WHERE b.")) {
      const size_t open = sql.find(" ("), select = sql.find(") SELECT "), from = sql.find(" FROM ", select),
                   where = sql.find(" b WHERE b.", from);
      const std::string target = sql.substr(12, open - 12), source = sql.substr(from + 6, where - from - 6);
      if (!made->rows.count(target) || !made->rows.count(source)) return false;
      cols->clear();
      if (!c) return true;
      const auto split = [](const std::string& list) {
        std::vector<std::string> out;
        for (size_t at = 0; at <= list.size();) {
          size_t comma = list.find(',', at);
          if (comma == std::string::npos) comma = list.size();
          out.push_back(list.substr(at, comma - at));
          at = comma + 1;
        }
        return out;
      };
      const std::vector<std::string> names = split(sql.substr(open + 2, select - open - 2)),
                                     values = split(sql.substr(select + 9, from - select - 9));
      std::vector<std::pair<std::string, std::string>> conditions;  // source column, bind key
      for (const std::string& term : [&] {
             std::vector<std::string> out;
             std::string rest = sql.substr(where + 9);
             for (size_t at = 0; at < rest.size();) {
               size_t and_at = rest.find(" AND ", at);
               if (and_at == std::string::npos) and_at = rest.size();
               out.push_back(rest.substr(at, and_at - at));
               at = and_at == rest.size() ? and_at : and_at + 5;
             }
             return out;
           }()) {
        const size_t eq = term.find(" = :");
        if (term.rfind("b.", 0) != 0 || eq == std::string::npos) return faults += "the road's model reads no " + term + "\n", true;
        conditions.emplace_back(term.substr(2, eq - 2), upper(term.substr(eq + 3)));
      }
      if (names.size() != values.size()) return faults += "the road's model: \"" + sql + "\" copies other columns\n", true;
      long n = 0;
      for (const auto& bound : c->bound_rows) {
        std::vector<MadeTables::Row> copies;
        for (const auto& row : made->rows[source]) {
          bool meets = true;
          for (const auto& [column, key] : conditions)
            meets = meets && bound.count(key) && row.count(column) && row.at(column) == bound.at(key);
          if (!meets) continue;
          MadeTables::Row copy;
          for (size_t i = 0; i < names.size(); ++i) {
            if (values[i].rfind("b.", 0) == 0 && row.count(values[i].substr(2))) copy[names[i]] = row.at(values[i].substr(2));
            else if (values[i].rfind(':', 0) == 0 && bound.count(upper(values[i]))) copy[names[i]] = bound.at(upper(values[i]));
            else return faults += "the road's model copies no " + values[i] + "\n", true;
          }
          copies.push_back(copy);
        }
        for (auto& copy : copies) made->rows[target].push_back(copy), ++n;
      }
      c->row_count = n;
      return true;
    }
    // Rows inserted into a table the model keeps: each placeholder's value under its
    // column.
    if (sql.rfind("INSERT INTO ", 0) == 0) {
      const size_t open = sql.find(" ("), values = sql.find(") VALUES (");
      std::string name = open == std::string::npos ? "" : sql.substr(12, open - 12);
      if (const size_t alias = name.find(' '); alias != std::string::npos) name.erase(alias);
      if (values != std::string::npos && made->rows.count(name) && sql.back() == ')') {
        cols->clear();
        if (!c) return true;
        // A load executes one text a row at a time: its columns and binds are read once.
        auto form = insert_texts.find(sql);
        if (form == insert_texts.end()) {
          InsertText read;
          const auto split = [](const std::string& list, std::vector<std::string>* out) {
            for (size_t at = 0; at <= list.size();) {
              size_t comma = list.find(',', at);
              if (comma == std::string::npos) comma = list.size();
              std::string item = list.substr(at, comma - at);
              item.erase(0, item.find_first_not_of(' '));
              item.erase(item.find_last_not_of(' ') + 1);
              out->push_back(item);
              at = comma + 1;
            }
          };
          split(sql.substr(open + 2, values - open - 2), &read.names);
          split(sql.substr(values + 10, sql.size() - values - 11), &read.marks);
          // Oracle folds an unquoted column name to upper case.
          for (std::string& n : read.names)
            if (n.find('"') == std::string::npos) n = upper(n);
          // A value of the ST_Geometry type made by its constructor is one value, bound
          // by its attributes (no bind name of its own).
          for (size_t k = 0; k < read.marks.size(); ++k) {
            if (upper(read.marks[k]).find(".ST_GEOMETRY(") == std::string::npos) continue;
            size_t end = k;
            while (end + 1 < read.marks.size() && read.marks[end].back() != ')') ++end;
            for (size_t j = k + 1; j <= end; ++j) read.marks[k] += "," + read.marks[j];
            read.marks.erase(read.marks.begin() + std::ptrdiff_t(k) + 1, read.marks.begin() + std::ptrdiff_t(end) + 1);
          }
          // The binds by the names the call gives them.
          for (const std::string& mark : read.marks)
            read.bind_names.push_back(upper(mark).find(".ST_GEOMETRY(") == std::string::npos ? upper(mark) : "");
          form = insert_texts.emplace(sql, std::move(read)).first;
        }
        const std::vector<std::string>& names = form->second.names;
        const std::vector<std::string>& marks = form->second.marks;
        const std::vector<std::string>& bind_names = form->second.bind_names;
        if (names.size() != marks.size()) {
          faults += "the road's model: an insert of other columns than values: \"" + sql + "\"\n";
          return true;
        }
        // A column that takes no NULL refuses the execution.
        for (const auto& bound : c->bound_rows)
          for (size_t i = 0; i < names.size(); ++i) {
            const auto value = bound.find(bind_names[i]);
            if (value == bound.end() || value->second != "<null>") continue;
            for (const Column& column : columns[name])
              if (column.name == names[i] && column.type.find(" NOT NULL") != std::string::npos) {
                c->error = 1400;
                c->error_message = "ORA-01400: cannot insert NULL into (" + name + "." + names[i] + ")";
                return true;
              }
          }
        // An execution stops at the first row Oracle refuses (a CHECK, a key held, a
        // text wider than its column): the rows before it stay in the transaction, as
        // Oracle keeps an array's iterations done before its error.
        const std::string owner = name.substr(0, name.find('.'));
        std::set<std::vector<std::string>> keys;  // of the rows this execution sent
        const auto key_of = [&](const MadeTables::Row& row, const std::vector<std::string>& key_columns) {
          std::vector<std::string> key;
          for (const std::string& k : key_columns) key.push_back(row.count(k) ? row.at(k) : "<null>");
          return key;
        };
        const auto primary = primary_keys.find(name);
        const std::set<std::vector<std::string>>* held = nullptr;  // the table's keys before it
        if (primary != primary_keys.end() && !primary->second.second.empty()) {
          const std::vector<std::string>& key_columns = primary->second.second;
          const std::vector<MadeTables::Row>& table = std::as_const(made->rows).at(name);
          HeldKeys& kept = held_keys[name];
          const uint64_t revision = made->rows.revision(name);
          if (kept.revision != revision || kept.rows > table.size() || kept.columns != key_columns)
            kept = HeldKeys{revision, 0, key_columns, {}};
          for (; kept.rows < table.size(); ++kept.rows) kept.keys.insert(key_of(table[kept.rows], key_columns));
          held = &kept.keys;
        }
        std::map<std::string, size_t> widths;  // of the VARCHAR2 columns
        if (const auto described = columns.find(name); described != columns.end())
          for (const Column& column : described->second)
            if (column.type.rfind("VARCHAR2(", 0) == 0) widths[column.name] = size_t(std::atoi(column.type.c_str() + 9));
        long n = 0;
        for (const auto& bound : c->bound_rows) {
          MadeTables::Row row;
          for (size_t i = 0; i < names.size(); ++i) {
            if (bind_names[i].empty()) {
              // The constructor's value: its attributes beside the row's values.
              row[names[i]] = "<st>";
              for (size_t k = 0; k < stgeom_attributes().size(); ++k) {
                const auto attribute = bound.find(":ST" + std::to_string(k + 1));
                row[names[i] + "." + stgeom_attributes()[k]] = attribute == bound.end() ? "<null>" : attribute->second;
              }
              continue;
            }
            const auto value = bound.find(bind_names[i]);
            if (value == bound.end()) {
              faults += "the road's model: \"" + sql + "\" binds no " + marks[i] + "\n";
              return true;
            }
            row[names[i]] = value->second;
          }
          if (const auto found = checks.find(name); found != checks.end())
            for (const Check& check : found->second)
              if (const auto v = row.find(check.column); v != row.end() && v->second == check.refused) {
                c->error = 2290;
                c->error_message = "check constraint (" + name.substr(0, name.find('.')) + "." +
                                   check.name + ") violated";
                c->row_count = n;
                return true;
              }
          for (const auto& [column, width] : widths)
            if (const auto v = row.find(column); v != row.end() && v->second != "<null>" && v->second.size() > width) {
              c->error = 12899;
              c->error_message = "value too large for column \"" + owner + "\".\"" +
                                 name.substr(owner.size() + 1) + "\".\"" + column + "\" (actual: " +
                                 std::to_string(v->second.size()) + ", maximum: " + std::to_string(width) + ")";
              c->row_count = n;
              return true;
            }
          if (held) {
            std::vector<std::string> key = key_of(row, primary->second.second);
            if (held->count(key) || !keys.insert(std::move(key)).second) {
              c->error = 1;
              c->error_message = "unique constraint (" + owner + "." + primary->second.first + ") violated";
              c->row_count = n;
              return true;
            }
          }
          made->rows.append(name, std::move(row));
          ++n;
        }
        return true;
      }
    }
    // The privileges the caller received on a table, and the registrations it may see.
    if (sql == "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
               "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')") {
      *cols = {"PRIVILEGE"};
      if (c && binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        for (const auto& [grantee, on, right] : made->grants)
          if (grantee == tree->session_user() && on == c->value(":OWNER") + "." + c->value(":TABLE_NAME"))
            c->rows.push_back({right});
      return true;
    }
    if (sql == "SELECT /* TULO PLK_10 */ DISTINCT * FROM (SELECT  r.registration_id,       r.table_name,r.owner,"
               "r.rowid_column,       r.description,r.object_flags,r.registration_date,       r.config_keyword,"
               "r.minimum_id,r.imv_view_name FROM   all_tab_privs_recd a,        VYR.table_registry r WHERE  a.owner = "
               "REPLACE (r.owner,'\"') AND        a.table_name = r.table_name AND        a.privilege IN ('SELECT',"
               "'UPDATE','INSERT',                       'DELETE') UNION ALL SELECT r.registration_id,       "
               "r.table_name,r.owner,r.rowid_column,       r.description,r.object_flags,r.registration_date,       "
               "r.config_keyword,r.minimum_id,r.imv_view_name FROM   VYR.table_registry r WHERE  r.owner = :owner) "
               "ORDER BY registration_id") {
      *cols = kRegistrationColumns;
      if (!c || !binds(*c, {{":OWNER", tree->session_user()}})) return true;
      for (const auto& [id, r] : registry) {
        bool granted = r.owner == c->value(":OWNER");
        for (const auto& [grantee, on, right] : made->grants)
          granted = granted || (grantee == tree->session_user() && on == r.owner + "." + r.table);
        if (granted) c->rows.push_back(registration_row(r));
      }
      return true;
    }
    // Every registration, for a caller holding an ANY TABLE privilege.
    if (sql == "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
               "object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry "
               "ORDER BY registration_id") {
      *cols = kRegistrationColumns;
      if (!c || !binds(*c, {})) return true;
      for (const auto& [id, r] : registry) c->rows.push_back(registration_row(r));
      return true;
    }
    // The caller's ANY TABLE privileges: the admin holds SELECT ANY TABLE, the editors none.
    if (sql == "SELECT privilege FROM user_sys_privs WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT "
               "ANY TABLE','DELETE ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN ('SELECT "
               "ANY TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')") {
      *cols = {"PRIVILEGE"};
      if (c && tree->session_user() == "VYR") c->rows.push_back({"SELECT ANY TABLE"});
      return true;
    }
    // The single version a table keeps, of one state of a lineage written into the text.
    {
      static const vyr::testing::TextPattern remove(
          "Delete from (\\S+) b  where b\\.(\\S+)  IN \\(select d\\.vyr_deletes_row_id FROM (\\S+) d  where "
          "deleted_at IN  \\(Select l\\.lineage_id from VYR\\.state_lineages l  where l\\.lineage_name = (\\d+) and "
          "l\\.lineage_id <= (\\d+) \\)\\) ", vyr::testing::TextCase::kept);
      static const vyr::testing::TextPattern insert("Insert into (\\S+) \\(Select (.+) FROM (\\S+) a  Where a\\.VYR_State_ID IN "
                                     "\\(Select Lineage_ID From VYR\\.State_Lineages Where Lineage_name = (\\d+) And "
                                     "Lineage_id <= (\\d+) \\) AND .*", vyr::testing::TextCase::kept);
      vyr::testing::TextMatch m;
      const bool is_remove = vyr::testing::text_match(sql, m, remove);
      if (is_remove || vyr::testing::text_match(sql, m, insert)) {
        const Registration* r = of_table(m[1]);
        if (!r) return false;
        cols->clear();
        if (!c) return true;
        vyr::oci::ScriptedCall lineage;
        lineage.bound = {{":LINEAGE_NAME", m[4]}, {":STATE_ID", m[5]}};
        if (is_remove) {
          std::set<int64_t> in = lineage_of(lineage);
          in.insert(0);
          std::set<std::string> gone;
          for (const auto& d : made->rows[deletes_of(*r)])
            if (in.count(std::atoll(d.at("DELETED_AT").c_str()))) gone.insert(d.at("VYR_DELETES_ROW_ID"));
          std::erase_if(made->rows[m[1]], [&](const auto& row) { return gone.count(row.at(upper(r->rowid))) > 0; });
        } else {
          // The lineage's adds rows, state 0's included, that no delete of it took back.
          std::set<int64_t> in = lineage_of(lineage);
          in.insert(0);
          std::set<std::pair<std::string, std::string>> taken;
          for (const auto& d : made->rows[deletes_of(*r)])
            if (in.count(std::atoll(d.at("DELETED_AT").c_str())))
              taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
          for (const auto& a : made->rows[adds_of(*r)]) {
            if (!in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) ||
                taken.count({a.at(upper(r->rowid)), a.at("VYR_STATE_ID")}))
              continue;
            MadeTables::Row row = a;
            row.erase("VYR_STATE_ID");
            made->rows[m[1]].push_back(row);
          }
        }
        return true;
      }
    }
    if (has(sql, "pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4);")) {
      cols->clear();
      if (c &&
          binds(*c,
                {{":ID_START", "#int"}, {":ID_COUNT", "#int"}, {":PIPE_NAME", "#word"}, {":PIPE_RESULT", "#out"}})) {
        client->pipe_send(c->value(":PIPE_NAME"), {c->value(":ID_START"), c->value(":ID_COUNT")});
        c->output(":pipe_result", "0");
        c->output(":sql_code", "0");
      }
      return true;
    }
    if (has(sql, "VYR.registry_util.clear_registration_modified (:registration_id);")) {
      cols->clear();
      if (c && binds(*c, {{":REGISTRATION_ID", "#int"}})) {
        const int64_t reg = std::atoll(c->value(":REGISTRATION_ID").c_str());
        std::erase_if(modified, [reg](const auto& m) { return m.second == reg; });
        c->output(":sql_code", "0");
      }
      return true;
    }
    // The scripted database is a single instance.
    if (has(sql, "IF DBMS_UTILITY.is_cluster_database THEN :is_cluster := 1;")) {
      cols->clear();
      if (c && binds(*c, {{":IS_CLUSTER", "#int"}})) {
        c->output(":is_cluster", "0");
        c->output(":sql_code", "0");
      }
      return true;
    }
    // A registration's pipe of row ids given back: empty unless ids went into it.
    if (has(sql, "pipe_result := DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0);")) {
      cols->clear();
      if (!c) return true;
      std::vector<std::string> message;
      if (client->pipe_receive(c->value(":PIPE_NAME"), &message) && message.size() == 2) {
        c->output(":pipe_result", "0");
        c->output(":id_start", message[0]);
        c->output(":id_count", message[1]);
      } else {
        c->output(":pipe_result", "1");
      }
      c->output(":sql_code", "0");
      return true;
    }
    // A registration's row-id sequence R<n> or a layer's feature-id sequence I<n>: missing
    // until its owner makes it.
    static const vyr::testing::TextPattern per_object(R"(SELECT \w+\.[RI]\d+\.(NEXTVAL|CURRVAL) FROM dual)", vyr::testing::TextCase::kept);
    if (sql.ends_with(".NEXTVAL FROM dual") && vyr::testing::text_match(sql, per_object)) {
      const std::string name = sql.substr(7, sql.size() - 7 - 18);
      *cols = {"NEXTVAL NUMBER"};
      if (!c) return true;
      const auto seq = sequences.find(name);
      // Another user finds a sequence only when it is granted to PUBLIC.
      if (seq == sequences.end() ||
          (name.substr(0, name.find('.')) != tree->session_user() && !public_sequences.count(name))) {
        c->error = 2289;
        c->error_message = "ORA-02289: sequence does not exist";
        return true;
      }
      c->rows.push_back({std::to_string(seq->second.first)});
      seq->second.first += seq->second.second;
      return true;
    }
    // The value the session drew last from one of them.
    if (sql.ends_with(".CURRVAL FROM dual") && vyr::testing::text_match(sql, per_object)) {
      const std::string name = sql.substr(7, sql.size() - 7 - 18);
      *cols = {"CURRVAL NUMBER"};
      if (!c) return true;
      const auto seq = sequences.find(name);
      if (seq == sequences.end()) {
        c->error = 2289;
        c->error_message = "ORA-02289: sequence does not exist";
        return true;
      }
      c->rows.push_back({std::to_string(seq->second.first - seq->second.second)});
      return true;
    }
    // Registrations by a list of ids bound by position.
    if (sql.rfind("SELECT /* TULO PLK_10 */ /*+ FIRST_ROWS */registration_id,table_name,owner,rowid_column,description,"
                  "object_flags,registration_date,config_keyword,minimum_id,imv_view_name FROM VYR.table_registry WHERE "
                  "registration_id IN (",
                  0) == 0 &&
        sql.ends_with(") ORDER BY registration_id")) {
      *cols = kRegistrationColumns;
      if (!c) return true;
      std::set<int64_t> ids;
      for (const auto& [key, value] : c->bound) {
        if (key.rfind('#', 0) != 0) return faults += "the road's model: an id list bound " + key + "\n", true;
        ids.insert(std::atoll(value.c_str()));
      }
      for (int64_t id : ids)
        if (registry.count(id)) c->rows.push_back(registration_row(registry.at(id)));
      return true;
    }
    // The registrations marked in any of the states bound as a number table.
    if (sql == VersionTreeRows::kModifiedInStates) {
      *cols = {"REGISTRATION_ID NUMBER(38,0)"};
      if (!c || !binds(*c, {{":NUMTAB", "#list"}})) return true;
      std::string list = c->value(":NUMTAB");
      const size_t open = list.find('('), close = list.rfind(')');
      if (list.rfind("VYR.VYRNUMTAB(", 0) != 0 || close == std::string::npos)
        return faults += "the road's model reads no number table " + list + "\n", true;
      std::set<int64_t> states, ids;
      list = list.substr(open + 1, close - open - 1) + ",";
      for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(',', at);
        if (comma > at) states.insert(std::atoll(list.c_str() + at));
        at = comma + 1;
      }
      for (const auto& [state, reg] : modified)
        if (states.count(state)) ids.insert(reg);
      for (int64_t id : ids) c->rows.push_back({std::to_string(id)});
      return true;
    }
    // A table probed by a describe of its count.
    if (sql.rfind("SELECT count(*) FROM ", 0) == 0 && sql.back() == ' ' && sql.find(' ', 21) == sql.size() - 1) {
      *cols = {"COUNT NUMBER"};
      if (c) faults += "the road's model: a probe executed: \"" + sql + "\"\n";
      return true;
    }
    // DDL and grants: the case's list, in its order.
    for (const char* verb : {"CREATE ", "ALTER ", "GRANT ", "DROP ", "REVOKE ", "BEGIN DBMS_STATS", "create ", "drop "})
      if (sql.rfind(verb, 0) == 0) {
        cols->clear();
        if (!c) return true;
        if (ddl.empty() || ddl.front() != sql) {
          faults += "the road's model: DDL not expected here: \"" + sql + "\"" +
                    (ddl.empty() ? std::string() : " (expected \"" + ddl.front() + "\")") + "\n";
          if (std::getenv("VYR_ORA_ROAD_DISCOVER")) {
            std::fprintf(stderr, "DDL %s\n", sql.c_str());
            sequence_ddl(sql);
            if (on_ddl) on_ddl(sql);
            return true;
          }
          c->error = 1031;
          c->error_message = "ORA-01031: insufficient privileges";
          return true;
        }
        ddl.pop_front();
        if (sql.find('\n') != std::string::npos) whole_texts.insert(sql);
        sequence_ddl(sql);
        if (sql.rfind("BEGIN DBMS_STATS", 0) == 0) binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}});
        if (on_ddl) on_ddl(sql);
        return true;
      }
    // Whether a table holds any row.
    if (const std::string head = "select 1 from ", tail = " where rownum = 1";
        sql.rfind(head, 0) == 0 && sql.size() > head.size() + tail.size() &&
        sql.compare(sql.size() - tail.size(), tail.size(), tail) == 0) {
      const std::string name = sql.substr(head.size(), sql.size() - head.size() - tail.size());
      if (!columns.count(name)) return false;
      *cols = {"1 NUMBER"};
      if (c && !c->describe_only && !made->rows[name].empty()) c->rows.push_back({"1"});
      return true;
    }
    // The row-id column described alone, and its least value.
    for (const auto& [name, list] : columns)
      for (const Column& col : list) {
        std::string lower = col.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (sql == "SELECT t." + lower + " FROM " + name + " t") {
          *cols = {col.name + " " + col.type};
          if (c && !c->describe_only) faults += "the road's model: a table's rows read by \"" + sql + "\"\n";
          return true;
        }
        // A column described alone: before its definition changes, or as a registration
        // checks it in the case the client gave.
        if (sql == "SELECT " + col.name + " FROM " + name || sql == "SELECT " + lower + " FROM " + name) {
          *cols = {col.name + " " + col.type};
          if (c && !c->describe_only) faults += "the road's model: a table's rows read by \"" + sql + "\"\n";
          return true;
        }
        if (sql == "SELECT MAX(" + col.name + ") FROM " + name) {
          *cols = {"MAX NUMBER"};
          if (c) {
            int64_t most = 0;
            bool any = false;
            for (const auto& row : made->rows[name]) {
              const int64_t v = std::atoll(row.at(col.name).c_str());
              most = any ? std::max(most, v) : v;
              any = true;
            }
            c->rows.push_back({any ? std::to_string(most) : "<null>"});
          }
          return true;
        }
        if (sql == "SELECT MIN(" + lower + ") FROM " + name) {
          *cols = {"MIN NUMBER"};
          if (c) {
            int64_t least = 0;
            bool any = false;
            for (const auto& row : made->rows[name]) {
              const int64_t v = std::atoll(row.at(col.name).c_str());
              least = any ? std::min(least, v) : v;
              any = true;
            }
            c->rows.push_back({any ? std::to_string(least) : "<null>"});
          }
          return true;
        }
      }
    if (sql == "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
               ":upper_lyr_keyword") {
      *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
      if (c && binds(*c, {{":UPPER_LYR_KEYWORD", "DEFAULTS"}})) c->rows.push_back({"DEFAULTS", "UNICODE_STRING", "FALSE"});
      return true;
    }
    // Named columns of a table described (an edit's columns); an execution reads rows.
    if (sql.rfind("SELECT ", 0) == 0 && sql.size() > 1 && sql.back() == ' ') {
      const size_t from = sql.find(" FROM  ");
      const std::string name = from == std::string::npos ? "" : sql.substr(from + 7, sql.size() - from - 8);
      if (const auto table = columns.find(name); table != columns.end()) {
        cols->clear();
        const std::string list = sql.substr(7, from - 7) + ",";
        for (size_t at = 0; at < list.size();) {
          const size_t comma = list.find(',', at);
          const std::string want = list.substr(at, comma - at);
          bool found = false;
          for (const Column& col : table->second)
            if (col.name == want) cols->push_back(col.name + " " + col.type), found = true;
          if (!found) return false;
          at = comma + 1;
        }
        if (c && !c->describe_only) faults += "the road's model: a table's rows read by \"" + sql + "\"\n";
        return true;
      }
    }
    // A table described by its rows' query.
    // Both spellings start alike: no names are joined for any other statement.
    if (sql.starts_with("SELECT * FROM "))
      for (const auto& [name, list] : columns)
        if (sql == "SELECT * FROM " + name || sql == "SELECT * FROM \"" + name.substr(0, name.find('.')) + "\".\"" +
                                                        name.substr(name.find('.') + 1) + "\"") {
          cols->clear();
          for (const Column& col : list) cols->push_back(col.name + " " + col.type);
          if (c && !c->describe_only) faults += "the road's model: a table's rows read by \"" + sql + "\"\n";
          return true;
        }
    std::vector<std::string> tree_columns;
    if (tree->knows(sql, &tree_columns)) {
      *cols = tree_columns;
      if (c) tree->answer(*c);
      return true;
    }
    return model_table_read_form(*this, sql, cols, c);
  }

  // Rows of one of the engine's tables the model keeps meeting "column = number" terms
  // joined by AND; -1 for a table or condition it cannot read.
  int64_t count(const std::string& table, const std::string& condition) {
    // The state locks by their letters: "autolock = 'Y'" or "lock_type IN ('S', 'E')".
    if (table == "state_locks" && !condition.empty()) {
      static const vyr::testing::TextPattern lettered("(autolock|lock_type) (= '(.)'|IN \\(('.'(, '.')*)\\))", vyr::testing::TextCase::kept);
      vyr::testing::TextMatch m;
      if (!vyr::testing::text_match(condition, m, lettered)) return -1;
      const std::string letters = m[3].matched ? m[3].str() : m[4].str();
      int64_t n = 0;
      for (const auto& l : tree->locks.locks_of('S')) {
        const char letter = m[1] == "autolock" ? l.autolock : l.lock_type;
        n += letters.find(std::string("'") + letter + "'") != std::string::npos || letters == std::string(1, letter);
      }
      return n;
    }
    std::map<std::string, int64_t> terms;
    for (size_t at = 0; at < condition.size();) {
      size_t end = condition.find(" AND ", at);
      if (end == std::string::npos) end = condition.size();
      const std::string term = condition.substr(at, end - at);
      const size_t eq = term.find(" = ");
      if (eq == std::string::npos || term.find_first_not_of("0123456789", eq + 3) != std::string::npos) return -1;
      terms[term.substr(0, eq)] = std::atoll(term.c_str() + eq + 3);
      at = end == condition.size() ? end : end + 5;
    }
    if (table == "state_locks" || table == "table_locks") return terms.empty() ? tree->locks.count(table, -1) : -1;
    // The archive records, as archive_util's writes keep them.
    if (table == "archives") {
      const auto found = made->rows.find("VYR.VYR_ARCHIVES");
      return !terms.empty() ? -1 : found == made->rows.end() ? 0 : int64_t(found->second.size());
    }
    if (table != "mvtables_modified") return -1;
    // The marks as another connection reads them: committed.
    settle();
    int64_t n = 0;
    for (const auto& [state, reg] : committed ? committed->modified : modified) {
      bool meets = true;
      for (const auto& [column, value] : terms) {
        if (column != "state_id" && column != "registration_id") return -1;
        meets = meets && (column == "state_id" ? state : reg) == value;
      }
      n += meets;
    }
    return n;
  }

  void install(vyr::oci::ScriptedOci& s) {
    s.model([this](const std::string& sql, std::vector<std::string>* cols) {
              if (route(sql, cols, nullptr)) return true;
              // Any other statement is the model's fault: answered with nothing.
              cols->clear();
              faults += "the road's model knows no \"" + sql + "\"\n";
              if (std::getenv("VYR_ORA_ROAD_DISCOVER")) std::fprintf(stderr, "UNKNOWN %s\n", sql.c_str());
              return true;
            },
            [this](vyr::oci::ScriptedCall& c) {
              std::vector<std::string> cols;
              // Only a probe of a table is refused when described: the table is not there.
              if (c.describe_only) {
                // A case's own model may refuse a describe (a column not there).
                if (case_describes && case_describes(c)) return;
                if (c.sql.rfind("SELECT count(*) FROM ", 0) == 0 && c.sql.back() == ' ') {
                  const std::string name = c.sql.substr(21, c.sql.size() - 22);
                  const size_t dot = name.find('.');
                  if (dot == std::string::npos || !made->tables.count({name.substr(0, dot), name.substr(dot + 1)})) {
                    c.error = 942;
                    c.error_message = "ORA-00942: table or view does not exist";
                  }
                }
                // A query of the model's tables naming a column they lack is refused
                // at its describe.
                if (c.sql.rfind("SELECT ", 0) == 0) {
                  std::vector<std::string> described;
                  if (model_table_read_form(*this, c.sql, &described, &c) && c.error == 0) c.rows.clear();
                }
                return;
              }
              if (std::getenv("VYR_ORA_ROAD_TRACE"))
                std::fprintf(stderr, "RUN %s %.160s ||%s [%zu rows]\n", tree->session_user().c_str(), c.sql.c_str(),
                             bound_text(c).c_str(), c.bound_rows.size());
              settle();
              if (route(c.sql, &cols, &c)) {
                after_statement();
                return;
              }
              faults += "  bound" + bound_text(c) + "\n";
              if (std::getenv("VYR_ORA_ROAD_DISCOVER"))
                std::fprintf(stderr, "UNANSWERED %s ||%s\n", c.sql.c_str(), bound_text(c).c_str());
              c.error = 942;
              c.error_message = "ORA-00942: table or view does not exist";
            },
            true);
  }
};

// The road's model of the running case, null when it keeps none.
inline std::shared_ptr<MvRoadModel>& case_mv_road() {
  static std::shared_ptr<MvRoadModel> model;
  return model;
}

// The road's model over a fresh state tree, answering the servers' ends of `ends`
// (connection id and user).
inline std::shared_ptr<MvRoadModel> road_model(vyr::oci::ScriptedOci& s,
                                               const std::map<std::string, std::string>& ends) {
  auto road = std::make_shared<MvRoadModel>();
  road->tree = std::make_shared<VersionTreeRows>();
  road->tree->client = &s;
  road->tree->ends_expected = ends;
  road->made = std::make_shared<MadeTables>();
  road->client = &s;
  case_version_tree() = road->tree;
  case_made_tables() = road->made;
  case_mv_road() = road;
  return road;
}

// The admin's LOTS of `rows` (id, descr), made by the case's set-up text, registered
// under id 1 with engine row ids in OBJECTID and made multiversioned: the DDL of its
// unique row-id index and of its adds and deletes tables A1 and D1 in the order sent.
inline void lots_made_versioned(std::shared_ptr<MvRoadModel> road, const std::string& setup,
                                const std::vector<std::pair<const char*, const char*>>& rows) {
  case_admin_reads()[setup] = [road, rows] {
    road->made->tables.emplace("VYR", "LOTS");
    road->columns["VYR.LOTS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(20)"}};
    for (const auto& [id, descr] : rows) road->made->rows["VYR.LOTS"].push_back({{"OBJECTID", id}, {"DESCR", descr}});
    return std::string();
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on VYR.LOTS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE VYR.A1 (OBJECTID NUMBER(38,0) NOT NULL, DESCR VARCHAR2(20) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A1_stateid_ix1 on VYR.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE VYR.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON VYR.A1 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE VYR.D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D1_idx1 on VYR.D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE VYR.D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
               "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON VYR.D1 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON VYR.LOTS TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
  road->on_ddl = [road = road.get()](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk", 0) == 0)
      road->indexes["VYR.LOTS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    for (const char* made : {"A1", "D1"})
      if (sql.rfind(std::string("CREATE TABLE VYR.") + made, 0) == 0) {
        road->made->tables.emplace("VYR", made);
        road->made->rows[std::string("VYR.") + made];
      }
  };
}

// The admin's LOTS made versioned, edited in a state of a version of his and saved to
// the base table twice.
inline void script_edits_after_a_save(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  lots_made_versioned(road,
                      "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                      "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b')",
                      {{"1", "a"}, {"2", "b"}});
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// Two connections of the admin, each in an edit state of a version of its own, update
// rows of LOTS and save one after the other.
inline void script_two_saves(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}, {"2", "VYR"}});
  lots_made_versioned(road,
                      "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                      "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c')",
                      {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  script_thread_start(s, "VYR", "1");
  script_thread_start(s, "VYR", "2");
  road->install(s);
}

// The admin's LOTS made versioned, a row added in a state of a version of his, and
// saves that do not commit: rolled back with the user's transaction, or refused when the
// user's transaction or the save itself commits, each keeping the state's marks and the
// base table's rows; then a save that commits.
inline void script_save_without_commit(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  lots_made_versioned(road,
                      "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                      "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b')",
                      {{"1", "a"}, {"2", "b"}});
  auto& reads = case_admin_reads();
  // The admin's reads see what the case's transactions committed.
  for (int state = 1; state < 10; ++state)
    reads["SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = 1 AND state_id = " +
          std::to_string(state)] = [road, state] {
      road->settle();
      return std::to_string(road->committed->modified.count({state, 1}));
    };
  // The base table's committed ids, as the case lists them (by objectid, in order).
  reads["rows of VYR.LOTS"] = [road] {
    road->settle();
    std::vector<int64_t> ids;
    for (const auto& row : road->committed->rows["VYR.LOTS"]) ids.push_back(std::atoll(row.at("OBJECTID").c_str()));
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
  };
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// editor1 registers PARCELS, editor2 looks for it; versioning turned on and off; row
// ids of two of editor1's connections; the registration deleted.
inline void script_registration_road(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}, {"3", "EDITOR1"}});
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                               "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (7, 'c')"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0)"}, {"NAME", "VARCHAR2(20)"}};
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "a"}, {"2", "b"}, {"7", "c"}})
      road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    return std::string();
  };
  road->user_texts[{"editor1", "GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT, UPDATE ON editor1.parcels TO "
                               "editor2"}] = [road = road.get()] {
    for (const char* right : {"SELECT", "UPDATE"}) road->made->grants.emplace("EDITOR2", "EDITOR1.PARCELS", right);
    return std::string();
  };
  // The table marked in the first of two closed children of state 0.
  auto& reads = case_admin_reads();
  reads["INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (1, 1)"] = [road] {
    road->modified.insert({1, 1});
    return std::string();
  };
  reads["DELETE FROM vyr.vyr_mvtables_modified"] = [road] {
    road->modified.clear();
    return std::string();
  };
  // A row added in state 0 and base row 2 deleted there.
  road->user_texts[{"editor1",
                    "INSERT INTO editor1.a1 (objectid, name, vyr_state_id) VALUES (9, 'z', 0); INSERT INTO "
                    "editor1.d1 (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, 0)"}] = [road = road.get()] {
    road->made->rows["EDITOR1.A1"].push_back({{"OBJECTID", "9"}, {"NAME", "z"}, {"VYR_STATE_ID", "0"}});
    road->made->rows["EDITOR1.D1"].push_back({{"VYR_STATE_ID", "0"}, {"VYR_DELETES_ROW_ID", "2"}, {"DELETED_AT", "0"}});
    return std::string();
  };
  road->on_ddl = [road = road.get()](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    for (const char* made : {"A1", "D1"}) {
      if (sql.rfind(std::string("CREATE TABLE EDITOR1.") + made, 0) == 0) {
        road->made->tables.emplace("EDITOR1", made);
        road->made->rows[std::string("EDITOR1.") + made];
        road->columns[std::string("EDITOR1.") + made] =
            made[0] == 'A' ? std::vector<MvRoadModel::Column>{{"OBJECTID", "NUMBER(38,0) NOT NULL"},
                                                              {"NAME", "VARCHAR2(20)"},
                                                              {"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"}}
                           : std::vector<MvRoadModel::Column>{{"DELETED_AT", "NUMBER(38,0) NOT NULL"},
                                                              {"VYR_DELETES_ROW_ID", "NUMBER(38,0) NOT NULL"},
                                                              {"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"}};
      }
      if (sql == std::string("DROP TABLE EDITOR1.") + made) {
        road->columns.erase(std::string("EDITOR1.") + made);
        road->made->tables.erase({"EDITOR1", made});
        road->made->rows.erase(std::string("EDITOR1.") + made);
      }
    }
  };
  road->user_texts[{"editor1", "SELECT count(*) FROM editor1.parcels"}] = [road = road.get()] {
    return std::to_string(road->made->rows["EDITOR1.PARCELS"].size());
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.PARCELS MODIFY (objectid NOT NULL)",
               "CREATE TABLE EDITOR1.A1 (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(20) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A1_stateid_ix1 on EDITOR1.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A1 TO VYR",
               // editor2 may change the table: all four rights on both companions.
               "GRANT SELECT,UPDATE, INSERT, DELETE ON EDITOR1.A1 TO EDITOR2",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D1_idx1 on EDITOR1.D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
               "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D1 TO VYR",
               "GRANT SELECT,UPDATE, INSERT, DELETE ON EDITOR1.D1 TO EDITOR2",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT UPDATE, INSERT, DELETE, SELECT ON EDITOR1.A1 to  EDITOR2",
               "GRANT UPDATE, INSERT, DELETE, SELECT ON EDITOR1.D1 to  EDITOR2",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.PARCELS TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               // The row-id sequence made by the owner's first draw, above the largest id 9.
               "CREATE SEQUENCE EDITOR1.R1 INCREMENT BY 16 START WITH 10 NOCYCLE ",
               "GRANT SELECT ON EDITOR1.R1 TO PUBLIC",
               // Versioning off: the companions go, the admin schema keeps SELECT only.
               "DROP TABLE EDITOR1.A1",
               "DROP TABLE EDITOR1.D1",
               "REVOKE DELETE,UPDATE,INSERT ON EDITOR1.PARCELS FROM VYR"};
  // The registry's stamps are read again once a second, as the case's waits assume.
  static const ServerConfigRows cfg = [] {
    ServerConfigRows rows;
    *rows.find("TLMINTERVAL") = "1";
    return rows;
  }();
  script_thread_start(s, "EDITOR1", "1", &cfg);
  script_thread_start(s, "EDITOR2", "2", &cfg);
  // editor1's second connection, for the row ids.
  script_thread_start(s, "EDITOR1", "3", &cfg);
  road->install(s);
}

// editor1 registers CODED0 to CODED5 with engine row ids in OBJECTID and asks for them
// multiversioned, on create or by an alter, with a multiversioned view or without: the
// first four carry a unique index on CODE, which the adds table would need a copy of, so
// the adds table made for them is dropped again and the request refused; the last two
// are versioned with adds and deletes tables.
inline void script_unique_index_refusal(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  for (int n = 0; n < 6; ++n) {
    const std::string table = "coded" + std::to_string(n);
    const std::string name = MvRoadModel::upper(table);
    const bool unique = n < 4;
    std::string text = "CREATE TABLE editor1." + table + " (objectid integer NOT NULL, code integer)";
    if (unique) text += "; CREATE UNIQUE INDEX " + table + "_uk ON editor1." + table + " (code)";
    road->user_texts[{"editor1", text}] = [road = road.get(), name, unique] {
      road->made->tables.emplace("EDITOR1", name);
      road->columns["EDITOR1." + name] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"CODE", "NUMBER(38,0)"}};
      road->made->rows["EDITOR1." + name];
      if (unique) road->indexes["EDITOR1." + name].emplace_back(name + "_UK", true, "CODE");
      return std::string();
    };
  }
  road->on_ddl = [road = road.get()](const std::string& sql) {
    static const vyr::testing::TextPattern made("CREATE TABLE EDITOR1\\.([AD][0-9]+) .*", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, made)) {
      road->made->tables.emplace("EDITOR1", m[1].str());
      road->made->rows["EDITOR1." + m[1].str()];
    }
    static const vyr::testing::TextPattern dropped("DROP TABLE EDITOR1\\.([AD][0-9]+)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, dropped)) {
      road->made->tables.erase({"EDITOR1", m[1].str()});
      road->made->rows.erase("EDITOR1." + m[1].str());
    }
    static const vyr::testing::TextPattern index("CREATE UNIQUE INDEX (R[0-9]+)_vyr_rowid_uk on EDITOR1\\.(CODED[0-9]) .*", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, index))
      road->indexes["EDITOR1." + m[2].str()].emplace_back(m[1].str() + "_VYR_ROWID_UK", true, "OBJECTID");
  };
  road->ddl = {
               "CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.CODED0 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A1 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A1_stateid_ix1 on EDITOR1.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (objectid,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A1 TO VYR",
               "DROP TABLE EDITOR1.A1",
               "CREATE UNIQUE INDEX R2_vyr_rowid_uk on EDITOR1.CODED1 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A2 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A2_stateid_ix1 on EDITOR1.A2 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A2 ADD CONSTRAINT A2_PK PRIMARY KEY (objectid,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A2 TO VYR",
               "DROP TABLE EDITOR1.A2",
               "CREATE UNIQUE INDEX R3_vyr_rowid_uk on EDITOR1.CODED2 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A3 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A3_stateid_ix1 on EDITOR1.A3 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A3 ADD CONSTRAINT A3_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A3 TO VYR",
               "DROP TABLE EDITOR1.A3",
               "CREATE UNIQUE INDEX R4_vyr_rowid_uk on EDITOR1.CODED3 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A4 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A4_stateid_ix1 on EDITOR1.A4 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A4 ADD CONSTRAINT A4_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A4 TO VYR",
               "DROP TABLE EDITOR1.A4",
               "CREATE UNIQUE INDEX R5_vyr_rowid_uk on EDITOR1.CODED4 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A5 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A5_stateid_ix1 on EDITOR1.A5 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A5 ADD CONSTRAINT A5_PK PRIMARY KEY (objectid,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A5 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D5 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT "
               "NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D5_idx1 on EDITOR1.D5 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D5 ADD CONSTRAINT D5_PK PRIMARY KEY "
               "(DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D5 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.CODED4 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE UNIQUE INDEX R6_vyr_rowid_uk on EDITOR1.CODED5 (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A6 (OBJECTID NUMBER(38,0) NOT NULL, CODE NUMBER(38,0) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A6_stateid_ix1 on EDITOR1.A6 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A6 ADD CONSTRAINT A6_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE "
               "0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A6 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D6 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT "
               "NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D6_idx1 on EDITOR1.D6 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D6 ADD CONSTRAINT D6_PK PRIMARY KEY "
               "(DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D6 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.CODED5 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1 registers LABELS and widens its TITLE through the server; editor2, who may
// only read LABELS, and a request naming the unregistered LOOSE are refused and change
// no column.
inline void script_registered_column_widened(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}});
  road->user_texts[{"editor1", "CREATE TABLE editor1.labels (objectid integer NOT NULL, title varchar(20)); "
                               "CREATE TABLE editor1.loose (objectid integer, title varchar(20)); "
                               "GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT ON editor1.labels TO "
                               "editor2"}] = [road = road.get()] {
    for (const char* table : {"LABELS", "LOOSE"}) {
      road->made->tables.emplace("EDITOR1", table);
      road->made->rows[std::string("EDITOR1.") + table];
    }
    road->columns["EDITOR1.LABELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"TITLE", "VARCHAR2(20)"}};
    road->columns["EDITOR1.LOOSE"] = {{"OBJECTID", "NUMBER(38,0)"}, {"TITLE", "VARCHAR2(20)"}};
    road->made->grants.emplace("EDITOR2", "EDITOR1.LABELS", "SELECT");
    return std::string();
  };
  // The size of TITLE as the table's columns hold it.
  for (const char* table : {"labels", "loose"})
    road->user_texts[{"editor1", std::string("SELECT character_maximum_length FROM information_schema.columns WHERE "
                                             "table_schema = 'editor1' AND table_name = '") +
                                     table + "' AND column_name = 'title'"}] = [road = road.get(), table] {
      for (const MvRoadModel::Column& c : road->columns["EDITOR1." + MvRoadModel::upper(table)])
        if (c.name == "TITLE") {
          const size_t open = c.type.find('(');
          return open == std::string::npos ? std::string("ERROR: no size") : c.type.substr(open + 1, c.type.find(')') - open - 1);
        }
      return std::string("ERROR: no column TITLE");
    };
  road->on_ddl = [road = road.get()](const std::string& sql) {
    static const vyr::testing::TextPattern index("CREATE UNIQUE INDEX (R[0-9]+)_vyr_rowid_uk on EDITOR1\\.LABELS .*", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, index)) road->indexes["EDITOR1.LABELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    // The owner's change: the client works in Unicode strings, so TITLE becomes national.
    if (sql == "ALTER TABLE EDITOR1.LABELS MODIFY (TITLE NVARCHAR2(40))")
      for (MvRoadModel::Column& c : road->columns["EDITOR1.LABELS"])
        if (c.name == "TITLE") c.type = "NVARCHAR2(40)";
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.LABELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.LABELS MODIFY (TITLE NVARCHAR2(40))"};
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  road->install(s);
}

// editor1 registers PARCELS and writes, lists, changes and deletes a metadata row of it;
// editor2 sees none and may write none.
inline void script_metadata_rows(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}});
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer, name varchar(20))"}] =
      [road = road.get()] {
        road->made->tables.emplace("EDITOR1", "PARCELS");
        road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0)"}, {"NAME", "VARCHAR2(20)"}};
        road->made->rows["EDITOR1.PARCELS"];
        return std::string();
      };
  // METADATA's rows by record id: class, property, value, object name and owner.
  struct Metadata {
    std::map<int64_t, std::map<std::string, std::string>> rows;
    int64_t next = 1;
  };
  auto meta = std::make_shared<Metadata>();
  road->case_forms = [road = road.get(), meta](const std::string& sql, std::vector<std::string>* cols,
                                               vyr::oci::ScriptedCall* c) {
    if (sql == "SELECT VYR.METADATA_ID_GENERATOR.NEXTVAL FROM dual") {
      *cols = {"NEXTVAL NUMBER"};
      if (c) c->rows.push_back({std::to_string(meta->next++)});
      return true;
    }
    // The rows a list gives, in record order.
    static const std::string list = "SELECT record_id, object_name, NULL, object_owner, object_type, class_name, "
                                    "property, prop_value, description, creation_date FROM VYR.METADATA WHERE ";
    const auto listed = [&](const std::function<bool(const std::map<std::string, std::string>&)>& keep) {
      *cols = {"RECORD_ID NUMBER(38,0)", "OBJECT_NAME", "NULL", "OBJECT_OWNER", "OBJECT_TYPE NUMBER(38,0)",
               "CLASS_NAME", "PROPERTY", "PROP_VALUE", "DESCRIPTION", "CREATION_DATE DATE"};
      if (!c) return;
      for (const auto& [id, row] : meta->rows)
        if (keep(row))
          c->rows.push_back({std::to_string(id), row.at("OBJECT_NAME"), "<null>", row.at("OBJECT_OWNER"), "1",
                             row.at("CLASS_NAME"), row.at("PROPERTY"), row.at("PROP_VALUE"), "<null>",
                             "2026-12-30 08:00:00"});
    };
    if (sql == list + "object_name = :object_name AND object_owner = :object_owner ORDER BY record_id") {
      if (c && !road->binds(*c, {{":OBJECT_NAME", "PARCELS"}, {":OBJECT_OWNER", "EDITOR1"}})) return true;
      listed([&](const auto& row) {
        return row.at("OBJECT_NAME") == c->value(":OBJECT_NAME") && row.at("OBJECT_OWNER") == c->value(":OBJECT_OWNER");
      });
      return true;
    }
    if (sql == list + "record_id = :record_id") {
      if (c && !road->binds(*c, {{":RECORD_ID", "1"}})) return true;
      listed([&](const auto&) { return true; });
      if (c) std::erase_if(c->rows, [&](const auto& row) { return row[0] != c->value(":RECORD_ID"); });
      return true;
    }
    // A client's condition, ANDed with the connected user's ownership.
    static const vyr::testing::TextPattern owned("(SELECT count\\(\\*\\) FROM VYR\\.METADATA WHERE |" +
                                  vyr::testing::text_replace(list, vyr::testing::TextPattern("[()*.]"), "\\$&") +
                                  ")\\(object_owner = '([A-Z0-9]+)' AND \\(property = 'source'\\)\\)( ORDER BY record_id)?", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, owned)) {
      const std::string owner = m[2];
      const auto keep = [&](const std::map<std::string, std::string>& row) {
        return row.at("OBJECT_OWNER") == owner && row.at("PROPERTY") == "source";
      };
      if (m[1].str() != list) {
        *cols = {"COUNT NUMBER"};
        int64_t n = 0;
        for (const auto& [id, row] : meta->rows) n += keep(row);
        if (c) c->rows.push_back({std::to_string(n)});
        return true;
      }
      listed(keep);
      return true;
    }
    if (sql == "SELECT count(*) FROM VYR.METADATA WHERE object_name = :object_name") {
      *cols = {"COUNT NUMBER"};
      if (!c || !road->binds(*c, {{":OBJECT_NAME", "PARCELS"}})) return true;
      int64_t n = 0;
      for (const auto& [id, row] : meta->rows) n += row.at("OBJECT_NAME") == c->value(":OBJECT_NAME");
      c->rows.push_back({std::to_string(n)});
      return true;
    }
    const auto wrote = [&](const char* call) {
      return sql.find(std::string("VYR.metadata_util.") + call + " (metadata);") != std::string::npos;
    };
    if (sql.rfind("BEGIN /* Wendal plsql */ VYR.metadata_util.delete_metadata (:record_list);", 0) == 0) {
      cols->clear();
      if (!c || !road->binds(*c, {{":RECORD_LIST", "[1]"}})) return true;
      for (const std::string& id : plsql_table_elements(c->value(":RECORD_LIST"))) meta->rows.erase(std::atoll(id.c_str()));
      c->output(":sql_code", "0");
      return true;
    }
    const bool insert = sql.rfind("DECLARE metadata  VYR.metadata_util.metadata_record_list_t;", 0) == 0 &&
                        wrote("insert_metadata");
    const bool update =
        sql.rfind("DECLARE metadata  VYR.metadata_util.metadata_record_t;", 0) == 0 && wrote("update_metadata");
    if (insert || update) {
      cols->clear();
      std::map<std::string, std::string> want = {{":RECORD_ID", "1"}, {":CLASS_NAME", "survey"},
                                                 {":DESCRIPTION", "<null>"}, {":PROPERTY", "source"},
                                                 {":PROP_VALUE", insert ? "field" : "office"}};
      if (insert) want.insert({{":OBJECT_NAME", "PARCELS"}, {":OBJECT_OWNER", "EDITOR1"}, {":OBJECT_TYPE", "1"}});
      if (!c || !road->binds(*c, want)) return true;
      const int64_t id = std::atoll(c->value(":RECORD_ID").c_str());
      if (insert == (meta->rows.count(id) > 0)) {
        c->output(":sql_code", "-20001");
        return true;
      }
      auto& row = meta->rows[id];
      for (const auto& [bind, value] : want)
        if (bind != ":RECORD_ID" && bind != ":OBJECT_TYPE" && bind != ":DESCRIPTION") row[bind.substr(1)] = value;
      c->output(":sql_code", "0");
      return true;
    }
    return false;
  };
  auto& reads = case_admin_reads();
  reads["SELECT object_owner FROM vyr.vyr_metadata WHERE property = 'source'"] = [meta] {
    std::string out;
    for (const auto& [id, row] : meta->rows)
      if (row.at("PROPERTY") == "source") out += row.at("OBJECT_OWNER");
    return out;
  };
  reads["SELECT count(*) FROM vyr.vyr_metadata WHERE property = 'source'"] = [meta] {
    int64_t n = 0;
    for (const auto& [id, row] : meta->rows) n += row.at("PROPERTY") == "source";
    return std::to_string(n);
  };
  for (int64_t id = 1; id < 4; ++id)
    reads["SELECT prop_value FROM vyr.vyr_metadata WHERE record_id = " + std::to_string(id)] = [meta, id] {
      const auto found = meta->rows.find(id);
      return found == meta->rows.end() ? std::string() : found->second.at("PROP_VALUE");
    };
  road->ddl = {};
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  road->install(s);
}

// editor1 registers PARCELS, which carries an index on NAME, and rebuilds the table's
// indexes twice: each rebuild makes the index anew.
inline void script_index_rebuild(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                               "CREATE INDEX parcels_name ON editor1.parcels (name); "
                               "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    road->indexes["EDITOR1.PARCELS"].emplace_back("PARCELS_NAME", false, "NAME");
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "a"}, {"2", "b"}})
      road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    return std::string();
  };
  // The index's builds so far: what stands for its storage's identity.
  auto builds = std::make_shared<int>(1);
  case_admin_reads()["SELECT relfilenode FROM pg_class WHERE relname = 'parcels_name'"] = [builds] {
    return std::to_string(*builds);
  };
  case_admin_reads()["SELECT indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = "
                     "'parcels_name'"] = [] { return std::string("t"); };
  road->on_ddl = [road = road.get(), builds](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    if (sql.find("PARCELS_NAME REBUILD") != std::string::npos) ++*builds;
  };
  // The table's indexes with their kinds: plain B-tree ones here.
  road->case_forms = [road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                         vyr::oci::ScriptedCall* c) {
    if (sql != "SELECT index_name, index_type, ityp_owner, ityp_name FROM ALL_INDEXES WHERE owner = :owner AND "
               "table_name = :table_name")
      return false;
    *cols = {"INDEX_NAME", "INDEX_TYPE", "ITYP_OWNER", "ITYP_NAME"};
    if (!c || !road->binds(*c, {{":OWNER", "EDITOR1"}, {":TABLE_NAME", "PARCELS"}})) return true;
    for (const auto& [name, unique, column] : road->indexes["EDITOR1.PARCELS"])
      c->rows.push_back({name, "NORMAL", "<null>", "<null>"});
    return true;
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               // Twice: every index of the table, the row-id index included.
               "ALTER INDEX EDITOR1.PARCELS_NAME REBUILD COMPUTE STATISTICS NOLOGGING",
               "ALTER INDEX EDITOR1.R1_VYR_ROWID_UK REBUILD COMPUTE STATISTICS NOLOGGING",
               "ALTER INDEX EDITOR1.PARCELS_NAME REBUILD COMPUTE STATISTICS NOLOGGING",
               "ALTER INDEX EDITOR1.R1_VYR_ROWID_UK REBUILD COMPUTE STATISTICS NOLOGGING"};
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// The cases that run over the road's model, by "Suite.Case".
inline const std::map<std::string, CaseScript>& mv_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"VersionsOnOracle.EditsAfterASaveAreSavedByTheNextSave", script_edits_after_a_save},
      {"VersionsOnOracle.ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote", script_two_saves},
      {"VersionsOnOracle.ASaveThatDoesNotCommitKeepsItsMarks", script_save_without_commit},
      {"ServerOnOracle.RegistrationRoadOfTwoUsers", script_registration_road},
      {"ServerOnOracle.MultiversioningRefusesATableWithAUniqueIndex", script_unique_index_refusal},
      {"TablesOnOracle.RegisteredColumnAlterWidensTheColumn", script_registered_column_widened},
      {"CatalogOnOracle.MetadataRowsOfARegisteredTable", script_metadata_rows},
      {"ConfigOnOracle.IndexRebuildOfARegisteredTable", script_index_rebuild},
  };
  return table;
}

}  // namespace vyr::ora::testing

#include "test_bed/ora_versioned_read_model.h"
#include "vyr/testing/sql_model.h"
