// XML columns as the scripted Oracle database answers them: the engine's XML catalogue
// (VYR_XML_INDEXES, VYR_XML_INDEX_TAGS, VYR_XML_COLUMNS), written by xml_util's blocks
// from the values bound and read by the back-end's queries and the case's own reads on
// the road's embedded SQL engine.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_versioned_read_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

struct XmlModel {
  MvRoadModel* road = nullptr;

  static constexpr const char* kIndexes = "VYR.VYR_XML_INDEXES";
  static constexpr const char* kTags = "VYR.VYR_XML_INDEX_TAGS";
  static constexpr const char* kColumns = "VYR.VYR_XML_COLUMNS";

  // The catalogue's tables, empty, and the admin's id generators.
  void install_catalogue() {
    road->columns[kIndexes] = {{"INDEX_ID", "NUMBER(38,0) NOT NULL"},
                               {"OWNER", "NVARCHAR2(32) NOT NULL"},
                               {"INDEX_NAME", "NVARCHAR2(160) NOT NULL"},
                               {"INDEX_TYPE", "NUMBER(38,0) NOT NULL"},
                               {"DESCRIPTION", "NVARCHAR2(64)"}};
    road->columns[kTags] = {{"INDEX_ID", "NUMBER(38,0) NOT NULL"}, {"TAG_ID", "NUMBER(38,0) NOT NULL"},
                            {"TAG_NAME", "NVARCHAR2(1024) NOT NULL"}, {"DATA_TYPE", "NUMBER(38,0) NOT NULL"},
                            {"TAG_ALIAS", "NUMBER(38,0)"}, {"DESCRIPTION", "NVARCHAR2(64)"},
                            {"IS_EXCLUDED", "NUMBER(38,0) NOT NULL"}};
    road->columns[kColumns] = {{"COLUMN_ID", "NUMBER(38,0) NOT NULL"}, {"REGISTRATION_ID", "NUMBER(38,0) NOT NULL"},
                               {"COLUMN_NAME", "NVARCHAR2(32) NOT NULL"}, {"INDEX_ID", "NUMBER(38,0)"},
                               {"MINIMUM_ID", "NUMBER(38,0)"}, {"CONFIG_KEYWORD", "NVARCHAR2(32)"},
                               {"XFLAGS", "NUMBER(38,0) NOT NULL"}};
    for (const char* t : {kIndexes, kTags, kColumns}) {
      road->made->tables.emplace("VYR", std::string(t).substr(4));
      road->made->rows[t];
    }
    for (const char* g : {"VYR.XML_INDEX_ID_GENERATOR", "VYR.XML_TAG_ID_GENERATOR", "VYR.XML_COLUMN_ID_GENERATOR"})
      road->sequences[g] = {1, 1};
  }

