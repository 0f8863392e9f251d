#pragma once
// Where a device's bulk pipes are: the first bulk IN and the first bulk OUT endpoint of a
// configuration (interfaces in order, each at its first alternate setting, the one a freshly
// claimed interface is in), and the interfaces that carry them, which are the ones to claim.
// Pure descriptor walking, kept apart so that it can be checked against made-up descriptors.
#include "link/UsbBackend.h"

#include <libusb.h>

#include <vector>

struct BulkPipesFound {
    UsbPipe in;
    UsbPipe out;
    // The interface numbers carrying `in` and `out`, each once, in the order found.
    std::vector<uint8_t> interfaces;

    bool Complete() const { return in.IsValid() && out.IsValid(); }
};

BulkPipesFound FindBulkPipesIn(const libusb_config_descriptor& config);
