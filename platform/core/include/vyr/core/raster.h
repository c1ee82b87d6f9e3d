// Raster helper classes the back-ends use on band records and raster values: the
// block grid of a band and its pyramid levels, serialized auxiliary objects, and
// pixel blocks carrying one serialized object.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/raster_records.h"
#include "vyr/types.h"

// Opaque bytes (colour map, statistics, pixel data) owned by the object.
class VYR_EXPORT SerializedObject {
 public:
  SerializedObject() = default;
  ~SerializedObject();
  SerializedObject(const SerializedObject&) = delete;
  SerializedObject& operator=(const SerializedObject&) = delete;

  // Replaces the content with a copy of `length` bytes of `data`. QO_INVALID_PARAM_VALUE
  // for a negative length, QO_INVALID_POINTER for null data with a length, and
  // QO_OUT_OF_MEMORY; on an error the old content stays.
  int32_t setObject(const void* data, int32_t length);
  // The content, or null when empty.
  const unsigned char* getObject() const { return data_; }
  int32_t getObjectLength() const { return length_; }

 private:
  unsigned char* data_ = nullptr;
  int32_t length_ = 0;
};

// An object a band keeps in serialized form: bytes that begin with their own 4-byte
// little-endian total length. The server copies them without reading further.
class VYR_EXPORT Serialize {
 public:
  Serialize() = default;
  virtual ~Serialize() = default;
  // A deep copy; std::bad_alloc when memory runs out, as a vector's copy does.
  Serialize(const Serialize& other);
  Serialize& operator=(const Serialize& other);

  SerializedObject* getSerializedObject() { return &serialized_; }
  const SerializedObject* getSerializedObject() const { return &serialized_; }
  // Set when the serialized object holds the object's current content.
  bool isSerialized() const { return isSerialized_; }
  void setSerialized(bool serialized) { isSerialized_ = serialized; }
  // The length the header of `length` bytes gives; 0 when they are too short for one.
  static int32_t getSerializedLength(const unsigned char* data, int32_t length);

 private:
  SerializedObject serialized_;
  bool isSerialized_ = false;
};

// A band's colour map: its kind (1 red, green and blue; 2 with alpha), its entry type
// (0 8-bit values, 1 16-bit values) and its entries, each red, green, blue and alpha
// (alpha 0 for kind 1). The stored form is a 4-byte total length, then kind, entry type
// and entry count as 4-byte integers, then the entries' 3 or 4 values each, of 1 or 2
// bytes, little-endian.
class VYR_EXPORT RasterColormap : public Serialize {
 public:
  struct Entry {
    uint16_t red, green, blue, alpha;
  };
  int32_t getKind() const { return kind_; }
  int32_t getEntryType() const { return entryType_; }
  int32_t getEntryCount() const { return int32_t(entries_.size()); }
  const Entry& getEntry(int32_t i) const { return entries_[size_t(i)]; }
  // QO_INVALID_PARAM_VALUE for a kind other than 1 and 2 or an entry type other than 0
  // and 1; std::bad_alloc when memory runs out.
  int32_t setEntries(int32_t kind, int32_t entry_type, std::vector<Entry> entries);
  std::vector<unsigned char> serialize() const;
  // -295 for bytes of another form; the colour map stays as it was.
  int32_t deserialize(const unsigned char* data, size_t length);

 private:
  int32_t kind_ = 0, entryType_ = 0;
  std::vector<Entry> entries_;
};
// The pixel-to-coordinate transform of a band, as stored.
class VYR_EXPORT RasterXform : public Serialize {};

// A pixel block of a raster value; it owns at most one serialized object.
class VYR_EXPORT QoPixelBlock {
 public:
  QoPixelBlock() = default;
  ~QoPixelBlock();
  QoPixelBlock(const QoPixelBlock&) = delete;
  QoPixelBlock& operator=(const QoPixelBlock&) = delete;

  // Replaces the serialized object by one of `length` zero bytes, for the caller to
  // fill (setObject). QO_INVALID_PARAM_VALUE for a negative length, QO_OUT_OF_MEMORY;
  // on an error the old object stays.
  int32_t allocSerializedObject(int32_t length);
  // The block's serialized object, or null when none was allocated.
  SerializedObject* getSerializedObject() const { return object_; }
  // Makes this block an independent copy of `from` (no object when `from` has none).
  // QO_OUT_OF_MEMORY leaves this block as it was.
  int32_t copy(const QoPixelBlock& from);

 private:
  SerializedObject* object_ = nullptr;
};

// The block grid of a band: level 0 is the band itself, level n halves each side n
// times (rounding up, never below one pixel). Blocks are numbered from 0 at the
// band's first pixel; a last block the band only partly fills still counts.
class VYR_EXPORT RasterBand {
 public:
  RasterBand(int32_t band_width, int32_t band_height, int32_t block_width, int32_t block_height,
             int32_t band_flags = 0)
      : band_width_(band_width), band_height_(band_height), block_width_(block_width),
        block_height_(block_height), band_flags_(band_flags) {}
  explicit RasterBand(const QO_RASTERBAND& record)
      : RasterBand(record.band_width, record.band_height, record.block_width, record.block_height,
                   record.band_flags) {}

  // First and last block column and row of level 0.
  int32_t getBlockExtent(int32_t* min_col, int32_t* min_row, int32_t* max_col, int32_t* max_row) const;
  // The same for a stored level: 0, or a pyramid level up to the highest one the flags
  // give (level 1 excluded when the band skips it). QO_INVALID_PARAM_VALUE for any
  // other level or a band or block size below 1, QO_INVALID_POINTER without outputs;
  // the outputs are untouched on an error.
  int32_t getBlockExtentByLevel(int32_t level, int32_t* min_col, int32_t* min_row, int32_t* max_col,
                                int32_t* max_row) const;
  int32_t getMaxLevel() const {
    return (band_flags_ >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
  }

 private:
  int32_t band_width_;
  int32_t band_height_;
  int32_t block_width_;
  int32_t block_height_;
  int32_t band_flags_;
};

// A band record that owns the objects its pointers reach (statistics, colormap,
// transform and the opaque objects); they go with it. Moved, never copied.
class VYR_EXPORT QoRasterBand {
 public:
  QoRasterBand() = default;
  // Takes the record; its objects now belong to this band.
  explicit QoRasterBand(const QO_RASTERBAND& owned) : record(owned) {}
  ~QoRasterBand() { freeObjects(&record); }
  QoRasterBand(QoRasterBand&& other) noexcept;
  QoRasterBand& operator=(QoRasterBand&& other) noexcept;
  QoRasterBand(const QoRasterBand&) = delete;
  QoRasterBand& operator=(const QoRasterBand&) = delete;

  // Releases every object of the record and clears its pointers.
  static void freeObjects(QO_RASTERBAND* band);
  // Clears the pointers without releasing: the objects went elsewhere.
  static void forgetObjects(QO_RASTERBAND* band);

  QO_RASTERBAND record{};
};

// Tile-query constraints made from a client request.
class VYR_EXPORT clntRasterConstraint {
 public:
  // Releases a constraint record and its band array; null is allowed.
  static void handleFree(QO_RASTERCONSTRAINT* constraint);
};
