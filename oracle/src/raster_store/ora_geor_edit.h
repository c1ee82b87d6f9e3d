// The band objects a GeoRaster value keeps in its metadata document, written into a
// stored document: the colour map and a band's statistics, each replaced, added or taken
// out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster_store/ora_raster_column.h"
#include "statement/ora_vya.h"
#include "vyr/common/xml_write.h"
#include "vyr/core/raster.h"
#include "vyr/core/raster_tile.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

// The blocks the metadata writer makes, shared with the editors: a colour map's
// "colorMap" (cells for an RGB map) and a band's "statisticDataset" with its "histogram",
// appended to the parent.
XmlDocWriter::Element* db_geor_colormap_block(XmlDocWriter& w, XmlDocWriter::Element* parent, const RasterColormap& m);
void db_geor_statistics_block(XmlDocWriter& w, XmlDocWriter::Element* layer, const QoStatistics& s,
                              XmlDocWriter::Element** set = nullptr, XmlDocWriter::Element** histogram = nullptr);
// A new "subLayer" of band k (number, ordinate and id) at the parent's end.
XmlDocWriter::Element* db_geor_layer_element(XmlDocWriter& w, XmlDocWriter::Element* parent, int32_t k);

// A document of the client's XML DOM, parsed from text on the XML context it belongs to.
class OracleXMLDoc {
 public:
  OracleXMLDoc(xmlctx* context, xmldocnode* document) : context_(context), document_(document) {}
  // The document is null when the text does not parse, the parser's code in *error.
  OracleXMLDoc(xmlctx* context, const char* text, size_t length, xmlerr* error)
      : context_(context), document_(loadDocument(context, error, text, length)) {}
  // The context's loader given the text as "buffer" and its length as "buffer_length".
  static xmldocnode* loadDocument(xmlctx* context, xmlerr* error, const char* text, size_t length);
  xmlctx* context() const { return context_; }
  xmldocnode* document() const { return document_; }

 private:
  xmlctx* context_;
  xmldocnode* document_;
};

// A band object to put into a loaded metadata document, or to take out of it. Each edit
// returns 0, or -1 when the document has no "layerInfo" under its root.
class GeoRasterSerializedObject {
 public:
  virtual ~GeoRasterSerializedObject() = default;
  virtual int removeNode(XmlDocWriter& doc) const = 0;
  virtual int update(XmlDocWriter& doc) const = 0;
  bool removes() const { return remove_; }

 protected:
  bool remove_ = false;
};

// The colour map: replaces the first layer's "colorMap" (of the layers directly in
// "layerInfo", the ones its read looks at), or goes into the first layer, or into a new
// layer 1.
class GeoRasterSerializedColormap : public GeoRasterSerializedObject {
 public:
  explicit GeoRasterSerializedColormap(RasterColormap map, bool remove);
  int removeNode(XmlDocWriter& doc) const override;
  int update(XmlDocWriter& doc) const override;

 private:
  RasterColormap map_;
};

// Band `band`'s statistics: replace the "statisticDataset" (and its "histogram") of the
// band's layer that holds one, or go into the band's first layer, or into a new layer
// of the band at the end of "layerInfo".
class GeoRasterSerializedStats : public GeoRasterSerializedObject {
 public:
  GeoRasterSerializedStats(int32_t band, QoStatistics stats, bool remove);
  int removeNode(XmlDocWriter& doc) const override;
  int update(XmlDocWriter& doc) const override;

 private:
  int32_t band_;
  QoStatistics stats_;
};

// The editor of a band object's stored bytes: type 3 a colour map, type 2 band `band`'s
// statistics; a negative length asks for the object's removal. -210 for another type, -66
// for a band below 1, -65 for no bytes, -295 for bytes of another form, -12.
int db_geor_serialized_object(int32_t type, int32_t band, const unsigned char* data, int32_t length,
                              std::unique_ptr<GeoRasterSerializedObject>* out);

// A stored document's text with the editor's change (no XML declaration): -1 when it
// does not load or has no layer information.
int db_geor_edit_metadata(const GeoRasterSerializedObject& editor, const std::string& in, std::string* out);

// A fetched document's text (UTF-8); -1 when the context cannot save it, printed under
// `where`.
int32_t db_geor_document_text(DB_INSTANCE* inst, xmldocnode* doc, const char* where, std::string* out);
// The GeoRaster value of raster `raster_id` fetched on vya (made here; the caller frees
// it and the object): "SELECT <column> FROM <owner>.<table> t WHERE t.<column>.rasterid =
// :raster_id", with " FOR UPDATE" when asked. -235 for no row or a NULL value; DBMS
// failures printed under `where`.
int32_t db_geor_fetch_value(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, bool for_update,
                            const char* where, DB_VYA* vya, GeoRasterImage** object, GeoRasterIndicator** ind);

// The editor's change written into the metadata of the GeoRaster value of raster
// `raster_id`: its row fetched for update, the edited value written back as :geor
// (committed when asked). -235 for no row or a NULL value, -1 when its document does not
// load or edit, DBMS codes; nothing is written on any failure before the UPDATE.
int db_geor_set_serialized_object(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                                  const GeoRasterSerializedObject* editor, bool commit);

}  // namespace vyr::ora
