// The server parameters read from SERVER_CONFIG once per connection and handed to the
// back-end's instance initialisation.
#pragma once

#include <cstdint>

#include "vyr/types.h"

#define DB_SERVER_CONFIG_TEXT_LEN 513  // char_prop_value: 512 characters and the terminator

typedef struct DB_SERVER_CONFIG {
  int32_t connections;
  int32_t minbufsize;
  int32_t maxbufsize;
  int32_t minbufobjects;  // also set by MAXBUFCOUNT rows
  int32_t maxblobsize;
  int32_t blobmem;
  int32_t autocommit;
  int32_t maxinitialfeats;
  int32_t maxdistinct;
  int32_t streampoolsize;
  int32_t shapeptsbufsize;
  int32_t attrbufsize;
  int32_t rasterbufsize;
  int32_t maxarraysize;
  int32_t maxarraybytes;
  int32_t maxtimediff;
  int32_t status;
  int32_t defaultprecision;
  int32_t tlminterval;
  int32_t maxstandalonelogs;
  int32_t allowsessionlogfile;
  int32_t logfilepoolsize;
  int32_t holdlogpooltables;
  int32_t statecaching;
  int32_t stateautolocking;
  int32_t layerautolocking;
  int32_t int64types;
  int32_t tcpkeepalive;
  int32_t readonly;
  int32_t largeidblock;
  int32_t smallidblock;
  int32_t errlogmode;
  int32_t procstats;
  int32_t disabledc;
  int32_t maxgridsperfeat;
  VYRWCHAR temp[DB_SERVER_CONFIG_TEXT_LEN];  // temporary directory
  VYRWCHAR logs[DB_SERVER_CONFIG_TEXT_LEN];  // "UNUSED" once a LOGS row was seen
  int32_t layer_cache_size;
  int32_t reserved_ten;                      // always 10
} DB_SERVER_CONFIG;

// The row that could not be written.
typedef struct DB_SERVER_CONFIG_ROW {
  VYRWCHAR prop_name[33];
  VYRWCHAR char_prop_value[DB_SERVER_CONFIG_TEXT_LEN];
  int32_t num_prop_value;
} DB_SERVER_CONFIG_ROW;
