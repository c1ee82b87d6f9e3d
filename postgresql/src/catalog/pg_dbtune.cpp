#include "catalog/pg_dbtune.h"

#include "vyr/backend_api.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/dbtune_keyword_write.h"
#include "vyr/common/state.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

#define F75 "WITH (FILLFACTOR = 75)"
const DbtuneParamDef kParams[PG_DBTUNE_PARAMS] = {
    {0, "B_STORAGE", false, ""},
    {1, "B_INDEX_USER", false, F75},
    {2, "B_INDEX_ROWID", false, F75},
    {3, "B_INDEX_RASTER", false, F75},
    {4, "B_INDEX_XML", false, F75},
    {5, "B_INDEX_TO_DATE", false, F75},
    {6, "B_WITH_OIDS", true, "0"},
    {7, "A_STORAGE", false, ""},
    {8, "A_INDEX_USER", false, F75},
    {9, "A_INDEX_ROWID", false, F75},
    {10, "A_INDEX_RASTER", false, F75},
    {11, "A_INDEX_XML", false, F75},
    {12, "A_INDEX_STATEID", false, F75},
    {13, "A_WITH_OIDS", true, "0"},
    {14, "D_STORAGE", false, ""},
    {15, "D_INDEX_DELETED_AT", false, F75},
    {16, "D_INDEX_ALL", false, F75},
    {17, "D_WITH_OIDS", true, "0"},
    {18, "GEOMETRY_STORAGE", false, "ST_GEOMETRY"},
    {19, "LD_STORAGE", false, ""},
    {20, "LD_INDEX_ALL", false, F75},
    {21, "LF_STORAGE", false, ""},
    {22, "LF_INDEX_ID", false, F75},
    {23, "LF_INDEX_NAME", false, F75},
    {24, "SESSION_STORAGE", false, ""},
    {25, "SESSION_INDEX", false, F75},
    {26, "SESSION_TEMP_TABLE", true, "1"},
    {27, "RAS_STORAGE", false, ""},
    {28, "RAS_INDEX_ID", false, F75},
    {29, "BND_STORAGE", false, ""},
    {30, "BND_INDEX_ID", false, F75},
    {31, "BND_INDEX_COMPOSITE", false, F75},
    {32, "AUX_STORAGE", false, ""},
    {33, "AUX_INDEX_COMPOSITE", false, F75},
    {34, "BLK_STORAGE", false, ""},
    {35, "BLK_INDEX_COMPOSITE", false, F75},
    {36, "RASTER_STORAGE", false, ""},
    {37, "XML_DOC_STORAGE", false, ""},
    {38, "XML_DOC_INDEX", false, F75},
    {39, "XML_DOC_UNCOMPRESSED_TYPE", false, "BINARY"},
    {40, "XML_IDX_STORAGE", false, ""},
    {41, "XML_IDX_INDEX_PK", false, F75},
    {42, "XML_IDX_INDEX_ID", false, F75},
    {43, "XML_IDX_INDEX_TAG", false, F75},
    {44, "XML_IDX_INDEX_DOUBLE", false, F75},
    {45, "XML_IDX_INDEX_STRING", false, F75},
    {46, "XML_IDX_FULLTEXT_UPDATE_METHOD", false, "AUTOMATIC"},
    {47, "XML_TS_CONFIG", false, "pg_catalog.english"},
    {48, "XML_COLUMN_STORAGE", false, "DB_XML"},
    {49, "COMMENT", false, "The network default configuration"},
    {50, "UI_TEXT", false, "User Interface text description"},
    {51, "UI_NETWORK_TEXT", false, "The base system initialization parameters for NETWORK_DEFAULTS"},
    {52, "UI_TOPOLOGY_TEXT", false, "The topology default configuration"},
    {53, "STATE_LINEAGES_TABLE", false, ""},
    {54, "STATE_LINEAGES_INDEX", false, F75},
    {55, "STATES_TABLE", false, ""},
    {56, "STATES_INDEX", false, F75},
    {57, "VERSIONS_TABLE", false, ""},
    {58, "VERSIONS_INDEX", false, F75},
    {59, "MVTABLES_MODIFIED_TABLE", false, ""},
    {60, "MVTABLES_MODIFIED_INDEX", false, F75},
    {61, "XML_INDEX_TAGS_TABLE", false, ""},
    {62, "XML_INDEX_TAGS_INDEX", false, F75},
    {63, "UNICODE_STRING", false, "TRUE"},
    {64, "UI_TERRAIN_TEXT", false, "The terrains default configuration"},
};
#undef F75

