// A band object written into the metadata document of a GeoRaster value: the document
// of the value's row, fetched for update, loaded into the writer's DOM, its colour map or
// a band's statistics replaced, added or removed, and the value written back whole.
#include "raster_store/ora_geor_edit.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "vyr/common/xml_error.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using Element = XmlDocWriter::Element;

constexpr const char* kWhere = "dbGeorUtil::setSerializedObject";

// Null when the root has no "layerInfo"; each editor method turns that into QO_FAILURE before it
// touches the document.
Element* layer_info(XmlDocWriter& doc) { return doc.childElement(doc.root(), "layerInfo"); }

// The first child layer of a layer: what new blocks go in front of, so that a layer's
// own objects come before the layers it holds.
Element* first_inner_layer(XmlDocWriter& doc, Element* layer) { return doc.childElement(layer, "subLayer"); }

// The layer's number; 0 when it has none that reads as one.
int32_t layer_number(XmlDocWriter& doc, Element* layer) {
  const std::string text = doc.elementText(doc.childElement(layer, "layerNumber"));
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
  // Only a positive number followed by nothing but blanks counts: "2 " gives 2, while "2a", "-1"
  // and an empty text give 0. No band is numbered 0, so such a layer never matches.
  return !text.empty() && end && *end == 0 && v > 0 && v <= INT32_MAX ? int32_t(v) : 0;
}

// Band k's layers under `under`, in document order (a layer before those it holds).
void band_layers(XmlDocWriter& doc, Element* under, int32_t k, std::vector<Element*>* out) {
  // The search goes down into every layer, matching or not, because the metadata writer nests the
  // statistics layers inside the colour map's layer. Band 1 of such a document yields two layers,
  // the outer one first.
  for (Element* l = doc.childElement(under, "subLayer"); l; l = doc.childElement(under, "subLayer", l)) {
    if (layer_number(doc, l) == k) out->push_back(l);
    band_layers(doc, l, k, out);
  }
}

// The colour map the read finds: in a layer directly in "layerInfo".
Element* colormap_of(XmlDocWriter& doc, Element* info, Element** layer = nullptr) {
  // Unlike band_layers, this does not descend: a "colorMap" in a nested layer is neither replaced
  // nor removed, since the read's path would not reach it either.
  for (Element* l = doc.childElement(info, "subLayer"); l; l = doc.childElement(info, "subLayer", l))
    if (Element* m = doc.childElement(l, "colorMap")) {
      if (layer) *layer = l;
      return m;
    }
  return nullptr;
}

}  // namespace

GeoRasterSerializedColormap::GeoRasterSerializedColormap(RasterColormap map, bool remove) : map_(std::move(map)) {
  // Set in the body because remove_ belongs to the base class and cannot stand in this
  // constructor's initializer list.
  remove_ = remove;
}

// Removing a colour map that is not there succeeds and leaves the document as it was.
int GeoRasterSerializedColormap::removeNode(XmlDocWriter& doc) const {
  Element* info = layer_info(doc);
  if (!info) return QO_FAILURE;
  if (Element* m = colormap_of(doc, info)) doc.removeElement(m);
  return 0;
}

int GeoRasterSerializedColormap::update(XmlDocWriter& doc) const {
  Element* info = layer_info(doc);
  if (!info) return QO_FAILURE;
  Element* layer = nullptr;
  if (Element* old = colormap_of(doc, info, &layer)) {
    // The block is built at the end of the layer and then moved in front of the old one, which
    // marks the place and so can be removed only afterwards.
    doc.moveBefore(db_geor_colormap_block(doc, layer, map_), old);
    doc.removeElement(old);
    return 0;
  }
  if ((layer = doc.childElement(info, "subLayer"))) {
    // Appending alone would put the map behind any nested layers, so it is moved ahead of the
    // first of them.
    doc.moveBefore(db_geor_colormap_block(doc, layer, map_), first_inner_layer(doc, layer));
    return 0;
  }
  db_geor_colormap_block(doc, db_geor_layer_element(doc, info, 1), map_);
  return 0;
}

GeoRasterSerializedStats::GeoRasterSerializedStats(int32_t band, QoStatistics stats, bool remove)
    : band_(band), stats_(std::move(stats)) {
  remove_ = remove;
}

namespace {

// The band's layer that holds its statistics, or null.
Element* statistics_layer_of(XmlDocWriter& doc, Element* info, int32_t band, std::vector<Element*>* layers) {
  // The list receives all of the band's layers even when none holds statistics; update relies on
  // that to choose a layer without searching again.
  band_layers(doc, info, band, layers);
  for (Element* l : *layers)
    if (doc.childElement(l, "statisticDataset")) return l;
  return nullptr;
}

}  // namespace

