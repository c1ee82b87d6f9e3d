// Making the id generators a registration lacks, each after the highest id in use.
#include "vyr/cli/registry/registration_generators.h"

#include <cstdlib>
#include <string>

#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/xml_column_record.h"

namespace vyr::cli {

namespace {

constexpr int32_t kRasterIdType = 3, kBandIdType = 4, kFirstXmlIdType = 1000;

int64_t generator_start_after(int64_t highest, int64_t minimum) { return highest + 1 > minimum ? highest + 1 : minimum; }

// An existing generator is fine: another connection may have made it first (the table
// exists, or the type's base row does).
int create(const RegistrationGeneratorPolicy& p, DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg,
           int64_t start) {
  const int rc = p.create(inst, id_type, reg, start);
  DB_XERR& xerr = common_state(inst)->xerr;
  if (rc == QO_OBJECT_EXISTS || (rc == QO_DB_IO_ERROR && xerr.dbms_code == p.duplicate_key_code)) {
    vyr_xerr_clear(&xerr);
    return 0;
  }
  return rc;
}

std::u16string generator_table(const DB_REGINFO* reg) {
  return vyr::core::wstr(reg->database_name) + u"." + vyr::core::wstr(reg->owner) + u"." +
         vyr::core::wstr(reg->table_name);
}

// Raster ids after the highest raster, band ids after the highest band; a column stored
// in the DBMS's raster type has neither, and a column that is gone is skipped.
int raster_generators(const RegistrationGeneratorPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  QO_RASTERCOLUMN column{};
  const std::u16string table = generator_table(reg);
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &column);
  if (rc == QO_NO_RASTER_COLUMN) return 0;
  if (rc != 0) return rc;
  if ((column.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == QO_RASTERCOLUMN_STORAGE_MASK) return 0;
  int32_t highest = 0;
  if (DB_raster_get_max_id(inst, column.rastercolumn_id, &highest) == 0)
    if ((rc = create(p, inst, kRasterIdType, reg, generator_start_after(highest, column.minimum_id > 0 ? column.minimum_id : 1))))
      return rc;
  highest = 0;
  if (DB_rasterband_get_max_id(inst, column.rastercolumn_id, &highest) == 0)
    if ((rc = create(p, inst, kBandIdType, reg, int64_t(highest) + 1))) return rc;
  return 0;
}

// Document ids of every XML column with a document table, after its highest id.
int xml_generators(const RegistrationGeneratorPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const std::u16string table = generator_table(reg);
  int rc = DB_table_describe(inst, table.c_str(), reg, &count, &defs);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < count && rc == 0; ++i) {
    if (defs[i].type != DB_CT_XML) continue;
    std::u16string name = vyr::core::wstr(defs[i].name);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.erase(0, dot + 1);
    DB_XMLCOLUMN_INFO column{};
    if (DB_xmlcolumn_get_info(inst, reg, name.c_str(), &column, nullptr) != 0) continue;
    if (column.xflags & DB_XML_NATIVE) continue;
    int64_t highest = 0;
    if (p.max_document_id(inst, reg, column.column_id, &highest) != 0)
      continue;
    rc = create(p, inst, kFirstXmlIdType + column.column_id, reg,
                generator_start_after(highest, column.minimum_id > 0 ? column.minimum_id : 1));
  }
  std::free(defs);
  return rc;
}

}  // namespace

int db_registration_init_id_generators(const RegistrationGeneratorPolicy& p, DB_INSTANCE* inst,
                                       const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (p.check_owner(inst, reg->owner) != 0) return QO_NOT_OWNER;
  const int64_t minimum = reg->minimum_id > 0 ? reg->minimum_id : 1;
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    int64_t highest = 0;
    if (DB_layer_get_info_by_table_name(inst, nullptr, reg->table_name, nullptr, reg->owner, &layer) == 0 && layer) {
      const QO_LAYER copy = *layer;  // the cache may move while the maximum is read
      if (DB_layer_get_max_fid(inst, copy.layer_id, &highest) == 0)
        if (int rc = create(p, inst, 1, reg, generator_start_after(highest, copy.minimum_id > 0 ? copy.minimum_id : 1))) return rc;
    }
  }
  if (reg->object_flags & DB_REG_ROWID_MANAGED) {
    int64_t highest = 0;
    if (DB_registered_table_get_max_rowid(inst, reg, &highest) == 0)
      if (int rc = create(p, inst, 2, reg, generator_start_after(highest, minimum))) return rc;
  }
  if (reg->object_flags & DB_REG_RASTER)
    if (int rc = raster_generators(p, inst, reg)) return rc;
  if (reg->object_flags & DB_REG_XML)
    if (int rc = xml_generators(p, inst, reg)) return rc;
  return 0;
}

}  // namespace vyr::cli
