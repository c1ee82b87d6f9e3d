/*
 * Converts a pixel block to and from one flat byte image with a 60-byte header. Numbers are in
 * network order, but the length words follow PostgreSQL's variable-length format: host order,
 * shifted left by two bits and counting their own four bytes. The kind decides what follows the
 * header: 3 has raw data only, 4 has band records and then data, and other kinds have records and
 * then named entries. Writer and reader must agree on every offset.
 */
#include "raster/pg_pixel_block.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// Ends just after the payload's own length word, which sits at offset 56.
constexpr size_t kHeader = 60;
// The smallest possible entry: a 4-byte integer and two length words with empty texts.
constexpr size_t kEntryFixed = 12;

// The swap yields network order on a little-endian host. Going through memcpy allows p to be
// unaligned.
void put32n(unsigned char* p, int32_t v) {
  uint32_t u = __builtin_bswap32(uint32_t(v));
  std::memcpy(p, &u, 4);
}
void put64n(unsigned char* p, int64_t v) {
  uint64_t u = __builtin_bswap64(uint64_t(v));
  std::memcpy(p, &u, 8);
}
void put32h(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
int32_t get32n(const unsigned char* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return int32_t(__builtin_bswap32(u));
}
int64_t get64n(const unsigned char* p) { return db_int64_from_network(p); }
uint32_t get32h(const unsigned char* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return u;
}

// A record takes 88 bytes: five integers to 20, raw bytes to 24, six 64-bit values to 72, three
// integers to 84 and four raw bytes. get_record mirrors these offsets.
void put_record(unsigned char* p, const PgBandRecord& r) {
  for (int k = 0; k < 5; ++k) put32n(p + 4 * k, r.i[k]);
  std::memcpy(p + 20, r.raw1, 4);
  for (int k = 0; k < 4; ++k) put64n(p + 24 + 8 * k, r.d[k]);
  for (int k = 0; k < 2; ++k) put64n(p + 56 + 8 * k, r.e[k]);
  for (int k = 0; k < 3; ++k) put32n(p + 72 + 4 * k, r.j[k]);
  std::memcpy(p + 84, r.raw2, 4);
}

void get_record(const unsigned char* p, PgBandRecord& r) {
  for (int k = 0; k < 5; ++k) r.i[k] = get32n(p + 4 * k);
  std::memcpy(r.raw1, p + 20, 4);
  for (int k = 0; k < 4; ++k) r.d[k] = get64n(p + 24 + 8 * k);
  for (int k = 0; k < 2; ++k) r.e[k] = get64n(p + 56 + 8 * k);
  for (int k = 0; k < 3; ++k) r.j[k] = get32n(p + 72 + 4 * k);
  std::memcpy(r.raw2, p + 84, 4);
}

}  // namespace

// *buffer must be null or come from malloc, as it may be reallocated; it stays with the caller and
// can be reused for the next block.
int db_pixel_block_serialize(const PgPixelBlock* b, unsigned char** buffer, size_t* size, size_t* total) {
  if (!b || !buffer || !size) return QO_INVALID_POINTER;
  size_t records = b->kind == 3 ? 0 : size_t(b->record_count > 0 ? b->record_count : 0);
  size_t data = b->kind == 3 || b->kind == 4 ? size_t(b->data_length > 0 ? b->data_length : 0) : 0;
  std::string names, values;  // UTF-8 texts of the named entries, in order
  std::string entry_bytes;
  if (b->kind != 3 && b->kind != 4) {
    for (int32_t k = 0; k < b->entry_count; ++k) {
      std::string n, v;
      n = vyr::core::narrow(b->entries[k].name);
      v = vyr::core::narrow(b->entries[k].value);
      unsigned char fixed[4];
      put32n(fixed, b->entries[k].value_int);
      entry_bytes.append(reinterpret_cast<char*>(fixed), 4);
      unsigned char word[4];
      // A 3-byte name gives (3 + 4) * 4 = 28, which the reader turns back into 7 and then 3.
      put32h(word, uint32_t((n.size() + 4) * 4));
      entry_bytes.append(reinterpret_cast<char*>(word), 4);
      entry_bytes += n;
      put32h(word, uint32_t((v.size() + 4) * 4));
      entry_bytes.append(reinterpret_cast<char*>(word), 4);
      entry_bytes += v;
    }
  }
  size_t trailing = 88 * records + data + entry_bytes.size();
  size_t need = 64 + trailing;
  if (!*buffer || *size < need) {
    // If this fails, the old buffer and its size remain valid for the caller.
    auto* grown = static_cast<unsigned char*>(std::realloc(*buffer, need));
    if (!grown) return QO_OUT_OF_MEMORY;
    std::memset(grown + (*buffer ? *size : 0), 0, need - (*buffer ? *size : 0));
    *buffer = grown;
    *size = need;
  }
  unsigned char* p = *buffer;
  put32h(p, uint32_t(need * 4));
  put32n(p + 8, b->kind);
  if (b->kind != 3 && b->kind != 4) {
    put32n(p + 4, b->first);
    for (int k = 0; k < 4; ++k) put64n(p + 16 + 8 * k, b->values[k]);
    put32n(p + 48, b->entry_count);
  }
  if (b->kind != 3) put32n(p + 52, int32_t(records));
  put32h(p + 56, uint32_t((trailing + 4) * 4));
  unsigned char* q = p + kHeader;
  for (size_t k = 0; k < records; ++k, q += 88) put_record(q, b->records[k]);
  if (data) std::memcpy(q, b->data, data);
  // Data and entries never occur together, so both copies can start at q.
  if (!entry_bytes.empty()) std::memcpy(q, entry_bytes.data(), entry_bytes.size());
  // A reused buffer may be larger than the image, so *size is not the image length.
  if (total) *total = need;
  return 0;
}