int GeoRasterSerializedStats::removeNode(XmlDocWriter& doc) const {
  Element* info = layer_info(doc);
  if (!info) return QO_FAILURE;
  std::vector<Element*> layers;
  if (Element* l = statistics_layer_of(doc, info, band_, &layers)) {
    doc.removeElement(doc.childElement(l, "statisticDataset"));
    // The histogram goes only together with the statistics of the same layer; one in a layer
    // without a "statisticDataset" stays.
    if (Element* h = doc.childElement(l, "histogram")) doc.removeElement(h);
  }
  return 0;
}

// Tries three places in turn: the band's layer that already has statistics, the band's first layer
// in document order, and a new layer at the end of "layerInfo". Other bands' layers are not
// changed.
int GeoRasterSerializedStats::update(XmlDocWriter& doc) const {
  Element* info = layer_info(doc);
  if (!info) return QO_FAILURE;
  std::vector<Element*> layers;
  Element* set = nullptr;
  Element* histogram = nullptr;
  if (Element* l = statistics_layer_of(doc, info, band_, &layers)) {
    // The histogram belongs to the statistics it counts: both replaced, where the old
    // statistics stood.
    Element* old = doc.childElement(l, "statisticDataset");
    // Looked up before the new block is added. If the layer had no histogram, a later lookup would
    // find the new one, and the removal below would delete it.
    Element* old_histogram = doc.childElement(l, "histogram");
    db_geor_statistics_block(doc, l, stats_, &set, &histogram);
    // Both moves use the old statistics as their mark, which leaves the new set first and its
    // histogram right behind it; only then can the old element go.
    doc.moveBefore(set, old);
    doc.moveBefore(histogram, old);
    doc.removeElement(old);
    if (old_histogram) doc.removeElement(old_histogram);
    return 0;
  }
  if (!layers.empty()) {
    // The front of the list is the outermost match, so where a colour map's layer 1 holds a nested
    // layer 1, band 1's new statistics go into the outer one, ahead of the nested layers.
    Element* l = layers.front();
    Element* inner = first_inner_layer(doc, l);
    db_geor_statistics_block(doc, l, stats_, &set, &histogram);
    doc.moveBefore(set, inner);
    doc.moveBefore(histogram, inner);
    return 0;
  }
  db_geor_statistics_block(doc, db_geor_layer_element(doc, info, band_), stats_);
  return 0;
}

xmldocnode* OracleXMLDoc::loadDocument(xmlctx* context, xmlerr* error, const char* text, size_t length) {
  // XmlLoadDom takes a variable list of name and value pairs ended by a null pointer. The cast
  // makes that end a real pointer, as a plain 0 would be passed as an int, and the length must
  // stay a size_t to match what the loader reads.
  return ::XmlLoadDom(context, error, "buffer", text, "buffer_length", length, static_cast<const char*>(nullptr));
}

