// A small store of smart large objects the DBMS a test plays keeps: the large-object
// routines' calls answered from it (objects by pointer, open descriptors by number) and
// every call it saw, for the tests that write or read long values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "connection/ifx_large_objects.h"
#include "vyr/odbc/scripted.h"
#include "vyr/odbc/scripted_model.h"

namespace ifxtest {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// The DBMS's objects by pointer, open descriptors by number, and every call it saw.
class LoStore : public vyr::odbc::ScriptedModel {
 public:
  ScriptedAnswer prepare(const std::string& sql) override {
    ScriptedAnswer a;
    a.known = sql.rfind("{call ifx_lo_", 0) == 0 || sql == "{? = call  ifx_lo_open(?, ?)}";
    a.why = "not a large-object routine";
    return a;
  }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& v, const std::string&) override {
    std::string line = sql;
    for (const ScriptedValue& x : v) line += " [" + (x.null ? std::string("<null>") : x.bytes) + "]";
    calls.push_back(line);
    ScriptedAnswer a;
    a.known = true;
    if (!refuse.empty() && sql.find(refuse) != std::string::npos) {
      a.fails = true;
      a.sqlstate = "HY000";
      a.native = -9810;
      a.message = "smart large object refused";
      return a;
    }
    const auto routine = [&](const char* name) { return sql.find(name) != std::string::npos; };
    if (routine("ifx_lo_def_create_spec")) {
      a.outputs[1] = "spec";
    } else if (routine("ifx_lo_col_info")) {
      a.outputs[2] = v[0].bytes == "ann.docs.body" ? "colspec" : "?";
    } else if (routine("ifx_lo_create")) {
      const std::string pointer = "lo" + std::to_string(++made);
      objects[pointer] = "";
      open[++fds] = pointer;
      a.outputs[3] = pointer;
      a.outputs[4] = std::to_string(fds);
    } else if (routine("ifx_lo_write")) {
      objects[open[std::stoi(v[0].bytes)]] = v[1].bytes;
    } else if (routine("ifx_lo_open")) {
      open[++fds] = v[1].bytes;
      a.outputs[1] = std::to_string(fds);
    } else if (routine("ifx_lo_stat_size")) {
      a.outputs[2] = std::to_string(objects[open[std::stoi(v[0].bytes.substr(4))]].size());
    } else if (routine("ifx_lo_stat")) {
      a.outputs[2] = "stat" + v[0].bytes;
    } else if (routine("ifx_lo_read")) {
      a.outputs[2] = objects[open[std::stoi(v[0].bytes)]];
    } else if (routine("ifx_lo_close")) {
      open.erase(std::stoi(v[0].bytes));
    }
    return a;
  }
  std::map<std::string, std::string> objects;
  std::map<int, std::string> open;
  std::vector<std::string> calls;
  std::string refuse;  // the routine the DBMS refuses
  int made = 0, fds = 0;
};

// The driver's sizes of an object's storage descriptor, pointer and status, and the store
// answering the large-object routines.
inline void use_lo_store(vyr::odbc::ScriptedOdbc& odbc, LoStore* store) {
  odbc.info_number(vyr::informix::kInfoLoSpecLength, 16);
  odbc.info_number(vyr::informix::kInfoLoPointerLength, 8);
  odbc.info_number(vyr::informix::kInfoLoStatusLength, 12);
  odbc.model(store);
}

}  // namespace ifxtest
