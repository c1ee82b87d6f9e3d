// The engine's tables and first rows in a scripted bed's model of its DBMS
// (vyr/testing/sql_model.h) as the back-end's own installation makes them: the set-up
// driver's install transcript (tests/support/setup_transcript.h's format, pinned by the
// back-end's set-up road test) read for the statements that leave something in the
// database, and played on the model at a case's start.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "vyr/odbc/scripted_model.h"
#include "vyr/testing/sql_model.h"

namespace vyr::testing {

// One statement of the install's transcript that leaves something in the database,
// with the values of each of its executions.
struct InstallStep {
  std::string sql;
  std::vector<std::vector<std::string>> binds;  // "~" is NULL
};

// The statements of the transcript that begin with one of `heads` (those that make
// tables and rows): those it answers without a failure; a statement with markers that
// was prepared and never run left out.
inline std::vector<InstallStep> install_steps(const std::string& path, const std::vector<std::string>& heads,
                                              std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return {};
  }
  std::vector<InstallStep> steps;
  std::string line;
  bool keep = false;
  auto wanted = [&](const std::string& sql) {
    for (const std::string& head : heads)
      if (sql.rfind(head, 0) == 0) return true;
    return false;
  };
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[0] == '#') continue;
    const std::string rest = line.substr(2);
    switch (line[0]) {
      case 'E':
        keep = wanted(rest);
        if (keep) steps.push_back({rest, {}});
        break;
      case 'F':
      case 'P':
        if (keep) steps.pop_back();
        keep = false;
        break;
      case 'B':
        if (keep) {
          std::vector<std::string> values;
          size_t at = 0;
          for (size_t bar; (bar = rest.find('|', at)) != std::string::npos; at = bar + 1)
            values.push_back(rest.substr(at, bar - at));
          values.push_back(rest.substr(at));
          steps.back().binds.push_back(values);
        }
        break;
      default: break;
    }
  }
  std::erase_if(steps, [](const InstallStep& s) { return s.binds.empty() && s.sql.find('?') != std::string::npos; });
  return steps;
}

// The steps run on the model as `user`, each execution with its values ("~" and an
// output marker's "<out>" NULL): "" or the first the model cannot read or refuses.
inline std::string play_install_steps(SqlModel& model, const std::vector<InstallStep>& steps, const std::string& user) {
  for (const InstallStep& step : steps) {
    std::vector<std::vector<std::string>> runs = step.binds;
    if (runs.empty()) runs.emplace_back();
    for (const std::vector<std::string>& values : runs) {
      std::vector<vyr::odbc::ScriptedValue> bound;
      for (const std::string& v : values) {
        vyr::odbc::ScriptedValue b;
        b.null = v == "~" || v == "<out>";
        if (!b.null) b.bytes = v;
        bound.push_back(b);
      }
      const vyr::odbc::ScriptedAnswer a = model.execute(step.sql, bound, user);
      if (!a.known) return "the install's " + step.sql + ": " + a.why;
      if (a.fails) return "the install's " + step.sql + ": " + a.message;
    }
  }
  return "";
}

}  // namespace vyr::testing
