// Spatial-reference, metadata and locator records on the client channel.
#include <vyr/chan/catalog_codecs.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "coordref_codec.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

#define F(f) VYR_FIELD(DB_SREFINFO, f)
// One table drives both encode_fields and decode_fields, so the two directions cannot drift apart.
// The order here is part of the wire format. The coordref pointer is left out because its contents
// are coded separately after these fields.
const std::initializer_list<Field> kSpatialRefFields = {F(srid), F(description), F(auth_name), F(auth_srid)};
#undef F

// The date travels apart: 32-bit on the wire, 64-bit in the record.
#define F(f) VYR_FIELD(DB_METADATA_RECORD, f)
const std::initializer_list<Field> kMetadataFields = {F(record_id),  F(object_name), F(object_database),
                                                      F(object_owner), F(object_type), F(class_name),
                                                      F(property),   F(prop_value),  F(description)};
#undef F

#define F(f) VYR_FIELD(DB_LOCATOR_INFO, f)
const std::initializer_list<Field> kLocatorFields = {F(locator_id), F(name), F(owner),
                                                     F(category),   F(type), F(description)};
#undef F

// The null check comes first because fail() needs a channel object to act on.
int32_t refuse(VYR_CHANNEL* ch) { return ch ? ch->fail() : QO_NET_FAILURE; }

// ---- spatial references ----

int32_t encode_spatialref(Sink& s, const DB_SREFINFO& r) {
  // The checks on the pointer, the description length and the fields come before encode_coordref,
  // which is handed the length already measured here. A missing description counts as length 0.
  if (!r.coordref) return QO_INVALID_POINTER;
  const KxCoordRef& c = *r.coordref;
  size_t n = c.description ? std::strlen(c.description) : 0;
  if (n > CH_STRING_MAX || !encode_fields(s, &r, kSpatialRefFields)) return QO_INVALID_PARAM_VALUE;
  encode_coordref(s, c, n);
  return 0;
}

// Encodes the records into a local buffer and hands them to the channel in one put. If record 3 of
// 5 is refused, records 1 and 2 are dropped with the buffer and the encoder's own code is
// returned. The count is not written, so the reader has to learn it another way. The catch keeps
// an allocation failure from leaving through the C entry points.
template <class R, class Enc>
int32_t write_list(VYR_CHANNEL* ch, int32_t count, const R* list, Enc enc) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !list)) return ch->fail();
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    for (int32_t i = 0; i < count; ++i)
      if (int32_t rc = enc(s, list[i])) return rc;  // nothing written
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

// The caller must set r->coordref before the call. The pointer is saved first because
// decode_fields works on the whole record.
int32_t read_spatialref(VYR_CHANNEL* ch, DB_SREFINFO* r) {
  KxCoordRef* ref = r->coordref;
  if (!ref) return ch->fail();
  bool decoded = decode_fields(*ch, r, sizeof *r, kSpatialRefFields);
  // The caller's reference stays in the record whatever arrived: the caller frees it.
  r->coordref = ref;
  if (!decoded) return ch->fail();
  // A description the caller supplies must have room for DB_SREFINFO_SRTEXT_BYTES, the capacity
  // passed to decode_coordref below. One allocated here stays attached to the caller's reference,
  // even when the decode then fails.
  if (!ref->description) {
    ref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
    if (!ref->description) return ch->fail();
  }
  return read_result(ch, decode_coordref(*ch, ref, DB_SREFINFO_SRTEXT_BYTES));
}

// ---- metadata ----

int32_t encode_metadata(Sink& s, const DB_METADATA_RECORD& r) {
  // The record holds 64 bits but the wire 32, so 2147483648 is refused here instead of arriving as
  // a negative date.
  if (r.creation_date > INT32_MAX || r.creation_date < INT32_MIN) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  if (!encode_fields(s, &r, kMetadataFields)) return QO_INVALID_PARAM_VALUE;
  s.i32(int32_t(r.creation_date));
  return 0;
}

