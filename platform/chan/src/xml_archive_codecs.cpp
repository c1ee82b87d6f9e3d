// Field tables and the read and write calls of the XML and archive records.
#include <vyr/chan/xml_archive_codecs.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

// The flags travel as 32 bits; the record holds them wider.
#define F(f) VYR_FIELD(DB_ARCHIVE_INFO, f)
// Encoding and decoding walk the same table, so its order is the wire order. archive_flags is left
// out because CH_write_archive and CH_read_archive handle it separately after these fields.
const std::initializer_list<Field> kArchiveFields = {F(reserved),  F(table_name),           F(history_table_name),
                                                     F(from_date), F(to_date),              F(history_rowid_column),
                                                     F(archive_date)};
#undef F

#define F(f) VYR_FIELD(DB_XMLINDEX_INFO, f)
// tag_count comes last, right before the tags it counts. The tags pointer is not a wire field.
const std::initializer_list<Field> kXmlIndexFields = {F(index_id),   F(index_type),  F(owner),
                                                      F(index_name), F(description), F(tag_count)};
#undef F

#define F(f) VYR_FIELD(DB_XMLINDEX_TAG, f)
// Used for the tags inside an index as well as for the standalone tag arrays, so a change here
// affects both.
const std::initializer_list<Field> kXmlTagFields = {F(tag_name),    F(data_type),   F(tag_alias),
                                                    F(description), F(is_excluded), F(tag_id)};
#undef F

#define F(f) VYR_FIELD(DB_XMLCOLUMN_INFO, f)
// Covers only the start of a column record. A presence flag, the optional index, xflags and the
// schema name follow, written by hand in CH_write_xml_column.
const std::initializer_list<Field> kXmlColumnHeadFields = {F(column_id), F(table_name), F(column_name),
                                                           F(config_keyword), F(minimum_id)};
#undef F

// Documents arrive in pieces of this size, so a length the sender does not back with
// bytes fails at the end of what came instead of reserving it all at once.
constexpr size_t kDocumentPiece = 65536;

int32_t send(VYR_CHANNEL* ch, const std::vector<uint8_t>& bytes) { return ch->put(bytes) ? 0 : ch->fail(); }

// A false return can leave a half-written index in the sink; write_with then drops the whole
// buffer, so none of it is sent.
bool encode_index(Sink& s, const DB_XMLINDEX_INFO& index) {
  if (index.tag_count < 0 || (index.tag_count > 0 && !index.tags)) return false;
  if (!encode_fields(s, &index, kXmlIndexFields)) return false;
  for (int32_t i = 0; i < index.tag_count; ++i)
    if (!encode_fields(s, &index.tags[i], kXmlTagFields)) return false;
  return true;
}

// The length goes first and no terminator is sent. Callers must have ruled out a negative length,
// which the cast to size_t would turn into a huge one.
void encode_document(Sink& s, const char* text, int32_t length) {
  s.i32(length);
  s.bytes(text, size_t(length));
}

// The tags are read one by one into a growing array: a count is trusted only as far as
// tags really come.
bool decode_index(VYR_CHANNEL* ch, DB_XMLINDEX_INFO* index) {
  if (!decode_fields(*ch, index, sizeof *index, kXmlIndexFields)) return false;
  // Stays null until every tag has arrived, so a failure in the loop leaves no array to free.
  index->tags = nullptr;
  if (index->tag_count < 0) return false;
  std::vector<DB_XMLINDEX_TAG> tags;
  for (int32_t i = 0; i < index->tag_count; ++i) {
    DB_XMLINDEX_TAG tag;
    if (!decode_fields(*ch, &tag, sizeof tag, kXmlTagFields)) return false;
    tags.push_back(tag);
  }
  if (tags.empty()) return true;
  // Allocated with malloc because CH_xml_index_free_tags releases it with free; the vector goes
  // away with this function.
  index->tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(tags.size() * sizeof(DB_XMLINDEX_TAG)));
  if (!index->tags) return false;
  std::memcpy(index->tags, tags.data(), tags.size() * sizeof(DB_XMLINDEX_TAG));
  return true;
}

