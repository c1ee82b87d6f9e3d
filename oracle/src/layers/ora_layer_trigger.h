// The cascade-delete trigger of a binary layer's business table: a deleted row, or a
// spatial column set to NULL, takes its shape and grid cells with it; a feature id
// replaced by another is refused. Every trigger statement names the layer owner's
// trigger, so another owner's layer never leaves an orphan behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

inline constexpr char16_t kCascadeTriggerStem[] = u"SPCOL_DEL_CASCADE";
// Registration flag of a history table, which gets no trigger.

// The CREATE OR REPLACE TRIGGER text of a layer.
std::u16string db_cascade_trigger_text(const QO_LAYER& layer, std::u16string_view feature_table,
                                       std::u16string_view spix_table);
// DROP TRIGGER <owner>.SPCOL_DEL_CASCADE_<id>: 0 also when it does not exist (ORA-4080);
// else -51 with Oracle's code kept.
int db_drop_user_trigger(DB_INSTANCE* inst, std::u16string_view owner, int32_t layer_id);
// ALTER TRIGGER <owner>.<stem>_<id> DISABLE or ENABLE, a missing trigger no failure.
int db_alter_user_trigger(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view stem, int32_t layer_id,
                          bool enable);
// The layer's owner through the layer cache, for the exports that get only an id.
int db_disable_user_trigger(DB_INSTANCE* inst, const VYRWCHAR* stem, int32_t layer_id);
int db_enable_user_trigger(DB_INSTANCE* inst, const VYRWCHAR* stem, int32_t layer_id);

}  // namespace vyr::ora
