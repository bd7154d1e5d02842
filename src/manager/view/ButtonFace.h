#pragma once

// The measures of an owner-drawn button face, apart from drawing it.

#include "manager/view/ViewModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavro::manager::face
{
constexpr float kIconSize = 14;    // DIPs
constexpr float kIconGap = 21;     // DIPs between the icon's left edge and the label
constexpr float kLabelSlack = 6;   // DIPs the label keeps free of the button's width

inline float radius(ButtonStyle style, float height)
{
    return style == ButtonStyle::Primary && height > 28 ? 8.0f : 5.0f;
}

inline float fontSize(ButtonStyle style, float height)
{
    return style == ButtonStyle::Primary && height > 28 ? 14.0f : 13.0f;
}

inline float iconGap(int iconId)
{
    return iconId != 0 ? kIconGap : 0.0f;
}

// The width the label may take: its own, at most the button's less the gap and slack.
inline float labelWidth(float measured, float buttonWidth, int iconId)
{
    return std::min(std::ceil(measured), std::max(0.0f, buttonWidth - iconGap(iconId) - kLabelSlack));
}

// Left edge of the icon-and-label group, centred in the button.
inline float groupLeft(float x, float buttonWidth, bool iconOnly, int iconId, float label)
{
    return x + (buttonWidth - (iconOnly ? kIconSize : iconGap(iconId) + label)) / 2;
}

struct Colours
{
    std::uint32_t fill;   // alpha 0: no fill
    std::uint32_t content;
};

inline Colours colours(ButtonStyle style, bool enabled, bool pressed, bool hot)
{
    const std::uint32_t disabledContent = 0xFF706550;
    switch (style)
    {
        case ButtonStyle::Primary:
            return { !enabled ? 0xFF413829u : pressed ? 0xFFCC9B49u : hot ? 0xFFF8CD87u : 0xFFEAB967u,
                     enabled ? 0xFF181004u : disabledContent };
        case ButtonStyle::Secondary:
            return { !enabled ? 0x08EDC478u : pressed ? 0x2BEDC478u : hot ? 0x1EEDC478u : 0x0FEDC478u,
                     enabled ? colour::gold : disabledContent };
        case ButtonStyle::Quiet:
        default:
            return { enabled && pressed ? 0x2BEDC478u : enabled && hot ? 0x1EEDC478u : 0u,
                     enabled ? colour::gold : disabledContent };
    }
}
} // namespace kavro::manager::face