int db_geor_serialized_object(int32_t type, int32_t band, const unsigned char* data, int32_t length,
                              std::unique_ptr<GeoRasterSerializedObject>* out) {
  if (!out) return QO_INVALID_POINTER;
  out->reset();
  if (type != 2 && type != 3) return QO_REDUCED_BUILD;
  // A removal needs no bytes: data may then be null, and the editor is made with an empty object
  // that its removeNode does not read.
  const bool remove = length < 0;
  if (!remove && !data) return QO_INVALID_POINTER;
  try {
    if (type == 3) {
      RasterColormap map;
      if (!remove)
        if (int32_t rc = map.deserialize(data, size_t(length))) return rc;
      out->reset(new GeoRasterSerializedColormap(std::move(map), remove));
      return 0;
    }
    // Only statistics depend on the band, so this check comes after the colour map's branch, which
    // ignores the argument.
    if (band < 1) return QO_INVALID_PARAM_VALUE;
    QoStatistics stats;
    if (!remove)
      if (int32_t rc = stats.deserialize(data, size_t(length))) return rc;
    out->reset(new GeoRasterSerializedStats(band, std::move(stats), remove));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Works on text alone, without a database. *out is assigned as the last step, so a failed load or
// edit leaves it unchanged.
int db_geor_edit_metadata(const GeoRasterSerializedObject& editor, const std::string& in, std::string* out) {
  if (!out) return QO_INVALID_POINTER;
  if (!XercesLib::initialize()) return QO_FAILURE;
  try {
    XmlDocWriter doc;
    doc.load(in.data(), in.size());
    if (int rc = editor.removes() ? editor.removeNode(doc) : editor.update(doc)) return rc;
    doc.setOption("xml-declaration", false);
    const unsigned char* text = nullptr;
    size_t length = 0;
    doc.serialize(&text, &length);
    // Copied while doc is still alive; nothing here keeps the serializer's pointer beyond this
    // line.
    out->assign(reinterpret_cast<const char*>(text), length);
  } catch (const VyrXMLError& e) {
    db_xml_print_error(kWhere, e, nullptr);
    return QO_FAILURE;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  } catch (...) {
    // A DOM exception of the edit.
    return QO_FAILURE;
  }
  return 0;
}

// Each step runs only while rc is 0, and there is no early return once the value is fetched, so
// every path reaches the releases at the end.
int db_geor_set_serialized_object(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                                  const GeoRasterSerializedObject* editor, bool commit) {
  if (!inst) return QO_INVALID_POINTER;
  if (!editor) return QO_REDUCED_BUILD;
  DB_VYA select{};
  GeoRasterImage* object = nullptr;
  GeoRasterIndicator* ind = nullptr;
  // Fetched FOR UPDATE, so the row stays locked between reading the old document and writing the
  // new one, and another session's change cannot be overwritten in between.
  int32_t rc = db_geor_fetch_value(inst, column, raster_id, true, kWhere, &select, &object, &ind);
  std::string text, edited;
  if (rc == 0) {
    if (ind->metadata == OCI_IND_NULL || !object->metadata) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: the value has no metadata document\n", kWhere);
      rc = QO_FAILURE;
    } else {
      rc = db_geor_document_text(inst, object->metadata, kWhere, &text);
    }
  }
  if (rc == 0) rc = db_geor_edit_metadata(*editor, text, &edited);
  xmlctx* ctx = nullptr;
  xmldocnode* doc = nullptr;
  if (rc == 0 && !(ctx = db_xmldb_ctx_init(inst))) rc = QO_DB_IO_ERROR;
  if (rc == 0) {
    xmlerr err = 0;
    // The temporary wrapper ends with this statement, but it has no destructor that frees the
    // document, so doc stays valid and is freed explicitly below.
    doc = OracleXMLDoc(ctx, edited.c_str(), edited.size(), &err).document();
    if (!doc) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: XmlLoadDom failed (%u)\n", kWhere, unsigned(err));
      rc = QO_FAILURE;
    }
  }
  if (rc == 0) {
    // The fetched value carries the edited document for the write; its own goes with it.
    xmldocnode* fetched = object->metadata;
    // The whole object is bound, not just its metadata, so the edited document is swapped in for
    // the time of the UPDATE.
    object->metadata = doc;
    const std::u16string col = column.column_name;
    const std::u16string sql = u"UPDATE " + std::u16string(column.owner) + u"." + column.table_name + u" t SET " +
                               col + u" = :geor WHERE t." + col + u".rasterid = :raster_id";
    OCIType* tdo = nullptr;
    DB_VYA update{};
    int32_t id = raster_id;
    // The bind takes the addresses of these pointers, as it does that of id, so the variables have
    // to stay in scope until the statement has run.
    void* bound = object;
    void* bound_ind = ind;
    rc = db_type_get_tdo(inst, "MDSYS.SDO_GEORASTER", &tdo);
    if (rc == 0) {
      db_vya_init(inst, &update);
      update.bind_count = 2;
      rc = db_vya_prepare_stmt(&update, sql.c_str());
    }
    if (rc == 0) rc = db_vya_bind_object(&update, ":geor", tdo, &bound, SQLT_NTY, &bound_ind);
    if (rc == 0) rc = db_vya_bind_by_name(&update, ":raster_id", &id, sizeof id, SQLT_INT, nullptr, nullptr);
    // Without commit the change stays in the session's open transaction, for the caller to commit
    // or roll back.
    if (rc == 0) rc = db_vya_execute_stmt(&update, 1, commit ? kExecCommit : kExecPlain);
    // A positive code has its details in the statement, so they are read before update is freed; a
    // negative one is already a library code and is returned as it is.
    if (rc > 0) {
      DB_OCI_ERROR e{};
      db_vya_get_error(&e, &update);
      db_instance_set_dbms_error(inst, &e);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %U\n", kWhere, e.message);
      rc = db_map_execute_error(inst, rc);
    }
    db_vya_free(&update);
    // Put back on success and failure alike. Otherwise db_object_free would be handed the edited
    // document, which XmlFreeDocument has already released, and the fetched one would be lost.
    object->metadata = fetched;
  }
  // The document goes before the context it was made on. The null checks cover the paths that
  // stopped before either existed.
  if (doc) ::XmlFreeDocument(ctx, doc);
  if (ctx) db_xmldb_ctx_free(ctx);
  if (object) db_object_free(inst, object);
  db_vya_free(&select);
  return rc;
}

}  // namespace vyr::ora
