#include "vyr/common/server_config_rows.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "vyr/core/env.h"
#include "vyr/core/wstring.h"

namespace {

enum Kind { kNumber, kFlag, kTemp, kLogs };

struct Param {
  const char* name;
  size_t offset;
  Kind kind;
};

#define P(name, field, kind) {name, offsetof(DB_SERVER_CONFIG, field), kind}
// In the order rows are matched: the first parameter whose name starts the row's name wins.
const Param kParams[] = {
    P("CONNECTIONS", connections, kNumber),
    P("MINBUFSIZE", minbufsize, kNumber),
    P("MAXBUFSIZE", maxbufsize, kNumber),
    P("MINBUFOBJECTS", minbufobjects, kNumber),
    P("MAXBUFCOUNT", minbufobjects, kNumber),
    {"LOGS", 0, kLogs},
    P("MAXBLOBSIZE", maxblobsize, kNumber),
    P("BLOBMEM", blobmem, kNumber),
    P("AUTOCOMMIT", autocommit, kNumber),
    P("MAXINITIALFEATS", maxinitialfeats, kNumber),
    P("MAXDISTINCT", maxdistinct, kNumber),
    P("STREAMPOOLSIZE", streampoolsize, kNumber),
    P("SHAPEPTSBUFSIZE", shapeptsbufsize, kNumber),
    P("ATTRBUFSIZE", attrbufsize, kNumber),
    P("RASTERBUFSIZE", rasterbufsize, kNumber),
    P("MAXARRAYSIZE", maxarraysize, kNumber),
    P("MAXARRAYBYTES", maxarraybytes, kNumber),
    P("MAXTIMEDIFF", maxtimediff, kNumber),
    P("STATUS", status, kNumber),
    P("DEFAULTPRECISION", defaultprecision, kNumber),
    P("TLMINTERVAL", tlminterval, kNumber),
    P("MAXSTANDALONELOGS", maxstandalonelogs, kNumber),
    P("ALLOWSESSIONLOGFILE", allowsessionlogfile, kNumber),
    P("LOGFILEPOOLSIZE", logfilepoolsize, kNumber),
    P("HOLDLOGPOOLTABLES", holdlogpooltables, kNumber),
    P("STATECACHING", statecaching, kFlag),
    P("STATEAUTOLOCKING", stateautolocking, kFlag),
    P("LAYERAUTOLOCKING", layerautolocking, kFlag),
    P("INT64TYPES", int64types, kFlag),
    P("TCPKEEPALIVE", tcpkeepalive, kFlag),
    P("READONLY", readonly, kFlag),
    {"TEMP", 0, kTemp},
    P("LARGEIDBLOCK", largeidblock, kNumber),
    P("SMALLIDBLOCK", smallidblock, kNumber),
    P("ERRLOGMODE", errlogmode, kNumber),
    P("PROCSTATS", procstats, kNumber),
    P("PRECISION10", precision10, kFlag),
    P("DETECT8XNULLSHAPE", detect8xnullshape, kFlag),
    P("DISABLEDC", disabledc, kFlag),
    P("TRIMLOCKINGTYPE", trimlockingtype, kNumber),
    P("MAXGRIDSPERFEAT", maxgridsperfeat, kNumber),
};
#undef P

const char* const kWriteOrder[] = {
    "CONNECTIONS",       "RASTERBUFSIZE",       "MINBUFSIZE",      "MAXBUFSIZE",        "MINBUFOBJECTS",
    "MAXTIMEDIFF",       "TEMP",                "MAXBLOBSIZE",     "BLOBMEM",           "AUTOCOMMIT",
    "MAXINITIALFEATS",   "MAXDISTINCT",         "SHAPEPTSBUFSIZE", "ATTRBUFSIZE",       "MAXARRAYSIZE",
    "MAXARRAYBYTES",     "STREAMPOOLSIZE",      "STATECACHING",    "TCPKEEPALIVE",      "READONLY",
    "STATUS",            "DEFAULTPRECISION",    "TLMINTERVAL",     "STATEAUTOLOCKING",  "LAYERAUTOLOCKING",
    "INT64TYPES",        "MAXSTANDALONELOGS",   "ALLOWSESSIONLOGFILE", "LOGFILEPOOLSIZE", "HOLDLOGPOOLTABLES",
    "LARGEIDBLOCK",      "SMALLIDBLOCK",        "ERRLOGMODE",      "PROCSTATS",         "PRECISION10",
    "DETECT8XNULLSHAPE", "DISABLEDC",           "TRIMLOCKINGTYPE", "MAXGRIDSPERFEAT"};

int32_t* field(DB_SERVER_CONFIG* cfg, const Param& p) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(cfg) + p.offset);
}
const int32_t* field(const DB_SERVER_CONFIG* cfg, const Param& p) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(cfg) + p.offset);
}

const Param* param_named(const char* name) {
  for (const Param& p : kParams)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

}  // namespace

void db_server_config_apply_row(DB_SERVER_CONFIG* cfg, const char* name, const VYRWCHAR* text, int32_t number,
                                bool check_temp) {
  if (!cfg || !name) return;
  for (const Param& p : kParams) {
    if (strncasecmp(name, p.name, std::strlen(p.name)) != 0) continue;
    if (p.kind == kNumber) {
      *field(cfg, p) = number;
    } else if (p.kind == kFlag) {
      *field(cfg, p) = number ? 1 : 0;
    } else if (p.kind == kLogs) {
      vyr::core::wcopy_utf8(cfg->logs, DB_SERVER_CONFIG_LOGS_LEN, "UNUSED");
    } else if (text && (!check_temp || validate_pathW(cfg->temp, 1) != 0)) {
      // A usable directory taken from the environment outranks the stored one.
      vyr::core::wcopy(cfg->temp, DB_SERVER_CONFIG_TEMP_LEN, text);
    }
    return;
  }
}

int32_t db_server_config_write_row_count(void) { return int32_t(sizeof kWriteOrder / sizeof kWriteOrder[0]); }

bool db_server_config_write_row(const DB_SERVER_CONFIG* cfg, int32_t index, SERVER_CONFIG_ROW* row) {
  if (!cfg || !row || index < 0 || index >= db_server_config_write_row_count()) return false;
  const Param* p = param_named(kWriteOrder[index]);
  row->name = p->name;
  row->text = p->kind == kTemp ? cfg->temp : nullptr;
  row->number = p->kind == kTemp ? 0 : *field(cfg, *p);
  if (p->kind == kFlag) row->number = row->number ? 1 : 0;
  if (std::strcmp(p->name, "DEFAULTPRECISION") == 0 && row->number == 0) row->number = 64;
  return true;
}
