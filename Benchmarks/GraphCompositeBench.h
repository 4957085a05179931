// The composite part of bench_graph: a composite process of the product chain's shape.
#pragma once

namespace qor::bench {

// Runs the composite benchmark with that many batches and prints its table.
void runCompositeBench(int batches);

} // namespace qor::bench
