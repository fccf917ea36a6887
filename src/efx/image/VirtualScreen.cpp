/*
 * Gives effects a shared y-down drawing space and a common set of placement variables. An effect
 * declares them once, evaluates them into a Placement at draw time, then pushes the space, applies
 * the placement, draws and pops.
 */
#include "efx/image/VirtualScreen.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "efx/Effect.h"

#include <GL/glew.h>

namespace EFX {

void declarePlacement(Core::VariableMap& map)
{
    declareVariable<Core::Vector2Variable>(map, "Position", "position")
        ->setValue(Math::Vector2(kVirtualScreenWidth / 2.0f, kVirtualScreenHeight / 2.0f));
    // No value is set for the pivot or the angle, so they keep their variable types' own defaults.
    declareVariable<Core::Vector2Variable>(map, "PivotPoint", "pivot point");
    declareVariable<Core::Vector2Variable>(map, "Scale", "scale")->setValue(Math::Vector2(1.0f, 1.0f));
    declareVariable<Core::FloatVariable>(map, "Angle", "rotation");
}

Placement evaluatePlacement(Core::VariableMap& map, float t)
{
    Core::Vector2Value position;
    Core::Vector2Value pivot;
    Core::Vector2Value scale;
    Core::FloatValue angle;
    map.evaluate("Position", t, &position);
    map.evaluate("PivotPoint", t, &pivot);
    map.evaluate("Scale", t, &scale);
    map.evaluate("Angle", t, &angle);
    Placement placement;
    placement.position = position.value();
    placement.pivot = pivot.value();
    placement.scale = scale.value();
    placement.angle = angle.value();
    return placement;
}

// Gives the same result as the overload by name, but goes through the caller's slots, which suits
// reading every frame.
Placement evaluatePlacement(Core::VariableMap& map, PlacementSlots& slots, float t)
{
    Core::Vector2Value position;
    Core::Vector2Value pivot;
    Core::Vector2Value scale;
    Core::FloatValue angle;
    map.evaluate(slots.position, t, &position);
    map.evaluate(slots.pivot, t, &pivot);
    map.evaluate(slots.scale, t, &scale);
    map.evaluate(slots.angle, t, &angle);
    Placement placement;
    placement.position = position.value();
    placement.pivot = pivot.value();
    placement.scale = scale.value();
    placement.angle = angle.value();
    return placement;
}

void pushVirtualScreen()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped, which puts y 0 at the upper edge.
    glOrtho(0.0, static_cast<double>(kVirtualScreenWidth), static_cast<double>(kVirtualScreenHeight), 0.0,
            -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popVirtualScreen()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Vertices meet the last call first, so scaling follows the drawing's own axes before the turn.
// With position (100, 50), pivot (10, 0), scale 2 and angle 90, the point (15, 0) goes to (5, 0),
// (10, 0), (0, 10), (10, 10) and finally (110, 60).
void applyPlacement(const Placement& placement)
{
    glTranslatef(placement.position.x, placement.position.y, 0.0f);
    glTranslatef(placement.pivot.x, placement.pivot.y, 0.0f);
    glRotatef(placement.angle, 0.0f, 0.0f, 1.0f);
    glScalef(placement.scale.x, placement.scale.y, 1.0f);
    glTranslatef(-placement.pivot.x, -placement.pivot.y, 0.0f);
}

}