// A known keyword: its parameter ids and its own values.
using KnownKeyword = vyr::common::DbtuneBuiltinKeyword;

std::vector<int32_t> ids_of(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  std::vector<int32_t> v;
  for (auto [a, b] : ranges)
    for (int32_t i = a; i <= b; ++i) v.push_back(i);
  return v;
}

const std::vector<KnownKeyword>& known_keywords() {
  static const std::vector<KnownKeyword> k = [] {
    std::vector<int32_t> base = ids_of({{0, 2}, {7, 9}, {12, 12}, {14, 16}});
    auto with = [&](std::vector<int32_t> v, std::initializer_list<int32_t> more) {
      v.insert(v.end(), more);
      return v;
    };
    return std::vector<KnownKeyword>{
        {"DEFAULTS", ids_of({{0, 5}, {7, 12}, {14, 16}, {18, 18}, {27, 35}, {37, 48}, {50, 50}}), {}},
        {"LOGFILE_DEFAULTS", ids_of({{19, 26}}), {}},
        {"DATA_DICTIONARY", ids_of({{0, 2}, {53, 62}}), {}},
        {"NETWORK_DEFAULTS", with(base, {49, 51}),
         {{49, "The base system initialization parameters for NETWORK_DEFAULTS"},
          {51, "The network default configuration"}}},
        {"NETWORK_DEFAULTS::NETWORK", base, {}},
        {"NETWORK_DEFAULTS::DESC", base, {}},
        {"TOPOLOGY_DEFAULTS", with(base, {52}), {}},
        {"TOPOLOGY_DEFAULTS::DIRTYAREAS", base, {}},
        {"TERRAIN_DEFAULTS", with(base, {64}), {{64, "The terrains default configuration"}}},
        {"TERRAIN_DEFAULTS::EMBEDDED", base, {}},
        {"PG_GEOMETRY", {18, 50}, {{18, "PG_GEOMETRY"}}},
    };
  }();
  return k;
}

const KnownKeyword* find_known(const std::string& upper) {
  return vyr::common::db_dbtune_find_builtin(known_keywords(), from_utf8(upper));
}

