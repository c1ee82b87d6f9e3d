// An XML index definition with its indexed tags, as the XML requests carry it.
#pragma once

#include <cstdint>
#include "vyr/types.h"

#define DB_XMLINDEX_NAME_LEN 32
#define DB_XMLINDEX_DESCRIPTION_LEN 64
#define DB_XMLINDEX_TAG_NAME_LEN 1024

// One indexed tag (2,196 bytes, shared by the server, the back-ends and the parser).
typedef struct DB_XMLINDEX_TAG {
  int32_t reserved;
  VYRWCHAR tag_name[DB_XMLINDEX_TAG_NAME_LEN];  // element or attribute path
  int32_t data_type;                             // 1 text, 2 number, 3 string
  int32_t tag_alias;                             // 0 none
  VYRWCHAR description[DB_XMLINDEX_DESCRIPTION_LEN];
  int32_t is_excluded;
  int32_t tag_id;  // 0 for a tag whose index rows stay as they are
} DB_XMLINDEX_TAG;

// An index definition (280 bytes). `tags` is malloc'd.
typedef struct DB_XMLINDEX_INFO {
  int32_t marker;
  int32_t index_id;
  int32_t index_type;  // 1 shared definition, 2 owned by one column
  VYRWCHAR owner[DB_XMLINDEX_NAME_LEN];
  VYRWCHAR index_name[DB_XMLINDEX_NAME_LEN];
  VYRWCHAR description[DB_XMLINDEX_DESCRIPTION_LEN];
  int32_t tag_count;
  DB_XMLINDEX_TAG* tags;  // tag_count entries
} DB_XMLINDEX_INFO;

static_assert(sizeof(DB_XMLINDEX_TAG) == 2196, "tag record keeps its shared layout");
static_assert(sizeof(DB_XMLINDEX_INFO) == 280, "index record keeps its shared layout");
