// A client's filter over a catalogue table is one condition of one statement: statement
// separators and comments outside literals are refused where it enters.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::cli {

// True for a null or blank filter and for one without ';', "--" or "/*" outside quotes
// and with its quotes closed.
bool db_one_condition(const VYRWCHAR* where);

}  // namespace vyr::cli
