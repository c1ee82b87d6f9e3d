/*
 * Holds the in-memory side of raster bands: byte objects, pixel blocks, block extents, colormaps
 * and the ownership of what a band record points to. A block owns one byte object and replaces it
 * only once the new one is complete, so a failed allocation leaves the old content in place.
 * Failures come back as codes, except in the copy operations of Serialize, which throw. Colormaps
 * travel as a little-endian byte stream that carries its own total length, and reading checks that
 * length before any member changes.
 */
#include "vyr/core/raster.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vyr/core/raster_tile.h"
#include "vyr/errors.h"

SerializedObject::~SerializedObject() { std::free(data_); }

// A length of 0 clears the object to null data. Every error return comes before the old content is
// freed, so a failed call changes nothing.
int32_t SerializedObject::setObject(const void* data, int32_t length) {
  if (length < 0) return QO_INVALID_PARAM_VALUE;
  if (length > 0 && !data) return QO_INVALID_POINTER;
  unsigned char* copy = nullptr;
  if (length > 0) {
    copy = static_cast<unsigned char*>(std::malloc(size_t(length)));
    if (!copy) return QO_OUT_OF_MEMORY;
    // The source may be this object's own content, so copy before freeing it.
    std::memcpy(copy, data, size_t(length));
  }
  std::free(data_);
  data_ = copy;
  length_ = length;
  return QO_SUCCESS;
}

QoPixelBlock::~QoPixelBlock() { delete object_; }

