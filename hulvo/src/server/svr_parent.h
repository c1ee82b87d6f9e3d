// The two local channels to the parent: typed values in a fixed order.
#pragma once

#include <cstdint>

#include <vyr/types.h>

struct SvrParent;

// Process mode: the channel names of arguments 7 and 8; direct-connect mode: the
// decimal handles. 0 or a negative code.
int32_t parent_open(const char* write_name, const char* read_name, int32_t direct_connect,
                    SvrParent** out);
void parent_close(SvrParent* p);
int32_t parent_read_long(SvrParent* p, int32_t* v);
int32_t parent_read_string(SvrParent* p, char* buf, int32_t cap);
int32_t parent_read_nstring(SvrParent* p, VYRWCHAR* buf, int32_t cap);
int32_t parent_write_long(SvrParent* p, int32_t v);
int32_t parent_write_string(SvrParent* p, const char* s);
int32_t parent_write_nstring(SvrParent* p, const VYRWCHAR* s);
