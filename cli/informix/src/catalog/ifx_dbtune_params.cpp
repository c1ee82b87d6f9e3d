// Informix's DBTUNE parameters (62, each with its built-in default) and the built-in
// keywords with the parameters each must carry.
#include <map>
#include <string>
#include <vector>

#include "catalog/ifx_dbtune.h"

namespace vyr::informix {

namespace {

// Shared by the rows that name it as their fallback, so an edit here changes the built-in default
// of each of those parameters at once, B_STORAGE and VERSIONS_TABLE among them.
constexpr const char* kTable = "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW";
constexpr const char* kIndex = "FILLFACTOR 90";

// A row carries no id of its own. The ranges and overrides in builtins() address it by position,
// so a row inserted or moved in the middle shifts the ids after it and silently changes what the
// keywords carry. A new row goes at the end, with kDbtuneParamCount raised to match; a count above
// the number of rows would leave zeroed rows with a null name.
struct ParamRow {
  const char* name;
  bool numeric;
  const char* fallback;
  // Read only through obsolete(); param_table() leaves it out of the definitions it builds.
  bool obsolete;
};

// By id: the position in this table.
const ParamRow kParams[kDbtuneParamCount] = {
    {"B_STORAGE", false, kTable, false},
    {"B_INDEX_SHAPE", false, kIndex, true},
    {"B_INDEX_USER", false, kIndex, false},
    {"B_INDEX_ROWID", false, kIndex, false},
    {"B_INDEX_TO_DATE", false, kIndex, false},
    {"B_RTREE", false, "", false},
    {"A_STORAGE", false, kTable, false},
    {"A_INDEX_SHAPE", false, kIndex, true},
    {"A_INDEX_USER", false, kIndex, false},
    {"A_INDEX_ROWID", false, kIndex, false},
    {"A_INDEX_STATEID", false, kIndex, false},
    {"A_RTREE", false, "", false},
    {"D_STORAGE", false, kTable, false},
    {"D_INDEX_DELETED_AT", false, kIndex, false},
    {"D_INDEX_STATE_ROWID", false, kIndex, false},
    {"S_STORAGE", false, "", false},
    {"LD_STORAGE", false, kTable, false},
    {"LD_INDEX_DATA_ID", false, kIndex, false},
    {"LD_INDEX_ROWID", false, kIndex, false},
    {"LF_STORAGE", false, kTable, false},
    {"LF_INDEXES", false, kIndex, false},
    {"SESSION_INDEX", false, kIndex, false},
    {"SESSION_STORAGE", false, kTable, false},
    {"MAX_CACHED_CURSORS", true, "80", false},
    {"USE_EXCLUSIVE_LOCKING", false, "TRUE", false},
    {"RAS_STORAGE", false, kTable, false},
    {"RAS_INDEX_ID", false, kIndex, false},
    {"BND_STORAGE", false, kTable, false},
    {"BND_INDEX_ID", false, kIndex, false},
    {"BND_INDEX_COMPOSITE", false, kIndex, false},
    {"AUX_STORAGE", false, kTable, false},
    {"AUX_INDEX_COMPOSITE", false, kIndex, false},
    {"BLK_STORAGE", false, kTable, false},
    {"BLK_LOB_STORAGE", false, "", false},
    {"BLK_INDEX_COMPOSITE", false, kIndex, false},
    {"XML_DOC_STORAGE", false, kTable, false},
    {"XML_DOC_LOB_STORAGE", false, "", false},
    {"XML_DOC_VAL_LOB_STORAGE", false, "", false},
    {"XML_IDX_STORAGE", false, kTable, false},
    {"XML_IDX_TEXT_TAG_STORAGE", false, "", false},
    {"XML_IDX_INDEX_ID", false, kIndex, false},
    {"XML_IDX_INDEX_TAG", false, kIndex, false},
    {"XML_IDX_INDEX_DOUBLE", false, kIndex, false},
    {"XML_IDX_INDEX_STRING", false, kIndex, false},
    {"XML_IDX_FULLTEXT_TYPE", false, "bts", false},
    {"XML_IDX_FULLTEXT_PARAMS", false, "delete='deferred'", false},
    {"XML_IDX_FULLTEXT_STORAGE", false, "", false},
    {"COMMENT", false, "The network default configuration", false},
    {"UI_TEXT", false, "", false},
    {"UI_NETWORK_TEXT", false, "The base system initialization parameters for NETWORK_DEFAULTS", false},
    {"UI_TOPOLOGY_TEXT", false, "The topology default configuration", false},
    {"STATE_LINEAGES_TABLE", false, kTable, false},
    {"STATES_TABLE", false, kTable, false},
    {"STATES_INDEX", false, kIndex, false},
    {"VERSIONS_TABLE", false, kTable, false},
    {"VERSIONS_INDEX", false, kIndex, false},
    {"MVTABLES_MODIFIED_TABLE", false, kTable, false},
    {"MVTABLES_MODIFIED_INDEX", false, kIndex, false},
    {"XML_INDEX_TAGS_TABLE", false, kTable, false},
    {"XML_INDEX_TAGS_INDEX", false, kIndex, false},
    {"UI_TERRAIN_TEXT", false, "The terrains default configuration", false},
    {"SESSION_TEMP_TABLE", false, "", true},
};

// The vector is built on the first call and not changed afterwards, so the returned pointer stays
// good for the rest of the program. It points at kDbtuneParamCount entries with no end marker,
// which is why db_dbtune_facts() hands the count over beside it.
const DbtuneParamDef* param_table() {
  static const std::vector<DbtuneParamDef> table = [] {
    std::vector<DbtuneParamDef> t;
    for (int32_t id = 0; id < kDbtuneParamCount; ++id)
      t.push_back({id, kParams[id].name, kParams[id].numeric, kParams[id].fallback});
    return t;
  }();
  return table.data();
}

// An id outside the table counts as not obsolete. The range test has to come first, since it
// guards the array access.
bool obsolete(int32_t id) { return id >= 0 && id < kDbtuneParamCount && kParams[id].obsolete; }

// Both ends of a range are included and the order given is kept: {{0, 0}, {2, 3}} gives 0, 2, 3. A
// range whose last is below its first adds nothing, and overlapping ranges would leave duplicates.
std::vector<int32_t> ids(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  std::vector<int32_t> v;
  for (const auto& [first, last] : ranges)
    for (int32_t id = first; id <= last; ++id) v.push_back(id);
  return v;
}

// The three rows marked obsolete (1, 7 and 61) are in none of these lists; the gaps in the ranges
// step over them.
const std::vector<vyr::cli::DbtuneBuiltinKeyword>& builtins() {
  static const std::vector<vyr::cli::DbtuneBuiltinKeyword> table = [] {
    // The business, adds and delete tables' storage and indexes.
    const std::vector<int32_t> tables = ids({{0, 0}, {2, 3}, {5, 6}, {8, 14}});
    // Works on a copy, so the shared list keeps its 12 ids for the keywords that use it as it is;
    // with({47, 49}) returns 14.
    auto with = [&](std::initializer_list<int32_t> more) {
      std::vector<int32_t> v = tables;
      v.insert(v.end(), more);
      return v;
    };
    // Each entry holds a keyword, its parameter ids and the defaults that replace the table's own
    // for that keyword. An id without such a replacement, like 60 under TERRAIN_DEFAULTS, has its
    // fallback in kParams.
    return std::vector<vyr::cli::DbtuneBuiltinKeyword>{
        {"DEFAULTS", ids({{0, 0}, {2, 6}, {8, 15}, {23, 46}, {48, 48}}), {}},
        {"LOGFILE_DEFAULTS", ids({{16, 19}, {21, 22}}), {}},
        {"DATA_DICTIONARY", ids({{0, 0}, {2, 3}, {51, 59}}), {}},
        // The network keyword's comment and text trade their defaults.
        {"NETWORK_DEFAULTS",
         with({47, 49}),
         {{47, "The base system initialization parameters for NETWORK_DEFAULTS"},
          {49, "The network default configuration"}}},
        {"NETWORK_DEFAULTS::NETWORK", tables, {}},
        {"NETWORK_DEFAULTS::DESC", tables, {}},
        {"TOPOLOGY_DEFAULTS::DIRTYAREAS", tables, {}},
        {"TERRAIN_DEFAULTS::EMBEDDED", tables, {}},
        {"TOPOLOGY_DEFAULTS", with({50}), {{50, "The topology default configuration"}}},
        {"TERRAIN_DEFAULTS", with({60}), {}},
    };
  }();
  return table;
}

}  // namespace

// The accessors are passed as functions, not as their results, so the parameter and keyword tables
// are built when first asked for.
const vyr::cli::DbtuneFacts& db_dbtune_facts() {
  static const vyr::cli::DbtuneFacts facts{param_table, kDbtuneParamCount, obsolete, builtins};
  return facts;
}

}  // namespace vyr::informix
