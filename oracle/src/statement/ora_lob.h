// Large objects through the connection's handles: locators allocated empty and freed,
// lengths, and reads whole or piece by piece. Character LOBs are read in characters of
// the national character set (UTF-16) and their lengths reported in bytes; a read that
// fails part-way answers the failure, never a short LOB.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

namespace vyr::ora {

// The LOB kinds callers name by the column's client type.
constexpr int32_t kLobBinary = 6;      // BLOB, LONG RAW
constexpr int32_t kLobCharacter = 13;  // CLOB
constexpr int32_t kLobNational = 15;   // NCLOB
constexpr uint16_t kNationalCharsetId = 1000;

// An empty locator; the OCI status.
int32_t db_lob_locator_alloc(DB_INSTANCE* inst, OCILobLocator** out);
// n empty locators in an array the caller frees with db_lob_locators_free; -12 when the
// array cannot be made, else the first failing status (the ones made are freed then).
int32_t db_lob_locators_alloc(DB_INSTANCE* inst, int32_t n, OCILobLocator*** out);
int32_t db_lob_locator_set_empty(OCILobLocator* locator);
int32_t db_lob_locators_reset(OCILobLocator** locators, int32_t n);
// Frees the locator and clears the pointer; -65 for a null pointer.
int32_t db_lob_locator_free(OCILobLocator** locator);
int32_t db_lob_locators_free(OCILobLocator** locators, int32_t n);
// Bytes for binary LOBs, characters for character LOBs.
int32_t db_lob_get_length(DB_INSTANCE* inst, OCILobLocator* locator, uint32_t* length);

// One read of up to `capacity` bytes from `offset` (1 the first byte or character):
// 0 with the bytes read; -51 with the DBMS error made the instance's.
int32_t db_vya_lob_read(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint64_t offset, void* buffer,
                        uint64_t capacity, uint64_t* bytes);
// One piece: the first when `first` is set, else the next. 99 while more pieces follow,
// 0 after the last, -51 (the DBMS error made the instance's) when the read fails.
int32_t db_vya_lob_read_piece(DB_VYA* vya, OCILobLocator* locator, int32_t kind, bool first, void* buffer,
                              uint64_t capacity, uint64_t* bytes);
// The whole LOB, piece by piece; on a failure the output is empty and the code returned.
int32_t db_vya_lob_read_all(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint64_t piece_bytes,
                            std::vector<uint8_t>* out);

// One buffer of `bytes` written in one piece at `offset` (1 the first byte or
// character): 0 with the bytes written, -51 with the DBMS error made the instance's.
int32_t db_vya_lob_write(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint32_t offset, const void* buffer,
                         uint32_t bytes, uint32_t* written);
// `amount` bytes or characters from the source offset to the destination offset; the
// OCI status.
int32_t db_lob_copy(DB_INSTANCE* inst, OCILobLocator* source, OCILobLocator* destination, uint32_t amount,
                    uint32_t source_offset, uint32_t destination_offset);
int32_t db_lob_locator_assign(DB_INSTANCE* inst, const OCILobLocator* source, OCILobLocator** destination);
// A temporary LOB of the kind (binary, character) for the session; the OCI status.
int32_t db_vya_lob_create_temporary(DB_VYA* vya, OCILobLocator* locator, int32_t kind);
// Frees the LOB's temporary value when it has one; 0 for one that is not temporary.
int32_t db_lob_free_temporary(DB_INSTANCE* inst, OCILobLocator* locator);
// n LOBs of the kind read at once, each into its buffer from offset 1; the bytes read
// of each through `bytes`. 0, or -51 with the DBMS error made the instance's.
int32_t db_lob_array_read(DB_VYA* vya, int32_t n, OCILobLocator** locators, int32_t kind, void** buffers,
                          uint64_t* capacities, uint64_t* bytes);

// A bind's character-set form, the national character set and its largest size; the
// bind by name (its slot looked up) or, without a name, by slot. The OCI status; -66 for
// a bind the statement does not have.
int32_t db_vya_bind_set_charset(DB_VYA* vya, const char* name, int32_t slot, uint8_t form, int32_t max_size);
// Define n read in the national character set.
int32_t db_vya_define_set_charset(DB_VYA* vya, int32_t n);
// The instance's national texts in UTF-16 (character set 1000), which the binds and
// defines above then name.
void db_instance_set_ncharset(DB_INSTANCE* inst);
// From Oracle 11.1 on, define n prefetches `size` bytes of each LOB and its length;
// before it nothing is set.
int32_t db_vya_define_lob_prefetch(DB_VYA* vya, int32_t n, uint32_t size);
// An attribute of the connection's environment (1), service context (3), server (8) or
// session (9); any other handle type does nothing and answers 0.
int32_t db_attr_set(DB_INSTANCE* inst, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute);

}  // namespace vyr::ora