namespace {

// A new object holding `length` bytes of `data` (zeros when data is null), or null
// when memory runs out.
SerializedObject* make_object(const void* data, int32_t length, int32_t* rc) {
  auto* object = new (std::nothrow) SerializedObject();
  if (!object) {
    *rc = QO_OUT_OF_MEMORY;
    return nullptr;
  }
  void* zeros = nullptr;
  // setObject refuses null data with a positive length, so a temporary zeroed buffer stands in as
  // the source and is freed once copied.
  if (!data && length > 0) {
    zeros = std::calloc(size_t(length), 1);
    if (!zeros) {
      delete object;
      *rc = QO_OUT_OF_MEMORY;
      return nullptr;
    }
    data = zeros;
  }
  *rc = object->setObject(data, length);
  std::free(zeros);
  if (*rc != QO_SUCCESS) {
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

int32_t QoPixelBlock::allocSerializedObject(int32_t length) {
  if (length < 0) return QO_INVALID_PARAM_VALUE;
  int32_t rc = QO_SUCCESS;
  SerializedObject* object = make_object(nullptr, length, &rc);
  if (!object) return rc;
  // The old object goes only after the new one exists; on failure the block keeps what it had.
  delete object_;
  object_ = object;
  return QO_SUCCESS;
}

// Makes a deep copy, so the two blocks never share an object. A source without an object leaves
// this block without one too.
int32_t QoPixelBlock::copy(const QoPixelBlock& from) {
  if (&from == this) return QO_SUCCESS;
  SerializedObject* object = nullptr;
  if (from.object_) {
    int32_t rc = QO_SUCCESS;
    object = make_object(from.object_->getObject(), from.object_->getObjectLength(), &rc);
    if (!object) return rc;
  }
  delete object_;
  object_ = object;
  return QO_SUCCESS;
}

int32_t RasterBand::getBlockExtent(int32_t* min_col, int32_t* min_row, int32_t* max_col,
                                   int32_t* max_row) const {
  return getBlockExtentByLevel(0, min_col, min_row, max_col, max_row);
}

int32_t RasterBand::getBlockExtentByLevel(int32_t level, int32_t* min_col, int32_t* min_row,
                                          int32_t* max_col, int32_t* max_row) const {
  if (!min_col || !min_row || !max_col || !max_row) return QO_INVALID_POINTER;
  if (band_width_ < 1 || band_height_ < 1 || block_width_ < 1 || block_height_ < 1)
    return QO_INVALID_PARAM_VALUE;
  // Level 0 is the band itself, and a band flagged to skip level one has no blocks to report
  // there.
  if (level < 0 || level > getMaxLevel()) return QO_INVALID_PARAM_VALUE;
  if (level == 1 && (band_flags_ & QO_RASTERBAND_SKIP_LEVEL_ONE)) return QO_INVALID_PARAM_VALUE;
  // Halving with rounding up n times is rounding up the division by 2^n; past 31
  // halvings every side is one pixel.
  auto side = [level](int64_t pixels) {
    if (level >= 31) return int64_t(1);
    int64_t scale = int64_t(1) << level;
    return (pixels + scale - 1) / scale;
  };
  // The bounds are inclusive block numbers. A band 1000 pixels wide with 256-pixel blocks has
  // columns 0 to 3 at level 0; at level 1 it is 500 pixels wide, and (500 + 255) / 256 - 1 gives a
  // last column of 1.
  int64_t width = side(band_width_);
  int64_t height = side(band_height_);
  *min_col = 0;
  *min_row = 0;
  *max_col = int32_t((width + block_width_ - 1) / block_width_ - 1);
  *max_row = int32_t((height + block_height_ - 1) / block_height_ - 1);
  return QO_SUCCESS;
}

// The band array is a separate allocation and must go first, while the constraint can still be
// read. Both must come from malloc or calloc.
void clntRasterConstraint::handleFree(QO_RASTERCONSTRAINT* constraint) {
  if (!constraint) return;
  std::free(constraint->bands);
  std::free(constraint);
}

Serialize::Serialize(const Serialize& other) : isSerialized_(other.isSerialized_) {
  const SerializedObject& from = other.serialized_;
  // A constructor has no return code, so any setObject failure surfaces as bad_alloc.
  if (serialized_.setObject(from.getObject(), from.getObjectLength()) != QO_SUCCESS) throw std::bad_alloc();
}

Serialize& Serialize::operator=(const Serialize& other) {
  if (&other == this) return *this;
  const SerializedObject& from = other.serialized_;
  if (serialized_.setObject(from.getObject(), from.getObjectLength()) != QO_SUCCESS) throw std::bad_alloc();
  // Set only after the bytes are copied: if setObject fails and the throw leaves early, flag and
  // content still belong together.
  isSerialized_ = other.isSerialized_;
  return *this;
}

int32_t Serialize::getSerializedLength(const unsigned char* data, int32_t length) {
  if (!data || length < 4) return 0;
  // The length is the first four bytes, lowest first: 10 01 00 00 in hex reads as 272. Null or
  // shorter data yields 0.
  return int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
}

// The record is copied with its pointers, then the source's are cleared, so exactly one band
// deletes the objects.
QoRasterBand::QoRasterBand(QoRasterBand&& other) noexcept : record(other.record) { forgetObjects(&other.record); }

QoRasterBand& QoRasterBand::operator=(QoRasterBand&& other) noexcept {
  if (&other == this) return *this;
  // The objects held so far must be freed before the record is overwritten, or their pointers
  // would be lost. The self-move test above keeps this from freeing the very objects being moved.
  freeObjects(&record);
  record = other.record;
  forgetObjects(&other.record);
  return *this;
}

void QoRasterBand::freeObjects(QO_RASTERBAND* band) {
  if (!band) return;
  delete band->statistics;
  delete band->colormap;
  delete band->transform;
  for (SerializedObject* o : band->objects) delete o;
  // Clearing the pointers makes a second call on the same record harmless.
  forgetObjects(band);
}

void QoRasterBand::forgetObjects(QO_RASTERBAND* band) {
  band->statistics = nullptr;
  band->colormap = nullptr;
  band->transform = nullptr;
  for (SerializedObject*& o : band->objects) o = nullptr;
}

int32_t RasterColormap::setEntries(int32_t kind, int32_t entry_type, std::vector<Entry> entries) {
  // Kind 2 stores an alpha with each entry, kind 1 does not; entry type 1 stores 16-bit
  // components, type 0 8-bit ones. Bad values are refused before anything changes.
  if ((kind != 1 && kind != 2) || (entry_type != 0 && entry_type != 1)) return QO_INVALID_PARAM_VALUE;
  kind_ = kind;
  entryType_ = entry_type;
  entries_ = std::move(entries);
  return QO_SUCCESS;
}

std::vector<unsigned char> RasterColormap::serialize() const {
  std::vector<unsigned char> b;
  const auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  // Placeholder for the total length, patched in at the end when the size is known. Two entries of
  // kind 2 and type 1 take 16 + 2 * 8 = 32 bytes.
  put(0, 4);
  put(uint32_t(kind_), 4);
  put(uint32_t(entryType_), 4);
  put(uint32_t(entries_.size()), 4);
  const int width = entryType_ == 1 ? 2 : 1;
  for (const Entry& e : entries_) {
    // At width 1 only the low byte of each component is written.
    put(e.red, width), put(e.green, width), put(e.blue, width);
    if (kind_ == 2) put(e.alpha, width);
  }
  const uint32_t total = uint32_t(b.size());
  for (int i = 0; i < 4; ++i) b[size_t(i)] = static_cast<unsigned char>(total >> (8 * i));
  return b;
}

int32_t RasterColormap::deserialize(const unsigned char* d, size_t length) {
  const auto get = [d](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(d[at + size_t(i)]) << (8 * i);
    return v;
  };
  constexpr size_t kFixed = 16;
  if (!d || length < kFixed || get(0, 4) != length) return QO_TILE_LENGTH_MISMATCH;
  const uint32_t kind = get(4, 4), type = get(8, 4), count = get(12, 4);
  if ((kind != 1 && kind != 2) || type > 1) return QO_TILE_LENGTH_MISMATCH;
  const int width = type == 1 ? 2 : 1;
  const size_t each = size_t(width) * (kind == 2 ? 4 : 3);
  // The division bounds count by the bytes present, so a huge count neither wraps the product nor
  // reaches the allocation below. The equality then refuses trailing bytes.
  if ((length - kFixed) / each < count || length != kFixed + each * count) return QO_TILE_LENGTH_MISMATCH;
  std::vector<Entry> entries(count);
  size_t at = kFixed;
  for (Entry& e : entries) {
    e.red = uint16_t(get(at, width)), at += size_t(width);
    e.green = uint16_t(get(at, width)), at += size_t(width);
    e.blue = uint16_t(get(at, width)), at += size_t(width);
    e.alpha = kind == 2 ? uint16_t(get(at, width)) : 0;
    if (kind == 2) at += size_t(width);
  }
  // Members are assigned only after the whole stream is read, so a refused one leaves the colormap
  // as it was.
  kind_ = int32_t(kind);
  entryType_ = int32_t(type);
  entries_ = std::move(entries);
  return QO_SUCCESS;
}
