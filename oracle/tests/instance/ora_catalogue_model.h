// A small model of the admin schema's tables for the installation's tests: a query of a
// table it lacks fails with ORA-942, a CREATE TABLE adds the table (or fails with the
// code the test gave it), a DROP removes it; every other statement succeeds. The
// statements that changed something are logged in order.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

class CatalogueModel {
 public:
  std::set<std::string> tables;  // upper case, without owner
  std::vector<std::string> changes;  // "CREATE TABLE STATES", "GRANT ...", in order
  std::set<std::string> sequences;
  int count_answer = 1;  // what every SELECT COUNT(...) answers  // upper case, without owner
  std::vector<std::string> refused;  // the queries answered with ORA-942
  std::string fail_create;           // a table whose CREATE fails, with this code
  int fail_code = 1031;
  // The release row VYR.VERSION answers (none: the table is empty).
  std::vector<const char*> release_row{"10", "3", "0", "10.3.1 kwexstore", "103006", "93001"};

  // Asked first; true when it answered the call itself.
  std::function<bool(vyr::oci::ScriptedCall&)> before;

  void install(vyr::oci::ScriptedOci& script) {
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (upper(sql).find("FROM VYR.VERSION") != std::string::npos) {
            *columns = {"MAJOR", "MINOR", "BUGFIX", "DESCRIPTION", "RELEASE", "VYRSVR_REL_LOW"};
          } else if (upper(sql).rfind("SELECT CONFIG_STRING FROM ", 0) == 0) {
            *columns = {"CONFIG_STRING NCLOB"};  // as a new DBTUNE declares it
          } else if (const std::string list = select_list(upper(sql)); !list.empty()) {
            // A plain column list describes as those columns.
            columns->clear();
            size_t at = 0;
            for (size_t comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
              columns->push_back(trimmed(list.substr(at, comma - at)));
            columns->push_back(trimmed(list.substr(at)));
          } else {
            *columns = {"X"};
          }
          return true;
        },
        [this](vyr::oci::ScriptedCall& c) { answer(c); }, true);
  }

  // The tables every installation step makes, all present.
  void all_present() {
    for (const char* t : {"VERSION", "SPATIAL_REFERENCES", "GEOMETRY_COLUMNS", "LAYERS", "METADATA", "RASTER_COLUMNS",
                          "TABLE_REGISTRY", "COLUMN_REGISTRY", "STATES", "VERSIONS", "MVTABLES_MODIFIED",
                          "STATE_LINEAGES", "LOCATORS", "VYR_XML_COLUMNS", "VYR_XML_INDEX_TAGS", "VYR_XML_INDEXES",
                          "VYR_XML_TAGS", "INSTANCES", "VYR_ARCHIVES", "VYR_LAYER_STATS", "LINEAGES_MODIFIED",
                          "SERVER_CONFIG", "DBTUNE", "VYR_LOGFILE_POOL"})
      tables.insert(t);
    for (const char* q : {"STATE_ID_GENERATOR_NC", "INSTANCE_ID_GENERATOR"}) sequences.insert(q);
  }
  // The tables made, in order.
  std::vector<std::string> created() const {
    std::vector<std::string> out;
    for (const std::string& c : changes)
      if (c.rfind("CREATE TABLE ", 0) == 0) out.push_back(c.substr(13));
    return out;
  }

 private:
  static std::string upper(std::string s) {
    for (char& ch : s)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
  }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The select list of a plain "SELECT a, b FROM ..." (no expression, no '*'), else empty.
  static std::string select_list(const std::string& u) {
    if (u.rfind("SELECT ", 0) != 0) return {};
    const size_t from = u.find(" FROM ");
    if (from == std::string::npos) return {};
    const std::string list = u.substr(7, from - 7);
    if (list.find_first_of("(*.'") != std::string::npos || list.find("DISTINCT") != std::string::npos) return {};
    return list;
  }
  // The object name at pos: owner dropped, up to a blank, '(' or ','.
  static std::string name_at(const std::string& u, size_t pos) {
    while (pos < u.size() && u[pos] == ' ') ++pos;
    size_t end = pos;
    while (end < u.size() && u[end] != ' ' && u[end] != '(' && u[end] != ',' && u[end] != ';') ++end;
    std::string name = u.substr(pos, end - pos);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }
  static bool catalogue_view(const std::string& name) {
    return name == "DUAL" || name.rfind("ALL_", 0) == 0 || name.rfind("USER_", 0) == 0 ||
           name.rfind("DBA_", 0) == 0;
  }
  void answer(vyr::oci::ScriptedCall& c) {
    if (before && before(c)) return;
    const std::string u = upper(c.sql);
    if (u.rfind("SELECT", 0) == 0) {
      // A sequence's value: there, or ORA-2289.
      const size_t val = u.find(".CURRVAL FROM DUAL") != std::string::npos ? u.find(".CURRVAL FROM DUAL")
                                                                           : u.find(".NEXTVAL FROM DUAL");
      if (val != std::string::npos) {
        std::string seq = u.substr(7, val - 7);
        const size_t dot = seq.rfind('.');
        if (dot != std::string::npos) seq = seq.substr(dot + 1);
        if (!sequences.count(seq)) {
          c.error = 2289;
          c.error_message = "sequence does not exist";
        } else if (!c.describe_only) {
          c.rows.push_back({"1"});
        }
        return;
      }
      if (u.rfind("SELECT SYSDATE FROM DUAL", 0) == 0) {
        if (!c.describe_only) c.rows.push_back({"2026-01-01 00:00:00"});
        return;
      }
      const size_t from = u.find(" FROM ");
      if (from == std::string::npos) return;
      // Every table of a plain FROM list must be there (a subquery is not looked into).
      size_t pos = from + 6;
      for (;;) {
        while (pos < u.size() && u[pos] == ' ') ++pos;
        if (pos >= u.size() || u[pos] == '(') break;
        const std::string name = name_at(u, pos);
        if (!catalogue_view(name) && !tables.count(name)) {
          refused.push_back(c.sql);
          c.error = 942;
          c.error_message = "table or view does not exist";
          return;
        }
        pos = u.find_first_of(" ,", pos);
        if (pos == std::string::npos) break;
        while (pos < u.size() && u[pos] == ' ') ++pos;
        // An alias, unless the word starts the next clause.
        const size_t word_end = u.find_first_of(" ,", pos);
        const std::string word = u.substr(pos, word_end == std::string::npos ? std::string::npos : word_end - pos);
        if (pos < u.size() && u[pos] != ',' && word != "WHERE" && word != "ORDER" && word != "GROUP" &&
            word != "UNION" && word != "FOR") {
          pos = word_end == std::string::npos ? u.size() : word_end;
          while (pos < u.size() && u[pos] == ' ') ++pos;
        }
        if (pos >= u.size() || u[pos] != ',') break;
        ++pos;
      }
      // A count of catalogue rows finds what it looks for (an index, a column).
      if (u.rfind("SELECT COUNT(", 0) == 0) {
        if (!c.describe_only) c.rows.push_back({std::to_string(count_answer)});
        return;
      }
      if (name_at(u, from + 6) == "VERSION" && !release_row.empty()) {
        std::vector<std::string> row(release_row.begin(), release_row.end());
        c.rows.push_back(row);
      }
      return;
    }
    if (u.rfind("CREATE TABLE ", 0) == 0) {
      const std::string name = name_at(u, 13);
      if (name == fail_create) {
        c.error = fail_code;
        c.error_message = "insufficient privileges";
        return;
      }
      if (tables.count(name)) {
        c.error = 955;
        c.error_message = "name is already used by an existing object";
        return;
      }
      tables.insert(name);
      changes.push_back("CREATE TABLE " + name);
      return;
    }
    if (u.rfind("CREATE SEQUENCE ", 0) == 0) {
      const std::string name = name_at(u, 16);
      if (!sequences.insert(name).second) {
        c.error = 955;
        c.error_message = "name is already used by an existing object";
        return;
      }
      changes.push_back("CREATE SEQUENCE " + name);
      return;
    }
    if (u.rfind("DROP TABLE ", 0) == 0) {
      const std::string name = name_at(u, 11);
      if (!tables.erase(name)) {
        c.error = 942;
        c.error_message = "table or view does not exist";
        return;
      }
      changes.push_back("DROP TABLE " + name);
      return;
    }
    if (u.rfind("BEGIN", 0) == 0 || u.rfind("DECLARE", 0) == 0) {
      c.output(":SQL_CODE", "0");
      return;
    }
    changes.push_back(u.substr(0, u.find(' ', u.find(' ') + 1)));
  }
};

}  // namespace vyr::ora::testing
