// The session trace's record: its counters, and its statements freed with it.
#include "statement/ora_trace_record.h"

#include "statement/ora_cursor.h"

namespace vyr::ora {

void OraTraceCounters::add_to(OraTraceCounters* t) const {
  t->selects += selects, t->inserts += inserts, t->updates += updates, t->deletes += deletes;
  t->parse += parse, t->execute += execute, t->fetch += fetch, t->rows_fetched += rows_fetched;
  t->commits += commits, t->describes += describes, t->desc_hits += desc_hits, t->desc_misses += desc_misses;
  t->spatial_selects += spatial_selects, t->sp_hits += sp_hits, t->sp_misses += sp_misses;
}

OraSessionTrace::OraSessionTrace() = default;
OraSessionTrace::~OraSessionTrace() = default;

}  // namespace vyr::ora
