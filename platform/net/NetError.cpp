#include "platform/net/NetError.h"

namespace morvelt {

NetError urlError(URLErrorCode code, std::string description)
{
    // The enum's value becomes the code, within URLConnection's domain.
    return {NetError::URLConnectionDomain, static_cast<int>(code), std::move(description)};
}

} // namespace morvelt
