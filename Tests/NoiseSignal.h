// A reproducible test signal: n samples uniformly distributed in [-1, 1) from a seeded generator,
// the same on every platform and run for the same seed.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace qor::test {

inline std::vector<double> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

} // namespace qor::test
