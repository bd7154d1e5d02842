#pragma once

// The voice's own state-variable filter stage (topology-preserving
// trapezoidal form): used alone by the State 12 model and twice in cascade by
// the OTA 24 model. One channel is processed; the second slot of each state
// is kept so the record matches a stereo stage.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavro
{
enum class StateVariableResponse : std::int32_t
{
    lowPass = 0,
    bandPass = 1,
    highPass = 2
};

struct StateVariableStage
{
    float g = 0.0f;
    float h = 0.0f;
    float R2 = 1.4142135f; // 1 / Q
    float s1[2] {};
    float s2[2] {};
    double sampleRate = 44100.0;
    StateVariableResponse response = StateVariableResponse::lowPass;
    float cutoff = 1000.0f; // Hz
    float Q = 0.70710677f;

    StateVariableStage() noexcept { setCutoff (cutoff); }

    // Preparation: rate stored, state cleared, coefficients recomputed.
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        setQ (Q);
        // A cutoff kept from a higher rate may lie above the new half rate,
        // where tan() turns negative; the voice's refresh follows at once.
        setCutoff (std::min (cutoff, (float) (0.49 * sampleRate)));
    }

    void reset() noexcept
    {
        s1[0] = s1[1] = 0.0f;
        s2[0] = s2[1] = 0.0f;
    }

    void setResponse (StateVariableResponse newResponse) noexcept { response = newResponse; }

    void setCutoff (float hz) noexcept
    {
        cutoff = hz;
        g = (float) std::tan (3.14159265358979323846 * (double) hz / sampleRate);
        h = 1.0f / (1.0f + R2 * g + g * g);
    }

    void setQ (float newQ) noexcept
    {
        Q = newQ;
        R2 = 1.0f / Q;
        h = 1.0f / (1.0f + R2 * g + g * g);
    }

    float processSample (float x) noexcept
    {
        const float hp = (x - (R2 + g) * s1[0] - s2[0]) * h;
        const float bp = hp * g + s1[0];
        s1[0] = hp * g + bp;
        const float lp = bp * g + s2[0];
        s2[0] = bp * g + lp;

        switch (response)
        {
            case StateVariableResponse::bandPass: return bp;
            case StateVariableResponse::highPass: return hp;
            case StateVariableResponse::lowPass: break;
        }
        return lp;
    }
};
} // namespace kavro
