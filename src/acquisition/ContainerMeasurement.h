#pragma once
// The container measurement of the new-report wizard's correction page: a blank, the empty
// container, a second blank to check the drift, and from these the container's susceptibility.
// The page drives it: it posts the request this hands out, passes the replies back in and
// shows what Display() says.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Great.h"
#include "core/Measurement.h"

class Dialogs;
struct MeasureRequest;

class ContainerMeasurement
{
public:
    enum class Step { Idle, FirstBlank, Container, ClosingBlank };

    // What the page has to do next with the switchboard.
    enum class Action {
        None,
        ReserveAndMeasure, // post WM_SB_RESERVE_METER, then WM_SB_MEASURE with TakeRequest()
        Measure,           // post WM_SB_MEASURE with TakeRequest()
        Release,           // post WM_SB_RELEASE_METER
    };

    // The page's controls as the sequence leaves them.
    struct Display {
        std::u16string buttonLabel = u"Measure";
        bool buttonEnabled = true;
        bool valueVisible = true;
        bool progressVisible = false;
        int progressPos = 0;
        std::u16string valueText; // box 1018, written when a value was measured
    };

    static constexpr int kProgressMax = 305;
    static constexpr int64_t kBlankDurationMs = 10000;
    // The wizard's meter family decides the unit of its readings, as it does for the engine
    // (an Ozzel meter reads in SI already).
    ContainerMeasurement(Dialogs& dialogs, int64_t meterFamily);
    ~ContainerMeasurement();
    ContainerMeasurement(const ContainerMeasurement&) = delete;
    ContainerMeasurement& operator=(const ContainerMeasurement&) = delete;

    // "Measure" clicked: asks the user to clear the sensor; on OK starts the first blank.
    Action OnMeasureClicked(bool meterSelected);
    // A reply came back (null or without readings ends the sequence).
    Action OnReply(std::unique_ptr<MeasureRequest> request);
    // Timer 1 (every 100 ms while a reading runs): steps the progress bar.
    void OnTimer();
    // The request to post after ReserveAndMeasure or Measure.
    std::unique_ptr<MeasureRequest> TakeRequest();

    Step CurrentStep() const { return step_; }
    const Display& View() const { return display_; }
    bool HasValue() const { return hasValue_; }
    // The container's susceptibility in SI (the report keeps it negated).
    const CGreat& Value() const { return value_; }

private:
    Action Finish();
    Action Abandon();

    Dialogs& dialogs_;
    int64_t meterFamily_;
    Step step_ = Step::Idle;
    Display display_;
    std::unique_ptr<MeasureRequest> request_;
    CMeasurement firstBlank_;
    CMeasurement container_;
    bool hasValue_ = false;
    CGreat value_{0};
};
