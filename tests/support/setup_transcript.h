// The set-up driver's transcripts over the scripted ODBC driver, for every CLI build: a
// file of the statements one run sends in order with the DBMS's answers, read into the
// driver's script, and the check that a rerun over an installed instance wrote nothing.
//
// One line a step: "E <statement>" expected next; of that statement "R <v>|<v>..." a
// row ("~" is NULL), "C <name>|<sql type>|<size>[|<digits>]" a described column,
// "F <state>|<native>|<message>" its failure at execute, "P ..." at prepare, "N <rows>"
// its row count (0: it touches no row), "O <n>|<value>" an output parameter, "B <v>|<v>..."
// the values one execution binds ("~" is NULL, "<out>" an output marker); "#" starts a
// comment. Any other letter is the build's own step, handed to its reader. A "{name}" in
// a line is replaced by the value the caller gives for it (a path of the run, say).
#pragma once

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vyr/odbc/scripted.h"

namespace vyr::testing {

inline std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) out.push_back(part);
  if (!text.empty() && text.back() == by) out.push_back("");
  return out;
}

struct TranscriptReading {
  // The build's own steps: the step's letter and the rest of its line; false (with why)
  // when it does not know the letter or cannot give the step.
  std::function<bool(char kind, const std::string& rest, std::string* why)> own_step;
  // The statements the transcript says touch no row (an "N 0" after them).
  std::set<std::string>* touching_no_row = nullptr;
  std::map<std::string, std::string> values;
};

inline bool load_transcript(vyr::odbc::ScriptedOdbc& odbc, const std::string& path, std::string* why,
                            const TranscriptReading& reading = {}) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::string line;
  int n = 0;
  std::string last;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    for (const auto& [name, value] : reading.values)
      for (size_t at; (at = line.find("{" + name + "}")) != std::string::npos;) line.replace(at, name.size() + 2, value);
    const char kind = line[0];
    const std::string rest = line.size() > 2 ? line.substr(2) : "";
    const std::vector<std::string> f = split(rest, '|');
    switch (kind) {
      case 'E':
        odbc.expect(rest.c_str());
        last = rest;
        break;
      case 'R': {
        std::vector<const char*> values;
        for (const std::string& v : f) values.push_back(v == "~" ? nullptr : v.c_str());
        odbc.row(values);
        break;
      }
      case 'C':
        odbc.column(f.at(0).c_str(), std::atoi(f.at(1).c_str()), std::atol(f.at(2).c_str()),
                    f.size() > 3 ? std::atoi(f[3].c_str()) : 0, true);
        break;
      case 'F': odbc.fail(f.at(0).c_str(), std::atoi(f.at(1).c_str()), f.at(2).c_str()); break;
      case 'P': odbc.fail_prepare(f.at(0).c_str(), std::atoi(f.at(1).c_str()), f.at(2).c_str()); break;
      case 'N':
        odbc.row_count(std::atol(rest.c_str()));
        if (reading.touching_no_row && std::atol(rest.c_str()) == 0) reading.touching_no_row->insert(last);
        break;
      case 'O': odbc.output(std::atoi(f.at(0).c_str()), f.at(1).c_str()); break;
      case 'B': {
        std::vector<std::string> values;
        for (const std::string& v : f) values.push_back(v == "~" ? "<null>" : v);
        odbc.binds(values);
        break;
      }
      default: {
        std::string own;
        if (!reading.own_step || !reading.own_step(kind, rest, &own)) {
          *why = path + ":" + std::to_string(n) + ": " + (own.empty() ? "unknown step" : own);
          return false;
        }
      }
    }
  }
  return true;
}

// The statements of a rerun that changed something: a DDL statement, a grant, an insert,
// or a delete or update the transcript does not say touches no row. One a line.
inline std::string rerun_changes(const std::string& statements, const std::set<std::string>& touching_no_row) {
  std::string changes;
  std::istringstream sent(statements);
  for (std::string line; std::getline(sent, line);) {
    std::string head = line.substr(0, line.find(' '));
    for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
    bool change = false;
    for (const char* word : {"CREATE", "ALTER", "DROP", "GRANT", "REVOKE", "INSERT", "TRUNCATE"})
      change = change || head == word;
    if ((head == "DELETE" || head == "UPDATE") && !touching_no_row.count(line)) change = true;
    if (change) changes += line + "\n";
  }
  return changes;
}

}  // namespace vyr::testing
