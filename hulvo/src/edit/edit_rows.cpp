// The row block of an edit stream: column set-up, the reply that describes the columns,
// shapes and long values of a received row, and the temporary files of large values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/common/codepage.h>
#include <vyr/common/state.h>
#include <vyr/core/env.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/raster_records.h>
#include <vyr/shape/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/row_pointers.h>

#include "core/svr_reply.h"
#include "edit/svr_edit.h"

// Builds and owns the per-stream row block through which inserted and updated rows pass from the
// client to the back-end. A set-up call stores the column definitions and allocates parallel
// arrays indexed by column; edit_columns_reply can then describe them, and rows arrive either
// straight from the channel or out of the stream buffer. Both readers end alike: indicators tell
// which cells hold a value and exec points at each one, in holders that the next row reuses. After
// a failure the readers still consume long values sent on the channel, since the next message
// comes right behind them.
void edit_params_free(SVR_EDIT* e);

namespace {

constexpr int32_t kLayerMaskPrecision = 0x4;  // the layer follows DEFAULTPRECISION
// The bit that edit_columns_reply sets or clears in the flags it sends for a layer that follows
// the server's default precision.
constexpr int32_t kEflagHighPrecision = 0x80;

// DB_CT_XML is left out on purpose: buffer_row_take puts a document into the same kind of holder,
// but its bytes come inside the buffer, so it must not be counted among the values that may follow
// on the channel.
bool is_large(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// Works on a half-built block too, because a missing array is skipped or is a null that free
// accepts; row_block_make relies on this when an allocation fails. The table name, where clause,
// kind and state of the edit survive, so a set-up can run again on the same edit.
void free_row_block(SVR_EDIT* e) {
  if (e->large) {
    for (int16_t i = 0; i < e->column_count; ++i) std::free(e->large[i].data);
    std::free(e->large);
  }
  if (e->shapes) {
    for (int16_t i = 0; i < e->column_count; ++i) MUB_comp_feature_free(&e->shapes[i]);
    std::free(e->shapes);
  }
  // Needs defs and column_count to know what each holder contains, so it has to run before defs is
  // freed and the count is zeroed.
  if (e->row_values) MUB_free_row_pointers(e->column_count, e->defs, e->row_values);
  e->row_values = nullptr;
  edit_params_free(e);
  std::free(e->defs);
  // Only the array goes; the layer records it points to are not freed here.
  std::free(e->layers);
  std::free(e->eflags);
  std::free(e->indicators);
  std::free(e->exec);
  std::free(e->sb_lengths);
  std::free(e->sb_values);
  e->defs = nullptr, e->layers = nullptr, e->eflags = nullptr, e->indicators = nullptr;
  e->exec = nullptr, e->sb_lengths = nullptr, e->sb_values = nullptr, e->large = nullptr;
  e->shapes = nullptr;
  e->column_count = 0;
}

// Declared early because both set-up functions call it before its definition.
int32_t row_block_make(SVR_STREAM* s, SVR_EDIT* e);

// A temporary file of one large value: made in the server's temporary directory, open
// only to this process (0660) and unlinked at once, so that no path is ever left behind.
int open_temporary_file(SVR_HANDLE* h, int* fd_out) {
  *fd_out = -1;
  char dir[4 * SVR_PATH_LEN] = {};
  if (h->temp_path[0]) MUB_wstrtoUTF8(dir, sizeof dir, h->temp_path, -1);
  std::string path = std::string(dir[0] ? dir : "/tmp") + "/vyrXXXXXX";
  // mkstemp writes the generated name over the six X characters in the string itself, which is why
  // the unlink below removes the right file.
  int fd = mkstemp(path.data());
  if (fd < 0 && errno == ENOENT) {
    // The configured folder went away after start-up: the process's own takes the file.
    char own[4 * SVR_PATH_LEN] = {};
    MUB_get_temp_path(own, sizeof own);
    path = std::string(own[0] ? own : "/tmp") + "/vyrXXXXXX";
    fd = mkstemp(path.data());
  }
  if (fd < 0) return QO_TEMP_FILE_ERROR;
  fchmod(fd, 0660);
  // The name goes but the file lives on while its descriptor is open; closing the last one
  // releases the disk space.
  unlink(path.c_str());
  *fd_out = fd;
  return 0;
}

// Turns a holder that served as a piece buffer into one with the whole value, read from the start
// of the file. A size of 0 still allocates one byte, so that a null from realloc can only mean
// lack of memory. If realloc fails, the holder keeps its old buffer and free_large_values can
// still release it.
int32_t read_back(int fd, DB_BLOB_VALUE* v, int64_t size, DB_XERR* xerr) {
  void* p = std::realloc(v->data, size_t(size > 0 ? size : 1));
  if (!p) return QO_OUT_OF_MEMORY;
  v->data = static_cast<uint8_t*>(p);
  v->capacity = int32_t(size);
  int64_t got = 0;
  if (lseek(fd, 0, SEEK_SET) == 0) {
    // read may deliver less than was asked for, so the loop goes on until size bytes are in; an
    // early end or an error leaves got short and is reported below.
    while (got < size) {
      ssize_t n = read(fd, v->data + got, size_t(size - got));
      if (n <= 0) break;
      got += n;
    }
  }
  if (got != size) {
    xerr->code = QO_TEMP_FILE_WRITE;
    xerr->dbms_code = errno;
    return QO_TEMP_FILE_WRITE;
  }
  v->length = int32_t(size);
  return 0;
}

}  // namespace

// The parameter holders are freed while params and param_count still describe them. The fields are
// reset afterwards, so a second call does nothing and read_update_parameters sees that no
// descriptions are held.
void edit_params_free(SVR_EDIT* e) {
  if (e->param_values) MUB_free_parameter_pointers(e->param_count, e->params, e->param_values);
  std::free(e->params);
  e->params = nullptr, e->param_values = nullptr, e->param_count = 0;
}

// Creates the edit on first use and returns the same one afterwards; null means out of memory. The
// zeroed allocation matters: free_row_block runs on a brand-new edit and expects null pointers and
// a count of 0.
SVR_EDIT* edit_of(SVR_STREAM* s) {
  if (!s->edit) s->edit = static_cast<SVR_EDIT*>(std::calloc(1, sizeof(SVR_EDIT)));
  return s->edit;
}

void edit_release(SVR_STREAM* s) {
  SVR_EDIT* e = s->edit;
  if (!e) return;
  free_row_block(e);
  std::free(e->table);
  std::free(e->where);
  std::free(e);
  s->edit = nullptr;
}

namespace {

// The prepared edit goes with the statement and with the stream alike.
void edit_stream_release(SVR_STREAM* s, SvrStreamEnd) { edit_release(s); }

// A namespace-scope object, so its constructor is handed the release function during static
// initialization, before any stream of this program's main work exists.
const SvrStreamReleaseRegistration edit_release_registration(SvrStreamFamily::kEdit, edit_stream_release);

}  // namespace

// Replaces the stream's row block with one for the named columns. The arrays returned in defs and
// layers belong to the edit once stored and are freed with the block. As the old block goes first,
// pointers taken from an earlier set-up, including the statement parameters, are no longer valid
// after this call.
int32_t stream_columns_setup(SVR_STREAM* s, const VYRWCHAR* table, int16_t count,
                             const VYRWCHAR* const* names, bool registered, bool append_rowid) {
  SVR_HANDLE* h = s->server;
  SVR_EDIT* e = edit_of(s);
  if (!e) return QO_OUT_OF_MEMORY;
  free_row_block(e);
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  int32_t rc = DB_table_get_column_defs(h->instance, s->db_stream, table,
                                        registered ? &s->registration : nullptr, count, names, &defs, &layers);
  if (rc != 0) {
    std::free(defs);
    std::free(layers);
    if (rc != QO_CORE_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    return mem_code(rc);
  }
  e->defs = defs, e->layers = layers, e->column_count = count;
  if (append_rowid && count > 0) {
    // The last column is the row id added to the client's list. Its type is forced to the
    // configured id width, 8 bytes when int64types is 1 and 4 otherwise, because the row buffers
    // are laid out from defs and row_id_of reads the value at the width given here.
    e->defs[count - 1].type = h->config.int64types == 1 ? DB_CT_INT64 : DB_CT_INTEGER;
    e->defs[count - 1].size = h->config.int64types == 1 ? 8 : 4;
  }
  rc = row_block_make(s, e);
  if (rc == 0) stream_layer_note(s, count, e->defs, e->layers);
  return rc;
}

// The variant for columns the caller already knows: the definitions are copied, so the caller
// keeps its own array. No layers are set, hence the shape columns get flags of 0 and no coordinate
// reference. A count of 0 leaves defs null.
int32_t edit_row_block_setup(SVR_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs) {
  SVR_EDIT* e = edit_of(s);
  if (!e) return QO_OUT_OF_MEMORY;
  free_row_block(e);
  if (count > 0) {
    e->defs = static_cast<DB_COLUMN_DEF*>(std::malloc(sizeof(DB_COLUMN_DEF) * size_t(count)));
    if (!e->defs) return QO_OUT_OF_MEMORY;
    std::memcpy(e->defs, defs, sizeof(DB_COLUMN_DEF) * size_t(count));
  }
  e->column_count = count;
  return row_block_make(s, e);
}

namespace {

// The row block of the edit's columns: buffers from the client, value holders, shapes
// and long values of the current row.
int32_t row_block_make(SVR_STREAM* s, SVR_EDIT* e) {
  const int16_t count = e->column_count;
  QO_LAYER** layers = e->layers;
  int32_t rc = 0;
  if ((rc = stream_buffers_setup(s, SB_TYPE_FROM_CLIENT)) != 0) return mem_code(rc);
  // One element more than needed, since calloc of zero elements may return null, which the check
  // below would take for lack of memory on an edit without columns.
  e->eflags = static_cast<int32_t*>(std::calloc(size_t(count) + 1, sizeof(int32_t)));
  e->indicators = static_cast<int16_t*>(std::calloc(size_t(count) + 1, sizeof(int16_t)));
  e->exec = static_cast<void**>(std::calloc(size_t(count) + 1, sizeof(void*)));
  e->sb_values = static_cast<void**>(std::calloc(size_t(count) + 1, sizeof(void*)));
  e->sb_lengths = static_cast<int32_t*>(std::calloc(size_t(count) + 1, sizeof(int32_t)));
  e->shapes = static_cast<COMPRESSED_FEATURE*>(std::calloc(size_t(count) + 1, sizeof(COMPRESSED_FEATURE)));
  e->large = static_cast<DB_BLOB_VALUE*>(std::calloc(size_t(count) + 1, sizeof(DB_BLOB_VALUE)));
  if (!e->eflags || !e->indicators || !e->exec || !e->sb_values || !e->sb_lengths || !e->shapes || !e->large) {
    free_row_block(e);
    return QO_OUT_OF_MEMORY;
  }
  for (int16_t i = 0; i < count; ++i)
    if (e->defs[i].type == DB_CT_SHAPE && layers && layers[i]) e->eflags[i] = layers[i]->eflags;
  // The holders of a row sent out of band.
  if (MUB_allocate_row_pointers(count, e->defs, &e->row_values) != 0) {
    free_row_block(e);
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace

// Writes in the order the client reads: the column definitions, one raster id if there is a raster
// column, then flags and coordinate reference for each shape column in column order. A set-up must
// have succeeded before.
int32_t edit_columns_reply(SVR_STREAM* s, int32_t raster_id) {
  SVR_HANDLE* h = s->server;
  SVR_EDIT* e = s->edit;
  if (CH_write_column_def(h->channel, e->column_count, e->defs) != 0) return QO_NET_FAILURE;
  bool raster = false;
  for (int16_t i = 0; i < e->column_count; ++i) raster = raster || e->defs[i].type == DB_CT_RASTER;
  // The client reads the raster column's id whenever the columns have one.
  if (raster && CH_write_long(h->channel, raster_id) != 0) return QO_NET_FAILURE;
  for (int16_t i = 0; i < e->column_count; ++i) {
    if (e->defs[i].type != DB_CT_SHAPE) continue;
    const QO_LAYER* layer = e->layers ? e->layers[i] : nullptr;
    int32_t flags = e->eflags[i];
    // Such a layer gets its precision bit from the server's setting and not from its stored flags.
    // Stored flags of 0x81 go out as 0x81 when default_precision is 64 and as 0x01 otherwise; only
    // the local copy changes, e->eflags stays as it was.
    if (layer && (layer->layer_mask & kLayerMaskPrecision)) {
      if (h->default_precision == 64) flags |= kEflagHighPrecision;
      else flags &= ~kEflagHighPrecision;
    }
    if (CH_write_long(h->channel, flags) != 0) return QO_NET_FAILURE;
    if (write_column_coordref(h, layer ? layer->coordref : nullptr) != 0) return QO_NET_FAILURE;
  }
  return 0;
}

// Reads one unbuffered row into the edit's holders and points exec at them. On success the long
// values stay allocated for the write, and the caller frees them afterwards with
// free_large_values; on failure after the row was read they are already freed.
int32_t read_row_out_of_band(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  SVR_EDIT* e = s->edit;
  MUB_ROW row{};
  row.column_count = e->column_count;
  row.columns = e->defs;
  row.values = e->row_values;
  row.indicators = e->indicators;
  int32_t rc = MUB_read_out_of_band_row(h->channel, &row, 0);
  // This code is a notice, not an error: it says that long values come next on the channel, and it
  // is turned into 0 below.
  const bool has_large = rc == SB_ROW_BLOBS_FOLLOW;
  if (rc == QO_NET_FAILURE) return rc;
  if (has_large) rc = 0;
  int32_t failed = mem_code(rc);
  for (int16_t i = 0; i < e->column_count; ++i) {
    e->exec[i] = e->indicators[i] == DB_IND_VALUE ? e->row_values[i] : nullptr;
    if (failed == 0 && e->exec[i] && e->defs[i].type == DB_CT_SHAPE)
      failed = normalize_shape_value(static_cast<COMPRESSED_FEATURE*>(e->row_values[i]));
  }
  // Long values follow the row whatever failed: they are read (or dropped) to keep step.
  bool any_large = has_large;
  // A failed read returns its error in place of the notice, so the indicators have to tell whether
  // long values are still waiting on the channel.
  for (int16_t i = 0; !any_large && rc != 0 && i < e->column_count; ++i)
    any_large = is_large(e->defs[i].type) && e->indicators[i] == DB_IND_VALUE;
  if (any_large) {
    int32_t r = receive_large_values(s, 0, failed != 0);
    if (r == QO_NET_FAILURE) return r;
    if (failed == 0) failed = r;
  }
  // Text is converted only after everything has been read. When long values followed the row,
  // receive_large_values has moved exec[i] from the row_values holder to e->large[i], and
  // widen_text_value may replace that holder's buffer.
  for (int16_t i = 0; failed == 0 && i < e->column_count; ++i) {
    if (e->indicators[i] != DB_IND_VALUE || !is_large(e->defs[i].type)) continue;
    auto* v = static_cast<DB_BLOB_VALUE*>(e->exec[i]);
    if (e->defs[i].type == DB_CT_NCLOB) MUB_wstr_from_storage(reinterpret_cast<VYRWCHAR*>(v->data), v->length / 2);
    if (e->defs[i].type == DB_CT_CLOB) failed = widen_text_value(s, v);
  }
  if (failed != 0) free_large_values(s);
  return failed;
}

// Leaves the shape uncompressed and with its calculated fields filled. A shape marked for
// verification is checked, unmarked, compressed anew and uncompressed again, so that its
// compressed and plain forms both come from the verified shape; the calculated fields come last
// because they depend on that final form.
int32_t normalize_shape_value(COMPRESSED_FEATURE* f) {
  int32_t rc = MUB_feature_uncompress(1, f, nullptr);
  if (rc != 0) return mem_code(MUB_map_shape_error_to_vyr(rc));
  KxsShapeSortStoreFree(f);
  if (f->flags & KX_SF_VERIFY) {
    if ((rc = KxsShapeVerify(f)) != 0) return MUB_map_shape_error_to_vyr(rc);
    f->flags &= ~KX_SF_VERIFY;
    // The compression flags are taken from the shape itself, so heights, measures and annotation
    // or CAD data are kept when it is compressed again.
    int32_t flags = (MUB_comp_feature_has_3D(f) ? MUB_COMP_Z : 0) | (MUB_comp_feature_has_measure(f) ? MUB_COMP_M : 0) |
                    (f->cad || f->anno ? MUB_COMP_ANNO_CAD : 0);
    if ((rc = MUB_feature_compress(f, flags)) != 0) return mem_code(MUB_map_shape_error_to_vyr(rc));
    if ((rc = MUB_feature_uncompress(1, f, nullptr)) != 0) return mem_code(MUB_map_shape_error_to_vyr(rc));
  }
  return mem_code(MUB_calc_notransmit_fields(f));
}

// Reads the long values of the columns from first onward, each a length followed by its bytes.
// Once dropping is set it stays set, yet later values are still read and thrown away to keep the
// channel in step; only a lost channel ends the loop early. The first error is normally the one
// returned, and a non-zero result means all long values of the row were freed.
int32_t receive_large_values(SVR_STREAM* s, int32_t first, bool discard) {
  SVR_HANDLE* h = s->server;
  SVR_EDIT* e = s->edit;
  std::vector<FILE*> files;
  int32_t rc = 0, open_failed = 0;
  bool dropping = discard;
  for (int32_t i = first; i < e->column_count; ++i) {
    if (!is_large(e->defs[i].type) || e->indicators[i] == DB_IND_NULL) continue;
    int32_t size = 0;
    if (CH_read_long(h->channel, &size) != 0 || size < 0) {
      rc = QO_NET_FAILURE;
      break;
    }
    DB_BLOB_VALUE* v = &e->large[i];
    v->length = 0;
    e->exec[i] = v;
    FILE* file = nullptr;
    // A value of exactly blobmem bytes still goes to memory; one byte more goes through a
    // temporary file. A value being dropped never opens one.
    if (!dropping && size > h->blobmem) {
      int fd = -1;
      if (open_temporary_file(h, &fd) == 0 && !(file = fdopen(fd, "w+b"))) close(fd);
      if (!file) {
        open_failed = QO_TEMP_FILE_ERROR;
        dropping = true;
      } else {
        files.push_back(file);
      }
    }
    // In memory the whole value, through a file one piece at a time.
    const int64_t want = file ? CH_BLOB_SEGMENT_MAX : int64_t(size) + 2;
    // Holders keep their buffer between values and only grow. A value of 100 bytes wants 102, so a
    // buffer of 102 or more is used again, while one of 100 is enlarged.
    if (!dropping && v->capacity < want) {
      void* p = std::realloc(v->data, size_t(want));
      if (!p) {
        if (rc == 0) rc = QO_OUT_OF_MEMORY;
        dropping = true;
      } else {
        v->data = static_cast<uint8_t*>(p);
        v->capacity = int32_t(want);
      }
    }
    int32_t r = MUB_read_direct_blob(h->channel, size, dropping ? 1 : 0, dropping ? nullptr : file, v);
    if (r == QO_TEMP_FILE_WRITE) {
      if (rc == 0) rc = r;
      s->xerr.code = r, s->xerr.dbms_code = errno;
      dropping = true;
      continue;
    }
    if (r != 0) {
      rc = r;
      break;  // the channel is lost
    }
    if (file && !dropping && (r = read_back(fileno(file), v, size, &s->xerr)) != 0) {
      if (rc == 0) rc = r;
      dropping = true;
    }
  }
  // The files were unlinked when made: closing them removes them.
  for (FILE* f : files) std::fclose(f);
  if (rc == 0) rc = open_failed;
  if (rc != 0) free_large_values(s);
  return rc;
}

// Replaces the client's text by wide text in the same holder. Clients from EDIT_RELEASE_WIDE_TEXT
// on, and streams without a converter, have wide units already, which are only brought from
// storage form in place. On failure the holder keeps its old buffer.
int32_t widen_text_value(SVR_STREAM* s, DB_BLOB_VALUE* v) {
  SVR_HANDLE* h = s->server;
  if (h->client_release >= EDIT_RELEASE_WIDE_TEXT || !h->converter) {
    MUB_wstr_from_storage(reinterpret_cast<VYRWCHAR*>(v->data), v->length / 2);
    return 0;
  }
  // Room in bytes for two wide units per input byte, plus two spare ones: 10 bytes of text give 44
  // bytes, or 22 units. The sum is done in 64 bits, so a length above 536870910 is refused and
  // does not overflow.
  int64_t cap = int64_t(v->length) * 4 + 4;
  if (cap > INT32_MAX) return QO_NET_FAILURE;
  auto* out = static_cast<VYRWCHAR*>(std::calloc(size_t(cap), 1));
  if (!out) return QO_OUT_OF_MEMORY;
  int32_t needed = 0;
  int32_t n = MUB_svr_ucnvToWChars(h->converter, out, int32_t(cap / 2), reinterpret_cast<const char*>(v->data),
                                   v->length, &needed);
  if (n < 0) {
    std::free(out);
    return QO_NO_CONVERTER;
  }
  std::free(v->data);
  v->data = reinterpret_cast<uint8_t*>(out);
  v->capacity = int32_t(cap);
  // The length counts bytes while n counts wide units of two bytes.
  v->length = n * 2;
  return 0;
}

// Resets the holders as well as freeing their buffers, so calling it twice, or before a set-up,
// does no harm. exec may still point at the emptied holders, so it runs only once the row has been
// written or given up.
void free_large_values(SVR_STREAM* s) {
  SVR_EDIT* e = s->edit;
  if (!e || !e->large) return;
  for (int16_t i = 0; i < e->column_count; ++i) {
    std::free(e->large[i].data);
    e->large[i] = DB_BLOB_VALUE{};
  }
}

// Takes the next buffered row and points exec at its values. The caller's SB_ROW must be built
// over this edit's own arrays, because SB_get_row fills sb_values, sb_lengths and indicators
// through it. Its return code is passed on unchanged, and callers test it for QO_NO_MORE_ROWS.
// After a bad cell the loop goes on, keeping the first error, so that long values sent on the
// channel are still consumed.
int32_t buffer_row_take(SVR_STREAM* s, SB_ROW* row) {
  SVR_EDIT* e = s->edit;
  SB_BUFFER* sb = s->stream_buffer->sb;
  int32_t rc = SB_get_row(sb, row);
  if (rc != 0) return rc;
  int32_t failed = 0;
  for (int16_t i = 0; i < e->column_count; ++i) {
    e->exec[i] = nullptr;
    if (e->indicators[i] != DB_IND_VALUE) continue;
    const int32_t type = e->defs[i].type;
    if (type == DB_CT_SHAPE) {
      COMPRESSED_FEATURE* f = &e->shapes[i];
      int32_t len = e->sb_lengths[i];
      int32_t r = MUB_comp_feature_alloc_by_size(f, 0, len);
      if (r == 0) {
        // The cell holds the compressed shape; it is copied into a holder of the edit because
        // normalizing changes it.
        std::memcpy(f->data, e->sb_values[i], size_t(len));
        f->data_size = len;
        r = normalize_shape_value(f);
      }
      if (r != 0 && failed == 0) failed = mem_code(r);
      e->exec[i] = f;
    } else if (is_large(type)) {
      const void* data = nullptr;
      int64_t len = 0;
      int32_t r = SB_get_blob(sb, i, &data, &len);
      if (r == SB_BLOBS_OUT_OF_BAND) {
        // This value and every later long value of the row follow on the channel.
        r = receive_large_values(s, i, failed != 0);
        if (r != 0 && failed == 0) failed = r;
        break;
      }
      if (r != 0) {
        if (failed == 0) failed = r;
        continue;
      }
      DB_BLOB_VALUE* v = &e->large[i];
      // Two spare bytes mean that even an empty value gets a real buffer: a length of 0 allocates
      // 2, a length of 5 allocates 7.
      void* p = std::realloc(v->data, size_t(len) + 2);
      if (!p) {
        if (failed == 0) failed = QO_OUT_OF_MEMORY;
        continue;
      }
      v->data = static_cast<uint8_t*>(p);
      if (len > 0) std::memcpy(v->data, data, size_t(len));
      v->length = int32_t(len);
      v->capacity = int32_t(len) + 2;
      e->exec[i] = v;
    } else if (type == DB_CT_XML) {
      // A document comes inside the buffer; the back-end takes it as an unbuffered row
      // gives it, in the holder of a long value.
      DB_BLOB_VALUE* v = &e->large[i];
      // A length below 0 counts as an empty document.
      const int32_t len = e->sb_lengths[i] > 0 ? e->sb_lengths[i] : 0;
      void* p = std::realloc(v->data, size_t(len) + 2);
      if (!p) {
        if (failed == 0) failed = QO_OUT_OF_MEMORY;
        continue;
      }
      v->data = static_cast<uint8_t*>(p);
      if (len > 0) std::memcpy(v->data, e->sb_values[i], size_t(len));
      v->length = len;
      v->capacity = len + 2;
      e->exec[i] = v;
    } else if (type == DB_CT_RASTER) {
      // The buffer carries the raster id: the back-ends take the raster value. A cell of
      // another length is a bad value of a buffer read whole: the row is refused and the
      // channel stays in step.
      if (e->sb_lengths[i] != int32_t(sizeof(QO_RASTERATTR::raster_id))) {
        if (failed == 0) failed = QO_INVALID_PARAM_VALUE;
        continue;
      }
      auto* r = static_cast<QO_RASTERATTR*>(e->row_values[i]);
      std::memcpy(&r->raster_id, e->sb_values[i], sizeof r->raster_id);
      // Only the id came with the row, so the holder, which is reused from row to row, is set to
      // have no bands.
      r->band_count = 0;
      e->exec[i] = r;
    } else {
      // Other types are not copied: exec borrows the pointer that SB_get_row supplied, so the row
      // has to be written before the buffer is read further.
      e->exec[i] = e->sb_values[i];
    }
  }
  // Text long values into wide text once the whole row is in.
  for (int16_t i = 0; failed == 0 && i < e->column_count; ++i) {
    // The cast below is made for every type, but the holder is touched only for the two text
    // types, whose exec entries do point at one.
    if (e->indicators[i] != DB_IND_VALUE || !e->exec[i]) continue;
    auto* v = static_cast<DB_BLOB_VALUE*>(e->exec[i]);
    if (e->defs[i].type == DB_CT_NCLOB) MUB_wstr_from_storage(reinterpret_cast<VYRWCHAR*>(v->data), v->length / 2);
    if (e->defs[i].type == DB_CT_CLOB) failed = widen_text_value(s, v);
  }
  return failed;
}

// Called after a row failed, to use up the rows left in the buffer without applying them. Long
// values inside the buffer need no work; the first one found out of band makes
// receive_large_values drop it and all later ones of that row, hence the break.
void drain_buffer_rows(SVR_STREAM* s, SB_ROW* row) {
  SVR_EDIT* e = s->edit;
  SB_BUFFER* sb = s->stream_buffer->sb;
  while (SB_get_row(sb, row) == 0) {
    for (int16_t i = 0; i < e->column_count; ++i) {
      if (e->indicators[i] != DB_IND_VALUE || !is_large(e->defs[i].type)) continue;
      const void* data = nullptr;
      int64_t len = 0;
      if (SB_get_blob(sb, i, &data, &len) == SB_BLOBS_OUT_OF_BAND) {
        receive_large_values(s, i, true);
        break;
      }
    }
  }
  free_large_values(s);
}

// Turns a client's condition into a bracketed one: "  WHERE a = 1" becomes "(a = 1)", so an OR
// inside it stays together when other conditions are joined to it. A null or blank clause gives an
// empty string, not "()". On success the caller owns the result and releases it with free.
int32_t client_where_wrap(const VYRWCHAR* where, VYRWCHAR** out) {
  *out = nullptr;
  std::u16string t = where ? where : u"";
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n' || t[i] == u'\r')) ++i;
  // Five letters and one character after them are needed, because that character decides: "where
  // (a = 1)" loses the keyword, while "wherever = 1" is a column name and stays whole.
  if (t.size() - i >= 6) {
    std::u16string head = t.substr(i, 5);
    for (char16_t& c : head)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    char16_t next = t[i + 5];
    if (head == u"where" && (next == u' ' || next == u'\t' || next == u'\n' || next == u'(')) i += 5;
  }
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n' || t[i] == u'\r')) ++i;
  t = t.substr(i);
  bool quoted = false, blank = true;
  for (size_t k = 0; k < t.size(); ++k) {
    char16_t c = t[k];
    // A doubled quote inside a literal switches the state off and on again, so in 'it''s; ok' the
    // semicolon still counts as quoted text and is accepted.
    if (c == u'\'') quoted = !quoted;
    if (quoted) continue;
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') blank = false;
    if (c == u';') return QO_SQL_SYNTAX_ERROR;
    if (k + 1 < t.size() && ((c == u'-' && t[k + 1] == u'-') || (c == u'/' && t[k + 1] == u'*')))
      return QO_SQL_SYNTAX_ERROR;
  }
  if (quoted) return QO_SQL_SYNTAX_ERROR;
  std::u16string wrapped = blank ? std::u16string() : u"(" + t + u")";
  auto* p = static_cast<VYRWCHAR*>(std::malloc((wrapped.size() + 1) * sizeof(VYRWCHAR)));
  if (!p) return QO_OUT_OF_MEMORY;
  // The extra unit copies the terminating zero.
  std::memcpy(p, wrapped.c_str(), (wrapped.size() + 1) * sizeof(VYRWCHAR));
  *out = p;
  return 0;
}

// The envelope is ordered min x, min y, max x, max y. A single point, with equal minimum and
// maximum, can be locked. The empty envelope of a row without shapes starts at INT64_MAX and ends
// at INT64_MIN, so it fails here and AreaLock::take succeeds without a lock.
bool envelope_lockable(int32_t layer_id, const int64_t env[4]) {
  return layer_id != 0 && env[2] >= env[0] && env[3] >= env[1];
}
