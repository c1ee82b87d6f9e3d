// The binary form of an ST_Raster value on SQL Server: the raster's header, its
// properties and its band descriptions, little-endian, as the back-end writes it for a
// row and reads it back from one (only the tiles live in the block table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/raster_records.h"

namespace vyr::sqlserver {

// Storage kind (raster-column mask bits 16-17): 3 keeps rasters and bands in the ST_Raster
// value and has only the auxiliary and block tables; any other kind is binary with all four.
constexpr int32_t kRasterKindStRaster = 3;

struct StRasterProperty {
  std::u16string name;
  int32_t value = 0;
  std::u16string text;
};

struct StRasterValue {
  int32_t raster_id = 0;
  std::vector<StRasterProperty> properties;
  std::vector<QO_RASTERBAND> bands;  // cleared records with the value's fields
};

// The value of a raster's bands (raster id and raster-column id from the first band);
// write mark 0 for a row written by a versioned update, else -1. -66 without bands.
int db_st_raster_write_value(const QO_RASTERBAND* bands, int32_t count, bool state_update,
                             std::vector<uint8_t>* out);
// The value of a row's raster value record (its bands); -66 without bands, -12 without
// memory (no exception leaves).
int db_st_raster_write_value(const QO_RASTERATTR* value, bool state_update, std::vector<uint8_t>* out);
// Parses a value; its bands get the header's raster id, creation date 1 and the given
// raster-column id. -435 for bytes outside the format (too short for what they declare,
// a varint longer than 5 bytes, a name or text of 1,024 bytes or more).
int db_st_raster_read_value(const uint8_t* bytes, size_t length, int32_t rastercolumn_id, StRasterValue* out);
// A varint (7 bits a byte, lowest first, at most 5 bytes) at *at; -435 when it is open
// after 5 bytes or the bytes end first.
int db_st_raster_read_varint(const uint8_t* bytes, size_t length, size_t* at, uint32_t* value);

}  // namespace vyr::sqlserver