bool decode_document(VYR_CHANNEL* ch, char** text, int32_t* length) {
  *text = nullptr;
  *length = 0;
  int32_t n = 0;
  if (!get_i32(*ch, n) || n < 0) return false;
  std::vector<char> bytes;
  for (size_t got = 0; got < size_t(n);) {
    // A document of 150,000 bytes is read as 65,536, 65,536 and 18,928.
    size_t piece = std::min(kDocumentPiece, size_t(n) - got);
    bytes.resize(got + piece);
    if (!ch->get(bytes.data() + got, piece)) return false;
    got += piece;
  }
  // One extra byte holds a terminator that the reported length does not count. An empty document
  // therefore yields an allocated empty string, not null.
  char* out = static_cast<char*>(std::malloc(size_t(n) + 1));
  if (!out) return false;
  if (n > 0) std::memcpy(out, bytes.data(), size_t(n));
  out[n] = 0;
  *text = out;
  *length = n;
  return true;
}

// Runs the encoder into a local buffer and sends it only if the encoder accepted its input. A
// refusal returns QO_INVALID_PARAM_VALUE with nothing put on the channel and without calling
// ch->fail(), while an exception or a failed put does call it.
template <class Encode>
int32_t write_with(VYR_CHANNEL* ch, Encode encode) {
  if (!usable(ch)) return QO_NET_FAILURE;
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    if (!encode(s)) return QO_INVALID_PARAM_VALUE;
    return send(ch, bytes);
  } catch (...) {
    return ch->fail();
  }
}