// Reports failure only as false; the two callers turn that into the channel's failure code.
bool read_metadata(VYR_CHANNEL* ch, DB_METADATA_RECORD* r) {
  int32_t date = 0;
  if (!decode_fields(*ch, r, sizeof *r, kMetadataFields) || !get_i32(*ch, date)) return false;
  r->creation_date = date;
  return true;
}

// ---- locators ----

int32_t encode_locator(Sink& s, const DB_LOCATOR_INFO& r) {
  // A positive count needs both arrays, since the loop below indexes them in parallel.
  if (r.property_count < 0 || (r.property_count > 0 && (!r.property_names || !r.property_values)))
    return QO_INVALID_POINTER;
  if (!encode_fields(s, &r, kLocatorFields)) return QO_INVALID_PARAM_VALUE;
  s.i32(r.property_count);
  for (int32_t i = 0; i < r.property_count; ++i) {
    const VYRWCHAR* n = r.property_names[i];
    const VYRWCHAR* v = r.property_values[i];
    size_t nl = n ? wnlen(n, DB_LOCATOR_PROPERTY_LEN) : 0, vl = v ? wnlen(v, DB_LOCATOR_VALUE_LEN) : 0;
    // A length equal to the limit means no terminator was found within it. The longest text
    // accepted is therefore one unit shorter, which leaves the terminator its place in the
    // reader's fixed buffers.
    if (nl == DB_LOCATOR_PROPERTY_LEN || vl == DB_LOCATOR_VALUE_LEN) return QO_INVALID_PARAM_VALUE;
    // A null entry is sent as an empty text, so the peer cannot tell the two apart.
    s.wstr(n ? n : u"", nl);
    s.wstr(v ? v : u"", vl);
  }
  return 0;
}

// One block: count pointers, then count texts of width units.
VYRWCHAR** text_block(const std::vector<std::u16string>& texts, size_t width) {
  // A single free of the returned pointer releases the pointers and the texts together. The
  // pointers come first because they need the stricter alignment. With 3 texts of width 10 and
  // 8-byte pointers, the texts start at byte 24 and the third one at 24 + 2 * 10 * 2 = 64. Each
  // text must be shorter than width, so that the zeros from calloc terminate it.
  size_t count = texts.size();
  void* block = std::calloc(1, count * sizeof(VYRWCHAR*) + count * width * sizeof(VYRWCHAR));
  if (!block) return nullptr;
  auto** ptrs = static_cast<VYRWCHAR**>(block);
  auto* data = reinterpret_cast<VYRWCHAR*>(ptrs + count);
  for (size_t i = 0; i < count; ++i) {
    ptrs[i] = data + i * width;
    std::memcpy(ptrs[i], texts[i].data(), texts[i].size() * sizeof(VYRWCHAR));
  }
  return ptrs;
}

int32_t read_locator(VYR_CHANNEL* ch, DB_LOCATOR_INFO* r) {
  int32_t count = 0;
  if (!decode_fields(*ch, r, sizeof *r, kLocatorFields) || !get_i32(*ch, count) || count < 0) return ch->fail();
  // Grown with what arrives, so a false count allocates nothing.
  std::vector<std::u16string> names, values;
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR n[DB_LOCATOR_PROPERTY_LEN], v[DB_LOCATOR_VALUE_LEN];
    if (!get_wstr_fixed(*ch, n, DB_LOCATOR_PROPERTY_LEN) || !get_wstr_fixed(*ch, v, DB_LOCATOR_VALUE_LEN))
      return ch->fail();
    names.emplace_back(n);
    values.emplace_back(v);
  }
  // text_block is not called for zero entries: calloc may return null for a zero size, which would
  // look like lack of memory.
  if (count == 0) return 0;
  r->property_names = text_block(names, DB_LOCATOR_PROPERTY_LEN);
  r->property_values = text_block(values, DB_LOCATOR_VALUE_LEN);
  // By now the whole record has been taken off the channel, so lack of memory is reported without
  // failing the channel. Either block may be the missing one; the release call copes with both
  // cases.
  if (!r->property_names || !r->property_values) {
    CH_locator_properties_free(r);
    return QO_OUT_OF_MEMORY;
  }
  // The count is set after both arrays are known to exist, so it does not announce entries that
  // are not there.
  r->property_count = count;
  return 0;
}

}  // namespace

