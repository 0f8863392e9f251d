// Text forms of CGreat: a million values through each notation (and a thousand for the smoke
// pass). Values spread over many decades and both signs, as a measurement table holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Great.h"
#include "core/NumberFormat.h"

namespace {

// Times the conversion of CGreat numbers to text and back. Values makes the input before each
// timed loop, from a fixed seed, so the benchmarks work on the same numbers for a given count. The
// notation benchmarks differ just in the arguments they hand to RunStyle, while the locale and
// parsing ones have loops of their own. Each loop folds its results into one total passed to
// DoNotOptimize, which keeps the compiler from dropping the work.
std::vector<CGreat> Values(int64_t count)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-9, 6);
    std::vector<CGreat> values;
    values.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        CGreat g(mantissa(random));
        // Both ends are included, so the exponent takes one of 16 values from -9 to 6, while the
        // mantissa stays below 10.
        g.exponent = exponent(random);
        if (i % 2 == 1)
            g = g.Negate();
        values.push_back(g);
    }
    return values;
}

void RunStyle(benchmark::State& state, int style, int64_t target, unsigned digits)
{
    const std::vector<CGreat> values = Values(state.range(0));
    for (auto _ : state) {
        size_t characters = 0;
        for (const CGreat& g : values)
            characters += FormatNotation(g, style, target, digits).size();
        benchmark::DoNotOptimize(characters);
    }
    // Gives a rate per value: 20 iterations over 1000 values count as 20,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Engineering(benchmark::State& state) { RunStyle(state, 0, 0, 4); }
void BM_Scientific(benchmark::State& state) { RunStyle(state, 1, 0, 3); }
void BM_FixedExponent(benchmark::State& state) { RunStyle(state, 2, -3, 3); }
void BM_Integer(benchmark::State& state) { RunStyle(state, 3, 0, 0); }
void BM_Plain(benchmark::State& state) { RunStyle(state, 4, 0, 0); }

// What a table cell costs in full: the plain text, then the user's locale form.
void BM_PlainInLocaleForm(benchmark::State& state)
{
    const std::vector<CGreat> values = Values(state.range(0));
    CNumberFormat format;
    format.LoadFromLocale();
    // Set after the load, so six digits apply whatever the locale brought.
    format.fractionDigits = 6;
    for (auto _ : state) {
        size_t characters = 0;
        for (const CGreat& g : values)
            characters += format.FormatOrPlain(g.FormatPlain()).size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseText(benchmark::State& state)
{
    std::vector<std::u16string> texts;
    // The texts are made ahead of the loop, so only parsing is timed.
    for (const CGreat& g : Values(state.range(0)))
        texts.push_back(g.FormatPlain());
    for (auto _ : state) {
        double sum = 0;
        for (const auto& t : texts)
            sum += CGreat(t).mantissa;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Starts with an arrow because it continues the registration expression that BENCHMARK leaves
// open; the semicolon comes from the line that uses it.
#define NOTATION_SIZES ->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Engineering) NOTATION_SIZES;
BENCHMARK(BM_Scientific) NOTATION_SIZES;
BENCHMARK(BM_FixedExponent) NOTATION_SIZES;
BENCHMARK(BM_Integer) NOTATION_SIZES;
BENCHMARK(BM_Plain) NOTATION_SIZES;
BENCHMARK(BM_PlainInLocaleForm) NOTATION_SIZES;
BENCHMARK(BM_ParseText) NOTATION_SIZES;

} // namespace

BENCHMARK_MAIN();
