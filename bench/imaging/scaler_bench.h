// Our area scaler against libyuv's box filter on the camera path's reduction, 768 × 576 →
// 320 × 240, BGR24 in and out as pictures are here.
#pragma once

#include <vector>

#include "bench/imaging/ratio_reporter.h"

namespace bench {

// Registers the scaling benchmarks and adds their ratios (each libyuv way against ours).
void RegisterScalerBenchmarks(std::vector<Ratio>& ratios);

}  // namespace bench