std::string upper(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One value per parameter id while a keyword is written.
using Entry = vyr::common::DbtuneWorkEntry;
struct Keyword {
  std::string name;
  Entry entries[PG_DBTUNE_PARAMS];
};

void fill_error(DBTUNE_ERROR_INFO* err, const std::string& kw, const std::string& param, const std::string* value) {
  if (!err) return;
  *err = DBTUNE_ERROR_INFO{};
  wcopy_utf8(err->keyword, DBTUNE_NAME_LEN, kw);
  wcopy_utf8(err->parameter_name, DBTUNE_NAME_LEN, param);
  if (value) wcopy_utf8(err->config_string, DBTUNE_ERROR_CONFIG_LEN, *value);
}

std::string numeric_text(const std::string& v) {
  size_t p = v.find_first_of("-0123456789");
  if (p == std::string::npos) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", std::strtod(v.c_str() + p, nullptr));
  return buf;
}

// A number is written in one form whatever text it came as.
std::u16string written_form(const DbtuneParamDef& param, const std::u16string& value) {
  return param.numeric ? from_utf8(numeric_text(vyr::core::narrow(value))) : value;
}

// Inserts or replaces one row. The admin owns the table, so the row is written
// directly; callers have checked the admin already.
int write_row(DB_INSTANCE* inst, const std::u16string& kw, const std::u16string& param, const std::u16string& value,
              DBTUNE_ERROR_INFO* err) {
  DBCursor cur;
  PgParamDef defs[3] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_STRING, 2048}};
  std::u16string sql = from_utf8("INSERT INTO " + db_systab_name(inst, "vyr_dbtune") +
                                 " (keyword, parameter_name, config_string) VALUES ($1, $2, $3) ON CONFLICT "
                                 "(keyword, parameter_name) DO UPDATE SET config_string = EXCLUDED.config_string");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 3, defs);
  if (rc == 0) {
    std::u16string bound = param;  // the bind upper-cases its parameter in place
    rc = db_dbtune_bind_row(inst, &cur, kw.c_str(), bound.data(), value.c_str(), err);
  }
  if (rc != 0) {
    vyr::common::db_dbtune_row_failed(inst->common.log, err, kw, param, value);
    db_trans_rollback(inst);
  }
  return rc;
}

// Writes one keyword of the working list. only_missing skips parameters that have a
// value; use_known writes the built-in default of a known keyword's parameter that has
// none (with a warning when warn is set).
int S_insert_dbtuneTab_data(DB_INSTANCE* inst, const Keyword& k, bool only_missing, bool use_known, bool warn,
                            DBTUNE_ERROR_INFO* err) {
  vyr::common::DbtuneKeywordWrite w;
  w.params = kParams;
  w.count = PG_DBTUNE_PARAMS;
  w.form = written_form;
  w.log = inst->common.log;
  w.write = [&](const std::u16string& keyword, const std::u16string& name, const std::u16string& value) {
    return write_row(inst, keyword, name, value, err);
  };
  return vyr::common::db_dbtune_write_keyword(w, from_utf8(k.name), k.entries, use_known ? find_known(k.name) : nullptr,
                                              only_missing, warn);
}

// A keyword of the list, created (with a known keyword's own values as its defaults)
// when missing.
Keyword& db_dbtune_keyword_list_add(std::vector<Keyword>& list, const std::string& name, bool* added) {
  for (Keyword& k : list)
    if (k.name == name) {
      if (added) *added = false;
      return k;
    }
  list.push_back(Keyword{});
  Keyword& k = list.back();
  k.name = name;
  if (const KnownKeyword* known = find_known(name))
    for (auto [id, v] : known->own) {
      k.entries[id].default_set = true;
      k.entries[id].def = from_utf8(v);
    }
  if (added) *added = true;
  return k;
}

// Merges a client keyword record into the working list: DEFAULTS rows become defaults,
// any other keyword's rows its own values.
int db_dbtune_insert_keyword_params(DB_INSTANCE* inst, std::vector<Keyword>& list, const DBTUNE_KEYWORD_INFO* rec,
                                    Keyword** out, DBTUNE_ERROR_INFO* error) {
  std::string kw = upper(rec->keyword);
  Keyword& k = db_dbtune_keyword_list_add(list, kw, nullptr);
  *out = &k;
  const bool as_default = kw == "DEFAULTS";
  for (int32_t p = 0; p < rec->num_parameters; ++p) {
    std::string name = upper(rec->parameters[p].parameter_name), value;
    if (rec->parameters[p].config_string) value = vyr::core::narrow(rec->parameters[p].config_string);
    const DbtuneParamDef* def = db_dbtune_param_by_name(name.c_str());
    if (!def) {
      fill_error(error, kw, name, &value);
      log_print(inst, 0, "Error Invalid dbtune Parameter found in dbtune file:\n\tConfig keyword: %s\n\tParameter name: %s\n",
                kw.c_str(), name.c_str());
      if (!value.empty()) log_print(inst, 0, "\tConfig String : %s\n", value.c_str());
      return QO_UNKNOWN_DBTUNE_PARAMETER;
    }
    // Storage texts end up inside DDL that the admin runs.
    if (db_dbtune_is_storage_param(name.c_str()) && db_dbtune_storage_text_refused(value.c_str())) {
      fill_error(error, kw, name, &value);
      log_print(inst, 0, "Refused storage text in dbtune:\n\tConfig keyword: %s\n\tParameter name: %s\n",
                kw.c_str(), name.c_str());
      return QO_INVALID_PARAM_VALUE;
    }
    Entry& e = k.entries[def->id];
    if (as_default) {
      e.default_set = true;
      e.def = from_utf8(value);
    } else {
      e.own_set = true;
      e.own = from_utf8(value);
    }
  }
  return 0;
}

}  // namespace

