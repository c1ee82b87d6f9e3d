/*
 * Moves LOB data between OCI and the caller's buffers and looks after the locators, temporary LOBs
 * and character-set attributes this takes. Calls on a statement use its service context and the
 * handle error_of picks, while calls on an instance use the handles the instance owns. Failed
 * reads and writes go through read_failed, which makes the error the instance's and answers
 * QO_DB_IO_ERROR; the remaining OCI calls hand their status back as it is. Character kinds are
 * counted in characters towards OCI but mostly in bytes towards the caller, so most transfers
 * convert in both directions.
 */
#include "statement/ora_lob.h"

#include <cctype>
#include <cstdlib>
#include <new>
#include <vector>

#include "statement/ora_error.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

bool character(int32_t kind) { return kind == kLobCharacter || kind == kLobNational; }
ub1 form_of(int32_t kind) { return kind == kLobNational ? ub1(SQLCS_NCHAR) : ub1(SQLCS_IMPLICIT); }
// Fixed, not taken from the instance: the transfers turn characters into bytes by doubling, which
// holds only for a character set of two-byte units. Binary kinds name no character set.
ub2 charset_of(int32_t kind) { return character(kind) ? kNationalCharsetId : 0; }

// The instance's national character set, UTF-16 until one is set.
ub2 national_charset(const DB_VYA* vya) {
  return vya->instance && vya->instance->national_charset_id ? vya->instance->national_charset_id
                                                             : kNationalCharsetId;
}

// The statement's error handle once it is prepared, else the connection's.
OCIError* error_of(DB_VYA* vya) { return vya->error ? vya->error : vya->instance ? vya->instance->own.error : nullptr; }

// Reads the error from the same handle that error_of gave the failed call. The status has to be
// mapped before the error is fetched, because the fetch reports the error behind the last mapped
// status.
int32_t read_failed(DB_VYA* vya, sword status) {
  DB_OCI_ERROR e;
  if (vya->error) {
    db_vya_map_status(vya, status);
    db_vya_get_error(&e, vya);
  } else {
    db_vya_map_instance_status(vya, status);
    db_vya_get_instance_error(&e, vya);
  }
  if (vya->instance) db_instance_set_dbms_error(vya->instance, &e);
  return QO_DB_IO_ERROR;
}

}  // namespace

int32_t db_lob_locator_alloc(DB_INSTANCE* inst, OCILobLocator** out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  void* made = nullptr;
  sword rc = OCIDescriptorAlloc(inst->own.environment, &made, OCI_DTYPE_LOB, 0, nullptr);
  if (rc != OCI_SUCCESS) return rc;
  *out = static_cast<OCILobLocator*>(made);
  // If emptying fails, *out still holds the new locator and the caller has to free it.
  return db_lob_locator_set_empty(*out);
}

int32_t db_lob_locators_alloc(DB_INSTANCE* inst, int32_t n, OCILobLocator*** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (n < 0) return QO_INVALID_PARAM_VALUE;
  // Zeroed, so that slots not reached yet are null and can be passed to the free. At least one
  // element is asked for because calloc may answer null for a size of 0, which would read as out
  // of memory when n is 0.
  auto** array = static_cast<OCILobLocator**>(std::calloc(size_t(n > 0 ? n : 1), sizeof(OCILobLocator*)));
  if (!array) return QO_OUT_OF_MEMORY;
  for (int32_t k = 0; k < n; ++k) {
    if (int32_t rc = db_lob_locator_alloc(inst, &array[k])) {
      // The count takes in the slot that failed, since its locator may exist although it could not
      // be emptied. A failure at k = 2 frees slots 0, 1 and 2; a slot left null is skipped.
      db_lob_locators_free(array, k + 1);
      return rc;
    }
  }
  *out = array;
  return 0;
}

int32_t db_lob_locator_set_empty(OCILobLocator* locator) {
  ub4 empty = 0;
  return OCIAttrSet(locator, OCI_DTYPE_LOB, &empty, 0, OCI_ATTR_LOBEMPTY, nullptr);
}

int32_t db_lob_locators_reset(OCILobLocator** locators, int32_t n) {
  // Stops at the first failure, leaving the locators after it as they were. A null array counts as
  // nothing to do.
  for (int32_t k = 0; locators && k < n; ++k)
    if (int32_t rc = db_lob_locator_set_empty(locators[k])) return rc;
  return 0;
}

