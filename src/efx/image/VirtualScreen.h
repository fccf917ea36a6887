#pragma once

#include "params/VariableMap.h"
#include "math/Vector2.h"

namespace EFX {

// The image and text effects place things on a 640 by 480 screen with its
// origin at the top left and y down, stretched over whatever viewport or
// render target is current.
constexpr float kVirtualScreenWidth = 640.0f;
constexpr float kVirtualScreenHeight = 480.0f;

// Where a drawing goes on the virtual screen: its origin, the pivot it
// turns and scales about (relative to the origin), the angle in degrees
// (clockwise on the y-down screen) and the scale.
struct Placement {
    Math::Vector2 position;
    Math::Vector2 pivot;
    Math::Vector2 scale;
    float angle = 0.0f;
};

// Declares "Position" (320, 240), "PivotPoint" (0, 0), "Scale" (1, 1) and
// "Angle" (0), in this order, with every flag clear.
void declarePlacement(Core::VariableMap& map);
// The four at t; a name the map lacks leaves its part at 0.
Placement evaluatePlacement(Core::VariableMap& map, float t);

// The lookups of the four, kept by an effect that places itself every frame;
// one set per map.
struct PlacementSlots {
    Core::VariableSlot position{"Position"};
    Core::VariableSlot pivot{"PivotPoint"};
    Core::VariableSlot scale{"Scale"};
    Core::VariableSlot angle{"Angle"};
};
// The same as evaluatePlacement.
Placement evaluatePlacement(Core::VariableMap& map, PlacementSlots& slots, float t);

// Pushes the projection and the model-view matrices and makes the virtual
// screen current on them, model-view selected; needs the GL context.
void pushVirtualScreen();
// Pops both, model-view selected.
void popVirtualScreen();
// Onto the model-view: to the position, about the pivot by the angle and
// the scale.
void applyPlacement(const Placement& placement);

}