int db_dbtune_bind_row(DB_INSTANCE* inst, DBCursor* cur, const VYRWCHAR* keyword, VYRWCHAR* parameter,
                       const VYRWCHAR* config, DBTUNE_ERROR_INFO* err) {
  if (!inst || !cur || !keyword || !parameter) return QO_INVALID_POINTER;
  db_wstr_to_upper(inst, parameter, -1);
  cur->enableSavepoint();
  int rc = cur->setWString(1, 0, keyword);
  if (rc == 0) rc = cur->setWString(2, 0, parameter);
  if (rc == 0) rc = cur->setWString(3, 0, config ? config : u"");
  if (rc != 0) return rc;
  if ((rc = cur->execute()) != 0 && err) {
    *err = DBTUNE_ERROR_INFO{};
    wcopy(err->keyword, DBTUNE_NAME_LEN, keyword);
    wcopy(err->parameter_name, DBTUNE_NAME_LEN, parameter);
    if (config) wcopy(err->config_string, DBTUNE_ERROR_CONFIG_LEN, config);
  }
  return rc;
}

const DbtuneParamDef* db_dbtune_param(int32_t id) {
  return (id >= 0 && id < PG_DBTUNE_PARAMS) ? &kParams[id] : nullptr;
}

const DbtuneParamDef* db_dbtune_param_by_name(const char* name) {
  for (const DbtuneParamDef& p : kParams)
    if (strcasecmp(p.name, name) == 0) return &p;
  return nullptr;
}

bool db_dbtune_is_storage_param(const char* name) {
  const DbtuneParamDef* p = db_dbtune_param_by_name(name);
  return p && vyr::common::db_dbtune_param_in_ddl(p->name, p->numeric);
}

bool db_dbtune_storage_text_refused(const char* text) {
  return text && vyr::common::db_dbtune_clause_ends_ddl(vyr::core::widen(text));
}

