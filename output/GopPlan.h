#pragma once
// Where the GOPs of a coded stream begin when some pictures must each begin one (a DVD
// title's chapters start on them): the other GOP starts are spread between those.

#include <vector>

namespace mcodec {

// The first picture of every GOP of a stream of frameCount pictures, in order, from 0.
// Each picture of `required` inside the stream begins a GOP, and no GOP holds more than
// maxGop pictures. A DVD multiplexer begins a VOBU at a GOP only when the last VOBU began
// at least minVobu pictures earlier (1: at every GOP); the starts between two required
// ones are placed so that the second begins a VOBU wherever any placement lets it, which
// is wherever it lies minVobu pictures or more after the first.
std::vector<int> PlanGopStarts(std::vector<int> required, int frameCount, int maxGop, int minVobu);

} // namespace mcodec
