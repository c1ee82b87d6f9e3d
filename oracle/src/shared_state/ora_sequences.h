// The sequences every id of the instance comes from: created with SELECT for PUBLIC,
// dropped, probed and advanced.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// "CREATE SEQUENCE <name> INCREMENT BY n START WITH s [MAXVALUE m] CYCLE|NOCYCLE
// [NOCACHE|CACHE n]": MAXVALUE unless m is 4294967295, NOCACHE for cache 1, none for -1.
std::u16string db_sequence_create_text(const std::u16string& name, int64_t increment, int64_t start,
                                       int64_t max_value, bool cycle, int32_t cache);
// Creates and grants SELECT to PUBLIC, through a procedure of the owner when another
// user owns it (the names must then be plain identifiers, -66 otherwise). -901 when the
// name is in use, -51 for another failure of the creation.
int32_t DBS_sequence_create(DB_INSTANCE* inst, const std::u16string& name, int64_t increment, int64_t start,
                           int64_t max_value, bool cycle, int32_t cache);
// 0; -25 without the privilege; -37 when there is no such sequence; else -51.
int32_t DBS_sequence_drop(DB_INSTANCE* inst, const std::u16string& name);
// 0 when it exists (ORA-8002 too: only this session has not used it yet), -900 when not,
// else the statement layer's code.
int32_t DBS_sequence_exists(DB_INSTANCE* inst, const std::u16string& name);
// -900 when there is no such sequence, -51 for another failure.
int32_t DBS_sequence_get_nextval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value);

// Drops (a missing sequence is fine) and creates.
int32_t DBS_sequence_recreate(DB_INSTANCE* inst, const std::u16string& name, int64_t increment, int64_t start,
                              int64_t max_value, bool cycle, int32_t cache);
// The current value; a session that has not used the sequence yet reads the last number
// the dictionary holds. -900 when there is no such sequence.
int32_t DBS_sequence_get_currval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value);

// The names of the per-object sequences, owner first: feature ids "<owner>.I<layer>",
// row ids "<owner>.R<registration>", raster ids "<owner>.VYR_RID_<column>" and band ids
// "<owner>.VYR_BID_<column>".
std::u16string DBS_fid_sequence_make_name(const std::u16string& owner, uint32_t layer_id);
std::u16string DBS_rowid_sequence_make_name(const std::u16string& owner, uint32_t registration_id);
std::u16string DBS_raster_sequence_make_name(const std::u16string& owner, uint32_t column_id, bool bands);

}  // namespace vyr::ora