// Here a false result goes through ch->fail(), whether the channel ran dry or the content was
// refused, since part of a record may already have been consumed. The catch keeps exceptions from
// growing vectors inside the extern "C" boundary.
template <class Decode>
int32_t read_with(VYR_CHANNEL* ch, Decode decode) {
  if (!usable(ch)) return ch ? ch->fail() : QO_NET_FAILURE;
  try {
    return decode() ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

}  // namespace

extern "C" {

int32_t CH_write_archive(VYR_CHANNEL* ch, const DB_ARCHIVE_INFO* archive) {
  return write_with(ch, [&](Sink& s) {
    // The range is tested before the cast to 32 bits: a value of 2,147,483,648 is refused instead
    // of arriving as a negative number.
    if (!archive || archive->archive_flags < INT32_MIN || archive->archive_flags > INT32_MAX) return false;
    if (!encode_fields(s, archive, kArchiveFields)) return false;
    s.i32(int32_t(archive->archive_flags));
    return true;
  });
}

int32_t CH_read_archive(VYR_CHANNEL* ch, DB_ARCHIVE_INFO* archive) {
  return read_with(ch, [&] {
    if (!archive || !decode_fields(*ch, archive, sizeof *archive, kArchiveFields)) return false;
    int32_t flags = 0;
    if (!get_i32(*ch, flags)) return false;
    archive->archive_flags = flags;
    return true;
  });
}

int32_t CH_write_xml_index(VYR_CHANNEL* ch, const DB_XMLINDEX_INFO* index) {
  return write_with(ch, [&](Sink& s) { return index && encode_index(s, *index); });
}

int32_t CH_read_xml_index(VYR_CHANNEL* ch, DB_XMLINDEX_INFO* index) {
  return read_with(ch, [&] {
    if (!index) return false;
    if (decode_index(ch, index)) return true;
    // Leaves the caller's record with null tags and a zero count after a failed read.
    CH_xml_index_free_tags(index);
    return false;
  });
}

// The count is not part of the record, unlike in an index, so the reader must already know it.
int32_t CH_write_xml_tag_array(VYR_CHANNEL* ch, int32_t count, const DB_XMLINDEX_TAG* tags) {
  return write_with(ch, [&](Sink& s) {
    if (count < 0 || (count > 0 && !tags)) return false;
    for (int32_t i = 0; i < count; ++i)
      if (!encode_fields(s, &tags[i], kXmlTagFields)) return false;
    return true;
  });
}

int32_t CH_read_xml_tag_array(VYR_CHANNEL* ch, int32_t count, DB_XMLINDEX_TAG** tags) {
  return read_with(ch, [&] {
    if (!tags || count < 0) return false;
    *tags = nullptr;
    std::vector<DB_XMLINDEX_TAG> got;
    for (int32_t i = 0; i < count; ++i) {
      DB_XMLINDEX_TAG tag;
      if (!decode_fields(*ch, &tag, sizeof tag, kXmlTagFields)) return false;
      got.push_back(tag);
    }
    // For a count of zero the call succeeds and *tags stays null; otherwise the caller owns one
    // malloc'd array.
    if (got.empty()) return true;
    *tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(got.size() * sizeof(DB_XMLINDEX_TAG)));
    if (!*tags) return false;
    std::memcpy(*tags, got.data(), got.size() * sizeof(DB_XMLINDEX_TAG));
    return true;
  });
}

// Releases the tag array but not the index structure itself. The count is reset together with the
// pointer so the two keep agreeing.
void CH_xml_index_free_tags(DB_XMLINDEX_INFO* index) {
  if (!index) return;
  std::free(index->tags);
  index->tags = nullptr;
  index->tag_count = 0;
}

int32_t CH_write_xml_column(VYR_CHANNEL* ch, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                            const VYRWCHAR* schema) {
  return write_with(ch, [&](Sink& s) {
    if (!column || !encode_fields(s, column, kXmlColumnHeadFields)) return false;
    // The flag tells the reader whether an index record follows before xflags.
    s.i32(index ? 1 : 0);
    if (index && !encode_index(s, *index)) return false;
    s.i32(column->xflags);
    // A null schema is sent as an empty string. A schema that fills the whole field without a
    // terminator is refused.
    size_t n = schema ? wnlen(schema, CH_XML_COLUMN_SCHEMA_LEN) : 0;
    if (n == CH_XML_COLUMN_SCHEMA_LEN) return false;
    s.wstr(schema ? schema : u"", n);
    return true;
  });
}

int32_t CH_read_xml_column(VYR_CHANNEL* ch, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO** index, VYRWCHAR* schema) {
  // Done before the channel is checked, so *index is null after every failure, including an
  // unusable channel.
  if (index) *index = nullptr;
  return read_with(ch, [&] {
    if (!column || !index || !schema) return false;
    if (!decode_fields(*ch, column, sizeof *column, kXmlColumnHeadFields)) return false;
    int32_t present = 0;
    if (!get_i32(*ch, present) || (present != 0 && present != 1)) return false;
    if (present) {
      // The structure and its tags are separate allocations, and on success the caller must free
      // both, the tags first.
      auto* read = static_cast<DB_XMLINDEX_INFO*>(std::calloc(1, sizeof(DB_XMLINDEX_INFO)));
      if (!read) return false;
      if (!decode_index(ch, read)) {
        CH_xml_index_free_tags(read);
        std::free(read);
        return false;
      }
      *index = read;
      // The id inside the index record replaces the one read with the column fields.
      column->index_id = read->index_id;
    }
    if (get_i32(*ch, column->xflags) && get_wstr_fixed(*ch, schema, CH_XML_COLUMN_SCHEMA_LEN)) return true;
    // The index has already been handed out through *index, so a failure in the last two fields
    // has to take it back. If no index was present, *index is null and both calls do nothing.
    CH_xml_index_free_tags(*index);
    std::free(*index);
    *index = nullptr;
    return false;
  });
}

int32_t CH_write_xmldoc(VYR_CHANNEL* ch, const char* text, int32_t length) {
  return write_with(ch, [&](Sink& s) {
    if (length < 0 || (length > 0 && !text)) return false;
    encode_document(s, text, length);
    return true;
  });
}

int32_t CH_read_xmldoc(VYR_CHANNEL* ch, char** text, int32_t* length) {
  // The pointers are tested first, because decode_document writes to both outputs straight away.
  return read_with(ch, [&] { return text && length && decode_document(ch, text, length); });
}

int32_t CH_write_xml_schema(VYR_CHANNEL* ch, const VYRWCHAR* location, const char* document, int32_t length) {
  return write_with(ch, [&](Sink& s) {
    if (!location || length < 0 || (length > 0 && !document)) return false;
    size_t n = wnlen(location, CH_XML_SCHEMA_LOCATION_LEN);
    // A location that fills the whole field has no terminator and would not fit the reader's
    // buffer of the same size.
    if (n == CH_XML_SCHEMA_LOCATION_LEN) return false;
    s.wstr(location, n);
    encode_document(s, document, length);
    return true;
  });
}

int32_t CH_read_xml_schema(VYR_CHANNEL* ch, VYRWCHAR* location, char** document, int32_t* length) {
  if (document) *document = nullptr;
  return read_with(ch, [&] {
    // The location is read before the document, in the order they were written. The document comes
    // last, so no allocation needs undoing if the location fails.
    return location && document && length && get_wstr_fixed(*ch, location, CH_XML_SCHEMA_LOCATION_LEN) &&
           decode_document(ch, document, length);
  });
}

}  // extern "C"

