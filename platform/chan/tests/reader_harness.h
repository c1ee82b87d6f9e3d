// Feeds arbitrary bytes to the server-side readers, as a hostile client would. The
// first byte of each step picks the reader. Used by the random-bytes test and the
// libFuzzer target; must never crash, hang or allocate without bound.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/core/raster.h>
#include <vyr/shape/row_pointers.h>

// Puts the whole input into one end of a socket pair, then lets one channel on the other end
// decode it. A step reads a 32-bit command, reduces it modulo 30 and runs that reader on the bytes
// that follow. Most results are ignored, since a refusal is a normal outcome; what counts is that
// memory is released on both paths.
inline void run_readers(const uint8_t* data, size_t size) {
  // Nothing reads while the input is being written, so a write larger than the socket buffer would
  // block for good.
  if (size > 65536) size = 65536;  // stays inside the socket buffer: written at once
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  size_t off = 0;
  while (off < size) {
    ssize_t w = write(fds[1], data + off, size - off);
    if (w <= 0) break;
    off += size_t(w);
  }
  // Ends the stream after the last byte, so a reader that wants more gets end of file instead of
  // waiting.
  shutdown(fds[1], SHUT_WR);
  VYR_CHANNEL* ch = nullptr;
  if (CH_create(CH_KIND_SHARED, fds[0], &ch) != 0) return;
  SB_BUFFER* sb = nullptr;
  SB_init(SB_TYPE_FROM_CLIENT, 1024, 16384, 64, 0, ch, &sb);
  // These six columns serve both the buffered rows of case 13 and the out-of-band row of case 22.
  DB_COLUMN_DEF cols[6] = {};
  const int32_t types[6] = {1, 5, 6, 7, 8, 11};
  for (int i = 0; i < 6; ++i) cols[i].type = types[i];
  void* values[6];
  int32_t lengths[6];
  int16_t inds[6];
  SB_ROW row{6, cols, values, lengths, inds};

  // At four bytes a command, 65536 bytes could hold 16384 steps, so the limit can end a run before
  // the input does.
  for (int step = 0; step < 10000 && !CH_is_lost(ch); ++step) {
    int32_t op;
    if (CH_read_command(ch, &op) != 0) break;
    // The cast keeps the remainder between 0 and 29 for negative commands: -1 becomes 4294967295,
    // which gives 15 and goes to the default.
    switch (uint32_t(op) % 30) {
      case 0: { int16_t v; CH_read_short(ch, &v); break; }
      case 1: { int64_t v; CH_read_int64(ch, &v); break; }
      case 2: { double v; CH_read_lfloat(ch, &v); float f; CH_read_float(ch, &f); break; }
      case 3: { struct tm t; CH_read_date(ch, &t); break; }
      case 4: { VYRWCHAR b[226]; CH_read_safe_string(ch, b, 226); break; }
      case 5: {
        VYRWCHAR* s = nullptr;
        if (CH_read_dynamic_string(ch, &s) == 0) std::free(s);
        break;
      }
      case 6: { char b[64]; CH_read_string(ch, b, 64); break; }
      case 7: {
        int32_t n;
        if (CH_read_long(ch, &n) != 0 || n < 0 || n > 1024) break;
        // One element more than needed, so data() points at real storage even when n is 0.
        std::vector<int32_t> v(size_t(n) + 1);
        CH_read_long_array(ch, v.data(), n);
        break;
      }
      case 8: {
        int32_t n;
        if (CH_read_long(ch, &n) != 0 || n < 0 || n > 1024) break;
        // The parity of the count picks a release on either side of a boundary, so that input
        // alone can reach both. The setting stays on the channel for later steps.
        CH_set_release(ch, n % 2 ? 89312 : 89311);
        std::vector<int64_t> v(size_t(n) + 1);
        CH_read_fid_array(ch, v.data(), n);
        break;
      }
      case 9: {
        // The reader is told no capacity, so the buffer must have room for the largest segment.
        std::vector<uint8_t> b(CH_BLOB_SEGMENT_MAX);
        int32_t l, last, e;
        int64_t t;
        CH_read_blob_seg(ch, b.data(), &l, &last, &e, &t);
        break;
      }
      case 10: { RELEASE_RECORD r; CH_read_release(ch, &r); break; }
      case 11: { auto* c = new DB_SERVER_CONFIG; CH_read_serverInfo(ch, c); delete c; break; }
      case 12: {
        int16_t n;
        if (CH_read_short(ch, &n) != 0 || n < 0 || n > 64) break;
        std::vector<DB_COLUMN_DEF> d(size_t(n) + 1);
        CH_read_column_def(ch, n, d.data());
        break;
      }
      case 13: {
        if (SB_receive_buffer(ch, sb) != 0) break;
        // sb keeps its state between steps; the row limit bounds the work done for one received
        // buffer.
        for (int r = 0; r < 100 && SB_get_row(sb, &row) == 0; ++r) {
          const void* d;
          int64_t len;
          SB_get_blob(sb, 2, &d, &len);
          char text[256];
          KxCoordRef ref;
          std::memset(&ref, 0, sizeof ref);
          ref.description = text;
          int32_t flags;
          SB_get_coordref(sb, 0, &flags, &ref, sizeof text);
        }
        break;
      }
      case 14: { int32_t v; uint32_t u; CH_read_long(ch, &v); CH_read_ulong(ch, &u); break; }
      case 16: {
        char text[1024];
        KxCoordRef r;
        std::memset(&r, 0, sizeof r);
        r.description = text;
        CH_read_coordref(ch, &r, sizeof text);
        break;
      }
      case 17: {
        COMPRESSED_FEATURE f;
        // Zeroed first, so that data is null for the free below if the read stops before setting
        // it.
        std::memset(&f, 0, sizeof f);
        CH_read_compressed_feature(ch, &f);
        std::free(f.data);
        break;
      }
      case 18: {
        DB_QUERYINFO q;
        CH_read_query_info(ch, &q);
        // Runs even when the read failed, so the reader must leave q fit to be freed on every
        // path. Cases 19 and 23 rely on the same rule.
        CH_free_query_info(&q);
        break;
      }
      case 19: {
        DB_SQL_CONSTRUCT c;
        CH_read_construct(ch, &c);
        CH_free_construct(&c);
        break;
      }
      case 20: {
        int16_t n = 0;
        QO_FILTER* f = nullptr;
        // Freed only on success, so a failing read has to release its own partial array.
        if (CH_read_filter_array(ch, &n, &f) == 0) CH_free_filter_array(n, f);
        break;
      }
      case 21: {
        int16_t n = 0;
        DB_INPUT_DESC* d = nullptr;
        if (CH_read_input_desc(ch, &n, &d) != 0) break;
        DB_PARAM_VALUE* pv = nullptr;
        if (MUB_allocate_parameter_pointers(n, d, &pv) == 0) {
          MUB_ROW r{};
          r.param_count = n, r.params = d, r.param_values = pv;
          MUB_read_parameter_data(ch, &r);
          // The values go before the descriptors, because this call still needs d to walk them.
          // The free of d stands outside the block so that it also runs when the allocation fails.
          MUB_free_parameter_pointers(n, d, pv);
        }
        std::free(d);
        break;
      }
      case 22: {
        void** vals = nullptr;
        if (MUB_allocate_row_pointers(6, cols, &vals) != 0) break;
        MUB_ROW r{};
        r.column_count = 6, r.columns = cols, r.values = vals, r.indicators = inds;
        MUB_read_out_of_band_row(ch, &r, 1);
        MUB_free_row_pointers(6, cols, vals);
        break;
      }
      case 23: {
        DB_XMLINDEX_INFO x;
        CH_read_xml_index(ch, &x);
        CH_xml_index_free_tags(&x);
        break;
      }
      case 24: {
        DB_XMLCOLUMN_INFO c;
        DB_XMLINDEX_INFO* x = nullptr;
        VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN];
        CH_read_xml_column(ch, &c, &x, schema);
        // The tags hang off x, so they are released before x itself.
        CH_xml_index_free_tags(x);
        std::free(x);
        break;
      }
      case 25: {
        VYRWCHAR location[CH_XML_SCHEMA_LOCATION_LEN];
        char* doc = nullptr;
        int32_t n = 0;
        CH_read_xml_schema(ch, location, &doc, &n);
        std::free(doc);
        break;
      }
      case 26: {
        DB_ARCHIVE_INFO a;
        CH_read_archive(ch, &a);
        QO_RASTERCONSTRAINT k;
        // The constraint is read whether or not the archive was, and its bands belong to the
        // caller only after success.
        if (CH_read_raster_constraint(ch, &k) == 0) std::free(k.bands);
        break;
      }
      case 27: {
        // Starts zeroed, so the reference is null for the release call if the read fails early.
        QO_RASTERCOLUMN c{};
        CH_read_rastercolumn(ch, &c);
        CH_rastercolumn_free_coordref(&c);
        break;
      }
      case 28: {
        QO_RASTER r{};
        CH_read_raster(ch, &r);
        QO_RASTERBAND b{};
        CH_read_raster_band(ch, &b);
        QoRasterBand::freeObjects(&b);
        break;
      }
      case 29: {
        // The attribute with its band objects, as a peer of their release sends it.
        const int32_t release = CH_get_release(ch);
        CH_set_release(ch, CH_RELEASE_BAND_OBJECTS);
        QO_RASTERATTRIBUTE a{};
        CH_read_raster_attribute(ch, &a);
        CH_raster_attribute_free_objects(&a);
        // Puts the earlier release back, so this step does not change the form that later readers
        // expect.
        CH_set_release(ch, release);
        break;
      }
      default: { uint64_t v; CH_read_uint64(ch, &v); break; }
    }
  }
  // The buffer was set up over the channel, so it is released while the channel still exists.
  SB_free(sb);
  CH_destroy(ch);
  close(fds[0]);
  close(fds[1]);
}
