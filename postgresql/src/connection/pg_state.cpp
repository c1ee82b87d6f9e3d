// The common library's view of this back-end's records.
#include "pg_instance.h"
#include "pg_db_stream.h"

CommonInstanceState* common_state(DB_INSTANCE* instance) { return instance ? &instance->common : nullptr; }
CommonStreamState* common_state(DB_STREAM* stream) { return stream ? &stream->common : nullptr; }
