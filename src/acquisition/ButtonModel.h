#pragma once
// The five push buttons of a report view as a model: the engine sets labels, enabled and
// visible states; the view only renders them.
#include <string>

struct ButtonState {
    std::u16string label;
    bool enabled = false;
    bool visible = false;
};

// Command ids of the buttons.
inline constexpr int kCmdDeleteSelected = 1076;
inline constexpr int kCmdDeleteAll = 1077;
inline constexpr int kCmdStart = 1078;
inline constexpr int kCmdStop = 1079;
inline constexpr int kCmdSingleCycle = 1179;

inline constexpr const char16_t* kLabelStart = u"Start Measurement";
inline constexpr const char16_t* kLabelSelectMeter = u"Select Meter";
inline constexpr const char16_t* kLabelEnter = u"Enter Measurement";
inline constexpr const char16_t* kLabelDelay = u"Delay...";
inline constexpr const char16_t* kLabelZeroing = u"Zeroing...";
inline constexpr const char16_t* kLabelMeasuring = u"Measuring...";
inline constexpr const char16_t* kLabelProcessing = u"Processing...";
inline constexpr const char16_t* kLabelStopping = u"Stopping...";

struct ButtonModel {
    // Created hidden and disabled.
    ButtonState deleteSelected{u"Delete Selected", false, false};
    ButtonState deleteAll{u"Delete All", false, false};
    ButtonState start{kLabelStart, false, false};
    ButtonState stop{u"Stop Measurement", false, false};
    ButtonState singleCycle{u"Start Single Cycle", false, false};

    // Shown and enabled only while the start button is visible, says "Start Measurement" and
    // the stop button is hidden.
    void UpdateSingleCycle()
    {
        const bool on = start.visible && start.label.find(kLabelStart) != std::u16string::npos &&
                        !stop.visible;
        singleCycle.visible = on;
        singleCycle.enabled = on;
    }
};
