// The layer exports Informix answers without the DBMS: its shapes are in the business
// table's own column, so a layer has no feature or index tables, triggers or annotation
// column of its own.
#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

class InformixLayerFixed : public ifxtest::ScriptedEngine {};

TEST_F(InformixLayerFixed, TheFixedAnswersSendNothing) {
  QO_LAYER layer{};
  inst_->common.xerr.code = QO_DB_IO_ERROR;
  inst_->common.xerr.dbms_code = -206;
  EXPECT_EQ(DB_layer_create_tables(inst_, 0, u"roads", 0), 0);
  EXPECT_EQ(DB_layer_create_views(inst_, 12, u"roads", 0, 0), 0);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "the views' answer clears the extended error";
  EXPECT_EQ(DB_layer_disable_feat_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_enable_feat_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_disable_spix_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_enable_spix_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_create_user_trigger(inst_, &layer), 0);
  EXPECT_EQ(DB_layer_drop_user_trigger(inst_, 12), 0);
  EXPECT_EQ(DB_layer_add_anno_column(inst_, 12), 0);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"roads", u"shape", u"DEFAULTS"), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_layer_delete_feat_by_entity(inst_, 12, 1), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(odbc_.statements(), "") << "nothing reached Informix";
}

}  // namespace
