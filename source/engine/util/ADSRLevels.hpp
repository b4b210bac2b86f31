#pragma once
// Applies a stored run of envelope levels to a block. Engine thread only.

#include <cstddef>
#include <vector>

namespace Engine::Util {

// out[i] = levels[from + i] * in[i] for i < n, with `after` as the level past
// the stored ones; input past inEnd reads as 0.
inline void applyLevels(const std::vector<double>& levels, std::size_t from, std::size_t n, double after,
                        const double* in, std::size_t inEnd, double* out) {
  const std::size_t known = levels.size() > from ? levels.size() - from : 0;
  const std::size_t stored = known < n ? known : n;
  const std::size_t withInput = stored < inEnd ? stored : inEnd;
  const double* lv = levels.data() + from;
  std::size_t i = 0;
  for (; i < withInput; ++i) out[i] = lv[i] * in[i];
  for (; i < stored; ++i) out[i] = lv[i] * 0.0;
  for (; i < inEnd && i < n; ++i) out[i] = after * in[i];
  for (; i < n; ++i) out[i] = after * 0.0;
}

} // namespace Engine::Util
