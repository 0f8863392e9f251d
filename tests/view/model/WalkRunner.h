#pragma once
// Seeded random walks with shrinking: a walk is a list of steps drawn from a seed; a failing
// walk is cut down to the shortest list that still fails, and the seed and that list are
// printed. CORVANE_WALK_SEED and CORVANE_WALK_STEPS run one chosen walk, as long as wanted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace walk
{

struct Step {
    int kind = 0;
    uint32_t a = 0; // the step's choices (a row, a key, an answer), taken modulo what exists then
    uint32_t b = 0;
};

// A walk's failure: the step it happened at and what was wrong.
struct Failure {
    size_t step = 0;
    std::string what;
};

using Runner = std::function<std::optional<Failure>(const std::vector<Step>&)>;
using Namer = std::function<std::string(const Step&)>;

inline std::vector<Step> Draw(uint64_t seed, size_t count, int kinds)
{
    std::mt19937_64 random(seed);
    std::vector<Step> steps(count);
    for (Step& s : steps) {
        s.kind = static_cast<int>(random() % static_cast<uint64_t>(kinds));
        s.a = static_cast<uint32_t>(random());
        s.b = static_cast<uint32_t>(random());
    }
    return steps;
}

// Removes chunks of steps, halving the chunk size, while the walk still fails. A walk through
// real widgets and a meter takes seconds a run: `budget` ends the search with the shortest list
// found so far.
inline std::vector<Step> Shrink(std::vector<Step> steps, const Runner& run,
                                std::chrono::steady_clock::duration budget = std::chrono::hours(24))
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    if (const auto f = run(steps))
        steps.resize(f->step + 1); // nothing after the failing step matters
    for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t from = 0; from + chunk <= steps.size();) {
            if (std::chrono::steady_clock::now() > deadline)
                return steps;
            std::vector<Step> shorter = steps;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(from),
                          shorter.begin() + static_cast<std::ptrdiff_t>(from + chunk));
            if (const auto f = run(shorter)) {
                shorter.resize(f->step + 1);
                steps = std::move(shorter);
            } else {
                from += chunk;
            }
        }
    }
    return steps;
}

inline uint64_t EnvNumber(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Runs the fixed seeds (or the one of CORVANE_WALK_SEED) for `steps` steps each (or
// CORVANE_WALK_STEPS); a failure is told at once (a time-out while shrinking still shows it),
// then shrunk within `shrinkBudget` and reported with its seed and steps.
inline void Run(const std::vector<uint64_t>& seeds, size_t steps, int kinds, const Runner& run,
                const Namer& name, std::chrono::steady_clock::duration shrinkBudget = std::chrono::hours(24))
{
    std::vector<uint64_t> chosen = seeds;
    if (std::getenv("CORVANE_WALK_SEED"))
        chosen = {EnvNumber("CORVANE_WALK_SEED", 0)};
    steps = static_cast<size_t>(EnvNumber("CORVANE_WALK_STEPS", steps));
    for (uint64_t seed : chosen) {
        const std::vector<Step> drawn = Draw(seed, steps, kinds);
        const auto failure = run(drawn);
        if (!failure)
            continue;
        std::cerr << "walk seed " << seed << " failed at step " << failure->step << ": " << failure->what
                  << "\nshrinking...\n";
        const std::vector<Step> shortest = Shrink(drawn, run, shrinkBudget);
        const auto last = run(shortest);
        std::ostringstream out;
        out << "walk seed " << seed << " failed at step " << failure->step << ": " << failure->what
            << "\nshortest failing steps (" << shortest.size() << "):";
        for (const Step& s : shortest)
            out << "\n  " << name(s);
        if (last)
            out << "\n  -> " << last->what;
        ADD_FAILURE() << out.str();
        return;
    }
}

} // namespace walk