int db_dbtune_get_list_helper(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                              DBTUNE_KEYWORD_INFO*** out, int32_t* out_count) {
  if (!inst || !out || !out_count) return QO_INVALID_POINTER;
  *out = nullptr;
  *out_count = 0;
  std::string kw = upper(keyword), param = upper(parameter);
  std::string sql = "SELECT keyword, parameter_name, config_string FROM " + db_systab_name(inst, "vyr_dbtune");
  int nparams = 0;
  if (!kw.empty() && !param.empty()) {
    sql += "     where keyword = $1 AND parameter_name = $2";
    nparams = 2;
  } else if (!kw.empty()) {
    sql += "     where keyword = $1";
    nparams = 1;
  }
  sql += " order by keyword, parameter_name";
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareParams(inst, nullptr, w.c_str(), nparams, defs);
  if (rc != 0) return rc;
  if (nparams >= 1) cur.setString(1, 0, kw.c_str());
  if (nparams == 2) cur.setString(2, 0, param.c_str());
  struct Row {
    std::u16string kw, name, value;
  };
  std::vector<Row> rows;
  rc = cur.execute();
  while (rc == 0) {
    VYRWCHAR a[DBTUNE_NAME_LEN] = {}, b[DBTUNE_NAME_LEN] = {};
    std::vector<VYRWCHAR> c(DBTUNE_ERROR_CONFIG_LEN + 1, 0);
    int ind = 0;
    cur.getWString(1, &ind, a, DBTUNE_NAME_LEN);
    cur.getWString(2, &ind, b, DBTUNE_NAME_LEN);
    cur.getWString(3, &ind, c.data(), c.size());
    rows.push_back({a, b, ind ? u"" : c.data()});
    rc = cur.fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Count keywords; rows arrive grouped by keyword.
  int32_t n = 0;
  for (size_t i = 0; i < rows.size(); ++i) n += (i == 0 || rows[i].kw != rows[i - 1].kw);
  if (n == 0) return 0;
  size_t slots = size_t(n + (n & 1));
  char* block = static_cast<char*>(std::calloc(1, slots * sizeof(void*) + size_t(n) * sizeof(DBTUNE_KEYWORD_INFO)));
  if (!block) return QO_NO_CONVERTER;
  auto** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(block);
  auto* recs = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(block + slots * sizeof(void*));
  int32_t k = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i].kw != rows[i - 1].kw) {
      ++k;
      list[k] = &recs[k];
      wcopy(recs[k].keyword, DBTUNE_NAME_LEN, rows[i].kw.c_str());
      int32_t m = 0;
      for (size_t j = i; j < rows.size() && rows[j].kw == rows[i].kw; ++j) ++m;
      recs[k].parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(size_t(m), sizeof(DBTUNE_PARAM_INFO)));
      if (!recs[k].parameters) {
        MUB_dbtunekeywordinfo_free_list(list, k);
        return QO_OUT_OF_MEMORY;
      }
    }
    DBTUNE_PARAM_INFO& p = recs[k].parameters[recs[k].num_parameters++];
    wcopy(p.parameter_name, DBTUNE_NAME_LEN, rows[i].name.c_str());
    size_t len = rows[i].value.size();
    p.config_string = static_cast<VYRWCHAR*>(std::malloc((len + 1) * sizeof(VYRWCHAR)));
    if (!p.config_string) {
      MUB_dbtunekeywordinfo_free_list(list, k + 1);
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(p.config_string, rows[i].value.c_str(), (len + 1) * sizeof(VYRWCHAR));
  }
  *out = list;
  *out_count = n;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_dbtune_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_probe_table(inst, "keyword", db_systab_name(inst, "vyr_dbtune"), 0);
  if (rc != 0) return rc;
  std::string view = db_systab_name(inst, "dbtune");
  rc = db_probe_table(inst, "keyword", view, 0);
  if (rc != QO_TABLE_NOEXIST) return rc;
  if ((rc = db_sql_run(inst, "create view " + view + " as select * from " + db_systab_name(inst, "vyr_dbtune"), 1,
                       3)) != 0)
    return rc;
  return db_grant_revoke(inst, "SELECT", view, "PUBLIC", 1);
}

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  std::string tclause, iclause;
  int rc = db_storage_clause(st, DB_SYSTAB_B_STORAGE, &tclause);
  if (rc == 0) rc = db_storage_clause(st, DB_SYSTAB_B_INDEX_USER, &iclause);
  if (rc != 0) return rc;
  std::string table = db_systab_name(inst, "vyr_dbtune");
  rc = db_sql_run(inst,
                  "CREATE TABLE " + table +
                      " (keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string "
                      "VARCHAR(2048) NULL, CONSTRAINT dbtune_pk PRIMARY KEY (keyword,parameter_name)" +
                      (iclause.empty() ? "" : " " + iclause + " ") + ")" + (tclause.empty() ? "" : " " + tclause),
                  1, 3);
  if (rc != 0) return rc;
  if ((rc = db_grant_revoke(inst, "SELECT", table, "PUBLIC", 1)) != 0) return rc;
  std::string view = db_systab_name(inst, "dbtune");
  rc = db_sql_run(inst, "create view " + view + " as select * from " + table, 1, 3);
  if (rc == QO_OBJECT_EXISTS) {
    int drop = db_sql_run(inst, "drop view " + view, 1, 3);
    if (drop == 0 || drop == QO_VIEW_NOEXIST || drop == QO_TABLE_NOEXIST)
      rc = db_sql_run(inst, "create view " + view + " as select * from " + table, 1, 3);
  }
  if (rc != 0) return rc;
  return db_grant_revoke(inst, "SELECT", view, "PUBLIC", 1);
}

