// A picture of a generated terrain: the generator's heights, water, salt and
// forests drawn one pixel per vertex and written as a PNG through the image
// processor. tw-sim's "terrain gen" and the generator tests share it.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnwick {

class TerrainGenerator;

// RGB bytes, VertexCountX wide and VertexCountZ high (row z, column x), of the
// generated maps as the terrain layer will hold them (land capped at W + 2):
// water blue (salt water greener, deeper darker), land green to brown by
// height, trees dark green by flora level. Empty without maps.
std::vector<uint8_t> TerrainPreviewPixels(const TerrainGenerator& generator);
// Writes the picture to `path` (a .png name); false with a log line when no
// encoder takes it or writing fails.
bool WriteTerrainPreview(const TerrainGenerator& generator, const char* path);

}  // namespace Tarnwick
