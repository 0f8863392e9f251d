/*
 * Walks the configuration once and fills each direction from the first bulk endpoint it meets,
 * noting that endpoint's interface on the way. IN and OUT may come from different interfaces; a
 * direction without a bulk endpoint keeps its default pipe.
 */
#include "link/LibusbPipes.h"

#include <algorithm>

BulkPipesFound FindBulkPipesIn(const libusb_config_descriptor& config)
{
    BulkPipesFound found;
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& itf = config.interface[i];
        if (itf.num_altsetting <= 0)
            continue;
        const libusb_interface_descriptor& setting = itf.altsetting[0];
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = setting.endpoint[e];
            // The low two bits of bmAttributes hold the transfer type; the mask drops the rest.
            if ((ep.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            const bool isIn = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
            UsbPipe& pipe = isIn ? found.in : found.out;
            // Skipping here, before the interface is recorded, keeps interfaces that supply no
            // pipe out of the list.
            if (pipe.IsValid())
                continue;
            pipe.address = ep.bEndpointAddress;
            pipe.maxPacketSize = ep.wMaxPacketSize;
            pipe.type = UsbPipe::kTypeBulk;
            pipe.direction = isIn ? UsbPipe::kDirectionIn : UsbPipe::kDirectionOut;
            pipe.interval = ep.bInterval;
            if (std::find(found.interfaces.begin(), found.interfaces.end(), setting.bInterfaceNumber) ==
                found.interfaces.end())
                found.interfaces.push_back(setting.bInterfaceNumber);
        }
    }
    return found;
}