int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t complete,
                     DBTUNE_ERROR_INFO* error) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  std::vector<Keyword> list;
  for (int32_t r = 0; r < count; ++r) {
    const DBTUNE_KEYWORD_INFO* rec = records[r];
    if (!rec) continue;
    Keyword* k = nullptr;
    if ((rc = db_dbtune_insert_keyword_params(inst, list, rec, &k, error)) != 0) return rc;
    if ((rc = S_insert_dbtuneTab_data(inst, *k, false, !complete, true, error)) != 0) return rc;
  }
  if (!complete)
    for (const KnownKeyword& known : known_keywords()) {
      bool added = false;
      Keyword& k = db_dbtune_keyword_list_add(list, known.name, &added);
      if (added && (rc = S_insert_dbtuneTab_data(inst, k, false, true, false, error)) != 0) return rc;
    }
  return db_trans_commit(inst);
}

int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  std::string kw = upper(keyword), param = upper(parameter);
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
  std::u16string sql = from_utf8("DELETE FROM " + db_systab_name(inst, "vyr_dbtune") +
                                 " WHERE keyword = $1 AND ($2::varchar IS NULL OR parameter_name = $2)");
  if ((rc = cur.prepareParams(inst, nullptr, sql.c_str(), 2, defs)) != 0) {
    log_print(inst, 0, "DB_dbtune_delete_data error\n");
    return rc;
  }
  cur.setString(1, 0, kw.c_str());
  cur.setString(2, param.empty() ? 1 : 0, param.c_str());
  int32_t rows = 0;
  if ((rc = cur.executeCount(&rows)) != 0) return rc;
  if (rows == 0) return QO_NO_ROWS_DELETED;
  cur.close();
  return db_trans_commit(inst);
}

int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword, SYSTEM_TAB_STORAGE* config) {
  if (!inst || !keyword || !config) return QO_INVALID_POINTER;
  std::memset(config, 0, sizeof *config);
  int rc = DB_instance_dbtune_table_exists(inst);
  if (rc == QO_TABLE_NOEXIST) {
    const char* home = env_value("DIZUVEV");
    if (!home || !*home) {
      std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
      return QO_TABLE_NOEXIST;
    }
    std::string path = std::string(home) + "/etc/dbtune.vyr";
    std::u16string wpath = from_utf8(path);
    rc = MUB_dbtuneFile_read_sysconfig(keyword, wpath.c_str(), config);
    if (rc != 0) log_print(inst, 1, "WARNING: (%d) Unable to read system table storage config from %s\n", rc, path.c_str());
    return rc;
  }
  if (rc != 0) {
    log_print(inst, 0, "DB_read_system_tab_storage_config() ERROR: Reading dbtune table (%d)\n", rc);
    return rc;
  }
  static const int ids[DB_SYSTAB_STORAGE_TEXTS] = {0, 1, 2, 55, 56, 53, 54, 57, 58, 59, 60, 61, 62};
  std::string kw = upper(keyword);
  // Own rows of the keyword over the DEFAULTS rows over the built-in defaults.
  std::string values[DB_SYSTAB_STORAGE_TEXTS];
  for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i) values[i] = kParams[ids[i]].fallback;
  bool own_rows = false;
  for (const char* source : {"DEFAULTS", kw.c_str()}) {
    DBTUNE_KEYWORD_INFO** list = nullptr;
    int32_t n = 0;
    std::u16string wk = from_utf8(source);
    if ((rc = db_dbtune_get_list_helper(inst, wk.c_str(), nullptr, &list, &n)) != 0) return rc;
    if (n > 0 && kw == source) own_rows = true;
    for (int32_t k = 0; k < n; ++k)
      for (int32_t p = 0; p < list[k]->num_parameters; ++p) {
        std::string name = upper(list[k]->parameters[p].parameter_name);
        for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
          if (name == kParams[ids[i]].name) values[i] = vyr::core::narrow(list[k]->parameters[p].config_string);
      }
    MUB_dbtunekeywordinfo_free_list(list, n);
  }
  if (!own_rows) return 0;
  config->state = DB_SYSTAB_STORAGE_FILLED;
  for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
    wcopy_utf8(config->text[i], DB_SYSTAB_STORAGE_TEXT_LEN, values[i]);
  return 0;
}

