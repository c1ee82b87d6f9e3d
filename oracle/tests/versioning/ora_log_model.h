// A small model of an owner's temporary log files over the scripted client: the GIS
// catalogue rows and the shared data table's ids, answering every log-file statement
// except the changes of other tables, which the case checks itself, so that a case
// scripts only its own statements and can see that no log file is left behind.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

struct LogModel {
  struct Row {
    std::string id, data_id, reg_id, flags, tag;
  };
  std::map<std::string, Row> catalogue;                 // by name
  std::map<std::string, std::vector<std::string>> ids;  // the blocks written, by data id
  int next_id = 41;
  std::vector<std::string> selects;  // the INSERT ... SELECTs into the data table
  std::vector<std::map<std::string, std::string>> select_binds;
  std::string owner = "GIS";  // whose catalogue and data table
  // Called for each write of ids into the data table (a block or an INSERT ... SELECT),
  // for a case that keeps the ids elsewhere too.
  std::function<void(vyr::oci::ScriptedCall&)> on_data;

  void install(vyr::oci::ScriptedOci& script) {
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          // The table's own statements are the case's to check, whatever they join.
          if (sql.find("vyr_logfile") == std::string::npos) return false;
          const std::string own = owner + ".vyr_logfile";
          for (const char* change : {"INSERT INTO ", "DELETE FROM "})
            if (sql.rfind(change, 0) == 0 && sql.compare(12, own.size(), own) != 0) return false;
          // Reads of the catalogue, its sequence and its data table, not the case's joins.
          if (sql.rfind("SELECT ", 0) == 0 && sql.rfind("SELECT logfile_", 0) != 0 &&
              sql.rfind("SELECT " + own, 0) != 0)
            return false;
          if (sql.rfind("SELECT logfile_name", 0) == 0)
            for (int i = 0; i < 10; ++i) columns->push_back("C" + std::to_string(i));
          else if (sql.rfind("SELECT", 0) == 0)
            columns->push_back("C");
          return true;
        },
        [this](vyr::oci::ScriptedCall& c) {
          const std::string& sql = c.sql;
          if (sql.rfind("SELECT logfile_name", 0) == 0) {
            const auto it = catalogue.find(c.value(":log_name"));
            if (it != catalogue.end())
              c.rows.push_back({it->first, it->second.id, it->second.data_id, it->second.reg_id, it->second.flags,
                                it->second.tag, "<null>", "<null>", "<null>", "<null>"});
          } else if (sql.find("NEXTVAL") != std::string::npos) {
            c.rows.push_back({std::to_string(next_id++)});
          } else if (sql.rfind("INSERT INTO " + owner + ".vyr_logfiles ", 0) == 0) {
            catalogue[c.value(":name")] = {c.value(":id"), c.value(":data_id"), c.value(":reg_id"),
                                                c.value(":flags"), c.value(":ses_tag")};
          } else if (sql.find("FORALL") != std::string::npos) {
            std::string rows = c.value(":row_id");
            ids[c.value(":data_id").substr(1, c.value(":data_id").find_first_of(",]") - 1)].push_back(rows);
            if (on_data) on_data(c);
          } else if (sql.rfind("INSERT INTO " + owner + ".vyr_logfile_data", 0) == 0) {
            selects.push_back(sql);
            select_binds.push_back(c.bound);
            if (on_data) on_data(c);
          } else if (sql.rfind("DELETE FROM " + owner + ".vyr_logfiles", 0) == 0) {
            long gone = 0;
            for (auto it = catalogue.begin(); it != catalogue.end();)
              if (it->second.id == c.value(":lf_id") || it->first == c.value(":log_name")) {
                it = catalogue.erase(it);
                ++gone;
              } else {
                ++it;
              }
            c.row_count = gone;
          }
        });
  }
};

}  // namespace vyr::ora::testing