int32_t db_lob_locator_free(OCILobLocator** locator) {
  if (!locator) return QO_INVALID_POINTER;
  if (!*locator) return 0;
  // The pointer is cleared even when OCI reports a failure, so a second call finds null and
  // answers 0 without freeing again.
  const sword rc = OCIDescriptorFree(*locator, OCI_DTYPE_LOB);
  *locator = nullptr;
  return rc;
}

int32_t db_lob_locators_free(OCILobLocator** locators, int32_t n) {
  if (!locators) return 0;
  int32_t result = 0;
  // A failure does not end the loop: the remaining locators and the array are still freed, and the
  // first failing code is the one returned.
  for (int32_t k = 0; k < n; ++k)
    if (int32_t rc = db_lob_locator_free(&locators[k]); rc && !result) result = rc;
  std::free(locators);
  return result;
}

int32_t db_lob_get_length(DB_INSTANCE* inst, OCILobLocator* locator, uint32_t* length) {
  if (!inst || !locator || !length) return QO_INVALID_POINTER;
  ub4 n = 0;
  const sword rc = OCILobGetLength(inst->own.service, inst->own.error, locator, &n);
  *length = n;
  return rc;
}

int32_t db_vya_lob_read(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint64_t offset, void* buffer,
                        uint64_t capacity, uint64_t* bytes) {
  if (!vya || !locator || !buffer || !bytes) return QO_INVALID_POINTER;
  // Only the amount in the LOB's own unit is set. A capacity of 4000 asks for 2000 characters of a
  // character LOB or 4000 bytes of a binary one; if 1500 characters arrive, *bytes becomes 3000.
  uint64_t byte_amount = character(kind) ? 0 : capacity, char_amount = character(kind) ? capacity / 2 : 0;
  *bytes = 0;
  const sword rc = OCILobRead2(vya->service, error_of(vya), locator, &byte_amount, &char_amount, offset, buffer, capacity,
                               ub1(OCI_ONE_PIECE), nullptr, nullptr, charset_of(kind), form_of(kind));
  if (rc != OCI_SUCCESS) return read_failed(vya, rc);
  *bytes = character(kind) ? char_amount * 2 : byte_amount;
  return 0;
}

int32_t db_vya_lob_read_piece(DB_VYA* vya, OCILobLocator* locator, int32_t kind, bool first, void* buffer,
                              uint64_t capacity, uint64_t* bytes) {
  if (!vya || !locator || !buffer || !bytes) return QO_INVALID_POINTER;
  *bytes = 0;
  // Both amounts at zero ask OCI to stream to the end of the LOB, one buffer at a time. After each
  // piece they hold what that piece brought.
  uint64_t byte_amount = 0, char_amount = 0;
  const sword rc =
      OCILobRead2(vya->service, error_of(vya), locator, &byte_amount, &char_amount, 1, buffer, capacity,
                  ub1(first ? OCI_FIRST_PIECE : OCI_NEXT_PIECE), nullptr, nullptr, charset_of(kind), form_of(kind));
  // OCI_NEED_DATA is no failure here: the buffer is filled and the stream goes on. The same answer
  // is left in last_status, so the statement too shows that pieces are outstanding.
  if (rc != OCI_SUCCESS && rc != OCI_NEED_DATA) return read_failed(vya, rc);
  *bytes = character(kind) ? char_amount * 2 : byte_amount;
  vya->last_status = rc == OCI_NEED_DATA ? OCI_NEED_DATA : 0;
  return rc == OCI_NEED_DATA ? OCI_NEED_DATA : 0;
}