int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  return DB_dbtune_get_keyword_list(inst, keywords, count);
}

int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                       DBTUNE_KEYWORD_INFO*** list, int32_t* count) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  return db_dbtune_get_list_helper(inst, keyword, parameter, list, count);
}

int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  if (!inst || !keywords || !count) return QO_INVALID_POINTER;
  *keywords = nullptr;
  *count = 0;
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT DISTINCT keyword FROM " + db_systab_name(inst, "vyr_dbtune"));
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  std::vector<std::u16string> names;
  while (rc == 0) {
    VYRWCHAR k[DBTUNE_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, k, DBTUNE_NAME_LEN);
    names.push_back(k);
    rc = cur.fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (names.empty()) return 0;
  auto** arr = static_cast<VYRWCHAR**>(std::calloc(names.size(), sizeof(VYRWCHAR*)));
  if (!arr) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < names.size(); ++i) {
    arr[i] = static_cast<VYRWCHAR*>(std::malloc((names[i].size() + 1) * sizeof(VYRWCHAR)));
    if (!arr[i]) {
      MUB_dbtune_free_keyword_list(arr, int32_t(i));
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(arr[i], names[i].c_str(), (names[i].size() + 1) * sizeof(VYRWCHAR));
  }
  *keywords = arr;
  *count = int32_t(names.size());
  return 0;
}

// The parameter names of the built-in table, in its order; the instance is not used.
int DB_dbtune_get_parameters(DB_INSTANCE*, VYRWCHAR*** names, int32_t* count) {
  if (!names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  auto** arr = static_cast<VYRWCHAR**>(std::calloc(PG_DBTUNE_PARAMS, sizeof(VYRWCHAR*)));
  if (!arr) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < PG_DBTUNE_PARAMS; ++i) {
    std::u16string name = from_utf8(kParams[i].name);
    arr[i] = static_cast<VYRWCHAR*>(std::malloc((name.size() + 1) * sizeof(VYRWCHAR)));
    if (!arr[i]) {
      MUB_dbtune_free_parameter_list(arr, i);
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(arr[i], name.c_str(), (name.size() + 1) * sizeof(VYRWCHAR));
  }
  *names = arr;
  *count = PG_DBTUNE_PARAMS;
  return 0;
}

int DB_dbtune_table_migrate(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE*, DBTUNE_ERROR_INFO* error) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT keyword, parameter_name, config_string FROM " +
                                 db_systab_name(inst, "vyr_dbtune") + " order by keyword");
  rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  // Known keywords with the parameters they already have; those rows are kept as they are.
  std::vector<Keyword> present;
  while (rc == 0) {
    VYRWCHAR kw[DBTUNE_NAME_LEN] = {}, name[DBTUNE_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, kw, DBTUNE_NAME_LEN);
    cur.getWString(2, &ind, name, DBTUNE_NAME_LEN);
    std::string k = upper(kw), n = upper(name);
    if (find_known(k)) {
      Keyword& entry = db_dbtune_keyword_list_add(present, k, nullptr);
      if (const DbtuneParamDef* p = db_dbtune_param_by_name(n.c_str())) entry.entries[p->id].own_set = true;
    }
    rc = cur.fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  cur.close();
  // Only the rows found count as present; everything else of a known set is written.
  for (Keyword& k : present)
    for (Entry& e : k.entries) e.default_set = false;
  for (const KnownKeyword& known : known_keywords()) {
    bool added = false;
    Keyword& k = db_dbtune_keyword_list_add(present, known.name, &added);
    if (added)
      for (Entry& e : k.entries) e.default_set = false;
    if ((rc = S_insert_dbtuneTab_data(inst, k, true, true, !added, error)) != 0) return rc;
  }
  return db_trans_commit(inst);
}

