// One pass of the band statistics over a band's encoded tiles: the caller's thread reads
// tiles into a bounded queue, worker threads decode them and add them to private
// statistics, merged into the caller's once each worker sees the end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <vyr/core/raster_tile.h>

// The next encoded tile into *tile: 0, -4 after the last one, else the reader's code.
using BandTileSource = std::function<int32_t(std::vector<unsigned char>* tile)>;

// What a pass adds: moments and histograms (first pass), or histograms only (second).
enum class BandStatisticsPass { moments, histogram };

// Channels of `stats` (1 or 3) receive the pass's results. A reader failure ends the
// pass with its code after every worker stopped; a tile that does not decode ends it
// with the decoder's code. At most `capacity` encoded tiles wait at a time.
int32_t band_statistics_pass(const RasterTileShape& shape, int32_t compression, BandStatisticsPass pass,
                             int32_t workers, int32_t capacity, const BandTileSource& next,
                             std::vector<QoStatistics>* stats);
