// The desktop's derivation at the cost of the build's sealed table, for the web page's benchmark
// to set beside the page's: one line "native MS" per run, each run one derivation.
// Usage: bench_derivation [RUNS]

#include "records/sealedtable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
    namespace sealing = records::sealing;
    sealing::initialise();
    for (int i = 0; i < runs; ++i) {
        sealing::Secrets secrets;
        const auto start = std::chrono::steady_clock::now();
        // Numbers of the usual lengths; the cost does not depend on what they are.
        sealing::derive(u"110101199001010015", u"20240000001",
                        records::kSealedData.salt.first<sealing::kSaltBytes>(),
                        records::kSealedData.cost, secrets);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::printf("native %.2f\n", took.count());
    }
    return 0;
}