int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst || !file) return QO_INVALID_POINTER;
  const char* home = env_value("DIZUVEV");
  if (!home || !*home) {
    std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
    return QO_NO_HOME;
  }
  std::string name;
  name = vyr::core::narrow(file);
  // The file lives in the installation's etc folder: a bare name only.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return QO_INVALID_PARAM_VALUE;
  std::string path = std::string(home) + "/etc/" + name;
  std::u16string wpath = from_utf8(path);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  int rc = MUB_dbtuneinfo_read_file(&list, &count, wpath.c_str(), 0);
  if (rc != 0)
    log_print(inst, 1,
              "Warning: Unable to read dbtune data file \"%s\" for insert. Inserting default values (ret = %d)\n",
              path.c_str(), rc);
  DBTUNE_ERROR_INFO err = {};
  rc = DB_dbtune_insert(inst, list, count, options, &err);
  MUB_dbtunekeywordinfo_free_list(list, count);
  if (rc != 0 || !(inst->postgis_only && inst->postgis_install)) return rc;

  // A PostGIS-only database stores geometry as PostGIS geometry by default.
  list = nullptr;
  count = 0;
  if ((rc = db_dbtune_get_list_helper(inst, u"DEFAULTS", u"GEOMETRY_STORAGE", &list, &count)) == 0 && count == 1 &&
      list[0]->num_parameters == 1 && wcasecmp(list[0]->parameters[0].config_string, u"ST_GEOMETRY") == 0) {
    VYRWCHAR* old = list[0]->parameters[0].config_string;
    VYRWCHAR pg[] = u"PG_GEOMETRY";
    list[0]->parameters[0].config_string = pg;
    rc = DB_dbtune_insert(inst, list, 1, 1, &err);
    list[0]->parameters[0].config_string = old;
    if (rc != 0) log_print(inst, 1, "Failed to set DEFAULTS::GEOMETRY_STORAGE=PG_GEOMETRY\nError: %d\n", rc);
  }
  MUB_dbtunekeywordinfo_free_list(list, count);
  return rc;
}

int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  DB_trans_updt_start(inst);
  rc = db_sql_run(inst, "DELETE FROM " + db_systab_name(inst, "vyr_dbtune"), 1, 2);
  if (rc == QO_TABLE_NOEXIST) {
    SYSTEM_TAB_STORAGE* st = static_cast<SYSTEM_TAB_STORAGE*>(std::calloc(1, sizeof(SYSTEM_TAB_STORAGE)));
    if (!st) return QO_OUT_OF_MEMORY;
    DB_read_system_tab_storage_config(inst, u"DATA_DICTIONARY", st);
    rc = DB_instance_dbtune_table_create(inst, st);
    std::free(st);
  }
  if (rc != 0) return rc;
  if ((rc = DB_instance_load_dbtune_table(inst, file, options)) != 0) return rc;
  return db_trans_commit(inst);
}

}  // extern "C"
