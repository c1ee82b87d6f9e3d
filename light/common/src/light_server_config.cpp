// The server's settings of a light instance: built-in values, no SERVER_CONFIG table.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/light/light_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define LIGHT_FAMILY "dbsvr_config"

namespace {

// The temporary directory: VYRTMP, TEMP, TMP, then the system's (TMPDIR, else /tmp).
const char* temp_dir() {
  for (const char* v : {"VYRTMP", "TEMP", "TMP", "TMPDIR"})
    if (const char* d = std::getenv(v); d && *d) return d;
  return "/tmp";
}

}  // namespace

namespace vyr::light {

void db_eflags_to_wkt_type(int32_t flags, int32_t* out) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kArea = 0x10, kZ = 0x10000, kM = 0x80000, kMulti = 0x40000;
  int kinds = ((flags & kPoint) ? 1 : 0) + ((flags & kLine) ? 1 : 0) + ((flags & kArea) ? 1 : 0);
  if (kinds > 1) {
    *out = 0;
    return;
  }
  if (kinds == 0) return;
  int base = (flags & kPoint) ? 4 : (flags & kLine) ? 12 : 16;
  int multi = (flags & kMulti) ? ((flags & kPoint) ? 4 : 8) : 0;
  int zm = ((flags & kZ) ? 2 : 0) + ((flags & kM) ? 1 : 0);
  *out = base + multi + zm;
}

}  // namespace vyr::light

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t, DB_SERVER_CONFIG* c) {
  if (!c) return QO_INVALID_POINTER;
  std::memset(c, 0, sizeof *c);
  c->connections = 999999;
  c->accept_timeout = 10;
  c->minbufsize = 16384;
  c->maxbufsize = 65536;
  c->minbufobjects = 512;
  c->maxblobsize = -1;
  c->blobmem = 1000000;
  c->autocommit = 1000;
  c->maxinitialfeats = 10000;
  c->maxdistinct = 512;
  c->streampoolsize = 3;
  c->shapeptsbufsize = 400000;
  c->attrbufsize = 65536;
  c->rasterbufsize = 204800;
  c->maxarraysize = 100;
  c->maxarraybytes = 550000;
  c->maxtimediff = -1;
  c->status = 1;
  c->statecaching = 1;
  c->tcpkeepalive = 0;
  c->readonly = 0;
  c->defaultprecision = 64;
  c->tlminterval = 1;
  c->logfilepoolsize = 0;
  c->maxstandalonelogs = 0;
  c->allowsessionlogfile = 1;
  c->holdlogpooltables = 1;
  c->stateautolocking = 0;
  c->layerautolocking = 0;
  c->int64types = 0;
  c->largeidblock = 0;
  c->smallidblock = 16;
  c->errlogmode = 7;
  c->procstats = -1;
  c->first_layer_check_off = 1;
  c->disabledc = 0;
  c->maxgridsperfeat = 8000;
  vyr::core::wcopy_utf8(c->temp, DB_SERVER_CONFIG_TEMP_LEN, temp_dir());
  if (!inst) return 0;
  return LIGHT_EXIT(inst, inst->system_tables ? QO_FUNCTION_NOT_SUPPORTED : 0);
}

}  // extern "C"

#undef LIGHT_FAMILY  // the trace family of this file only
