#pragma once
// Text metrics with a fixed pitch per character, so layout cases can be worked out by hand.
#include "view/model/PageLayout.h"

class FixedMetrics : public TextMetrics
{
public:
    explicit FixedMetrics(int pitch = 8, int titlePitch = 10) : pitch_(pitch), titlePitch_(titlePitch) {}
    int Width(PageFont font, const std::u16string& text) const override
    {
        return static_cast<int>(text.size()) * (font == PageFont::Title ? titlePitch_ : pitch_);
    }

private:
    int pitch_;
    int titlePitch_;
};
