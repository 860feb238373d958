/*
 * Registers the asset's three tuning values with reflection under the same names as the fields
 * that hold them.
 */
#include "game/vehicle/MeshDeformerSetup.h"

namespace REDudazuzOridare {

void MeshDeformerSetup::Reflect(engine::TypeBuilder<MeshDeformerSetup>& t) {
  t.Field("radius", &MeshDeformerSetup::radius);
  t.Field("deform_multiplier", &MeshDeformerSetup::deform_multiplier);
  t.Field("detach_multiplier", &MeshDeformerSetup::detach_multiplier);
}

}  // namespace REDudazuzOridare
