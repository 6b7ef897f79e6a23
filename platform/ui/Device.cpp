/*
 * Holds the one process-wide device, created on first use.
 */
#include "platform/ui/Device.h"

namespace morvelt {

Device& Device::current()
{
    static Device device;
    return device;
}

} // namespace morvelt
