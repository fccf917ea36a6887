#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>

// The GL test environment: one hidden SDL window with a compatibility-profile
// context, made current and with GLEW initialised before the first test runs;
// every later case starts in a new context of its own, in GL's initial state.
// Test files whose names end in GLTest.cpp get it, and its main, linked in.
namespace GLTest {

constexpr int kWidth = 256;
constexpr int kHeight = 256;

// RGBA bytes of one pixel of the current read buffer (origin bottom left).
std::array<std::uint8_t, 4> readPixel(int x, int y);
GLint getInteger(GLenum name);
// Whether the current context is a compatibility (not a core) profile.
bool isCompatibilityProfile();
std::string glString(GLenum name);
// Throws when GL reports an error, naming where.
void checkError(const char* where);

}
