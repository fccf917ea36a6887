#pragma once

#include "core/Package.h"

// The load screen: a white bar on black, drawn and presented through the
// global renderer after each resource the package reader lists.
class ReadProgress : public Core::ProgressCallback {
public:
    // fraction 0 to 1 of the bar's full width; needs the GL context.
    void progress(float fraction) override;
};
