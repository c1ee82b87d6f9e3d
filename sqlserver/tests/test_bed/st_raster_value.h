// The binary form of an ST_Raster value on SQL Server as the road tests and the server
// bed expect it, written here apart from the back-end's own writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/raster_records.h"

namespace mssbed {

// The ST_Raster value a row of these bands of raster column `column_id` holds, as the
// format lays it out: raster id, write mark, the extent as one value, one property
// (rastercolumnID), the band records, the end mark; every number low byte first.
inline std::string st_raster_value(const std::vector<QO_RASTERBAND>& bands, int32_t write_mark, int32_t column_id) {
  std::string v;
  auto i32 = [&](int32_t x) {
    for (int shift = 0; shift < 32; shift += 8) v += char((uint32_t(x) >> shift) & 0xff);
  };
  auto f64 = [&](double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int shift = 0; shift < 64; shift += 8) v += char((u >> shift) & 0xff);
  };
  i32(bands.front().raster_id), i32(write_mark), f64(-1.0), i32(1);
  v += char(14);
  v += "rastercolumnID";
  i32(column_id);
  v += char(0);
  i32(int32_t(bands.size()));
  for (const QO_RASTERBAND& b : bands) {
    i32(b.rasterband_id), i32(b.sequence_nbr), i32(b.band_types), i32(b.band_width), i32(b.band_height);
    for (double d : {b.emaxx, b.emaxy, b.eminx, b.eminy, b.block_origin_x, b.block_origin_y}) f64(d);
    i32(b.block_width), i32(b.block_height), i32(b.band_flags);
  }
  i32(-1);
  return v;
}

}  // namespace mssbed