int32_t db_vya_lob_read_all(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint64_t piece_bytes,
                            std::vector<uint8_t>* out) {
  if (!out) return QO_INVALID_POINTER;
  out->clear();
  // A piece under two bytes could not hold even one UTF-16 unit.
  if (piece_bytes < 2) return QO_INVALID_PARAM_VALUE;
  try {
    std::vector<uint8_t> piece(static_cast<size_t>(piece_bytes));
    for (bool first = true;; first = false) {
      uint64_t n = 0;
      // Failures are negative and OCI_NEED_DATA is positive, so the sign alone separates them. A
      // binary LOB of 10000 bytes with pieces of 4096 arrives as 4096, 4096 and 1808 bytes,
      // answered by 99, 99 and 0.
      const int32_t rc = db_vya_lob_read_piece(vya, locator, kind, first, piece.data(), piece.size(), &n);
      if (rc < 0) {
        out->clear();
        return rc;
      }
      out->insert(out->end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
      if (rc == 0) return 0;
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_vya_lob_write(DB_VYA* vya, OCILobLocator* locator, int32_t kind, uint32_t offset, const void* buffer,
                         uint32_t bytes, uint32_t* written) {
  if (!vya || !locator || !written) return QO_INVALID_POINTER;
  *written = 0;
  // The amount is in characters for character kinds, while the buffer length passed to OCI stays
  // in bytes: 10 bytes are 5 characters, and 5 written are reported as 10.
  ub4 amount = character(kind) ? bytes / 2 : bytes;
  const sword rc = OCILobWrite(vya->service, error_of(vya), locator, &amount, offset, const_cast<void*>(buffer), bytes,
                               OCI_ONE_PIECE, nullptr, nullptr, charset_of(kind), form_of(kind));
  if (rc != OCI_SUCCESS) return read_failed(vya, rc);
  *written = character(kind) ? amount * 2 : amount;
  return 0;
}

int32_t db_lob_copy(DB_INSTANCE* inst, OCILobLocator* source, OCILobLocator* destination, uint32_t amount,
                    uint32_t source_offset, uint32_t destination_offset) {
  if (!inst) return QO_INVALID_POINTER;
  // OCI takes the destination before the source, for the locators and for the offsets, the reverse
  // of this function's own order.
  return OCILobCopy(inst->own.service, inst->own.error, destination, source, amount, destination_offset,
                    source_offset);
}

// The destination must already be an allocated locator; OCI assigns into it and does not create
// one.
int32_t db_lob_locator_assign(DB_INSTANCE* inst, const OCILobLocator* source, OCILobLocator** destination) {
  if (!inst) return QO_INVALID_POINTER;
  return OCILobLocatorAssign(inst->own.service, inst->own.error, source, destination);
}

int32_t db_vya_lob_create_temporary(DB_VYA* vya, OCILobLocator* locator, int32_t kind) {
  if (!vya) return QO_INVALID_POINTER;
  // The locator must be allocated beforehand. The value lasts until the session ends unless
  // db_lob_free_temporary releases it earlier.
  return OCILobCreateTemporary(vya->service, error_of(vya), locator, 0, ub1(SQLCS_IMPLICIT),
                               ub1(character(kind) ? OCI_TEMP_CLOB : OCI_TEMP_BLOB), 0, OCI_DURATION_SESSION);
}

int32_t db_lob_free_temporary(DB_INSTANCE* inst, OCILobLocator* locator) {
  if (!inst) return QO_INVALID_POINTER;
  boolean temporary = 0;
  // Asked first because OCI reports an error when told to free a LOB that is not temporary.
  if (sword rc = OCILobIsTemporary(inst->own.environment, inst->own.error, locator, &temporary); rc != OCI_SUCCESS)
    return rc;
  return temporary ? OCILobFreeTemporary(inst->own.service, inst->own.error, locator) : 0;
}

int32_t db_lob_array_read(DB_VYA* vya, int32_t n, OCILobLocator** locators, int32_t kind, void** buffers,
                          uint64_t* capacities, uint64_t* bytes) {
  if (!vya || n < 0 || (n > 0 && (!locators || !buffers || !capacities || !bytes))) return QO_INVALID_POINTER;
  if (n == 0) return 0;
  // Zero amounts set no limit of their own, so the capacities bound each read.
  std::vector<uint64_t> bytes_in(size_t(n), 0), chars_in(size_t(n), 0), offsets(size_t(n), 1);
  ub4 count = ub4(n);
  const sword rc = OCILobArrayRead(vya->service, error_of(vya), &count, locators, bytes_in.data(), chars_in.data(),
                                   offsets.data(), buffers, capacities, OCI_ONE_PIECE, nullptr, nullptr,
                                   charset_of(kind), form_of(kind));
  if (rc != OCI_SUCCESS) return read_failed(vya, rc);
  // Taken from the byte amounts for character kinds too, so nothing is doubled here. On a failure
  // the caller's array is left untouched.
  for (int32_t i = 0; i < n; ++i) bytes[i] = bytes_in[size_t(i)];
  return 0;
}

namespace {

constexpr int32_t kLobPrefetchRelease = 15;  // Oracle 11.1

// Compares without regard to case. The loop ends with the shorter name, so the last test rejects a
// mere prefix: "id" against "ID1" ends on a terminator against "1". The casts are needed because
// tolower is undefined for negative char values.
bool same_bind_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

int32_t db_vya_bind_set_charset(DB_VYA* vya, const char* name, int32_t slot, uint8_t form, int32_t max_size) {
  if (!vya || !vya->binds) return QO_INVALID_POINTER;
  if (name) {
    // A name overrides the slot passed in. Starting from -1 makes an unknown name fail the range
    // check below instead of falling back to that slot; with a repeated name the first match is
    // used.
    slot = -1;
    for (int32_t i = 0; i < vya->bind_allocated && slot < 0; ++i)
      if (vya->bind_names && same_bind_name(vya->bind_names[i], name)) slot = i;
  }
  if (slot < 0 || slot >= vya->bind_allocated || !vya->binds[slot]) return QO_INVALID_PARAM_VALUE;
  ub1 f = form;
  ub2 csid = national_charset(vya);
  sb4 most = max_size;
  OCIBind* b = vya->binds[slot];
  // The form goes before the character set id, because setting the form can put the id back to
  // that form's default.
  sword rc = OCIAttrSet(b, OCI_HTYPE_BIND, &f, 0, OCI_ATTR_CHARSET_FORM, error_of(vya));
  if (rc == OCI_SUCCESS) rc = OCIAttrSet(b, OCI_HTYPE_BIND, &csid, 0, OCI_ATTR_CHARSET_ID, error_of(vya));
  if (rc == OCI_SUCCESS) rc = OCIAttrSet(b, OCI_HTYPE_BIND, &most, 0, OCI_ATTR_MAXDATA_SIZE, error_of(vya));
  return rc;
}

int32_t db_vya_define_set_charset(DB_VYA* vya, int32_t n) {
  // Defines are numbered from 1 but stored from 0, so define 1 is defines[0].
  if (!vya || !vya->defines || n < 1 || n > vya->define_allocated || !vya->defines[n - 1]) return QO_INVALID_POINTER;
  ub1 form = SQLCS_NCHAR;
  ub2 csid = national_charset(vya);
  OCIDefine* d = vya->defines[n - 1];
  sword rc = OCIAttrSet(d, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, error_of(vya));
  if (rc == OCI_SUCCESS) rc = OCIAttrSet(d, OCI_HTYPE_DEFINE, &csid, 0, OCI_ATTR_CHARSET_ID, error_of(vya));
  return rc;
}

// Sets the field national_charset reads, so it affects only binds and defines whose character set
// is set afterwards.
void db_instance_set_ncharset(DB_INSTANCE* inst) {
  if (inst) inst->national_charset_id = kNationalCharsetId;
}

int32_t db_vya_define_lob_prefetch(DB_VYA* vya, int32_t n, uint32_t size) {
  if (!vya || !vya->instance) return QO_INVALID_POINTER;
  // Checked before the define itself, so on an older release even an n without a define answers 0.
  if (vya->instance->dbms_release < kLobPrefetchRelease) return 0;
  if (!vya->defines || n < 1 || n > vya->define_allocated || !vya->defines[n - 1]) return QO_INVALID_POINTER;
  ub4 bytes = size;
  boolean length = 1;
  OCIDefine* d = vya->defines[n - 1];
  sword rc = OCIAttrSet(d, OCI_HTYPE_DEFINE, &bytes, 0, OCI_ATTR_LOBPREFETCH_SIZE, error_of(vya));
  if (rc == OCI_SUCCESS) rc = OCIAttrSet(d, OCI_HTYPE_DEFINE, &length, 0, OCI_ATTR_LOBPREFETCH_LENGTH, error_of(vya));
  return rc;
}

int32_t db_attr_set(DB_INSTANCE* inst, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute) {
  if (!inst) return QO_INVALID_POINTER;
  void* handle = nullptr;
  switch (handle_type) {
    case OCI_HTYPE_ENV: handle = inst->own.environment; break;
    case OCI_HTYPE_SVCCTX: handle = inst->own.service; break;
    case OCI_HTYPE_SERVER: handle = inst->own.server; break;
    case OCI_HTYPE_SESSION: handle = inst->own.session; break;
    // Answers success without calling OCI, so a 0 does not prove that an attribute was set.
    default: return 0;
  }
  return OCIAttrSet(handle, handle_type, value, size, attribute, inst->own.error);
}

}  // namespace vyr::ora
