// Which interfaces the libusb backend claims: the ones that carry the bulk pipes it uses.
#include "link/LibusbPipes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Bit 7 of the address is the direction: 0x81 is IN endpoint 1, 0x02 is OUT endpoint 2. The
// remaining fields stay zero.
libusb_endpoint_descriptor Endpoint(uint8_t address, uint8_t type)
{
    libusb_endpoint_descriptor ep{};
    ep.bEndpointAddress = address;
    ep.bmAttributes = type;
    ep.wMaxPacketSize = 64;
    return ep;
}

// A configuration of interfaces, each with one alternate setting and these endpoints.
struct Configuration {
    std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
    std::vector<libusb_interface_descriptor> settings;
    std::vector<libusb_interface> interfaces;
    libusb_config_descriptor config{};

    // libusb's descriptors link by raw pointer, so config, interfaces and settings point into this
    // object's own vectors. Both resizes come before the loop takes addresses, and a copy would
    // still point into the original.
    explicit Configuration(std::vector<std::vector<libusb_endpoint_descriptor>> eps)
        : endpoints(std::move(eps))
    {
        settings.resize(endpoints.size());
        interfaces.resize(endpoints.size());
        for (size_t i = 0; i < endpoints.size(); ++i) {
            settings[i].bInterfaceNumber = static_cast<uint8_t>(i);
            settings[i].bNumEndpoints = static_cast<uint8_t>(endpoints[i].size());
            settings[i].endpoint = endpoints[i].data();
            interfaces[i].altsetting = &settings[i];
            interfaces[i].num_altsetting = 1;
        }
        config.bNumInterfaces = static_cast<uint8_t>(interfaces.size());
        config.interface = interfaces.data();
    }
};

TEST(LibusbPipes, ClaimsTheInterfacesThatCarryTheFirstBulkPipes)
{
    const auto bulk = LIBUSB_TRANSFER_TYPE_BULK;
    const auto interrupt = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    // in and out are the first bulk endpoint of each direction, interfaces the ones that hold
    // them. In the last case 0x83 is skipped as an interrupt pipe, 0x84 is the first bulk IN on
    // interface 1 and 0x05 the first bulk OUT on interface 2; 0x86 comes too late to count.
    struct Case {
        const char* name;
        std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
        uint8_t in, out;
        std::vector<uint8_t> interfaces;
    } cases[] = {
        {"both on the first", {{Endpoint(0x81, bulk), Endpoint(0x02, bulk)}}, 0x81, 0x02, {0}},
        {"a control interface first",
         {{Endpoint(0x83, interrupt)}, {Endpoint(0x81, bulk), Endpoint(0x02, bulk)}},
         0x81,
         0x02,
         {1}},
        {"split over two",
         {{Endpoint(0x83, interrupt)}, {Endpoint(0x84, bulk)}, {Endpoint(0x05, bulk), Endpoint(0x86, bulk)}},
         0x84,
         0x05,
         {1, 2}},
    };
    for (const Case& c : cases) {
        Configuration configuration(c.endpoints);
        const BulkPipesFound found = FindBulkPipesIn(configuration.config);
        ASSERT_TRUE(found.Complete()) << c.name;
        EXPECT_EQ(found.in.address, c.in) << c.name;
        EXPECT_EQ(found.out.address, c.out) << c.name;
        EXPECT_EQ(found.interfaces, c.interfaces) << c.name;
    }
    // An interrupt endpoint alone gives no pipe in either direction, so the search must report
    // itself incomplete.
    Configuration none({{Endpoint(0x83, interrupt)}});
    EXPECT_FALSE(FindBulkPipesIn(none.config).Complete());
}

} // namespace
