#pragma once
// The questions the Qt-free layers put to the user, as plain records: the caller fills the
// "in" fields, the dialog fills the "out" fields. Texts are UTF-16.
#include <cstdint>
#include <string>
#include <vector>

struct structMeterInfo; // meters' description record, filled by the GUI layers

// Answers of the two next-measurement prompts.
inline constexpr int kPromptNext = 1;    // OK / "Next"
inline constexpr int kPromptCancel = 2;  // Cancel
inline constexpr int kPromptRepeat = 12; // OK with "Repeat last measurement" ticked

// CDlgPromptNextMeas: message, optional record ID, "Enable ID input for all records",
// "Repeat last measurement". Also serves as the engine's text question (idEnabled = true,
// idText = the proposal; OK answers the edit's text).
struct NextMeasPrompt {
    std::u16string message;
    std::u16string caption;  // empty: the dialog's own "Next Measurement"
    std::u16string idLabel;  // empty: the dialog's own "Record ID:"
    std::u16string idText;   // in and out
    bool idEnabled = false;
    bool allRecordsEnabled = false;
    bool allRecordsChecked = false; // in and out
    bool repeatEnabled = false;
    bool repeatChecked = false; // in and out
    int result = kPromptCancel; // out: 1, 12 or 2
};

// CDlgPromptNextMeasRepeat: message and "Repeat last measurement" only.
struct NextMeasRepeatPrompt {
    std::u16string message;
    std::u16string caption = u"Next Measurement";
    bool repeatEnabled = true;
    bool repeatChecked = false; // in and out
    int result = kPromptCancel; // out: 1, 12 or 2
};

// CPopupQuestionDlg ("Information Required"): one number, OK only. A dismissed dialog
// answers 0.
struct NumberQuestion {
    std::u16string question;
    std::u16string label;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    bool limitsApply = false;
    bool zeroAllowed = true;
    double value = 0.0; // out
};

// CPopupQuestionTextDlg: one line of text, OK and Cancel.
struct TextQuestion {
    std::u16string question;
    std::u16string answer; // in: proposal; out: the text typed
    bool answerRequired = false;
    int result = kPromptCancel; // out: 1 OK, 2 Cancel
};

// CSelectMeasurementDlg ("Select Matching Record"): pick one of a list of records.
struct RecordChoice {
    int64_t measurementId = -1;
    std::u16string name;
};
struct RecordSelection {
    std::u16string message;
    std::vector<RecordChoice> candidates;
    int64_t preselected = 0; // index into candidates
    int64_t chosenIndex = -1; // out: index into candidates, -1 when cancelled
    std::u16string chosenName; // out: empty when cancelled
};

// CResolveRepeatDlg ("Repeated Measurements").
struct ResolveRepeatsRequest {
    std::u16string message;
    bool laterEnabled = true; // enables the "resolve at the end" checkbox
    bool laterChecked = false; // out
};

// The hardware settings dialog opened by meter selection.
struct MeterSelectionRequest {
    const structMeterInfo* storedMeter = nullptr; // the report's stored meter description
    int64_t meterIndex = -1;                      // the view's current index
    int64_t storedMeterIndex = -1;
    bool runActive = false;
    int64_t chosenIndex = -1;              // out: -2 manual entry, -1 none, else list position
    structMeterInfo* chosenMeter = nullptr; // out (when given): the chosen meter's description
};

// The position settings dialog (values as doubles, as the dialog edits them).
struct PositionSettingsRequest {
    bool autoGrid = false;
    bool autoDepth = false;
    bool depthInterruption = false;
    double depthStart = 0.0;
    double depthIncrement = 0.0;
    double maxDepth = 0.0;
    double gridStartX = 0.0;
    double gridStartY = 0.0;
    double gridIncrementX = 0.0;
    double gridIncrementY = 0.0;
    int32_t gridColumns = 1;
    int32_t gridRows = 1;
    double currentX = 0.0; // in and out: the view's grid position
    double currentY = 0.0;
    int64_t reportFamily = 0;
};

// "Position details" of one record.
struct RecordPositionRequest {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
};

// "Number notation".
struct NumberFormatRequest {
    int64_t notationStyle = 0;
    int64_t notationDigits = 4;
    int64_t notationExponent = -4;
    int64_t unitTable[2][2] = {{1, 0}, {2, 3}};
    int64_t physicalQuantity = 1;
    int64_t meterFamily = -1;
};