extern "C" {

int32_t CH_write_raster_constraint(VYR_CHANNEL* ch, const QO_RASTERCONSTRAINT* constraint) {
  return write_with(ch, [&](Sink& s) {
    // A band count with no array is refused before anything is encoded; zero bands with a null
    // pointer is accepted.
    if (!constraint || constraint->band_count < 0 || (constraint->band_count > 0 && !constraint->bands)) return false;
    s.i32(constraint->level);
    s.i32(constraint->band_count);
    for (int32_t i = 0; i < constraint->band_count; ++i) s.i32(constraint->bands[i]);
    s.i32(constraint->has_window);
    // The window has a fixed number of bounds, so no count precedes them. They are sent even when
    // has_window is zero, and the reader expects them regardless.
    for (int32_t bound : constraint->window) s.i32(bound);
    s.i32(constraint->order);
    return true;
  });
}

// The band numbers are read one by one: a count is trusted only as far as numbers come.
int32_t CH_read_raster_constraint(VYR_CHANNEL* ch, QO_RASTERCONSTRAINT* constraint) {
  // Clears the output before the channel is checked, so after any failure the caller finds zero
  // bands and a null pointer.
  if (constraint) std::memset(constraint, 0, sizeof *constraint);
  return read_with(ch, [&] {
    if (!constraint) return false;
    int32_t level = 0, count = 0;
    if (!get_i32(*ch, level) || !get_i32(*ch, count) || count < 0) return false;
    std::vector<int32_t> bands;
    for (int32_t i = 0; i < count; ++i) {
      int32_t band = 0;
      if (!get_i32(*ch, band)) return false;
      bands.push_back(band);
    }
    // Collects the record locally and copies it out only once it is complete.
    QO_RASTERCONSTRAINT read{};
    if (!get_i32(*ch, read.has_window)) return false;
    for (int32_t& bound : read.window)
      if (!get_i32(*ch, bound)) return false;
    if (!get_i32(*ch, read.order)) return false;
    if (count > 0) {
      // Allocated after the last channel read, so none of the earlier returns has a band array to
      // free. With no bands the pointer stays null.
      read.bands = static_cast<int32_t*>(std::malloc(bands.size() * sizeof(int32_t)));
      if (!read.bands) return false;
      std::memcpy(read.bands, bands.data(), bands.size() * sizeof(int32_t));
    }
    read.level = level;
    read.band_count = count;
    *constraint = read;
    return true;
  });
}

}  // extern "C"
