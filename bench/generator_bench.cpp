// Drawing one million characters from the 94-character pool, against the system source alone
// reading the bytes such a draw needs on average (256 / 188 per character): the speed limit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/random/secure_random.h"
#include "generator/core/draw_password.h"

namespace {

constexpr int characters = 1'000'000;
constexpr std::size_t bytes_per_draw = std::size_t{characters} * 256 / 188;

void BM_DrawPassword94(benchmark::State& state) {
    for (auto _ : state) {
        std::string password = draw_password(characters, true, true, true);
        benchmark::DoNotOptimize(password.data());
    }
    state.SetItemsProcessed(state.iterations() * characters);
}
BENCHMARK(BM_DrawPassword94)->Unit(benchmark::kMillisecond);

void BM_SystemSourceOnly(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(bytes_per_draw);
    for (auto _ : state) {
        secure_random_bytes(bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SystemSourceOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
