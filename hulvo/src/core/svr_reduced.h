// What the reduced server build answers to the requests it does not serve: one table,
// read before any worker runs, so a refused request does nothing. Every refused request
// still takes its arguments and sends its answer, keeping the client in step.
#pragma once

#include <cstdint>

#include "core/svr_handle.h"
#include "core/svr_reduced_table.h"

// The table's entry of a request code; null when the reduced build serves it.
const SvrReducedAnswer* svr_reduced_answer(int32_t code);
// The entry of the connection's current request in the reduced build; null when the
// build serves it (or is not the reduced one).
const SvrReducedAnswer* reduced_answer_now(const SVR_HANDLE* h);
// For the request loop, in the reduced build: reads the arguments of an entry the loop
// reads for and sends its answer.
int32_t reduced_request_answer(SVR_HANDLE* h, const SvrReducedAnswer& a);
// For a handler that reads its own arguments, after them and before its worker: true
// when the reduced build refuses the current request, its answer sent and *rc the result.
bool reduced_refused(SVR_HANDLE* h, int32_t* rc);
