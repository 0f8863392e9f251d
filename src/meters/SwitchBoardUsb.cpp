// The switchboard's USB and multi-frequency branch. That family is not built yet: a search
// finds no USB or Pryne meter, and the requests that only that family serves are dropped.
#include "meters/SwitchBoard.h"

#include "meters/Meter.h"

void CSwitchBoard::StartUsbSearch() {}

void CSwitchBoard::DestroyUsbManager()
{
    usbManager_.reset();
}

void CSwitchBoard::OnUsbDevice(Message&) {}

uint16_t CSwitchBoard::PrynePortScan()
{
    return 0;
}

void CSwitchBoard::OnPryneStarted(CMeter*, bool) {}

bool CSwitchBoard::TestPryneConnection(const structMeterInfo&)
{
    return false;
}

std::unique_ptr<CMeter> CSwitchBoard::CreatePryneMeter(std::unique_ptr<IConnection>&&,
                                                       const structMeterInfo&)
{
    return nullptr;
}

void CSwitchBoard::SendPryneUartSetting(CMeter*) {}

void CSwitchBoard::OnWriteConfig(Message&) {}
