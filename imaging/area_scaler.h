// Reducing a BGR24 picture by area averaging: every output pixel is the mean of the source area
// it covers, with partly covered pixels weighted by how much of them it covers.
//
// libswscale converts every BGR24 source row to its internal format before scaling, which puts
// a 768 × 576 → 320 × 240 reduction at several times the cost of encoding the result; this
// separable fixed-point filter, with its weights worked out once per pair of sizes, does the
// same reduction in a fraction of that. Enlarging and reductions by more than kMaxFactor stay on
// libswscale (see thumbnail.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture.h"

namespace imaging {

class AreaScaler {
 public:
  // The largest reduction per direction the fixed-point weights still resolve well.
  static constexpr int kMaxFactor = 8;

  // True for a reduction in both directions, at most kMaxFactor in each.
  static bool Suits(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

  // Scales `source` into `target`, whose sizes must suit the scaler. The weights and the row
  // buffer are set up when the sizes differ from the last call's and reused otherwise.
  void Scale(const Picture& source, Picture& target);

 private:
  // Which source pixels (or rows) each output pixel (or row) takes, and their weights.
  struct Axis {
    int source = 0;
    int target = 0;
    // The most source pixels any output pixel covers.
    int taps = 0;
    std::vector<int> first;
    // How many source pixels from first each output pixel covers.
    std::vector<int> count;
    // taps weights per output, summing to the axis's unit.
    std::vector<std::int16_t> weights;
    void Prepare(int sourceSize, int targetSize, int unit);
  };

  void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  // One output row's source rows blended into row_.
  void BlendRows(const Picture& source, int y);
  // row_ reduced across into one output row.
  void ReduceRow(std::uint8_t* out) const;

  Axis across_;
  Axis down_;
  // Weight pairs of across_, each pair repeated over a 16-byte lane group for the SIMD path.
  std::vector<std::int16_t> pairWeights_;
  int pairs_ = 0;
  // One output row's blended source row, with zeroed room behind for whole-vector reads.
  std::vector<std::uint16_t> row_;
  // The processor has AVX2: output pixels are made two at a time.
  bool avx2_ = false;
};

}  // namespace imaging
