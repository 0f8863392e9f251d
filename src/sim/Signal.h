#pragma once
// The quantity a simulated meter measures: what its sensor would see, in SI units, reading
// after reading. Both device models take their readings from a Signal, so a test or a field
// demonstration can choose a steady value, a ramp, noise, a slow drift or an exact list.
//
// Text form (the --signal option of corvane-sim and corvane-cli --simulate):
//   constant:V            every reading is V                          (default constant:0.00123)
//   ramp:START:STEP       START, START+STEP, START+2*STEP, ...         (per reading)
//   noise:MEAN:SIGMA[:SEED]  normally distributed around MEAN          (seed default 1)
//   drift:START:RATE      START + RATE * seconds since the signal began
//   list:V1,V2,...        the values in turn, starting again after the last
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct SignalSpec {
    enum class Kind { Constant, Ramp, Noise, Drift, List };
    Kind kind = Kind::Constant;
    double a = 0.00123;      // constant value, ramp start, noise mean, drift start
    double b = 0.0;          // ramp step, noise sigma, drift rate per second
    uint32_t seed = 1;       // noise only
    std::vector<double> values; // list only (never empty for Kind::List)

    // Parses the text form above; nothing on a malformed text (`error` says why).
    static std::optional<SignalSpec> Parse(const std::string& text, std::string& error);
    std::string ToString() const;
};

class Signal {
public:
    explicit Signal(SignalSpec spec = {});

    // The next reading. `elapsedSeconds` is the time since the device started (drift uses it;
    // the other kinds count readings).
    double Next(double elapsedSeconds);

    const SignalSpec& Spec() const { return spec_; }
    uint64_t ReadingsTaken() const { return count_; }

private:
    SignalSpec spec_;
    uint64_t count_ = 0;
    std::mt19937 random_;
};
