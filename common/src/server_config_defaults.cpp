#include "vyr/common/server_config_defaults.h"

#include <cstring>

#include "vyr/types.h"

namespace {

#define D(name, field, value) {name, offsetof(DB_SERVER_CONFIG, field), value}
const SERVER_CONFIG_DEFAULT kDefaults[] = {
    D("CONNECTIONS", connections, 999999),
    D("MINBUFSIZE", minbufsize, 16384),
    D("MAXBUFSIZE", maxbufsize, 65536),
    D("MINBUFOBJECTS", minbufobjects, 512),
    D("MAXBLOBSIZE", maxblobsize, -1),
    D("BLOBMEM", blobmem, 1000000),
    D("AUTOCOMMIT", autocommit, 1000),
    D("MAXINITIALFEATS", maxinitialfeats, 10000),
    D("MAXDISTINCT", maxdistinct, 512),
    D("STREAMPOOLSIZE", streampoolsize, 6),
    D("SHAPEPTSBUFSIZE", shapeptsbufsize, 400000),
    D("ATTRBUFSIZE", attrbufsize, 50000),
    D("RASTERBUFSIZE", rasterbufsize, 204800),
    D("MAXARRAYSIZE", maxarraysize, 100),
    D("MAXARRAYBYTES", maxarraybytes, 550000),
    D("MAXTIMEDIFF", maxtimediff, -1),
    D("STATUS", status, 1),
    D("STATECACHING", statecaching, 1),
    D("TCPKEEPALIVE", tcpkeepalive, 0),
    D("READONLY", readonly, 0),
    D("DEFAULTPRECISION", defaultprecision, 64),
    D("TLMINTERVAL", tlminterval, 1),
    D("LOGFILEPOOLSIZE", logfilepoolsize, 0),
    D("MAXSTANDALONELOGS", maxstandalonelogs, 0),
    D("ALLOWSESSIONLOGFILE", allowsessionlogfile, 0),
    D("HOLDLOGPOOLTABLES", holdlogpooltables, 1),
    D("STATEAUTOLOCKING", stateautolocking, 0),
    D("LAYERAUTOLOCKING", layerautolocking, 0),
    D("INT64TYPES", int64types, 0),
    D("LARGEIDBLOCK", largeidblock, 0),
    D("SMALLIDBLOCK", smallidblock, 16),
    D("ERRLOGMODE", errlogmode, 7),
    D("PROCSTATS", procstats, -1),
    D("PRECISION10", precision10, 0),
    D("DETECT8XNULLSHAPE", detect8xnullshape, 0),
    D("DISABLEDC", disabledc, 0),
    D("TRIMLOCKINGTYPE", trimlockingtype, 0),
    D("MAXGRIDSPERFEAT", maxgridsperfeat, 8000),
};
#undef D

int32_t value_for(const vyr::common::BackendFacts& facts, const SERVER_CONFIG_DEFAULT& d) {
  for (const vyr::common::ServerConfigDefault* o = facts.server_config_defaults; o && o->name; ++o)
    if (std::strcmp(o->name, d.name) == 0) return o->value;
  return d.value;
}

}  // namespace

const SERVER_CONFIG_DEFAULT* db_server_config_default_table(int32_t* count) {
  if (count) *count = int32_t(sizeof kDefaults / sizeof kDefaults[0]);
  return kDefaults;
}

bool db_server_config_default(const vyr::common::BackendFacts& facts, const char* name, int32_t* value) {
  if (!name) return false;
  for (const SERVER_CONFIG_DEFAULT& d : kDefaults)
    if (std::strcmp(d.name, name) == 0) {
      if (value) *value = value_for(facts, d);
      return true;
    }
  return false;
}

void db_server_config_fill_defaults(const vyr::common::BackendFacts& facts, DB_SERVER_CONFIG* cfg) {
  if (!cfg) return;
  std::memset(cfg, 0, sizeof *cfg);
  for (const SERVER_CONFIG_DEFAULT& d : kDefaults) {
    const int32_t v = value_for(facts, d);
    std::memcpy(reinterpret_cast<char*>(cfg) + d.offset, &v, sizeof v);
  }
  cfg->accept_timeout = 10;  // no parameter sets it
}

bool db_server_config_known(const vyr::common::BackendFacts& facts, const char* name) {
  if (!name) return false;
  for (const char* const* u = facts.server_config_unknown; u && *u; ++u)
    if (std::strcmp(*u, name) == 0) return false;
  return true;
}