extern "C" {

// A single record goes out as a list of one. As no count is written, its bytes are the same as
// those of a one-entry list.
int32_t CH_write_spatialref(VYR_CHANNEL* ch, const DB_SREFINFO* r) {
  if (!r) return refuse(ch);
  return write_list(ch, 1, r, encode_spatialref);
}
int32_t CH_read_spatialref(VYR_CHANNEL* ch, DB_SREFINFO* r) {
  if (!usable(ch) || !r) return refuse(ch);
  return read_spatialref(ch, r);
}
int32_t CH_write_spatialref_list(VYR_CHANNEL* ch, int32_t count, const DB_SREFINFO* list) {
  return write_list(ch, count, list, encode_spatialref);
}
// Stops at the first record that fails and returns its code. The coordref of each entry must be
// set beforehand, as for a single read.
int32_t CH_read_spatialref_list(VYR_CHANNEL* ch, int32_t count, DB_SREFINFO* list) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return refuse(ch);
  for (int32_t i = 0; i < count; ++i)
    if (int32_t rc = read_spatialref(ch, &list[i])) return rc;
  return 0;
}

int32_t CH_write_metadata(VYR_CHANNEL* ch, const DB_METADATA_RECORD* r) {
  if (!r) return refuse(ch);
  return write_list(ch, 1, r, encode_metadata);
}
int32_t CH_read_metadata(VYR_CHANNEL* ch, DB_METADATA_RECORD* r) {
  if (!usable(ch) || !r) return refuse(ch);
  return read_result(ch, read_metadata(ch, r));
}
int32_t CH_write_metadata_list(VYR_CHANNEL* ch, int32_t count, const DB_METADATA_RECORD* list) {
  return write_list(ch, count, list, encode_metadata);
}
int32_t CH_read_metadata_list(VYR_CHANNEL* ch, int32_t count, DB_METADATA_RECORD* list) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return refuse(ch);
  for (int32_t i = 0; i < count; ++i)
    if (!read_metadata(ch, &list[i])) return ch->fail();
  return 0;
}

int32_t CH_write_locator(VYR_CHANNEL* ch, const DB_LOCATOR_INFO* r) {
  if (!r) return refuse(ch);
  return write_list(ch, 1, r, encode_locator);
}
// Growing the name and value vectors can throw, and the exception must not cross the C boundary.
int32_t CH_read_locator(VYR_CHANNEL* ch, DB_LOCATOR_INFO* r) {
  if (!usable(ch) || !r) return refuse(ch);
  try {
    return read_locator(ch, r);
  } catch (...) {
    return ch->fail();
  }
}
int32_t CH_write_locator_list(VYR_CHANNEL* ch, int32_t count, const DB_LOCATOR_INFO* list) {
  return write_list(ch, count, list, encode_locator);
}
// Goes through CH_read_locator to get its exception handling for each entry. When a later entry
// fails, the earlier ones keep their property blocks, and the caller releases them with
// CH_locator_properties_free.
int32_t CH_read_locator_list(VYR_CHANNEL* ch, int32_t count, DB_LOCATOR_INFO* list) {
  if (!usable(ch) || count < 0 || (count > 0 && !list)) return refuse(ch);
  for (int32_t i = 0; i < count; ++i)
    if (int32_t rc = CH_read_locator(ch, &list[i])) return rc;
  return 0;
}

// Each array is one block with its texts inside, so the entries must not be freed one by one.
// Clearing the pointers and the count makes a second call on the same record do nothing.
void CH_locator_properties_free(DB_LOCATOR_INFO* r) {
  if (!r) return;
  std::free(r->property_names);
  std::free(r->property_values);
  r->property_names = nullptr;
  r->property_values = nullptr;
  r->property_count = 0;
}

}  // extern "C"
