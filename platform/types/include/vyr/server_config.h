// The server parameters (SERVER_CONFIG) as DB_server_config_read fills them: passed
// between the server process and the back-end, so both agree on this order and these
// widths. The reader clears the record before filling it.
#pragma once

#include <cstdint>
#include "vyr/types.h"

#define DB_SERVER_CONFIG_LOGS_LEN 512
#define DB_SERVER_CONFIG_TEMP_LEN 1350

typedef struct DB_SERVER_CONFIG {
  int32_t connections;          // CONNECTIONS, 999999
  int32_t reserved1, reserved2, reserved3, reserved4;
  int32_t layer_cache_size;     // computed by the reader
  int32_t reserved5, reserved6;
  int32_t accept_timeout;       // seconds an own listener waits for its client, 10
  int32_t minbufsize;           // MINBUFSIZE, 16384
  int32_t maxbufsize;           // MAXBUFSIZE, 65536
  int32_t minbufobjects;        // MINBUFOBJECTS / MAXBUFCOUNT, 512
  int32_t maxblobsize;          // MAXBLOBSIZE, -1
  int32_t blobmem;              // BLOBMEM, 1000000
  int32_t autocommit;           // AUTOCOMMIT, 1000
  int32_t maxinitialfeats;      // MAXINITIALFEATS, 10000
  int32_t maxdistinct;          // MAXDISTINCT, 512
  int32_t reserved7;
  int32_t streampoolsize;       // STREAMPOOLSIZE, 6 (light back-ends 3)
  int32_t shapeptsbufsize;      // SHAPEPTSBUFSIZE, 400000
  int32_t attrbufsize;          // ATTRBUFSIZE, 50000
  int32_t reserved8;
  int32_t rasterbufsize;        // RASTERBUFSIZE, 204800
  int32_t maxarraysize;         // MAXARRAYSIZE, 100
  int32_t maxarraybytes;        // MAXARRAYBYTES, 550000
  int32_t maxtimediff;          // MAXTIMEDIFF, -1 (no age check)
  int32_t status;               // STATUS, 1
  int32_t statecaching;         // STATECACHING, 1
  int32_t tcpkeepalive;         // TCPKEEPALIVE, 0
  int32_t readonly;             // READONLY, 0
  int32_t defaultprecision;     // DEFAULTPRECISION, 64
  int32_t tlminterval;          // TLMINTERVAL, 1
  int32_t logfilepoolsize;      // LOGFILEPOOLSIZE, 0
  int32_t reserved9;
  int32_t maxstandalonelogs;    // MAXSTANDALONELOGS, 0
  int32_t allowsessionlogfile;  // ALLOWSESSIONLOGFILE, 0
  int32_t holdlogpooltables;    // HOLDLOGPOOLTABLES, 1
  int32_t stateautolocking;     // STATEAUTOLOCKING, 0
  VYRWCHAR logs[DB_SERVER_CONFIG_LOGS_LEN];  // LOGS ("UNUSED")
  VYRWCHAR temp[DB_SERVER_CONFIG_TEMP_LEN];  // TEMP: the temporary directory
  int32_t layerautolocking;     // LAYERAUTOLOCKING, 0
  int32_t int64types;           // INT64TYPES, 0
  int32_t largeidblock;         // LARGEIDBLOCK, 0
  int32_t smallidblock;         // SMALLIDBLOCK, 16
  int32_t errlogmode;           // ERRLOGMODE, 7
  int32_t procstats;            // PROCSTATS, -1
  int32_t precision10;          // PRECISION10, 0
  int32_t detect8xnullshape;    // DETECT8XNULLSHAPE, 0
  int32_t first_layer_check_off;  // 1
  int32_t disabledc;            // DISABLEDC, 0
  int32_t trimlockingtype;      // TRIMLOCKINGTYPE, 0
  int32_t maxgridsperfeat;      // MAXGRIDSPERFEAT, 8000
} DB_SERVER_CONFIG;

// The parameter whose write failed (DB_instance_load_svr_config_table).
typedef struct SERVER_CONFIG_PROPERTY {
  VYRWCHAR name[32];
  VYRWCHAR char_value[512];
  int32_t numeric_value;
} SERVER_CONFIG_PROPERTY;