int db_pixel_block_deserialize(const unsigned char* v, size_t length, PgPixelBlock* b) {
  if (!v || !b) return QO_INVALID_POINTER;
  if (length < 64) return QO_DB_IO_ERROR;
  int32_t kind = get32n(v + 8);
  size_t trailing = (get32h(v + 56) >> 2);
  // For one record the word holds (88 + 4) * 4 = 368, so trailing is 92 and the payload ends at 60
  // + 92 - 4 = 148.
  if (trailing < 4 || kHeader + trailing - 4 > length) return QO_DB_IO_ERROR;
  trailing -= 4;
  // Frees what b held, so b must be zeroed or hold an earlier block. Later failures leave it
  // partly filled, for db_pixel_block_free to release.
  db_pixel_block_free(b);
  b->kind = kind;
  size_t records = 0;
  if (kind != 3) {
    int32_t n = get32n(v + 52);
    if (n < 0 || size_t(n) * 88 > trailing) return QO_DB_IO_ERROR;
    records = size_t(n);
    // At least one element is requested, since calloc of zero may return null and look like a lack
    // of memory.
    b->records = static_cast<PgBandRecord*>(std::calloc(records ? records : 1, sizeof(PgBandRecord)));
    if (!b->records) return QO_OUT_OF_MEMORY;
    for (size_t k = 0; k < records; ++k) get_record(v + kHeader + 88 * k, b->records[k]);
    b->record_count = int32_t(records);
  }
  const unsigned char* q = v + kHeader + 88 * records;
  size_t rest = trailing - 88 * records;
  if (kind == 3 || kind == 4) {
    b->data = static_cast<unsigned char*>(std::malloc(rest ? rest : 1));
    if (!b->data) return QO_OUT_OF_MEMORY;
    std::memcpy(b->data, q, rest);
    b->data_length = int32_t(rest);
    return 0;
  }
  b->first = get32n(v + 4);
  for (int k = 0; k < 4; ++k) b->values[k] = get64n(v + 16 + 8 * k);
  // Clears one bit, so kind 2 is read back as 0 while 1 stays 1.
  b->kind = kind & ~2;
  int32_t entries = get32n(v + 48);
  // Limits the count by the bytes present before memory is allocated for it.
  if (entries < 0 || size_t(entries) * kEntryFixed > rest) return QO_DB_IO_ERROR;
  b->entries = static_cast<PgNamedEntry*>(std::calloc(entries ? size_t(entries) : 1, sizeof(PgNamedEntry)));
  if (!b->entries) return QO_OUT_OF_MEMORY;
  const unsigned char* end = q + rest;
  for (int32_t k = 0; k < entries; ++k) {
    PgNamedEntry& e = b->entries[k];
    if (end - q < 4) return QO_DB_IO_ERROR;
    e.value_int = get32n(q);
    q += 4;
    for (VYRWCHAR* field : {e.name, e.value}) {
      if (end - q < 4) return QO_DB_IO_ERROR;
      size_t bytes = get32h(q) >> 2;
      q += 4;
      if (bytes < 4 || size_t(end - q) < bytes - 4) return QO_DB_IO_ERROR;
      bytes -= 4;
      size_t cap = field == e.name ? 257 : 2049;
      wcopy_utf8(field, cap, std::string_view(reinterpret_cast<const char*>(q), size_t(bytes)));
      q += bytes;
    }
    // Counts only entries that were read completely.
    b->entry_count = k + 1;
  }
  return 0;
}

// Pointers and counts are reset, so a second call does no harm; the struct itself is not freed.
void db_pixel_block_free(PgPixelBlock* b) {
  if (!b) return;
  std::free(b->entries);
  std::free(b->records);
  std::free(b->data);
  b->entries = nullptr, b->records = nullptr, b->data = nullptr;
  b->entry_count = b->record_count = b->data_length = 0;
}

}  // namespace vyr::pg
