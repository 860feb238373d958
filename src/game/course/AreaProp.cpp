/*
 * Changes nothing on the area it is given, and Restore always answers false.
 */
#include "game/course/AreaProp.h"

#include "game/course/Area.h"

namespace game {

void AreaProp::ReflectField(engine::TypeBuilder<Area>&) {}
void AreaProp::SetEnabled(Area&, bool) {}
bool AreaProp::Restore(Area&) { return false; }
void AreaProp::FindIn(Area&) {}

}  // namespace game
