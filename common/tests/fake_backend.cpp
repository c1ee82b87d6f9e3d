// The common library's per-connection and per-stream state inside the fake back-end's
// records.
#include "fake_backend.h"

CommonInstanceState* common_state(DB_INSTANCE* instance) { return &instance->common; }
CommonStreamState* common_state(DB_STREAM* stream) { return &stream->common; }