  std::vector<MadeTables::Row>& rows(const char* table) { return road->made->rows[table]; }
  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  // The package's refusal as its exception hands it back.
  static void refuse(vyr::oci::ScriptedCall* c, int code, const std::string& text) {
    c->output(":sql_code", std::to_string(code));
    c->output(":error_string", "ORA" + std::to_string(code) + ": " + text);
  }
  static void done(vyr::oci::ScriptedCall* c) { c->output(":sql_code", "0"); }

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The next value of a generator the model holds.
    static const std::regex nextval(R"(SELECT (\S+)\.NEXTVAL FROM dual)", std::regex::icase);
    std::smatch m;
    if (std::regex_match(sql, m, nextval)) {
      const auto seq = road->sequences.find(MvRoadModel::upper(m[1]));
      if (seq == road->sequences.end()) return false;
      *cols = {"NEXTVAL NUMBER"};
      if (!c) return true;
      c->rows.push_back({std::to_string(seq->second.first)});
      seq->second.first += seq->second.second;
      return true;
    }
    if (has(sql, ".xml_util.")) {
      cols->clear();
      if (c) xml_util(sql, *c);
      return true;
    }
    return false;
  }

  // A case's own read of the model's tables, run on the road's engine: the first value
  // of its first row ("" for none or NULL). False for a text naming none of them.
  bool plain_read(const std::string& text, std::string* out) {
    if (text.rfind("SELECT ", 0) != 0) return false;
    bool names = false;
    for (const auto& [table, list] : road->columns) names = names || VersionedReadModel::names_table(text, table);
    if (!names) return false;
    vyr::oci::ScriptedCall c;
    c.sql = text;
    std::vector<std::string> cols;
    std::string why;
    if (!VersionedReadModel::answer(*road, text, &cols, &c, &why, true)) {
      *out = "ERROR: " + why;
      return true;
    }
    *out = c.rows.empty() || c.rows[0].empty() || c.rows[0][0] == "<null>" ? "" : c.rows[0][0];
    return true;
  }

  // xml_util's procedures, as the installed package does them to the catalogue.
  void xml_util(const std::string& sql, vyr::oci::ScriptedCall& c) {
    const auto v = [&c](const char* k) { return c.value(k); };
    if (has(sql, "xml_util.xml_indexes_def_insert(")) {
      if (!road->binds(c, {{":INDEX_ID", "*"}, {":INDEX_NAME", "*"}, {":OWNER", "*"}, {":INDEX_TYPE", "*"},
                           {":DESCRIPTION", "*"}}))
        return;
      for (const auto& r : rows(kIndexes))
        if (r.at("OWNER") == v(":OWNER") && r.at("INDEX_NAME") == v(":INDEX_NAME"))
          return refuse(&c, -20333, "XML index exists");
      rows(kIndexes).push_back({{"INDEX_ID", v(":INDEX_ID")}, {"OWNER", v(":OWNER")}, {"INDEX_NAME", v(":INDEX_NAME")},
                                {"INDEX_TYPE", v(":INDEX_TYPE")}, {"DESCRIPTION", v(":DESCRIPTION")}});
      return done(&c);
    }
    if (has(sql, "xml_util.xml_index_tags_def_insert(")) {
      if (!road->binds(c, {{":INDEX_ID", "*"}, {":TAG_ID", "*"}, {":TAG_NAME", "*"}, {":DATA_TYPE", "*"},
                           {":ALIAS", "*"}, {":DESCRIPTION", "*"}, {":IS_EXCLUDED", "*"}}))
        return;
      rows(kTags).push_back({{"INDEX_ID", v(":INDEX_ID")}, {"TAG_ID", v(":TAG_ID")}, {"TAG_NAME", v(":TAG_NAME")},
                             {"DATA_TYPE", v(":DATA_TYPE")}, {"TAG_ALIAS", v(":ALIAS")},
                             {"DESCRIPTION", v(":DESCRIPTION")}, {"IS_EXCLUDED", v(":IS_EXCLUDED")}});
      return done(&c);
    }
    if (has(sql, "xml_util.xml_indexes_def_delete(")) {
      if (!road->binds(c, {{":OWNER", "*"}, {":INDEX_NAME", "*"}})) return;
      std::set<std::string> gone;
      std::erase_if(rows(kIndexes), [&](const MadeTables::Row& r) {
        const bool match = r.at("OWNER") == v(":OWNER") && r.at("INDEX_NAME") == v(":INDEX_NAME");
        if (match) gone.insert(r.at("INDEX_ID"));
        return match;
      });
      if (gone.empty()) return refuse(&c, -20334, "XML index does not exist");
      // The tags go with their definition, as the key cascades.
      std::erase_if(rows(kTags), [&](const MadeTables::Row& r) { return gone.count(r.at("INDEX_ID")) > 0; });
      return done(&c);
    }
    road->faults += "the XML model plays no \"" + sql + "\"\n";
  }
};

// The XML model of the running case, null when it keeps none.
inline std::shared_ptr<XmlModel>& case_xml() {
  static std::shared_ptr<XmlModel> model;
  return model;
}

// The road's model with the XML catalogue on it, its plain SQL read by its forms.
inline std::shared_ptr<XmlModel> xml_model(vyr::oci::ScriptedOci& s, const std::map<std::string, std::string>& ends) {
  auto road = road_model(s, ends);
  auto xml = std::make_shared<XmlModel>();
  xml->road = road.get();
  xml->install_catalogue();
  road->case_forms = [xml = xml.get()](const std::string& sql, std::vector<std::string>* cols,
                                       vyr::oci::ScriptedCall* c) { return xml->route(sql, cols, c); };
  case_xml() = xml;
  case_plain_sql_road() = road;
  return xml;
}

// editor1 makes, reads, lists, changes and deletes a shared index definition.
inline void script_xml_index_definitions(vyr::oci::ScriptedOci& s) {
  auto xml = xml_model(s, {{"1", "EDITOR1"}});
  script_thread_start(s, "EDITOR1", "1");
  case_mv_road()->install(s);
}

inline const std::map<std::string, CaseScript>& xml_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"XmlColumnsOnOracle.IndexDefinitionsAreStoredReadListedAndDeleted", script_xml_index_definitions},
  };
  return table;
}

}  // namespace vyr::ora::testing
