// The client's query description, set to "no tables, no columns, no clauses".
#pragma once

#include "vyr/backend/stream_query.h"

extern "C" {
// Clears every field: counts 0, texts and lists none, no pagination, query kind 0.
VYR_EXPORT void MUB_initialize_queryinfo(DB_QUERYINFO* info);
}
