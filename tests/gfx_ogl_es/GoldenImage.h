// Golden images of the headless renderer: reading a PNG golden and counting
// the pixels that differ from a screen by more than a tolerance.
#pragma once

#include <string>

#include "gfx/img/imgData.h"

namespace twgolden {

// The number of pixels whose largest colour-channel difference exceeds
// tolerance (the images must be the same size).
int differingPixels(const img::Data& a, const img::Data& b, int tolerance);
// Decodes the image file at path; false (with the reason) when it cannot.
bool decode(const std::string& path, img::Data& image, std::string& why);
// Writes the image to path by its extension; false when that fails.
bool write(img::Data& image, const std::string& path);
// The path of a golden under tests/fixtures/gfx.
std::string goldenPath(const std::string& name);
// Expects screen to match the golden NAME within tolerance in every pixel.
// With TW_UPDATE_GOLDENS=1 in the environment the golden is written from
// the screen first (look at it before committing).
void expectGolden(img::Data& screen, const std::string& name, int tolerance);

}  // namespace twgolden
